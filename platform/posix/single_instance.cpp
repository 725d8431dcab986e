// SPDX-License-Identifier: GPL-3.0-or-later
// One instance per user and display through flock() on a file in the user's runtime folder; one
// operation per folder through flock() on the folder.
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/drives.h"

namespace kavrel::platform {
namespace {

bool isOwnFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// $XDG_RUNTIME_DIR, else /tmp/kavrel-<uid> (made private to the user). Empty when neither is usable.
std::string lockFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        struct stat st {};
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) return runtime;
    }
    const std::string folder = "/tmp/kavrel-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // Someone else's folder (or a link) in /tmp must not decide whether we run.
    return isOwnFolder(folder) ? folder : std::string();
}

// An X display named the ways that mean the same display: without its screen number (":0.1" is
// display ":0") and with "unix" for the local host (as "unix:0").
std::string sameDisplay(std::string display) {
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos) return display;
    const std::size_t dot = display.find('.', colon);
    if (dot != std::string::npos && dot + 1 < display.size() &&
        display.find_first_not_of("0123456789", dot + 1) == std::string::npos)
        display.resize(dot);
    if (display.compare(0, colon, "unix") == 0) display.erase(0, colon);
    return display;
}

std::string displayName() {
    std::string display;
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && wayland[0])
        display = wayland;
    else if (const char* x = std::getenv("DISPLAY"))
        display = sameDisplay(x);
    std::string out;
    for (const char* p = display.c_str(); *p; ++p) {
        const char c = *p;
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '-' || c == '_';
        out += keep ? c : '_';
    }
    return out;
}

// Takes the exclusive lock of fd without waiting, again after an interruption: 0, or the reason it
// was not taken (EWOULDBLOCK: another holder has it).
int lockNow(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

}  // namespace

SingleInstance::SingleInstance(std::string lockName) {
    const std::string folder = lockFolder();
    if (folder.empty()) return;
    const std::string display = displayName();
    m_path = folder + "/" + lockName + (display.empty() ? "" : "-" + display) + ".lock";
}

std::string SingleInstance::peerName() const {
    const std::string suffix = ".lock";
    if (m_path.size() <= suffix.size()) return {};
    return m_path.substr(0, m_path.size() - suffix.size()) + ".sock";
}

SingleInstance::~SingleInstance() {
    if (m_lock >= 0) ::close(static_cast<int>(m_lock));
}

bool SingleInstance::acquire() {
    if (m_lock >= 0) return true;
    // Without a place for the lock there is no telling: run rather than refuse to start.
    if (m_path.empty()) return true;
    const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return true;
    if (const int refused = lockNow(fd)) {
        ::close(fd);
        return refused != EWOULDBLOCK;
    }
    m_lock = fd;
    return true;
}

FolderLock::FolderLock(std::string_view windowsFolder) {
    const auto host = hostPath(windowsFolder);
    if (!host) return;
    // The folder itself carries the lock: nothing is written into it, and every path to it (a
    // link, another drive letter) meets the same lock.
    const int fd = ::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (const int refused = lockNow(fd)) {
        m_busy = refused == EWOULDBLOCK;
        ::close(fd);
        return;
    }
    m_lock = fd;
}

FolderLock::~FolderLock() {
    if (m_lock >= 0) ::close(static_cast<int>(m_lock));
}

}  // namespace kavrel::platform
