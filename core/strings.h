// SPDX-License-Identifier: GPL-3.0-or-later
// Text helpers shared by the engine: ASCII lowercasing, the sort of string lists, trimming.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h"

namespace kavrel {

using platform::lowerAscii;  // platform/ascii.h
// The text with lowerAscii applied to every byte.
std::string toLower(std::string_view text);

// Orders by lowercased text (ASCII letters only), byte by byte as unsigned; texts whose lowercased
// forms are equal by their exact bytes. <0, 0, >0.
int compareNoCase(std::string_view a, std::string_view b);
// Lowercased comparison only (no tie-break).
int compareLowered(std::string_view a, std::string_view b);

// Sorts list[first..last] (0-based, inclusive) ascending by compareNoCase, using precomputed
// lowercase keys.
void SortStrings(std::vector<std::string>& list, std::size_t first, std::size_t last);
// The whole list.
void SortStrings(std::vector<std::string>& list);

// The first few names of a list and how many more: "C:\A\, C:\B\, C:\C\ and 2 more".
std::string FirstFolders(const std::vector<std::string>& names, std::size_t shown = 3);

// Leading and trailing spaces removed (spaces only, as the name prompt needs).
std::string trimSpaces(std::string_view text);

// The text ending in a full stop: one is added unless it ends in one already (as the system's own
// reasons do on Windows, "Access is denied.").
std::string sentence(std::string text);

// The leading decimal number of a text (blanks skipped, optional sign and fraction), rounded to the
// nearest integer with halves to even; 0 when the text does not start with a number. Saturates to
// the range of long long.
long long leadingNumber(std::string_view text);

}  // namespace kavrel
