// SPDX-License-Identifier: GPL-3.0-or-later
// Window measures: twips (1440 to the inch) to pixels at the screen's logical DPI, placing controls
// in twips, the windows' font, and centring a window on its screen.
#pragma once

#include <QFont>

#include <functional>

#include "ui_model/twips.h"

class QLabel;
class QWidget;

namespace kavrel::ui {

using ui_model::kTwipsPerInch;

// Pixels for a horizontal or vertical measure in twips, rounded to the nearest pixel, at the
// logical DPI of the primary screen (96 when there is no screen).
int twipsToPixelsX(double twips);
int twipsToPixelsY(double twips);

// Moves and sizes a control inside its parent: left, top, width x height in twips.
void placeTwips(QWidget* widget, double left, double top, double width, double height);

// Gives a window a fixed client area of width x height twips (it cannot be resized).
void setFixedClientTwips(QWidget* window, double width, double height);

// "MS Sans Serif" 8.25 pt, the windows' font; the system substitutes its sans font where it lacks it.
QFont kavrelFont(bool bold = false);

// Narrows the widget's font, its stretch from 95 % down to 75 % in steps of 5, until fits() holds
// with the font the widget then has; the point size stays.
void narrowFontUntil(QWidget* widget, const std::function<bool()>& fits);

// Where the system's substitute for "MS Sans Serif" is wider than the original, a label's fixed
// text may not fit its fixed box. Narrows the label's font (its stretch, down to 75 %) until the
// text fits the label's width, and, when word-wrapped, its height; the point size stays. Call it
// after the label has its text, font and geometry.
void narrowToFit(QLabel* label);

// Centres a top-level window on its screen with its outer size (frame included):
// left = (screen width - window width) / 2, top = (screen height - window height) / 2.
void centreOnScreen(QWidget* window);

// Centres the window once more when it is first shown, and again when, in the moments after, the
// window system puts a frame of another size around it (a window manager decorates a window only
// once it is shown); later showings leave it where it is. Centre the window with centreOnScreen
// before it is first shown too: a dialog that has not been placed is placed by Qt when it is shown,
// which asks the window system for the frame before there is one, and that answer can stay.
void centreWhenFirstShown(QWidget* window);

}  // namespace kavrel::ui
