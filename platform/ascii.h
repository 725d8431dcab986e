// SPDX-License-Identifier: GPL-3.0-or-later
// ASCII letter case: the one lowercasing rule of Kavrel, for sort keys, ignore lists and file
// masks alike. 'A'-'Z' become 'a'-'z'; every other byte, UTF-8 included, stays as it is.
#pragma once

namespace kavrel::platform {

inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace kavrel::platform
