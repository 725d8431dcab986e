// SPDX-License-Identifier: GPL-3.0-or-later
// File system access by Windows-form paths over POSIX calls, and the scanner's folder walker.
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <unordered_set>

#include "platform/ascii.h"
#include "platform/drives.h"
#include "platform/forced_stop_native.h"
#include "platform/name_mapping.h"
#include "platform/temporary_file.h"
#include "platform/temporary_name.h"
#include "platform/time_zone.h"

namespace kavrel::platform {
namespace {

std::string reason(int error) { return std::strerror(error); }

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

bool deniesWrite(int error) { return error == EACCES || error == EROFS || error == EPERM || error == ETXTBSY; }

unsigned attributesOf(const struct stat& st, std::string_view hostName, int dirFd, const char* pathForAccess) {
    unsigned a = 0;
    if (S_ISDIR(st.st_mode)) a |= Directory;
    if (!hostName.empty() && hostName[0] == '.') a |= Hidden;
    if (::faccessat(dirFd, pathForAccess, W_OK, AT_EACCESS) != 0 && deniesWrite(errno)) a |= ReadOnly;
    return a;
}

}  // namespace

std::string_view baseName(std::string_view host) {
    while (host.size() > 1 && host.back() == '/') host.remove_suffix(1);
    const std::size_t slash = host.rfind('/');
    return slash == std::string_view::npos ? host : host.substr(slash + 1);
}

std::string folderOf(const std::string& host) {
    const std::size_t slash = host.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return host.substr(0, slash);
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Creates a new hidden file beside target for writing ("." + name + ".XXXXXX.part~", the name cut
// in its middle where the whole would not fit the limit of a name). -1 with errno on failure.
int createTemporaryBeside(const std::string& target, mode_t mode, std::string& tempPath) {
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    thread_local std::minstd_rand random(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(std::time(nullptr)) ^
                                         static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&tempPath)));
    const std::string folder = folderOf(target);
    const std::string_view name = baseName(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(kTemporaryRandomLength, 'x');
        for (char& c : suffix) c = kDigits[random() % (sizeof kDigits - 1)];
        tempPath = (folder == "/" ? std::string() : folder) + "/" + temporaryName(name, suffix);
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) noteTemporary(tempPath);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

namespace {

constexpr const char* kIsLink = "Is a symbolic link";

// The user who runs Kavrel, or root.
bool ownedByUs(uid_t owner) { return owner == ::geteuid() || owner == 0; }

// "alice (uid 1000)", or "uid 1000" for a user the system has no name for.
std::string userText(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[1024];
    const std::string number = "uid " + std::to_string(uid);
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return std::string(found->pw_name) + " (" + number + ")";
    return number;
}

std::string ownedByOther(uid_t uid) { return "Is owned by another user, " + userText(uid); }

// Why an entry, as lstat or fstat describes it, is no file of Kavrel's own; empty when it is one.
std::string notOwnFile(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return kIsLink;
    if (!ownedByUs(st.st_uid)) return ownedByOther(st.st_uid);
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? reason(EISDIR) : "Not a regular file";
    return {};
}

}  // namespace

std::optional<std::string> userName(std::uint32_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return std::string(found->pw_name);
    return std::nullopt;
}

std::optional<std::string> groupName(std::uint32_t gid) {
    struct group entry {};
    struct group* found = nullptr;
    char buffer[4096];
    if (::getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->gr_name)
        return std::string(found->gr_name);
    return std::nullopt;
}

// Opens a regular file (or a link to one) for reading. The open does not block, so a named pipe
// without a writer cannot hold it; anything but a regular file (a pipe, a device, a folder) is
// refused, as its contents could have no end or never come. -1 with why set on failure.
int openRegularFile(const std::string& hostPath, struct stat& st, std::string& why, Reach reach) {
    const bool own = reach == Reach::OwnFile;
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (own ? O_NOFOLLOW : 0));
    if (fd < 0) {
        why = own && errno == ELOOP ? kIsLink : reason(errno);
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        why = reason(errno);
        ::close(fd);
        return -1;
    }
    if (own && !ownedByUs(st.st_uid)) {
        why = ownedByOther(st.st_uid);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? reason(EISDIR) : "Not a regular file";
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::optional<unsigned> attributes(std::string_view path) {
    const auto host = hostPath(path);
    if (!host) return std::nullopt;
    struct stat st {};
    if (::lstat(host->c_str(), &st) != 0) return std::nullopt;
    return attributesOf(st, baseName(*host), AT_FDCWD, host->c_str());
}

std::optional<FileIdentity> identityOf(std::string_view path) {
    const auto host = hostPath(path);
    if (!host) return std::nullopt;
    struct stat st {};
    if (::stat(host->c_str(), &st) != 0) return std::nullopt;
    return identityOf(st);
}

std::optional<std::uint64_t> fileLength(std::string_view path) {
    const auto host = hostPath(path);
    if (!host) return std::nullopt;
    struct stat st {};
    if (::lstat(host->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

std::optional<LocalTime> lastWriteTime(std::string_view path) {
    const auto host = hostPath(path);
    if (!host) return std::nullopt;
    struct stat st {};
    if (::lstat(host->c_str(), &st) != 0) return std::nullopt;
    return currentTimeZone()->localTime(st.st_mtime);
}

const char* hiddenFoldersDefault() { return "enter"; }

bool hiddenByName(std::string_view name) { return !name.empty() && name[0] == '.'; }

std::string fileNameProblem(std::string_view) { return {}; }

std::string storedPath(std::string_view path) { return std::string(path); }

std::string nameCaseKey(std::string_view name) {
    std::string key(name);
    for (char& c : key) c = lowerAscii(c);
    return key;
}

bool isFolder(std::string_view path) {
    const auto host = hostPath(path);
    if (!host) return false;
    struct stat st {};
    return ::stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(std::string_view path) {
    const auto host = hostPath(path);
    if (!host) return false;
    struct stat st {};
    return ::stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool canReplace(std::string_view path, std::string* error) {
    const auto host = hostPath(path);
    if (!host || host->empty()) {
        setError(error, kNoDrive);
        return false;
    }
    struct stat st {};
    if (::stat(host->c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            setError(error, S_ISDIR(st.st_mode) ? reason(EISDIR) : "Not a regular file");
            return false;
        }
        // Opened, not written: the file is left exactly as it is.
        const int fd = ::open(host->c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            setError(error, reason(errno));
            return false;
        }
        ::close(fd);
    } else if (errno != ENOENT) {
        setError(error, reason(errno));  // a name too long, a folder that cannot be searched
        return false;
    }
    std::string temp;
    const int fd = createTemporaryBeside(*host, 0600, temp);
    if (fd < 0) {
        setError(error, reason(errno));
        return false;
    }
    ::close(fd);
    ::unlink(temp.c_str());
    forgetTemporary(temp);
    return true;
}

bool isAbsent(std::string_view path, std::string* why) {
    const auto host = hostPath(path);
    if (!host) {
        setError(why, kNoDrive);
        return false;
    }
    struct stat st {};
    if (::lstat(host->c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) setError(why, reason(EISDIR));
        return false;
    }
    if (errno == ENOENT || errno == ENOTDIR) return true;
    setError(why, reason(errno));
    return false;
}

bool copyFile(std::string_view source, std::string_view destination, std::string* error, Reach sourceReach) {
    const auto from = hostPath(source);
    const auto to = hostPath(destination);
    if (!from || !to) {
        setError(error, kNoDrive);
        return false;
    }
    std::string why;
    struct stat st {};
    const int in = openRegularFile(*from, st, why, sourceReach);
    if (in < 0) {
        setError(error, why);
        return false;
    }
    std::string temp;
    const int out = createTemporaryBeside(*to, (st.st_mode & 0777) | 0600, temp);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        setError(error, reason(e));
        return false;
    }
    int failure = 0;
    static constexpr std::size_t kChunk = 256 * 1024;
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), kChunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = errno;
            break;
        }
        if (n == 0) break;
        if (!writeAll(out, buffer.get(), static_cast<std::size_t>(n))) {
            failure = errno;
            break;
        }
    }
    ::close(in);
    if (!failure && ::fsync(out) != 0 && errno != EINVAL && errno != EROFS) failure = errno;
    if (::close(out) != 0 && !failure) failure = errno;
    if (!failure && ::rename(temp.c_str(), to->c_str()) != 0) failure = errno;
    if (failure) ::unlink(temp.c_str());
    forgetTemporary(temp);
    if (failure) {
        setError(error, reason(failure));
        return false;
    }
    return true;
}

void removeHostFile(const std::string& hostPath) { (void)::unlink(hostPath.c_str()); }

bool deleteFile(std::string_view path) {
    const auto host = hostPath(path);
    return host && ::unlink(host->c_str()) == 0;
}

bool isOwnFile(std::string_view path, std::string* why) {
    const auto host = hostPath(path);
    if (!host) {
        setError(why, kNoDrive);
        return false;
    }
    struct stat st {};
    if (::lstat(host->c_str(), &st) != 0) {
        setError(why, reason(errno));
        return false;
    }
    const std::string problem = notOwnFile(st);
    setError(why, problem);
    return problem.empty();
}

bool deleteOwnFile(std::string_view path) {
    const auto host = hostPath(path);
    struct stat st {};
    return host && ::lstat(host->c_str(), &st) == 0 && notOwnFile(st).empty() && ::unlink(host->c_str()) == 0;
}

bool renameOwnFile(std::string_view from, std::string_view to, std::string* error) {
    std::string why;
    if (!isOwnFile(from, &why)) {
        setError(error, why);
        return false;
    }
    const auto target = hostPath(to);
    if (!target) {
        setError(error, kNoDrive);
        return false;
    }
    struct stat st {};
    if (::lstat(target->c_str(), &st) == 0) {
        // A folder of ours under the name is left to the rename, which gives the system's reason.
        const std::string problem = S_ISDIR(st.st_mode) && ownedByUs(st.st_uid) ? std::string() : notOwnFile(st);
        if (!problem.empty()) {
            setError(error, problem);
            return false;
        }
    } else if (errno != ENOENT && errno != ENOTDIR) {
        setError(error, reason(errno));
        return false;
    }
    return renameFile(from, to, error);
}

bool renameFile(std::string_view from, std::string_view to, std::string* error) {
    const auto a = hostPath(from);
    const auto b = hostPath(to);
    if (!a || !b) {
        setError(error, kNoDrive);
        return false;
    }
    if (::rename(a->c_str(), b->c_str()) != 0) {
        setError(error, reason(errno));
        return false;
    }
    return true;
}

namespace {

bool isDotOrDotDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// The folder of a Windows-form path opened for reading its entries; null when it cannot be.
DIR* openFolderStream(std::string_view folder) {
    const auto host = hostPath(folder);
    if (!host) return nullptr;
    const int fd = ::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (!dir) ::close(fd);
    return dir;
}

}  // namespace

int deleteMatching(std::string_view folder, std::string_view pattern) {
    DIR* dir = openFolderStream(folder);
    if (!dir) return 0;
    const int fd = ::dirfd(dir);
    // Collect first: deleting while reading may make readdir skip or repeat entries.
    std::vector<std::string> victims;
    std::string windowsName;
    while (const dirent* e = ::readdir(dir)) {
        if (isDotOrDotDot(e->d_name)) continue;
        windowsName.clear();
        appendWindowsName(windowsName, e->d_name);
        if (!matchesMask(windowsName, pattern)) continue;
        struct stat st {};
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !notOwnFile(st).empty()) continue;
        victims.emplace_back(e->d_name);
    }
    int deleted = 0;
    for (const std::string& name : victims)
        if (::unlinkat(fd, name.c_str(), 0) == 0) ++deleted;
    ::closedir(dir);
    return deleted;
}

std::optional<std::vector<ForeignEntry>> foreignEntries(std::string_view folder, const std::vector<std::string>& masks,
                                                        std::string* why) {
    DIR* dir = openFolderStream(folder);
    if (!dir) {
        setError(why, reason(errno));
        return std::nullopt;
    }
    const int fd = ::dirfd(dir);
    std::vector<ForeignEntry> out;
    std::string windowsName;
    while (const dirent* e = ::readdir(dir)) {
        if (isDotOrDotDot(e->d_name)) continue;
        windowsName.clear();
        appendWindowsName(windowsName, e->d_name);
        if (std::none_of(masks.begin(), masks.end(),
                         [&](const std::string& mask) { return matchesMask(windowsName, mask); }))
            continue;
        struct stat st {};
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone since
        if (S_ISLNK(st.st_mode))
            out.push_back({windowsName, kIsLink});
        else if (!ownedByUs(st.st_uid))
            out.push_back({windowsName, ownedByOther(st.st_uid)});
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end(), [](const ForeignEntry& a, const ForeignEntry& b) { return a.name < b.name; });
    return out;
}

namespace {

std::string modeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// What lets another user change the entries of the folder at host (lstat's st of it), as the
// folder Kavrel works in (last) or one on the way to it; empty when nothing does. A link on the way
// is judged by its owner alone: what it leads to is judged on the way of the real path.
std::string openToOthers(const std::string& host, const struct stat& st, bool last) {
    const std::string shown =
        last ? std::string("it")
             : (S_ISLNK(st.st_mode) ? "the link " : "the folder ") + windowsPath(host) + " on the way to it";
    if (!ownedByUs(st.st_uid)) return shown + " belongs to another user, " + userText(st.st_uid);
    if (S_ISLNK(st.st_mode)) return {};
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && (last || !(st.st_mode & S_ISVTX)))
        return "other users may write to " + shown + " (mode " + modeText(st.st_mode) + ")";
    return {};
}

// The first fault of the folders from the root down to host (an absolute path), each looked at
// without following a link in its last name.
std::string faultOnTheWay(const std::string& host) {
    std::vector<std::string> folders{"/"};
    for (std::size_t at = 1; at <= host.size(); ++at)
        if ((at == host.size() || host[at] == '/') && host[at - 1] != '/') folders.push_back(host.substr(0, at));
    for (std::size_t i = 0; i < folders.size(); ++i) {
        struct stat st {};
        if (::lstat(folders[i].c_str(), &st) != 0) return windowsPath(folders[i]) + ": " + reason(errno);
        const bool last = i + 1 == folders.size() && !S_ISLNK(st.st_mode);
        if (std::string fault = openToOthers(folders[i], st, last); !fault.empty()) return fault;
    }
    return {};
}

}  // namespace

bool isPrivateFolder(std::string_view folder, std::string* why) {
    const auto host = hostPath(folder);
    if (!host || host->empty() || host->front() != '/') {
        setError(why, kNoDrive);
        return false;
    }
    // The path as it is named, and as it really is when a link stands on the way.
    std::string fault = faultOnTheWay(*host);
    if (fault.empty()) {
        char* real = ::realpath(host->c_str(), nullptr);
        if (!real) {
            fault = reason(errno);
        } else {
            if (*host != real) fault = faultOnTheWay(real);
            ::free(real);
        }
    }
    setError(why, fault);
    return fault.empty();
}

std::optional<std::vector<FolderEntry>> listFolder(std::string_view folder) {
    DIR* dir = openFolderStream(folder);
    if (!dir) return std::nullopt;
    const int fd = ::dirfd(dir);
    std::vector<FolderEntry> out;
    while (const dirent* e = ::readdir(dir)) {
        if (isDotOrDotDot(e->d_name)) continue;
        struct stat st {};
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        FolderEntry entry;
        entry.name = toWindowsName(e->d_name);
        entry.attributes = attributesOf(st, e->d_name, fd, e->d_name);
        out.push_back(std::move(entry));
    }
    ::closedir(dir);
    return out;
}

// ---- FolderWalker ----

namespace {

#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

// The mount points below a folder, from the mount table: their paths below it, names separated by
// '/'. nullopt when the table cannot be read.
std::optional<std::unordered_set<std::string>> mountPointsBelow(const std::string& folder) {
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string prefix(real);
    ::free(real);
    if (prefix.back() != '/') prefix.push_back('/');
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string table;
    char buffer[16 * 1024];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        table.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // "36 35 98:0 /mnt1 /mnt/parent rw ...": the fifth field is the mount point, with blank, tab,
    // line feed and backslash written as octal escapes ("\040").
    std::unordered_set<std::string> points;
    for (std::size_t at = 0; at < table.size();) {
        const std::size_t end = std::min(table.find('\n', at), table.size());
        const std::string_view line(table.data() + at, end - at);
        at = end + 1;
        std::size_t field = 0;
        for (int skip = 0; skip < 4 && field != std::string_view::npos; ++skip) {
            field = line.find(' ', field);
            if (field != std::string_view::npos) ++field;
        }
        if (field == std::string_view::npos) continue;
        std::string point;
        for (std::size_t i = field; i < line.size() && line[i] != ' '; ++i) {
            if (line[i] == '\\' && i + 3 < line.size()) {
                point.push_back(
                    static_cast<char>(((line[i + 1] - '0') << 6) | ((line[i + 2] - '0') << 3) | (line[i + 3] - '0')));
                i += 3;
            } else {
                point.push_back(line[i]);
            }
        }
        if (point.size() > prefix.size() && point.compare(0, prefix.size(), prefix) == 0)
            points.insert(point.substr(prefix.size()));
    }
    return points;
}

// The root folder of a walk, open for the whole walk; every folder is opened from it.
struct WalkRoot {
    int fd = -1;
    dev_t device = 0;
    // Where the kernel does not mark the roots of mounts: the mount points below the root, from the
    // mount table; where that cannot be read either, a folder is taken for a mount point when its
    // device differs from the root's.
    std::optional<std::unordered_set<std::string>> mountPoints;
    ~WalkRoot() {
        if (fd >= 0) ::close(fd);
    }
};

// What the walk reads of an entry.
struct EntryStatus {
    mode_t mode = 0;
    std::uint64_t size = 0;
    std::time_t modified = 0;
    std::uint32_t modifiedNanoseconds = 0;
    std::int64_t changed = 0;
    std::uint32_t changedNanoseconds = 0;
    std::uint32_t owner = 0, group = 0;
    FileIdentity identity;
    bool mountKnown = false;  // the kernel says whether it is the root of a mount...
    bool mountRoot = false;   // ...and it is
};

// Whether statx may be asked; cleared for good when the kernel does not know it.
std::atomic<bool> g_statx{true};

// The status of name in dirFd, links not followed (an empty name with AT_EMPTY_PATH in flags: dirFd
// itself). 0, or the error.
int statusAt(int dirFd, const char* name, int flags, EntryStatus& out) {
    if (g_statx.load(std::memory_order_relaxed)) {
        struct statx sx {};
        constexpr unsigned kMask =
            STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_INO | STATX_UID | STATX_GID | STATX_CTIME;
        if (::statx(dirFd, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kMask, &sx) == 0) {
            out.mode = sx.stx_mode;
            out.size = sx.stx_size;
            out.modified = static_cast<std::time_t>(sx.stx_mtime.tv_sec);
            out.modifiedNanoseconds = sx.stx_mtime.tv_nsec;
            out.changed = sx.stx_ctime.tv_sec;
            out.changedNanoseconds = sx.stx_ctime.tv_nsec;
            out.owner = sx.stx_uid;
            out.group = sx.stx_gid;
            out.identity = {static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor)), sx.stx_ino};
            out.mountKnown = sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT;
            out.mountRoot = out.mountKnown && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
            return 0;
        }
        if (errno != ENOSYS && errno != EPERM) return errno;
        g_statx.store(false, std::memory_order_relaxed);  // an old kernel, or a filter that forbids it
    }
    struct stat st {};
    if (::fstatat(dirFd, name, &st, flags | AT_SYMLINK_NOFOLLOW) != 0) return errno;
    out.mode = st.st_mode;
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.modified = st.st_mtime;
    out.modifiedNanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    out.changed = st.st_ctim.tv_sec;
    out.changedNanoseconds = static_cast<std::uint32_t>(st.st_ctim.tv_nsec);
    out.owner = st.st_uid;
    out.group = st.st_gid;
    out.identity = identityOf(st);
    out.mountKnown = out.mountRoot = false;
    return 0;
}

// Whether the folder at path below the root (its status read) is a mount point.
bool isMountPoint(const WalkRoot& root, const EntryStatus& status, const std::string& path) {
    if (status.mountKnown) return status.mountRoot;
    if (root.mountPoints) return root.mountPoints->count(path) != 0;
    return status.identity.device != static_cast<std::uint64_t>(root.device);
}

// The record's fields of an entry whose status was read; a link's target is read here.
void attributesOf(int dirFd, const char* name, const EntryStatus& st, EntryAttributes& out) {
    out.fields = EntryAttributes::Mode | EntryAttributes::Owner | EntryAttributes::WriteTime |
                 EntryAttributes::ChangeTime | EntryAttributes::FileId;
    out.mode = st.mode;
    out.owner = st.owner;
    out.group = st.group;
    out.writeSeconds = st.modified;
    out.writeNanoseconds = st.modifiedNanoseconds;
    out.changeSeconds = st.changed;
    out.changeNanoseconds = st.changedNanoseconds;
    out.fileId = st.identity.inode;
    out.linkTarget.clear();
    if (!S_ISLNK(st.mode)) return;
    char target[kLongestLinkTarget];
    const ssize_t n = ::readlinkat(dirFd, name, target, sizeof target);
    if (n < 0) return;  // gone or replaced since its status was read: no target to tell
    out.linkTarget.assign(target, static_cast<std::size_t>(n));
    out.fields |= EntryAttributes::LinkTarget;
}

bool lacksDescriptors(int error) { return error == EMFILE || error == ENFILE; }

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Whether openat2 may be asked; cleared for good when the kernel does not know it.
std::atomic<bool> g_openat2{true};

// Opens the folder at path below dirFd in one call, following no link and never leaving dirFd.
// -2 when openat2 cannot be used here; -1 with errno set when the folder cannot be opened.
int openBeneath(int dirFd, const std::string& path) {
    if (!g_openat2.load(std::memory_order_relaxed)) return -2;
    open_how how{};
    how.flags = static_cast<std::uint64_t>(kFolderFlags);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const long fd = ::syscall(SYS_openat2, dirFd, path.c_str(), &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        if (errno == EAGAIN || errno == EINTR) continue;  // a rename raced the lookup: try again
        if (errno == ENOSYS || errno == EPERM || errno == E2BIG || errno == EINVAL) {
            g_openat2.store(false, std::memory_order_relaxed);  // an old kernel, or a filter that forbids it
            return -2;
        }
        return -1;
    }
    return -2;
}

// Opens the folder at path below dirFd one name at a time, following no link.
int openByNames(int dirFd, std::string_view path) {
    int fd = dirFd;
    while (!path.empty()) {
        const std::size_t cut = path.find('/');
        const std::string name(path.substr(0, cut));
        path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
        const int next = ::openat(fd, name.c_str(), kFolderFlags);
        const int e = errno;
        if (fd != dirFd) ::close(fd);
        if (next < 0) {
            errno = e;
            return -1;
        }
        fd = next;
    }
    return fd == dirFd ? ::openat(dirFd, ".", kFolderFlags) : fd;
}

// Opens the folder at path (names separated by '/', none "." or "..") below dirFd, following no
// link on the way, in pieces shorter than the system's path limit. -1 with errno on failure.
int openFolderBelow(int dirFd, const std::string& path) {
    if (path.empty()) return ::openat(dirFd, ".", kFolderFlags);
    constexpr std::size_t kPiece = PATH_MAX - 1;
    int fd = dirFd;
    std::size_t from = 0;
    while (from < path.size()) {
        std::size_t to = path.size();
        if (to - from > kPiece) {
            to = path.rfind('/', from + kPiece);
            if (to == std::string::npos || to <= from) to = path.find('/', from);  // cannot be: names are short
            if (to == std::string::npos) to = path.size();
        }
        const std::string piece = path.substr(from, to - from);
        int next = openBeneath(fd, piece);
        if (next == -2) next = openByNames(fd, piece);
        const int e = errno;
        if (fd != dirFd) ::close(fd);
        if (next < 0) {
            errno = e;
            return -1;
        }
        fd = next;
        from = to + 1;
    }
    return fd;
}

}  // namespace

struct FolderWalker::Impl {
    std::shared_ptr<const WalkRoot> root;
    std::string path;           // below the root, names separated by '/'; empty for the root
    int fd = -1;                // open while the folder is listed
    bool failed = false;        // the folder could not be opened
    bool noDescriptor = false;  // ...for want of a descriptor
    bool elsewhere = false;     // a mount point: lists nothing
    bool attributes = false;    // ScanEntry::attributes are filled
    std::optional<FileIdentity> folder;

    ~Impl() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

FolderWalker::FolderWalker(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
FolderWalker::~FolderWalker() = default;
FolderWalker::FolderWalker(FolderWalker&&) noexcept = default;
FolderWalker& FolderWalker::operator=(FolderWalker&&) noexcept = default;

std::optional<FolderWalker> FolderWalker::openRoot(char drive, std::string* error) {
    const auto root = driveHostRoot(drive);
    if (!root) {
        setError(error, kNoDrive);
        return std::nullopt;
    }
    auto walkRoot = std::make_shared<WalkRoot>();
    walkRoot->fd = ::open(root->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (walkRoot->fd < 0) {
        setError(error, reason(errno));
        return std::nullopt;
    }
    EntryStatus status;
    if (const int e = statusAt(walkRoot->fd, "", AT_EMPTY_PATH, status); e != 0) {
        setError(error, reason(e));
        return std::nullopt;
    }
    walkRoot->device = static_cast<dev_t>(status.identity.device);
    if (!status.mountKnown) walkRoot->mountPoints = mountPointsBelow(*root);
    auto impl = std::make_unique<Impl>();
    impl->root = std::move(walkRoot);
    return FolderWalker(std::move(impl));
}

FolderWalker FolderWalker::subfolder(std::string_view windowsName) const {
    auto impl = std::make_unique<Impl>();
    impl->root = m_impl->root;
    impl->attributes = m_impl->attributes;
    impl->path.reserve(m_impl->path.size() + 1 + windowsName.size());
    impl->path = m_impl->path;
    if (!impl->path.empty()) impl->path.push_back('/');
    appendHostName(impl->path, windowsName);
    return FolderWalker(std::move(impl));
}

void FolderWalker::readAttributes(bool read) { m_impl->attributes = read; }

bool FolderWalker::open() {
    Impl& w = *m_impl;
    if (w.fd >= 0 || w.elsewhere) return true;
    w.failed = w.noDescriptor = false;
    const int fd = openFolderBelow(w.root->fd, w.path);
    EntryStatus status;
    const int e = fd < 0 ? errno : statusAt(fd, "", AT_EMPTY_PATH, status);
    if (e != 0) {
        if (fd >= 0) ::close(fd);
        w.failed = true;
        w.noDescriptor = lacksDescriptors(e);
        return false;
    }
    if (!w.path.empty() && isMountPoint(*w.root, status, w.path)) {
        ::close(fd);  // its section stays empty
        w.elsewhere = true;
        return true;
    }
    w.fd = fd;
    w.folder = status.identity;
    return true;
}

bool FolderWalker::lackedDescriptors() const { return m_impl->noDescriptor; }

bool FolderWalker::forEachEntry(const std::function<void(const ScanEntry&)>& visit, const std::atomic<bool>* stop) {
    if (!open()) return false;
    Impl& w = *m_impl;
    if (w.elsewhere) return true;
    struct Closer {
        Impl& w;
        ~Closer() { w.close(); }
    } closer{w};
    // One buffer a thread, kept from one folder to the next: a large block taken and given back
    // for every folder would leave the allocator's heap in pieces around what the folders keep.
    static constexpr std::size_t kBufferSize = 64 * 1024;
    thread_local const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    // What the walker keeps once listed is its path alone.
    ScanEntry entry;
    std::string entryPath;  // the path of an entry below the root, for the mount table
    bool whole = true;
    for (;;) {
        const ssize_t n = ::getdents64(w.fd, buffer.get(), kBufferSize);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;  // a folder that fails midway keeps what was listed, and says so
        }
        if (n == 0 || (stop && stop->load(std::memory_order_relaxed))) break;
        for (ssize_t offset = 0; offset < n;) {
            const auto* d = reinterpret_cast<const struct dirent64*>(buffer.get() + offset);
            offset += d->d_reclen;
            const char* name = d->d_name;
            if (isDotOrDotDot(name)) continue;
            EntryStatus st;
            if (const int e = statusAt(w.fd, name, 0, st); e != 0) {
                // Gone since the listing: it is no longer there. Anything else (no search permission,
                // an I/O error): an entry that is there is missing from the listing.
                if (e != ENOENT) whole = false;
                continue;
            }
            entry.name.clear();
            appendWindowsName(entry.name, name);
            entry.isFolder = S_ISDIR(st.mode);
            entry.hidden = name[0] == '.';
            entry.mountPoint = false;
            if (entry.isFolder) {
                if (w.root->mountPoints) {
                    entryPath.assign(w.path);
                    if (!entryPath.empty()) entryPath.push_back('/');
                    entryPath.append(name);
                }
                entry.mountPoint = isMountPoint(*w.root, st, entryPath);
            }
            entry.length = entry.isFolder ? 0 : st.size;
            entry.lastWrite = st.modified;
            entry.identity = st.identity;
            if (w.attributes) attributesOf(w.fd, name, st, entry.attributes);
            visit(entry);
        }
    }
    return whole;
}

std::optional<FileIdentity> FolderWalker::identity() const { return m_impl->folder; }

namespace {

bool syncPath(std::string_view path, int flags) {
    const auto host = hostPath(path);
    if (!host) return false;
    const int fd = ::open(host->c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    ::close(fd);
    return ok;
}

}  // namespace

bool readableByAll(std::string_view path) {
    const auto host = hostPath(path);
    if (!host) return false;
    char* real = ::realpath(host->c_str(), nullptr);
    if (!real) return false;
    std::string at(real);
    ::free(real);
    struct stat st {};
    if (::stat(at.c_str(), &st) != 0 || !(st.st_mode & S_IROTH)) return false;
    do {
        at = folderOf(at);
        if (::stat(at.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
    } while (at != "/");
    return true;
}

bool syncFile(std::string_view path) { return syncPath(path, O_RDONLY | O_NOFOLLOW); }
bool syncFolder(std::string_view folder) { return syncPath(folder, O_RDONLY | O_DIRECTORY); }

}  // namespace kavrel::platform
