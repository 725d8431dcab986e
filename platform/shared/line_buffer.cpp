// SPDX-License-Identifier: GPL-3.0-or-later
// Lines of a buffered file: the same on every system.
#include "platform/line_buffer.h"

#include <cstring>

namespace kavrel::platform {

// Splits buffered bytes into lines, with fill() asked for more whenever begin meets end. A line
// that lies whole in the buffer is handed out as a view into it; one that spans fills is gathered
// in pieces and the view points there, so it holds only until the next read. restart() clears what
// an earlier input left behind but keeps lineLimit.
void LineBuffer::restart() {
    begin = end = 0;
    eof = false;
    skipLineFeed = false;
    unterminated = false;
    failed = false;
    error.clear();
}

bool LineBuffer::readLine(std::string& line) {
    std::string_view view;
    if (!readLine(view)) return false;
    line.assign(view.data(), view.size());
    return true;
}

bool LineBuffer::readLine(std::string_view& line) {
    bool started = false;  // the line's first pieces are in pieces
    for (;;) {
        if (begin == end && !fill()) {
            if (started) {
                unterminated = true;
                line = pieces;
            }
            return started && !failed;
        }
        // The last line ended at a CR that was the buffer's final byte. With "ab\r" and then
        // "\ncd", the LF is dropped here, or it would count as an empty line between "ab" and
        // "cd".
        if (skipLineFeed) {
            skipLineFeed = false;
            if (buffer[begin] == '\n') {
                ++begin;
                continue;
            }
        }
        const char* start = buffer.get() + begin;
        const std::size_t available = end - begin;
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', available));
        const std::size_t span = lf ? static_cast<std::size_t>(lf - start) : available;
        // Looks for a CR only before the LF, so that the earlier of the two ends the line.
        const char* cr = static_cast<const char*>(std::memchr(start, '\r', span));
        const char* stop = cr ? cr : lf;
        if (!stop) {
            // No line end in the buffer: keep the piece and read on.
            if (started)
                pieces.append(start, available);
            else
                pieces.assign(start, available);
            started = true;
            begin = end;
            // A limit of 0 means none.
            if (lineLimit && pieces.size() > lineLimit) {
                failed = true;
                error = "A line is longer than " + std::to_string(lineLimit) + " bytes";
                eof = true;
                return false;
            }
            continue;
        }
        const std::size_t length = static_cast<std::size_t>(stop - start);
        if (started) {
            pieces.append(start, length);
            line = pieces;
        } else {
            line = std::string_view(start, length);
        }
        begin += length + 1;
        if (stop == cr) {
            if (begin < end) {
                if (buffer[begin] == '\n') ++begin;
            } else {
                // Filling the buffer now to look for the LF could overwrite the line just handed
                // out, so the next call checks.
                skipLineFeed = true;
            }
        }
        return true;
    }
}

}  // namespace kavrel::platform
