// SPDX-License-Identifier: GPL-3.0-or-later
// Controls that follow their window's growth, and the kept sizes.
#include "ui_model/window_growth.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kavrel::ui_model {

namespace {

int share(double fraction, int growth) { return int(std::lround(fraction * std::max(growth, 0))); }

// A whole number of 1 to 5 digits, nothing else.
std::optional<int> measure(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

Rect grown(const Rect& opening, const Growth& growth, int dx, int dy) {
    const int left = opening.left + share(growth.moveX, dx);
    const int right = opening.left + opening.width + share(growth.moveX + growth.growX, dx);
    const int top = opening.top + share(growth.moveY, dy);
    const int bottom = opening.top + opening.height + share(growth.moveY + growth.growY, dy);
    return {left, top, right - left, bottom - top};
}

Size sizeToOpen(std::string_view kept, const Size& opening) {
    const std::size_t x = kept.find('x');
    if (x == std::string_view::npos) return opening;
    const auto width = measure(kept.substr(0, x));
    const auto height = measure(kept.substr(x + 1));
    if (!width || !height || *width > 10000 || *height > 10000) return opening;
    if (*width < opening.width || *height < opening.height) return opening;
    return {*width, *height};
}

std::string sizeText(const Size& size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

}  // namespace kavrel::ui_model
