// SPDX-License-Identifier: GPL-3.0-or-later
// Buffered line reader and writer over the Win32 API: the hot path of writing and merging disk
// images. A Replace goes to a temporary file that MoveFileExW puts in place, written through.
#include "platform/text_file.h"

#include <cstring>
#include <optional>

#include "platform/forced_stop_native.h"
#include "platform/line_buffer.h"
#include "platform/windows/wide.h"

namespace kavrel::platform {
namespace {

constexpr std::size_t kBufferSize = TextReader::kBufferSize;
constexpr std::size_t kWriteBufferSize = TextWriter::kBufferSize;

std::string describe(const char* what, DWORD error) { return std::string(what) + ": " + win::errorText(error); }

constexpr const char* kNoDrive = "The drive does not exist.";

}  // namespace

// ---- TextReader ----

struct TextReader::Impl : LineBuffer {
    win::Handle file;
    using LineBuffer::restart;

    // Refills the window that the line reader consumes. False covers both the plain end of the
    // file and a read error; only the error sets failed, so a caller must ask failed() to tell a
    // complete file from one cut short.
    bool fill() override {
        if (eof || !file.valid()) return false;
        // The window is emptied before the read because the new bytes overwrite the buffer from
        // its start, and a failed read then leaves nothing stale to consume.
        begin = end = 0;
        DWORD n = 0;
        if (!::ReadFile(file.get(), buffer.get(), static_cast<DWORD>(kBufferSize), &n, nullptr)) {
            failed = true;
            error = describe("Cannot read the file", ::GetLastError());
            eof = true;
            return false;
        }
        if (n == 0) {
            eof = true;
            return false;
        }
        end = n;
        return true;
    }
};

TextReader::TextReader() : m_impl(std::make_unique<Impl>()) {}
TextReader::~TextReader() { close(); }

// Each check works on a local handle that closes itself on return. The member receives it only
// after the last check, so after a failed open readLine() returns false.
bool TextReader::open(std::string_view path, Reach reach) {
    close();
    Impl& r = *m_impl;
    r.restart();
    const auto system = win::systemPath(path);
    if (!system) {
        r.failed = true;
        r.error = kNoDrive;
        return false;
    }
    // Asked beforehand because CreateFileW without backup semantics refuses a directory with a
    // plain access error, which would hide the real reason.
    const DWORD attributes = ::GetFileAttributesW(system->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        r.failed = true;
        r.error = "Cannot open the file: Is a directory";
        return false;
    }
    // For OwnFile a link is opened as itself instead of being followed, and READ_CONTROL lets the
    // check below read the file's security information. The check runs on the open handle, so it
    // judges the very file that will be read.
    const bool own = reach == Reach::OwnFile;
    win::Handle file(::CreateFileW(system->c_str(), GENERIC_READ | (own ? READ_CONTROL : 0),
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN | (own ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr));
    if (!file.valid()) {
        r.failed = true;
        r.error = "Cannot open the file: " + win::lastErrorText();
        return false;
    }
    if (const std::string why = own ? win::notOwnFile(file.get(), *system) : std::string(); !why.empty()) {
        r.failed = true;
        r.error = "Cannot open the file: " + why;
        return false;
    }
    // A pipe or a device could have no end, or its contents never come.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        r.failed = true;
        r.error = "Cannot open the file: Not a regular file";
        return false;
    }
    r.file = std::move(file);
    // Allocated at the first successful open and kept for later ones; new char[] leaves it
    // unzeroed, since fill() sets how much of it is valid.
    if (!r.buffer) r.buffer.reset(new char[kBufferSize]);
    return true;
}

bool TextReader::readLine(std::string& line) {
    Impl& r = *m_impl;
    if (!r.file.valid()) return false;
    return r.readLine(line);
}

bool TextReader::readLine(std::string_view& line) {
    Impl& r = *m_impl;
    if (!r.file.valid()) return false;
    return r.readLine(line);
}

void TextReader::setLineLimit(std::size_t limit) { m_impl->lineLimit = limit; }
bool TextReader::lastLineEnded() const { return !m_impl->unterminated; }
bool TextReader::failed() const { return m_impl->failed; }
const std::string& TextReader::error() const { return m_impl->error; }

// Leaves failed and error as they are, so the outcome of a read can still be asked for after
// closing.
void TextReader::close() {
    Impl& r = *m_impl;
    r.file.reset();
    r.begin = r.end = 0;
}

// ---- TextWriter ----

struct TextWriter::Impl {
    win::Handle file;
    Mode mode = Mode::Replace;
    std::wstring target;  // system paths
    std::wstring temp;
    std::unique_ptr<char[]> buffer;
    std::size_t used = 0;
    std::uint64_t flushed = 0;     // bytes handed to the file
    std::optional<Access> access;  // to be set at commit
    bool failed = false;
    std::string error;

    // The first failure wins: later ones usually follow from it and would hide the cause. Once
    // failed is set, nothing more is written until the next open().
    void fail(const char* what, DWORD e) {
        if (!failed) error = describe(what, e);
        failed = true;
    }

    void writeOut(const char* data, std::size_t size) {
        if (!failed && !win::writeAll(file.get(), data, size)) fail("Cannot write the file", ::GetLastError());
        flushed += size;
    }

    void flush() {
        if (used) writeOut(buffer.get(), used);
        used = 0;
    }

    // Keeps the bytes in order: what is buffered goes out before a piece that does not fit. With
    // 10 bytes of room left, a 30-byte piece empties the buffer and then starts it anew, while a
    // piece as large as the whole buffer goes straight to the file without a copy. The subtraction
    // cannot wrap, as used never exceeds the buffer size.
    void put(const char* data, std::size_t size) {
        if (!file.valid() || failed) return;
        if (size <= kWriteBufferSize - used) {
            std::memcpy(buffer.get() + used, data, size);
            used += size;
            return;
        }
        flush();
        if (size >= kWriteBufferSize) {
            writeOut(data, size);
        } else {
            std::memcpy(buffer.get(), data, size);
            used = size;
        }
    }

    // Closes the file; a Replace that is not to be kept loses its temporary file.
    void closeFile(bool keep) {
        if (file.valid()) {
            // Without keep, the buffered bytes are dropped unwritten. With it, a Replace is also
            // forced to disk here, before commit() gives the file its final name.
            if (keep) {
                flush();
                if (mode == Mode::Replace && !failed && !::FlushFileBuffers(file.get()))
                    fail("Cannot write the file", ::GetLastError());
            }
            // The handle is closed before the deletion below, since an open one can block or delay
            // it.
            file.reset();
        }
        // A Replace that failed while being flushed loses its temporary file even when it was to
        // be kept, so commit() has only to look at failed afterwards.
        if (mode == Mode::Replace && !temp.empty() && (!keep || failed)) {
            ::DeleteFileW(temp.c_str());
            forgetTemporary(win::fromWide(temp));
            temp.clear();
        }
        used = 0;
    }

    // An unfinished Replace is discarded; what was appended stays.
    void discardUnfinished() { closeFile(mode == Mode::Append); }
};

TextWriter::TextWriter() : m_impl(std::make_unique<Impl>()) {}

TextWriter::~TextWriter() { m_impl->discardUnfinished(); }

bool TextWriter::open(std::string_view path, Mode mode, Access creation) {
    Impl& w = *m_impl;
    // Must come before mode and temp are overwritten: they decide whether the previous file is
    // flushed or deleted.
    w.discardUnfinished();
    w.failed = false;
    w.error.clear();
    w.temp.clear();
    w.mode = mode;
    w.flushed = 0;
    w.access.reset();
    const auto system = win::systemPath(path);
    if (!system) {
        w.failed = true;
        w.error = kNoDrive;
        return false;
    }
    w.target = *system;
    win::Handle file;
    if (mode == Mode::Append) {
        // Written at its end, with the right to cut it back there (rewind) and to set its access.
        file = win::Handle(::CreateFileW(w.target.c_str(), GENERIC_WRITE | WRITE_DAC, FILE_SHARE_READ, nullptr,
                                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER end{};
        if (file.valid()) {
            // Read directly after CreateFileW, before another call changes it: OPEN_ALWAYS
            // succeeds either way and reports an existing file only through the last error. A file
            // that was there already keeps its access.
            const bool created = ::GetLastError() != ERROR_ALREADY_EXISTS;
            if (!::SetFilePointerEx(file.get(), end, &end, FILE_END)) file.reset();
            if (file.valid() && created && creation == Access::OwnerOnly) win::setOwnerOnly(file.get(), true);
            w.flushed = 0;
        }
    } else {
        // A directory cannot be replaced by a file. Setting the last error lets the common failure
        // branch below report it, and no temporary file is made.
        const DWORD attributes = ::GetFileAttributesW(w.target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            ::SetLastError(ERROR_DIRECTORY);
        else
            file = win::createTemporaryBeside(w.target, w.temp, creation == Access::OwnerOnly);
    }
    if (!file.valid()) {
        w.fail("Cannot create the file", ::GetLastError());
        w.temp.clear();
        return false;
    }
    w.file = std::move(file);
    if (!w.buffer) w.buffer.reset(new char[kWriteBufferSize]);
    w.used = 0;
    return true;
}

void TextWriter::writeLine(std::string_view text) {
    Impl& w = *m_impl;
    // The usual case in one step, with 2 bytes counted for the line end. Otherwise text and line
    // end go through put() separately, which also ignores them when no file is open or a write has
    // failed.
    if (text.size() + 2 <= kWriteBufferSize - w.used && w.file.valid() && !w.failed) {
        char* p = w.buffer.get() + w.used;
        std::memcpy(p, text.data(), text.size());
        p[text.size()] = '\r';
        p[text.size() + 1] = '\n';
        w.used += text.size() + 2;
        return;
    }
    w.put(text.data(), text.size());
    w.put("\r\n", 2);
}

void TextWriter::write(std::string_view bytes) { m_impl->put(bytes.data(), bytes.size()); }

// Only remembered here; commit() applies it, and an abandoned file never gets it.
void TextWriter::setAccess(Access access) { m_impl->access = access; }

std::uint64_t TextWriter::position() const { return m_impl->flushed + m_impl->used; }

bool TextWriter::rewind(std::uint64_t position) {
    Impl& w = *m_impl;
    if (!w.file.valid() || w.failed || position > w.flushed + w.used) return false;
    // The cut lies within the buffer, so the file is not touched: with 1000 bytes flushed and 50
    // buffered, going back to 1020 keeps 20 of the buffered ones.
    if (position >= w.flushed) {
        w.used = static_cast<std::size_t>(position - w.flushed);
        return true;
    }
    w.used = 0;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    if (!::SetFilePointerEx(w.file.get(), to, nullptr, FILE_BEGIN) || !::SetEndOfFile(w.file.get())) {
        w.fail("Cannot write the file", ::GetLastError());
        return false;
    }
    w.flushed = position;
    return true;
}

bool TextWriter::commit() {
    Impl& w = *m_impl;
    if (!w.file.valid()) {
        // After a failed open() the original error stays; this one is for a commit with nothing
        // open.
        if (!w.failed) w.fail("Cannot write the file", ERROR_INVALID_HANDLE);
        return false;
    }
    // Done while the handle is still open and, for a Replace, before the move, so the target never
    // appears under its name with other permissions.
    if (w.access && !w.failed && !win::setOwnerOnly(w.file.get(), *w.access == Access::OwnerOnly))
        w.fail("Cannot set the permissions of the file", ::GetLastError());
    w.closeFile(true);
    if (w.failed) return false;
    if (w.mode == Mode::Replace) {
        const bool replaced = win::replaceWith(w.temp, w.target);
        if (!replaced) {
            // The error is taken before DeleteFileW can overwrite it.
            w.fail("Cannot replace the file", ::GetLastError());
            ::DeleteFileW(w.temp.c_str());
        }
        forgetTemporary(win::fromWide(w.temp));
        w.temp.clear();
        if (!replaced) return false;
    }
    return true;
}

// For an Append this still flushes what is buffered; only a Replace is thrown away.
void TextWriter::abandon() { m_impl->discardUnfinished(); }

bool TextWriter::failed() const { return m_impl->failed; }
const std::string& TextWriter::error() const { return m_impl->error; }

// Describes a Replace under way: the identity is that of the temporary file, while the name is the
// one it will take. Nothing is returned for an Append, after commit() or abandon(), or when either
// identity cannot be read.
std::optional<TextWriter::Pending> TextWriter::pending() const {
    const Impl& w = *m_impl;
    if (!w.file.valid() || w.mode != Mode::Replace || w.temp.empty()) return std::nullopt;
    const auto file = win::identityOf(w.file.get());
    if (!file) return std::nullopt;
    // Backup semantics are what allows CreateFileW to open a folder; reading attributes with full
    // sharing keeps others' use of it undisturbed.
    win::Handle folder(::CreateFileW(win::folderOf(w.target).c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const auto folderIdentity = folder.valid() ? win::identityOf(folder.get()) : std::nullopt;
    if (!folderIdentity) return std::nullopt;
    Pending p;
    p.file = *file;
    p.folder = *folderIdentity;
    p.targetName = win::fromWideName(win::baseName(w.target));
    return p;
}

}  // namespace kavrel::platform
