// SPDX-License-Identifier: GPL-3.0-or-later
// An image read a section at a time through the parsers of image/disk_image.h, as the merge reads
// it: for tests and the fuzz checks that compare that reading with a reference.
#pragma once

#include <string>
#include <string_view>

#include "compare/ignore_lists.h"
#include "image/disk_image.h"
#include "platform/text_file.h"

namespace kavrel::test {

// The path of the next well-formed header whose folder is not ignored; EndMark at the end of the
// image.
inline std::string NextDirHeader(platform::TextReader& image, const IgnoreLists& ignore) {
    std::string line;
    while (image.readLine(line)) {
        const std::string_view path = HeaderPath(line);
        if (!path.empty() && !ignore.IsIgnoredFolder(path)) return std::string(path);
    }
    return EndMark;
}

// The next well-formed file line of the current section; EndMark at its end (an empty line) or
// the image's.
inline std::string NextFileLine(platform::TextReader& image) {
    std::string line;
    while (image.readLine(line)) {
        if (line.empty()) return EndMark;
        if (!isDirLine(line) && !FileLineName(line).empty()) return line;
    }
    return EndMark;
}

}  // namespace kavrel::test
