// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration dialog driven through its real widgets on temporary drives with a real
// settings store: layout, Load, the drive lists and their keys, OK with the snapshot-set question,
// Cancel, and the include/exclude files dialog opened over it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <fstream>

#include "core/app_state.h"
#include "core/snapshot_set.h"
#include "platform/drives.h"
#include "platform/settings_store.h"
#include "tests/ui/window_rig.h"
#include "ui/config_dialog.h"
#include "ui/files_dialog.h"
#include "ui/fs_lists.h"
#include "ui/sorted_list.h"
#include "ui/twips.h"
#include "ui/window_prompts.h"

namespace kavrel::test {
namespace {

using ui::ConfigDialog;

// Takes the rows in index order, so a comparison with an expected list checks the sorting as well
// as the content. An empty box gives an empty list.
QStringList comboTexts(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// Drives C and D (and the work folder as Z), a real store, and the dialog over them, shown as the
// main window shows it but without a modal loop, so that a test can act on it and then look.
struct ConfigRig {
    // The members are built before qtApp() runs in the body. That works for the dialog because its
    // pointer stays null until reopen(), so no ConfigDialog is made before the application exists.
    explicit ConfigRig(const std::string& letters = "CD") : drive(letters) { qtApp(); }
    // The dialog was built with the state, the store, the prompts and the listener, so it has to
    // go while they still live. Reverse member order does the same while dialog is declared last;
    // the reset holds even if the members are moved.
    ~ConfigRig() { dialog.reset(); }

    TempDrive drive;
    // The dialog is given this very object, so after OK the tests read here what the running tool
    // would go on with, and through stored() what the file holds.
    AppState state;
    // Stands in for the message boxes: a test puts its replies in answers before the click and
    // afterwards reads what was asked from calls or messages().
    ScriptedPrompts prompts;
    // Its after flag is the state of the After button as the dialog last reported it. Tests also
    // set it beforehand, to tell "switched off" from "left alone".
    RecordingListener window;
    std::unique_ptr<ConfigDialog> dialog;

    // Call this before open(): the value reaches the state through LoadAppState there. A later
    // call changes the store but not a dialog that is already open, and reopen() does not load it
    // either.
    void option(const std::string& key, const std::string& value) {
        EXPECT_TRUE(drive.store().setValue("Options", key, value));
    }
    // The content does not matter to these tests, which look at names: a C.~kv holding just "x"
    // counts as the image of drive C.
    void workFile(const std::string& name) { drive.workFile(name, "x"); }
    bool workExists(const std::string& name) const { return TempDrive::exists(drive.workHost(name)); }

    // Loads the state from the store (as start-up does) and opens the dialog.
    ConfigDialog& open() {
        LoadAppState(state, drive.store());
        return reopen();
    }
    // A fresh dialog over the state as it stands.
    ConfigDialog& reopen(platform::SettingsStore* store = nullptr) {
        // Destroys the old dialog before the new one is built; assignment alone would have both
        // alive for a moment. References from an earlier open() or reopen() dangle from here on.
        dialog.reset();
        // A test may pass another store, for instance one that cannot be written, while the state
        // still comes from the store of the temporary drives.
        dialog = std::make_unique<ConfigDialog>(state, store ? *store : drive.store(), prompts, window);
        dialog->show();
        // Lets the pending show, layout and focus events arrive, so that callers can check
        // geometry and focus as soon as this returns.
        QCoreApplication::processEvents();
        return *dialog;
    }
    // What a later start of the tool finds in the store.
    std::string stored(const std::string& section, const std::string& key) {
        // Builds a new store object on the same file, so the answer comes from what was saved and
        // not from values held by the rig's own store. The default "<absent>" tells a missing key
        // from one stored empty, which matters for Editor and Disks.
        return platform::SettingsStore(drive.store().file()).value(section, key, "<absent>");
    }
};

// --- Layout ---

TEST(ConfigLayout, FrameControlsCaptionsAndTabOrder) {
    ConfigRig rig;
    ConfigDialog& d = rig.open();

    EXPECT_EQ(d.objectName(), "Config");
    EXPECT_EQ(d.windowTitle(), "Kavrel configuration");
    expectResizableDialog(d, twips(0, 0, 6135, 3075).size());
    EXPECT_TRUE(d.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(d.font().bold());

    struct Frame {
        const char* name;
        const char* title;
        QRect rect;
    };
    const Frame frames[] = {
        {"Frame1", "What to watch...", twips(120, 120, 3492, 2772)},
        {"Frame3", "Run box default drive", twips(3720, 120, 2295, 855)},
        {"Frame2", "Preferred editor", twips(3720, 1020, 2295, 855)},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.name);
        auto* box = d.findChild<QGroupBox*>(f.name);
        ASSERT_NE(box, nullptr);
        // A widget's geometry is relative to its parent, so the rectangle below means something
        // only if the parent is the expected one.
        EXPECT_EQ(box->parentWidget(), &d);
        EXPECT_EQ(box->title(), f.title);
        EXPECT_EQ(box->geometry(), f.rect);
    }
    auto* frame1 = d.findChild<QGroupBox*>("Frame1");
    auto* frame2 = d.findChild<QGroupBox*>("Frame2");
    auto* frame3 = d.findChild<QGroupBox*>("Frame3");

    struct Place {
        QWidget* widget;
        const char* name;
        QWidget* container;
        QString caption;
        QRect rect;
    };
    auto* label1 = d.findChild<QLabel*>("Label1");
    auto* label2 = d.findChild<QLabel*>("Label2");
    ASSERT_TRUE(label1 && label2);
    // Each rectangle is relative to its container. Drive_Disp at (120, 540) in Frame1, itself at
    // (120, 120), lies at (240, 660) of the dialog, in the units that twips() takes.
    const Place places[] = {
        {label1, "Label1", frame1, "Drives:", twips(120, 300, 972, 252)},
        {d.driveDisp(), "Drive_Disp", frame1, {}, twips(120, 540, 972, 840)},
        {d.addDriveButton(), "Btn_Add_Drive", frame1, "Add ->", twips(1200, 660, 1092, 312)},
        {d.driveList(), "Drive_List", frame1, {}, twips(2400, 540, 972, 840)},
        {d.removeDriveButton(), "Btn_Remove_Drive", frame1, "<- Remove", twips(1200, 1080, 1092, 312)},
        {label2, "Label2", frame1, "Selected:", twips(2400, 300, 972, 252)},
        {d.includeExcludeButton(), "Btn_IncludeExclude", frame1, "Include/exclude &files...",
         twips(120, 1800, 2052, 312)},
        {d.keepBox(), "Chk_Keep", frame1, "&Keep snapshots after use", twips(120, 2340, 2112, 255)},
        {d.runDriveBox(), "Def_Run_Drive", frame3, {}, twips(120, 360, 2052, 288)},
        {d.editorBox(), "Txt_Editor", frame2, {}, twips(120, 360, 2052, 312)},
        {d.okButton(), "Btn_OK", &d, "OK", twips(3720, 2580, 1092, 312)},
        {d.cancelButton(), "Btn_Cancel", &d, "Cancel", twips(4920, 2580, 1092, 312)},
        {d.drive1(), "Drive1", &d, {}, twips(3720, 2100, 2352, 288)},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.widget->objectName(), p.name);
        EXPECT_EQ(p.widget->parentWidget(), p.container);
        EXPECT_EQ(p.widget->geometry(), p.rect);
        // Lists, the combo box and the line edit match neither cast, so their empty captions are
        // not compared. A check box is a QAbstractButton too, which covers Chk_Keep. text()
        // returns the "&" of a mnemonic, so the shortcut letters are checked as well.
        if (auto* button = qobject_cast<QAbstractButton*>(p.widget)) {
            EXPECT_EQ(button->text(), p.caption);
        }
        if (auto* l = qobject_cast<QLabel*>(p.widget)) {
            EXPECT_EQ(l->text(), p.caption);
        }
    }
    // The dialog itself is shown at this point, so a false here means that Drive1 is hidden in its
    // own right. It is also left out of the tab cycle below.
    EXPECT_FALSE(d.drive1()->isVisible());
    EXPECT_FALSE(d.runDriveBox()->isEditable());  // the user picks, never types
    // Qt limits a line edit to 32767 characters by default, so this fails unless the dialog raises
    // the limit; 1 << 20 is 1048576.
    EXPECT_GT(d.editorBox()->maxLength(), 1 << 20);

    expectNoDefaultButton(&d);
    expectCaptionsFit(&d);

    // The focus starts at Drive_Disp and Tab goes round the ten controls in order.
    EXPECT_EQ(d.focusWidget(), d.driveDisp());
    expectTabCycle({d.driveDisp(), d.addDriveButton(), d.driveList(), d.removeDriveButton(), d.includeExcludeButton(),
                    d.keepBox(), d.runDriveBox(), d.editorBox(), d.okButton(), d.cancelButton()});
}

TEST(ConfigLayout, CentredOnTheScreen) {
    ConfigRig rig;
    ConfigDialog& d = rig.open();
    const QRect screen = d.screen()->geometry();
    const QSize outer = d.frameGeometry().size();
    // Half of the free space goes on each side: a frame 400 wide on a screen 1920 wide starts at
    // 760 from the screen's left edge. The frame is counted in, and the screen's own origin is
    // added for a screen that does not start at (0, 0).
    EXPECT_EQ(d.frameGeometry().topLeft(), QPoint(screen.x() + (screen.width() - outer.width()) / 2,
                                                  screen.y() + (screen.height() - outer.height()) / 2));
}

// --- Load ---

TEST(ConfigLoad, ShowsTheStateAndTheDrivesOfTheSystem) {
    struct Case {
        const char* runDrive;
        int runIndex;  // selected in Def_Run_Drive
        const char* disks;
        QStringList watched;
        const char* keep;
        bool ticked;
    };
    // The system has C:, D: and Z: here, so Z: is run index 2 and -1 means no match. Each
    // character of Disks becomes one row with a colon, sorted, duplicates kept: "DCD" shows C:,
    // D:, D:. The last literal is split in two because C is a hex digit and would otherwise be
    // read as part of the \x9C escape.
    const Case cases[] = {
        {"C:", 0, "C", {"C:"}, "1", true},
        {"Z:", 2, "DC", {"C:", "D:"}, "0", false},
        {"c:", -1, "c", {"c:"}, "1", true},                 // the run drive is compared exactly
        {"A:", -1, "", {}, "2", true},                      // no drive A: here; an edited keep flag keeps
        {"D", -1, "DCD", {"C:", "D:", "D:"}, "abc", true},  // as stored; a keep flag not understood keeps
        {"C:",
         0,
         "\xC3\x9C"
         "C",
         {"C:", "\xC3\x9C:"},
         "1",
         true},  // a character, not a byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.runDrive) + " / " + c.disks);
        ConfigRig rig;
        rig.option("RunDrive", c.runDrive);
        rig.option("Disks", c.disks);
        rig.option("KeepFiles", c.keep);
        // The spaces at both ends show that loading does not trim the command.
        rig.option("Editor", "  vi -R  ");
        ConfigDialog& d = rig.open();

        const QStringList drives{"C:", "D:", "Z:"};
        EXPECT_EQ(d.driveDisp()->entries(), drives);
        EXPECT_EQ(comboTexts(d.runDriveBox()), drives);
        EXPECT_EQ(d.runDriveBox()->currentIndex(), c.runIndex);
        EXPECT_EQ(d.driveList()->entries(), c.watched);
        EXPECT_EQ(d.keepBox()->isChecked(), c.ticked);
        EXPECT_EQ(d.editorBox()->text(), "  vi -R  ");
        EXPECT_EQ(d.driveDisp()->selectedIndex(), -1);
        EXPECT_EQ(d.driveList()->selectedIndex(), -1);
        EXPECT_TRUE(rig.prompts.calls.empty());
    }
}

TEST(ConfigLoad, DrivesThatAreNotReadyAreStillListed) {
    ConfigRig rig;
    EXPECT_TRUE(rig.drive.store().setValue("Drives", "E", rig.drive.base() + "/missing"));
    // The drive map was read when the tree was made, so the new E entry counts only after it is
    // read again.
    rig.drive.remap();
    // Guards the premise: if E: were ready, the list below would say nothing about drives that are
    // not.
    ASSERT_FALSE(platform::driveReady('E'));
    ConfigDialog& d = rig.open();
    EXPECT_EQ(d.driveDisp()->entries(), (QStringList{"C:", "D:", "E:", "Z:"}));
}

// --- The drive lists ---

TEST(ConfigDrives, AddTakesTheSelectedDriveOnceAtItsSortedPlace) {
    ConfigRig rig;
    // Starting with Z: means that D: and C:, added later, must go in above it, which simple
    // appending would fail.
    rig.option("Disks", "Z");
    ConfigDialog& d = rig.open();
    ui::SortedList* avail = d.driveDisp();
    ui::SortedList* watched = d.driveList();

    d.addDriveButton()->click();  // nothing selected
    EXPECT_EQ(watched->entries(), QStringList{"Z:"});

    // Z: is selected at row 0 before D: is added above it. The selection has to follow its entry
    // to row 1; one tied to the row number would end up on D:.
    watched->setSelectedIndex(0);
    avail->setSelectedIndex(1);
    d.addDriveButton()->click();
    EXPECT_EQ(watched->entries(), (QStringList{"D:", "Z:"}));
    EXPECT_EQ(avail->selectedIndex(), 1);  // both selections stay
    EXPECT_EQ(watched->selectedIndex(), 1);
    EXPECT_EQ(watched->item(1)->text(), "Z:");

    d.addDriveButton()->click();  // D: again: refused without a word
    EXPECT_EQ(watched->entries(), (QStringList{"D:", "Z:"}));

    // A double-click and Enter (whatever else is held) add too.
    doubleClickRow(avail, 0);
    EXPECT_EQ(watched->entries(), (QStringList{"C:", "D:", "Z:"}));
    // Z: is still in the list and would be refused as a duplicate, so the list is emptied to let
    // the next key press show an addition of its own.
    watched->clear();
    avail->setSelectedIndex(2);
    sendKey(avail, Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(watched->entries(), QStringList{"Z:"});
    avail->setSelectedIndex(1);
    sendKey(avail, Qt::Key_Enter, Qt::ShiftModifier);
    EXPECT_EQ(watched->entries(), (QStringList{"D:", "Z:"}));
    sendKey(avail, Qt::Key_Delete);  // not a key of this list
    EXPECT_EQ(watched->entries(), (QStringList{"D:", "Z:"}));
    // Adding copies a drive: the list of available drives still has its three rows after all these
    // additions.
    EXPECT_EQ(avail->count(), 3);
    EXPECT_TRUE(rig.prompts.calls.empty());
}

TEST(ConfigDrives, TheDuplicateTestIsExact) {
    ConfigRig rig;
    rig.option("Disks", "c");
    ConfigDialog& d = rig.open();
    d.driveDisp()->setSelectedIndex(0);  // "C:"
    d.addDriveButton()->click();
    // The stored "c" is shown as "c:" and differs from "C:" in case, so the drive is added. On OK
    // the rows go back in list order without their colons, as "cC".
    EXPECT_EQ(d.driveList()->entries(), (QStringList{"c:", "C:"}));
    rig.prompts.answers = {Answer::Yes};
    d.okButton()->click();
    EXPECT_EQ(rig.state.Disks, "cC");
    EXPECT_EQ(rig.stored("Options", "Disks"), "cC");
}

TEST(ConfigDrives, RemoveByButtonAndDoubleClickLeavesNothingSelected) {
    ConfigRig rig;
    rig.option("Disks", "CDZ");
    ConfigDialog& d = rig.open();
    ui::SortedList* watched = d.driveList();

    d.removeDriveButton()->click();  // nothing selected
    EXPECT_EQ(watched->count(), 3);
    watched->setSelectedIndex(1);
    d.removeDriveButton()->click();
    EXPECT_EQ(watched->entries(), (QStringList{"C:", "Z:"}));
    EXPECT_EQ(watched->selectedIndex(), -1);
    // With D: gone, row 1 is Z:.
    doubleClickRow(watched, 1);
    EXPECT_EQ(watched->entries(), QStringList{"C:"});
    EXPECT_EQ(watched->selectedIndex(), -1);
}

// The list's keys themselves are tested with the list (sorted_list_test.cpp); here, that the
// watched list has them and that Enter in it closes nothing.
TEST(ConfigDrives, DeleteAndEnterRemoveAndReselect) {
    for (int key : {Qt::Key_Delete, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        ConfigRig rig;
        rig.option("Disks", "CDZ");
        ConfigDialog& d = rig.open();
        d.driveList()->setFocus();
        d.driveList()->setSelectedIndex(1);
        sendKey(d.driveList(), key);
        EXPECT_EQ(d.driveList()->entries(), (QStringList{"C:", "Z:"}));
        // Row 1 held D: and now holds Z:, so the selection moves on to the next entry and the key
        // can be pressed again. The button and the double-click of the test above leave nothing
        // selected instead.
        EXPECT_EQ(d.driveList()->selectedIndex(), 1);
        EXPECT_TRUE(d.isVisible());  // the key closes nothing
    }
}

// --- OK and the snapshot set ---

TEST(ConfigOk, KeepsOrDeletesTheSnapshotSetAndSetsAfter) {
    struct Case {
        const char* name;
        const char* disks;
        std::vector<std::string> present;  // files of the work folder before OK
        std::function<void(ConfigDialog&)> change;
        std::vector<Answer> answers;
        bool asked;
        bool kept;  // every file of present is still there (else none is)
        bool after;
    };
    // Row 1 of the available drives C:, D:, Z: is D:.
    auto addD = [](ConfigDialog& d) {
        d.driveDisp()->setSelectedIndex(1);
        d.addDriveButton()->click();
    };
    // The last row is D: when the disks are "CD"; with "C" the list ends up empty.
    auto removeLast = [](ConfigDialog& d) {
        d.driveList()->setSelectedIndex(d.driveList()->count() - 1);
        d.removeDriveButton()->click();
    };
    auto nothing = [](ConfigDialog&) {};
    // The set is judged by the drives in the list at OK, not the stored ones. Adding D: asks for a
    // D.~kv that is not there, so the files go without a question. Removing D: leaves C: with its
    // C.~kv, so the question comes, and Yes keeps D.~kv too. With no drive left nothing is
    // required, so even a lone Disktmp.~kv counts as complete.
    const Case cases[] = {
        {"unchanged complete set, Yes", "C", {"C.~kv"}, nothing, {Answer::Yes}, true, true, true},
        {"unchanged complete set, No",
         "C",
         {"C.~kv", "Disktmp.~kv", "7.~kv"},
         nothing,
         {Answer::No},
         true,
         false,
         false},
        {"a watched drive added", "C", {"C.~kv"}, addD, {}, false, false, false},
        {"a watched drive removed, Yes", "CD", {"C.~kv", "D.~kv"}, removeLast, {Answer::Yes}, true, true, true},
        {"no drive and no file: complete, No", "C", {"Disktmp.~kv"}, removeLast, {Answer::No}, true, false, false},
        {"no image at all", "C", {"1.~kv"}, nothing, {}, false, false, false},
    };
    for (const Case& c : cases) {
        // Each case runs from both starting values of After, which proves that OK sets it; a
        // dialog that left it alone would fail one of the two runs.
        for (bool afterBefore : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (afterBefore ? ", After was on" : ", After was off"));
            ConfigRig rig;
            rig.option("Disks", c.disks);
            for (const std::string& name : c.present) rig.workFile(name);
            rig.workFile("keep.log");
            rig.window.after = afterBefore;
            ConfigDialog& d = rig.open();
            c.change(d);
            rig.prompts.answers.assign(c.answers.begin(), c.answers.end());
            d.okButton()->click();

            const std::vector<PromptCall> messages = rig.prompts.messages();
            ASSERT_EQ(messages.size(), c.asked ? 1u : 0u);
            if (c.asked) {
                EXPECT_EQ(messages[0].text, "Keep existing disk image files?");
                EXPECT_EQ(messages[0].title, "Configuration changes");
                EXPECT_EQ(messages[0].buttons, Buttons::YesNo);
                EXPECT_EQ(messages[0].icon, Icon::Question);
                // Buttons are counted from one, so this is Yes, as the test with the real message
                // box confirms.
                EXPECT_EQ(messages[0].defaultButton, 1);
            }
            for (const std::string& name : c.present) EXPECT_EQ(rig.workExists(name), c.kept) << name;
            EXPECT_TRUE(rig.workExists("keep.log"));  // only "*.~kv" goes
            EXPECT_EQ(rig.window.after, c.after);
            EXPECT_FALSE(d.isVisible());  // hidden, still loaded
            EXPECT_EQ(d.result(), QDialog::Accepted);
        }
    }
}

TEST(ConfigOk, WritesTheFourOptionsToTheStateAndTheStore) {
    ConfigRig rig;
    rig.option("RunDrive", "C:");
    rig.option("Disks", "DC");
    rig.option("KeepFiles", "1");
    rig.option("Editor", "xdg-open");
    ConfigDialog& d = rig.open();

    d.runDriveBox()->setCurrentIndex(1);
    d.editorBox()->setText("  vim -R  ");  // stored as typed, spaces and all
    // A click toggles: the box was loaded ticked from "1", so this clears it and 0 is expected
    // below.
    d.keepBox()->click();
    rig.prompts.answers = {Answer::Yes};  // no set here, so no question either
    d.okButton()->click();
    EXPECT_TRUE(rig.prompts.calls.empty());

    EXPECT_EQ(rig.state.RunDrive, "D:");
    EXPECT_EQ(rig.state.Editor, "  vim -R  ");
    EXPECT_EQ(rig.state.KeepFiles, 0);
    // The lists were not touched, yet the stored "DC" becomes "CD", because the rows were sorted
    // when loaded and OK writes them in row order.
    EXPECT_EQ(rig.state.Disks, "CD");  // list order
    EXPECT_EQ(rig.stored("Options", "RunDrive"), "D:");
    EXPECT_EQ(rig.stored("Options", "Editor"), "  vim -R  ");
    EXPECT_EQ(rig.stored("Options", "KeepFiles"), "0");
    EXPECT_EQ(rig.stored("Options", "Disks"), "CD");

    // Again with an empty editor, the box ticked and every watched drive removed.
    ConfigDialog& again = rig.reopen();
    // reopen() does not read the store again, so D: here comes from the state that the first OK
    // changed. The earlier reference d is dead by now.
    EXPECT_EQ(again.runDriveBox()->currentText(), "D:");
    again.editorBox()->clear();
    again.keepBox()->click();
    again.driveList()->clear();
    rig.prompts.answers = {Answer::No};
    again.okButton()->click();
    // An empty result means that the key was written with an empty value; a skipped write would
    // leave the former command in place.
    EXPECT_EQ(rig.stored("Options", "Editor"), "");
    EXPECT_EQ(rig.stored("Options", "KeepFiles"), "1");
    EXPECT_EQ(rig.stored("Options", "Disks"), "");
    EXPECT_EQ(rig.state.Disks, "");
}

TEST(ConfigOk, WithNoRunDriveChosenTheFormerValueStays) {
    ConfigRig rig;
    rig.option("RunDrive", "A:");  // this system has no drive A:
    ConfigDialog& d = rig.open();
    // With index -1 the box has no current text. Storing that would wipe the setting, so OK has to
    // leave RunDrive as it was.
    ASSERT_EQ(d.runDriveBox()->currentIndex(), -1);
    d.okButton()->click();
    EXPECT_EQ(rig.state.RunDrive, "A:");
    EXPECT_EQ(rig.stored("Options", "RunDrive"), "A:");
}

TEST(ConfigOk, AStoreThatRefusesTheValuesIsReportedAndTheRunGoesOnWithThem) {
    ConfigRig rig;
    rig.workFile("C.~kv");
    // A store file below a plain file can never be written, whoever runs the test.
    std::ofstream(rig.drive.base() + "/blocker") << "x";
    platform::SettingsStore refusing(rig.drive.base() + "/blocker/Kavrel.conf");
    // The state is loaded from the working store and the dialog gets the refusing one, so that
    // just the saving fails. open() would not do, as it always passes the rig's own store.
    LoadAppState(rig.state, rig.drive.store());
    ConfigDialog& d = rig.reopen(&refusing);
    d.editorBox()->setText("vi");
    // The replies are in the order of the prompts: Ok for the warning about the store, then Yes
    // for the question about the images.
    rig.prompts.answers = {Answer::Ok, Answer::Yes};
    d.okButton()->click();

    const std::vector<PromptCall> messages = rig.prompts.messages();
    ASSERT_EQ(messages.size(), 2u);
    // rfind with position 0 tests for a beginning: the message must start with this sentence and
    // the path, and what follows is left open.
    EXPECT_EQ(messages[0].text.rfind("The configuration could not be saved in " + refusing.file() + ".", 0), 0u);
    EXPECT_EQ(messages[0].icon, Icon::Warning);
    EXPECT_EQ(messages[0].buttons, Buttons::Ok);
    EXPECT_EQ(messages[1].text, "Keep existing disk image files?");
    EXPECT_EQ(rig.state.Editor, "vi");  // used until the tool ends
    EXPECT_TRUE(rig.window.after);
}

TEST(ConfigOk, TheQuestionAsTheRealMessageBoxAsksIt) {
    for (QMessageBox::StandardButton answer : {QMessageBox::Yes, QMessageBox::No}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        ConfigRig rig;
        rig.workFile("C.~kv");
        LoadAppState(rig.state, rig.drive.store());
        ui::WindowPrompts real;
        // Built here and not through rig.reopen(), which would pass the scripted prompts. It is
        // declared after real, so it is destroyed before the prompts that it uses.
        auto dialog = std::make_unique<ConfigDialog>(rig.state, rig.drive.store(), real, rig.window);
        real.setMainWindow(dialog.get());
        dialog->show();
        SeenBox seen;
        // Has to be arranged before the click, which does not return until the message box has
        // been answered.
        answerBox(seen, answer);
        dialog->okButton()->click();
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.text, "Keep existing disk image files?");
        EXPECT_EQ(seen.title, "Configuration changes");
        EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.defaultButton, QMessageBox::Yes);
        EXPECT_EQ(rig.workExists("C.~kv"), answer == QMessageBox::Yes);
        EXPECT_EQ(rig.window.after, answer == QMessageBox::Yes);
        EXPECT_FALSE(dialog->isVisible());
    }
}

// --- Cancel ---

TEST(ConfigCancel, StoresNothingAndLeavesTheSetAndAfterAlone) {
    enum class How { Button, Esc, CloseBox };
    for (How how : {How::Button, How::Esc, How::CloseBox}) {
        SCOPED_TRACE(int(how));
        ConfigRig rig;
        rig.workFile("C.~kv");
        rig.window.after = true;
        ConfigDialog& d = rig.open();
        // Copied after open(), because that is where the state is loaded. The store is compared as
        // whole file text below, so a change to an unrelated key would show too.
        const AppState before = rig.state;
        const std::string storeBefore = TempDrive::read(rig.drive.store().file());

        // The watched drives, the editor, the keep flag and the run drive are all edited, so a
        // Cancel that let one of them through would fail a comparison below.
        d.driveDisp()->setSelectedIndex(1);
        d.addDriveButton()->click();
        d.editorBox()->setText("changed");
        d.keepBox()->click();
        d.runDriveBox()->setCurrentIndex(2);
        switch (how) {
        case How::Button: d.cancelButton()->click(); break;
        // The key goes to the list, not to the dialog, so this also shows that the list does not
        // swallow Esc.
        case How::Esc: sendKey(d.driveDisp(), Qt::Key_Escape); break;
        case How::CloseBox: d.close(); break;
        }
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_TRUE(rig.prompts.calls.empty());
        EXPECT_EQ(TempDrive::read(rig.drive.store().file()), storeBefore);
        EXPECT_EQ(rig.state.Disks, before.Disks);
        EXPECT_EQ(rig.state.Editor, before.Editor);
        EXPECT_EQ(rig.state.KeepFiles, before.KeepFiles);
        EXPECT_EQ(rig.state.RunDrive, before.RunDrive);
        EXPECT_TRUE(rig.workExists("C.~kv"));
        EXPECT_TRUE(rig.window.after);
    }
}

TEST(ConfigKeys, EnterInTheEditorBoxClosesNothingAndOnAFocusedButtonPressesIt) {
    ConfigRig rig;
    ConfigDialog& d = rig.open();
    d.editorBox()->setFocus();
    sendKey(d.editorBox(), Qt::Key_Return);
    EXPECT_TRUE(d.isVisible());
    // The key was never set in this test, so finding it absent shows that Enter in the box did not
    // save as OK would.
    EXPECT_EQ(rig.stored("Options", "Editor"), "<absent>");

    d.okButton()->setFocus();
    sendKey(d.okButton(), Qt::Key_Return);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // The value is the default that loading put in the state, so the two are compared with each
    // other instead of with a fixed command.
    EXPECT_EQ(rig.stored("Options", "Editor"), rig.state.Editor);
}

// --- The include/exclude files dialog over this one ---

TEST(ConfigFiles, OpensModallyOverTheDialogAndItsOkDecidesTheSet) {
    ConfigRig rig;
    rig.drive.file("WIN.INI", "[x]\r\n");
    rig.workFile("C.~kv");
    rig.window.after = true;
    ConfigDialog& d = rig.open();

    bool seen = false;
    // The handler is registered first because the click below stays inside the modal dialog until
    // that closes; the handler acts on it meanwhile.
    whenShown(
        "Files",
        [&](QWidget* w) {
            auto* files = qobject_cast<ui::FilesDialog*>(w);
            ASSERT_NE(files, nullptr);
            EXPECT_EQ(d.filesDialog(), files);
            EXPECT_EQ(files->parentWidget(), &d);
            EXPECT_TRUE(files->isModal());
            const QRect screen = files->screen()->geometry();
            const QSize outer = files->frameGeometry().size();
            EXPECT_EQ(files->frameGeometry().topLeft(),
                      QPoint(screen.x() + (screen.width() - outer.width()) / 2,
                             screen.y() + (screen.height() - outer.height()) / 2));  // not over Config
            EXPECT_EQ(files->focusWidget(), files->addDrive(0));
            // Index 0 is the side whose entries end up in ScanFiles; the next test uses index 1,
            // whose entries go to IgnoreFolders.
            files->addDrive(0)->setDrive("C:");
            files->addFile(0)->setSelectedIndex(rowTexts(files->addFile(0)).indexOf("WIN.INI"));
            files->addButton(0)->click();
            files->okButton()->click();
        },
        &seen);
    d.includeExcludeButton()->click();
    // Without this check a dialog that never appeared would skip every expectation in the handler.
    // A failing ASSERT in there also ends just the handler, not the test.
    ASSERT_TRUE(seen);
    EXPECT_EQ(d.filesDialog(), nullptr);
    EXPECT_TRUE(d.isVisible());  // back to the configuration dialog
    EXPECT_EQ(rig.state.ScanFiles, std::vector<std::string>{"C:\\WIN.INI"});
    EXPECT_EQ(rig.stored("ScanFiles", "1"), "C:\\WIN.INI");
    EXPECT_TRUE(rig.window.after);  // nothing decided yet

    // "1.~kv" is missing now: the set is deleted without a question.
    d.okButton()->click();
    EXPECT_TRUE(rig.prompts.calls.empty());
    EXPECT_FALSE(rig.workExists("C.~kv"));
    EXPECT_FALSE(rig.window.after);
}

TEST(ConfigFiles, CancelAfterTheFilesDialogKeepsItsLists) {
    ConfigRig rig;
    rig.drive.file("WIN.INI");
    rig.workFile("C.~kv");
    rig.window.after = true;
    ConfigDialog& d = rig.open();
    whenShown("Files", [&](QWidget* w) {
        auto* files = qobject_cast<ui::FilesDialog*>(w);
        files->addDrive(1)->setDrive("C:");
        // With C: chosen and no folder entered, the whole directory is the root, hence the "C:\\"
        // expected below.
        files->entireDir()->click();
        files->addButton(1)->click();
        files->okButton()->click();
    });
    d.includeExcludeButton()->click();
    d.cancelButton()->click();
    // The OK of the files dialog has already stored its lists, so Cancel here does not take them
    // back. It makes no decision about the images either, which is why C.~kv and After stay as
    // they were.
    EXPECT_EQ(rig.state.IgnoreFolders, std::vector<std::string>{"C:\\"});
    EXPECT_EQ(rig.stored("IgnoreFolders", "1"), "C:\\");
    // A list is stored as its length under Items and its entries under the keys from 1 on.
    EXPECT_EQ(rig.stored("IgnoreFolders", "Items"), "1");
    EXPECT_TRUE(rig.workExists("C.~kv"));
    EXPECT_TRUE(rig.window.after);
}

// A photograph of the dialog for a person to look at (see picturesFolder()).
TEST(ConfigPicture, SavedForALook) {
    ConfigRig rig;
    rig.option("Disks", "CD");
    rig.option("RunDrive", "C:");
    rig.option("Editor", "xdg-open");
    ConfigDialog& d = rig.open();
    d.driveDisp()->setSelectedIndex(2);
    expectPictureShows(savedPicture(&d, "config"), &d, {d.driveDisp(), d.editorBox(), d.okButton()});
}

// A command longer than the box shows its start, the program's name, not its end.
TEST(ConfigPicture, ALongEditorCommandShowsItsStart) {
    ConfigRig rig;
    const std::string command = "/usr/bin/gnome-text-editor --new-window --ignore-session --standalone";
    rig.option("Editor", command);
    ConfigDialog& d = rig.open();
    QLineEdit* box = d.editorBox();
    // Guards the premise: a command that fitted would show its start wherever the cursor stood.
    ASSERT_GT(QFontMetrics(box->font()).horizontalAdvance(box->text()), box->width()) << "the command fits";
    EXPECT_EQ(box->text().toStdString(), command);
    // setText() leaves the cursor at the end, and a line edit scrolls to keep the cursor in view,
    // so the start shows only if the dialog moves the cursor back to 0.
    EXPECT_EQ(box->cursorPosition(), 0);
    // Checks the scrolling itself: in a box 200 wide, the cursor before the first character must
    // be drawn left of 50.
    EXPECT_LT(box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(), box->width() / 4);
    expectPictureShows(savedPicture(&d, "config-long-editor"), &d, {box});
}

}  // namespace
}  // namespace kavrel::test
