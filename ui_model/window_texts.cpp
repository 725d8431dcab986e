// SPDX-License-Identifier: GPL-3.0-or-later
// The small windows' texts that are made of numbers.
#include "ui_model/window_texts.h"

namespace kavrel::ui_model {

namespace {

std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n);
    for (int i = int(digits.size()) - 3; i > 0; i -= 3) digits.insert(std::size_t(i), ",");
    return digits;
}

}  // namespace

std::string progressCountText(std::uint64_t folders, std::uint64_t entries) {
    return grouped(folders) + (folders == 1 ? " folder, " : " folders, ") + grouped(entries) +
           (entries == 1 ? " entry listed" : " entries listed");
}

}  // namespace kavrel::ui_model
