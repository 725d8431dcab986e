// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's "Undo...": the plan shown as the command line prints it, the entries left out that
// are not ticked, carried out through the same engine, and refused for a log outside the work folder.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTreeWidget>

#include <filesystem>

#include "core/app_state.h"
#include "support/recording.h"
#include "tests/cli/cli_rig.h"
#include "tests/ui/qt_app.h"
#include "tests/ui/window_rig.h"
#include "ui/undo_dialog.h"

namespace kavrel::test {
namespace {

class UndoWindow : public Cli {
protected:
    void SetUp() override {
        qtApp();
        ASSERT_EQ(cli({"set", "Options", "Disks", "C"}).status, 0);
        ASSERT_EQ(cli({"set", "Options", "ListCreatedContents", "1"}).status, 0);
        drive.dir("usr/bin");
        ASSERT_EQ(cli({"before"}).status, 0);
        drive.file("usr/bin/tool", "t");
        drive.file("usr/bin/other", "o");
        drive.file("share/app/data", "d");
        ASSERT_EQ(cli({"--yes", "after", "app"}).status, 0);
        LoadAppState(state, drive.store());
        state.WorkFolder = drive.workFolder();
    }
    std::vector<std::string> rows(const ui::UndoDialog& dialog) const {
        std::vector<std::string> out;
        for (int i = 0; i < dialog.list()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = dialog.list()->topLevelItem(i);
            out.push_back((row->checkState(0) == Qt::Checked ? "[x] " : "[ ] ") + row->text(0).toStdString() + " " +
                          row->text(1).toStdString());
        }
        return out;
    }
    AppState state;
    ScriptedPrompts prompts;
};

TEST_F(UndoWindow, ThePlanWithTheEntriesLeftOutIsCarriedOut) {
    // The selection in the viewer starts ticked; the rest may be ticked by hand.
    ui::UndoDialog* dialog = ui::UndoDialog::open(state, "Z:\\app.log", {"C:\\share"}, prompts);
    ASSERT_TRUE(dialog) << (prompts.calls.empty() ? "" : prompts.calls[0].text);
    EXPECT_EQ(rows(*dialog),
              (std::vector<std::string>{"[x] Remove C:\\share\\app\\data", "[ ] Remove C:\\usr\\bin\\other",
                                        "[ ] Remove C:\\usr\\bin\\tool", "[x] Remove folder C:\\share\\app",
                                        "[x] Remove folder C:\\share"}));
    // The counts read as kavrel-cli prints them, one of a kind in the singular.
    const std::string plan = cli({"undo", "app"}).out;
    std::string summary;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) summary += label->text().toStdString();
    const std::string counts =
        "Plan: 3 files to remove, 2 folders to remove, 0 files to restore, 0 changes that "
        "cannot be undone, 0 entries left alone.";
    EXPECT_TRUE(has(summary, counts)) << summary;
    EXPECT_TRUE(has(plan, counts)) << plan;
    dialog->list()->topLevelItem(2)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(dialog->leftOut(), (std::set<std::string>{"C:\\usr\\bin\\other"}));
    const UndoApplyResult result = dialog->apply();
    EXPECT_TRUE(result.complete()) << (result.steps.empty() ? result.error : result.steps[0].why);
    EXPECT_FALSE(TempDrive::exists(drive.host("usr/bin/tool")));
    EXPECT_FALSE(TempDrive::exists(drive.host("share")));
    EXPECT_EQ(TempDrive::read(drive.host("usr/bin/other")), "o") << "left out";
    ASSERT_EQ(prompts.calls.size(), 1u);
    EXPECT_EQ(prompts.calls[0].text, "Undone: 4 of 4 steps; what was removed is in Z:\\app.undo.");
    // The command line gives it back, as from its own undo.
    EXPECT_EQ(cli({"redo", "app"}).status, 0);
    EXPECT_EQ(TempDrive::read(drive.host("share/app/data")), "d");
}

TEST_F(UndoWindow, ALogOutsideTheWorkFolderOrWithoutItsRecordIsRefused) {
    std::filesystem::remove(drive.workHost("app.undo-record"));
    for (const char* log : {"C:\\app.log", "Z:\\app.log"}) {
        SCOPED_TRACE(log);
        prompts.calls.clear();
        EXPECT_EQ(ui::UndoDialog::open(state, log, {}, prompts), nullptr);
        ASSERT_EQ(prompts.calls.size(), 1u);
        EXPECT_TRUE(has(prompts.calls[0].text, std::string(log) == "C:\\app.log" ? "is no log of the working folder"
                                                                                 : "There is no record to undo"))
            << prompts.calls[0].text;
    }
}

}  // namespace
}  // namespace kavrel::test
