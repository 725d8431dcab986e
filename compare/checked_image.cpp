// SPDX-License-Identifier: GPL-3.0-or-later
// The checks of a disk image's lines. Nearly every line is a file line, checked eight bytes at a
// time; one alike to the paired image's line is taken from there.
#include "compare/checked_image.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "core/strings.h"
#include "image/disk_image.h"

namespace kavrel {

namespace {

// A line of a disk image is never longer than this: a header of a path thousands of folders deep.
constexpr std::size_t kLongestImageLine = 16u << 20;

constexpr std::size_t kTimeSize = 16;  // "yyyy/mm/dd hh:mm"

constexpr std::string_view kNoLine = "is no line of a disk image";
constexpr std::string_view kNoName = "holds a name that no file or folder can have";

// Eight bytes of a line as one word whose lowest byte comes first. Where words hold their bytes in
// the other order, the checks go byte by byte.
namespace words {
using Word = std::uint64_t;
constexpr bool kUsable = std::endian::native == std::endian::little;
constexpr Word kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
inline Word load(const char* at) {
    Word w;
    std::memcpy(&w, at, sizeof w);
    return w;
}
// The high bit of every zero byte of w, and maybe of bytes after one: the lowest bit set is exact.
inline Word zeroBytes(Word w) { return (w - kOnes) & ~w & kHighs; }
inline Word bytesEqual(Word w, unsigned char c) { return zeroBytes(w ^ (kOnes * c)); }
inline std::size_t firstMarked(Word marks) { return static_cast<std::size_t>(std::countr_zero(marks)) / 8; }
// Whether the bytes of w under mask are all '0' to '9': high half 3, low half below 10.
inline bool digits(Word w, Word mask) {
    constexpr Word kHighHalves = 0xF0F0F0F0F0F0F0F0u, kLowHalves = 0x0F0F0F0F0F0F0F0Fu;
    return (w & kHighHalves & mask) == (kOnes * 0x30 & mask) &&
           (((w & kLowHalves) + kOnes * 6) & kHighHalves & mask) == 0;
}
}  // namespace words

bool isRoot(std::string_view path) {
    return path.size() == 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
           path[1] == ':' && path[2] == '\\';
}

// The bytes of a name: no '\' or '/' (the scanner maps the bytes that would be), no 0xFF (EndMark),
// and the quote that ends it. Nor is a name empty, "." or "..".
enum class NameByte : unsigned char { Plain, Quote, Never };
constexpr std::array<NameByte, 256> kNameByte = [] {
    std::array<NameByte, 256> bytes{};
    bytes['"'] = NameByte::Quote;
    bytes['\\'] = bytes['/'] = bytes[0xFF] = NameByte::Never;
    return bytes;
}();

bool isDots(std::string_view name) {
    return name[0] == '.' && (name.size() == 1 || (name.size() == 2 && name[1] == '.'));
}

bool isPlainName(std::string_view name) {
    if (name.empty() || isDots(name)) return false;
    for (const char c : name)
        if (kNameByte[static_cast<unsigned char>(c)] != NameByte::Plain) return false;
    return true;
}

// The first byte after a file line's opening quote that is a quote or a byte no name holds; size
// for none.
std::size_t nameEnd(const char* text, std::size_t size) {
    std::size_t at = 1;
    if constexpr (words::kUsable) {
        for (; at + 8 <= size; at += 8) {
            const words::Word w = words::load(text + at);
            const words::Word marks = words::bytesEqual(w, '"') | words::bytesEqual(w, '\\') |
                                      words::bytesEqual(w, '/') | words::zeroBytes(~w);
            if (marks != 0) return at + words::firstMarked(marks);
        }
    }
    while (at < size && kNameByte[static_cast<unsigned char>(text[at])] == NameByte::Plain) ++at;
    return at;
}

// Whether text[from, to) are all decimal digits; eight bytes or more stand in the line from to.
bool allDigits(const char* text, std::size_t from, std::size_t to) {
    if constexpr (words::kUsable) {
        for (; from + 8 <= to; from += 8)
            if (!words::digits(words::load(text + from), ~words::Word{0})) return false;
        return from == to || words::digits(words::load(text + from), ~words::Word{0} >> (8 * (8 - (to - from))));
    }
    for (; from < to; ++from)
        if (text[from] < '0' || text[from] > '9') return false;
    return true;
}

// Whether the length field after a file line's closing quote at close is the decimal form of a
// 64-bit length (no sign, no leading zero) ended by a blank with a time after it.
bool hasLength(const char* text, std::size_t size, std::size_t close) {
    const std::size_t from = close + 2;
    if (from >= size || text[close + 1] != ' ') return false;
    // Mostly the time is "yyyy/mm/dd hh:mm", after the blank that ends the length.
    std::size_t to = size > kTimeSize ? size - kTimeSize - 1 : 0;
    if (to <= from || text[to] != ' ' || !allDigits(text, from, to)) {
        to = from;
        while (to < size && text[to] >= '0' && text[to] <= '9') ++to;
        if (to == from || to + 1 >= size || text[to] != ' ') return false;
    }
    constexpr std::string_view kLargest = "18446744073709551615";
    const std::string_view digits(text + from, to - from);
    if (digits.size() > 1 && digits[0] == '0') return false;
    return digits.size() < kLargest.size() || (digits.size() == kLargest.size() && digits <= kLargest);
}

// compareNoCase of two subfolder names: most differ at a byte that decides it, before any case.
int compareFolderNames(std::string_view a, std::string_view b) {
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t at = 0;
    while (at < shorter && a[at] == b[at]) ++at;
    if (at == shorter) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    const auto ca = static_cast<unsigned char>(lowerAscii(a[at]));
    const auto cb = static_cast<unsigned char>(lowerAscii(b[at]));
    if (ca != cb) return ca < cb ? -1 : 1;
    return compareNoCase(a, b);
}

// compareFileNames of the names a[0, na) and b[0, nb), each followed by its closing quote, and by
// seven bytes more when roomy.
int compareNames(const char* a, std::size_t na, const char* b, std::size_t nb, bool roomy) {
    // The first byte that differs, the closing quote of the shorter name at the latest: before it the
    // names are alike, lowercased too.
    const std::size_t shorter = std::min(na, nb);
    std::size_t at = 0;
    if (words::kUsable && roomy) {
        for (;; at += 8) {
            const words::Word differ = words::load(a + at) ^ words::load(b + at);
            if (differ != 0) {
                at += static_cast<std::size_t>(std::countr_zero(differ)) / 8;
                break;
            }
            if (at + 8 > shorter) return 0;  // alike up to both quotes
        }
    } else {
        while (at <= shorter && a[at] == b[at]) ++at;
    }
    if (at > shorter) return 0;
    const auto ca = static_cast<unsigned char>(lowerAscii(a[at]));
    const auto cb = static_cast<unsigned char>(lowerAscii(b[at]));
    if (ca != cb) return ca < cb ? -1 : 1;
    return compareFileNames(std::string_view(a, na), std::string_view(b, nb));  // letter case alone
}

// One bit of 64 for a subfolder's name, so that most file names need no search among them.
unsigned nameHash(std::string_view name) {
    return (static_cast<unsigned>(name.size()) * 7u + static_cast<unsigned char>(name.back())) & 63u;
}

std::string folders(std::uint64_t n) { return n == 1 ? "1 folder" : std::to_string(n) + " folders"; }

}  // namespace

void CheckedImage::Level::reset(std::size_t length) {
    names.clear();
    ends.clear();
    next = 0;
    pathLength = length;
    hashes = 0;
}

// Whether name is one of the level's subfolders (sorted by compareNoCase).
bool CheckedImage::Level::holds(std::string_view name) const {
    if ((hashes >> nameHash(name) & 1) == 0) return false;
    std::size_t low = 0, high = ends.size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        const int order = compareNoCase(this->name(mid), name);
        if (order == 0) return true;
        if (order < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return false;
}

bool CheckedImage::open(std::string_view name) {
    m_reader.setLineLimit(kLongestImageLine);
    return m_reader.open(name, platform::Reach::OwnFile);
}

bool CheckedImage::read() {
    if (!m_damage.empty()) return false;
    m_checkedFile = false;
    m_header = false;
    if (!m_reader.readLine(m_line)) {
        atEnd();
        return false;
    }
    const std::string_view line = m_line;
    ++m_number;
    if (m_number == 1) {
        if (!line.empty()) return damaged(kNoLine);
        m_expectHeader = true;
        return true;
    }
    if (m_expectHeader) return header(line);
    if (line.empty()) {
        m_expectHeader = true;
        return true;
    }
    if (line[0] != '"') return damaged(kNoLine);
    return isDirLine(line) ? subfolderLine(line) : fileLine(line);
}

void CheckedImage::atEnd() {
    if (m_reader.failed()) {
        if (m_reader.error().rfind("A line is longer", 0) == 0)
            m_damage = "line " + std::to_string(m_number + 1) + " is longer than any line of a disk image";
    } else if (m_number < 2) {
        m_damage = "it holds no folder";
    } else if (!m_reader.lastLineEnded()) {
        m_damage = "its last line is cut short";
    } else if (m_expectHeader) {
        m_damage = "it ends with an empty line";
    } else if (m_headers < m_subfolders + 1) {
        m_damage = "it ends before the sections of " + folders(m_subfolders + 1 - m_headers) + " it lists";
    }
}

bool CheckedImage::damaged(std::string_view what) {
    // A last line without its line end is an image cut short in it.
    m_damage = m_reader.lastLineEnded() ? "line " + std::to_string(m_number) + " " + std::string(what)
                                        : "its last line is cut short";
    return false;
}

// A header: the root's first, then the next folder of the walk.
bool CheckedImage::header(std::string_view line) {
    if (m_number == 2) {
        const std::string_view path = HeaderPath(line);
        if (!isRoot(path)) return damaged(kNoLine);
        m_root.assign(path);
        m_path.assign(path);
        m_depth = 0;
    } else {
        // Directory of "PATH", the path of the next folder of the walk: one that holds no quote and
        // ends in '\'.
        const std::size_t prefix = kHeaderPrefix.size() + 1;
        if (line.size() < prefix + 2 || line.back() != '"' || line.substr(0, kHeaderPrefix.size()) != kHeaderPrefix ||
            line[kHeaderPrefix.size()] != '"')
            return damaged(kNoLine);
        const std::string_view path = line.substr(prefix, line.size() - prefix - 1);
        if (path.substr(0, m_root.size()) != m_root) return damaged("is a section outside " + m_root);
        std::size_t depth = m_depth;
        while (m_levels[depth].next == m_levels[depth].ends.size()) {
            if (depth == 0) return damaged("is the section of a folder that no line lists");
            --depth;
        }
        Level& parent = m_levels[depth];
        const std::string_view name = parent.name(parent.next++);
        if (path.size() != parent.pathLength + name.size() + 1 ||
            path.compare(0, parent.pathLength, m_path, 0, parent.pathLength) != 0 ||
            path.compare(parent.pathLength, name.size(), name) != 0 || path.back() != '\\')
            return damaged(HeaderPath(line).empty() ? kNoLine : "is a section out of order");
        m_path.resize(parent.pathLength);
        m_path.append(name).push_back('\\');
        m_depth = depth + 1;
    }
    if (m_levels.size() <= m_depth) m_levels.resize(m_depth + 1);
    m_levels[m_depth].reset(m_path.size());
    m_files = false;
    m_expectHeader = false;
    m_header = true;
    ++m_headers;
    return true;
}

// "NAME" <DIR>, in the order of (lowercased, exact) names, before the file lines.
bool CheckedImage::subfolderLine(std::string_view line) {
    if (line.size() < 8 || line[line.size() - 7] != '"' || line[line.size() - 6] != ' ') return damaged(kNoLine);
    const std::string_view name = line.substr(1, line.size() - 8);
    if (!isPlainName(name)) return damaged(name.find('"') != std::string_view::npos ? kNoLine : kNoName);
    if (m_files) return damaged("is out of order");
    Level& here = m_levels[m_depth];
    if (!here.ends.empty()) {
        const int order = compareFolderNames(here.name(here.ends.size() - 1), name);
        if (order >= 0) return damaged(order == 0 ? "repeats a name" : "is out of order");
    }
    here.names.append(name);
    here.ends.push_back(static_cast<std::uint32_t>(here.names.size()));
    here.hashes |= std::uint64_t{1} << nameHash(name);
    ++m_subfolders;
    return true;
}

// "NAME" LENGTH TIME, in the order of compareFileNames, no name that a subfolder line has.
bool CheckedImage::fileLine(std::string_view line) {
    const std::uint64_t matchedBefore = m_matched;
    m_matched = 0;
    // In step with the paired image, its current line is alike to this image's line before: not
    // to this one too, but in an image with a name twice.
    const CheckedImage* other = m_other;
    if (other != nullptr && other->m_checkedFile && other->m_matched + 1 != m_number && line == other->m_line) {
        // The paired image's line, checked there: the same bytes pass the same checks, and so does
        // their order after the same line before.
        m_matched = other->m_number;
        if (!m_files || (other->m_ordered && matchedBefore + 1 == other->m_number)) {
            if (m_levels[m_depth].holds(line.substr(1, other->m_lastClose - 1))) return damaged("repeats a name");
            return checkedFile(other->m_lastClose, other->m_lastRoomy);
        }
    }
    const char* text = line.data();
    const std::size_t size = line.size();
    if (text[size - 1] < '0' || text[size - 1] > '9') return damaged(kNoLine);
    const std::size_t close = nameEnd(text, size);
    if (close == size) return damaged(kNoLine);
    if (text[close] != '"') return damaged(kNoName);
    const std::string_view name(text + 1, close - 1);
    if (name.empty() || isDots(name)) return damaged(kNoName);
    if (!hasLength(text, size, close)) return lengthOrLine(line, close);
    // The time makes most lines long enough to compare their names a word at a time.
    const bool roomy = size > close + 8;
    if (m_files) {
        const int order = compareNames(lastName(), m_lastClose - 1, text + 1, close - 1, roomy && m_lastRoomy);
        if (order >= 0) return damaged(order == 0 ? "repeats a name" : "is out of order");
    }
    if (m_levels[m_depth].holds(name)) return damaged("repeats a name");
    return checkedFile(close, roomy);
}

// A file line whose length field is no length (a sign, a leading zero, beyond 64 bits), or which
// has no length field.
bool CheckedImage::lengthOrLine(std::string_view line, std::size_t close) {
    const std::size_t blank = line.find(' ', close + 2);
    const bool field =
        close + 1 < line.size() && line[close + 1] == ' ' && blank != std::string_view::npos && blank + 1 < line.size();
    return damaged(field ? "holds a length that is no number of bytes" : kNoLine);
}

bool CheckedImage::checkedFile(std::size_t close, bool roomy) {
    m_ordered = m_files;
    keepName(close, roomy);
    m_lastClose = close;
    m_lastRoomy = roomy;
    m_files = true;
    m_checkedFile = true;
    return true;
}

// The current file line's name, kept for the order of the next one: of a roomy line, with its
// closing quote and the seven bytes after it, a word at a time; of a long name or a line that is
// not roomy, the rest of the line as a string.
void CheckedImage::keepName(std::size_t close, bool roomy) {
    const char* from = m_line.data() + 1;
    const std::size_t size = close + 7;
    if (words::kUsable && roomy && size <= sizeof m_lastWords) {
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) std::memcpy(m_lastWords + i, from + i, 8);
        std::memcpy(m_lastWords + size - 8, from + size - 8, 8);
        m_lastLong = false;
    } else {
        m_lastString.assign(from, m_line.size() - 1);
        m_lastLong = true;
    }
}

}  // namespace kavrel
