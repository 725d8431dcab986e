// SPDX-License-Identifier: GPL-3.0-or-later
// Twips to pixels, placement in twips, the windows' font and centring.
#include "ui/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace kavrel::ui {

namespace {

double dpiX() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}
double dpiY() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

}  // namespace

double twipsToPixelsXF(double twips) { return twips * dpiX() / kTwipsPerInch; }
double twipsToPixelsYF(double twips) { return twips * dpiY() / kTwipsPerInch; }
int twipsToPixelsX(double twips) { return int(std::lround(twipsToPixelsXF(twips))); }
int twipsToPixelsY(double twips) { return int(std::lround(twipsToPixelsYF(twips))); }

void placeTwips(QWidget* widget, double left, double top, double width, double height) {
    widget->setGeometry(twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width),
                        twipsToPixelsY(height));
}

void setFixedClientTwips(QWidget* window, double width, double height) {
    window->setFixedSize(twipsToPixelsX(width), twipsToPixelsY(height));
}

QFont kavrelFont(bool bold) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    font.setStyleHint(QFont::SansSerif);
    font.setBold(bold);
    return font;
}

void centreOnScreen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    // The frame is known only once the window system has decorated the window; before that the
    // outer size is the client size.
    QSize outer = window->frameGeometry().size();
    if (!window->testAttribute(Qt::WA_WState_Created) || outer.isEmpty()) outer = window->size();
    window->move(area.x() + (area.width() - outer.width()) / 2,
                 area.y() + (area.height() - outer.height()) / 2);
}

}  // namespace kavrel::ui
