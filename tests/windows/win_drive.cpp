// SPDX-License-Identifier: GPL-3.0-or-later
// The drives of the Windows tests.
#include "windows/win_drive.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "platform/drives.h"

namespace kavrel::test {
namespace {

char letterOf(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || !value[0]) return 0;
    const char c = value[0];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::wstring wide(const std::string& path) { return *platform::win::systemPath(path); }

}  // namespace

std::string programBesideTests(const std::string& name) {
    wchar_t buffer[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::string self = platform::win::fromWide(std::wstring_view(buffer, n < MAX_PATH ? n : 0));
    return *platform::fullPath(self.substr(0, self.rfind('\\') + 1) + name);
}

void WinDriveTest::SetUp() {
    m_drive = letterOf("KAVREL_TEST_DRIVE");
    m_work = letterOf("KAVREL_TEST_WORK");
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
    if (slash > 2) dir(full.substr(3, slash - 3), letter);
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
    platform::win::Handle h(::CreateFileW(w.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const unsigned long long ticks = (static_cast<unsigned long long>(epochSeconds) + 11644473600ull) * 10000000ull;
    FILETIME t{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    if (!h.valid() || !::SetFileTime(h.get(), nullptr, nullptr, &t))
        throw std::runtime_error("cannot set the time of " + relative);
}

std::string WinDriveTest::read(const std::string& windowsPath) {
    platform::win::Handle h(
        ::CreateFileW(wide(windowsPath).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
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
        if (name == L"." || name == L"..") continue;
        const std::wstring child = base + name;
        ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            clearFolder(child);
            removeEntry(child, true);
        } else {
            removeEntry(child, false);
        }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
}

}  // namespace kavrel::test
