// SPDX-License-Identifier: GPL-3.0-or-later
// Input dropped while an operation runs.
#include "ui/input_guard.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace kavrel::ui {

namespace {

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Drop: return true;
    default: return false;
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

// A widget of the modal window opened last, or of a pop-up that belongs to it.
bool inOpenModalWindow(QObject* object) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return false;
    for (QWidget* w = widgetOf(object); w; w = w->parentWidget())
        if (w == modal) return true;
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
    if (!isUserInput(event->type())) return false;
    return m_draining || !inOpenModalWindow(watched);
}

}  // namespace kavrel::ui
