// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on a temporary drive with a real settings store, and helpers that drive real
// widgets with real input events and answer the real message boxes.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/app_state.h"
#include "support/recording.h"
#include "support/temp_drive.h"
#include "tests/ui/qt_app.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/qt_prompts.h"
#include "ui/twips.h"
#include "ui/window_prompts.h"

namespace kavrel::test {

// Dispatches the pending events once, as the real pump does; first runs beforeDispatch, which
// stands for the user acting while an operation runs.
class ScriptedPump : public EventPump {
public:
    std::function<void()> beforeDispatch;
    int dispatches = 0;
    void dispatchPending() override {
        ++dispatches;
        if (beforeDispatch) beforeDispatch();
        QCoreApplication::processEvents();
    }
};

// A temporary drive (C, and the work folder as Z) and the main window over it. Settings are
// written to drive.store() before start(); start() makes the window as the tool's start-up does.
struct WindowRig {
    explicit WindowRig(const std::string& letters = "C") : drive(letters) { qtApp(); }
    ~WindowRig() {
        window.reset();
        ui::unloadHelp();
    }

    TempDrive drive;
    AppState state;
    ScriptedPrompts scripted;
    ui::WindowPrompts real;
    RecordingProgress progress;
    RecordingStarter starter;
    FixedClock clock;
    ScriptedPump pump;
    std::unique_ptr<ui::MainWindow> window;

    void option(const std::string& key, const std::string& value) {
        EXPECT_TRUE(drive.store().setValue("Options", key, value));
    }
    // The real message boxes and input box instead of scripted answers.
    void start(bool realPrompts = false) {
        UserPrompts& prompts = realPrompts ? static_cast<UserPrompts&>(real) : scripted;
        const Services services{prompts, progress, progress, pump, starter, clock};
        window = std::make_unique<ui::MainWindow>(state, drive.store(), services);
        real.setMainWindow(window.get());
        window->show();
        QCoreApplication::processEvents();
    }
    // A file in the work folder (host side).
    void workFile(const std::string& name, const std::string& content = "") { drive.workFile(name, content); }
    // An executable file on a drive.
    void program(const std::string& relative, char letter = 'C') {
        drive.file(relative, "#!/bin/sh\nexit 0\n", letter);
        ::chmod(drive.host(relative, letter).c_str(), 0755);
    }
};

// How many times a signal was raised from now on.
template <class Sender, class Signal>
std::shared_ptr<int> countSignal(Sender* sender, Signal signal) {
    auto count = std::make_shared<int>(0);
    QObject::connect(sender, signal, sender, [count] { ++*count; });
    return count;
}

// A rectangle given in twips, in pixels at the screen's resolution.
inline QRect twips(double left, double top, double width, double height) {
    return QRect(ui::twipsToPixelsX(left), ui::twipsToPixelsY(top), ui::twipsToPixelsX(width),
                 ui::twipsToPixelsY(height));
}

// The control that Tab moves the focus to from w.
inline QWidget* nextTabStop(QWidget* w) {
    for (QWidget* next = w->nextInFocusChain(); next != w; next = next->nextInFocusChain())
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(w->window()) && next->isEnabled()) return next;
    return w;
}

// Tab goes round the controls in that order, from the last back to the first.
inline void expectTabCycle(const std::vector<QWidget*>& order) {
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]->objectName().toStdString());
        EXPECT_EQ(nextTabStop(order[i]), order[(i + 1) % order.size()]);
    }
}

// A dialog of a fixed size with a close button and neither a minimize nor a maximize button, in
// the windows' font at 8.25 points.
inline void expectFixedDialog(QWidget& d, QSize size) {
    const Qt::WindowFlags flags = d.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(d.minimumSize(), d.maximumSize());  // a fixed frame
    EXPECT_EQ(d.size(), size);
    EXPECT_EQ(d.font().family(), ui::kavrelFont().family());
    EXPECT_DOUBLE_EQ(d.font().pointSizeF(), 8.25);
}

// A dialog that opens at its size and may be made larger: a close and a maximize button, no
// minimize button, at least that size, in the windows' font at 8.25 points.
inline void expectResizableDialog(QWidget& d, QSize size) {
    const Qt::WindowFlags flags = d.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(d.minimumSize(), size);
    EXPECT_GT(d.maximumSize().width(), size.width());
    EXPECT_EQ(d.size(), size);
    EXPECT_EQ(d.font().family(), ui::kavrelFont().family());
    EXPECT_DOUBLE_EQ(d.font().pointSizeF(), 8.25);
}

// No button of the window is a default button: Enter presses none unless it has the focus.
inline void expectNoDefaultButton(QWidget* window) {
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_FALSE(b->isDefault());
        EXPECT_FALSE(b->autoDefault());
    }
}

// Every caption fits its control, whatever font stands in for the windows' font.
inline void expectCaptionsFit(QWidget* window) {
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        QString text = b->text();
        text.remove(QLatin1Char('&'));
        int needed = 0;
        for (const QString& line : text.split(QLatin1Char('\n')))  // a caption of several lines
            needed = std::max(needed, QFontMetrics(b->font()).horizontalAdvance(line));
        if (qobject_cast<QCheckBox*>(b)) needed = b->sizeHint().width();
        EXPECT_LE(needed, b->width()) << text.toStdString();
    }
}

// Expects a picture read back from its file (savedPicture) to show the window: the window's size in
// device pixels, and the inside of each control (its edge of 3 pixels left out, where rounded
// corners show the parent) pixel for pixel at its place. A control whose inside is one flat colour
// would match a blank picture, so it fails here.
inline void expectPictureShows(const QImage& picture, QWidget* window, std::initializer_list<QWidget*> controls) {
    ASSERT_FALSE(picture.isNull()) << "no picture was written";
    const qreal ratio = window->devicePixelRatioF();
    EXPECT_EQ(picture.size(), window->size() * ratio);
    const QImage shown = picture.convertToFormat(QImage::Format_ARGB32);
    const int edge = qRound(3 * ratio);
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->metaObject()->className());
        const QImage alone = control->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QRect inside = alone.rect().adjusted(edge, edge, -edge, -edge);
        const QPoint origin = control->mapTo(window, QPoint(0, 0)) * ratio;
        ASSERT_TRUE(shown.rect().contains(inside.translated(origin)));
        int differ = 0;
        bool flat = true;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                differ += shown.pixel(origin + QPoint(x, y)) != alone.pixel(x, y);
                flat = flat && alone.pixel(x, y) == alone.pixel(inside.topLeft());
            }
        }
        EXPECT_EQ(differ, 0) << "pixels of the control that the picture does not show";
        EXPECT_FALSE(flat) << "the control is one flat colour";
    }
}

inline void sendKey(QWidget* to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(to, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(to, &up);
}

inline void postKey(QWidget* to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, modifiers));
    QApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, modifiers));
}

inline QMouseEvent* mouseEvent(QEvent::Type type, QWidget* on, QPoint at) {
    const QPointF local(at);
    const QPointF global(on->mapToGlobal(at));
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    return new QMouseEvent(type, local, local, global, Qt::LeftButton, held, Qt::NoModifier);
}

// Mouse events of those types at a point of a widget, sent at once or posted to the queue.
inline void mouseEvents(std::initializer_list<QEvent::Type> types, QWidget* on, QPoint at, bool post) {
    for (QEvent::Type type : types) {
        QMouseEvent* event = mouseEvent(type, on, at);
        if (post) {
            QApplication::postEvent(on, event);
        } else {
            QApplication::sendEvent(on, event);
            delete event;
        }
    }
}

// A click of the left button in the middle of a widget, sent at once or posted to the queue.
inline void click(QWidget* on, bool post = false, QPoint at = {-1, -1}) {
    if (at.x() < 0) at = on->rect().center();
    mouseEvents({QEvent::MouseButtonPress, QEvent::MouseButtonRelease}, on, at, post);
}

// The texts of a list's rows, top to bottom (a file list's names as it shows them).
inline QStringList rowTexts(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text());
    return out;
}

// A double-click on a row of a list, as the mouse makes it.
inline void doubleClickRow(QListWidget* list, int row, bool post = false) {
    list->doItemsLayout();
    QWidget* viewport = list->viewport();
    const QPoint at = list->visualItemRect(list->item(row)).center();
    mouseEvents(
        {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease},
        viewport, at, post);
}

// What an open message box showed.
struct SeenBox {
    bool shown = false;
    QString text, title;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QWidget* parent = nullptr;
};

// Once the next real message box is open, records it into seen and presses answer.
inline void answerBox(SeenBox& seen, QMessageBox::StandardButton answer) {
    whenShown(QString::fromLatin1(ui::QtPrompts::kMessageBoxName), [&seen, answer](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return;
        seen.shown = true;
        seen.text = box->text();
        seen.title = box->windowTitle();
        seen.buttons = box->standardButtons();
        seen.icon = box->icon();
        seen.defaultButton = box->standardButton(box->defaultButton());
        seen.parent = box->parentWidget();
        box->button(answer)->click();
    });
}

}  // namespace kavrel::test
