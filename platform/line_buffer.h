// SPDX-License-Identifier: GPL-3.0-or-later
// The half of TextReader that needs no system calls: the file's bytes split into lines that end in
// LF, CR LF or a lone CR, over a buffer that each system's reader fills. Shared by both systems.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kavrel::platform {

class LineBuffer {
public:
    virtual ~LineBuffer() = default;

    // The next line without its end into line. False at the end of the file, on a read error or on
    // a line longer than lineLimit (failed() tells the two last apart).
    [[nodiscard]] bool readLine(std::string& line);
    // The same without a copy: line stands in the buffer (or, for a line that a refill cut in two,
    // in a string of the reader's) until the next read.
    [[nodiscard]] bool readLine(std::string_view& line);

protected:
    // Forgets what was read and any failure, for a file opened anew.
    void restart();

    // Refills buffer[0, end) once, with begin = 0; false at the end of the file or on an error
    // (which sets failed, error and eof).
    virtual bool fill() = 0;

public:
    std::unique_ptr<char[]> buffer;
    std::size_t begin = 0, end = 0;  // unread bytes
    bool eof = false;
    bool skipLineFeed = false;  // the last line ended with CR at the end of the buffer
    bool unterminated = false;  // the last line read had no line end
    std::size_t lineLimit = 0;  // 0: none
    bool failed = false;
    std::string error;
    std::string pieces;  // a line that a refill cut in two, put together
};

}  // namespace kavrel::platform
