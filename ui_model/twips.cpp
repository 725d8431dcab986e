// SPDX-License-Identifier: GPL-3.0-or-later
// Twips to pixels, centring and the about window's button.
#include "ui_model/twips.h"

#include <cmath>

namespace kavrel::ui_model {

int twipsToPixels(double twips, double dpi) { return int(std::lround(twips * dpi / kTwipsPerInch)); }

int fontPixels(double dpi) { return int(std::lround(kFontPoints * dpi / 72.0)); }

Point centredOrigin(int areaLeft, int areaTop, int areaWidth, int areaHeight, int width, int height) {
    return {areaLeft + (areaWidth - width) / 2, areaTop + (areaHeight - height) / 2};
}

Point aboutButtonPlace(int innerWidth, int innerHeight, int buttonWidth, int buttonHeight) {
    return {int(std::lround((innerWidth - buttonWidth) * 0.95)), int(std::lround((innerHeight - buttonHeight) * 0.1))};
}

}  // namespace kavrel::ui_model
