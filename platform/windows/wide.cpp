// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-16 <-> the engine's UTF-8 without loss, system paths, error texts, file identities, local
// times and the whole-or-nothing replacement of a file.
#include "platform/windows/wide.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/drives.h"
#include "platform/forced_stop_native.h"
#include "platform/temporary_name.h"

namespace kavrel::platform::win {
namespace {

// Writes U+F000 + byte as its three UTF-8 bytes. The lead byte is fixed; the top two bits of byte
// go into the second and the low six into the third, so '"' (0x22) gives EF 80 A2 and '\' (0x5C)
// gives EF 81 9C. toWide undoes exactly this pattern, so the two must change together.
void appendEscape(std::string& out, unsigned char byte) {
    out.push_back(static_cast<char>(0xEF));
    out.push_back(static_cast<char>(0x80 | (byte >> 6)));
    out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
}

// The UTF-8 bytes of a code point (a surrogate too), each escaped when escape is set.
void appendCodePoint(std::string& out, char32_t cp, bool escape) {
    unsigned char bytes[4];
    std::size_t n = 0;
    if (cp < 0x80) {
        bytes[n++] = static_cast<unsigned char>(cp);
    } else if (cp < 0x800) {
        bytes[n++] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        bytes[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        bytes[n++] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        bytes[n++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else {
        bytes[n++] = static_cast<unsigned char>(0xF0 | (cp >> 18));
        bytes[n++] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        bytes[n++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    }
    // With escape set a three-byte character grows to nine: U+F022 is EF 80 A2 and comes out as EF
    // 83 AF, EF 82 80, EF 82 A2. Without this, toWide would take the character in the text for an
    // escaped '"'.
    for (std::size_t i = 0; i < n; ++i) {
        if (escape)
            appendEscape(out, bytes[i]);
        else
            out.push_back(static_cast<char>(bytes[i]));
    }
}

// Shared by the name and the text form, which differ only in isName. It appends and leaves what
// out already holds.
void appendFromWide(std::string& out, std::wstring_view text, bool isName) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        // A complete pair is joined first, so that the surrogate test below meets only unpaired
        // halves. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The test of i + 1 lets
        // a high surrogate at the end of the text fall through as unpaired.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            appendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00), false);
            ++i;
            continue;
        }
        const bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
        const bool escapeRange = unit >= 0xF000 && unit <= 0xF0FF;
        // These units are all below 0x80, so each is a single UTF-8 byte and the narrowing cast
        // loses nothing.
        const bool special = isName && (unit < 0x20 || unit == '"' || unit == '\\' || unit == 0x7F);
        if (special)
            appendEscape(out, static_cast<unsigned char>(unit));
        else
            appendCodePoint(out, unit, surrogate || escapeRange);
    }
}

// True for 80..BF, the bytes that can only follow a lead byte in UTF-8.
constexpr bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Reads the bytes as UTF-8 with surrogate code points allowed; a byte that starts no sequence
// stands for itself (as in Latin-1), so no text is refused.
std::wstring fromBytes(std::string_view s) {
    std::wstring out;
    out.reserve(s.size());
    // No step in the header: i moves by the length of the sequence just read, and by one for a
    // byte that stands alone.
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
        char32_t cp = c;
        std::size_t n = 1;
        // C0 and C1 are left out because they could only begin overlong forms of characters below
        // U+0080. The length test comes before at(), which checks no bounds itself; a sequence cut
        // off by the end falls back to single bytes.
        if (c >= 0xC2 && c <= 0xDF && i + 1 < s.size() && isContinuation(at(i + 1))) {
            cp = ((c & 0x1Fu) << 6) | (at(i + 1) & 0x3Fu);
            n = 2;
        } else if (c >= 0xE0 && c <= 0xEF && i + 2 < s.size() && isContinuation(at(i + 1)) &&
                   isContinuation(at(i + 2)) && !(c == 0xE0 && at(i + 1) < 0xA0)) {
            // The condition refuses overlong forms (E0 followed by less than A0) but deliberately
            // has no test for ED A0..BF. That is what lets ED A0 80 become the lone surrogate D800
            // again.
            cp = ((c & 0x0Fu) << 12) | ((at(i + 1) & 0x3Fu) << 6) | (at(i + 2) & 0x3Fu);
            n = 3;
        } else if (c >= 0xF0 && c <= 0xF4 && i + 3 < s.size() && isContinuation(at(i + 1)) &&
                   isContinuation(at(i + 2)) && isContinuation(at(i + 3)) && !(c == 0xF0 && at(i + 1) < 0x90) &&
                   !(c == 0xF4 && at(i + 1) > 0x8F)) {
            // F0 followed by less than 90 would be overlong and F4 followed by more than 8F would
            // lie above U+10FFFF. The result is therefore always 0x10000..0x10FFFF, which the
            // split into surrogates below relies on.
            cp = ((c & 0x07u) << 18) | ((at(i + 1) & 0x3Fu) << 12) | ((at(i + 2) & 0x3Fu) << 6) | (at(i + 3) & 0x3Fu);
            n = 4;
        }
        if (cp >= 0x10000) {
            // The reverse of the joining in appendFromWide: U+1F600 less 0x10000 is 0xF600, whose
            // upper bits 0x3D give D83D and whose low ten bits 0x200 give DE00.
            out.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(cp));
        }
        i += n;
    }
    return out;
}

}  // namespace

void appendFromWideName(std::string& out, std::wstring_view name) { appendFromWide(out, name, true); }

std::string fromWideName(std::wstring_view name) {
    std::string out;
    out.reserve(name.size());
    appendFromWide(out, name, true);
    return out;
}

std::string fromWide(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    appendFromWide(out, text, false);
    return out;
}

// Works in two passes, because one UTF-16 unit may be spread over several escapes. A lone D800
// arrives as EF 83 AD, EF 82 A0, EF 82 80; the first pass makes ED A0 80 of it, and only then can
// fromBytes read the three bytes as one unit.
std::wstring toWide(std::string_view text) {
    // Every U+F000-U+F0FF character (EF 80..83 xx) becomes its byte again.
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0xEF && i + 2 < text.size()) {
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            const auto b2 = static_cast<unsigned char>(text[i + 2]);
            if (b1 >= 0x80 && b1 <= 0x83 && isContinuation(b2)) {
                // The two low bits of b1 are the top of the byte and the six of b2 its rest: EF 81
                // 9C gives (1 << 6) | 0x1C = 0x5C. The result is not scanned again, so an escaped
                // U+F022 comes back as that character and not as '"'.
                bytes.push_back(static_cast<char>(((b1 & 0x03) << 6) | (b2 & 0x3F)));
                i += 2;
                continue;
            }
        }
        bytes.push_back(static_cast<char>(c));
    }
    return fromBytes(bytes);
}

std::optional<std::wstring> systemPath(std::string_view windowsPath) {
    // The path must be made absolute before the prefix is added, since the system takes what
    // follows "\\?\" literally and resolves no "." or ".." in it.
    const auto full = fullPath(windowsPath);
    if (!full) return std::nullopt;
    const std::wstring wide = toWide(*full);
    // A share needs the UNC form in place of its two leading backslashes: "\\server\share" becomes
    // "\\?\UNC\server\share".
    if (wide.size() >= 2 && wide[0] == L'\\' && wide[1] == L'\\') return L"\\\\?\\UNC\\" + wide.substr(2);
    std::wstring out = L"\\\\?\\" + wide;
    if (out.size() == 6) out += L'\\';  // "\\?\C:" names the device, "\\?\C:\" its root
    return out;
}

// Gives a text for every code: one without a system message, or whose message is blank, comes out
// as "Error 12345.".
std::string errorText(DWORD code) {
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system stores a pointer through the buffer argument,
    // hence the cast, and the text must be released with LocalFree. FORMAT_MESSAGE_IGNORE_INSERTS
    // is needed because no arguments are passed for placeholders such as %1.
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = n && buffer ? fromWide(std::wstring_view(buffer, n)) : std::string();
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text.empty() ? "Error " + std::to_string(code) + "." : text;
}

// Call it straight after the failed call, before another API call can change the last error.
std::string lastErrorText() { return errorText(::GetLastError()); }

// Asks for the wider FILE_ID_INFO first and falls back to the older call where the file system or
// system does not support it. The handle stays the caller's.
std::optional<FileIdentity> identityOf(HANDLE h) {
    FILE_ID_INFO info{};
    if (::GetFileInformationByHandleEx(h, FileIdInfo, &info, sizeof info)) {
        std::uint64_t low = 0;
        static_assert(sizeof info.FileId.Identifier >= sizeof low);
        // Identifier is a plain byte array, so its first eight bytes are copied rather than read
        // through a cast pointer.
        std::memcpy(&low, info.FileId.Identifier, sizeof low);
        return FileIdentity{info.VolumeSerialNumber, low};
    }
    BY_HANDLE_FILE_INFORMATION basic{};
    if (!::GetFileInformationByHandle(h, &basic)) return std::nullopt;
    return FileIdentity{basic.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(basic.nFileIndexHigh) << 32) | basic.nFileIndexLow};
}

std::int64_t secondsOf(const FILETIME& utc) {
    // File times count 100 ns from 1601-01-01 UTC.
    constexpr std::int64_t kTicks = 10'000'000, kFrom1601 = 11'644'473'600;
    const auto ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime);
    const std::int64_t seconds = ticks / kTicks;
    // Division in C++ rounds towards zero, so a negative count with a remainder needs one second
    // less to be rounded down: -1 tick gives 0 and is corrected to -1 before the epoch's offset
    // counts.
    return seconds - kFrom1601 - (ticks < 0 && ticks % kTicks != 0 ? 1 : 0);
}

// Purely textual, without a look at the disk. A path with no backslash lies in the current folder,
// so "." is given.
std::wstring folderOf(const std::wstring& path) {
    const std::size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) return L".";
    // The root keeps its backslash ("\\?\C:\").
    if (slash > 0 && path[slash - 1] == L':') return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

// Trailing backslashes are dropped first, so "\\?\C:\A\B\" also gives "B". The view points into
// the caller's text and lives no longer than that.
std::wstring_view baseName(std::wstring_view path) {
    while (path.size() > 1 && path.back() == L'\\') path.remove_suffix(1);
    const std::size_t slash = path.rfind(L'\\');
    return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

// Empty for a null or invalid SID and when the conversion fails. For S-1-5-18 the text is
// "D:P(A;;FA;;;S-1-5-18)", where P blocks inheritance, A allows and FA is full file access.
std::wstring ownerOnlyAccessText(PSID user) {
    wchar_t* text = nullptr;
    if (!user || !::IsValidSid(user) || !::ConvertSidToStringSidW(user, &text)) return {};
    std::wstring out = L"D:P(A;;FA;;;" + std::wstring(text) + L")";
    ::LocalFree(text);
    return out;
}

namespace {

// The SID of the account that runs the program (its token's user, elevated or not); empty when the
// system does not tell it.
std::vector<BYTE> tokenUser() {
    std::vector<BYTE> sid;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return sid;
    // The first call is expected to fail and only tells the size needed, as the user's SID has no
    // fixed length.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size ? size : 1);
    if (size && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
        // The SID that TOKEN_USER points to lies inside buffer, which goes at the end of this
        // block, so its bytes are copied out.
        sid.resize(::GetLengthSid(user));
        ::CopySid(static_cast<DWORD>(sid.size()), sid.data(), user);
    }
    ::CloseHandle(token);
    return sid;
}

// A protected access list with one entry: full access for the user who runs the program.
struct OwnerOnlyDescriptor {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Points into descriptor and is freed with it, never by itself. It stays null when a step of
    // the constructor fails, which setOwnerOnly tests.
    PACL acl = nullptr;
    OwnerOnlyDescriptor() {
        std::vector<BYTE> user = tokenUser();
        const std::wstring text = ownerOnlyAccessText(user.empty() ? nullptr : user.data());
        BOOL present = FALSE, defaulted = FALSE;
        if (!text.empty() &&
            ::ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
            ::GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted);
    }
    ~OwnerOnlyDescriptor() {
        if (descriptor) ::LocalFree(descriptor);
    }
};

const OwnerOnlyDescriptor& ownerOnlyDescriptor() {
    // Built at the first call and kept for the life of the process, a failed result too. It is
    // handed out by reference because a copy would free the same descriptor a second time.
    static const OwnerOnlyDescriptor d;
    return d;
}

}  // namespace

// The handle needs WRITE_DAC, which createTemporaryBeside asks for. Only the access list is
// changed; owner and group are passed as null and stay as they are.
bool setOwnerOnly(HANDLE file, bool ownerOnly) {
    DWORD status = 0;
    if (ownerOnly) {
        const auto& d = ownerOnlyDescriptor();
        if (!d.acl) return false;
        status =
            ::SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, d.acl, nullptr);
    } else {
        // An empty list that is not protected: the entries inherited from the folder alone.
        ACL empty{};
        if (!::InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return false;
        status =
            ::SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &empty, nullptr);
    }
    // SetSecurityInfo returns its error instead of setting the last error, so it is stored here
    // for callers that use lastErrorText.
    if (status != ERROR_SUCCESS) ::SetLastError(status);
    return status == ERROR_SUCCESS;
}

Handle createTemporaryBeside(const std::wstring& target, std::wstring& tempPath, bool ownerOnly) {
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // One generator for each thread, so no lock is needed. Process, time and a stack address are
    // mixed so that programs or threads starting together are unlikely to try the same names;
    // uniqueness itself comes from CREATE_NEW.
    thread_local std::minstd_rand random(static_cast<unsigned>(::GetCurrentProcessId()) ^
                                         static_cast<unsigned>(::GetTickCount64()) ^
                                         static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&tempPath)));
    std::wstring folder = folderOf(target);
    // folderOf keeps the backslash of a drive's root but of no other folder, so it is added only
    // where it is missing.
    if (folder.back() != L'\\') folder += L'\\';
    const std::string name = fromWideName(baseName(target));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(kTemporaryRandomLength, 'x');
        // The size of kDigits counts the closing null, so one is taken off to choose among the 36
        // characters.
        for (char& c : suffix) c = kDigits[random() % (sizeof kDigits - 1)];
        tempPath = folder + toWide(temporaryName(name, suffix));
        SECURITY_ATTRIBUTES security{sizeof security, ownerOnlyDescriptor().descriptor, FALSE};
        // CREATE_NEW fails on an existing name instead of opening that file. FILE_SHARE_DELETE
        // lets the file be renamed or deleted while this handle is open, whereas others cannot
        // open it for writing. Without ownerOnly the null attributes leave the access to the
        // folder's inherited entries.
        Handle h(::CreateFileW(tempPath.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES | WRITE_DAC,
                               FILE_SHARE_READ | FILE_SHARE_DELETE, ownerOnly ? &security : nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_HIDDEN, nullptr));
        if (h.valid()) noteTemporary(fromWide(tempPath));
        // Only a name already taken is worth another try; any other error would return with every
        // name, so it goes to the caller at once with the last error intact.
        if (h.valid() || ::GetLastError() != ERROR_FILE_EXISTS) return h;
    }
    ::SetLastError(ERROR_FILE_EXISTS);
    return Handle();
}

namespace {

// A SID kept by value.
class SidCopy {
public:
    SidCopy() = default;
    explicit SidCopy(PSID sid) {
        if (sid && ::IsValidSid(sid)) {
            m_bytes.resize(::GetLengthSid(sid));
            ::CopySid(static_cast<DWORD>(m_bytes.size()), m_bytes.data(), sid);
        }
    }
    // An empty copy, left by a null or invalid SID, equals nothing. EqualSid takes a non-const
    // pointer, hence the cast.
    bool equals(PSID sid) const { return !m_bytes.empty() && ::EqualSid(const_cast<BYTE*>(m_bytes.data()), sid); }

private:
    std::vector<BYTE> m_bytes;
};

// The owners whose files are Kavrel's own, read once.
struct OwnOwners {
    std::vector<SidCopy> sids;
    OwnOwners() {
        HANDLE token = nullptr;
        if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
            // User and default owner are asked separately since they can differ, as in an elevated
            // program, whose new files may belong to the Administrators group.
            for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
                DWORD size = 0;
                ::GetTokenInformation(token, kind, nullptr, 0, &size);
                std::vector<BYTE> buffer(size ? size : 1);
                if (size && ::GetTokenInformation(token, kind, buffer.data(), size, &size))
                    sids.emplace_back(kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                                        : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner);
            }
            ::CloseHandle(token);
        }
        for (const WELL_KNOWN_SID_TYPE kind :
             {WinBuiltinAdministratorsSid, WinLocalSystemSid, WinCreatorOwnerSid, WinCreatorOwnerRightsSid}) {
            // The buffer can be reused for each kind because SidCopy takes the bytes by value.
            BYTE sid[SECURITY_MAX_SID_SIZE];
            DWORD size = sizeof sid;
            if (::CreateWellKnownSid(kind, nullptr, sid, &size)) sids.emplace_back(sid);
        }
    }
};

}  // namespace

bool ownedByUs(PSID owner) {
    // Filled at the first call; later calls only compare and do not open the token again.
    static const OwnOwners owners;
    if (!owner || !::IsValidSid(owner)) return false;
    for (const SidCopy& sid : owners.sids)
        if (sid.equals(owner)) return true;
    return false;
}

std::string accountText(PSID sid) {
    if (!sid || !::IsValidSid(sid)) return "an unknown account";
    wchar_t name[256], domain[256];
    // In characters, closing null included. After a successful lookup domainSize is the length
    // without the null, so 0 means no domain and the backslash is left out. A failed lookup leads
    // to the SID's text instead.
    DWORD nameSize = 256, domainSize = 256;
    SID_NAME_USE use;
    if (::LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
        return domainSize ? fromWide(domain) + "\\" + fromWide(name) : fromWide(name);
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return "an unknown account";
    std::string out = fromWide(text);
    ::LocalFree(text);
    return out;
}

// The order of the checks decides which reason is given: a link comes before the owner, and the
// owner before directory and file type. So another user's directory is reported as owned by
// another user.
std::string notOwnFile(HANDLE h, const std::wstring& systemPath) {
    const DWORD named = ::GetFileAttributesW(systemPath.c_str());
    if (named != INVALID_FILE_ATTRIBUTES && (named & FILE_ATTRIBUTE_REPARSE_POINT)) return "Is a symbolic link";
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) return lastErrorText();
    if (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return "Is a symbolic link";
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD status = ::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                           nullptr, &descriptor);
    // GetSecurityInfo returns its error code itself, so lastErrorText would give the wrong text
    // here.
    if (status != ERROR_SUCCESS) return errorText(status);
    const bool own = ownedByUs(owner);
    // owner points into descriptor, so the account's text must be made before LocalFree.
    const std::string account = own ? std::string() : accountText(owner);
    ::LocalFree(descriptor);
    if (!own) return "Is owned by another user, " + account;
    if (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) return "Is a directory";
    if (::GetFileType(h) != FILE_TYPE_DISK) return "Not a regular file";
    return {};
}

ReparseFolder reparseFolderKind(DWORD tag) {
    // Tag 0 is no tag of a reparse point: one that gives none (wine's links of the host) is a link.
    if (tag == 0) return ReparseFolder::Link;
    // A single bit of the tag tells this. It is set in the tags of symbolic links and mount
    // points, so only those that are no name surrogate leave here as folders.
    if (!IsReparseTagNameSurrogate(tag)) return ReparseFolder::Folder;
    return tag == IO_REPARSE_TAG_MOUNT_POINT ? ReparseFolder::MaybeMountPoint : ReparseFolder::Link;
}

namespace {

// Puts little-endian values together byte by byte, so the data needs no alignment.
std::uint16_t read16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t read32(const unsigned char* p) { return read16(p) | static_cast<std::uint32_t>(read16(p + 2)) << 16; }

}  // namespace

// Every length and offset is checked against the data before it is used, so the order of checks
// matters: header, declared length, the fixed fields of the tag, then each name.
std::optional<std::string> reparseTarget(const void* data, std::size_t size) {
    // The header: the tag, the length of what follows the header, two bytes reserved.
    constexpr std::size_t kHeader = 8;
    constexpr DWORD kLinuxLink = 0xA000001D;  // IO_REPARSE_TAG_LX_SYMLINK
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (!bytes || size < kHeader) return std::nullopt;
    const DWORD tag = read32(bytes);
    // Counts only what follows the eight bytes of the header; the data may be longer than header
    // and length together, and the excess is ignored.
    const std::size_t length = read16(bytes + 4);
    if (kHeader + length > size) return std::nullopt;
    const unsigned char* body = bytes + kHeader;
    if (tag == kLinuxLink) {
        // A version (2), then the target in UTF-8 to the end of the data.
        if (length < 4 || read32(body) != 2) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(body + 4), length - 4);
    }
    // The offsets and lengths (in bytes) of the substitute and the print name in the path buffer,
    // which a symbolic link's flags precede.
    std::size_t names;
    if (tag == IO_REPARSE_TAG_SYMLINK)
        names = 12;
    else if (tag == IO_REPARSE_TAG_MOUNT_POINT)
        names = 8;
    else
        return std::nullopt;
    // The fixed fields must fit before room is computed; otherwise the unsigned subtraction would
    // wrap to a huge value and the bounds test in name would pass anything.
    if (length < names) return std::nullopt;
    const std::size_t room = length - names;
    const auto name = [&](std::size_t at) -> std::optional<std::wstring> {
        const std::size_t offset = read16(body + at), bytesLong = read16(body + at + 2);
        // Names are UTF-16, so odd values are refused. Offset and length are 16-bit values added
        // as size_t and cannot overflow. With room 20, offset 8 and length 12 just fit, and length
        // 14 is refused.
        if (offset % 2 || bytesLong % 2 || offset + bytesLong > room) return std::nullopt;
        std::wstring out(bytesLong / 2, L'\0');
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<wchar_t>(read16(body + names + offset + 2 * i));
        return out;
    };
    // Each name takes four bytes, offset and length, with the substitute name first. Both must be
    // well formed, even though only one is used.
    const auto substitute = name(0), print = name(4);
    if (!substitute || !print) return std::nullopt;
    if (!print->empty()) return fromWide(*print);
    std::wstring target = *substitute;
    if (target.rfind(L"\\??\\UNC\\", 0) == 0)
        target = L"\\\\" + target.substr(8);
    else if (target.rfind(L"\\??\\", 0) == 0)
        target = target.substr(4);
    return fromWide(target);
}

FolderVisibility folderVisibility(DWORD attributes) {
    // System is tested before hidden, so a folder with both attributes counts as System.
    if (attributes & FILE_ATTRIBUTE_SYSTEM) return FolderVisibility::System;
    if (attributes & FILE_ATTRIBUTE_HIDDEN) return FolderVisibility::Hidden;
    return FolderVisibility::Listed;
}

bool replaceWith(const std::wstring& temp, const std::wstring& target) {
    // The temporary file is hidden while it is written; the file that replaces the target is not.
    const DWORD attributes = ::GetFileAttributesW(temp.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // Clearing the bit may leave nothing: 0x22 becomes 0x20, but 0x02 alone becomes 0, for
        // which FILE_ATTRIBUTE_NORMAL is passed as the value that means no other attribute.
        const DWORD shown = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN);
        ::SetFileAttributesW(temp.c_str(), shown ? shown : FILE_ATTRIBUTE_NORMAL);
    }
    // MOVEFILE_COPY_ALLOWED is left out, so a move to another volume fails rather than turning
    // into a copy. That is why the temporary file is made beside its target.
    return ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool writeAll(HANDLE h, const char* data, std::size_t size) {
    while (size > 0) {
        // WriteFile takes a 32-bit count, so larger data goes in pieces of at most 1 GiB: 2.5 GiB
        // takes at least three calls.
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(h, data, chunk, &written, nullptr)) return false;
        // Moves on by what was really written, not by chunk, so a short write continues at the
        // right byte.
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace kavrel::platform::win
