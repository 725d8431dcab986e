// SPDX-License-Identifier: GPL-3.0-or-later
// Entries reached folder by folder with openat and O_NOFOLLOW, moved with renameat2 and
// RENAME_NOREPLACE, copied across file systems with their mode, owner and times.
#include "platform/held_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/drives.h"
#include "platform/name_mapping.h"

namespace kavrel::platform {
namespace {

// Callers may pass a null why when they need no text. Each call overwrites the one before, so the
// last reason written is what the caller sees.
void say(std::string* why, const std::string& text) {
    if (why) *why = text;
}

std::string sysReason(int error) { return std::strerror(error); }

// Sole owner of one descriptor, with -1 meaning none. It can be moved but not copied, so no
// descriptor is closed twice, and every early return below closes what it had opened.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(Fd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    // Swapping hands the old descriptor to the source of the assignment, whose destructor closes
    // it. In openParent, folder = Fd(fd) thus closes the parent folder at the end of that
    // statement, after the child has been opened from it.
    Fd& operator=(Fd&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// One signed 64-bit count since 1970, which reaches to the year 2262. Times before 1970 are
// negative; timespecOf turns them back.
std::int64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct timespec timespecOf(std::int64_t ns) {
    struct timespec t {};
    t.tv_sec = static_cast<time_t>(ns / 1000000000);
    t.tv_nsec = static_cast<long>(ns % 1000000000);
    // Division in C++ rounds toward zero, while the kernel wants tv_nsec within 0 to 999999999.
    // For ns = -1 the division gives 0 s and -1 ns, which becomes -1 s and 999999999 ns, the same
    // instant.
    if (t.tv_nsec < 0) {
        t.tv_nsec += 1000000000;
        --t.tv_sec;
    }
    return t;
}

EntryState stateOf(const struct stat& st) {
    EntryState s;
    s.kind = S_ISREG(st.st_mode)   ? EntryKind::File
             : S_ISDIR(st.st_mode) ? EntryKind::Folder
             : S_ISLNK(st.st_mode) ? EntryKind::Link
                                   : EntryKind::Other;
    s.length = static_cast<std::uint64_t>(st.st_size);
    s.modified = nanoseconds(st.st_mtim);
    s.accessed = nanoseconds(st.st_atim);
    // The mask drops the file type and keeps the permissions with the setuid, setgid and sticky
    // bits, so the value can go straight to chmod.
    s.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    s.owner = st.st_uid;
    s.group = st.st_gid;
    // Device and inode together name one entry on the running system; an inode number alone can
    // occur again on another file system.
    s.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return s;
}

// Splits the backslash path into host names. "a\b" gives two pieces; "a\\b" or a trailing
// backslash gives an empty piece, which is kept here rather than skipped, so that openParent can
// judge it. An empty path gives no names and stands for the base itself.
std::vector<std::string> namesOf(std::string_view below) {
    std::vector<std::string> names;
    if (below.empty()) return names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = below.find('\\', start);
        names.push_back(toHostName(below.substr(start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return names;
}

// Each name must be a single step for openat. A slash would let one call walk several folders,
// where O_NOFOLLOW guards the last one alone; ".." would climb out of the base; a zero byte would
// cut the name short at c_str().
bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The folder that holds the place's entry, opened name by name without following a link, and the
// entry's own host name. missing is set (and no descriptor returned) when a folder on the way does
// not exist; with makeFolders such folders are made (mode 0700). An invalid descriptor without
// missing: why tells what stands in the way.
struct Parent {
    Fd folder;
    std::string name;  // empty for the base itself
    bool missing = false;
};

// Goes down one openat at a time, each relative to the folder already held, so renaming a folder
// higher up cannot redirect the rest of the walk. For below "a\b\c" it opens a, then b, and
// returns b's descriptor with the name "c"; c itself is neither opened nor tested.
Parent openParent(const Place& place, bool makeFolders, std::string* why) {
    Parent parent;
    const auto host = hostPath(place.base);
    if (!host) {
        say(why, "The drive of " + place.base + " is not in the drive map.");
        return parent;
    }
    // The base is opened without O_NOFOLLOW, so a link at the base is followed. The refusal of
    // links starts with the names below it.
    Fd folder(::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        say(why, place.base + ": " + sysReason(errno));
        return parent;
    }
    std::vector<std::string> names = namesOf(place.below);
    // All names are checked before the first step, so a bad path creates no folders even with
    // makeFolders.
    for (const std::string& name : names)
        if (!plainName(name)) {
            say(why, "The path " + place.below + " holds an empty name, \".\" or \"..\".");
            return parent;
        }
    if (!names.empty()) {
        parent.name = names.back();
        names.pop_back();
    }
    // Kept in Windows form for the messages alone; the descent uses the descriptors.
    std::string walked = place.base;
    for (const std::string& name : names) {
        if (!walked.empty() && walked.back() != '\\') walked += '\\';
        walked += toWindowsName(name);
        int fd = ::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && makeFolders) {
            // EEXIST is accepted because another process may have made the folder since the failed
            // open. The second openat still refuses a link or a file found there.
            if (::mkdirat(folder.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
                say(why, walked + ": " + sysReason(errno));
                return parent;
            }
            fd = ::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            // Saved because the fstatat below may overwrite errno.
            const int error = errno;
            if (error == ENOENT) {
                // No reason is written here: for entryState a missing folder is a valid answer,
                // while other callers word their own message.
                parent.missing = true;
                return parent;
            }
            // An open with O_DIRECTORY and O_NOFOLLOW can report a link as ENOTDIR, just like a
            // plain file. A look at the entry itself tells the two apart for the message.
            struct stat st {};
            const bool isLink =
                ::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            say(why, isLink             ? "A link stands at " + walked + ", in place of a folder: it is not followed."
                     : error == ENOTDIR ? walked + " is no folder."
                                        : walked + ": " + sysReason(error));
            return parent;
        }
        folder = Fd(fd);
    }
    // Set only once the whole walk has succeeded, so a valid folder is the callers' sign that name
    // may be used.
    parent.folder = std::move(folder);
    return parent;
}

// Adds a backslash only where the base lacks one: "C:\" with "a" gives "C:\a", and "C:\x" with "a"
// gives "C:\x\a".
std::string shown(const Place& place) {
    if (place.below.empty()) return place.base;
    return place.base + (place.base.empty() || place.base.back() == '\\' ? "" : "\\") + place.below;
}

// The entry's state in its opened folder; Missing when not there, nullopt on another error.
std::optional<EntryState> stateAt(int folder, const std::string& name, std::string* why, const Place& place) {
    struct stat st {};
    // An empty name means the base, which is looked at through its own descriptor as ".". A link
    // is described as a link, not as what it points to.
    if (::fstatat(folder, name.empty() ? "." : name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return EntryState{};
        say(why, shown(place) + ": " + sysReason(errno));
        return std::nullopt;
    }
    return stateOf(st);
}

// Guard run before an entry is changed. An expected kind of Missing demands that nothing is there;
// any other kind demands an entry that sameEntry accepts. A failed look counts as a refusal, with
// the reason already set by stateAt.
bool checkExpected(int folder, const std::string& name, const EntryState& expected, const Place& place,
                   std::string* why) {
    const auto now = stateAt(folder, name, why, place);
    if (!now) return false;
    if (now->kind == EntryKind::Missing && expected.kind != EntryKind::Missing) {
        say(why, shown(place) + " is no longer there.");
        return false;
    }
    if (expected.kind == EntryKind::Missing) {
        if (now->kind == EntryKind::Missing) return true;
        say(why, "Something stands at " + shown(place) + ".");
        return false;
    }
    if (!sameEntry(*now, expected)) {
        say(why, shown(place) + " has changed.");
        return false;
    }
    return true;
}

std::string temporaryName(const std::string& name) {
    static std::mt19937_64 random(std::random_device{}());
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    // Cutting to 200 bytes keeps the result within the usual 255-byte limit for a name: 1 + 200 +
    // 1 + 8 + 6 = 216 at most.
    std::string base = name.size() > 200 ? name.substr(0, 200) : name;
    return "." + base + "." + suffix + ".part~";
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped. EINTR means
// that nothing was written by that call, and it is simply repeated.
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

// Loads everything up to end of file into memory, so the size of a file is bounded by what bytes
// can hold. On failure bytes keeps the part read so far and errno tells the cause.
bool readAll(int fd, std::string& bytes) {
    bytes.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
}

// Ownership, mode and times of an entry of the folder as of state (a link: owner and times alone).
bool giveMeta(int folder, const std::string& name, const EntryState& state, bool times) {
    const bool link = state.kind == EntryKind::Link;
    // The owner comes before the mode because a change of owner can clear the setuid and setgid
    // bits. Giving an entry to another user usually needs privileges; without them this fails, and
    // the callers then give up the copy or the new folder.
    if (::fchownat(folder, name.c_str(), state.owner, state.group, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // With flags 0 fchmodat follows a link and would change the mode of its target, so links are
    // left out.
    if (!link && ::fchmodat(folder, name.c_str(), state.mode, 0) != 0) return false;
    if (!times) return true;
    // utimensat expects the access time first and the modification time second.
    const struct timespec t[2] = {timespecOf(state.accessed), timespecOf(state.modified)};
    return ::utimensat(folder, name.c_str(), t, AT_SYMLINK_NOFOLLOW) == 0;
}

// A copy of the entry at (from, fromName) as it stands (a file or a link) under a temporary name in
// `to`, renamed to toName once complete and synced. False with errno-based why; nothing left then.
bool copyInto(int from, const std::string& fromName, const EntryState& state, int to, const std::string& toName,
              const Place& place, std::string* why) {
    const std::string temp = temporaryName(toName);
    // The error arrives by value, so the unlinkat inside cannot spoil the errno that is reported.
    const auto fail = [&](int error) {
        (void)::unlinkat(to, temp.c_str(), 0);  // what was written of the copy goes
        say(why, shown(place) + ": " + sysReason(error));
        return false;
    };
    if (state.kind == EntryKind::Link) {
        // readlinkat cuts a long target without notice, so one spare byte reveals growth. With
        // length 5 and a target now 7 long, the buffer of 6 is filled, n is 6, and the copy stops
        // with EAGAIN.
        std::string target(state.length + 1, '\0');
        const ssize_t n = ::readlinkat(from, fromName.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::uint64_t>(n) != state.length) return fail(n < 0 ? errno : EAGAIN);
        target.resize(static_cast<std::size_t>(n));
        if (::symlinkat(target.c_str(), to, temp.c_str()) != 0) return fail(errno);
    } else if (state.kind == EntryKind::File) {
        Fd in(::openat(from, fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!in.valid()) return fail(errno);
        struct stat st {};
        // The comparison is made on the opened descriptor, so the bytes read next come from the
        // very file that was checked, even if its name is taken over meanwhile.
        if (::fstat(in.get(), &st) != 0 || !sameEntry(stateOf(st), state)) return fail(EAGAIN);
        // O_EXCL insists on a new file, and 0600 keeps the contents to the owner until giveMeta
        // sets the final mode.
        Fd out(::openat(to, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.valid()) return fail(errno);
        std::string bytes;
        if (!readAll(in.get(), bytes)) return fail(errno);
        if (!writeAll(out.get(), bytes.data(), bytes.size())) return fail(errno);
        // The contents must reach the disk before the rename, or a crash could leave the final
        // name on an incomplete file. EINVAL means the file system does not support syncing here
        // and is not counted as a failure.
        if (::fsync(out.get()) != 0 && errno != EINVAL) return fail(errno);
    } else {
        return fail(EINVAL);
    }
    // Times are set after the last write, since writing would move the modification time again.
    if (!giveMeta(to, temp, state, true)) return fail(errno);
    // Source and target lie in the same folder, so the name appears in one step. If toName has
    // been taken meanwhile, the call fails with EEXIST and the entry there stays untouched.
    if (::renameat2(to, temp.c_str(), to, toName.c_str(), RENAME_NOREPLACE) != 0) return fail(errno);
    // Syncing the folder makes the new name itself durable. By now the temporary name no longer
    // exists, so fail and its unlink have no part here.
    if (::fsync(to) != 0 && errno != EINVAL) {
        say(why, shown(place) + ": " + sysReason(errno));
        return false;
    }
    return true;
}

}  // namespace

// An absent folder on the way counts as a missing entry, not as an error. nullopt is kept for
// cases where the state could not be found out, such as a link in the path.
std::optional<EntryState> entryState(const Place& place, std::string* why) {
    const Parent parent = openParent(place, false, why);
    if (parent.missing) return EntryState{};
    if (!parent.folder.valid()) return std::nullopt;
    return stateAt(parent.folder.get(), parent.name, why, place);
}

std::optional<std::vector<std::string>> folderNames(const Place& folder, std::string* why) {
    const Parent parent = openParent(folder, false, why);
    if (parent.missing) {
        say(why, shown(folder) + " is not there.");
        return std::nullopt;
    }
    if (!parent.folder.valid()) return std::nullopt;
    // A second descriptor is opened even for the base, because the directory stream takes over the
    // one it is given and closes it, while parent.folder closes its own.
    const int fd = parent.name.empty() ? ::openat(parent.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                       : ::openat(parent.folder.get(), parent.name.c_str(),
                                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        say(why, shown(folder) + ": " + sysReason(errno));
        return std::nullopt;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        say(why, shown(folder) + ": " + sysReason(errno));
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(toWindowsName(name));
    }
    // Taken before closedir, which may change errno.
    const int error = errno;
    ::closedir(dir);
    if (error != 0) {
        say(why, shown(folder) + ": " + sysReason(error));
        return std::nullopt;
    }
    return names;
}

// Gives a file's contents or a link's target text, after comparing the entry with what the caller
// saw earlier. The base itself has no name and is refused.
bool readEntry(const Place& place, const EntryState& expected, std::string& bytes, std::string* why) {
    const Parent parent = openParent(place, false, why);
    if (parent.missing) say(why, shown(place) + " is no longer there.");
    if (!parent.folder.valid() || parent.name.empty()) return false;
    if (expected.kind == EntryKind::Link) {
        if (!checkExpected(parent.folder.get(), parent.name, expected, place, why)) return false;
        bytes.assign(expected.length + 1, '\0');
        const ssize_t n = ::readlinkat(parent.folder.get(), parent.name.c_str(), bytes.data(), bytes.size());
        if (n < 0) {
            say(why, shown(place) + ": " + sysReason(errno));
            return false;
        }
        bytes.resize(static_cast<std::size_t>(n));
        return true;
    }
    // O_NONBLOCK keeps the open from hanging if a FIFO now stands under the name; the comparison
    // with expected follows before anything is read. It makes no difference for regular files.
    Fd in(::openat(parent.folder.get(), parent.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!in.valid() || ::fstat(in.get(), &st) != 0) {
        say(why, shown(place) + ": " + sysReason(errno));
        return false;
    }
    if (!sameEntry(stateOf(st), expected)) {
        say(why, shown(place) + " has changed.");
        return false;
    }
    if (!readAll(in.get(), bytes)) {
        say(why, shown(place) + ": " + sysReason(errno));
        return false;
    }
    return true;
}

// Tries a rename first and falls back to copy and delete across file systems. Folders are refused
// up front, before any target folders are made. Folders made on the way to the target stay even if
// the move then fails.
bool moveEntry(const Place& from, const Place& to, const EntryState& expected, bool makeFolders, std::string* why) {
    if (expected.kind != EntryKind::File && expected.kind != EntryKind::Link) {
        say(why, shown(from) + " is no file and no link.");
        return false;
    }
    const Parent source = openParent(from, false, why);
    if (source.missing) say(why, shown(from) + " is no longer there.");
    if (!source.folder.valid() || source.name.empty()) return false;
    const Parent target = openParent(to, makeFolders, why);
    if (target.missing) say(why, "The folder of " + shown(to) + " is not there.");
    if (!target.folder.valid() || target.name.empty()) return false;
    if (!checkExpected(source.folder.get(), source.name, expected, from, why)) return false;
    if (::renameat2(source.folder.get(), source.name.c_str(), target.folder.get(), target.name.c_str(),
                    RENAME_NOREPLACE) == 0) {
        if ((::fsync(target.folder.get()) != 0 || ::fsync(source.folder.get()) != 0) && errno != EINVAL) {
            say(why, shown(to) + ": " + sysReason(errno));
            return false;
        }
        return true;
    }
    // EXDEV says that the two folders lie on different file systems, the one case where a copy is
    // needed. Every other error ends the move with the source in place.
    if (errno != EXDEV) {
        say(why, errno == EEXIST ? "Something stands at " + shown(to) + "." : shown(from) + ": " + sysReason(errno));
        return false;
    }
    if (!copyInto(source.folder.get(), source.name, expected, target.folder.get(), target.name, to, why)) return false;
    // The copy is complete and durable: the entry goes from where it was, if it is still the same.
    if (!checkExpected(source.folder.get(), source.name, expected, from, why)) return false;
    if (::unlinkat(source.folder.get(), source.name.c_str(), 0) != 0) {
        say(why, shown(from) + ": " + sysReason(errno));
        return false;
    }
    if (::fsync(source.folder.get()) != 0 && errno != EINVAL) {
        say(why, shown(from) + ": " + sysReason(errno));
        return false;
    }
    return true;
}

// Makes the folders leading to the target where needed and leaves the source as it is. Mode, owner
// and times of the copy come from expected.
bool copyEntry(const Place& from, const Place& to, const EntryState& expected, std::string* why) {
    const Parent source = openParent(from, false, why);
    if (source.missing) say(why, shown(from) + " is no longer there.");
    if (!source.folder.valid() || source.name.empty()) return false;
    const Parent target = openParent(to, true, why);
    if (!target.folder.valid() || target.name.empty()) return false;
    // Refuses an occupied target before any data is copied. The rename in copyInto enforces the
    // same rule again at the end.
    if (!checkExpected(target.folder.get(), target.name, EntryState{}, to, why)) return false;
    return copyInto(source.folder.get(), source.name, expected, target.folder.get(), target.name, to, why);
}

bool removeEntry(const Place& place, const EntryState& expected, std::string* why) {
    const Parent parent = openParent(place, false, why);
    if (parent.missing) say(why, shown(place) + " is no longer there.");
    if (!parent.folder.valid() || parent.name.empty()) return false;
    if (expected.kind != EntryKind::File && expected.kind != EntryKind::Link) {
        say(why, shown(place) + " is no file and no link.");
        return false;
    }
    if (!checkExpected(parent.folder.get(), parent.name, expected, place, why)) return false;
    // Without AT_REMOVEDIR unlinkat does not remove folders, and a link goes itself while its
    // target stays.
    if (::unlinkat(parent.folder.get(), parent.name.c_str(), 0) != 0) {
        say(why, shown(place) + ": " + sysReason(errno));
        return false;
    }
    if (::fsync(parent.folder.get()) != 0 && errno != EINVAL) {
        say(why, shown(place) + ": " + sysReason(errno));
        return false;
    }
    return true;
}

bool removeEmptyFolder(const Place& place, const EntryState& expected, std::string* why) {
    const Parent parent = openParent(place, false, why);
    if (parent.missing) say(why, shown(place) + " is no longer there.");
    if (!parent.folder.valid() || parent.name.empty()) return false;
    if (!checkExpected(parent.folder.get(), parent.name, expected, place, why)) return false;
    // The kernel refuses a folder that still has entries, so no listing is needed first. POSIX
    // allows either ENOTEMPTY or EEXIST for that case.
    if (::unlinkat(parent.folder.get(), parent.name.c_str(), AT_REMOVEDIR) != 0) {
        say(why, errno == ENOTEMPTY || errno == EEXIST ? shown(place) + " is not empty."
                                                       : shown(place) + ": " + sysReason(errno));
        return false;
    }
    if (::fsync(parent.folder.get()) != 0 && errno != EINVAL) {
        say(why, shown(place) + ": " + sysReason(errno));
        return false;
    }
    return true;
}

// Makes just the last folder; its parent must exist. With like it takes over owner and mode, but
// not times, because adding entries later would move the modification time anyway. setTimes can
// set them once the folder is filled.
bool makeFolder(const Place& place, const EntryState* like, std::string* why) {
    const Parent parent = openParent(place, false, why);
    if (parent.missing) say(why, "The folder of " + shown(place) + " is not there.");
    if (!parent.folder.valid() || parent.name.empty()) return false;
    // An existing folder counts as a failure here, unlike in openParent, so success means that
    // this call made it.
    if (::mkdirat(parent.folder.get(), parent.name.c_str(), 0700) != 0) {
        say(why,
            errno == EEXIST ? "Something stands at " + shown(place) + "." : shown(place) + ": " + sysReason(errno));
        return false;
    }
    if (like && !giveMeta(parent.folder.get(), parent.name, *like, false)) {
        // Saved before the clean-up, which may change errno.
        const int error = errno;
        (void)::unlinkat(parent.folder.get(), parent.name.c_str(), AT_REMOVEDIR);  // made just now, empty
        say(why, shown(place) + ": " + sysReason(error));
        return false;
    }
    if (::fsync(parent.folder.get()) != 0 && errno != EINVAL) {
        say(why, shown(place) + ": " + sysReason(errno));
        return false;
    }
    return true;
}

// Works on the base too, through ".", and compares with no expected state. For a folder it belongs
// after the last change to its entries, as each one added or removed updates the modification
// time.
bool setTimes(const Place& place, const EntryState& times, std::string* why) {
    const Parent parent = openParent(place, false, why);
    if (parent.missing) say(why, shown(place) + " is not there.");
    if (!parent.folder.valid()) return false;
    const struct timespec t[2] = {timespecOf(times.accessed), timespecOf(times.modified)};
    if (::utimensat(parent.folder.get(), parent.name.empty() ? "." : parent.name.c_str(), t, AT_SYMLINK_NOFOLLOW) !=
        0) {
        say(why, shown(place) + ": " + sysReason(errno));
        return false;
    }
    return true;
}

// Writes the new contents beside the entry and then renames them over it, so readers see either
// the old file or the new one in full. An expected kind of Missing creates a file; File replaces
// one.
bool replaceEntry(const Place& place, std::string_view bytes, const EntryState& expected, const EntryState* like,
                  std::string* why) {
    const Parent parent = openParent(place, false, why);
    if (parent.missing) say(why, "The folder of " + shown(place) + " is not there.");
    if (!parent.folder.valid() || parent.name.empty()) return false;
    if (expected.kind != EntryKind::Missing && expected.kind != EntryKind::File) {
        say(why, shown(place) + " is no file.");
        return false;
    }
    const int folder = parent.folder.get();
    const std::string temp = temporaryName(parent.name);
    const auto fail = [&](int error) {
        (void)::unlinkat(folder, temp.c_str(), 0);  // the part written goes; the entry is as it was
        say(why, shown(place) + ": " + sysReason(error));
        return false;
    };
    Fd out(::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid()) return fail(errno);
    if (!writeAll(out.get(), bytes.data(), bytes.size())) return fail(errno);
    // Without like the file keeps mode 0600 and the owner of the process, even when it replaces a
    // file with other settings.
    if (like) {
        // Owner before mode, for the same reason as in giveMeta. Going through the descriptor
        // reaches exactly the file just written.
        if (::fchown(out.get(), like->owner, like->group) != 0 || ::fchmod(out.get(), like->mode) != 0)
            return fail(errno);
    }
    if (::fsync(out.get()) != 0 && errno != EINVAL) return fail(errno);
    // Checked after the slow writing and syncing, so that changes made to the entry in that time
    // are noticed before it is replaced.
    if (!checkExpected(folder, parent.name, expected, place, why)) {
        (void)::unlinkat(folder, temp.c_str(), 0);  // nothing is replaced
        return false;
    }
    // A new entry must not overwrite one that has appeared since the check, hence
    // RENAME_NOREPLACE. Replacing needs the plain rename, which swaps the old file out in one
    // step.
    const bool renamed = expected.kind == EntryKind::Missing
                             ? ::renameat2(folder, temp.c_str(), folder, parent.name.c_str(), RENAME_NOREPLACE) == 0
                             : ::renameat(folder, temp.c_str(), folder, parent.name.c_str()) == 0;
    if (!renamed) return fail(errno);
    if (::fsync(folder) != 0 && errno != EINVAL) {
        say(why, shown(place) + ": " + sysReason(errno));
        return false;
    }
    return true;
}

// Answers yes without probing. Whether a file system supports RENAME_NOREPLACE shows only when
// renameat2 is called on it.
bool heldEntriesAvailable(std::string* why) {
    say(why, "");
    return true;
}

}  // namespace kavrel::platform
