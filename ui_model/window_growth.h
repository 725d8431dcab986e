// SPDX-License-Identifier: GPL-3.0-or-later
// Windows that the user may make larger than their opening size, without a toolkit: where each
// control goes as the window grows, and the size a window keeps in the settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavrel::ui_model {

// How a control follows its window's growth: its left edge moves by moveX of the growth in width
// and its right edge by moveX + growX of it; likewise for the top and bottom edges with the growth
// in height. Fractions of the window's growth, measured from the opening size, whatever the
// control's container (a control in a frame moves with the frame too).
struct Growth {
    double moveX = 0, moveY = 0, growX = 0, growY = 0;
};

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// The control's place when its window is dx and dy pixels larger than at its opening size (never
// smaller: a negative growth counts as none). Edges are rounded one by one, so that two controls
// whose edges follow the same fraction stay side by side.
Rect grown(const Rect& opening, const Growth& growth, int dx, int dy);

struct Size {
    int width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

// The size a window opens at: the one kept under Windows/<key> ("WIDTHxHEIGHT", the client area
// in pixels) when it is one and at least the opening size in both measures (at most 10000), else
// the opening size.
Size sizeToOpen(std::string_view kept, const Size& opening);
// "640x480".
std::string sizeText(const Size& size);

// The section the windows keep their sizes in.
inline constexpr const char* kWindowSizeSection = "Windows";

}  // namespace kavrel::ui_model
