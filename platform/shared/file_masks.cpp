// SPDX-License-Identifier: GPL-3.0-or-later
// Wildcard masks as Windows matches them, and the name form of the temporary files that whole-or-
// nothing writes leave behind when cut off. The same on every system.
#include "platform/file_system.h"

#include "platform/ascii.h"
#include "platform/temporary_name.h"

namespace kavrel::platform {

namespace {

std::string temporaryStem(std::string_view name) {
    // The longest name a folder entry may have on the file systems Kavrel meets.
    constexpr std::size_t kNameMax = 255;
    constexpr std::size_t kRoom = kNameMax - 2 - kTemporaryRandomLength - kTemporaryEnd.size();
    if (name.size() <= kRoom) return std::string(name);
    // The end of the name stays ("x.log"), so that the masks of temporaryFileMask still match.
    const std::size_t dot = name.rfind('.');
    const std::size_t extension = dot != std::string_view::npos && name.size() - dot <= 16 ? name.size() - dot : 0;
    return std::string(name.substr(0, kRoom - extension)) + std::string(name.substr(name.size() - extension));
}

}  // namespace

std::string temporaryName(std::string_view targetName, std::string_view random) {
    return "." + temporaryStem(targetName) + "." + std::string(random) + std::string(kTemporaryEnd);
}

std::string temporaryFileMask(std::string_view nameMask) {
    return "." + std::string(nameMask) + "." + std::string(kTemporaryRandomLength, '?') + std::string(kTemporaryEnd);
}

namespace {

// Bytes of the UTF-8 character that starts at s[i] (1 for a stray byte).
std::size_t charLength(std::string_view s, std::size_t i) {
    std::size_t n = 1;
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
    return n;
}

// '*' any run of characters, '?' one character, everything else itself without regard to ASCII case.
bool globMatch(std::string_view name, std::string_view mask) {
    std::size_t n = 0, m = 0;
    std::size_t starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && mask[m] == '?') {
            n += charLength(name, n);
            ++m;
        } else if (m < mask.size() && lowerAscii(mask[m]) == lowerAscii(name[n])) {
            ++n;
            ++m;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            starName += charLength(name, starName);
            n = starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

}  // namespace

bool matchesMask(std::string_view name, std::string_view mask) {
    if (mask.empty()) return false;
    if (mask == "*" || mask == "*.*") return true;
    if (globMatch(name, mask)) return true;
    // As on Windows, an extension of "*" also matches no extension ("README" matches "READ*.*"),
    // and a mask ending in "." matches names without an extension.
    if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" && globMatch(name, mask.substr(0, mask.size() - 2)))
        return true;
    if (mask.back() == '.' && name.find('.') == std::string_view::npos &&
        globMatch(name, mask.substr(0, mask.size() - 1)))
        return true;
    return false;
}

}  // namespace kavrel::platform
