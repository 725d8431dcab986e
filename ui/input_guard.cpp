// SPDX-License-Identifier: GPL-3.0-or-later
// Input dropped while an operation runs.
#include "ui/input_guard.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include "ui/progress_window.h"
#include "ui_model/input_rules.h"

namespace kavrel::ui {

namespace {

using ui_model::InputKind;

InputKind inputKind(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick: return InputKind::MouseButton;
    case QEvent::Wheel: return InputKind::Wheel;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: return InputKind::Key;
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut: return InputKind::Shortcut;
    case QEvent::ContextMenu: return InputKind::ContextMenu;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: return InputKind::Touch;
    case QEvent::TabletPress:
    case QEvent::TabletRelease: return InputKind::Tablet;
    case QEvent::Drop: return InputKind::Drop;
    default: return InputKind::None;
    }
}

// The widget that an event's receiver stands for: itself, or the window's widget for a window
// of the window system.
QWidget* widgetOf(QObject* object) {
    if (auto* widget = qobject_cast<QWidget*>(object)) return widget;
    if (auto* window = qobject_cast<QWindow*>(object)) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == window) return top;
    }
    return nullptr;
}

// A widget of the modal window opened last, or of a pop-up that belongs to it; or of a window that
// the operation shows to take input (the progress window's Stop).
bool inOpenModalWindow(QObject* object) {
    QWidget* modal = QApplication::activeModalWidget();
    for (QWidget* w = widgetOf(object); w; w = w->parentWidget()) {
        if (modal && w == modal) return true;
        if (w->isWindow() && w->property(ReduBox::kTakesInputProperty).toBool()) return true;
    }
    return false;
}

}  // namespace

InputGuard::InputGuard() { qApp->installEventFilter(this); }

InputGuard::~InputGuard() {
    // The pending events are handled now, the user's input among them dropped.
    m_draining = true;
    QCoreApplication::processEvents();
    qApp->removeEventFilter(this);
}

bool InputGuard::eventFilter(QObject* watched, QEvent* event) {
    const InputKind kind = inputKind(event->type());
    if (kind == InputKind::None) return false;
    return ui_model::dropsInput(kind, !m_draining && inOpenModalWindow(watched), m_draining);
}

}  // namespace kavrel::ui
