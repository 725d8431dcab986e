// SPDX-License-Identifier: GPL-3.0-or-later
// The drive map, Windows-form paths <-> host paths, and the current folder of each drive.
// Process-wide state used from the one user-interface thread, as the current folder is.
#include "platform/drives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/ascii.h"
#include "platform/name_mapping.h"
#include "platform/settings_store.h"

namespace kavrel::platform {
namespace {

struct Drive {
    std::string root;                  // normalised host folder: absolute, no trailing '/' except "/" itself
    std::string realRoot;              // the same with links resolved (getcwd reports that form)
    std::vector<std::string> current;  // Windows-form names below the root
};

std::map<char, Drive> g_drives;
char g_currentDrive = 0;  // 0: the host current folder lies under no drive

constexpr std::string_view kLocalhost = "\\\\localhost";

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    return true;
}

// Adds the components of text (split at any of seps) to out; "." is dropped, ".." removes the
// last component when dotDotPops (it never climbs above the start), else it is kept.
void addComponents(std::vector<std::string>& out, std::string_view text, bool windowsSeparators, bool dotDotPops) {
    std::size_t i = 0;
    while (i <= text.size()) {
        std::size_t j = i;
        while (j < text.size() && !(windowsSeparators ? isSeparator(text[j]) : text[j] == '/')) ++j;
        const std::string_view part = text.substr(i, j - i);
        if (part.empty() || part == ".") {
        } else if (part == ".." && dotDotPops) {
            if (!out.empty()) out.pop_back();
        } else {
            out.emplace_back(part);
        }
        i = j + 1;
    }
}

std::string normaliseHost(std::string_view absolute) {
    std::vector<std::string> parts;
    addComponents(parts, absolute, false, true);
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out.empty() ? std::string("/") : out;
}

// Where the rest begins when path (normalised) lies on or under root (normalised); npos if not.
std::size_t restAfterRoot(std::string_view path, std::string_view root) {
    if (root == "/") return 1;
    if (path.size() < root.size() || path.compare(0, root.size(), root) != 0) return std::string::npos;
    if (path.size() == root.size()) return path.size();
    if (path[root.size()] != '/') return std::string::npos;
    return root.size() + 1;
}

// The rest below a drive's root, or npos when the path is not on the drive. The longer match of
// the two forms of the root wins.
std::size_t restOnDrive(std::string_view path, const Drive& d, std::size_t& matchLength) {
    std::size_t best = std::string::npos;
    matchLength = 0;
    for (const std::string* r : {&d.root, &d.realRoot}) {
        const std::size_t rest = restAfterRoot(path, *r);
        if (rest != std::string::npos && (best == std::string::npos || r->size() > matchLength)) {
            best = rest;
            matchLength = r->size();
        }
    }
    return best;
}

std::vector<std::string> windowsComponents(std::string_view hostRest) {
    std::vector<std::string> parts;
    addComponents(parts, hostRest, false, true);
    for (std::string& p : parts) p = toWindowsName(p);
    return parts;
}

// The drive a normalised host path is on: prefer, on the same match, the given drive; else the
// longest root. 0 when none.
char driveForHost(std::string_view path, char prefer, std::size_t& rest) {
    char best = 0;
    std::size_t bestLength = 0;
    rest = std::string::npos;
    for (const auto& [letter, d] : g_drives) {
        std::size_t length = 0;
        const std::size_t r = restOnDrive(path, d, length);
        if (r != std::string::npos &&
            (best == 0 || length > bestLength || (length == bestLength && letter == prefer))) {
            best = letter;
            bestLength = length;
            rest = r;
        }
    }
    return best;
}

std::string joinWindows(std::string head, const std::vector<std::string>& parts) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) head += '\\';
        head += parts[i];
    }
    return head;
}

std::vector<std::string> g_localCurrent;  // the current folder when it lies under no drive

// Brings the current drive and its current folder in line with the host's current folder.
void syncFromHost() {
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer)) return;  // the folder was removed: keep what we had
    const std::string cwd = normaliseHost(buffer);
    std::size_t rest = 0;
    const char letter = driveForHost(cwd, g_currentDrive, rest);
    g_currentDrive = letter;
    if (letter)
        g_drives[letter].current = windowsComponents(std::string_view(cwd).substr(rest));
    else
        g_localCurrent = windowsComponents(cwd);
}

std::string hostFromWindows(const std::string& root, const std::vector<std::string>& parts) {
    std::string out = root;
    for (const std::string& p : parts) {
        if (out.empty() || out.back() != '/') out += '/';
        appendHostName(out, p);
    }
    return out;
}

enum class Kind { OnDrive, Localhost, Relative, Invalid };

struct Resolved {
    Kind kind = Kind::Invalid;
    char drive = 0;
    std::vector<std::string> parts;  // Windows-form names
};

Resolved resolve(std::string_view path) {
    Resolved r;
    if (path.size() >= kLocalhost.size() && equalsNoCase(path.substr(0, kLocalhost.size()), kLocalhost) &&
        (path.size() == kLocalhost.size() || isSeparator(path[kLocalhost.size()]))) {
        r.kind = Kind::Localhost;
        addComponents(r.parts, path.substr(kLocalhost.size()), true, true);
        return r;
    }
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) return r;  // another host
    if (const char letter = driveOf(path)) {
        r.drive = letter;
        auto it = g_drives.find(r.drive);
        if (it == g_drives.end()) return r;
        r.kind = Kind::OnDrive;
        std::string_view rest = path.substr(2);
        if (rest.empty() || !isSeparator(rest[0])) {
            syncFromHost();  // the host's current folder may have moved since
            r.parts = it->second.current;
        }
        addComponents(r.parts, rest, true, true);
        return r;
    }
    if (!path.empty() && isSeparator(path[0])) {
        syncFromHost();
        r.kind = g_currentDrive ? Kind::OnDrive : Kind::Localhost;
        r.drive = g_currentDrive;
        addComponents(r.parts, path, true, true);
        return r;
    }
    r.kind = Kind::Relative;
    addComponents(r.parts, path, true, false);
    return r;
}

std::string hostOf(const Resolved& r) {
    switch (r.kind) {
    case Kind::OnDrive: return hostFromWindows(g_drives.at(r.drive).root, r.parts);
    case Kind::Localhost: return hostFromWindows("/", r.parts);
    case Kind::Relative: {
        std::string out;
        for (const std::string& p : r.parts) {
            if (!out.empty()) out += '/';
            appendHostName(out, p);
        }
        return out.empty() ? std::string(".") : out;
    }
    case Kind::Invalid: break;
    }
    return {};
}

bool isHostFolder(const std::string& host) {
    struct stat st {};
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> g_mapProblems;

void installMap(const std::map<char, std::string>& bindings, bool fallback) {
    g_drives.clear();
    for (const auto& [key, value] : bindings) {
        if (!isAsciiLetter(key) || value.empty() || value[0] != '/') continue;
        Drive d;
        d.root = normaliseHost(value);
        char resolved[PATH_MAX];
        d.realRoot = ::realpath(d.root.c_str(), resolved) ? normaliseHost(resolved) : d.root;
        g_drives[upperAscii(key)] = std::move(d);
    }
    if (g_drives.empty() && fallback) g_drives['C'] = Drive{"/", "/", {}};
    g_currentDrive = 0;
    g_localCurrent.clear();
    syncFromHost();
}

}  // namespace

BindingFault driveBindingFault(std::string_view key, std::string_view value) {
    if (key.size() != 1 || !isAsciiLetter(key[0])) return BindingFault::NotALetter;
    if (value.empty() || value[0] != '/') return BindingFault::NotAbsolute;
    struct stat st {};
    if (::stat(std::string(value).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return BindingFault::NotAFolder;
    return BindingFault::None;
}

std::vector<std::string> loadDriveMap(const SettingsStore& store) {
    std::map<char, std::vector<std::string>> entries;  // "C=/" of each letter
    std::vector<std::string> problems;
    if (!store.usable()) {
        // The bindings cannot be read, which is not the same as there being none.
        installMap({}, false);
        g_mapProblems = {store.error()};
        return g_mapProblems;
    }
    const std::vector<std::string> keys = store.keys("Drives");
    for (const std::string& key : keys) {
        const std::string value = store.value("Drives", key);
        const std::string entry = key + "=" + value;
        switch (driveBindingFault(key, value)) {
        case BindingFault::NotALetter:
            problems.push_back("The drive " + entry + " is not named by one letter A to Z.");
            break;
        case BindingFault::NotAbsolute:
            problems.push_back("The drive " + entry + " is not bound to an absolute folder.");
            break;
        case BindingFault::NotAFolder:
            problems.push_back("The drive " + entry + " is bound to a file, not to a folder.");
            break;
        case BindingFault::None: entries[upperAscii(key[0])].push_back(entry); break;
        }
    }
    std::map<char, std::string> bindings;
    for (const auto& [letter, list] : entries) {
        if (list.size() == 1) {
            bindings[letter] = list[0].substr(2);
            continue;
        }
        // Neither is taken: which one was meant cannot be told.
        std::string named;
        for (const std::string& entry : list) named += (named.empty() ? "" : " and ") + entry;
        problems.push_back("The drives " + named + " are one letter.");
    }
    // Only a section without entries stands for the default map.
    installMap(bindings, keys.empty());
    g_mapProblems = problems;
    return problems;
}

bool drivesAreBound() { return true; }

const std::vector<std::string>& driveMapProblems() { return g_mapProblems; }

void setDriveMap(const std::map<char, std::string>& bindings) {
    installMap(bindings, true);
    g_mapProblems.clear();
}

std::string driveLetters() {
    std::string out;
    for (const auto& entry : g_drives) out += entry.first;
    return out;
}

std::optional<std::string> driveHostRoot(char letter) {
    auto it = g_drives.find(upperAscii(letter));
    if (it == g_drives.end()) return std::nullopt;
    return it->second.root;
}

bool driveReady(char letter) {
    auto it = g_drives.find(upperAscii(letter));
    if (it == g_drives.end()) return false;
    return hostFolderReady(it->second.root);
}

bool hostFolderReady(const std::string& hostFolder) {
    return isHostFolder(hostFolder) && ::access(hostFolder.c_str(), R_OK | X_OK) == 0;
}

std::optional<std::string> hostPath(std::string_view windowsPath) {
    const Resolved r = resolve(windowsPath);
    if (r.kind == Kind::Invalid) return std::nullopt;
    return hostOf(r);
}

std::string windowsPath(std::string_view absoluteHostPath) {
    std::string path;
    if (!absoluteHostPath.empty() && absoluteHostPath[0] == '/') {
        path = normaliseHost(absoluteHostPath);
    } else {
        char buffer[PATH_MAX];
        const std::string cwd = ::getcwd(buffer, sizeof buffer) ? buffer : "/";
        path = normaliseHost(cwd + "/" + std::string(absoluteHostPath));
    }
    std::size_t rest = 0;
    const char letter = driveForHost(path, g_currentDrive, rest);
    if (!letter) return joinWindows(std::string(kLocalhost) + "\\", windowsComponents(path));
    return joinWindows(std::string(1, letter) + ":\\", windowsComponents(std::string_view(path).substr(rest)));
}

std::string currentFolder() {
    syncFromHost();
    if (!g_currentDrive) return joinWindows(std::string(kLocalhost) + "\\", g_localCurrent);
    return joinWindows(std::string(1, g_currentDrive) + ":\\", g_drives[g_currentDrive].current);
}

bool currentFolderExists() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) != nullptr;
}

std::optional<std::string> currentFolderOf(char letter) {
    letter = upperAscii(letter);
    if (!g_drives.count(letter)) return std::nullopt;
    syncFromHost();
    return joinWindows(std::string(1, letter) + ":\\", g_drives[letter].current);
}

bool changeDrive(char letter) {
    letter = upperAscii(letter);
    if (!driveReady(letter)) return false;
    syncFromHost();
    if (letter == g_currentDrive) return true;
    Drive& d = g_drives[letter];
    if (::chdir(hostFromWindows(d.root, d.current).c_str()) != 0) {
        // Its current folder is gone: the drive's root becomes current, as when a medium changes.
        if (::chdir(d.root.c_str()) != 0) return false;
        d.current.clear();
    }
    g_currentDrive = letter;
    return true;
}

namespace {

// The path resolved as changeFolder takes it: a relative one against the current folder.
Resolved resolveFull(std::string_view windowsPath) {
    syncFromHost();
    Resolved r = resolve(windowsPath);
    if (r.kind != Kind::Relative) return r;
    std::vector<std::string> parts = g_currentDrive ? g_drives[g_currentDrive].current : g_localCurrent;
    for (std::string& p : r.parts) {
        if (p == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(std::move(p));
        }
    }
    r.parts = std::move(parts);
    r.kind = g_currentDrive ? Kind::OnDrive : Kind::Localhost;
    r.drive = g_currentDrive;
    return r;
}

}  // namespace

std::optional<std::string> fullPath(std::string_view windowsPath) {
    const Resolved r = resolveFull(windowsPath);
    switch (r.kind) {
    case Kind::OnDrive: return joinWindows(std::string(1, r.drive) + ":\\", r.parts);
    case Kind::Localhost: return joinWindows(std::string(kLocalhost) + "\\", r.parts);
    default: return std::nullopt;
    }
}

bool changeFolder(std::string_view windowsFolder) {
    Resolved r = resolveFull(windowsFolder);
    if (r.kind == Kind::Invalid) return false;
    const std::string host = hostOf(r);
    if (!isHostFolder(host)) return false;
    const bool current = r.kind == Kind::Localhost || r.drive == g_currentDrive;
    if (current) {
        if (::chdir(host.c_str()) != 0) return false;
        if (r.kind == Kind::Localhost) {
            g_currentDrive = 0;
            g_localCurrent = r.parts;
        } else {
            g_drives[r.drive].current = r.parts;
        }
        syncFromHost();
    } else {
        g_drives[r.drive].current = r.parts;
    }
    return true;
}

}  // namespace kavrel::platform
