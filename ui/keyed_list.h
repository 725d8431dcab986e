// SPDX-License-Identifier: GPL-3.0-or-later
// The list that the windows' lists are made from: one entry selected at most, and every key that
// goes down in it reported by its Windows key code.
#pragma once

#include <QListWidget>

#include "ui_model/list_rules.h"

class QKeyEvent;

namespace kavrel::ui {

// The Windows key codes that the windows act on.
inline constexpr int kKeyEnter = ui_model::kKeyEnter;
inline constexpr int kKeyDelete = ui_model::kKeyDelete;

// The Windows key code of a key event: 13 Enter (either key), 46 Delete, 27 Esc, 8 Backspace,
// 9 Tab, 32 Space, 33-40 page/end/home/arrows, 45 Insert, 48-57 digits, 65-90 letters, 112-123
// F1-F12. Shift, Ctrl and Alt are not looked at. 0 for a key without a code here.
int windowsKeyCode(const QKeyEvent& event);

// Selects the row that a moving key gives while nothing is selected (ui_model::rowForFirstMove):
// true when it did, and the key is then taken.
bool selectOnFirstMove(QAbstractItemView& view, int rows, int selected, const QKeyEvent& event);

class KeyedList : public QListWidget {
    Q_OBJECT
public:
    explicit KeyedList(QWidget* parent = nullptr);

    // The selected position, -1 for none.
    int selectedIndex() const;
    // Selects a position; -1 (or one out of range) leaves nothing selected.
    void setSelectedIndex(int index);

    // The tip of the entry at a point of the viewport: the entry's whole text when the list is too
    // narrow to show it, else empty (the list's own tip is shown then).
    QString tipAt(const QPoint& at) const;

signals:
    // A key went down in the list (Windows key code); the list then handles the key as usual
    // (the key is not consumed), unless a receiver of the signal deleted the list.
    void keyDown(int keyCode);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
};

}  // namespace kavrel::ui
