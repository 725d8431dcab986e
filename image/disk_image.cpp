// SPDX-License-Identifier: GPL-3.0-or-later
// The disk image's line forms and the orders its sections and lines are written in.
#include "image/disk_image.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "core/strings.h"

namespace kavrel {
namespace {

bool isHeaderLine(std::string_view line) { return line.substr(0, kHeaderPrefix.size()) == kHeaderPrefix; }

}  // namespace

void appendHeaderLine(std::string& out, std::string_view folderPath) {
    out.append(kHeaderPrefix).append(1, '"').append(folderPath).append(1, '"');
}

void appendDirLine(std::string& out, std::string_view name) {
    out.append(1, '"').append(name).append("\" ").append(kDirSuffix);
}

namespace {

// Two decimal digits of a value 0..99.
void putTwo(char* at, int v) {
    at[0] = char('0' + v / 10);
    at[1] = char('0' + v % 10);
}

void appendTimestamp(std::string& out, const platform::LocalTime& t) {
    const auto twoDigits = [](int v) { return v >= 0 && v <= 99; };
    if (t.year >= 0 && t.year <= 9999 && twoDigits(t.month) && twoDigits(t.day) && twoDigits(t.hour) &&
        twoDigits(t.minute)) {
        char b[16] = {0, 0, 0, 0, '/', 0, 0, '/', 0, 0, ' ', 0, 0, ':', 0, 0};
        putTwo(b, t.year / 100);
        putTwo(b + 2, t.year % 100);
        putTwo(b + 5, t.month);
        putTwo(b + 8, t.day);
        putTwo(b + 11, t.hour);
        putTwo(b + 14, t.minute);
        out.append(b, sizeof b);
        return;
    }
    // Years beyond four digits (or a damaged time): the same pattern, wider fields.
    char buffer[80];
    const int n =
        std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
    out.append(buffer, static_cast<std::size_t>(std::clamp(n, 0, int(sizeof buffer) - 1)));
}

}  // namespace

void appendFileLine(std::string& out, std::string_view name, std::uint64_t length, const platform::LocalTime& t) {
    out.push_back('"');
    out.append(name);
    out.append("\" ", 2);
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, length).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
    out.push_back(' ');
    appendTimestamp(out, t);
}

std::string_view HeaderPath(std::string_view line) {
    if (!isHeaderLine(line)) return {};
    std::string_view rest = line.substr(kHeaderPrefix.size());
    if (rest.size() < 3 || rest.front() != '"' || rest.back() != '"') return {};
    rest = rest.substr(1, rest.size() - 2);
    if (rest.back() != '\\' || rest.find('"') != std::string_view::npos) return {};
    return rest;
}

std::string_view FileLineName(std::string_view line) {
    if (line.size() < 6 || line[0] != '"') return {};
    const void* quote = std::memchr(line.data() + 1, '"', line.size() - 1);
    if (quote == nullptr) return {};
    const std::size_t close = static_cast<std::size_t>(static_cast<const char*>(quote) - line.data());
    std::size_t i = close + 1;
    if (close == 1 || i >= line.size() || line[i] != ' ') return {};
    const std::size_t digits = ++i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    if (i == digits || i + 1 >= line.size() || line[i] != ' ') return {};
    // A name that reads as the end mark would end its section early.
    const std::string_view name = line.substr(1, close - 1);
    return name == EndMark ? std::string_view() : name;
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
