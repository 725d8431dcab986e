// SPDX-License-Identifier: GPL-3.0-or-later
// The options dialog driven through its real widgets on temporary drives with a real settings
// store: its layout, what it loads, OK storing what kavrel-cli drive and set store, the question
// about a snapshot set that no longer describes the drives, refusals, and Cancel.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/fanotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>

#include "core/app_state.h"
#include "platform/drives.h"
#include "platform/settings_store.h"
#include "tests/cli/cli_rig.h"
#include "tests/ui/window_rig.h"
#include "ui/options_dialog.h"

namespace kavrel::test {
namespace {

using ui::OptionsDialog;

// Drives C and D (and the work folder as Z), a real store, and the dialog over them, shown
// without a modal loop. The folder chooser answers with chosen.
struct OptionsRig {
    explicit OptionsRig(const std::string& letters = "CD") : drive(letters) { qtApp(); }
    ~OptionsRig() { dialog.reset(); }

    TempDrive drive;
    AppState state;
    ScriptedPrompts prompts;
    RecordingListener window;
    std::unique_ptr<OptionsDialog> dialog;
    QString chosen;

    void option(const std::string& key, const std::string& value) {
        EXPECT_TRUE(drive.store().setValue("Options", key, value));
    }
    OptionsDialog& open() {
        drive.remap();
        LoadAppState(state, drive.store());
        dialog = std::make_unique<OptionsDialog>(state, drive.store(), prompts, window);
        dialog->chooseFolder = [this](char) { return chosen; };
        dialog->show();
        QCoreApplication::processEvents();
        return *dialog;
    }
    // The sections a later start finds, key by key.
    std::map<std::string, std::string> stored(std::initializer_list<const char*> sections) {
        const platform::SettingsStore store(drive.store().file());
        std::map<std::string, std::string> out;
        for (const char* section : sections)
            for (const std::string& key : store.keys(section))
                out[std::string(section) + "/" + key] = store.value(section, key);
        return out;
    }
};

// A capability out of this thread's effective set for the object's life (capabilities are each
// thread's own; a permitted one can be taken back).
class CapabilityDropped {
public:
    explicit CapabilityDropped(int capability) {
        if (::syscall(SYS_capget, &m_header, m_kept) != 0) return;
        __user_cap_data_struct less[_LINUX_CAPABILITY_U32S_3];
        std::memcpy(less, m_kept, sizeof less);
        less[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
        m_dropped = ::syscall(SYS_capset, &m_header, less) == 0;
    }
    ~CapabilityDropped() {
        if (m_dropped) (void)::syscall(SYS_capset, &m_header, m_kept);
    }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_kept[_LINUX_CAPABILITY_U32S_3] = {};
    bool m_dropped = false;
};

QStringList row(const QTableWidget* table, int r) {
    QStringList out;
    for (int c = 0; c < table->columnCount(); ++c) out << table->item(r, c)->text();
    return out;
}

// Selects the row of a letter ("D:").
void selectLetter(OptionsDialog& d, const QString& letter) {
    for (int r = 0; r < d.driveTable()->rowCount(); ++r)
        if (d.driveTable()->item(r, 0)->text() == letter) d.driveTable()->selectRow(r);
}

TEST(OptionsLayout, ControlsAtTheirPlacesTabOrderAndPicture) {
    OptionsRig rig;
    OptionsDialog& d = rig.open();
    EXPECT_EQ(d.windowTitle(), "Kavrel options");
    expectFixedDialog(d, twips(0, 0, 6135, 6000).size());
    expectNoDefaultButton(&d);
    expectCaptionsFit(&d);
    auto* frame1 = d.findChild<QGroupBox*>("Frame1");
    auto* frame2 = d.findChild<QGroupBox*>("Frame2");
    auto* frame3 = d.findChild<QGroupBox*>("Frame3");
    ASSERT_TRUE(frame1 && frame2 && frame3);
    EXPECT_EQ(frame1->geometry(), twips(120, 120, 5895, 2175));
    EXPECT_EQ(frame2->geometry(), twips(120, 2400, 5895, 1935));
    EXPECT_EQ(frame3->geometry(), twips(120, 4440, 5895, 975));
    const struct {
        QWidget* widget;
        QRect rect;
    } places[] = {
        {d.driveTable(), twips(120, 300, 4455, 1695)},       {d.letterBox(), twips(4680, 300, 1095, 288)},
        {d.addBindingButton(), twips(4680, 660, 1095, 312)}, {d.removeBindingButton(), twips(4680, 1020, 1095, 312)},
        {d.hiddenBox(), twips(120, 300, 5655, 255)},         {d.createdContentsBox(), twips(120, 600, 5655, 255)},
        {d.attributesBox(), twips(120, 900, 5655, 255)},     {d.skipIgnoredBox(), twips(120, 1200, 5655, 255)},
        {d.threadsBox(), twips(2760, 1500, 732, 312)},       {d.recordBox(), twips(120, 300, 5655, 255)},
        {d.recordNote(), twips(120, 600, 5655, 255)},        {d.okButton(), twips(3720, 5550, 1092, 312)},
        {d.cancelButton(), twips(4920, 5550, 1092, 312)},
    };
    for (const auto& p : places) EXPECT_EQ(p.widget->geometry(), p.rect) << p.widget->objectName().toStdString();
    EXPECT_EQ(d.hiddenBox()->text(), "Enter folders whose names begin with &.");
    EXPECT_EQ(d.createdContentsBox()->text(), "&List the files of created folders");
    EXPECT_EQ(d.attributesBox()->text(), "Record &permissions, owners and link targets");
    EXPECT_EQ(d.recordBox()->text(), "Record the setup as it &happens (needs root)");
    EXPECT_EQ(d.skipIgnoredBox()->text(), "Leave &ignored folders out of the listing");
    expectTabCycle({d.driveTable(), d.letterBox(), d.addBindingButton(), d.removeBindingButton(), d.hiddenBox(),
                    d.createdContentsBox(), d.attributesBox(), d.skipIgnoredBox(), d.threadsBox(), d.recordBox(),
                    d.okButton(), d.cancelButton()});
    d.driveTable()->selectRow(0);
    expectPictureShows(savedPicture(&d, "options"), &d, {d.driveTable(), d.letterBox(), frame2, frame3, d.okButton()});
}

// Where recording cannot be had, the dialog says why in one line, in the recorder's own words, and
// the box stays usable for a later run as root; where it can, the line is empty.
TEST(OptionsRecord, SaysInOneLineWhyRecordingCannotBeHad) {
    OptionsRig rig;
    {
        // This thread without CAP_SYS_ADMIN, as a user who is not root is.
        CapabilityDropped dropped(CAP_SYS_ADMIN);
        OptionsDialog& d = rig.open();
        const QString note = d.recordNote()->text();
        EXPECT_EQ(note, "Recording needs the privilege CAP_SYS_ADMIN, which this process does not have.");
        EXPECT_LE(QFontMetrics(d.recordNote()->font()).horizontalAdvance(note), d.recordNote()->width());
        EXPECT_TRUE(d.recordBox()->isEnabled());
        d.recordBox()->click();
        d.okButton()->click();
        EXPECT_EQ(rig.state.Record, 1);
        EXPECT_EQ(platform::SettingsStore(rig.drive.store().file()).value("Options", "Record"), "1");
    }
    if (::geteuid() != 0) GTEST_SKIP() << "the line of a process that may record needs root";
    const int probe = ::fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_DFID_NAME, O_RDONLY);
    if (probe < 0) GTEST_SKIP() << "fanotify with file names cannot be had here: " << std::strerror(errno);
    ::close(probe);
    EXPECT_EQ(rig.open().recordNote()->text(), "");
}

TEST(OptionsLoad, ShowsTheBindingsWithTheirStateAndTheOptions) {
    OptionsRig rig;
    rig.option("Disks", "C");
    rig.option("HiddenFolders", " Skip ");
    rig.option("ListCreatedContents", "1");
    rig.option("Threads", "4");
    rig.option("Attributes", "1");
    rig.option("Record", "1");
    rig.option("SkipIgnored", "1");
    ASSERT_TRUE(rig.drive.store().setValue("Drives", "E", rig.drive.base() + "/gone"));
    OptionsDialog& d = rig.open();
    QTableWidget* t = d.driveTable();
    ASSERT_EQ(t->rowCount(), 4);
    EXPECT_EQ(row(t, 0), (QStringList{"C:", QString::fromStdString(rig.drive.root('C')), "ready", "watched"}));
    EXPECT_EQ(row(t, 1), (QStringList{"D:", QString::fromStdString(rig.drive.root('D')), "ready", ""}));
    EXPECT_EQ(row(t, 2), (QStringList{"E:", QString::fromStdString(rig.drive.base() + "/gone"), "not ready", ""}));
    EXPECT_EQ(row(t, 3).at(0), "Z:");
    EXPECT_EQ(t->item(1, OptionsDialog::FolderColumn)->toolTip().toStdString(), rig.drive.root('D'));
    EXPECT_FALSE(d.hiddenBox()->isChecked());
    EXPECT_TRUE(d.createdContentsBox()->isChecked());
    EXPECT_EQ(d.threadsBox()->text(), "4");
    EXPECT_TRUE(d.attributesBox()->isChecked());
    EXPECT_TRUE(d.recordBox()->isChecked());
    EXPECT_TRUE(d.skipIgnoredBox()->isChecked());
    EXPECT_EQ(d.letterBox()->currentText(), "F:");  // the first letter not bound
}

// Binding a folder, taking a binding away and changing the options store the same keys and values
// as the kavrel-cli commands that do the same.
TEST(OptionsOk, StoresWhatKavrelCliDriveAndSetStore) {
    OptionsRig rig;
    rig.drive.dir("../new-E");
    const std::string folderE = rig.drive.base() + "/new-E";
    const std::string file = rig.drive.store().file();
    const std::string original = TempDrive::read(file);

    OptionsDialog& d = rig.open();
    d.letterBox()->setCurrentText("E:");
    rig.chosen = QString::fromStdString(folderE + "/");
    d.addBindingButton()->click();
    selectLetter(d, "D:");
    sendKey(d.driveTable(), Qt::Key_Delete);
    EXPECT_EQ(row(d.driveTable(), 1).at(0), "E:");
    d.hiddenBox()->click();
    d.createdContentsBox()->click();
    d.threadsBox()->setText("4");
    d.attributesBox()->click();
    d.recordBox()->click();
    d.skipIgnoredBox()->click();
    d.okButton()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(rig.prompts.messages().empty());
    EXPECT_EQ(platform::driveHostRoot('E'), folderE);  // the map is the stored one at once
    EXPECT_FALSE(platform::driveHostRoot('D'));
    EXPECT_EQ(rig.state.HiddenFolders, "skip");
    EXPECT_EQ(rig.state.ListCreatedContents, 1);
    EXPECT_EQ(rig.state.Threads, "4");
    EXPECT_EQ(rig.state.Attributes, 1);
    EXPECT_EQ(rig.state.Record, 1);
    EXPECT_EQ(rig.state.SkipIgnored, 1);
    const auto byDialog = rig.stored({"Drives", "Options"});

    std::ofstream(file, std::ios::binary | std::ios::trunc) << original;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"drive", "set", "E", folderE + "/"},
                                                 {"drive", "remove", "D"},
                                                 {"set", "Options", "HiddenFolders", "skip"},
                                                 {"set", "Options", "ListCreatedContents", "1"},
                                                 {"set", "Options", "Threads", "4"},
                                                 {"set", "Options", "Attributes", "1"},
                                                 {"set", "Options", "Record", "1"},
                                                 {"set", "Options", "SkipIgnored", "1"}}) {
        const CliRun r = runCli(rig.drive, args);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_EQ(rig.stored({"Drives", "Options"}), byDialog);
}

// What makes the snapshot set describe other folders than the drives have now is asked about as
// the configuration dialog asks; other changes keep it without a question. Attributes turned on over
// a set without their record, or off over one with it, keeps the set as kavrel-cli set does and
// says that none are compared.
TEST(OptionsOk, AsksAboutTheSetOnlyWhenTheChangeMakesItMislead) {
    struct Case {
        const char* name;
        std::function<void(OptionsRig&, OptionsDialog&)> change;
        Answer answer;
        bool asked, kept;
        const char* note = nullptr;  // the beginning of what is said instead
    };
    auto rebind = [](char letter) {
        return [letter](OptionsRig& rig, OptionsDialog& d) {
            rig.drive.dir("../other");
            d.bind(letter, QString::fromStdString(rig.drive.base() + "/other"));
        };
    };
    auto attributes = [](bool recorded) {
        return [recorded](OptionsRig& rig, OptionsDialog& d) {
            if (recorded) rig.drive.workFile("C.attrs.~kv", "record");
            d.attributesBox()->click();
        };
    };
    const Case cases[] = {
        {"nothing changed", [](OptionsRig&, OptionsDialog&) {}, Answer::No, false, true},
        {"threads and created contents",
         [](OptionsRig&, OptionsDialog& d) {
             d.threadsBox()->setText("2");
             d.createdContentsBox()->click();
         },
         Answer::No, false, true},
        {"recording", [](OptionsRig&, OptionsDialog& d) { d.recordBox()->click(); }, Answer::No, false, true},
        // A folder left out of one listing only is named under "Not Compared", as kavrel-cli set leaves it.
        {"ignored folders left out", [](OptionsRig&, OptionsDialog& d) { d.skipIgnoredBox()->click(); }, Answer::No,
         false, true},
        {"a drive that is not watched rebound", rebind('D'), Answer::No, false, true},
        {"the watched drive rebound, No", rebind('C'), Answer::No, true, false},
        {"the watched drive rebound, Yes", rebind('C'), Answer::Yes, true, true},
        {"dot-folders skipped, No", [](OptionsRig&, OptionsDialog& d) { d.hiddenBox()->click(); }, Answer::No, true,
         false},
        {"attributes on over a set without their record", attributes(false), Answer::No, false, true,
         "The snapshot set was taken without a record of attributes: After Setup compares no permissions"},
        {"attributes on over a set with their record", attributes(true), Answer::No, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptionsRig rig;
        rig.option("Disks", "C");
        rig.drive.workFile("C.~kv", "image");
        rig.window.after = true;
        OptionsDialog& d = rig.open();
        c.change(rig, d);
        rig.prompts.answers = {c.answer};
        d.okButton()->click();
        const std::vector<PromptCall> messages = rig.prompts.messages();
        ASSERT_EQ(messages.size(), c.asked || c.note ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(messages[0].text, "Keep existing disk image files?");
            EXPECT_EQ(messages[0].title, "Configuration changes");
            EXPECT_EQ(messages[0].buttons, Buttons::YesNo);
            EXPECT_EQ(messages[0].icon, Icon::Question);
        }
        if (c.note) {
            EXPECT_EQ(messages[0].text.rfind(c.note, 0), 0u) << messages[0].text;
            EXPECT_EQ(messages[0].buttons, Buttons::Ok);
        }
        EXPECT_EQ(TempDrive::exists(rig.drive.workHost("C.~kv")), c.kept);
        EXPECT_EQ(rig.window.after, c.kept);
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    // Off over a set that holds the record: said too.
    OptionsRig rig;
    rig.option("Disks", "C");
    rig.option("Attributes", "1");
    rig.drive.workFile("C.~kv", "image");
    rig.drive.workFile("C.attrs.~kv", "record");
    OptionsDialog& d = rig.open();
    d.attributesBox()->click();
    d.okButton()->click();
    ASSERT_EQ(rig.prompts.messages().size(), 1u);
    EXPECT_EQ(rig.prompts.messages()[0].text,
              "After Setup compares no permissions, owners or link targets now: the record of them in the snapshot "
              "set goes unused.");
    EXPECT_EQ(rig.state.Attributes, 0);
}

TEST(OptionsRefusals, AFileAsAFolderAndAWrongThreadCountAreSaidAndNothingIsStored) {
    OptionsRig rig;
    rig.drive.file("../plain.txt", "x");
    const std::string plain = rig.drive.base() + "/plain.txt";
    const std::string original = TempDrive::read(rig.drive.store().file());
    OptionsDialog& d = rig.open();
    const int rows = d.driveTable()->rowCount();
    EXPECT_FALSE(d.bind('E', QString::fromStdString(plain)));
    EXPECT_EQ(d.driveTable()->rowCount(), rows);
    for (const char* threads : {"0", "65", "four"}) {
        SCOPED_TRACE(threads);
        d.threadsBox()->setText(QString::fromLatin1(threads));
        d.okButton()->click();
        EXPECT_TRUE(d.isVisible());
    }
    const std::vector<PromptCall> messages = rig.prompts.messages();
    ASSERT_EQ(messages.size(), 4u);
    // kavrel-cli drive set's own sentence.
    EXPECT_EQ(messages[0].text, "Cannot bind E: to " + plain + ": it is a file, not a folder; nothing was stored.");
    EXPECT_EQ(messages[0].icon, Icon::Warning);
    EXPECT_NE(messages[3].text.find("Options/Threads is \"four\""), std::string::npos) << messages[3].text;
    EXPECT_EQ(TempDrive::read(rig.drive.store().file()), original);

    // A stored value that its rule refuses, left as it was, is neither rewritten nor forgotten: an
    // operation stays blocked by a HiddenFolders of "hide".
    rig.option("HiddenFolders", "hide");
    rig.option("Attributes", "yes");
    OptionsDialog& again = rig.open();
    again.threadsBox()->setText("2");
    again.okButton()->click();
    EXPECT_EQ(again.result(), QDialog::Accepted);
    std::vector<std::string> noted;
    for (const SettingProblem& p : rig.state.SettingProblems) noted.push_back(p.key);
    EXPECT_EQ(noted, (std::vector<std::string>{"HiddenFolders", "Attributes"}));
    const platform::SettingsStore store(rig.drive.store().file());
    EXPECT_EQ(store.value("Options", "HiddenFolders"), "hide");
    EXPECT_EQ(store.value("Options", "Attributes"), "yes");
}

TEST(OptionsRemove, TheDefaultDriveStaysAndTheNextRowIsSelected) {
    OptionsRig rig("C");
    ASSERT_TRUE(rig.drive.store().removeSection("Drives"));  // C: = / by default
    OptionsDialog& d = rig.open();
    ASSERT_EQ(d.driveTable()->rowCount(), 1);
    d.driveTable()->selectRow(0);
    d.removeBindingButton()->click();
    EXPECT_EQ(d.driveTable()->rowCount(), 1);
    ASSERT_EQ(rig.prompts.messages().size(), 1u);
    EXPECT_EQ(rig.prompts.messages()[0].text,
              "C: is / by default while no drive is bound: bind the drives you want instead.");
    // Bound beside it, C: becomes a binding of its own that may go; the row after it is selected.
    rig.drive.dir("../d");
    ASSERT_TRUE(d.bind('D', QString::fromStdString(rig.drive.base() + "/d")));
    d.driveTable()->selectRow(0);
    d.removeBindingButton()->click();
    ASSERT_EQ(d.driveTable()->rowCount(), 1);
    EXPECT_EQ(row(d.driveTable(), 0).at(0), "D:");
    EXPECT_EQ(d.driveTable()->currentRow(), 0);
    platform::setDriveMap({});
}

TEST(OptionsCancel, ChangesNothing) {
    OptionsRig rig;
    rig.drive.dir("../e");
    const std::string original = TempDrive::read(rig.drive.store().file());
    OptionsDialog& d = rig.open();
    ASSERT_TRUE(d.bind('E', QString::fromStdString(rig.drive.base() + "/e")));
    d.hiddenBox()->click();
    d.threadsBox()->setText("3");
    sendKey(&d, Qt::Key_Escape);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(TempDrive::read(rig.drive.store().file()), original);
    EXPECT_FALSE(platform::driveHostRoot('E'));
    EXPECT_EQ(rig.state.HiddenFolders, "enter");
}

}  // namespace
}  // namespace kavrel::test
