// SPDX-License-Identifier: GPL-3.0-or-later
// Text files read line by line, written anew (all or nothing) and appended to. Lines are byte
// strings; every line written ends with CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace kavrel::platform {

// Reads a text file line by line. A line ends at LF, at CR LF or at a lone CR; a last line without
// a line end is a line too; an empty file has no lines.
class TextReader {
public:
    // Bytes read from the file at a time. Few enough that the lines are still in the processor's
    // cache when they are split after the system's copy: with 512 KiB the merge of two disk images
    // took a fifth longer.
    static constexpr std::size_t kBufferSize = 64 * 1024;

    TextReader();
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // False when the file cannot be opened or is no regular file (a pipe, a device, a folder), and
    // with Reach::OwnFile when it is no file of Kavrel's own (isOwnFile); error() tells why.
    [[nodiscard]] bool open(std::string_view path, Reach reach = Reach::AnyFile);
    // Next line without its line end. False at the end of the file or on a read error
    // (failed() tells them apart).
    [[nodiscard]] bool readLine(std::string& line);
    // The same without a copy: the line stands until the next read or close.
    [[nodiscard]] bool readLine(std::string_view& line);
    // A line longer than limit bytes fails the reader ("A line is longer than ..."): a file that
    // should hold lines of bounded length is not read whole into memory when it holds none.
    void setLineLimit(std::size_t limit);
    // After the last line: true when it ended with a line end (or the file was empty).
    bool lastLineEnded() const;
    bool failed() const;
    const std::string& error() const;
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Writes a text file. In Replace mode the text goes to a temporary file beside the target, and
// commit() renames it into place: a file that could not be written whole never stands under the
// target's name, and the former file stays until then. Append mode writes in place.
class TextWriter {
public:
    // Bytes gathered before they are written to the file.
    static constexpr std::size_t kBufferSize = 512 * 1024;

    enum class Mode { Replace, Append };
    // Who may read the file: everyone the user's file creation mask lets (Shared), or its owner alone.
    enum class Access { Shared, OwnerOnly };
    TextWriter();
    ~TextWriter();  // an uncommitted Replace removes its temporary file
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    // creation: who may read the file while it is written (a Replace's temporary file); it keeps
    // that access unless setAccess says otherwise before commit().
    [[nodiscard]] bool open(std::string_view path, Mode mode = Mode::Replace, Access creation = Access::Shared);
    // The access the file gets when it is committed.
    void setAccess(Access access);
    // Bytes written since open; rewind(position) takes back every byte written after it (a block
    // that could not be written whole). False when that failed; the writer has then failed.
    std::uint64_t position() const;
    [[nodiscard]] bool rewind(std::uint64_t position);
    // One write: the text, then CR LF.
    void writeLine(std::string_view text);
    // Raw bytes, no line end added.
    void write(std::string_view bytes);
    // Flushes and closes; in Replace mode renames into place. False when any write failed (error()
    // tells why); the temporary file is then removed and the target left as it was.
    [[nodiscard]] bool commit();
    // Discards an unfinished Replace (the target is left as it was).
    void abandon();
    bool failed() const;
    const std::string& error() const;

    // While a Replace is open: the temporary file being written, the folder it and the target
    // stand in, and the target's name in that folder (Windows form).
    struct Pending {
        FileIdentity file;
        FileIdentity folder;
        std::string targetName;
    };
    std::optional<Pending> pending() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kavrel::platform
