// SPDX-License-Identifier: GPL-3.0-or-later
// The one test of UTF-8 that host names, log names and reports share: which bytes form a
// character, and which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kavrel::platform {

// The length of the valid UTF-8 sequence at text[i] (a byte of 0x80 or above), its character in
// codePoint; 0 when the bytes there form none (overlong forms, surrogates and values above
// U+10FFFF are invalid, as is a sequence cut off by the end of text).
inline std::size_t utf8Sequence(std::string_view text, std::size_t i, std::uint32_t& codePoint) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const auto continues = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    const unsigned char c = at(i);
    const std::size_t left = text.size() - i;
    if (c >= 0xC2 && c <= 0xDF) {
        if (left < 2 || !continues(at(i + 1))) return 0;
        codePoint = ((c & 0x1Fu) << 6) | (at(i + 1) & 0x3Fu);
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3) return 0;
        const unsigned char c1 = at(i + 1), c2 = at(i + 2);
        if (!continues(c1) || !continues(c2)) return 0;
        if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
        if (c == 0xED && c1 > 0x9F) return 0;  // surrogate
        codePoint = ((c & 0x0Fu) << 12) | ((c1 & 0x3Fu) << 6) | (c2 & 0x3Fu);
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4) return 0;
        const unsigned char c1 = at(i + 1), c2 = at(i + 2), c3 = at(i + 3);
        if (!continues(c1) || !continues(c2) || !continues(c3)) return 0;
        if (c == 0xF0 && c1 < 0x90) return 0;  // overlong
        if (c == 0xF4 && c1 > 0x8F) return 0;  // above U+10FFFF
        codePoint = ((c & 0x07u) << 18) | ((c1 & 0x3Fu) << 12) | ((c2 & 0x3Fu) << 6) | (c3 & 0x3Fu);
        return 4;
    }
    return 0;
}

}  // namespace kavrel::platform
