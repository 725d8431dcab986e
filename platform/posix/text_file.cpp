// SPDX-License-Identifier: GPL-3.0-or-later
// Buffered line reader and writer: the hot path of writing and merging disk images.
#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/drives.h"
#include "platform/forced_stop_native.h"
#include "platform/line_buffer.h"
#include "platform/name_mapping.h"
#include "platform/temporary_file.h"

namespace kavrel::platform {
namespace {

constexpr std::size_t kBufferSize = TextReader::kBufferSize;
constexpr std::size_t kWriteBufferSize = TextWriter::kBufferSize;

std::string describe(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

}  // namespace

// ---- TextReader ----

struct TextReader::Impl : LineBuffer {
    int fd = -1;
    using LineBuffer::restart;

    // Replaces the whole buffer with the next piece of the file. False means the end or an error,
    // which failed tells apart; both set eof, so a later call does not read again.
    bool fill() override {
        if (eof || fd < 0) return false;
        begin = end = 0;
        for (;;) {
            const ssize_t n = ::read(fd, buffer.get(), kBufferSize);
            if (n < 0) {
                if (errno == EINTR) continue;
                failed = true;
                error = describe("Cannot read the file", errno);
                eof = true;
                return false;
            }
            if (n == 0) {
                eof = true;
                return false;
            }
            end = static_cast<std::size_t>(n);
            return true;
        }
    }
};

TextReader::TextReader() : m_impl(std::make_unique<Impl>()) {}
TextReader::~TextReader() { close(); }

bool TextReader::open(std::string_view path, Reach reach) {
    close();
    Impl& r = *m_impl;
    r.restart();
    const auto host = hostPath(path);
    if (!host) {
        r.failed = true;
        r.error = kNoDrive;
        return false;
    }
    struct stat st {};
    std::string why;
    const int fd = openRegularFile(*host, st, why, reach);
    if (fd < 0) {
        r.failed = true;
        r.error = "Cannot open the file: " + why;
        return false;
    }
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    r.fd = fd;
    // Allocated at the first successful open and kept for the files opened after it.
    if (!r.buffer) r.buffer.reset(new char[kBufferSize]);
    return true;
}

bool TextReader::readLine(std::string& line) {
    Impl& r = *m_impl;
    if (r.fd < 0) return false;
    return r.readLine(line);
}

bool TextReader::readLine(std::string_view& line) {
    Impl& r = *m_impl;
    if (r.fd < 0) return false;
    return r.readLine(line);
}

void TextReader::setLineLimit(std::size_t limit) { m_impl->lineLimit = limit; }
bool TextReader::lastLineEnded() const { return !m_impl->unterminated; }
bool TextReader::failed() const { return m_impl->failed; }
const std::string& TextReader::error() const { return m_impl->error; }

// Leaves failed and error as they are, so both can still be asked after closing.
void TextReader::close() {
    Impl& r = *m_impl;
    if (r.fd >= 0) ::close(r.fd);
    r.fd = -1;
    r.begin = r.end = 0;
}

// ---- TextWriter ----

struct TextWriter::Impl {
    int fd = -1;
    Mode mode = Mode::Replace;
    std::string target;  // host paths
    // Set only while a Replace has a temporary file that is neither renamed nor removed.
    std::string temp;
    std::unique_ptr<char[]> buffer;
    // Bytes waiting in buffer, at most kWriteBufferSize; they follow the flushed ones in the file.
    std::size_t used = 0;
    std::uint64_t flushed = 0;     // bytes handed to the file
    std::optional<Access> access;  // to be set at commit
    bool failed = false;
    std::string error;

    // Keeps the first error, since later ones are often just its consequences.
    void fail(const char* what, int e) {
        if (!failed) error = describe(what, e);
        failed = true;
    }

    void writeOut(const char* data, std::size_t size) {
        if (!failed && !writeAll(fd, data, size)) fail("Cannot write the file", errno);
        flushed += size;
    }

    void flush() {
        if (used) writeOut(buffer.get(), used);
        used = 0;
    }

    // Copies what fits and flushes first otherwise, so the bytes keep their order. With 10 bytes
    // free, a piece of 10 fills the buffer without a write; one of 11 sends out the old content
    // and then starts the buffer anew. After a failure bytes are dropped silently, and the caller
    // learns of it from failed() or commit().
    void put(const char* data, std::size_t size) {
        if (fd < 0 || failed) return;
        if (size <= kWriteBufferSize - used) {
            std::memcpy(buffer.get() + used, data, size);
            used += size;
            return;
        }
        flush();
        // A piece as large as the buffer gains nothing from a copy and goes straight to the file,
        // after the flush above.
        if (size >= kWriteBufferSize) {
            writeOut(data, size);
        } else {
            std::memcpy(buffer.get(), data, size);
            used = size;
        }
    }

    // Closes the file; a Replace that is not to be kept loses its temporary file.
    void closeFile(bool keep) {
        if (fd >= 0) {
            if (keep) flush();
            // Some file systems report a failed write only at close, so its result counts when the
            // file is to be kept.
            if (::close(fd) != 0 && keep) fail("Cannot write the file", errno);
            fd = -1;
        }
        // A failure while keeping removes the temporary file as well, so commit never renames an
        // incomplete one over the target.
        if (mode == Mode::Replace && !temp.empty() && (!keep || failed)) {
            ::unlink(temp.c_str());
            forgetTemporary(temp);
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
    // Has to run before mode is overwritten: the old mode decides whether the earlier file is
    // discarded or its buffered bytes are still written.
    w.discardUnfinished();
    w.failed = false;
    w.error.clear();
    w.temp.clear();
    w.mode = mode;
    w.flushed = 0;
    w.access.reset();
    const auto host = hostPath(path);
    if (!host) {
        w.failed = true;
        w.error = kNoDrive;
        return false;
    }
    w.target = *host;
    int fd = -1;
    if (mode == Mode::Append) {
        // Without waiting on a pipe that has no reader; only a regular file is appended to.
        fd = ::open(w.target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
        struct stat st {};
        if ((fd >= 0 && ::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) ||
            (fd < 0 && errno == ENXIO)) {  // a pipe without a reader
            if (fd >= 0) ::close(fd);
            w.failed = true;
            w.error = "Cannot create the file: Not a regular file";
            return false;
        }
        // Non-blocking mode was wanted for the open alone; the writes are to block as usual.
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    } else {
        struct stat st {};
        // A folder as target would otherwise show up only when commit renames; this way open
        // itself fails, with EISDIR as the errno reported below.
        if (::stat(w.target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            errno = EISDIR;
        } else {
            // Beside the target, because rename() works only within one file system.
            fd = createTemporaryBeside(w.target, creation == Access::OwnerOnly ? 0600 : 0666, w.temp);
        }
    }
    if (fd < 0) {
        w.fail("Cannot create the file", errno);
        w.temp.clear();
        return false;
    }
    w.fd = fd;
    if (!w.buffer) w.buffer.reset(new char[kWriteBufferSize]);
    w.used = 0;
    return true;
}

void TextWriter::writeLine(std::string_view text) {
    Impl& w = *m_impl;
    // The usual case in one step: text and line end fit together, so "abc" adds 5 bytes. Otherwise
    // put() takes the two parts in turn and flushes where needed.
    if (text.size() + 2 <= kWriteBufferSize - w.used && w.fd >= 0 && !w.failed) {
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

// Only noted here; commit applies the last value set.
void TextWriter::setAccess(Access access) { m_impl->access = access; }

std::uint64_t TextWriter::position() const { return m_impl->flushed + m_impl->used; }

// Goes back to an earlier position, never forward. With 1000 bytes flushed and 200 buffered, 1100
// just sets used to 100; 400 empties the buffer and cuts the file; 1201 is refused.
bool TextWriter::rewind(std::uint64_t position) {
    Impl& w = *m_impl;
    if (w.fd < 0 || w.failed || position > w.flushed + w.used) return false;
    if (position >= w.flushed) {
        w.used = static_cast<std::size_t>(position - w.flushed);
        return true;
    }
    w.used = 0;
    // ftruncate() does not move the file offset; without lseek() the next write could land past
    // the new end and leave a gap of zeros.
    if (::ftruncate(w.fd, static_cast<off_t>(position)) != 0 ||
        ::lseek(w.fd, static_cast<off_t>(position), SEEK_SET) < 0) {
        w.fail("Cannot write the file", errno);
        return false;
    }
    w.flushed = position;
    return true;
}

// The permissions are set while the descriptor is open and before the rename, so the target's name
// never shows the new file with other access. Closing comes next, as it flushes the rest and may
// still fail.
bool TextWriter::commit() {
    Impl& w = *m_impl;
    if (w.fd < 0) {
        // Nothing is open: an error from before is kept, else EBADF is reported.
        if (!w.failed) w.fail("Cannot write the file", EBADF);
        return false;
    }
    if (w.access && !w.failed) {
        mode_t mode = 0600;
        if (*w.access == Access::Shared) {
            // umask() can be read only by setting it, so the old value is put back at once. A mask
            // of 022 gives 0644.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        if (::fchmod(w.fd, mode) != 0) w.fail("Cannot set the permissions of the file", errno);
    }
    w.closeFile(true);
    if (w.failed) return false;
    if (w.mode == Mode::Replace) {
        // rename() swaps the file in one step: whoever opens the target finds the old content or
        // the complete new one.
        const bool renamed = ::rename(w.temp.c_str(), w.target.c_str()) == 0;
        if (!renamed) {
            w.fail("Cannot replace the file", errno);
            ::unlink(w.temp.c_str());
        }
        forgetTemporary(w.temp);
        w.temp.clear();
        if (!renamed) return false;
    }
    return true;
}

void TextWriter::abandon() { m_impl->discardUnfinished(); }

bool TextWriter::failed() const { return m_impl->failed; }
const std::string& TextWriter::error() const { return m_impl->error; }

// Describes the Replace in progress: the identity of the temporary file, which a rename keeps,
// that of the target's folder, and the name it will get there. Empty for Append, after commit or
// abandon, and when either stat fails.
std::optional<TextWriter::Pending> TextWriter::pending() const {
    const Impl& w = *m_impl;
    if (w.fd < 0 || w.mode != Mode::Replace || w.temp.empty()) return std::nullopt;
    struct stat file {
    }, folder{};
    if (::fstat(w.fd, &file) != 0) return std::nullopt;
    if (::stat(folderOf(w.target).c_str(), &folder) != 0) return std::nullopt;
    Pending p;
    p.file = identityOf(file);
    p.folder = identityOf(folder);
    p.targetName = toWindowsName(baseName(w.target));
    return p;
}

}  // namespace kavrel::platform
