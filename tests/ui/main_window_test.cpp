// SPDX-License-Identifier: GPL-3.0-or-later
// The main window driven through its real widgets on a temporary drive: start-up, the two
// operations, the Run and Logfile panels, the menu, and the window's deafness during an operation.
#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include "core/snapshot_set.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "tests/ui/window_rig.h"
#include "ui/about_window.h"
#include "ui/config_dialog.h"
#include "ui/fs_lists.h"
#include "ui/twips.h"

namespace kavrel::test {
namespace {

using ui::MainWindow;

// Drives the main window from start-up to exit on a temporary drive and checks what a user or the
// disk would show: list rows, files, prompts and started programs. A test prepares options and
// files in its WindowRig, calls start() so that the window reads them, and then acts on the
// widgets. Scripted prompts take their answers from queues filled before the action; real dialogs
// need whenShown or answerBox set up beforehand, because a modal box holds the call until it is
// closed. Programs are not really run: rig.starter records each request. The work folder is
// normally Z:\, apart from the drive C: where programs are placed.
TEST(MainWindowStartUp, CleanStoreLeavesAfterOffAndRunPanelOnWorkFolder) {
    WindowRig rig;
    rig.workFile("old.log", "x");
    rig.workFile("notes.txt", "x");
    rig.start();
    MainWindow& w = *rig.window;

    EXPECT_EQ(rig.state.WorkFolder, "Z:\\");
    EXPECT_EQ(rig.state.RunDrive, "A:");  // the default names a drive this system lacks
    EXPECT_FALSE(w.btnAfter()->isEnabled());
    EXPECT_FALSE(w.afterEnabled());
    EXPECT_EQ(w.sourceDrive()->drive(), "Z:");
    EXPECT_EQ(w.sourceDir()->path(), "Z:\\");
    EXPECT_EQ(w.sourceFile()->path(), "Z:\\");
    EXPECT_EQ(w.logList()->path(), "Z:\\");
    // notes.txt lies in the same folder and must not appear, so this also checks that the list is
    // limited to logs.
    EXPECT_EQ(rowTexts(w.logList()), QStringList{"old.log"});
    EXPECT_TRUE(rig.scripted.calls.empty());  // no message at start-up
    EXPECT_EQ(w.focusWidget(), w.btnBefore());
}

TEST(MainWindowStartUp, CompleteSnapshotSetEnablesAfter) {
    WindowRig rig;
    // This single image file is enough for the set to count as whole here; its content is not
    // looked at when the button is enabled.
    rig.workFile("C.~kv", "image");
    rig.start();
    EXPECT_TRUE(rig.window->btnAfter()->isEnabled());
}

TEST(MainWindowStartUp, RunPanelGoesToRunDriveOrStaysOnWorkFolder) {
    struct Case {
        const char* runDrive;
        const char* drive;   // shown by the drive list
        const char* folder;  // shown by the folder and file lists
    };
    const Case cases[] = {
        {"C:", "C:", "C:\\SUB"},  // the current folder of C, not its root
        {"c:", "C:", "C:\\SUB"},  // the drive list takes the letter either way
        {"D:", "Z:", "Z:\\"},     // mapped, but its folder is missing: not ready
        {"Q:", "Z:", "Z:\\"},     // not a drive of this system
        {"", "Z:", "Z:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runDrive);
        WindowRig rig;
        rig.drive.dir("SUB");
        // D gets a mapping to a folder that does not exist, which differs from Q, a letter without
        // any mapping. Both must fall back to the work folder.
        EXPECT_TRUE(rig.drive.store().setValue("Drives", "D", rig.drive.base() + "/no-such-folder"));
        // The mapping was changed in the store after the rig was built, so the drives have to be
        // mapped again before start().
        rig.drive.remap();
        ASSERT_TRUE(platform::changeFolder("C:\\SUB"));  // C's own current folder
        // Each drive keeps a current folder of its own. C stays at C:\SUB while the tool itself is
        // put on Z:\, so the first two cases can tell C's folder from the work folder.
        ASSERT_TRUE(platform::makeCurrent("Z:\\"));
        rig.option("RunDrive", c.runDrive);
        rig.start();
        EXPECT_EQ(rig.window->sourceDrive()->drive(), c.drive);
        EXPECT_EQ(rig.window->sourceDir()->path(), c.folder);
        EXPECT_EQ(rig.window->sourceFile()->path(), c.folder);
        // Whatever the run drive is, the log list stays on the work folder; only the lists of the
        // Run panel move.
        EXPECT_EQ(rig.window->logList()->path(), "Z:\\");
        EXPECT_TRUE(rig.scripted.calls.empty());
    }
}

TEST(MainWindowLayout, ControlsCaptionsTipsTabOrderAndMenu) {
    WindowRig rig;
    rig.start();
    MainWindow& w = *rig.window;

    EXPECT_EQ(w.windowTitle(), "Kavrel");
    EXPECT_FALSE(w.windowIcon().isNull());
    const Qt::WindowFlags flags = w.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);  // it may be made larger, never smaller
    // Sizes are given in twips, 1440 to the inch. At 96 dots per inch 15 twips make a pixel, so
    // 6855 by 3075 would be 457 by 205 pixels.
    EXPECT_EQ(w.centralWidget()->size(), twips(0, 0, 6855, 3075).size());
    EXPECT_EQ(w.centralWidget()->minimumSize(), twips(0, 0, 6855, 3075).size());
    EXPECT_EQ(w.minimumSize(), w.size());
    EXPECT_EQ(w.font().family(), ui::kavrelFont().family());

    // The numbers run against the layout: Frame2 is the left panel with the logs, Frame1 the right
    // one. Frame2 ends at 240 + 2415 = 2655 twips, which leaves a gap of 105 before Frame1 at
    // 2760.
    auto* frame2 = w.findChild<QGroupBox*>("Frame2");
    auto* frame1 = w.findChild<QGroupBox*>("Frame1");
    ASSERT_TRUE(frame2 && frame1);
    EXPECT_EQ(frame2->title(), "Logfile...");
    EXPECT_EQ(frame2->geometry(), twips(240, 180, 2415, 2655));
    EXPECT_EQ(frame1->title(), "Run...");
    EXPECT_EQ(frame1->geometry(), twips(2760, 180, 3852, 2655));

    // A widget's geometry is relative to its parent, so each rectangle means something only
    // together with the frame beside it. That is why the loop checks the parent as well.
    struct Place {
        QWidget* widget;
        QWidget* frame;
        QRect rect;
        std::string tip;
    };
    const std::string workHost = rig.drive.workHost();
    const Place places[] = {
        {w.btnBefore(), frame2, twips(240, 360, 1935, 312), "Take a snapshot of disks structure and system files"},
        {w.btnAfter(), frame2, twips(240, 720, 1935, 312), "Write a log file with changes from last snapshot"},
        {w.logList(), frame2, twips(240, 1140, 1935, 1200), "Double click to view a log file, Del to delete it"},
        {w.sourceFile(), frame1, twips(120, 360, 1572, 1395), "Double click to start a program"},
        {w.sourceDir(), frame1, twips(1800, 360, 1935, 1584), ""},
        {w.btnReRead(), frame1, twips(120, 2160, 1575, 315), ""},
        // The drive box's tip: the whole host folder of the drive shown (the work folder's here).
        {w.sourceDrive(), frame1, twips(1800, 2160, 1935, 288), workHost},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.widget->objectName().toStdString());
        EXPECT_EQ(p.widget->parentWidget(), p.frame);
        EXPECT_EQ(p.widget->geometry(), p.rect);
        EXPECT_EQ(p.widget->toolTip(), QString::fromStdString(p.tip));
    }
    EXPECT_EQ(w.btnBefore()->text(), "Before Setup");
    EXPECT_EQ(w.btnAfter()->text(), "After Setup");
    EXPECT_EQ(w.btnReRead()->text(), "Re-read");
    EXPECT_EQ(w.line1()->geometry(), QRect(0, 0, ui::twipsToPixelsX(6720), 1));

    // The Tab key cycles through the controls in this order.
    QWidget* order[] = {w.btnBefore(), w.btnAfter(),  w.logList(),     w.sourceFile(),
                        w.sourceDir(), w.btnReRead(), w.sourceDrive(), w.btnBefore()};
    w.btnAfter()->setEnabled(true);  // a disabled button is skipped by Tab
    // The first button stands again at the end of the array, so the seven steps include the wrap
    // from the drive box back to Before Setup.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) EXPECT_EQ(nextTabStop(order[i]), order[i + 1]) << i;

    ASSERT_EQ(w.menuBar()->actions().size(), 1);
    EXPECT_EQ(w.menu()->title(), "&Menu");
    QStringList captions;
    // A separator has no caption of its own and is written as a dash, so the comparison covers the
    // grouping of the entries as well as their order.
    for (QAction* a : w.menu()->actions()) captions << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(captions, (QStringList{"&Help...", "&About Kavrel...", "-", "&Configuration...", "&Options...",
                                     "&Restore Registry...", "-", "E&xit"}));
    EXPECT_EQ(w.mHelp()->shortcut(), QKeySequence(Qt::Key_F1));
    // With this context F1 works from whichever control has the focus, as long as the main window
    // is the active one.
    EXPECT_EQ(w.mHelp()->shortcutContext(), Qt::WindowShortcut);
}

TEST(MainWindowOperations, BeforeAndAfterThroughTheButtons) {
    WindowRig rig;
    // Sends an opened log to the external editor, so that the request can be seen in rig.starter.
    rig.option("Viewer", "editor");
    rig.drive.file("AUTOEXEC.BAT", "echo one\r\n");
    rig.start();
    MainWindow& w = *rig.window;

    click(w.btnBefore());
    EXPECT_TRUE(TempDrive::exists(rig.drive.workHost("C.~kv")));
    EXPECT_TRUE(w.btnAfter()->isEnabled());
    // There was no earlier set to replace, so the first Before Setup asks nothing.
    EXPECT_TRUE(rig.scripted.calls.empty());

    rig.drive.file("NEWAPP/SETUP.INI", "x");
    // The blanks around the name are there on purpose: the log must still be called newapp.log.
    rig.scripted.inputs = {"  newapp  "};
    rig.scripted.answers = {Answer::Yes};  // read it now
    click(w.btnAfter());
    // The first call is the prompt for the name, the second the question checked below. Scripted
    // prompts record the text with \r between the lines, as the window passes it.
    ASSERT_EQ(rig.scripted.calls.size(), 2u);
    EXPECT_EQ(rig.scripted.calls[1].text,
              "Compared with the snapshot set of 14:05.\rLogfile saved as newapp.log; do you want to read it now?");
    const std::string log = TempDrive::read(rig.drive.workHost("newapp.log"));
    EXPECT_NE(log.find("NEWAPP"), std::string::npos);
    EXPECT_EQ(rowTexts(w.logList()), QStringList{"newapp.log"});  // re-read after the log
    ASSERT_EQ(rig.starter.starts.size(), 1u);
    EXPECT_EQ(rig.starter.starts[0].commandLine, "xdg-open");
    EXPECT_EQ(rig.starter.starts[0].argument, "newapp.log");
    // Disktmp.~kv must not be left in the work folder once the operation is over, even though the
    // snapshot set itself is kept.
    EXPECT_FALSE(TempDrive::exists(rig.drive.workHost("Disktmp.~kv")));
    EXPECT_TRUE(w.btnAfter()->isEnabled());  // KeepFiles 1 keeps the set
    EXPECT_EQ(w.focusWidget(), w.btnBefore());
    // Counts over both operations: together they dispatch pending events exactly once.
    EXPECT_EQ(rig.pump.dispatches, 1);
}

TEST(MainWindowOperations, AfterWithKeepFilesOffDisablesAfter) {
    WindowRig rig;
    rig.option("KeepFiles", "0");
    rig.start();
    click(rig.window->btnBefore());
    ASSERT_TRUE(rig.window->btnAfter()->isEnabled());
    rig.scripted.inputs = {"log"};
    rig.scripted.answers = {Answer::No};
    click(rig.window->btnAfter());
    // With KeepFiles 0 the set is removed after the comparison, and the button has to follow,
    // since there is nothing left to compare with. The log itself stays.
    EXPECT_FALSE(rig.window->btnAfter()->isEnabled());
    EXPECT_FALSE(TempDrive::exists(rig.drive.workHost("C.~kv")));
    EXPECT_TRUE(TempDrive::exists(rig.drive.workHost("log.log")));
    EXPECT_TRUE(rig.starter.starts.empty());
}

// After is enabled while the set is whole; a copy that went since is found by the operation, which
// the window says in its words, naming the files without a copy, before any name is asked.
TEST(MainWindowOperations, AfterOnASetThatLostACopySaysSoAndDisablesAfter) {
    WindowRig rig;
    rig.drive.file("A.INI", "a");
    // Items gives the number of entries, and each path is stored under its own number. The copy of
    // entry 1 is kept as 1.~kv, the file removed further down.
    EXPECT_TRUE(rig.drive.store().setValue("ScanFiles", "Items", "1"));
    EXPECT_TRUE(rig.drive.store().setValue("ScanFiles", "1", "C:\\A.INI"));
    rig.start();
    click(rig.window->btnBefore());
    ASSERT_TRUE(rig.window->btnAfter()->isEnabled());
    // Removed behind the window's back after the button was enabled, so only the operation itself
    // can notice the loss.
    std::filesystem::remove(rig.drive.workHost("1.~kv"));
    rig.scripted.calls.clear();
    // This name should stay unused. If the window asked for it before checking the set, the prompt
    // would be recorded as well and the count of one call would fail.
    rig.scripted.inputs = {"newapp"};
    click(rig.window->btnAfter());
    ASSERT_EQ(rig.scripted.calls.size(), 1u);
    EXPECT_FALSE(rig.scripted.calls[0].isInput);
    EXPECT_EQ(rig.scripted.calls[0].text,
              "The snapshot set in Z:\\ is incomplete: run Before Setup first.\rIt holds no copy of C:\\A.INI.");
    EXPECT_EQ(rig.scripted.calls[0].title, "Making Logfile");
    EXPECT_FALSE(rig.window->btnAfter()->isEnabled());
    EXPECT_FALSE(TempDrive::exists(rig.drive.workHost("newapp.log")));
}

// A refused name is said with its reason where the window says it, and the prompt comes again.
TEST(MainWindowOperations, ARefusedLogNameIsAskedAgain) {
    WindowRig rig;
    rig.start();
    click(rig.window->btnBefore());
    rig.scripted.calls.clear();
    // The first name costs a message, which takes Ok; the second, in a folder that does not exist,
    // leads straight to another prompt; the third is accepted, and No then declines to read the
    // log.
    rig.scripted.inputs = {"bell\x07", "nodir\\x", "named"};
    rig.scripted.answers = {Answer::Ok, Answer::No};
    click(rig.window->btnAfter());
    std::vector<std::string> seen;
    // Flattens inputs and messages into one list, so their order is checked too. A message without
    // a title starts with a colon, as the last expected entry does.
    for (const PromptCall& c : rig.scripted.calls) seen.push_back(c.isInput ? "input" : c.title + ": " + c.text);
    EXPECT_EQ(seen,
              (std::vector<std::string>{
                  "input",
                  "Save Logfile as...: The log name holds the control character 0x07: a log name may hold no "
                  "control character.",
                  "input", "input",
                  ": Compared with the snapshot set of 14:05.\rLogfile saved as named.log; do you want to read it "
                  "now?"}));
    EXPECT_TRUE(TempDrive::exists(rig.drive.workHost("named.log")));
}

// A refused log name brings the real input box back with the reason above its field and the
// refused answer in it, not empty and silent.
TEST(MainWindowOperations, TheNamePromptComesBackWithTheReason) {
    // Linux file systems commonly limit a name to 255 bytes, so 300 letters are refused even
    // before .log is added.
    const std::string tooLong(300, 'n');
    const struct {
        std::string answer;
        std::string reason;
    } cases[] = {
        {"   ", "The log name is empty or blank."},
        {"a\tb", "The log name holds a tab: a log name may hold no control character."},
        {"nosuch/x", "The log Z:\\nosuch\\x.log cannot be written: No such file or directory."},
        {tooLong, "The log Z:\\" + tooLong + ".log cannot be written: File name too long."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        WindowRig rig;
        rig.start(/*realPrompts=*/true);
        MainWindow& w = *rig.window;
        click(w.btnBefore());
        ASSERT_TRUE(w.btnAfter()->isEnabled());
        int boxes = 0;
        QString reason, field, prompt;
        // A named std::function, because the handler has to pass itself on for the second box. It
        // is captured by reference and must outlive both boxes, which it does: the click returns
        // only after they are closed.
        std::function<void(QWidget*)> answer = [&](QWidget* box) {
            ++boxes;
            auto* dialog = qobject_cast<QDialog*>(box);
            if (boxes == 1) {
                EXPECT_EQ(box->findChild<QLabel*>("Reason"), nullptr);  // the first asks plainly
                box->findChild<QLineEdit*>("Text")->setText(QString::fromStdString(c.answer));
                // Set up again before accept(), since the next box opens inside the same After
                // Setup call as soon as this one is closed.
                whenShown(QString::fromLatin1(ui::QtPrompts::kInputBoxName), answer);
                dialog->accept();
                return;
            }
            // A long path is cut in the label; its tip holds the whole reason.
            if (auto* label = box->findChild<QLabel*>("Reason"))
                reason = label->toolTip().isEmpty() ? label->text() : label->toolTip();
            field = box->findChild<QLineEdit*>("Text")->text();
            prompt = box->findChild<QLabel*>("Prompt")->text();
            savedPicture(box, "input_box-reason");
            // Cancelling ends the operation. Accepting the refused answer again would only bring
            // the prompt back.
            dialog->reject();
        };
        whenShown(QString::fromLatin1(ui::QtPrompts::kInputBoxName), answer);
        click(w.btnAfter());
        // One plain prompt and one with the reason; a third box would mean that the cancel was not
        // taken as the end.
        EXPECT_EQ(boxes, 2);
        EXPECT_EQ(reason.toStdString(), c.reason);
        EXPECT_EQ(field.toStdString(), c.answer);
        EXPECT_EQ(prompt, "Type the name - without extension - to save the Logfile with:");
        EXPECT_EQ(findTopLevel(QString::fromLatin1(ui::QtPrompts::kMessageBoxName)), nullptr);  // no box of its own
    }
}

// The real input box and message boxes, answered while they are open.
TEST(MainWindowOperations, BeforeAndAfterWithTheRealDialogs) {
    WindowRig rig;
    rig.start(/*realPrompts=*/true);
    MainWindow& w = *rig.window;
    click(w.btnBefore());
    ASSERT_TRUE(w.btnAfter()->isEnabled());

    // A second Before Setup asks before it replaces the set; No keeps it.
    SeenBox replace;
    answerBox(replace, QMessageBox::No);
    click(w.btnBefore());
    ASSERT_TRUE(replace.shown);
    EXPECT_EQ(replace.text, "Disk image files already exist. Replace?");
    EXPECT_EQ(replace.title, "Saving disk images");
    EXPECT_EQ(replace.icon, QMessageBox::Warning);
    EXPECT_EQ(replace.buttons, QMessageBox::Yes | QMessageBox::No);
    // No is the default, so a careless Enter does not replace the existing snapshot set.
    EXPECT_EQ(replace.defaultButton, QMessageBox::No);
    EXPECT_EQ(replace.parent, &w);

    bool typed = false;
    QString inputTitle;
    // Prepared before After Setup is clicked, as is the answer to the saved message: both boxes
    // open, one after the other, within that single click.
    whenShown(QString::fromLatin1(ui::QtPrompts::kInputBoxName), [&](QWidget* box) {
        typed = true;
        inputTitle = box->windowTitle();
        box->findChild<QLineEdit*>("Text")->setText("newapp");
        qobject_cast<QDialog*>(box)->accept();
    });
    SeenBox saved;
    answerBox(saved, QMessageBox::No);
    click(w.btnAfter());
    EXPECT_TRUE(typed);
    EXPECT_EQ(inputTitle, "Save Logfile as...");
    ASSERT_TRUE(saved.shown);
    // What is said of the snapshot set comes first, on a line of its own.
    EXPECT_EQ(saved.text,
              "Compared with the snapshot set of 14:05.\nLogfile saved as newapp.log; do you want to read it now?");
    // The window passes an empty title for this question, and the real box shows the name of the
    // program instead. In the same way \r in the text becomes a line break.
    EXPECT_EQ(saved.title, "Kavrel");
    EXPECT_EQ(saved.icon, QMessageBox::Information);
    EXPECT_EQ(saved.defaultButton, QMessageBox::Yes);
    EXPECT_TRUE(TempDrive::exists(rig.drive.workHost("newapp.log")));
    EXPECT_TRUE(rig.starter.starts.empty());
}

// While After Setup dispatches pending events, clicks and keys that would start another operation
// reach nothing; afterwards the window listens again.
TEST(MainWindowOperations, NothingStartsDuringTheDispatchOfAfterSetup) {
    WindowRig rig;
    rig.option("RunDrive", "C:");
    rig.program("SETUP.SH");
    rig.start();
    MainWindow& w = *rig.window;
    click(w.btnBefore());
    ASSERT_TRUE(w.btnAfter()->isEnabled());
    ASSERT_EQ(rowTexts(w.sourceFile()), QStringList{"SETUP.SH"});
    // With a program selected, programStart() would have something to start. Without a selection
    // the empty list of starts would prove nothing.
    w.sourceFile()->setSelectedIndex(0);

    // The counters watch the widgets' own signals, so a press or key that gets through is noticed
    // even if nothing follows from it.
    const auto beforePressed = countSignal(w.btnBefore(), &QAbstractButton::pressed);
    const auto fileKeys = countSignal(w.sourceFile(), &ui::FileList::keyDown);
    const auto menuShown = countSignal(w.menu(), &QMenu::aboutToShow);
    bool blockedDuringDispatch = false;
    // Runs inside After Setup just before its pending events are dispatched. Posted input waits in
    // the queue and is delivered by that very dispatch, while the window is still blocked; input
    // sent directly would be handled too early to test it.
    rig.pump.beforeDispatch = [&] {
        blockedDuringDispatch = w.inputBlocked();
        // Commands that arrive by other ways than input events are refused.
        w.mConfiguration()->trigger();
        w.btnBefore()->click();
        w.programStart();
        *beforePressed = 0;  // click() itself raises pressed()
        // The user's input, queued while the drive was listed.
        click(w.btnBefore(), /*post=*/true);
        postKey(w.sourceFile(), Qt::Key_Return);
        doubleClickRow(w.sourceFile(), 0, /*post=*/true);
        // The menu bar is one widget, so the click has to be aimed at the middle of the Menu
        // entry.
        const QRect menuRect = w.menuBar()->actionGeometry(w.menu()->menuAction());
        click(w.menuBar(), /*post=*/true, menuRect.center());
        postKey(w.btnBefore(), Qt::Key_F1);
    };
    rig.scripted.inputs = {"newapp"};
    rig.scripted.answers = {Answer::No};
    click(w.btnAfter());

    EXPECT_TRUE(blockedDuringDispatch);
    EXPECT_EQ(rig.pump.dispatches, 1);
    EXPECT_EQ(*beforePressed, 0);
    EXPECT_EQ(*fileKeys, 0);
    EXPECT_EQ(*menuShown, 0);
    EXPECT_EQ(w.configDialog(), nullptr);
    EXPECT_EQ(ui::helpWindow(), nullptr);
    // Covers programStart() called directly as well as the queued Return and double click on the
    // selected program.
    EXPECT_TRUE(rig.starter.starts.empty());
    // Only the operation's own prompts: the name and the last question.
    ASSERT_EQ(rig.scripted.calls.size(), 2u);
    EXPECT_TRUE(rig.scripted.calls[0].isInput);
    EXPECT_TRUE(TempDrive::exists(rig.drive.workHost("newapp.log")));
    EXPECT_FALSE(w.inputBlocked());

    // The same click now reaches the button: Before Setup asks about the existing set.
    click(w.btnBefore(), /*post=*/true);
    // The click was only posted, so it reaches the button here.
    QCoreApplication::processEvents();
    EXPECT_EQ(*beforePressed, 1);
    ASSERT_EQ(rig.scripted.calls.size(), 3u);
    EXPECT_EQ(rig.scripted.calls[2].text, "Disk image files already exist. Replace?");
}

TEST(MainWindowOperations, ClosingDuringAnOperationWaitsForItsEnd) {
    WindowRig rig;
    rig.start();
    MainWindow& w = *rig.window;
    click(w.btnBefore());
    const auto closed = countSignal(&w, &MainWindow::closed);
    // Asks the window to close in the middle of After Setup, before the name of the log is used.
    rig.pump.beforeDispatch = [&] { w.close(); };
    rig.scripted.inputs = {"x"};
    rig.scripted.answers = {Answer::No};
    click(w.btnAfter());
    // The close is put off, not dropped: the log is still written, then the window closes and says
    // so exactly once.
    EXPECT_TRUE(TempDrive::exists(rig.drive.workHost("x.log")));
    EXPECT_EQ(*closed, 1);
    EXPECT_FALSE(w.isVisible());
}

// --- The Run panel ---

TEST(MainWindowRunPanel, ProgramsStartWithASingleBackslashFromTheirOwnFolder) {
    WindowRig rig;
    rig.option("RunDrive", "C:");
    rig.program("SETUP.SH");
    rig.program("TEMP/INSTALL");
    rig.drive.file("README.TXT", "not a program");
    rig.start();
    MainWindow& w = *rig.window;
    // README.TXT is left out, as the list shows programs only, and so is INSTALL, which lies in a
    // subfolder.
    EXPECT_EQ(rowTexts(w.sourceFile()), QStringList{"SETUP.SH"});

    w.sourceFile()->setSelectedIndex(0);
    doubleClickRow(w.sourceFile(), 0);
    ASSERT_EQ(rig.starter.starts.size(), 1u);
    EXPECT_TRUE(rig.starter.starts[0].program);
    EXPECT_EQ(rig.starter.starts[0].commandLine, "C:\\SETUP.SH");
    // The program's own folder becomes the current one, so it can find the files lying beside it.
    EXPECT_EQ(platform::currentFolder(), "C:\\");

    ASSERT_TRUE(w.sourceDir()->setPath("C:\\TEMP"));
    EXPECT_EQ(w.sourceFile()->path(), "C:\\TEMP");  // the folder change moves the file list
    w.sourceFile()->setSelectedIndex(0);
    // Shift held with Return must not keep the program from starting.
    sendKey(w.sourceFile(), Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_EQ(rig.starter.starts.size(), 2u);
    EXPECT_EQ(rig.starter.starts[1].commandLine, "C:\\TEMP\\INSTALL");
    EXPECT_EQ(platform::currentFolder(), "C:\\TEMP");
    EXPECT_TRUE(rig.scripted.calls.empty());
}

TEST(MainWindowRunPanel, VanishedProgramOrNoSelectionRereadsBothListsAndStartsNothing) {
    WindowRig rig;
    rig.option("RunDrive", "C:");
    rig.program("SETUP.SH");
    rig.start();
    MainWindow& w = *rig.window;

    // Changes the disk while the list still shows the old row, so the selection below points to a
    // program that is gone.
    rig.drive.remove("SETUP.SH");
    rig.program("OTHER.SH");
    rig.drive.dir("NEWDIR");
    w.sourceFile()->setSelectedIndex(0);
    sendKey(w.sourceFile(), Qt::Key_Return);
    EXPECT_TRUE(rig.starter.starts.empty());
    EXPECT_EQ(rowTexts(w.sourceFile()), QStringList{"OTHER.SH"});
    // NEWDIR shows that the folder list was read again too, not only the list of programs.
    EXPECT_TRUE(w.sourceDir()->findItems("NEWDIR", Qt::MatchExactly).size() == 1);

    rig.program("THIRD.SH");
    // An index of -1 means no selection. Enter, here the key of the number pad, then only
    // refreshes the lists.
    w.sourceFile()->setSelectedIndex(-1);
    sendKey(w.sourceFile(), Qt::Key_Enter);
    EXPECT_TRUE(rig.starter.starts.empty());
    EXPECT_EQ(rowTexts(w.sourceFile()), (QStringList{"OTHER.SH", "THIRD.SH"}));
    EXPECT_TRUE(rig.scripted.calls.empty());
}

TEST(MainWindowRunPanel, ProgramThatCannotStartIsReported) {
    WindowRig rig;
    rig.option("RunDrive", "C:");
    rig.program("SETUP.SH");
    rig.start(/*realPrompts=*/true);
    // Makes the scripted starter refuse, which stands for a program the system cannot run.
    rig.starter.succeed = false;
    rig.window->sourceFile()->setSelectedIndex(0);
    SeenBox seen;
    answerBox(seen, QMessageBox::Ok);
    rig.window->programStart();
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, "Unable to start C:\\SETUP.SH.");
    EXPECT_EQ(seen.title, "Kavrel");
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
}

TEST(MainWindowRunPanel, ReReadShowsNewFoldersAndPrograms) {
    WindowRig rig;
    rig.option("RunDrive", "C:");
    rig.start();
    MainWindow& w = *rig.window;
    // Nothing is listed yet, so the entries seen after the click can come only from the re-read.
    EXPECT_TRUE(rowTexts(w.sourceFile()).isEmpty());
    rig.program("NEW.SH");
    rig.drive.dir("NEWDIR");
    click(w.btnReRead());
    EXPECT_EQ(rowTexts(w.sourceFile()), QStringList{"NEW.SH"});
    EXPECT_EQ(w.sourceDir()->findItems("NEWDIR", Qt::MatchExactly).size(), 1);
}

TEST(MainWindowRunPanel, DriveThatCannotBeReadReturnsToTheFormerDrive) {
    WindowRig rig("CD");
    rig.drive.dir("SUB", 'D');
    // D's current folder is set before the window exists; choosing D later must show this folder
    // and not the root.
    ASSERT_TRUE(platform::changeFolder("D:\\SUB"));
    rig.start();
    MainWindow& w = *rig.window;
    ui::DriveList* drives = w.sourceDrive();

    // A readable drive: the lists show its current folder.
    drives->setCurrentIndex(drives->findData(QChar('D')));
    EXPECT_EQ(w.sourceDir()->path(), "D:\\SUB");
    EXPECT_EQ(w.sourceFile()->path(), "D:\\SUB");

    // C's folder goes away: choosing C brings the list back to D.
    EXPECT_TRUE(rig.drive.store().setValue("Drives", "C", rig.drive.base() + "/gone"));
    rig.drive.remap();
    // Set once more after the new mapping, so that the checks below do not depend on what the
    // remapping does to current folders.
    ASSERT_TRUE(platform::changeFolder("D:\\SUB"));
    drives->setCurrentIndex(drives->findData(QChar('C')));
    // The drive list has already gone back when setCurrentIndex() returns, and both other lists
    // still show the folder they had on D.
    EXPECT_EQ(drives->drive(), "D:");
    EXPECT_EQ(w.sourceDir()->path(), "D:\\SUB");
    EXPECT_EQ(w.sourceFile()->path(), "D:\\SUB");
    EXPECT_TRUE(rig.scripted.calls.empty());
}

TEST(MainWindowRunPanel, EnterInTheFolderListOpensTheHighlightedFolder) {
    WindowRig rig;
    rig.option("RunDrive", "C:");
    rig.drive.dir("A/B");
    rig.start();
    MainWindow& w = *rig.window;
    ui::FolderList* dirs = w.sourceDir();
    const auto found = dirs->findItems("A", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    // This only highlights the folder. The path changes with the Return sent next, and Control
    // held down must not prevent it.
    dirs->setCurrentItem(found.first());
    sendKey(dirs, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(dirs->path(), "C:\\A");
    EXPECT_EQ(w.sourceFile()->path(), "C:\\A");
}

// --- The Logfile panel ---

// In the Run and Logfile panels the first Down selects the first entry (the list's focus makes it
// current without selecting it, and Qt's own Down would move past it); a one-entry list is then
// acted on with Enter and Delete.
// A program whose name is wider than the Run panel's list shows whole in the entry's tip; one that
// fits leaves the list's own tip.
TEST(MainWindowRunPanel, ALongProgramNameShowsWholeInItsTip) {
    WindowRig rig;
    const std::string longName = "setup-" + std::string(60, 'x') + "-amd64.sh";
    rig.program(longName);
    rig.program("a.sh");
    rig.start();
    // No RunDrive is set, so the panel starts on the work folder and has to be moved to where the
    // programs are.
    ASSERT_TRUE(rig.window->sourceDir()->setPath("C:\\"));
    ui::FileList* programs = rig.window->sourceFile();
    ASSERT_EQ(rowTexts(programs), (QStringList{"a.sh", QString::fromStdString(longName)}));
    // The rectangles of the items are needed to find a point on each row, and they are reliable
    // only once the layout has been done.
    programs->doItemsLayout();
    // The long name sorts after a.sh and is therefore row 1.
    EXPECT_EQ(programs->tipAt(programs->visualItemRect(programs->item(1)).center()).toStdString(), longName);
    EXPECT_TRUE(programs->tipAt(programs->visualItemRect(programs->item(0)).center()).isEmpty());
}

TEST(MainWindowKeys, TheFirstArrowSelectsAnEntryAndAOneEntryListIsActedOn) {
    // With nothing selected, Down and Home take the first entry, Up and End the last: in a list of
    // three, Up gives index 2.
    const struct {
        const char* what;
        int logs;
        int key;
        int selected;
    } cases[] = {
        {"Down in one", 1, Qt::Key_Down, 0}, {"Up in one", 1, Qt::Key_Up, 0},     {"Down in three", 3, Qt::Key_Down, 0},
        {"Up in three", 3, Qt::Key_Up, 2},   {"End in three", 3, Qt::Key_End, 2}, {"Home in three", 3, Qt::Key_Home, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WindowRig rig;
        // Gives a.log, b.log and c.log for three logs, so the rows have a known order.
        for (int i = 0; i < c.logs; ++i) rig.workFile(std::string(1, char('a' + i)) + ".log");
        rig.start();
        ui::FileList* logs = rig.window->logList();
        // A widget gets the keyboard focus only in an active window, which a test run does not
        // otherwise ensure.
        QApplication::setActiveWindow(rig.window.get());
        logs->setFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(logs->count(), c.logs);
        EXPECT_EQ(logs->selectedIndex(), -1);
        sendKey(logs, c.key);
        EXPECT_EQ(logs->selectedIndex(), c.selected);
        sendKey(logs, Qt::Key_Down);  // from there on the list moves as it does
        // One step down, stopping at the end: in a list of three, 0 becomes 1 and 2 stays 2; in a
        // list of one, 0 stays 0.
        EXPECT_EQ(logs->selectedIndex(), std::min(c.selected + 1, c.logs - 1));
        rig.scripted.answers = {Answer::Yes};
        sendKey(logs, Qt::Key_Delete);
        ASSERT_EQ(rig.scripted.messages().size(), 1u);
        // One entry fewer shows that the deletion was carried out on the selected log and the list
        // read again.
        EXPECT_EQ(logs->count(), c.logs - 1);
    }

    WindowRig rig;
    rig.program("setup.sh");
    rig.start();
    ASSERT_TRUE(rig.window->sourceDir()->setPath("C:\\"));
    ui::FileList* programs = rig.window->sourceFile();
    ASSERT_EQ(programs->count(), 1);
    QApplication::setActiveWindow(rig.window.get());
    programs->setFocus();
    sendKey(programs, Qt::Key_Down);
    sendKey(programs, Qt::Key_Return);
    ASSERT_EQ(rig.starter.starts.size(), 1u);
    EXPECT_EQ(rig.starter.starts[0].commandLine, "C:\\setup.sh");
}

TEST(MainWindowLogPanel, EmptyListIgnoresDoubleClickEnterAndDelete) {
    WindowRig rig;
    rig.start();
    ui::FileList* logs = rig.window->logList();
    ASSERT_EQ(logs->count(), 0);
    sendKey(logs, Qt::Key_Return);
    sendKey(logs, Qt::Key_Delete);
    // Stands for the double click, since an empty list has no row to click on.
    rig.window->logOpen();
    EXPECT_TRUE(rig.scripted.calls.empty());
    EXPECT_TRUE(rig.starter.starts.empty());
}

TEST(MainWindowLogPanel, OpenAddressesTheWorkFolderAfterAProgramStart) {
    WindowRig rig;
    rig.option("Viewer", "editor");
    rig.option("RunDrive", "C:");
    // The setting may hold a command with options. It is passed on whole, and the name of the log
    // is kept apart as the argument.
    rig.option("Editor", "my editor --new");
    rig.program("SETUP.SH");
    rig.workFile("newapp.log", "log");
    rig.start();
    MainWindow& w = *rig.window;
    w.sourceFile()->setSelectedIndex(0);
    w.programStart();
    ASSERT_EQ(platform::currentFolder(), "C:\\");

    w.logList()->setSelectedIndex(0);
    doubleClickRow(w.logList(), 0);
    // The editor receives only the bare file name, so the work folder must be current again, or
    // the name would be looked up in C:\.
    EXPECT_EQ(platform::currentFolder(), "Z:\\");
    // The first start is the program, the second the editor.
    ASSERT_EQ(rig.starter.starts.size(), 2u);
    EXPECT_FALSE(rig.starter.starts[1].program);
    EXPECT_EQ(rig.starter.starts[1].commandLine, "my editor --new");
    EXPECT_EQ(rig.starter.starts[1].argument, "newapp.log");

    sendKey(w.logList(), Qt::Key_Enter, Qt::AltModifier);
    EXPECT_EQ(rig.starter.starts.size(), 3u);
}

TEST(MainWindowLogPanel, OpenStartsNothingWhenTheWorkFolderCannotBeMadeCurrent) {
    WindowRig rig;
    rig.option("RunDrive", "C:");
    rig.program("SETUP.SH");
    rig.drive.file("newapp.log", "another log");  // where the program start leaves the current folder
    rig.workFile("newapp.log", "log");
    rig.start();
    MainWindow& w = *rig.window;
    w.sourceFile()->setSelectedIndex(0);
    w.programStart();
    ASSERT_EQ(platform::currentFolder(), "C:\\");
    // Takes the folder away on the host while Z: is still mapped to it. The log list keeps its
    // rows, so the log can still be selected.
    std::filesystem::rename(rig.drive.workHost(), rig.drive.base() + "/work.gone");

    w.logList()->setSelectedIndex(0);
    w.logOpen();
    // If the editor were started all the same, the bare name would lead it to the other newapp.log
    // in C:\, where the program start left the current folder.
    EXPECT_EQ(rig.starter.starts.size(), 1u);  // the program only
    ASSERT_EQ(rig.scripted.calls.size(), 1u);
    EXPECT_EQ(rig.scripted.calls[0].text, "The working folder Z:\\ cannot be opened.");
    EXPECT_EQ(rig.scripted.calls[0].icon, Icon::Warning);
}

TEST(MainWindowLogPanel, EditorThatCannotStartIsReported) {
    WindowRig rig;
    rig.option("Viewer", "editor");
    rig.option("Editor", "no-such-editor");
    rig.workFile("a.log");
    rig.start(/*realPrompts=*/true);
    rig.starter.succeed = false;
    rig.window->logList()->setSelectedIndex(0);
    SeenBox seen;
    answerBox(seen, QMessageBox::Ok);
    sendKey(rig.window->logList(), Qt::Key_Return);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, "Unable to start no-such-editor.");
    EXPECT_EQ(seen.title, "Kavrel");
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
    // Failing to open a log must leave the log itself in place.
    EXPECT_TRUE(TempDrive::exists(rig.drive.workHost("a.log")));
}

TEST(MainWindowLogPanel, DeleteAsksAndDeletesFromTheWorkFolderOnly) {
    WindowRig rig;
    rig.option("RunDrive", "C:");
    rig.program("SETUP.SH");
    rig.drive.file("newapp.log", "same name in the program's folder");
    rig.workFile("newapp.log", "log");
    rig.workFile("other.log", "log");
    rig.start(/*realPrompts=*/true);
    MainWindow& w = *rig.window;
    w.sourceFile()->setSelectedIndex(0);
    w.programStart();  // the current folder is now the root of C
    ASSERT_EQ(rowTexts(w.logList()), (QStringList{"newapp.log", "other.log"}));

    w.logList()->setSelectedIndex(0);
    SeenBox no;
    answerBox(no, QMessageBox::No);
    // Shift with Delete asks just as Delete alone does; it is no way round the question.
    sendKey(w.logList(), Qt::Key_Delete, Qt::ShiftModifier);
    ASSERT_TRUE(no.shown);
    EXPECT_EQ(no.text, "Delete newapp.log?");
    EXPECT_EQ(no.title, "Kavrel");
    EXPECT_EQ(no.icon, QMessageBox::Question);
    EXPECT_EQ(no.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(no.defaultButton, QMessageBox::Yes);
    EXPECT_TRUE(TempDrive::exists(rig.drive.workHost("newapp.log")));

    SeenBox yes;
    answerBox(yes, QMessageBox::Yes);
    sendKey(w.logList(), Qt::Key_Delete);
    ASSERT_TRUE(yes.shown);
    EXPECT_FALSE(TempDrive::exists(rig.drive.workHost("newapp.log")));
    // The file of the same name on C: survives, so the deletion was aimed at the work folder and
    // not at the current one.
    EXPECT_TRUE(TempDrive::exists(rig.drive.host("newapp.log")));
    EXPECT_EQ(rowTexts(w.logList()), QStringList{"other.log"});
}

TEST(MainWindowLogPanel, LogListIsReadAgainOnlyAfterAfterSetupOrADeletion) {
    WindowRig rig;
    rig.workFile("a.log");
    rig.start();
    rig.workFile("b.log");
    // b.log appeared after the list was read and stays unseen until logFinished() has the list
    // read again.
    EXPECT_EQ(rowTexts(rig.window->logList()), QStringList{"a.log"});
    rig.window->logFinished();
    EXPECT_EQ(rowTexts(rig.window->logList()), (QStringList{"a.log", "b.log"}));
}

TEST(MainWindowLogPanel, WorkFolderUnderNoDriveListsOpensAndDeletesItsLogs) {
    WindowRig rig;
    EXPECT_TRUE(rig.drive.store().removeKey("Drives", "Z"));  // the tool started in a folder under no drive
    // Has to come before start(), which determines the name of the work folder from the drives
    // mapped at that time.
    rig.drive.remap();
    rig.workFile("a.log");
    rig.workFile("b.log");
    rig.option("Editor", "ed");
    rig.option("Viewer", "editor");
    rig.start();
    MainWindow& w = *rig.window;
    // Without a drive letter the folder is named in network form. Searching backwards from
    // position 0 can match only at the very beginning, so this tests the prefix.
    ASSERT_EQ(rig.state.WorkFolder.rfind("\\\\localhost\\", 0), 0u) << rig.state.WorkFolder;
    EXPECT_EQ(w.logList()->path(), QString::fromStdString(rig.state.WorkFolder));
    ASSERT_EQ(rowTexts(w.logList()), (QStringList{"a.log", "b.log"}));

    w.logList()->setSelectedIndex(1);
    sendKey(w.logList(), Qt::Key_Return);
    ASSERT_EQ(rig.starter.starts.size(), 1u);
    EXPECT_EQ(rig.starter.starts[0].argument, "b.log");

    rig.scripted.answers.push_back(Answer::Yes);
    w.logList()->setSelectedIndex(0);
    sendKey(w.logList(), Qt::Key_Delete);
    EXPECT_FALSE(TempDrive::exists(rig.drive.workHost("a.log")));
    EXPECT_EQ(rowTexts(w.logList()), QStringList{"b.log"});
}

// --- The menu ---

TEST(MainWindowMenu, ConfigurationWarnsOnlyWhileAfterIsEnabled) {
    WindowRig rig;
    rig.start();
    MainWindow& w = *rig.window;

    // After disabled: the dialog opens at once.
    bool opened = false;
    // The dialog is modal, so trigger() returns only after this handler has closed it.
    whenShown("Config", [&](QWidget* d) {
        opened = true;
        qobject_cast<QDialog*>(d)->reject();
    });
    w.mConfiguration()->trigger();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(rig.scripted.calls.empty());
    EXPECT_EQ(w.configDialog(), nullptr);  // Cancel unloads it

    // After enabled: the warning first; Cancel leaves the dialog closed.
    w.snapshotSetChanged(true);
    rig.scripted.answers = {Answer::Cancel};
    w.mConfiguration()->trigger();
    ASSERT_EQ(rig.scripted.calls.size(), 1u);
    const PromptCall& warning = rig.scripted.calls[0];
    EXPECT_EQ(warning.text, "WARNING: changes in configuration could\rinvalidate existing disk image files.");
    EXPECT_EQ(warning.title, "");
    EXPECT_EQ(warning.buttons, Buttons::OkCancel);
    EXPECT_EQ(warning.icon, Icon::Warning);
    // Buttons are counted from 1, so OK is the default; the real box in the next test shows the
    // same.
    EXPECT_EQ(warning.defaultButton, 1);
    EXPECT_EQ(w.configDialog(), nullptr);

    // OK at the warning opens a fresh dialog loaded from the state; its OK leaves it hidden.
    rig.state.Editor = "changed in memory";
    rig.scripted.answers = {Answer::Ok, Answer::Yes};
    QString editorShown;
    whenShown("Config", [&](QWidget* d) {
        auto* config = qobject_cast<ui::ConfigDialog*>(d);
        editorShown = config->editorBox()->text();
        config->okButton()->click();
    });
    w.mConfiguration()->trigger();
    // The text was changed only in the state and never stored, so the dialog must have been filled
    // from memory and not from the settings file.
    EXPECT_EQ(editorShown, "changed in memory");
    // After OK the dialog object stays, merely hidden, whereas Cancel leaves a null pointer, as
    // checked above.
    ASSERT_NE(w.configDialog(), nullptr);
    EXPECT_FALSE(w.configDialog()->isVisible());
}

TEST(MainWindowMenu, ConfigurationWarningAsTheRealBoxShowsIt) {
    WindowRig rig;
    rig.workFile("C.~kv");
    rig.start(/*realPrompts=*/true);
    // The image file prepared before start() enables After Setup, and only then does the
    // Configuration entry warn.
    ASSERT_TRUE(rig.window->btnAfter()->isEnabled());
    SeenBox seen;
    answerBox(seen, QMessageBox::Cancel);
    rig.window->mConfiguration()->trigger();
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, "WARNING: changes in configuration could\ninvalidate existing disk image files.");
    EXPECT_EQ(seen.title, "Kavrel");
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(seen.defaultButton, QMessageBox::Ok);
    EXPECT_EQ(rig.window->configDialog(), nullptr);
}

TEST(MainWindowMenu, RestoreRegistryRemovesTheStoredSettingsOnYesOnly) {
    WindowRig rig;
    rig.option("Editor", "stored-editor");
    EXPECT_TRUE(rig.drive.store().setValue("ScanFiles", "Items", "0"));
    rig.workFile("C.~kv");
    rig.start(/*realPrompts=*/true);
    MainWindow& w = *rig.window;

    SeenBox no;
    answerBox(no, QMessageBox::No);
    w.mRestoreReg()->trigger();
    ASSERT_TRUE(no.shown);
    EXPECT_EQ(no.text,
              "Do you want to remove the settings saved by this program in the Windows Registry? If you "
              "do so, you lost what is specified in the configuration menu.");
    EXPECT_EQ(no.title, "Kavrel");
    EXPECT_EQ(no.icon, QMessageBox::Warning);
    EXPECT_EQ(no.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(no.defaultButton, QMessageBox::No);
    // No leaves the store as it was.
    EXPECT_EQ(rig.drive.store().value("Options", "Editor"), "stored-editor");

    SeenBox yes;
    answerBox(yes, QMessageBox::Yes);
    w.mRestoreReg()->trigger();
    ASSERT_TRUE(yes.shown);
    // A second store opened on the same file reads what was really written to disk, not what the
    // first one holds in memory.
    platform::SettingsStore reread(rig.drive.store().file());
    EXPECT_FALSE(reread.contains("Options", "Editor"));
    EXPECT_FALSE(reread.contains("ScanFiles", "Items"));
    EXPECT_EQ(rig.state.Editor, "stored-editor");  // the running tool keeps its configuration
    EXPECT_TRUE(w.btnAfter()->isEnabled());
    // The snapshot set is not a setting, so it stays, and After Setup remains enabled.
    EXPECT_TRUE(TempDrive::exists(rig.drive.workHost("C.~kv")));
}

TEST(MainWindowMenu, HelpIsOneModelessWindowAndGoesWithTheMainWindow) {
    WindowRig rig;
    rig.start();
    MainWindow& w = *rig.window;
    // F1 in the main window, as the keyboard sends it, twice: one help window.
    w.activateWindow();
    // F1 is a shortcut of the window and fires only while that window is active.
    QApplication::setActiveWindow(&w);
    sendKey(w.btnBefore(), Qt::Key_F1);
    ui::HelpWindow* help = ui::helpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_FALSE(help->isModal());
    w.activateWindow();
    // The help window may have become the active one when it opened, so the main window is
    // activated again before the second F1.
    QApplication::setActiveWindow(&w);
    sendKey(w.logList(), Qt::Key_F1);
    EXPECT_EQ(ui::helpWindow(), help);
    w.mHelp()->trigger();
    EXPECT_EQ(ui::helpWindow(), help);
    int helps = 0;
    // Counts the windows themselves: a second help window would show up here even if helpWindow()
    // still returned the first.
    for (QWidget* top : QApplication::topLevelWidgets()) helps += top->objectName() == "Help";
    EXPECT_EQ(helps, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    const auto closed = countSignal(&w, &MainWindow::closed);
    w.mExit()->trigger();
    EXPECT_EQ(*closed, 1);
    EXPECT_FALSE(w.isVisible());
    // Help is a top-level window of its own, and left open it could keep the application running
    // after the main window has gone.
    EXPECT_EQ(ui::helpWindow(), nullptr);
}

TEST(MainWindowMenu, AboutIsModal) {
    WindowRig rig;
    rig.start();
    bool modal = false;
    whenShown("About", [&](QWidget* d) {
        auto* about = qobject_cast<ui::AboutWindow*>(d);
        ASSERT_NE(about, nullptr);
        // Has to be read while the box is open, because trigger() returns only after OK has closed
        // it.
        modal = QApplication::activeModalWidget() == about;
        about->okButton()->click();
    });
    rig.window->mAbout()->trigger();
    EXPECT_TRUE(modal);
}

// A photograph of the main window with a few logs and programs, for a person to look at.
TEST(MainWindowPicture, SavedForALook) {
    WindowRig rig;
    rig.option("RunDrive", "C:");
    rig.program("SETUP.SH");
    rig.program("INSTALL");
    rig.drive.dir("TEMP");
    rig.drive.dir("PROGRAMS");
    rig.workFile("newapp.log", "x");
    rig.workFile("office.log", "x");
    // Lets After Setup appear enabled in the picture.
    rig.workFile("C.~kv", "image");
    rig.start();
    rig.window->logList()->setSelectedIndex(0);
    MainWindow* w = rig.window.get();
    expectPictureShows(savedPicture(w, "main_window"), w, {w->btnBefore(), w->logList(), w->sourceFile()});
}

}  // namespace
}  // namespace kavrel::test
