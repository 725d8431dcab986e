// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the Windows platform layer: the system's UTF-16 <-> the engine's UTF-8, without loss, and
// the small pieces of the Win32 API that every file here needs.
//
// A UTF-16 text is first written as UTF-8, an unpaired surrogate as the three bytes that UTF-8's
// scheme gives its value (ED A0..BF 80..BF, which no valid UTF-8 holds). Then, as the Linux layer
// does with a host name's bytes, each byte that the text formats cannot carry becomes the
// private-use character U+F000 + byte: the three bytes of an unpaired surrogate, the three bytes of
// a character U+F000-U+F0FF that stands in the text itself, and in a file name also '"', '\' and the
// control characters. The way back turns every U+F000-U+F0FF character into its byte again and
// reads the bytes as UTF-8 with surrogates allowed, so it gives exactly the UTF-16 it came from.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace kavrel::platform::win {

// A file name (one path component) as the engine shows it.
std::string fromWideName(std::wstring_view name);
void appendFromWideName(std::string& out, std::wstring_view name);
// Any other text (a path, a registry value, an argument, console input): '"', '\' and control
// characters stay themselves.
std::string fromWide(std::wstring_view text);
// The inverse of both.
std::wstring toWide(std::string_view text);

// The system path of a Windows-form path: the absolute form (relative and drive-relative paths
// completed by the current folders, "." and ".." resolved) with the "\\?\" prefix, so that neither
// the length limit of MAX_PATH nor the system's trimming of trailing dots and spaces applies.
// nullopt for a path on no drive of the system.
std::optional<std::wstring> systemPath(std::string_view windowsPath);

// The text of a Win32 error code ("Access is denied."), without its line end.
std::string errorText(DWORD code);
std::string lastErrorText();

// A handle closed when the object goes.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : m_h(h) {}
    ~Handle() { reset(); }
    Handle(Handle&& o) noexcept : m_h(o.release()) {}
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            reset();
            m_h = o.release();
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return m_h; }
    bool valid() const { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }
    HANDLE release() {
        HANDLE h = m_h;
        m_h = INVALID_HANDLE_VALUE;
        return h;
    }
    void reset() {
        if (valid()) ::CloseHandle(m_h);
        m_h = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_h = INVALID_HANDLE_VALUE;
};

// Volume and file ID of an open handle; nullopt when the system cannot tell.
std::optional<FileIdentity> identityOf(HANDLE h);

// The seconds since 1970-01-01 UTC of a file time, rounded down.
std::int64_t secondsOf(const FILETIME& utc);

// Creates a new file "." + name + ".XXXXXX.part~" beside the target (a system path), open for
// writing, and gives its system path; ownerOnly: only the file's owner may open it. An invalid
// handle with the last error set on failure.
Handle createTemporaryBeside(const std::wstring& targetSystemPath, std::wstring& tempSystemPath,
                             bool ownerOnly = false);

// Gives an open file the access of its folder (inherited), or its owner's alone. False (last error
// set) when the system refused.
bool setOwnerOnly(HANDLE file, bool ownerOnly);

// True when owner is one whose files are Kavrel's own: the user who runs it, the default owner of
// what it makes (the Administrators group for an elevated program), the Administrators group, the
// system; and the creator and owner rights, which stand for the owner of the file.
bool ownedByUs(PSID owner);
// "DOMAIN\name" of an account, or the SID as text ("S-1-5-21-...") where it has no name.
std::string accountText(PSID sid);
// Why the file at a system path, open as h, is no file of Kavrel's own (platform::isOwnFile); empty
// when it is one. The handle is one opened with FILE_FLAG_OPEN_REPARSE_POINT (a link is not
// followed) and at least READ_CONTROL and FILE_READ_ATTRIBUTES; the entry's own attributes are
// looked at by its name too, as wine opens what a host's link leads to even so.
std::string notOwnFile(HANDLE h, const std::wstring& systemPath);

// The access list (in the system's text form, SDDL) of a file for its owner alone: full access for
// user, the account that runs the program, and for no one else; the folder's entries are not
// inherited. By the user's own SID, not the owner rights (OW): an elevated program's files are owned
// by the Administrators group, and the owner rights would shut out the same user's programs that
// run without elevation.
std::wstring ownerOnlyAccessText(PSID user);

// How the listing takes a folder that is a reparse point with this tag. A name surrogate (a
// junction, a symbolic link: IsReparseTagNameSurrogate) stands for another name and is a link,
// listed as a file and never followed, unless it is a junction that mounts a volume, which only
// the system can tell (MaybeMountPoint). Every other tag (OneDrive's placeholders, 0x9000701A, and
// what other file system filters keep) marks a real folder, listed and entered. A reparse point
// without a tag (0: wine shows the host's links so) is a link.
enum class ReparseFolder { Folder, Link, MaybeMountPoint };
ReparseFolder reparseFolderKind(DWORD tag);

// The target that a reparse point's data (what FSCTL_GET_REPARSE_POINT gives: the tag, the length
// of the data, then the tag's own data) names, in UTF-8: a symbolic link's or a junction's print
// name, or where that is empty its substitute name without the object manager's "\??\"
// ("\??\UNC\server\share" as "\\server\share"); the Linux subsystem's link's own target. Nullopt
// for any other tag (it names no target of its own) and for data shorter than it says or whose
// names lie outside it.
std::optional<std::string> reparseTarget(const void* data, std::size_t size);

// How the listing takes a folder by its attributes: one with the system attribute is never listed
// nor entered; one with the hidden attribute as Options/HiddenFolders says; any other is listed.
enum class FolderVisibility { Listed, Hidden, System };
FolderVisibility folderVisibility(DWORD attributes);

// Replaces target by the complete file temp: whole or not at all, written through to the disk.
bool replaceWith(const std::wstring& tempSystemPath, const std::wstring& targetSystemPath);

// Writes all of data. False (last error set) when a write failed.
bool writeAll(HANDLE h, const char* data, std::size_t size);

// The folder part of a system path ("\\?\C:\A\B" -> "\\?\C:\A") and its last name ("B").
std::wstring folderOf(const std::wstring& systemPath);
std::wstring_view baseName(std::wstring_view systemPath);

}  // namespace kavrel::platform::win
