// SPDX-License-Identifier: GPL-3.0-or-later
// The drives of the Windows tests.
#include "windows/win_drive.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "platform/drives.h"

namespace kavrel::test {
namespace {

// Prepares the two drives that the Windows tests build their trees on. SetUp takes the letters
// from the environment, skips the test when they are unusable, empties both drives and makes the
// work drive current; the members then create, link, read and remove entries, turning relative
// paths into full ones by path() and wide(). Making a link and removing one go through a host
// program under wine, which is started without waiting, so those steps poll for the result. A tree
// that cannot be built throws, while links and host removals report by their return value.
char letterOf(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || !value[0]) return 0;
    const char c = value[0];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::wstring wide(const std::string& path) { return *platform::win::systemPath(path); }

// Starts a program of the host (under wine) in a folder. Wine neither waits for its end nor gives
// its status: the caller waits for what it does.
void runHostProgram(std::wstring line, std::wstring cwd) {
    if (cwd.rfind(L"\\\\?\\", 0) == 0) cwd.erase(0, 4);
    // K: alone means the current folder of that drive, not its root; it arrives so for an entry
    // directly in the root, whose path is cut at its last backslash.
    if (cwd.size() == 2) cwd += L'\\';
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd.c_str(), &startup, &process))
        return;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}

}  // namespace

std::string programBesideTests(const std::string& name) {
    wchar_t buffer[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::string self = platform::win::fromWide(std::wstring_view(buffer, n < MAX_PATH ? n : 0));
    return *platform::fullPath(self.substr(0, self.rfind('\\') + 1) + name);
}

bool underWine() {
    // Wine's ntdll exports this function and Windows' does not; the answer cannot change, so it is
    // looked up once.
    static const bool wine = ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

void WinDriveTest::SetUp() {
    m_drive = letterOf("KAVREL_TEST_DRIVE");
    m_work = letterOf("KAVREL_TEST_WORK");
    // This must come before anything is cleared, since clearFolder deletes all it finds on the
    // drive. The skip returns from SetUp with m_oldCurrent empty, which tells TearDown to leave
    // the current folder alone.
    if (!m_drive || !m_work || !platform::driveReady(m_drive) || !platform::driveReady(m_work))
        GTEST_SKIP() << "KAVREL_TEST_DRIVE and KAVREL_TEST_WORK name no drives bound to empty folders "
                        "(scripts/test-windows.sh makes them)";
    wchar_t buffer[MAX_PATH];
    const DWORD n = ::GetCurrentDirectoryW(MAX_PATH, buffer);
    m_oldCurrent.assign(buffer, n < MAX_PATH ? n : 0);
    clearFolder(wide(path("")));
    clearFolder(wide(path("", m_work)));
    ASSERT_TRUE(platform::makeCurrent(path("", m_work)));
}

void WinDriveTest::TearDown() {
    if (!m_oldCurrent.empty()) ::SetCurrentDirectoryW(m_oldCurrent.c_str());
    if (HasFailure())
        std::cerr << "The drives " << m_drive << ": and " << m_work << ": are kept as the test left them.\n";
}

std::string WinDriveTest::path(const std::string& relative, char letter) const {
    std::string out = std::string(1, letter ? letter : m_drive) + ":\\";
    for (char c : relative) out += c == '/' ? '\\' : c;
    return out;
}

void WinDriveTest::dir(const std::string& relative, char letter) const {
    const std::string full = path(relative, letter);
    // Starts behind the root and makes a folder at each backslash and at the end: K:\A\B makes
    // K:\A at 4 and K:\A\B at 6. Folders that exist already are passed over.
    for (std::size_t i = 3; i <= full.size(); ++i) {
        if (i == full.size() || full[i] == '\\') {
            const std::wstring w = wide(full.substr(0, i));
            if (!::CreateDirectoryW(w.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
                throw std::runtime_error("cannot make the folder " + full.substr(0, i));
        }
    }
}

void WinDriveTest::file(const std::string& relative, const std::string& content, char letter) const {
    const std::string full = path(relative, letter);
    const std::size_t slash = full.rfind('\\');
    // A file in the root has its backslash at 2 and needs no folder; for K:\LIB\A.TXT it is at 6
    // and LIB is made.
    if (slash > 2) dir(full.substr(3, slash - 3), letter);
    // CREATE_ALWAYS lets a second call replace the content, which is how tests change a file. It
    // is refused for an existing file that is hidden or system, because the attributes asked for
    // here lack those bits.
    platform::win::Handle h(
        ::CreateFileW(wide(full).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid() || !platform::win::writeAll(h.get(), content.data(), content.size()))
        throw std::runtime_error("cannot write the file " + full + ": " + platform::win::lastErrorText());
}

void WinDriveTest::addAttributes(const std::string& relative, DWORD bits, char letter) const {
    const std::wstring w = wide(path(relative, letter));
    const DWORD a = ::GetFileAttributesW(w.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || !::SetFileAttributesW(w.c_str(), a | bits))
        throw std::runtime_error("cannot set the attributes of " + relative);
}

void WinDriveTest::setTime(const std::string& relative, long long epochSeconds, char letter) const {
    const std::wstring w = wide(path(relative, letter));
    // FILE_FLAG_BACKUP_SEMANTICS is what allows a folder to be opened, so times can be set on
    // folders too.
    platform::win::Handle h(::CreateFileW(w.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // FILETIME counts 100 ns steps from 1601, 11644473600 seconds before 1970. Time 0 gives
    // 116444736000000000; a time before 1970 wraps in the cast and the addition wraps it back.
    const unsigned long long ticks = (static_cast<unsigned long long>(epochSeconds) + 11644473600ull) * 10000000ull;
    FILETIME t{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    if (!h.valid() || !::SetFileTime(h.get(), nullptr, nullptr, &t))
        throw std::runtime_error("cannot set the time of " + relative);
}

bool WinDriveTest::folderLink(const std::string& relative, const std::string& target) const {
    return link(relative, target, SYMBOLIC_LINK_FLAG_DIRECTORY);
}

bool WinDriveTest::fileLink(const std::string& relative, const std::string& target) const {
    return link(relative, target, 0);
}

bool WinDriveTest::link(const std::string& relative, const std::string& target, DWORD flags) const {
    const std::string full = path(relative);
    const std::string folder = full.substr(0, full.rfind('\\'));
    const std::string name = full.substr(full.rfind('\\') + 1);
    if (!underWine()) {
        const std::wstring link = wide(full), to = wide(folder + "\\" + target);
        return ::CreateSymbolicLinkW(link.c_str(), to.c_str(), flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    }
    // Wine's CreateSymbolicLinkW makes nothing; it starts the host's programs, so ln makes the link.
    runHostProgram(L"/bin/ln -s \"" + platform::win::toWide(target) + L"\" \"" + platform::win::toWide(name) + L"\"",
                   platform::win::toWide(folder));
    // Waits up to about five seconds (250 times 20 ms) for ln to finish. Only an entry that shows
    // as a reparse point counts.
    for (int attempt = 0; attempt < 250; ++attempt) {
        const DWORD a = ::GetFileAttributesW(wide(full).c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
        ::Sleep(20);
    }
    return false;
}

bool WinDriveTest::removeByHost(const std::string& windowsPath) {
    if (!underWine()) return false;
    const std::size_t slash = windowsPath.rfind('\\');
    runHostProgram(L"/bin/rm -rf \"" + platform::win::toWide(windowsPath.substr(slash + 1)) + L"\"",
                   platform::win::toWide(windowsPath.substr(0, slash)));
    for (int attempt = 0; attempt < 250; ++attempt) {
        if (!exists(windowsPath)) return true;
        ::Sleep(20);
    }
    return false;
}

std::string WinDriveTest::read(const std::string& windowsPath) {
    platform::win::Handle h(::CreateFileW(wide(windowsPath).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    // Any failure to open gives this text, so that an empty file, which gives an empty string,
    // stays distinct.
    if (!h.valid()) return "<missing>";
    std::string out;
    char buffer[65536];
    DWORD n = 0;
    while (::ReadFile(h.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
    return out;
}

bool WinDriveTest::exists(const std::string& windowsPath) {
    return ::GetFileAttributesW(wide(windowsPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

// Deletes one entry; a program of the former test that is still ending may hold it a moment.
void removeEntry(const std::wstring& path, bool folder) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (folder ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str())) return;
        // An entry that is already gone counts as removed; any other error is tried again for
        // about two seconds, then given up without a word.
        if (::GetLastError() == ERROR_FILE_NOT_FOUND || ::GetLastError() == ERROR_PATH_NOT_FOUND) return;
        ::Sleep(20);
    }
}

}  // namespace

void WinDriveTest::clearFolder(const std::wstring& folder) {
    std::wstring mask = folder;
    if (mask.back() != L'\\') mask += L'\\';
    const std::wstring base = mask;
    mask += L'*';
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW(mask.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = data.cFileName;
        // continue in a do loop still evaluates the condition, so the search moves on.
        if (name == L"." || name == L"..") continue;
        const std::wstring child = base + name;
        ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        // A link to a folder goes itself; what it points to stays. Wine removes no host link: rm does.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            if (underWine()) {
                runHostProgram(L"/bin/rm -f \"" + name + L"\"", folder);
                for (int attempt = 0; attempt < 250 && ::GetFileAttributesW(child.c_str()) != INVALID_FILE_ATTRIBUTES;
                     ++attempt)
                    ::Sleep(20);
            } else {
                // The folder bit picks the call: a link to a folder goes by RemoveDirectoryW, one
                // to a file by DeleteFileW.
                removeEntry(child, data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
            }
        } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // RemoveDirectoryW takes only an empty folder, so the contents go first.
            clearFolder(child);
            removeEntry(child, true);
        } else {
            removeEntry(child, false);
        }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
}

}  // namespace kavrel::test
