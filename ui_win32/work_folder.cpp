// SPDX-License-Identifier: GPL-3.0-or-later
// The folder kavrel.exe works in.
#include "ui_win32/work_folder.h"

#include <shlobj.h>

#include "core/paths.h"
#include "core/strings.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "platform/windows/wide.h"

namespace kavrel::win32ui {

namespace {

// Picks the folder the process works in and makes it current. startPlace() records the current,
// program and Windows folders; enterWorkFolder() keeps the current one if keepsStartFolder()
// accepts it, and otherwise makes and enters a folder under Documents. The record must be taken
// first, because entering a folder changes what startPlace() would read as current.
constexpr char CR = '\r';

// The key by which two paths name one folder: the stored form, compared as the file system
// compares names.
std::string folderKey(const std::string& folder) {
    std::string stored = platform::storedPath(folder);
    while (stored.size() > 3 && stored.back() == '\\') stored.pop_back();
    return platform::nameCaseKey(stored);
}

// True when folder is below or at top.
bool within(const std::string& folder, const std::string& top) {
    // An empty top would be a prefix of every path, so an unknown Windows folder must rule nothing
    // out.
    if (top.empty()) return false;
    const std::string f = folderKey(folder), t = folderKey(top);
    if (f.rfind(t, 0) != 0) return false;
    // The prefix must end at a folder boundary: C:\WindowsOld starts with C:\Windows, but its next
    // character is no backslash. A drive root keeps its backslash in the key, hence the check of
    // t.back().
    return f.size() == t.size() || t.back() == '\\' || f[t.size()] == '\\';
}

// Why folder cannot be the working folder: empty when it is one now (made when it was missing).
std::string makeFolder(const std::string& folder) {
    const auto system = platform::win::systemPath(folder);
    if (!system) return "its drive is not there";
    const DWORD attributes = ::GetFileAttributesW(system->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // This makes only the last folder of the path, so its parent must exist. The error text is
        // read at once, before another call can replace the last error.
        if (!::CreateDirectoryW(system->c_str(), nullptr)) return platform::win::lastErrorText();
    } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return "a file of that name stands there";
    }
    if (!platform::makeCurrent(folder)) return "it cannot be entered";
    return {};
}

}  // namespace

StartPlace startPlace() {
    StartPlace start;
    if (platform::currentFolderExists()) start.current = platform::currentFolder();
    std::wstring module(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, module.data(), DWORD(module.size()));
        // A path that is cut off returns the full buffer size, so only a smaller count is a whole
        // path; otherwise the buffer doubles, from 260 to 520 and on. A failure returns 0, which
        // leaves the program folder empty.
        if (n < module.size()) {
            module.resize(n);
            break;
        }
        module.resize(module.size() * 2);
    }
    const std::size_t slash = module.rfind(L'\\');
    if (slash != std::wstring::npos)
        start.program = *platform::fullPath(platform::win::fromWide(module.substr(0, slash)));
    wchar_t windows[MAX_PATH] = {};
    const UINT n = ::GetWindowsDirectoryW(windows, MAX_PATH);
    if (n > 0 && n < MAX_PATH) start.windows = platform::win::fromWide(std::wstring_view(windows, n));
    return start;
}

std::string documentsFolder() {
    wchar_t path[MAX_PATH] = {};
    if (::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return {};
    return platform::win::fromWide(path);
}

bool keepsStartFolder(const StartPlace& start) {
    if (start.current.empty()) return false;
    // Only the program's own folder is refused, not those below it, whereas the Windows folder is
    // refused with everything under it.
    if (!start.program.empty() && folderKey(start.current) == folderKey(start.program)) return false;
    return !within(start.current, start.windows);
}

std::string userWorkFolder(const std::string& documents) { return AddBackslash(documents) + "Kavrel"; }

std::string enterWorkFolder(const StartPlace& start, const std::string& documents) {
    if (keepsStartFolder(start)) return {};
    const std::string folder = documents.empty() ? std::string() : userWorkFolder(documents);
    const std::string problem =
        documents.empty() ? std::string("Windows names no Documents folder for you") : makeFolder(folder);
    // An empty result means success, whether the start folder was kept or the new one entered.
    if (problem.empty()) return {};
    std::string text = (documents.empty() ? std::string("Kavrel's working folder in your Documents")
                                          : "Kavrel's working folder " + folder) +
                       " cannot be made: " + sentence(problem);
    text += CR;
    if (start.current.empty())
        text +=
            "The folder Kavrel was started in no longer exists either, so nothing can be written: start Kavrel "
            "in a folder of your own.";
    else
        text += "Kavrel works in " + AddBackslash(start.current) + ", the folder it was started in, instead.";
    return text;
}

}  // namespace kavrel::win32ui
