// SPDX-License-Identifier: GPL-3.0-or-later
// Host names <-> names the text formats carry: one escape, U+F000 + byte, for every byte that a
// quoted, backslash-separated, CR LF-ended UTF-8 line cannot hold.
#include "platform/name_mapping.h"

#include <cstdint>

#include "platform/utf8.h"

namespace kavrel::platform {
namespace {

// Bytes that are escaped wherever they stand: NUL and the other control bytes, '"', '\', DEL.
constexpr bool isSpecialAscii(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c == 0x7F; }

void appendEscape(std::string& out, unsigned char byte) {
    // U+F000 + byte in UTF-8: EF, 80 | (byte >> 6), 80 | (byte & 3F).
    out.push_back(static_cast<char>(0xEF));
    out.push_back(static_cast<char>(0x80 | (byte >> 6)));
    out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
}

constexpr bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

constexpr bool isEscapeRange(std::uint32_t cp) { return cp >= 0xF000 && cp <= 0xF0FF; }

// Index of the first byte that needs a closer look (not plain printable ASCII), or size().
std::size_t firstNonPlainAscii(std::string_view s) {
    std::size_t i = 0;
    for (; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80 || isSpecialAscii(c)) break;
    }
    return i;
}

}  // namespace

void appendWindowsName(std::string& out, std::string_view hostName) {
    std::size_t i = firstNonPlainAscii(hostName);
    out.append(hostName.data(), i);
    while (i < hostName.size()) {
        const auto c = static_cast<unsigned char>(hostName[i]);
        if (c < 0x80) {
            if (isSpecialAscii(c))
                appendEscape(out, c);
            else
                out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        std::uint32_t cp = 0;
        const std::size_t n = utf8Sequence(hostName, i, cp);
        if (n == 0) {
            appendEscape(out, c);  // the following bytes are looked at on their own
            ++i;
        } else if (isEscapeRange(cp)) {
            for (std::size_t k = 0; k < n; ++k) appendEscape(out, static_cast<unsigned char>(hostName[i + k]));
            i += n;
        } else {
            out.append(hostName.data() + i, n);
            i += n;
        }
    }
}

std::string toWindowsName(std::string_view hostName) {
    std::string out;
    out.reserve(hostName.size());
    appendWindowsName(out, hostName);
    return out;
}

void appendHostName(std::string& out, std::string_view windowsName) {
    std::size_t i = 0;
    const std::size_t n = windowsName.size();
    while (i < n) {
        const void* hit = std::char_traits<char>::find(windowsName.data() + i, n - i, '\xEF');
        const std::size_t at = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - windowsName.data()) : n;
        out.append(windowsName.data() + i, at - i);
        i = at;
        if (i >= n) break;
        if (i + 2 < n) {
            const auto b1 = static_cast<unsigned char>(windowsName[i + 1]);
            const auto b2 = static_cast<unsigned char>(windowsName[i + 2]);
            if (b1 >= 0x80 && b1 <= 0x83 && isContinuation(b2)) {
                out.push_back(static_cast<char>(((b1 & 0x03) << 6) | (b2 & 0x3F)));
                i += 3;
                continue;
            }
        }
        out.push_back(windowsName[i]);
        ++i;
    }
}

std::string toHostName(std::string_view windowsName) {
    std::string out;
    out.reserve(windowsName.size());
    appendHostName(out, windowsName);
    return out;
}

}  // namespace kavrel::platform
