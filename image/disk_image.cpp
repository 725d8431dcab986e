// SPDX-License-Identifier: GPL-3.0-or-later
// The disk image's line forms and the orders its sections and lines are written in.
#include "image/disk_image.h"

#include <cstdio>

#include "core/strings.h"

namespace kavrel {

std::string_view QuotedName(std::string_view line) {
    const auto first = line.find('"');
    if (first == std::string_view::npos) return line;
    const auto second = line.find('"', first + 1);
    if (second == std::string_view::npos) return line;
    return line.substr(first + 1, second - first - 1);
}

std::string DirKey(std::string_view path) {
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    return toLower(path);
}

std::string HeaderLine(std::string_view folderPath) {
    std::string line;
    line.reserve(kHeaderPrefix.size() + folderPath.size() + 2);
    line.append(kHeaderPrefix).append(1, '"').append(folderPath).append(1, '"');
    return line;
}

std::string DirLine(std::string_view name) {
    std::string line;
    line.reserve(name.size() + 8);
    line.append(1, '"').append(name).append("\" ").append(kDirSuffix);
    return line;
}

std::string FormatTimestamp(const platform::LocalTime& t) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute);
    return buffer;
}

std::string FileLine(std::string_view name, std::uint64_t length, const platform::LocalTime& t) {
    char tail[64];
    const int n = std::snprintf(tail, sizeof tail, " %llu %04d/%02d/%02d %02d:%02d",
                                static_cast<unsigned long long>(length), t.year, t.month, t.day,
                                t.hour, t.minute);
    std::string line;
    line.reserve(name.size() + 2 + static_cast<std::size_t>(n));
    line.append(1, '"').append(name).append(1, '"').append(tail, static_cast<std::size_t>(n));
    return line;
}

bool isHeaderLine(std::string_view line) { return line.substr(0, kHeaderPrefix.size()) == kHeaderPrefix; }

bool isDirLine(std::string_view line) {
    return line.size() >= kDirSuffix.size() && line.substr(line.size() - kDirSuffix.size()) == kDirSuffix;
}

namespace {

// Splits off the next component of a folder path ("C:\A\B\" gives "C:", "A", "B").
std::string_view nextComponent(std::string_view& rest) {
    const auto cut = rest.find('\\');
    std::string_view part = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    return part;
}

}  // namespace

int compareFolderPaths(std::string_view a, std::string_view b) {
    const bool endA = isEndMark(a), endB = isEndMark(b);
    if (endA || endB) return endA == endB ? 0 : (endA ? 1 : -1);
    if (!a.empty() && a.back() == '\\') a.remove_suffix(1);
    if (!b.empty() && b.back() == '\\') b.remove_suffix(1);
    while (true) {
        // A folder comes before the folders below it.
        if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
        const std::string_view ca = nextComponent(a), cb = nextComponent(b);
        if (int c = compareNoCase(ca, cb); c != 0) return c;
    }
}

int compareFileNames(std::string_view a, std::string_view b) {
    const bool endA = isEndMark(a), endB = isEndMark(b);
    if (endA || endB) return endA == endB ? 0 : (endA ? 1 : -1);
    // As the names stand in their lines: each followed by its closing quote.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i <= n; ++i) {
        const auto ca = static_cast<unsigned char>(i < a.size() ? lowerAscii(a[i]) : '"');
        const auto cb = static_cast<unsigned char>(i < b.size() ? lowerAscii(b[i]) : '"');
        if (ca != cb) return ca < cb ? -1 : 1;
        if (i == a.size() || i == b.size()) break;
    }
    if (a.size() != b.size()) {
        // Equal up to the shorter name's closing quote: only possible when the longer name has a
        // '"' there, which names never hold.
        return a.size() < b.size() ? -1 : 1;
    }
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace kavrel
