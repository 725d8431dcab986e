// SPDX-License-Identifier: GPL-3.0-or-later
// The system's drive letters, Windows-form paths, and the current folder of each drive as Windows
// keeps it (the process's current folder, and the "=X:" variables of the other drives).
#include "platform/drives.h"

#include <vector>

#include "platform/ascii.h"
#include "platform/settings_store.h"
#include "platform/windows/wide.h"

namespace kavrel::platform {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool driveExists(char letter) {
    letter = upperAscii(letter);
    if (!isAsciiLetter(letter)) return false;
    return (::GetLogicalDrives() >> (letter - 'A')) & 1u;
}

// No "insert a disk" box for a drive without a medium: the call fails instead.
void quietMediaErrors() {
    static const bool once = [] {
        ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        return true;
    }();
    (void)once;
}

// "X:\A\B" without the trailing "\" except at a root; the "\\?\" prefix dropped.
std::string tidy(std::string path) {
    if (path.rfind("\\\\?\\UNC\\", 0) == 0)
        path = "\\\\" + path.substr(8);
    else if (path.rfind("\\\\?\\", 0) == 0)
        path = path.substr(4);
    while (path.size() > 3 && isSeparator(path.back())) path.pop_back();
    if (path.size() == 2 && path[1] == ':') path += '\\';
    return path;
}

std::string processCurrentFolder() {
    const DWORD n = ::GetCurrentDirectoryW(0, nullptr);
    std::wstring buffer(n, L'\0');
    const DWORD got = ::GetCurrentDirectoryW(n, buffer.data());
    buffer.resize(got < n ? got : 0);
    return tidy(win::fromWide(buffer));
}

// The root of a full path: "X:\" or "\\server\share\"; its length in the path.
std::size_t rootLength(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 ? 3 : 2;
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        std::size_t i = 2, parts = 0;
        while (i < path.size() && parts < 2) {
            const std::size_t j = path.find_first_of("\\/", i);
            ++parts;
            i = j == std::string_view::npos ? path.size() : j + 1;
        }
        return i;
    }
    return 0;
}

// root + the components of rest, "." dropped and ".." climbing never above the root.
std::string join(std::string root, std::string_view rest) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i <= rest.size()) {
        std::size_t j = i;
        while (j < rest.size() && !isSeparator(rest[j])) ++j;
        const std::string_view part = rest.substr(i, j - i);
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(part);
        }
        i = j + 1;
    }
    for (char& c : root)
        if (c == '/') c = '\\';
    if (root.back() != '\\') root += '\\';
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) root += '\\';
        root += parts[k];
    }
    return root;
}

// The full path of the current folder: split into its root and the rest.
std::string fullOf(const std::string& base, std::string_view rest) {
    const std::size_t r = rootLength(base);
    return join(base.substr(0, r), std::string(base.substr(r)) + "\\" + std::string(rest));
}

std::wstring driveVariable(char letter) { return std::wstring(L"=") + wchar_t(letter) + L":"; }

}  // namespace

// The system's own drive letters are the map: the "Drives" section binds nothing here, so it can
// hold no problem either.
BindingFault driveBindingFault(std::string_view, std::string_view) { return BindingFault::None; }

std::vector<std::string> loadDriveMap(const SettingsStore&) { return {}; }

bool drivesAreBound() { return false; }

const std::vector<std::string>& driveMapProblems() {
    static const std::vector<std::string> none;
    return none;
}

void setDriveMap(const std::map<char, std::string>&) {}

std::string driveLetters() {
    const DWORD mask = ::GetLogicalDrives();
    std::string out;
    for (int i = 0; i < 26; ++i)
        if ((mask >> i) & 1u) out += static_cast<char>('A' + i);
    return out;
}

std::optional<std::string> driveHostRoot(char letter) {
    if (!driveExists(letter)) return std::nullopt;
    return std::string(1, upperAscii(letter)) + ":\\";
}

bool hostFolderReady(const std::string& hostFolder) {
    const DWORD attributes = ::GetFileAttributesW(win::toWide(hostFolder).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool driveReady(char letter) {
    if (!driveExists(letter)) return false;
    quietMediaErrors();
    const std::wstring root = std::wstring(1, wchar_t(upperAscii(letter))) + L":\\";
    const DWORD attributes = ::GetFileAttributesW(root.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileExW((root + L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    ::FindClose(find);
    return true;
}

std::optional<std::string> hostPath(std::string_view windowsPath) { return fullPath(windowsPath); }

std::string windowsPath(std::string_view absoluteHostPath) {
    return fullPath(absoluteHostPath).value_or(std::string(absoluteHostPath));
}

std::optional<std::string> fullPath(std::string_view path) {
    if (path.rfind("\\\\?\\", 0) == 0) return fullPath(tidy(std::string(path)));
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        const std::size_t r = rootLength(path);
        if (r <= 2) return std::nullopt;
        return tidy(join(std::string(path.substr(0, r)), path.substr(r)));
    }
    if (const char letter = driveOf(path)) {
        if (!driveExists(letter)) return std::nullopt;
        std::string_view rest = path.substr(2);
        if (!rest.empty() && isSeparator(rest[0])) return tidy(join(std::string(1, letter) + ":\\", rest));
        const auto current = currentFolderOf(letter);
        if (!current) return std::nullopt;
        return tidy(fullOf(*current, rest));
    }
    const std::string current = processCurrentFolder();
    if (!path.empty() && isSeparator(path[0])) return tidy(join(current.substr(0, rootLength(current)), path));
    return tidy(fullOf(current, path));
}

std::string currentFolder() { return processCurrentFolder(); }

bool currentFolderExists() {
    const std::string current = processCurrentFolder();
    const auto path = win::systemPath(current);
    if (current.empty() || !path) return false;
    const DWORD attributes = ::GetFileAttributesW(path->c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::string> currentFolderOf(char letter) {
    letter = upperAscii(letter);
    if (!driveExists(letter)) return std::nullopt;
    const std::string current = processCurrentFolder();
    if (current.size() >= 2 && upperAscii(current[0]) == letter && current[1] == ':') return current;
    // The other drives' current folders are kept in the "=X:" variables, as the system's own
    // programs keep them.
    const std::wstring name = driveVariable(letter);
    const DWORD n = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (n > 0) {
        std::wstring value(n, L'\0');
        const DWORD got = ::GetEnvironmentVariableW(name.c_str(), value.data(), n);
        value.resize(got < n ? got : 0);
        const std::string folder = tidy(win::fromWide(value));
        if (folder.size() >= 3 && upperAscii(folder[0]) == letter && folder[1] == ':') return folder;
    }
    return std::string(1, letter) + ":\\";
}

bool changeDrive(char letter) {
    letter = upperAscii(letter);
    if (!driveReady(letter)) return false;
    const std::string current = processCurrentFolder();
    if (current.size() >= 2 && upperAscii(current[0]) == letter) return true;
    // The drive being left keeps its current folder for the next return.
    if (current.size() >= 2 && current[1] == ':')
        ::SetEnvironmentVariableW(driveVariable(upperAscii(current[0])).c_str(), win::toWide(current).c_str());
    const std::string target = *currentFolderOf(letter);
    if (::SetCurrentDirectoryW(win::toWide(target).c_str())) return true;
    // Its current folder is gone: the drive's root becomes current, as when a medium changes.
    const std::string root = std::string(1, letter) + ":\\";
    return ::SetCurrentDirectoryW(win::toWide(root).c_str()) != 0;
}

bool changeFolder(std::string_view windowsFolder) {
    const auto full = fullPath(windowsFolder);
    if (!full || !isFolder(*full)) return false;
    const std::wstring wide = win::toWide(*full);
    const char letter = driveOf(*full);
    const std::string current = processCurrentFolder();
    const bool onCurrentDrive = !letter || driveOf(current) == letter;
    if (onCurrentDrive) return ::SetCurrentDirectoryW(wide.c_str()) != 0;
    return ::SetEnvironmentVariableW(driveVariable(letter).c_str(), wide.c_str()) != 0;
}

}  // namespace kavrel::platform
