// SPDX-License-Identifier: GPL-3.0-or-later
// Window measures without a toolkit: twips (1440 to the inch) to pixels at a DPI, the windows'
// font, a window centred on its screen, and the about window's button placed on its picture.
#pragma once

namespace kavrel::ui_model {

inline constexpr double kTwipsPerInch = 1440.0;

// "MS Sans Serif" 8.25 pt, the windows' font.
inline constexpr const char* kFontName = "MS Sans Serif";
inline constexpr double kFontPoints = 8.25;

// Pixels for a measure in twips at dots per inch, rounded to the nearest pixel (halves away from
// zero).
int twipsToPixels(double twips, double dpi);

// The font's height in pixels (the em height, without internal leading) at dots per inch.
int fontPixels(double dpi);

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// The top left corner of a window of outer size width x height centred on a screen area:
// left = areaLeft + (areaWidth - width) / 2, top likewise, both rounded down as integer division.
Point centredOrigin(int areaLeft, int areaTop, int areaWidth, int areaHeight, int width, int height);

// The about window's button on its picture: ((inner width - button width) * 0.95, (inner height -
// button height) * 0.1), rounded to the nearest pixel.
Point aboutButtonPlace(int innerWidth, int innerHeight, int buttonWidth, int buttonHeight);

}  // namespace kavrel::ui_model
