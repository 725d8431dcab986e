// SPDX-License-Identifier: GPL-3.0-or-later
// The reversible mapping between host file names (any bytes but '/' and NUL) and the names the
// text formats carry (no '"', no '\', no control byte, valid UTF-8).
#pragma once

#include <string>
#include <string_view>

namespace kavrel::platform {

// Each byte that is '"', '\', a control byte (1-31, 127) or part of an invalid UTF-8 sequence, and
// each byte of a character U+F000-U+F0FF, becomes the character U+F000 + byte.
std::string toWindowsName(std::string_view hostName);

// The inverse of toWindowsName: every U+F000-U+F0FF character becomes its byte again.
std::string toHostName(std::string_view windowsName);

// The same, appended to out (lets a caller reuse one string's capacity).
void appendWindowsName(std::string& out, std::string_view hostName);
void appendHostName(std::string& out, std::string_view windowsName);

}  // namespace kavrel::platform
