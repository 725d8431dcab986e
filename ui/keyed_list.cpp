// SPDX-License-Identifier: GPL-3.0-or-later
// The lists' single selection and their key reports.
#include "ui/keyed_list.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QToolTip>

#include <algorithm>

#include "ui_model/list_rules.h"

namespace kavrel::ui {

// Turns Qt keys into Windows key codes and builds the list's key handling, selection and tips on
// them. A key press is reported through keyDown first, may then select a starting row, and
// otherwise goes on to QListWidget. The selection is read from the selected items, not the current
// row, because a row can be current without being selected.
int windowsKeyCode(const QKeyEvent& event) {
    const int key = event.key();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return kKeyEnter;
    case Qt::Key_Delete: return kKeyDelete;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    default: break;
    }
    // Keypad digits carry the same Qt keys, so either 7 gives 48 + 7 = 55.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return 48 + (key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 65 + (key - Qt::Key_A);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return 112 + (key - Qt::Key_F1);
    return 0;
}

KeyedList::KeyedList(QWidget* parent) : QListWidget(parent) { setSelectionMode(QAbstractItemView::SingleSelection); }

int KeyedList::selectedIndex() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

void KeyedList::setSelectedIndex(int index) {
    if (index < 0 || index >= count()) {
        clearSelection();
        // Clearing the selection alone would leave the old row current, and the next arrow key
        // would move from there.
        setCurrentRow(-1);
        return;
    }
    setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

bool selectOnFirstMove(QAbstractItemView& view, int rows, int selected, const QKeyEvent& event) {
    const int row = ui_model::rowForFirstMove(windowsKeyCode(event), selected, rows);
    if (row < 0) return false;
    view.setCurrentIndex(view.model()->index(row, 0));
    return true;
}

void KeyedList::keyPressEvent(QKeyEvent* event) {
    // Receivers run inside the emit and may delete or refill the list, so members are touched, and
    // the count and selection read, only after the check.
    QPointer<KeyedList> self(this);
    emit keyDown(windowsKeyCode(*event));
    if (!self) return;
    // The list's focus makes its first row current without selecting it, so a first Down would
    // move past it.
    if (selectOnFirstMove(*this, count(), selectedIndex(), *event)) return;
    QListWidget::keyPressEvent(event);
}

QString KeyedList::tipAt(const QPoint& at) const {
    const QListWidgetItem* entry = itemAt(at);
    if (!entry) return {};
    const QRect rect = visualItemRect(entry);
    // An entry scrolled left has a negative left edge, which must not add room: with a viewport of
    // 200, left 10 gives 186 and left -30 gives 196.
    const int room = viewport()->width() - std::max(rect.left(), 0) - 4;
    return fontMetrics().horizontalAdvance(entry->text()) > room ? entry->text() : QString();
}

bool KeyedList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = tipAt(help->pos());
        if (!tip.isEmpty()) {
            // A non-empty tip means an entry lies at this point; passing its rectangle hides the
            // tip once the mouse leaves that entry.
            QToolTip::showText(help->globalPos(), tip, viewport(), visualItemRect(itemAt(help->pos())));
            return true;
        }
    }
    return QListWidget::viewportEvent(event);
}

}  // namespace kavrel::ui
