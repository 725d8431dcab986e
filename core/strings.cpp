// SPDX-License-Identifier: GPL-3.0-or-later
// Text helpers shared by the engine.
#include "core/strings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace kavrel {

// Works on a copy and changes bytes in place, so the result has the length of the text.
// SortStrings builds its keys with it, and compareLowered applies the same lowerAscii byte by byte
// without allocating.
std::string toLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

int compareLowered(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Cast to unsigned, so that bytes from 0x80 up sort after ASCII even where char is signed,
        // as they do in the key comparison of SortStrings.
        const auto ca = static_cast<unsigned char>(lowerAscii(a[i]));
        const auto cb = static_cast<unsigned char>(lowerAscii(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // The common part is equal here, so the shorter text comes first: "ab" before "ABC".
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Gives 0 only for identical bytes: "A" and "a" tie when lowercased, then 0x41 < 0x61 gives -1.
int compareNoCase(std::string_view a, std::string_view b) {
    if (int c = compareLowered(a, b); c != 0) return c;
    // std::string_view::compare works on char traits, which compare as unsigned char.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void SortStrings(std::vector<std::string>& list, std::size_t first, std::size_t last) {
    if (first >= list.size() || last <= first) return;
    // An end past the list is cut back: with 5 strings, 1..9 becomes 1..4 and n is 4.
    last = std::min(last, list.size() - 1);
    const std::size_t n = last - first + 1;
    // Sort an index by precomputed lowercase keys, then move the strings into place once.
    std::vector<std::string> keys(n);
    for (std::size_t i = 0; i < n; ++i) keys[i] = toLower(list[first + i]);
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Must give the order of compareNoCase. The sort is not stable, which does not show, since
    // strings that still tie are identical.
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        if (int c = keys[x].compare(keys[y]); c != 0) return c < 0;
        return list[first + x] < list[first + y];
    });
    std::vector<std::string> sorted(n);
    // order[i] is the offset of the string that belongs at place i. Moving straight into list
    // would overwrite strings not yet moved.
    for (std::size_t i = 0; i < n; ++i) sorted[i] = std::move(list[first + order[i]]);
    for (std::size_t i = 0; i < n; ++i) list[first + i] = std::move(sorted[i]);
}

void SortStrings(std::vector<std::string>& list) {
    if (!list.empty()) SortStrings(list, 0, list.size() - 1);
}

std::string trimSpaces(std::string_view text) {
    const auto b = text.find_first_not_of(' ');
    // Empty or all spaces; substr would throw on npos.
    if (b == std::string_view::npos) return {};
    const auto e = text.find_last_not_of(' ');
    return std::string(text.substr(b, e - b + 1));
}

std::string sentence(std::string text) {
    if (text.empty() || text.back() != '.') text += '.';
    return text;
}

long long leadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long double value = 0;
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        digits = true;
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        long double scale = 0.1L;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value += (text[i] - '0') * scale;
            scale /= 10;
            digits = true;
            ++i;
        }
    }
    // Reached without digits by "", "-" or "."; ".5" and "5." both count as numbers.
    if (!digits) return 0;
    if (negative) value = -value;
    // Rounds after the sign is applied: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2.
    const long double rounded = std::nearbyint(value);  // default rounding: halves to even
    constexpr auto hi = static_cast<long double>(std::numeric_limits<long long>::max());
    constexpr auto lo = static_cast<long double>(std::numeric_limits<long long>::min());
    // Checked before the cast, which is undefined for values out of range.
    if (rounded >= hi) return std::numeric_limits<long long>::max();
    if (rounded <= lo) return std::numeric_limits<long long>::min();
    return static_cast<long long>(rounded);
}

std::string FirstFolders(const std::vector<std::string>& names, std::size_t shown) {
    std::string text;
    // With 5 names and shown 3, three are listed and " and 2 more" follows.
    const std::size_t listed = std::min(shown, names.size());
    for (std::size_t i = 0; i < listed; ++i) text += (i == 0 ? "" : ", ") + names[i];
    if (names.size() > listed) text += " and " + std::to_string(names.size() - listed) + " more";
    return text;
}

}  // namespace kavrel
