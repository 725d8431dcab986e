// SPDX-License-Identifier: GPL-3.0-or-later
// The help, about and progress windows, the hourglass, the pictures, and a photograph of each
// small window for a person to look at.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "kavrel_version.h"
#include "tests/ui/qt_app.h"
#include "tests/ui/window_rig.h"
#include "ui/about_window.h"
#include "ui/help_window.h"
#include "ui/progress_window.h"
#include "ui/qt_prompts.h"
#include "ui/resources.h"
#include "ui/twips.h"

namespace kavrel::test {
namespace {

using namespace kavrel::ui;

// Runs the deletions that closing a window asked for.
void settle() {
    // Qt holds back deletions posted with deleteLater() until control returns to a suitable event
    // loop, so processEvents() alone may leave a closed window alive; naming DeferredDelete here
    // forces them through. Call this before checking that a window is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Reads the hint the window asks for, not what is drawn: a window manager may still add a close
// box of its own.
bool hasCloseButton(const QWidget* w) { return w->windowFlags() & Qt::WindowCloseButtonHint; }
// True when either of the two buttons is asked for, so EXPECT_FALSE on it demands that both are
// absent.
bool hasMinMax(const QWidget* w) {
    return w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
}

TEST(Twips, InchesAtTheScreensLogicalDpi) {
    // Qt needs its application object before screens, fonts, pixmaps or widgets are used, so the
    // tests here start with this call.
    qtApp();
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
    EXPECT_EQ(twipsToPixelsX(1440), int(std::lround(dpi)));
    // There are 1440 twips to an inch. At 96 dpi a pixel is 15 twips, so 4800 twips give 320
    // pixels; other resolutions round to the nearest pixel.
    EXPECT_EQ(twipsToPixelsX(4800), int(std::lround(dpi * 4800 / 1440)));
    QFont font = kavrelFont(true);
    // family() returns the name that was asked for, not the font the system put in its place, so
    // this holds on a machine without that font.
    EXPECT_EQ(font.family(), "MS Sans Serif");
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 8.25);
    EXPECT_TRUE(font.bold());
}

TEST(Pictures, IconAndAboutPictureHaveTheirSizes) {
    qtApp();
    ensureResources();
    // A ":/" name is looked up in Qt's resources. One that is not found gives a null image of size
    // 0 by 0, which the size checks below would report.
    const QImage icon(":/kavrel.png");
    const QImage about(":/about.png");
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(about.size(), QSize(320, 140));
    EXPECT_LE(icon.colorCount(), 16);
    EXPECT_LE(about.colorCount(), 256);
    EXPECT_FALSE(kavrelIcon().isNull());
}

TEST(Help, OneModelessWindowWithTheFiveParagraphs) {
    qtApp();
    HelpWindow* help = showHelp();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(showHelp(), help);  // shown again: the same window
    // Equal pointers alone would not reveal a second window left over from the first call, so the
    // top-level windows are counted by object name.
    int helps = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) helps += w->objectName() == "Help";
    EXPECT_EQ(helps, 1);
    EXPECT_TRUE(help->isVisible());
    EXPECT_FALSE(help->isModal());
    EXPECT_EQ(help->windowTitle(), "Kavrel Help");
    // At 96 dpi this is 462 by 232 pixels (6930 / 15 and 3480 / 15).
    EXPECT_EQ(help->size(), twips(0, 0, 6930, 3480).size());
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(help->minimumSize(), help->maximumSize());
    EXPECT_TRUE(hasCloseButton(help));
    EXPECT_FALSE(hasMinMax(help));

    const struct {
        const char* name;
        const char* text;
        // In twips, like the left edge (240) and width (6372) that the loop applies to all the
        // labels.
        double top, height;
    } labels[] = {
        {"Label1_0", "Kavrel lets you know what setup programs do in your hard disk.", 240, 372},
        {"Label1_1",
         "Click on Before Setup, then run the setup program you want (you can browse and click "
         "the Run file list on the right).",
         600, 492},
        {"Label1_3",
         "Clicking on After Setup you'll be prompted for a file name. Kavrel creates a log file "
         "where all the changes made in disk structure - and specifically changes in some ASCII "
         "file you selected - are written.",
         1080, 672},
        {"Label1_6",
         "In the Configuration dialog box you can specify which files and disks you want to be "
         "watched and the drive where the Run file list defaults on.",
         1800, 492},
        {"Label2",
         "Please note: from configuration menu, exclude Kavrel directory itself to avoid "
         "cluttering the log file.",
         2280, 492},
    };
    // The labels are found by object name, so renaming one in the window fails here at the ASSERT
    // before its null pointer is used.
    for (const auto& l : labels) {
        auto* label = help->findChild<QLabel*>(l.name);
        ASSERT_NE(label, nullptr) << l.name;
        EXPECT_EQ(label->text(), l.text);
        EXPECT_TRUE(label->wordWrap());
        EXPECT_TRUE(label->font().bold());
        EXPECT_EQ(label->geometry(), twips(240, l.top, 6372, l.height)) << l.name;
        // The height the wrapped text needs at the label's real width must fit the fixed height; a
        // wider font that wraps onto one more line would be caught here.
        EXPECT_LE(label->heightForWidth(label->width()), label->height()) << l.name << ": text cut off";
    }
    auto* close = help->findChild<QPushButton*>("Command1");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "Close");
    EXPECT_TRUE(close->isDefault());
    EXPECT_EQ(close->geometry(), twips(240, 2940, 1455, 312));

    close->click();
    // The click only asks for the deletion, so helpWindow() is checked after the pending deletions
    // have run.
    settle();
    EXPECT_EQ(helpWindow(), nullptr);  // unloaded
}

TEST(Help, EnterAndEscCloseItAndReopeningCentresItAgain) {
    qtApp();
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        HelpWindow* help = showHelp();
        // Moved into the corner so that the centring check after the loop cannot pass just because
        // the window never left the middle; a remembered position would show up there.
        help->move(0, 0);
        sendKey(help, key);
        settle();
        EXPECT_EQ(helpWindow(), nullptr) << key;
    }
    HelpWindow* help = showHelp();
    const QRect screen = help->screen()->geometry();
    const QRect frame = help->frameGeometry();
    // One pixel of tolerance, because the centre of a QRect is a whole number and an even and an
    // odd size cannot share the exact middle. The whole screen is the measure, not the area left
    // free by panels.
    EXPECT_NEAR(frame.center().x(), screen.center().x(), 1);
    EXPECT_NEAR(frame.center().y(), screen.center().y(), 1);
    unloadHelp();
    EXPECT_EQ(helpWindow(), nullptr);
    unloadHelp();  // not loaded: nothing happens
}

// Button position by the about placement, in pixels, for a picture of that size.
QPoint expectedButton(QSize inner, QSize button) {
    // The button gets 95% of the free width to its left and 10% of the free height above it. With
    // a 320 by 140 picture and a button of 65 by 21 pixels (96 dpi): 255 * 0.95 = 242.25 gives
    // 242, and 119 * 0.1 = 11.9 gives 12.
    return QPoint(int(std::lround((inner.width() - button.width()) * 0.95)),
                  int(std::lround((inner.height() - button.height()) * 0.1)));
}

TEST(About, InnerAreaIsThePictureAndTheButtonSitsNearItsTopRight) {
    qtApp();
    AboutWindow about;
    EXPECT_EQ(about.windowTitle(), "About Kavrel");
    EXPECT_EQ(about.size(), QSize(320, 140));  // the inner area: the picture
    EXPECT_EQ(about.picture()->geometry(), QRect(0, 0, 320, 140));
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    EXPECT_FALSE(hasCloseButton(&about));
    EXPECT_FALSE(hasMinMax(&about));
    QPushButton* ok = about.okButton();
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->size(), twips(0, 0, 975, 315).size());
    EXPECT_EQ(ok->pos(), expectedButton(QSize(320, 140), ok->size()));
    // The picture keeps its size in pixels while the button's size follows the dpi, so the literal
    // position holds only at 96 dpi. It also checks the formula in expectedButton() against fixed
    // numbers.
    if (twipsToPixelsX(1440) == 96) {
        EXPECT_EQ(ok->pos(), QPoint(242, 12));  // 3633.75, 178.5 twips
    }

    // The build's version, as kavrel-cli --version gives it (CliVersion checks that against CMake's).
    const QString version = QStringLiteral("Version %1 - Kavrel developers").arg(QString::fromLatin1(kVersionText));
    const struct {
        const char* name;
        QString text;
    } labels[] = {
        {"Label1_0", QStringLiteral("The perfect companion for install pranoids.")},
        {"Label1_1", version},
        {"Label1_2", QStringLiteral("Kavrel")},
    };
    for (const auto& l : labels) {
        auto* label = about.findChild<QLabel*>(l.name);
        ASSERT_NE(label, nullptr) << l.name;
        EXPECT_EQ(label->text(), l.text);
        // With no background of their own the labels let the picture show through.
        EXPECT_FALSE(label->autoFillBackground());
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        EXPECT_TRUE(label->font().bold());
        EXPECT_TRUE(QRect(QPoint(), about.size()).contains(label->geometry())) << l.name;
        EXPECT_FALSE(label->geometry().intersects(ok->geometry())) << l.name;
        // Compares the width of the text on one line with the label's width, as text that is too
        // wide would be clipped at the edge.
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
            << l.name << ": text cut off";
    }
    EXPECT_EQ(about.findChild<QLabel*>("Label1_0")->geometry(), twips(960, 1320, 3735, 255));
}

TEST(About, APictureOfAnotherSizeMovesTheWindowAndTheButton) {
    qtApp();
    QPixmap big(500, 260);
    big.fill(Qt::white);
    AboutWindow about(nullptr, big);
    // The window takes its size from the picture it is given. At 96 dpi the button then goes to
    // (413, 24): 435 * 0.95 = 413.25 and 239 * 0.1 = 23.9.
    EXPECT_EQ(about.size(), QSize(500, 260));
    EXPECT_EQ(about.okButton()->pos(), expectedButton(QSize(500, 260), about.okButton()->size()));
}

TEST(About, ModalAndClosedByItsButtonEnterEscOrTheWindowSystemAsByOk) {
    qtApp();
    // Enter and Esc press the button; a close request of the window system (a close box that
    // the window manager draws anyway, Alt+F4) closes it as OK does.
    const struct {
        const char* how;
        std::function<void(QWidget*)> closeIt;
    } closers[] = {
        {"Enter", [](QWidget* w) { sendKey(w, Qt::Key_Return); }},
        {"Esc", [](QWidget* w) { sendKey(w, Qt::Key_Escape); }},
        {"close()", [](QWidget* w) { w->close(); }},
        {"window system",
         [](QWidget* w) {
             // Sent to the QWindow behind the widget, so the request arrives the way a window
             // manager's does instead of through QWidget::close().
             QCloseEvent request;
             QApplication::sendEvent(w->windowHandle(), &request);
         }},
    };
    for (const auto& c : closers) {
        SCOPED_TRACE(c.how);
        bool shown = false, ok = false;
        // Set up before showAbout(), since the checks right after that call expect the dialog to
        // have been shown and closed by the time it returns; the closing has to happen from
        // within.
        whenShown(
            "About",
            [&](QWidget* w) {
                EXPECT_TRUE(w->isModal());
                // Either a click on OK or the dialog's accepted signal counts as OK, because the
                // ways of closing need not all go through the button. The dialog is the context
                // object, so the connections end with it.
                QObject::connect(qobject_cast<AboutWindow*>(w)->okButton(), &QPushButton::clicked, w,
                                 [&] { ok = true; });
                QObject::connect(qobject_cast<QDialog*>(w), &QDialog::accepted, w, [&] { ok = true; });
                c.closeIt(w);
            },
            &shown);
        showAbout();
        EXPECT_TRUE(shown);
        EXPECT_EQ(findTopLevel("About"), nullptr);
        // For Esc only the showing and the disappearance are checked; the other ways must also
        // have ended as OK.
        if (std::string(c.how) != "Esc") {
            EXPECT_TRUE(ok);
        }
    }
}

TEST(ReduBox, FixedUnclosableWindowWithTheFolderLabel) {
    qtApp();
    ReduBox box;
    // The window exists only between show() and unload(): window() is null before the first and
    // after the second, so callers must check it.
    EXPECT_EQ(box.window(), nullptr);
    box.show();
    QWidget* w = box.window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Scanning disk structure...");
    EXPECT_EQ(w->size(), twips(0, 0, 4695, 1395).size());
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_FALSE(hasCloseButton(w));
    EXPECT_FALSE(hasMinMax(w));
    EXPECT_FALSE(w->windowFlags() & Qt::WindowSystemMenuHint);
    QLabel* label = box.label();
    EXPECT_EQ(label->objectName(), "Label1");
    EXPECT_EQ(label->geometry(), twips(240, 360, 4215, 255));
    EXPECT_EQ(label->frameShape(), QFrame::Box);
    EXPECT_TRUE(label->text().isEmpty());
    EXPECT_FALSE(label->font().bold());
    const QRect screen = w->screen()->geometry();
    EXPECT_NEAR(w->frameGeometry().center().x(), screen.center().x(), 1);
    EXPECT_EQ(box.countLabel()->geometry(), twips(240, 780, 2975, 255));
    // The counts are already written out as zeros before any folder has been reported.
    EXPECT_EQ(box.countLabel()->text(), "0 folders, 0 entries listed");
    EXPECT_EQ(box.stopButton()->geometry(), twips(3360, 750, 1095, 312));
    EXPECT_EQ(box.stopButton()->text(), "Stop");

    box.unload();
    EXPECT_EQ(box.window(), nullptr);
    EXPECT_EQ(box.label(), nullptr);
    box.unload();  // twice: nothing happens
}

TEST(ReduBox, LabelTakesEveryFolderAndIsDrawnAtMostOncePerFrame) {
    qtApp();
    ReduBox box;
    box.setFolder("C:\\");  // not shown: nothing to draw, no harm
    box.show();
    box.setFolder("C:\\");
    // The folder given before show() leaves no trace in the count, which starts with the window.
    EXPECT_EQ(box.drawCount(), 1);  // the root is always drawn
    for (int i = 0; i < 1000; ++i) box.setFolder("C:\\DIR" + std::to_string(i) + "\\");
    // label() holds the newest folder taken even when it has not been drawn yet; drawnText() tells
    // what was last drawn.
    EXPECT_EQ(box.label()->text(), "C:\\DIR999\\");
    // The bound is loose on purpose: the number of draws depends on how many frames the loop lasts
    // on the machine, and only drawing for each call must fail.
    EXPECT_LT(box.drawCount(), 500);  // a thousand folders in far less than 500 frames

    const int before = box.drawCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    box.setFolder("C:\\LATER\\");
    EXPECT_EQ(box.drawCount(), before + 1);  // a frame has passed: drawn at once

    // A folder only taken is not left behind: once the frame is over the timer draws it.
    box.setFolder("C:\\LAST\\");
    // On a slow machine the frame may already be over, and then LAST is drawn at once; the old
    // text is therefore expected only if no further draw was counted. The total of before + 2
    // below holds either way.
    if (box.drawCount() == before + 1) {  // still within the frame
        EXPECT_EQ(box.drawnText(), "C:\\LATER\\");
    }
    // The event loop must run for the timer to fire. The limit of five seconds turns a timer that
    // never draws into a failed check instead of a hang.
    QElapsedTimer waited;
    waited.start();
    while (box.drawnText() != "C:\\LAST\\" && waited.elapsed() < 5000) QCoreApplication::processEvents();
    EXPECT_EQ(box.drawnText(), "C:\\LAST\\");
    EXPECT_EQ(box.drawCount(), before + 2);
    // Nothing new taken: the timer draws nothing more.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    QCoreApplication::processEvents();
    EXPECT_EQ(box.drawCount(), before + 2);

    box.show();  // built afresh: its first folder is drawn again
    box.setFolder("D:\\");
    // show() starts the count again, so this is 1 and not before + 3.
    EXPECT_EQ(box.drawCount(), 1);
    EXPECT_EQ(box.label()->text(), "D:\\");
}

// The window stands over its owner as a transient child; Stop and Esc ask the scan to stop until the
// next showing; the counts of what was listed are drawn with the folder.
TEST(ReduBox, OverItsOwnerWithStopEscAndTheCounts) {
    qtApp();
    QWidget owner;
    owner.show();
    ReduBox box;
    box.setOwner(&owner);
    box.show();
    // Having a parent would normally place the widget inside the owner; isWindow() confirms that
    // it is still a window of its own.
    EXPECT_EQ(box.window()->parentWidget(), &owner);
    EXPECT_TRUE(box.window()->isWindow());
    EXPECT_FALSE(box.stopRequested());
    sendKey(box.window(), Qt::Key_Escape);
    EXPECT_TRUE(box.stopRequested());
    EXPECT_TRUE(box.window()->isVisible());  // Esc stops, it does not close
    // Disabled once the stop is asked for, so the user sees that the request was taken and cannot
    // repeat it.
    EXPECT_FALSE(box.stopButton()->isEnabled());
    box.window()->close();
    EXPECT_TRUE(box.window()->isVisible());  // nor does the window manager's close

    // Shown again without unload(): the request must be cleared here, or the next scan would stop
    // as soon as it began.
    box.show();
    EXPECT_FALSE(box.stopRequested());
    EXPECT_TRUE(box.stopButton()->isEnabled());
    box.stopButton()->click();
    EXPECT_TRUE(box.stopRequested());

    box.show();
    box.setFolder("C:\\");
    box.folderListed(3);
    // A folder without entries still counts as a folder: three calls give 3 folders, and 3 + 0 +
    // 1998 gives 2,001 entries.
    box.folderListed(0);
    box.folderListed(1998);
    // Waits out the frame so that the next setFolder() draws at once; within the frame the count
    // label could still show the older numbers.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    box.setFolder("C:\\A\\");
    EXPECT_EQ(box.countLabel()->text(), "3 folders, 2,001 entries listed");
    // Both words have a singular of their own, chosen by each count separately.
    EXPECT_EQ(ReduBox::countText(1, 1), "1 folder, 1 entry listed");
    expectPictureShows(savedPicture(box.window(), "redubox-counts"), box.window(),
                       {box.label(), box.countLabel(), box.stopButton()});
    box.unload();
}

TEST(MousePointer, HourglassWhileSetAndOnlyItsOwnOverrideUndone) {
    qtApp();
    QtMousePointer pointer;
    pointer.setNormal();  // unbalanced: nothing happens
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    pointer.setHourglass();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    pointer.setNormal();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    QApplication::setOverrideCursor(Qt::CrossCursor);
    // Qt keeps override cursors on a stack, so a restore without a hourglass of the pointer's own
    // would take away the cross cursor set by someone else.
    pointer.setNormal();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    // The override belongs to the whole application and would otherwise carry over into later
    // tests.
    QApplication::restoreOverrideCursor();
}

// Photographs of the small windows, for a person to look at (see picturesFolder()).
TEST(Pictures, SavedForALook) {
    qtApp();
    HelpWindow* help = showHelp();
    expectPictureShows(savedPicture(help, "help"), help, {help->findChild<QPushButton*>()});
    unloadHelp();

    AboutWindow about;
    // Plain show() returns at once, so the picture can be taken here without a callback as the
    // boxes below need.
    about.show();
    // The OK button stands on the picture, which shows at the top left.
    const QImage aboutPicture = savedPicture(&about, "about");
    expectPictureShows(aboutPicture, &about, {about.okButton()});
    const QImage artwork = QImage(":/about.png").convertToFormat(QImage::Format_ARGB32);
    // The points are in logical pixels and the saved picture in device pixels, hence the factor:
    // at a ratio of 2, (160, 120) is read at (320, 240). The artwork itself is read unscaled.
    for (const QPoint at : {QPoint(5, 5), QPoint(160, 120), QPoint(20, 130)})
        EXPECT_EQ(aboutPicture.pixel(at * about.devicePixelRatioF()), artwork.pixel(at)) << at.x() << "," << at.y();
    about.okButton()->click();

    ReduBox box;
    box.show();
    box.setFolder("C:\\Program Files\\Kavrel\\");
    expectPictureShows(savedPicture(box.window(), "redubox"), box.window(), {box.label()});
    box.unload();

    bool saved = false;
    whenShown(QtPrompts::kMessageBoxName, [&](QWidget* w) {
        saved = true;
        auto* message = qobject_cast<QMessageBox*>(w);
        // Not an ASSERT, which would return from the callback before Esc is sent and leave the box
        // open with message() still waiting.
        EXPECT_NE(message, nullptr);
        if (message) expectPictureShows(savedPicture(w, "message_box"), w, {message->button(QMessageBox::Ok)});
        sendKey(w, Qt::Key_Escape);
    });
    QtPrompts().message("WARNING: changes in configuration could\rinvalidate existing disk image files.", "",
                        Buttons::OkCancel, Icon::Warning);
    EXPECT_TRUE(saved);

    // Cleared so that the second check proves the input box's own callback ran, not the one
    // before.
    saved = false;
    whenShown(QtPrompts::kInputBoxName, [&](QWidget* w) {
        // Filled in so that the picture shows the box in use; Esc then cancels it, and the result
        // of input() is not looked at.
        w->findChild<QLineEdit*>()->setText("newapp");
        saved = true;
        expectPictureShows(savedPicture(w, "input_box"), w, {w->findChild<QLineEdit*>()});
        sendKey(w, Qt::Key_Escape);
    });
    QtPrompts().input("Enter the name of the log file:", "After Setup");
    EXPECT_TRUE(saved);
    std::printf("pictures in %s\n", qPrintable(picturesFolder()));
}

}  // namespace
}  // namespace kavrel::test
