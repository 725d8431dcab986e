// SPDX-License-Identifier: GPL-3.0-or-later
// The file system as the engine sees it: Windows-form paths, attributes, lengths, times, copies,
// deletions, folder enumeration, and the fast walker that the scanner uses.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel::platform {

// Attribute bits, with the Windows values.
enum Attribute : unsigned {
    ReadOnly = 1,   // the user may not write the entry
    Hidden = 2,     // the name begins with "."
    System = 4,     // no entry carries it here
    Directory = 16  // a real directory, not a link to one
};

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

// Which file an entry is, whatever name it goes by: its device and inode.
struct FileIdentity {
    std::uint64_t device = 0, inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Attributes of an entry (links not followed); nullopt when it does not exist or cannot be read.
std::optional<unsigned> attributes(std::string_view path);

// Length of a file (a link: the link's own length). nullopt on any error, and for a folder.
std::optional<std::uint64_t> fileLength(std::string_view path);

// Last-write time in local time; nullopt on any error.
std::optional<LocalTime> lastWriteTime(std::string_view path);

bool isFolder(std::string_view path);

// True when the path names a regular file, links followed: false for a folder, a pipe, a device,
// a link whose target is missing, and on any error.
bool isRegularFile(std::string_view path);

// True when a file can be written at path the way copies and text files are written (a temporary
// file beside it, renamed into place): such a file can be made there, and an entry already under
// the name is a regular file that the user may write. Leaves nothing behind and never waits on a
// pipe or a device. error receives the reason of a false answer.
[[nodiscard]] bool canReplace(std::string_view path, std::string* error = nullptr);

// Which file or folder the path names (a link is followed); nullopt when it cannot be read.
std::optional<FileIdentity> identityOf(std::string_view path);

// True when nothing stands under the path: it or a folder above it does not exist. False when it
// exists or cannot be looked at (no permission on a folder above it, an I/O error, no drive); why
// then receives the reason.
[[nodiscard]] bool isAbsent(std::string_view path, std::string* why = nullptr);

// ---- Files of Kavrel's own ----
// The files that Kavrel keeps in its working folder are read, replaced, renamed and deleted only
// when they are its own: a regular file reached without following a link (a symbolic link, on
// Windows any reparse point), owned by the user who runs Kavrel or by the system's administrator
// (root; on Windows the Administrators group or the system, which own what an elevated program
// makes). Anything else there may have been put there by another user, to turn Kavrel against a
// file of their choosing.

// Which files an open accepts: any regular file, links followed (a watched file, a log), or a file
// of Kavrel's own alone.
enum class Reach { AnyFile, OwnFile };

// True when the entry at path is a file of Kavrel's own. False otherwise, why then receiving the
// reason ("Is a symbolic link", "Is owned by another user, nobody (uid 65534)", "Not a regular
// file", the system's reason for an entry that cannot be looked at or is missing).
[[nodiscard]] bool isOwnFile(std::string_view path, std::string* why = nullptr);

// An entry of a folder that Kavrel must not act on, and why (as isOwnFile says it).
struct ForeignEntry {
    std::string name;  // Windows form
    std::string why;
};

// The entries of the folder whose names match one of the masks and that are links, or entries of
// any kind owned by another user than the one who runs Kavrel or the administrator, in name order.
// nullopt (why set) when the folder cannot be listed.
std::optional<std::vector<ForeignEntry>> foreignEntries(std::string_view folder, const std::vector<std::string>& masks,
                                                        std::string* why = nullptr);

// True when no other user than the one who runs Kavrel and the administrator can change what the
// folder holds: it is owned by one of them and neither its group nor others may write to it (sticky
// or not: anyone who may write there may plant a file), and every folder above it is owned by one of
// them and writable by no other user unless it is sticky, which keeps others from renaming what is
// not theirs (as /tmp is). On Windows the folder's owner and access list are judged, the folders
// above it not. False with why set: one line naming the folder at fault and what lets others in.
[[nodiscard]] bool isPrivateFolder(std::string_view folder, std::string* why = nullptr);

// Deletes one file of Kavrel's own; anything else under the name (a link, another user's file, a
// folder) is left. False when nothing was deleted.
[[nodiscard]] bool deleteOwnFile(std::string_view path);

// Renames a file of Kavrel's own to a name where nothing stands or a file of Kavrel's own does,
// which it replaces. False (error set, nothing renamed) otherwise or when the rename fails.
[[nodiscard]] bool renameOwnFile(std::string_view from, std::string_view to, std::string* error = nullptr);

// Byte-for-byte copy of a regular file (a pipe, a device or a folder is refused; with
// Reach::OwnFile, any file but one of Kavrel's own). The copy is written under a temporary name
// beside the destination and renamed into place only when complete; on failure no partial file is
// left and the former destination (if any) is untouched. error receives the system's reason ("No
// space left on device").
[[nodiscard]] bool copyFile(std::string_view source, std::string_view destination, std::string* error = nullptr,
                            Reach sourceReach = Reach::AnyFile);

// Deletes one file. False when it did not exist or could not be deleted.
[[nodiscard]] bool deleteFile(std::string_view path);

// Deletes every file of Kavrel's own in the folder whose name matches the wildcard pattern ('*',
// '?', matched case-insensitively as Windows does); links, folders and other users' files are left.
// Returns the number deleted.
int deleteMatching(std::string_view folder, std::string_view pattern);

[[nodiscard]] bool renameFile(std::string_view from, std::string_view to, std::string* error = nullptr);

// True when every user of the system may read the file: others may read it, and search every
// folder above it (links followed). False on any error.
bool readableByAll(std::string_view path);

// Makes what was written to a file, or the entries of a folder, durable (fsync). False on failure;
// a file system that cannot sync counts as done.
[[nodiscard]] bool syncFile(std::string_view path);
[[nodiscard]] bool syncFolder(std::string_view folder);

// The mask that the hidden temporary files of copies and replaced text files match, beside targets
// whose names match nameMask ("*.~kv" gives ".*.~kv.??????.part~"): what a write cut off by a crash
// leaves behind.
std::string temporaryFileMask(std::string_view nameMask);

// Case-insensitive wildcard match of one name against one mask ("*.log", "*.*" matches all).
bool matchesMask(std::string_view name, std::string_view mask);

struct FolderEntry {
    std::string name;  // Windows form
    unsigned attributes = 0;
};

// The entries of a folder (no "." or ".."), in no particular order. Entries whose attributes
// cannot be read are left out. nullopt when the folder cannot be enumerated.
std::optional<std::vector<FolderEntry>> listFolder(std::string_view folder);

// The default of the scanner's Options/HiddenFolders setting, which says whether hidden folders are
// listed and entered ("enter") or neither ("skip"). On Linux a hidden folder is one whose name
// begins with "." (much of what setups write): "enter". On Windows it is one with the hidden
// attribute (AppData, ProgramData): "skip", the rule of the system's own tools; a folder with the
// system attribute is never listed, whatever the setting.
const char* hiddenFoldersDefault();
// Whether a name alone makes an entry hidden: on Linux one that begins with "."; on Windows none (the
// attribute does).
bool hiddenByName(std::string_view name);

// Why the file system cannot take name (one component of a path) as a file's name as it stands, or
// nothing. On Windows: a device's reserved name (CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9, with any
// extension), a name ending in a dot or a blank, a character that names may not hold. On Linux any
// name that the text formats carry will do.
std::string fileNameProblem(std::string_view name);

// The form of a Windows-form path that the file system keeps: on Windows each component that
// exists by its long name and the letter case it is stored with (an 8.3 short name such as
// "LEVE~NGA" becomes the name it stands for); the rest of the path, from the first component that
// is missing, as given. On Linux the path as given (names are told apart by their exact bytes).
std::string storedPath(std::string_view path);

// The key by which the file system takes two names for one: equal keys, one name. ASCII letters are
// lowered. On Windows the other letters are compared as the file system compares them (their upper
// case, as NTFS keeps it); on Linux they are left as they are.
std::string nameCaseKey(std::string_view name);

// What the record of attributes beside an image keeps of an entry, as far as the system has it: each
// field is there only when its bit is set in fields, never made up where the system has no such thing.
struct EntryAttributes {
    enum Field : unsigned {
        Mode = 1,            // type and permission bits (Linux st_mode)
        Owner = 2,           // owner and group by number (Linux uid, gid)
        WriteTime = 4,       // last write, to the nanosecond (Windows: to 100 ns)
        ChangeTime = 8,      // last change of contents or attributes (Linux ctime)
        FileId = 16,         // inode number, Windows file ID
        LinkTarget = 32,     // a link's target (Linux readlink; Windows a reparse point's target)
        WinAttributes = 64,  // Windows attribute bits (read-only, hidden, system, ...)
        OwnerSid = 128,      // Windows owner, as a SID string
        ReparseTag = 256,    // Windows reparse tag
    };
    unsigned fields = 0;
    std::uint32_t mode = 0;
    std::uint32_t owner = 0, group = 0;
    std::int64_t writeSeconds = 0;
    std::uint32_t writeNanoseconds = 0;
    std::int64_t changeSeconds = 0;
    std::uint32_t changeNanoseconds = 0;
    std::uint64_t fileId = 0;
    std::string linkTarget;  // host form (Linux: the bytes readlink gives), at most kLongestLinkTarget bytes
    std::uint32_t winAttributes = 0;
    std::string ownerSid;
    std::uint32_t reparseTag = 0;
};

// A longer link target is recorded cut to this length.
inline constexpr std::size_t kLongestLinkTarget = 4096;

// The name of a file's owner or group by number; nullopt where the system has no name for it.
std::optional<std::string> userName(std::uint32_t uid);
std::optional<std::string> groupName(std::uint32_t gid);

// One entry as the scanner sees it.
struct ScanEntry {
    std::string name;         // Windows form
    bool isFolder = false;    // a real directory, not a link
    bool hidden = false;      // the name begins with "." (Linux); the hidden attribute (Windows)
    bool system = false;      // the system attribute (Windows): a folder never listed nor entered
    bool mountPoint = false;  // a folder that a file system is mounted on (another one, or a bind)
    std::uint64_t length = 0;
    std::int64_t lastWrite = 0;  // seconds since 1970-01-01 UTC
    FileIdentity identity;
    // Filled only when the walker was asked for them (FolderWalker::readAttributes).
    EntryAttributes attributes;
};

// A folder of the scanner's walk. A walker holds no descriptor of its own but while its folder is
// being listed: each folder is opened afresh from the drive's root by its path, so a walk holds a
// few descriptors however deep the tree is.
class FolderWalker {
public:
    ~FolderWalker();
    FolderWalker(FolderWalker&&) noexcept;
    FolderWalker& operator=(FolderWalker&&) noexcept;

    // The root of a drive, opened. nullopt when the drive is not ready; error receives the reason.
    [[nodiscard]] static std::optional<FolderWalker> openRoot(char drive, std::string* error = nullptr);

    // Makes this walker and every walker made from it (subfolder) fill ScanEntry::attributes: it
    // costs a link's target a call of its own. Set on the root before the walk.
    void readAttributes(bool read);

    // The walker of a subfolder by its Windows-form name; nothing is opened until it is listed.
    FolderWalker subfolder(std::string_view windowsName) const;

    // Opens the folder, following no link on the way from the root. False when it cannot be opened
    // (gone, no permission, no descriptor left). A folder below the root that is a mount point opens
    // but lists nothing.
    [[nodiscard]] bool open();

    // True when the last open failed for want of a descriptor (the process's limit or the
    // system's): the folder may open once other descriptors are closed.
    bool lackedDescriptors() const;

    // Calls visit for every entry ("." and ".." excluded), opening the folder when it is not open,
    // and closes it afterwards. An entry gone since the listing is left out. The entry passed is
    // reused between calls. False when the folder could not be opened or enumerated (nothing is
    // visited then), or not to its end (what was read before the failure has been visited), or when
    // an entry that is there could not be examined (a folder that may be read but not searched, an
    // I/O error: the others are visited). When stop becomes true the listing ends early (at the
    // next block of entries read), returning true with part of the entries visited.
    [[nodiscard]] bool forEachEntry(const std::function<void(const ScanEntry&)>& visit,
                                    const std::atomic<bool>* stop = nullptr);

    // The folder this walker lists, once opened; nullopt for one that could not be opened or is a
    // mount point.
    std::optional<FileIdentity> identity() const;

private:
    struct Impl;
    explicit FolderWalker(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kavrel::platform
