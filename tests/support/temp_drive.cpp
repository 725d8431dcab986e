// SPDX-License-Identifier: GPL-3.0-or-later
// The temporary drive fixture.
#include "support/temp_drive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "platform/drives.h"

namespace fs = std::filesystem;

namespace kavrel::test {

namespace {

// mkdtemp replaces the XXXXXX in place, so pattern holds the path of the new folder afterwards.
std::string makeTempBase() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kavrel-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// A fixture that cannot be set up would let every test of it pass or fail for the wrong reason.
void require(bool done, const std::string& what) {
    if (!done) throw std::runtime_error("the temporary drive could not be set up: " + what);
}

}  // namespace

TempDrive::TempDrive(const std::string& letters) : m_base(makeTempBase()), m_letters(letters) {
    std::error_code ec;
    // Left empty when the current folder cannot be read; the destructor then goes to "/" instead.
    m_oldCwd = fs::current_path(ec).string();
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
        // Tells a variable that was unset from one set to an empty text, so that the destructor
        // restores exactly what was there.
        m_hadConfig = true;
        m_oldConfig = old;
    }
    fs::create_directories(m_base + "/config/Kavrel");
    fs::create_directories(m_base + "/work");
    ::setenv("XDG_CONFIG_HOME", (m_base + "/config").c_str(), 1);
    // Made only once XDG_CONFIG_HOME points into the temporary tree, and the destructor drops it
    // before putting the variable back.
    m_store = std::make_unique<platform::SettingsStore>();
    // Letters "CD" give the folders drive-C and drive-D under the base, each entered under
    // "Drives" by its letter.
    for (char l : m_letters) {
        fs::create_directories(root(l));
        require(m_store->setValue("Drives", std::string(1, l), root(l)), "drive " + std::string(1, l));
    }
    require(m_store->setValue("Drives", "Z", m_base + "/work"), "drive Z");
    // The map must hold Z before the working folder is made current by its drive path below.
    remap();
    fs::current_path(m_base + "/work");
    require(platform::makeCurrent(workFolder()), "the working folder");
}

TempDrive::~TempDrive() {
    std::error_code ec;
    // Leaves the tree before it is deleted; the error_code forms keep a failure here from throwing
    // out of the destructor.
    fs::current_path(m_oldCwd.empty() ? "/" : m_oldCwd, ec);
    m_store.reset();
    if (m_hadConfig)
        ::setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    platform::setDriveMap({});
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test info is null outside a running test, and the tree is then deleted as after a pass.
    const bool failed = info && info->result() && info->result()->Failed();
    if (failed) {
        std::cerr << "[ kept ] test tree left for a look: " << m_base << "\n";
        return;
    }
    // Make everything writable again first: a test may have left read-only folders.
    for (auto it = fs::recursive_directory_iterator(m_base, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // A folder is opened up before the iterator steps into it, so its contents can be reached.
        // Links are passed over because chmod follows them and could change a folder outside the
        // tree.
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    }
    fs::remove_all(m_base, ec);
}

std::string TempDrive::root(char drive) const { return m_base + "/drive-" + std::string(1, drive); }

// With the drive C, "a/b.txt" becomes drive-C/a/b.txt under the base; an empty path gives the
// drive's root without a trailing slash.
std::string TempDrive::host(const std::string& relative, char drive) const {
    return relative.empty() ? root(drive) : root(drive) + "/" + relative;
}

std::string TempDrive::workHost(const std::string& name) const {
    return name.empty() ? m_base + "/work" : m_base + "/work/" + name;
}

void TempDrive::dir(const std::string& relative, char drive) { fs::create_directories(host(relative, drive)); }

// Makes missing parent folders and replaces the whole content of an existing file.
void TempDrive::file(const std::string& relative, const std::string& content, char drive) {
    const fs::path p = host(relative, drive);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

// Unlike file(), makes no parent folders: a name with a subfolder needs that folder to be there
// already.
void TempDrive::workFile(const std::string& name, const std::string& content) const {
    std::ofstream out(workHost(name), std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + workHost(name));
}

void TempDrive::link(const std::string& relative, const std::string& target, char drive) {
    const fs::path p = host(relative, drive);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    // The target is stored as given, not passed through host(): a relative one counts from the
    // link's own folder, and it need not exist.
    fs::create_symlink(target, p);
}

void TempDrive::touch(const std::string& relative, long long epochSeconds, char drive) {
    const std::string p = host(relative, drive);
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(epochSeconds);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    // Sets access and modification time alike, to the whole second; a link is stamped itself, not
    // its target.
    if (::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("cannot touch " + p);
}

// Takes a folder with all it holds; a path that does not exist is no error.
void TempDrive::remove(const std::string& relative, char drive) { fs::remove_all(host(relative, drive)); }

// A file that is missing or cannot be opened reads as empty text, so use exists() to tell it from
// an empty file.
std::string TempDrive::read(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TempDrive::exists(const std::string& hostPath) {
    struct stat st;
    // lstat does not follow links, so a link whose target is gone still counts as existing.
    return ::lstat(hostPath.c_str(), &st) == 0;
}

// Reloads the settings first, so that the drive map is built from what is stored now.
void TempDrive::remap() {
    m_store->reload();
    platform::loadDriveMap(*m_store);
}

}  // namespace kavrel::test
