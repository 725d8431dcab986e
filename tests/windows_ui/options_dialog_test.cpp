// SPDX-License-Identifier: GPL-3.0-or-later
// The options dialog, opened from the main window's menu: Windows' drives in the table, the
// listing options stored through the rules of kavrel-cli set, and the snapshot set asked about.
#include <gtest/gtest.h>

#include "core/snapshot_set.h"
#include "ui_win32/options_dialog.h"
#include "windows_ui/window_rig.h"

namespace kavrel::test {
namespace {

using win32ui::MainWindow;
using win32ui::OptionsDialog;

class WindowsOptions : public WindowTest {};

bool isChecked(HWND dialog, int id) {
    return ::SendMessageW(::GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

TEST_F(WindowsOptions, TheDialogShowsWindowsDrivesAndOkStoresTheOptionsAndAsksAboutTheSet) {
    ASSERT_TRUE(m_store->setValue("Options", "Disks", std::string(1, drive())));
    ASSERT_TRUE(m_store->setValue("Options", "Record", "1"));  // set elsewhere: shown, and left so
    MainWindow& main = mainWindow();
    file(DiskImageName(drive()), "", work());
    main.snapshotSetChanged(SnapshotsExist(m_state));
    ASSERT_TRUE(::IsWindowEnabled(main.item(MainWindow::kAfter)));

    Script script;
    script.when(OptionsDialog::kCaption, [&](HWND hwnd) {
        auto& dialog = *static_cast<OptionsDialog*>(win32ui::Window::of(hwnd));
        expectLaidOut(dialog, 6135, 6000);
        EXPECT_GT(savedPicture(hwnd, "options_dialog").distinctColours(), 3u);
        EXPECT_EQ(::GetFocus(), dialog.item(OptionsDialog::kDriveTable));
        // Every drive of the system, in letter order; the test drive watched, N: not ready.
        std::vector<std::string> rows;
        for (int row = 0; row < dialog.rows(); ++row)
            rows.push_back(dialog.cell(row, OptionsDialog::kLetterColumn) + " " +
                           dialog.cell(row, OptionsDialog::kStateColumn) + " " +
                           dialog.cell(row, OptionsDialog::kWatchedColumn));
        const std::string k = std::string(1, drive()) + ":";
        EXPECT_NE(std::find(rows.begin(), rows.end(), k + " ready watched"), rows.end());
        EXPECT_NE(std::find(rows.begin(), rows.end(), std::string(1, work()) + ": ready "), rows.end());
        EXPECT_NE(std::find(rows.begin(), rows.end(), "N: not ready "), rows.end());
        EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
        // Windows' default: hidden folders skipped; recording never to be had.
        EXPECT_FALSE(isChecked(hwnd, OptionsDialog::kHidden));
        EXPECT_FALSE(isChecked(hwnd, OptionsDialog::kCreatedContents));
        EXPECT_FALSE(isChecked(hwnd, OptionsDialog::kAttributes));
        EXPECT_TRUE(isChecked(hwnd, OptionsDialog::kRecord));
        EXPECT_FALSE(::IsWindowEnabled(dialog.item(OptionsDialog::kRecord)));
        EXPECT_EQ(textOf(dialog.item(OptionsDialog::kRecordNote)),
                  "Recording is not available on Windows: the Windows build has no recorder.");

        // The label's access key takes the keyboard to the field after it.
        ::PostMessageW(dialog.item(OptionsDialog::kHidden), WM_SYSCHAR, 't', LPARAM(1) << 29);
        pumpFor(50);
        EXPECT_EQ(::GetFocus(), dialog.item(OptionsDialog::kThreads));
        click(dialog.item(OptionsDialog::kHidden));
        click(dialog.item(OptionsDialog::kCreatedContents));
        click(dialog.item(OptionsDialog::kAttributes));
        click(dialog.item(OptionsDialog::kSkipIgnored));
        // A thread count the rule refuses: said, and the dialog stays with the focus on it.
        ::SetWindowTextW(dialog.item(OptionsDialog::kThreads), L"many");
        script.answer(OptionsDialog::kCaption, IDOK);
        click(dialog.item(OptionsDialog::kOk));
        pumpFor(300);
        ASSERT_TRUE(::IsWindow(hwnd));
        EXPECT_EQ(::GetFocus(), dialog.item(OptionsDialog::kThreads));
        ::SetWindowTextW(dialog.item(OptionsDialog::kThreads), L"2");
        script.answer(OptionsDialog::kCaption, IDOK);  // what Attributes means for the set there
        script.answer("Configuration changes", IDNO);  // keep the images? No
        click(dialog.item(OptionsDialog::kOk));
    });
    ::SendMessageW(main.hwnd(), WM_COMMAND, MainWindow::kOptions, 0);
    EXPECT_TRUE(script.done());
    ASSERT_EQ(script.seen.size(), 3u);
    EXPECT_NE(script.seen[0].text.find("many"), std::string::npos) << script.seen[0].text;
    EXPECT_EQ(script.seen[1].text.rfind("The snapshot set was taken without a record of attributes", 0), 0u)
        << script.seen[1].text;
    EXPECT_EQ(script.seen[2].text, "Keep existing disk image files?");
    EXPECT_EQ(script.seen[2].defaultButton, IDYES);
    EXPECT_FALSE(m_state.SkipDotFolders);
    EXPECT_EQ(m_store->value("Options", "HiddenFolders"), "enter");
    EXPECT_EQ(m_store->value("Options", "ListCreatedContents"), "1");
    EXPECT_EQ(m_store->value("Options", "Threads"), "2");
    EXPECT_EQ(m_state.ScanThreads, 2u);
    EXPECT_EQ(m_store->value("Options", "Attributes"), "1");
    EXPECT_EQ(m_store->value("Options", "SkipIgnored"), "1");
    EXPECT_EQ(m_store->value("Options", "Record"), "1");
    // No: the set is gone and After Setup is disabled.
    EXPECT_FALSE(exists(path(DiskImageName(drive()), work())));
    EXPECT_FALSE(::IsWindowEnabled(main.item(MainWindow::kAfter)));

    // Opened again it shows what is stored; Esc leaves it, storing nothing.
    Script esc;
    esc.when(OptionsDialog::kCaption, [](HWND dialog) {
        EXPECT_TRUE(isChecked(dialog, OptionsDialog::kHidden));
        EXPECT_TRUE(isChecked(dialog, OptionsDialog::kCreatedContents));
        EXPECT_EQ(textOf(::GetDlgItem(dialog, OptionsDialog::kThreads)), "2");
        click(::GetDlgItem(dialog, OptionsDialog::kCreatedContents));
        ::SetWindowTextW(::GetDlgItem(dialog, OptionsDialog::kThreads), L"3");
        pressKey(::GetDlgItem(dialog, OptionsDialog::kThreads), VK_ESCAPE);
    });
    ::SendMessageW(main.hwnd(), WM_COMMAND, MainWindow::kOptions, 0);
    EXPECT_TRUE(esc.done());
    EXPECT_EQ(m_store->value("Options", "ListCreatedContents"), "1");
    EXPECT_EQ(m_store->value("Options", "Threads"), "2");
}

TEST_F(WindowsOptions, TabOrderAndNoDefaultButton) {
    MainWindow& main = mainWindow();
    OptionsDialog dialog(m_state, *m_store, m_prompts, main);
    ASSERT_TRUE(dialog.build(main.hwnd()));
    std::vector<int> ids;
    HWND at = dialog.item(OptionsDialog::kDriveTable);
    do {
        ids.push_back(::GetDlgCtrlID(at));
        at = ::GetNextDlgTabItem(dialog.hwnd(), at, FALSE);
    } while (at && at != dialog.item(OptionsDialog::kDriveTable) && ids.size() < 20);
    EXPECT_EQ(ids,
              (std::vector<int>{OptionsDialog::kDriveTable, OptionsDialog::kHidden, OptionsDialog::kCreatedContents,
                                OptionsDialog::kAttributes, OptionsDialog::kSkipIgnored, OptionsDialog::kThreads,
                                OptionsDialog::kOk, OptionsDialog::kCancel}));
    EXPECT_EQ(::SendMessageW(dialog.hwnd(), DM_GETDEFID, 0, 0), 0);
    ::DestroyWindow(dialog.hwnd());
}

}  // namespace
}  // namespace kavrel::test
