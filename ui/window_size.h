// SPDX-License-Identifier: GPL-3.0-or-later
// Windows that open at their size in twips and may be made larger: their controls follow the
// growth, and the size is kept in the settings for the next opening.
#pragma once

#include <QObject>
#include <QRect>
#include <QSize>

#include <string>
#include <vector>

#include "ui_model/window_growth.h"

class QWidget;

namespace kavrel::platform {
class SettingsStore;
}

namespace kavrel::ui {

// Moves and sizes the controls given to follow() as client grows beyond the size it has when the
// layout is made (its opening size, at which every control stays where it was placed).
class GrowthLayout : public QObject {
public:
    explicit GrowthLayout(QWidget* client);
    // The control's place now is its place at the opening size.
    void follow(QWidget* control, ui_model::Growth growth);
    QSize openingSize() const { return m_opening; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
    struct Followed {
        QWidget* control;
        QRect opening;
        ui_model::Growth growth;
    };
    QWidget* m_client;
    QSize m_opening;
    std::vector<Followed> m_controls;
};

// The client size a window opens at: the one kept under Windows/<key> when it is usable and not
// smaller than opening, else opening.
QSize sizeToOpen(const platform::SettingsStore& store, const char* key, QSize opening);
// Keeps a client size under Windows/<key>, unless it is what the window would open at anyway (so
// a window closed at its opening size writes nothing). A store that refuses it is not worth a
// message: the next opening takes the opening size.
void keepSize(platform::SettingsStore& store, const char* key, QSize size, QSize opening);

// The title bar of a dialog that may be made larger: system menu, close box and maximise box.
Qt::WindowFlags resizableDialogFlags();

// A dialog whose client area is width x height twips at its opening and at the least (its
// controls are placed at that size; a GrowthLayout makes them follow a larger one).
void setResizableClientTwips(QWidget* dialog, double width, double height);

}  // namespace kavrel::ui
