// SPDX-License-Identifier: GPL-3.0-or-later
// ASCII letter case: the one case rule of Kavrel, for sort keys, ignore lists, file masks and drive
// letters alike. 'A'-'Z' become 'a'-'z' (lowerAscii), 'a'-'z' become 'A'-'Z' (upperAscii); every
// other byte, UTF-8 included, stays as it is, whatever the locale.
#pragma once

namespace kavrel::platform {

inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
// 'A'-'Z' or 'a'-'z': a drive letter's byte.
inline bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace kavrel::platform
