// SPDX-License-Identifier: GPL-3.0-or-later
// Input that the user gives while an operation runs, as the window system queues it: keys and
// clicks that arrive while a drive is listed are dropped, never acted on once the operation ends.
#include <gtest/gtest.h>

#include <qpa/qwindowsysteminterface.h>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QWindow>

#include <functional>
#include <string>

#include "tests/ui/window_rig.h"
#include "ui/help_window.h"
#include "ui/progress_window.h"
#include "ui/qt_prompts.h"
#include "ui/window_prompts.h"

namespace kavrel::test {
namespace {

using ui::MainWindow;
using Async = QWindowSystemInterface::AsynchronousDelivery;

// A key pressed and released, queued by the window system for the window.
void queueKey(QWindow* window, int key, const QString& text = {}) {
    QWindowSystemInterface::handleKeyEvent<Async>(window, QEvent::KeyPress, key, Qt::NoModifier, text);
    QWindowSystemInterface::handleKeyEvent<Async>(window, QEvent::KeyRelease, key, Qt::NoModifier, text);
}

// A click of the left button at a point of a widget, queued by the window system for its window.
void queueClick(QWidget* widget, QPoint at) {
    QWidget* top = widget->window();
    const QPointF local = widget->mapTo(top, at);
    const QPointF global = widget->mapToGlobal(at);
    QWindow* window = top->windowHandle();
    QWindowSystemInterface::handleMouseEvent<Async>(window, local, global, Qt::LeftButton, Qt::LeftButton,
                                                    QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<Async>(window, local, global, Qt::NoButton, Qt::LeftButton,
                                                    QEvent::MouseButtonRelease);
}

// The main window with the real progress window and hourglass, over a tree that takes a while.
struct BusyRig : WindowRig {
    BusyRig() {
        for (int i = 0; i < 100; ++i)
            for (int j = 0; j < 5; ++j) drive.file("TREE/F" + std::to_string(i) + "/file" + std::to_string(j));
    }
    ui::ReduBox box;
    ui::QtMousePointer pointer;

    void start() {
        const Services services{scripted, box, pointer, pump, starter, clock};
        window = std::make_unique<MainWindow>(state, drive.store(), services);
        window->show();
        QApplication::setActiveWindow(window.get());
        window->btnBefore()->setFocus();
        QCoreApplication::processEvents();
    }
};

// Each kind of input, queued while Before Setup lists the drive, is dropped; the same input queued
// once the operation has ended is acted on (so the input itself is sound).
TEST(QueuedInput, KeysAndClicksGivenWhileADriveIsListedAreDropped) {
    BusyRig rig;
    rig.start();
    MainWindow& w = *rig.window;
    const auto menuShown = countSignal(w.menu(), &QMenu::aboutToShow);
    const auto beforeClicked = countSignal(w.btnBefore(), &QAbstractButton::clicked);

    const struct {
        const char* what;
        std::function<void()> queue;
        std::function<bool()> actedOn;  // and undoes it
    } inputs[] = {
        {"F1 opens Help", [&] { queueKey(w.windowHandle(), Qt::Key_F1); },
         [&] {
             const bool open = ui::helpWindow() != nullptr;
             ui::unloadHelp();
             return open;
         }},
        {"a click on the menu's title opens it",
         [&] { queueClick(w.menuBar(), w.menuBar()->actionGeometry(w.menu()->menuAction()).center()); },
         [&, seen = 0]() mutable {
             const bool open = *menuShown > seen;
             seen = *menuShown;
             w.menu()->hide();
             return open;
         }},
        {"Space on the focused Before Setup starts it",
         [&] { queueKey(w.windowHandle(), Qt::Key_Space, QStringLiteral(" ")); },
         [&, seen = 0]() mutable {
             const bool started = *beforeClicked > seen;
             seen = *beforeClicked;
             return started;
         }},
    };
    w.btnBefore()->click();  // a set to replace from now on
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.what);
        // While the progress window is up, the user gives the input.
        bool queuedWhileScanning = false;
        QTimer::singleShot(0, &w, [&] {
            queuedWhileScanning = rig.box.window() && rig.box.window()->isVisible();
            input.queue();
        });
        rig.scripted.answers = {Answer::Yes};  // replace the set of the run before
        w.btnBefore()->click();
        ASSERT_TRUE(queuedWhileScanning) << "the input was not given during the scan";
        input.actedOn();  // the click of the test itself
        // The progress window has gone: the main window is the active one again.
        QApplication::setActiveWindow(&w);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_FALSE(input.actedOn());
        EXPECT_FALSE(w.inputBlocked());
        EXPECT_TRUE(rig.scripted.answers.empty());  // no second question about the set

        QApplication::setActiveWindow(&w);
        w.btnBefore()->setFocus();
        rig.scripted.answers = {Answer::No};
        input.queue();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_TRUE(input.actedOn());
        rig.scripted.answers.clear();
    }
}

// Keys typed while the drive is listed do not answer the message that follows the scan, and the
// operation's own message box takes the user's keys as usual.
TEST(QueuedInput, TheOperationsOwnMessageBoxTakesKeysTypedBeforeItOpenedDoNot) {
    BusyRig rig;
    EXPECT_TRUE(rig.drive.store().setValue("ScanFiles", "Items", "1"));
    EXPECT_TRUE(rig.drive.store().setValue("ScanFiles", "1", "C:\\MISSING.INI"));  // "File ... not found."
    rig.start();
    MainWindow& w = *rig.window;
    ui::WindowPrompts prompts(&w);
    const Services services{prompts, rig.box, rig.pointer, rig.pump, rig.starter, rig.clock};
    rig.window.reset();
    rig.window = std::make_unique<MainWindow>(rig.state, rig.drive.store(), services);
    MainWindow& real = *rig.window;
    prompts.setMainWindow(&real);
    real.show();
    QCoreApplication::processEvents();

    bool queuedWhileScanning = false;
    QTimer::singleShot(0, &real, [&] {
        QWidget* box = rig.box.window();
        queuedWhileScanning = box && box->isVisible();
        if (!box) return;
        for (QWindow* window : {box->windowHandle(), real.windowHandle()}) {
            queueKey(window, Qt::Key_Return);
            queueKey(window, Qt::Key_Space, QStringLiteral(" "));
        }
    });
    // The box is answered by the test, with Enter as the window system gives it.
    bool answeredByTest = false;
    QString text;
    whenShown(QString::fromLatin1(ui::QtPrompts::kMessageBoxName), [&](QWidget* box) {
        answeredByTest = true;
        text = qobject_cast<QMessageBox*>(box)->text();
        queueKey(box->windowHandle(), Qt::Key_Return);
    });
    real.btnBefore()->click();
    ASSERT_TRUE(queuedWhileScanning);
    EXPECT_TRUE(answeredByTest) << "the box was answered by keys typed before it opened";
    EXPECT_EQ(text, "File C:\\MISSING.INI not found.");
    EXPECT_EQ(findTopLevel(QString::fromLatin1(ui::QtPrompts::kMessageBoxName)), nullptr);
    EXPECT_TRUE(TempDrive::exists(rig.drive.workHost("C.~kv")));
}

// A click on Stop, or Esc, while a drive is listed stops the operation as an interrupt stops
// kavrel-cli: what was stored before stays, what was being written goes, and the message says so.
TEST(StopButton, StopsTheListingAndSaysWhereThingsStand) {
    const struct {
        const char* what;
        bool after;  // After Setup (a set in place) instead of a first Before Setup
        bool byEsc;
        const char* message;
    } cases[] = {
        {"Before Setup, Stop", false, false, "Before Setup was stopped; the disk image being written was discarded."},
        {"After Setup, Esc", true, true,
         "After Setup was stopped; no log was written and the snapshot set is unchanged."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BusyRig rig;
        rig.start();
        MainWindow& w = *rig.window;
        if (c.after) {
            w.btnBefore()->click();
            ASSERT_TRUE(w.afterEnabled());
        }
        const std::string image = c.after ? TempDrive::read(rig.drive.workHost("C.~kv")) : std::string();
        bool stopped = false;
        QTimer::singleShot(0, &w, [&] {
            QWidget* box = rig.box.window();
            if (!box) return;
            stopped = true;
            if (c.byEsc)
                queueKey(box->windowHandle(), Qt::Key_Escape);
            else
                queueClick(rig.box.stopButton(), rig.box.stopButton()->rect().center());
        });
        rig.scripted.inputs = {"stopped"};
        (c.after ? w.btnAfter() : w.btnBefore())->click();
        ASSERT_TRUE(stopped) << "no scan to stop";
        const std::vector<PromptCall> messages = rig.scripted.messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().text, c.message);
        EXPECT_EQ(messages.back().icon, Icon::Information);
        EXPECT_FALSE(TempDrive::exists(rig.drive.workHost("stopped.log")));
        EXPECT_FALSE(TempDrive::exists(rig.drive.workHost("Disktmp.~kv")));
        EXPECT_EQ(w.afterEnabled(), c.after);
        if (c.after) {
            EXPECT_EQ(TempDrive::read(rig.drive.workHost("C.~kv")), image);  // the set is unchanged
        } else {
            EXPECT_FALSE(TempDrive::exists(rig.drive.workHost("C.~kv")));
        }
        EXPECT_FALSE(w.inputBlocked());
    }
}

// The main window's close during a scan asks whether to stop; Yes stops the scan and ends the tool
// without a word more, No lets the scan finish and the window stay.
TEST(StopButton, ClosingTheMainWindowDuringAScanAsks) {
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(answer == Answer::Yes ? "Yes" : "No");
        BusyRig rig;
        rig.start();
        MainWindow& w = *rig.window;
        const auto closed = countSignal(&w, &MainWindow::closed);
        QTimer::singleShot(0, &w, [&] {
            if (rig.box.window()) w.close();
        });
        rig.scripted.answers = {answer};
        w.btnBefore()->click();
        const std::vector<PromptCall> messages = rig.scripted.messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "An operation is listing the drives. Stop it and end Kavrel?");
        EXPECT_EQ(messages[0].buttons, Buttons::YesNo);
        EXPECT_EQ(messages[0].defaultButton, 2);
        EXPECT_EQ(*closed, answer == Answer::Yes ? 1 : 0);
        EXPECT_EQ(TempDrive::exists(rig.drive.workHost("C.~kv")), answer == Answer::No);
    }
}

}  // namespace
}  // namespace kavrel::test
