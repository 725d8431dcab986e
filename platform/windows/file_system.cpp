// SPDX-License-Identifier: GPL-3.0-or-later
// File system access by Windows-form paths over the wide Win32 API, and the scanner's folder walker.
#include "platform/file_system.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/ascii.h"
#include "platform/drives.h"
#include "platform/forced_stop_native.h"
#include "platform/time_zone.h"
#include "platform/windows/wide.h"

#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>

namespace kavrel::platform {
namespace {

// Answers questions about files and folders by path, and copies, renames, deletes and lists them.
// Most functions first turn the caller's path into a system path with win::systemPath; when there
// is none, the call fails before the file system is asked. canReplace and copyFile both work
// through a temporary file beside the target, which must be closed before it is deleted or
// renamed, and then forgotten. A FolderWalker from openRoot is open already, while one from
// subfolder holds just a path until open() or forEachEntry() opens it; a listing closes the folder
// again when it ends, and the identity stays.
constexpr const char* kNoDrive = "The drive does not exist.";

// Callers that want no text pass null. Nothing is written on success, so the caller's string then
// keeps what it held before.
void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// Shares everything, so an open here neither hinders other programs nor fails because one of them
// already has the file open for writing or deletion.
constexpr DWORD kShareEvery = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The bit alone does not tell a junction or symbolic link from a volume's mount point;
// isVolumeMountPoint has to settle that.
bool isReparse(DWORD attributes) { return attributes & FILE_ATTRIBUTE_REPARSE_POINT; }

// A folder that is a volume's mount point: a real folder, of another file system.
bool isVolumeMountPoint(const std::wstring& systemPath) {
    // A volume name has the form "\\?\Volume{GUID}\": 11 + 36 + 2 = 49 characters and the
    // terminating zero, so 64 are enough.
    wchar_t volume[64];
    std::wstring withSlash = systemPath;
    // The call demands a trailing backslash. back() needs a path that is not empty.
    if (withSlash.back() != L'\\') withSlash += L'\\';
    return ::GetVolumeNameForVolumeMountPointW(withSlash.c_str(), volume, 64) != 0;
}

// A folder and not a link to one (a reparse point by its tag, reparseFolderKind).
bool isRealFolder(DWORD attributes, DWORD tag, const std::wstring& systemPath) {
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    if (!isReparse(attributes)) return true;
    switch (win::reparseFolderKind(tag)) {
    case win::ReparseFolder::Folder: return true;
    case win::ReparseFolder::Link: return false;
    case win::ReparseFolder::MaybeMountPoint: return isVolumeMountPoint(systemPath);
    }
    return false;
}

unsigned attributesOf(DWORD a, DWORD tag, const std::wstring& systemPath) {
    unsigned out = 0;
    if (a & FILE_ATTRIBUTE_READONLY) out |= ReadOnly;
    if (a & FILE_ATTRIBUTE_HIDDEN) out |= Hidden;
    if (a & FILE_ATTRIBUTE_SYSTEM) out |= System;
    if (isRealFolder(a, tag, systemPath)) out |= Directory;
    return out;
}

// The reparse tag of the entry at a system path (not followed); 0 when it cannot be read.
DWORD reparseTagOf(const std::wstring& systemPath) {
    win::Handle h(::CreateFileW(systemPath.c_str(), FILE_READ_ATTRIBUTES, kShareEvery, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!h.valid() || !::GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &info, sizeof info)) return 0;
    return info.ReparseTag;
}

// Asks by name without opening the file, so a file that others have locked still answers. For a
// symbolic link the data are those of the link itself.
std::optional<WIN32_FILE_ATTRIBUTE_DATA> statusOf(std::string_view path) {
    const auto system = win::systemPath(path);
    if (!system) return std::nullopt;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(system->c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    return data;
}

// Calls visit(data) for every entry of a folder but "." and "..". False when it cannot be listed.
template <typename Visit>
bool forEachFound(const std::wstring& folder, Visit visit) {
    std::wstring mask = folder;
    if (mask.back() != L'\\') mask += L'\\';
    mask += L'*';
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileExW(mask.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    // The root of an empty drive has no "." or ".." entry, so "not found" there means a folder
    // without entries and counts as listed.
    if (find == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const wchar_t* n = data.cFileName;
        // Both names are compared to their end, so that ".x" and "..x" are still visited. The
        // continue goes on to the loop's condition, which fetches the next entry.
        if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) continue;
        visit(data);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return true;
}

// Adds a separator just where one is missing: a root already ends with one. The folder must not be
// empty.
std::wstring childOf(const std::wstring& folder, std::wstring_view name) {
    std::wstring out = folder;
    if (out.back() != L'\\') out += L'\\';
    out += name;
    return out;
}

}  // namespace

std::optional<unsigned> attributes(std::string_view path) {
    const auto system = win::systemPath(path);
    if (!system) return std::nullopt;
    const DWORD a = ::GetFileAttributesW(system->c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return attributesOf(a, isReparse(a) ? reparseTagOf(*system) : 0, *system);
}

std::optional<std::uint64_t> fileLength(std::string_view path) {
    const auto data = statusOf(path);
    if (!data || (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    // The cast comes before the shift, as a DWORD cannot be shifted by 32. High 1 and low 5 give
    // 4294967296 + 5 = 4294967301.
    return (static_cast<std::uint64_t>(data->nFileSizeHigh) << 32) | data->nFileSizeLow;
}

std::optional<LocalTime> lastWriteTime(std::string_view path) {
    const auto data = statusOf(path);
    if (!data) return std::nullopt;
    return currentTimeZone()->localTime(win::secondsOf(data->ftLastWriteTime));
}

const char* hiddenFoldersDefault() { return "skip"; }

bool hiddenByName(std::string_view) { return false; }

// Tests the directory bit alone, so a link to a folder counts as a folder here, although
// attributes() reports it without Directory.
bool isFolder(std::string_view path) {
    const auto system = win::systemPath(path);
    if (!system) return false;
    const DWORD a = ::GetFileAttributesW(system->c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool isRegularFile(std::string_view path) {
    const auto system = win::systemPath(path);
    if (!system) return false;
    // Opened for its attributes alone: links are followed, nothing waits on a pipe or a device.
    win::Handle h(::CreateFileW(system->c_str(), FILE_READ_ATTRIBUTES, kShareEvery, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // Pipes and devices can be opened too and are turned away by their type; folders, which the
    // backup flag lets open, fall to the attribute test below.
    if (!h.valid() || ::GetFileType(h.get()) != FILE_TYPE_DISK) return false;
    FILE_BASIC_INFO basic{};
    return ::GetFileInformationByHandleEx(h.get(), FileBasicInfo, &basic, sizeof basic) &&
           !(basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Tries out what a replacement needs: an existing target must be a regular file that opens for
// writing, and its folder must take a new file. A target that does not exist yet passes the first
// part.
bool canReplace(std::string_view path, std::string* error) {
    const auto system = win::systemPath(path);
    if (!system) {
        setError(error, kNoDrive);
        return false;
    }
    const DWORD a = ::GetFileAttributesW(system->c_str());
    if (a != INVALID_FILE_ATTRIBUTES) {
        if (a & FILE_ATTRIBUTE_DIRECTORY) {
            setError(error, "Is a directory");
            return false;
        }
        if (!isRegularFile(path)) {
            setError(error, "Not a regular file");
            return false;
        }
        // Opened for writing, not written: the file is left exactly as it is.
        win::Handle h(::CreateFileW(system->c_str(), FILE_APPEND_DATA, kShareEvery, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.valid()) {
            setError(error, win::lastErrorText());
            return false;
        }
    } else if (const DWORD e = ::GetLastError(); e != ERROR_FILE_NOT_FOUND) {
        setError(error, win::errorText(e));  // a folder on the way is missing, a name is invalid
        return false;
    }
    // A replacement is written to a temporary file and renamed, so the folder must accept a new
    // file; a writable target does not prove that.
    std::wstring temp;
    win::Handle h = win::createTemporaryBeside(*system, temp);
    if (!h.valid()) {
        setError(error, win::lastErrorText());
        return false;
    }
    // Closed before the deletion: while a handle is open, the deletion may fail or the name may
    // linger.
    h.reset();
    ::DeleteFileW(temp.c_str());
    forgetTemporary(win::fromWide(temp));
    return true;
}

// False without a text means that something other than a folder stands there; why then keeps what
// it held, so a caller that tells the cases apart must pass it empty.
bool isAbsent(std::string_view path, std::string* why) {
    const auto system = win::systemPath(path);
    if (!system) {
        setError(why, kNoDrive);
        return false;
    }
    const DWORD a = ::GetFileAttributesW(system->c_str());
    if (a != INVALID_FILE_ATTRIBUTES) {
        if (a & FILE_ATTRIBUTE_DIRECTORY) setError(why, "Is a directory");
        return false;
    }
    const DWORD e = ::GetLastError();
    // A missing folder on the way makes the file absent as well, whereas canReplace refuses such a
    // path.
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return true;
    setError(why, win::errorText(e));
    return false;
}

// Links are followed, so a link and its target give the same identity. The backup flag is what
// lets a folder be opened.
std::optional<FileIdentity> identityOf(std::string_view path) {
    const auto system = win::systemPath(path);
    if (!system) return std::nullopt;
    win::Handle h(::CreateFileW(system->c_str(), FILE_READ_ATTRIBUTES, kShareEvery, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) return std::nullopt;
    return win::identityOf(h.get());
}

bool copyFile(std::string_view source, std::string_view destination, std::string* error, Reach sourceReach) {
    const auto from = win::systemPath(source);
    const auto to = win::systemPath(destination);
    if (!from || !to) {
        setError(error, kNoDrive);
        return false;
    }
    const DWORD a = ::GetFileAttributesW(from->c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) {
        setError(error, "Is a directory");
        return false;
    }
    const bool own = sourceReach == Reach::OwnFile;
    win::Handle in(::CreateFileW(from->c_str(), GENERIC_READ | (own ? READ_CONTROL : 0),
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_SEQUENTIAL_SCAN | (own ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr));
    if (!in.valid()) {
        setError(error, win::lastErrorText());
        return false;
    }
    if (const std::string why = own ? win::notOwnFile(in.get(), *from) : std::string(); !why.empty()) {
        setError(error, why);
        return false;
    }
    if (::GetFileType(in.get()) != FILE_TYPE_DISK) {
        setError(error, "Not a regular file");
        return false;
    }
    std::wstring temp;
    win::Handle out = win::createTemporaryBeside(*to, temp);
    if (!out.valid()) {
        setError(error, win::lastErrorText());
        return false;
    }
    DWORD failure = 0;
    static constexpr DWORD kChunk = 256 * 1024;
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(in.get(), buffer.get(), kChunk, &n, nullptr)) {
            failure = ::GetLastError();
            break;
        }
        if (n == 0) break;
        if (!win::writeAll(out.get(), buffer.get(), n)) {
            failure = ::GetLastError();
            break;
        }
    }
    in.reset();
    if (!failure && !::FlushFileBuffers(out.get())) failure = ::GetLastError();
    out.reset();
    if (!failure && !win::replaceWith(temp, *to)) failure = ::GetLastError();
    if (failure) ::DeleteFileW(temp.c_str());
    forgetTemporary(win::fromWide(temp));
    if (failure) {
        setError(error, win::errorText(failure));
        return false;
    }
    return true;
}

// Takes the path as it is, without win::systemPath, and ignores the result: a file already gone is
// no matter.
void removeHostFile(const std::string& hostPath) { (void)::DeleteFileW(win::toWide(hostPath).c_str()); }

bool deleteFile(std::string_view path) {
    const auto system = win::systemPath(path);
    return system && ::DeleteFileW(system->c_str());
}

namespace {

// Opens an entry for looking at it as a file of Kavrel's own (a reparse point is not followed) and,
// with DELETE, for deleting it.
win::Handle openUnfollowed(const std::wstring& systemPath, DWORD access) {
    return win::Handle(::CreateFileW(systemPath.c_str(), access | READ_CONTROL | FILE_READ_ATTRIBUTES, kShareEvery,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                     nullptr));
}

// Deletes the file of Kavrel's own at a system path, through the one handle that was checked.
bool deleteOwn(const std::wstring& systemPath) {
    win::Handle h = openUnfollowed(systemPath, DELETE);
    if (!h.valid() || !win::notOwnFile(h.get(), systemPath).empty()) return false;
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(h.get(), FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// The owner of an entry (not followed) as foreignEntries judges it: empty when it is Kavrel's own
// or cannot be told.
std::string foreignOwner(const std::wstring& systemPath) {
    win::Handle h = openUnfollowed(systemPath, 0);
    if (!h.valid()) return {};
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(h.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS)
        return {};
    const std::string why =
        win::ownedByUs(owner) ? std::string() : "Is owned by another user, " + win::accountText(owner);
    ::LocalFree(descriptor);
    return why;
}

}  // namespace

int deleteMatching(std::string_view folder, std::string_view pattern) {
    const auto system = win::systemPath(folder);
    if (!system) return 0;
    // Collect first: deleting while listing may make the listing skip or repeat entries.
    std::vector<std::wstring> victims;
    forEachFound(*system, [&](const WIN32_FIND_DATAW& data) {
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return;
        if (matchesMask(win::fromWideName(data.cFileName), pattern))
            victims.push_back(childOf(*system, data.cFileName));
    });
    int deleted = 0;
    for (const std::wstring& victim : victims)
        if (deleteOwn(victim)) ++deleted;
    return deleted;
}

bool isOwnFile(std::string_view path, std::string* why) {
    const auto system = win::systemPath(path);
    if (!system) {
        setError(why, kNoDrive);
        return false;
    }
    win::Handle h = openUnfollowed(*system, 0);
    const std::string problem = h.valid() ? win::notOwnFile(h.get(), *system) : win::lastErrorText();
    setError(why, problem);
    return problem.empty();
}

bool deleteOwnFile(std::string_view path) {
    const auto system = win::systemPath(path);
    return system && deleteOwn(*system);
}

bool renameOwnFile(std::string_view from, std::string_view to, std::string* error) {
    std::string why;
    if (!isOwnFile(from, &why)) {
        setError(error, why);
        return false;
    }
    // A folder under the name: the system's reason, when the rename fails on it.
    const auto target = win::systemPath(to);
    const DWORD a = target ? ::GetFileAttributesW(target->c_str()) : INVALID_FILE_ATTRIBUTES;
    if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY && !isReparse(a)) && !isOwnFile(to, &why)) {
        setError(error, why);
        return false;
    }
    return renameFile(from, to, error);
}

std::optional<std::vector<ForeignEntry>> foreignEntries(std::string_view folder, const std::vector<std::string>& masks,
                                                        std::string* why) {
    const auto system = win::systemPath(folder);
    if (!system) {
        setError(why, kNoDrive);
        return std::nullopt;
    }
    std::vector<ForeignEntry> out;
    const bool listed = forEachFound(*system, [&](const WIN32_FIND_DATAW& data) {
        const std::string name = win::fromWideName(data.cFileName);
        if (std::none_of(masks.begin(), masks.end(), [&](const std::string& mask) { return matchesMask(name, mask); }))
            return;
        if (isReparse(data.dwFileAttributes))
            out.push_back({name, "Is a symbolic link"});
        else if (std::string owner = foreignOwner(childOf(*system, data.cFileName)); !owner.empty())
            out.push_back({name, owner});
    });
    if (!listed) {
        setError(why, win::lastErrorText());
        return std::nullopt;
    }
    std::sort(out.begin(), out.end(), [](const ForeignEntry& a, const ForeignEntry& b) { return a.name < b.name; });
    return out;
}

bool isPrivateFolder(std::string_view folder, std::string* why) {
    const auto system = win::systemPath(folder);
    if (!system) {
        setError(why, kNoDrive);
        return false;
    }
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD status =
        ::GetNamedSecurityInfoW(system->c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                &owner, nullptr, &dacl, nullptr, &descriptor);
    if (status != ERROR_SUCCESS) {
        setError(why, win::errorText(status));
        return false;
    }
    // What lets a holder put, rename or delete entries in the folder, or give itself that right.
    constexpr ACCESS_MASK kChanges = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                     WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    std::string fault;
    if (!win::ownedByUs(owner)) {
        fault = "it belongs to another user, " + win::accountText(owner);
    } else if (!dacl) {
        fault = "every user may write to it (it has no access list)";
    } else {
        for (DWORD i = 0; i < dacl->AceCount && fault.empty(); ++i) {
            ACE_HEADER* header = nullptr;
            if (!::GetAce(dacl, i, reinterpret_cast<void**>(&header))) continue;
            // An entry only for what is made inside applies to the folder itself not.
            if (header->AceFlags & INHERIT_ONLY_ACE) continue;
            if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
                continue;
            const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
            PSID sid = const_cast<DWORD*>(&ace->SidStart);
            if ((ace->Mask & kChanges) && !win::ownedByUs(sid))
                fault = "other users may write to it (" + win::accountText(sid) + " may)";
        }
    }
    ::LocalFree(descriptor);
    setError(why, fault);
    return fault.empty();
}

bool renameFile(std::string_view from, std::string_view to, std::string* error) {
    const auto a = win::systemPath(from);
    const auto b = win::systemPath(to);
    if (!a || !b) {
        setError(error, kNoDrive);
        return false;
    }
    // Without MOVEFILE_COPY_ALLOWED a file cannot move to another volume: the call fails instead
    // of copying. syncFolder relies on the write-through flag.
    if (!::MoveFileExW(a->c_str(), b->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        setError(error, win::lastErrorText());
        return false;
    }
    return true;
}

// Asks what the built-in Users group may do with the file. Any step that fails gives false, so
// true is returned just when reading was established.
bool readableByAll(std::string_view path) {
    const auto system = win::systemPath(path);
    if (!system) return false;
    // Every user holds the right to pass through folders: the file's own access list decides.
    PACL dacl = nullptr;
    // The access list points into this block: the descriptor alone is freed, and after the last
    // use of dacl.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(system->c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool readable = dacl == nullptr;  // no list at all: open to everyone
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof sid;
    if (!readable && ::CreateWellKnownSid(WinBuiltinUsersSid, nullptr, sid, &sidSize)) {
        TRUSTEE_W users{};
        ::BuildTrusteeWithSidW(&users, sid);
        ACCESS_MASK rights = 0;
        // A list without entries differs from no list: it grants nothing, so the answer is false.
        readable = ::GetEffectiveRightsFromAclW(dacl, &users, &rights) == ERROR_SUCCESS && (rights & FILE_READ_DATA);
    }
    ::LocalFree(descriptor);
    return readable;
}

bool syncFile(std::string_view path) {
    const auto system = win::systemPath(path);
    if (!system) return false;
    // FlushFileBuffers demands a handle with write access, although nothing is written.
    win::Handle h(::CreateFileW(system->c_str(), GENERIC_WRITE, kShareEvery, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid())
        return ::GetLastError() == ERROR_ACCESS_DENIED && isRegularFile(path);  // read-only: nothing pending
    // A file system that knows no flush answers ERROR_INVALID_FUNCTION, which counts as done.
    return ::FlushFileBuffers(h.get()) || ::GetLastError() == ERROR_INVALID_FUNCTION;
}

// The system writes a folder's entries through with the renames that change them (MoveFileExW with
// MOVEFILE_WRITE_THROUGH): there is nothing left to flush.
bool syncFolder(std::string_view folder) { return isFolder(folder); }

std::optional<std::vector<FolderEntry>> listFolder(std::string_view folder) {
    const auto system = win::systemPath(folder);
    if (!system) return std::nullopt;
    std::vector<FolderEntry> out;
    const bool listed = forEachFound(*system, [&](const WIN32_FIND_DATAW& data) {
        FolderEntry entry;
        entry.name = win::fromWideName(data.cFileName);
        const DWORD a = data.dwFileAttributes;
        // For a reparse point the finder gives its tag in dwReserved0.
        entry.attributes =
            attributesOf(a, data.dwReserved0, isReparse(a) ? childOf(*system, data.cFileName) : std::wstring());
        out.push_back(std::move(entry));
    });
    if (!listed) return std::nullopt;
    return out;
}

// ---- FolderWalker ----

struct FolderWalker::Impl {
    std::wstring path;          // system path
    win::Handle folder;         // open while the folder is listed
    bool elsewhere = false;     // a link or another volume's mount point: lists nothing
    bool noDescriptor = false;  // the last open failed for want of a handle
    bool attributes = false;    // ScanEntry::attributes are filled
    std::optional<FileIdentity> identity;
    ScanEntry entry;
};

// Owners by number are a thing of POSIX systems: Windows names an owner by its SID.
std::optional<std::string> userName(std::uint32_t) { return std::nullopt; }
std::optional<std::string> groupName(std::uint32_t) { return std::nullopt; }

namespace {

// Listing needs the first right, and the look at the folder's own attributes in open() the second.
constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A file time (100 ns since 1601-01-01 UTC) as seconds since 1970 and the nanoseconds past them.
void splitFileTime(LONGLONG ticks, std::int64_t& seconds, std::uint32_t& nanoseconds) {
    constexpr std::int64_t kTicks = 10'000'000, kFrom1601 = 11'644'473'600;
    std::int64_t whole = ticks / kTicks, rest = ticks % kTicks;
    if (rest < 0) {
        rest += kTicks;
        --whole;
    }
    seconds = whole - kFrom1601;
    nanoseconds = static_cast<std::uint32_t>(rest * 100);
}

// What the listing itself gives of an entry: its attribute bits, its times to 100 ns, its file ID,
// and a reparse point's tag. Windows has no mode and no owner by number (ownerAndTargetOf reads
// the owner's SID).
void attributesOf(const FILE_ID_BOTH_DIR_INFO& d, EntryAttributes& out) {
    out.fields = EntryAttributes::WinAttributes | EntryAttributes::WriteTime | EntryAttributes::ChangeTime |
                 EntryAttributes::FileId;
    out.winAttributes = d.FileAttributes;
    splitFileTime(d.LastWriteTime.QuadPart, out.writeSeconds, out.writeNanoseconds);
    splitFileTime(d.ChangeTime.QuadPart, out.changeSeconds, out.changeNanoseconds);
    out.fileId = static_cast<std::uint64_t>(d.FileId.QuadPart);
    out.linkTarget.clear();
    out.ownerSid.clear();
    out.reparseTag = 0;
    if (d.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // For a reparse point the field of the extended attributes' size holds its tag.
        out.reparseTag = d.EaSize;
        out.fields |= EntryAttributes::ReparseTag;
    }
}

// What the entry itself holds beyond its listing, read through one handle that does not follow a
// reparse point: its owner's SID, and for a name surrogate (a symbolic link, a junction) the target
// it names, cut to kLongestLinkTarget bytes. Each is left out where it cannot be read.
void ownerAndTargetOf(const std::wstring& systemPath, EntryAttributes& out) {
    const bool surrogate = (out.fields & EntryAttributes::ReparseTag) && IsReparseTagNameSurrogate(out.reparseTag);
    win::Handle h(::CreateFileW(systemPath.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, kShareEvery, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.valid()) return;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(h.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) == ERROR_SUCCESS) {
        wchar_t* text = nullptr;
        if (owner && ::IsValidSid(owner) && ::ConvertSidToStringSidW(owner, &text)) {
            out.ownerSid = win::fromWide(text);
            out.fields |= EntryAttributes::OwnerSid;
            ::LocalFree(text);
        }
        ::LocalFree(descriptor);
    }
    if (!surrogate) return;
    std::unique_ptr<LONGLONG[]> storage(new LONGLONG[MAXIMUM_REPARSE_DATA_BUFFER_SIZE / sizeof(LONGLONG)]);
    DWORD got = 0;
    if (!::DeviceIoControl(h.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, storage.get(),
                           MAXIMUM_REPARSE_DATA_BUFFER_SIZE, &got, nullptr))
        return;
    auto target = win::reparseTarget(storage.get(), got);
    if (!target) return;
    if (target->size() > kLongestLinkTarget) {
        // Cut before a character, not within one.
        std::size_t end = kLongestLinkTarget;
        while (end > 0 && (static_cast<unsigned char>((*target)[end]) & 0xC0) == 0x80) --end;
        target->resize(end);
    }
    out.linkTarget = std::move(*target);
    out.fields |= EntryAttributes::LinkTarget;
}

// Opens a folder for listing its entries, without following a reparse point.
win::Handle openFolderHandle(const std::wstring& path) {
    return win::Handle(::CreateFileW(path.c_str(), kFolderAccess, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

}  // namespace

FolderWalker::FolderWalker(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
FolderWalker::~FolderWalker() = default;
// A walker that was moved from holds no Impl: it may be assigned to or destroyed, but its other
// methods would dereference null.
FolderWalker::FolderWalker(FolderWalker&&) noexcept = default;
FolderWalker& FolderWalker::operator=(FolderWalker&&) noexcept = default;

std::optional<FolderWalker> FolderWalker::openRoot(char drive, std::string* error) {
    const auto root = driveHostRoot(drive);
    if (!root) {
        setError(error, kNoDrive);
        return std::nullopt;
    }
    // Checked before the open, so that a drive without a medium gets this message and not the
    // system's error text.
    if (!driveReady(drive)) {
        setError(error, "The device is not ready.");
        return std::nullopt;
    }
    auto impl = std::make_unique<Impl>();
    impl->path = *win::systemPath(*root);
    impl->folder = openFolderHandle(impl->path);
    if (!impl->folder.valid()) {
        setError(error, win::lastErrorText());
        return std::nullopt;
    }
    impl->identity = win::identityOf(impl->folder.get());
    return FolderWalker(std::move(impl));
}

FolderWalker FolderWalker::subfolder(std::string_view windowsName) const {
    auto impl = std::make_unique<Impl>();
    impl->path = childOf(m_impl->path, win::toWide(windowsName));
    impl->attributes = m_impl->attributes;
    return FolderWalker(std::move(impl));
}

void FolderWalker::readAttributes(bool read) { m_impl->attributes = read; }

bool FolderWalker::open() {
    Impl& w = *m_impl;
    if (w.folder.valid() || w.elsewhere) return true;
    win::Handle h = openFolderHandle(w.path);
    w.noDescriptor = !h.valid() && ::GetLastError() == ERROR_TOO_MANY_OPEN_FILES;
    if (!h.valid()) return false;
    // A mount point of another volume is listed in its parent, and its own section stays empty; a
    // folder whose reparse point is no name surrogate is a folder like any other.
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &tag, sizeof tag) &&
        isReparse(tag.FileAttributes) && win::reparseFolderKind(tag.ReparseTag) != win::ReparseFolder::Folder) {
        w.elsewhere = true;
        return true;
    }
    w.identity = win::identityOf(h.get());
    w.folder = std::move(h);
    return true;
}

bool FolderWalker::forEachEntry(const std::function<void(const ScanEntry&)>& visit, const std::atomic<bool>* stop) {
    if (!open()) return false;
    Impl& w = *m_impl;
    if (w.elsewhere) return true;
    struct Closer {
        Impl& w;
        ~Closer() { w.folder.reset(); }
    } closer{w};
    // The file IDs come with the names: the scanner recognises the image being written by its ID.
    static constexpr std::size_t kBufferSize = 64 * 1024;
    std::unique_ptr<LONGLONG[]> storage(new LONGLONG[kBufferSize / sizeof(LONGLONG)]);
    char* const buffer = reinterpret_cast<char*>(storage.get());
    ScanEntry& entry = w.entry;
    FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!::GetFileInformationByHandleEx(w.folder.get(), request, buffer, kBufferSize)) {
            const DWORD e = ::GetLastError();
            if (e == ERROR_NO_MORE_FILES) break;
            return false;  // a folder that fails midway keeps what was listed, and says so
        }
        if (stop && stop->load(std::memory_order_relaxed)) break;
        request = FileIdBothDirectoryInfo;
        for (std::size_t offset = 0;;) {
            const auto* d = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + offset);
            const std::wstring_view name(d->FileName, d->FileNameLength / sizeof(wchar_t));
            const std::size_t next = d->NextEntryOffset;
            if (name != L"." && name != L"..") {
                const DWORD a = d->FileAttributes;
                entry.name.clear();
                win::appendFromWideName(entry.name, name);
                entry.mountPoint = false;
                entry.isFolder = a & FILE_ATTRIBUTE_DIRECTORY;
                if (entry.isFolder && isReparse(a)) {
                    // For a reparse point the field of the extended attributes' size holds its tag.
                    switch (win::reparseFolderKind(d->EaSize)) {
                    case win::ReparseFolder::Folder: break;
                    case win::ReparseFolder::Link: entry.isFolder = false; break;
                    case win::ReparseFolder::MaybeMountPoint:
                        entry.isFolder = isVolumeMountPoint(childOf(w.path, name));
                        entry.mountPoint = entry.isFolder;
                        break;
                    }
                }
                const win::FolderVisibility visibility = win::folderVisibility(a);
                entry.hidden = visibility == win::FolderVisibility::Hidden;
                entry.system = visibility == win::FolderVisibility::System;
                entry.length = entry.isFolder ? 0 : static_cast<std::uint64_t>(d->EndOfFile.QuadPart);
                FILETIME written;
                written.dwLowDateTime = static_cast<DWORD>(d->LastWriteTime.QuadPart);
                written.dwHighDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(d->LastWriteTime.QuadPart) >> 32);
                entry.lastWrite = win::secondsOf(written);
                entry.identity =
                    FileIdentity{w.identity ? w.identity->device : 0, static_cast<std::uint64_t>(d->FileId.QuadPart)};
                if (w.attributes) {
                    attributesOf(*d, entry.attributes);
                    ownerAndTargetOf(childOf(w.path, name), entry.attributes);
                }
                visit(entry);
            }
            if (next == 0) break;
            offset += next;
        }
    }
    return true;
}

bool FolderWalker::lackedDescriptors() const { return m_impl->noDescriptor; }

std::optional<FileIdentity> FolderWalker::identity() const { return m_impl->identity; }

// ---- Names as the file system takes them ----

std::string fileNameProblem(std::string_view name) {
    const std::string shown = "\"" + std::string(name) + "\"";
    for (const char c : name)
        if (std::strchr("<>:\"|?*", c) && c != 0)
            return shown + " holds '" + std::string(1, c) + "', which Windows allows in no file name";
    if (!name.empty() && (name.back() == '.' || name.back() == ' '))
        return shown + " ends in " + (name.back() == '.' ? "a dot" : "a blank") +
               ", which Windows drops from a file name: the file could not be opened by that name again";
    // The device names stand alone or before any extension, blanks after them ignored: "nul.txt",
    // "COM1 .log"; the superscript digits one to three count as digits.
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    std::string upper;
    for (const char c : base) upper += upperAscii(c);
    const bool device = upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL";
    const bool port = (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) &&
                      ((upper.size() == 4 && upper[3] >= '0' && upper[3] <= '9') || upper.substr(3) == "\xC2\xB9" ||
                       upper.substr(3) == "\xC2\xB2" || upper.substr(3) == "\xC2\xB3");
    if (device || port)
        return shown +
               " names a device on Windows (CON, PRN, AUX, NUL, COM0 to COM9 and LPT0 to LPT9 do, with any "
               "extension)";
    return {};
}

std::string storedPath(std::string_view path) {
    const auto full = fullPath(path);
    if (!full || full->size() < 3 || (*full)[1] != ':') return std::string(path);
    // Each component in turn, as the folder above it holds it: the finder matches a short name and
    // any letter case, and gives the name as stored. From a component with a wildcard, or one that
    // is missing, on the path stays as given.
    const bool folder = path.size() > 3 && (path.back() == '\\' || path.back() == '/');
    std::string out = full->substr(0, 3);  // "C:\"
    bool found = true;
    for (std::size_t at = 3; at < full->size();) {
        const std::size_t end = std::min(full->find('\\', at), full->size());
        const std::string part = full->substr(at, end - at);
        if (out.back() != '\\') out += '\\';
        found = found && part.find_first_of("*?") == std::string::npos;
        const auto system = found ? win::systemPath(out + part) : std::nullopt;
        WIN32_FIND_DATAW data;
        const HANDLE find =
            system ? ::FindFirstFileExW(system->c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0)
                   : INVALID_HANDLE_VALUE;
        found = find != INVALID_HANDLE_VALUE;
        if (found) ::FindClose(find);
        out += found ? win::fromWideName(data.cFileName) : part;
        at = end + 1;
    }
    if (folder && out.back() != '\\') out += '\\';
    return out;
}

std::string nameCaseKey(std::string_view name) {
    std::string key;
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        key.reserve(name.size());
        for (const char c : name) key += lowerAscii(c);
        return key;
    }
    // The upper case that the system's own table gives, as NTFS compares names by, then the ASCII
    // letters lowered, so that an ASCII text keeps the key it has on every system.
    std::wstring wide = win::toWide(name);
    if (!wide.empty()) {
        std::wstring upper(wide.size(), L'\0');
        const int n =
            ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                            upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
        if (n == static_cast<int>(wide.size())) wide = std::move(upper);
    }
    key = win::fromWide(wide);
    for (char& c : key) c = lowerAscii(c);
    return key;
}

}  // namespace kavrel::platform
