// SPDX-License-Identifier: GPL-3.0-or-later
// The real message boxes and input box of QtPrompts, found and answered while they are open.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "tests/ui/qt_app.h"
#include "ui/qt_prompts.h"

namespace kavrel::test {
namespace {

using ui::QtPrompts;

// What an open message box showed.
struct Seen {
    QString text, title;
    QMessageBox::StandardButtons buttons;
    // The starting values differ from what the tests expect, so a Seen that was never filled
    // cannot pass by accident: AutoText, for one, fails the check for PlainText.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    Qt::TextFormat format = Qt::AutoText;
};

// Shows a message box through the prompts; once it is open, records it and runs answer on it.
Answer showAndAnswer(const std::string& text, const std::string& title, Buttons buttons, Icon icon, int defaultButton,
                     const std::function<void(QMessageBox*)>& answer, Seen& seen) {
    // The watcher must be armed before message() is called, because that call does not return
    // until the box is closed. The lambda runs inside that wait, so its references to the locals
    // here are still good.
    bool shown = false;
    whenShown(
        QtPrompts::kMessageBoxName,
        [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // ASSERT_NE returns from this lambda only, not from showAndAnswer, and compiles here
            // because the lambda returns void.
            ASSERT_NE(box, nullptr);
            seen.text = box->text();
            seen.title = box->windowTitle();
            seen.buttons = box->standardButtons();
            seen.icon = box->icon();
            // defaultButton() gives a pointer to the button; standardButton() turns it back into
            // the enum value, which can still be compared once the box is gone.
            seen.defaultButton = box->standardButton(box->defaultButton());
            seen.format = box->textFormat();
            // Comes last because the answer normally closes the box: everything to be recorded has
            // to be read before it.
            answer(box);
        },
        &shown);
    QtPrompts prompts;
    const Answer result = prompts.message(text, title, buttons, icon, defaultButton);
    EXPECT_TRUE(shown);
    return result;
}

// The button is captured by value since the returned function runs long after this call. The box
// must have that button, as button() gives null for one it lacks.
std::function<void(QMessageBox*)> press(QMessageBox::StandardButton which) {
    return [which](QMessageBox* box) { box->button(which)->click(); };
}

// sendEvent delivers before it returns and does not take ownership, so the events can live on the
// stack. It needs no keyboard focus on the widget. The events carry no text, only the key code.
void sendKey(QWidget* to, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(to, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(to, &up);
}

// The first five fields are passed to message(), the shown ones are what the open box must hold,
// then come the button to click and the answer it must give. The rows below are filled by
// position, so the order of the fields matters.
struct MessageCase {
    std::string text, title;
    Buttons buttons;
    Icon icon;
    // Counts the buttons from 1 in the order of their set: 2 means No for YesNo and Cancel for
    // OkCancel.
    int defaultButton;
    QString shownText, shownTitle;
    QMessageBox::StandardButtons shownButtons;
    QMessageBox::Icon shownIcon;
    QMessageBox::StandardButton shownDefault;
    // Must be one of shownButtons. Where it differs from shownDefault, as in the OkCancel row with
    // default Ok and Cancel pressed, the row proves that the answer follows the click and not the
    // default.
    QMessageBox::StandardButton pressed;
    Answer answer;
};

TEST(Prompts, MessageBoxShowsExactlyWhatItIsAskedFor) {
    qtApp();
    // Between them the rows cover a lone \r and a \r\n, both shown as \n, an empty title shown as
    // Kavrel, and a text with tags and an ampersand that must come through unchanged.
    const MessageCase cases[] = {
        {"Unable to start xdg-open.", "", Buttons::Ok, Icon::Warning, 1, "Unable to start xdg-open.", "Kavrel",
         QMessageBox::Ok, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, Answer::Ok},
        {"WARNING: changes in configuration could\rinvalidate existing disk image files.", "", Buttons::OkCancel,
         Icon::Warning, 1, "WARNING: changes in configuration could\ninvalidate existing disk image files.", "Kavrel",
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Cancel,
         Answer::Cancel},
        {"Delete newapp.log?", "", Buttons::YesNo, Icon::Question, 1, "Delete newapp.log?", "Kavrel",
         QMessageBox::Yes | QMessageBox::No, QMessageBox::Question, QMessageBox::Yes, QMessageBox::Yes, Answer::Yes},
        {"Remove the settings?", "", Buttons::YesNo, Icon::Warning, 2, "Remove the settings?", "Kavrel",
         QMessageBox::Yes | QMessageBox::No, QMessageBox::Warning, QMessageBox::No, QMessageBox::No, Answer::No},
        {"Line one\r\nline two", "Own title", Buttons::OkCancel, Icon::Information, 2, "Line one\nline two",
         "Own title", QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Information, QMessageBox::Cancel,
         QMessageBox::Ok, Answer::Ok},
        {"<b>C:\\A&B</b> not found", "", Buttons::Ok, Icon::None, 1, "<b>C:\\A&B</b> not found", "Kavrel",
         QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, Answer::Ok},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Made anew for each case, so that nothing recorded from the box before can satisfy the
        // checks.
        Seen seen;
        const Answer answer =
            showAndAnswer(c.text, c.title, c.buttons, c.icon, c.defaultButton, press(c.pressed), seen);
        EXPECT_EQ(seen.text, c.shownText);
        EXPECT_EQ(seen.format, Qt::PlainText);  // names are never read as markup
        EXPECT_EQ(seen.title, c.shownTitle);
        EXPECT_EQ(seen.buttons, c.shownButtons);
        EXPECT_EQ(seen.icon, c.shownIcon);
        EXPECT_EQ(seen.defaultButton, c.shownDefault);
        EXPECT_EQ(answer, c.answer);
    }
}

// A box with a short text is still wide enough for its title in the title bar, beside the icon
// and the buttons that the window manager puts there.
TEST(Prompts, MessageBoxIsWideEnoughForItsTitle) {
    qtApp();
    const struct {
        const char* text;
        const char* title;
    } boxes[] = {
        {"Keep existing disk image files?", "Configuration changes"},
        {"Disk image files already exist. Replace?", "Saving disk images"},
        {"File C:\\X not found.", "Making copy of a file"},
        {"Delete a.log?", ""},
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.title);
        int width = 0;
        Seen seen;
        showAndAnswer(
            b.text, b.title, Buttons::YesNo, Icon::Question, 1,
            [&](QMessageBox* box) {
                // The width is read while the box is open and laid out, before the click that ends
                // it.
                width = box->width();
                box->button(QMessageBox::Yes)->click();
            },
            seen);
        // The title the window really had: for the row with an empty title this is Kavrel, so
        // titleWidth("") has to allow for that word too.
        const QString title = seen.title;
        QFont bold = QApplication::font();
        bold.setBold(true);
        EXPECT_GT(QtPrompts::titleWidth(b.title), QFontMetrics(bold).horizontalAdvance(title));
        EXPECT_GE(width, QtPrompts::titleWidth(b.title));
    }
}

// A path longer than the box can show is cut in its middle with its file name kept, and given whole
// under Show Details; a text whose words fit has no details.
TEST(Prompts, ALongPathIsCutInItsMiddleAndGivenWholeInTheDetails) {
    // 115 characters without a space, so wrapping at words alone cannot make it fit.
    const std::string folder =
        "Z:\\" + std::string(40, 'f') + "\\" + std::string(40, 'g') + "\\" + std::string(30, 'h');
    const std::string text = "Logfile saved as " + folder + "\\newapp-setup.log; do you want to read it now?";
    const struct {
        std::string text;
        bool cut;
    } cases[] = {{text, true}, {"Logfile saved as Z:\\newapp.log; do you want to read it now?", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString shown, details;
        int width = 0;
        bool seen = false;
        // This also creates the application, which the test does not do itself: whenShown calls
        // qtApp() for the parent of its timer. It therefore has to stay ahead of the prompts.
        whenShown(
            QtPrompts::kMessageBoxName,
            [&](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                shown = box->text();
                details = box->detailedText();
                width = box->width();
                // Taken before the click, while there is still a window to grab; each case has its
                // own name so that the second picture does not replace the first.
                savedPicture(box, c.cut ? "message_box-long-path" : "message_box-short-path");
                box->button(QMessageBox::No)->click();
            },
            &seen);
        QtPrompts prompts;
        prompts.message(c.text, "", Buttons::YesNo, Icon::Information);
        ASSERT_TRUE(seen);
        if (!c.cut) {
            EXPECT_EQ(shown.toStdString(), c.text);
            EXPECT_TRUE(details.isEmpty());
            continue;
        }
        EXPECT_EQ(details.toStdString(), c.text);
        EXPECT_TRUE(shown.startsWith("Logfile saved as Z:\\ffff")) << shown.toStdString();
        // U+2026, the ellipsis, marks the cut. The checks around it hold the start of the path and
        // everything from the file name on.
        EXPECT_TRUE(shown.contains(QChar(0x2026)));
        EXPECT_TRUE(shown.endsWith("\\newapp-setup.log; do you want to read it now?")) << shown.toStdString();
        EXPECT_LT(width, 800);
    }
}

TEST(Prompts, EnterTakesTheDefaultButtonAndEscTheNegativeOne) {
    qtApp();
    // The key goes to the box itself and not to a button, so the box decides which button it
    // means.
    auto key = [](int k) { return [k](QMessageBox* box) { sendKey(box, k); }; };
    Seen seen;
    EXPECT_EQ(showAndAnswer("q", "", Buttons::YesNo, Icon::Question, 2, key(Qt::Key_Return), seen), Answer::No);
    EXPECT_EQ(showAndAnswer("q", "", Buttons::YesNo, Icon::Question, 1, key(Qt::Key_Return), seen), Answer::Yes);
    // The default is Yes here, yet Esc must give No: it does not follow the default button. With
    // Ok alone, Esc gives Ok.
    EXPECT_EQ(showAndAnswer("q", "", Buttons::YesNo, Icon::Question, 1, key(Qt::Key_Escape), seen), Answer::No);
    EXPECT_EQ(showAndAnswer("q", "", Buttons::OkCancel, Icon::Warning, 1, key(Qt::Key_Escape), seen), Answer::Cancel);
    EXPECT_EQ(showAndAnswer("q", "", Buttons::Ok, Icon::Warning, 1, key(Qt::Key_Escape), seen), Answer::Ok);
}

// Shows the input box; once open, checks it, types text and presses OK or Cancel.
std::string answerInput(const std::string& prompt, const std::string& title, const QString& typed, bool ok,
                        QString* shownTitle = nullptr, QString* shownPrompt = nullptr) {
    bool shown = false;
    whenShown(
        QtPrompts::kInputBoxName,
        [&](QWidget* w) {
            auto* field = w->findChild<QLineEdit*>();
            auto* label = w->findChild<QLabel*>("Prompt");
            auto* buttons = w->findChild<QDialogButtonBox*>();
            // All three are used below without another check, so a missing one has to stop the
            // lambda here.
            ASSERT_TRUE(field && label && buttons);
            EXPECT_TRUE(field->text().isEmpty());
            EXPECT_NE(buttons->button(QDialogButtonBox::Ok), nullptr);
            EXPECT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);
            if (shownTitle) *shownTitle = w->windowTitle();
            if (shownPrompt) *shownPrompt = label->text();
            // The text is entered on the Cancel path too, so an empty result there shows that
            // typed text was dropped.
            field->setText(typed);
            buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        },
        &shown);
    QtPrompts prompts;
    const std::string result = prompts.input(prompt, title);
    EXPECT_TRUE(shown);
    return result;
}

TEST(Prompts, InputBoxGivesTheTypedTextOnOkAndNothingOnCancel) {
    qtApp();
    QString title, prompt;
    EXPECT_EQ(answerInput("Log file name:", "After Setup", "newapp", true, &title, &prompt), "newapp");
    EXPECT_EQ(title, "After Setup");
    EXPECT_EQ(prompt, "Log file name:");
    EXPECT_EQ(answerInput("Name:", "", "typed but cancelled", false, &title), "");
    EXPECT_EQ(title, "Kavrel");
    // The two bytes C3 A4 are one letter in UTF-8; the result must come back in the same encoding.
    EXPECT_EQ(answerInput("Name:", "", QString::fromUtf8("n\xC3\xA4me"), true), "n\xC3\xA4me");

    // Enter takes OK, Esc cancels.
    for (const auto& [key, expected] : {std::pair{Qt::Key_Return, std::string("x")}, {Qt::Key_Escape, ""}}) {
        // The init-capture copies key because a structured binding cannot be captured directly
        // before C++20.
        whenShown(QtPrompts::kInputBoxName, [key = key](QWidget* w) {
            auto* field = w->findChild<QLineEdit*>();
            field->setText("x");
            // Sent to the field, where a user's typing goes; the line edit leaves Enter and Esc
            // unaccepted, so they pass up to the dialog.
            sendKey(field, key);
        });
        EXPECT_EQ(QtPrompts().input("Name:", ""), expected);
    }
}

}  // namespace
}  // namespace kavrel::test
