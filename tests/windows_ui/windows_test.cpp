// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 windows under wine (or Windows): each window made, laid out in its twips at the DPI,
// driven by messages (clicks, keys, list operations), its message boxes answered, and a picture of
// each read back; then a whole cycle through the windows on a drive of the system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/snapshot_set.h"
#include "platform/file_system.h"
#include "ui_win32/config_dialog.h"
#include "ui_win32/files_dialog.h"
#include "ui_win32/small_windows.h"
#include "windows_ui/window_rig.h"

#include <commctrl.h>

namespace kavrel::test {
namespace {

using win32ui::ConfigDialog;
using win32ui::FilesDialog;
using win32ui::MainWindow;

std::vector<std::string> listed(HWND list) {
    std::vector<std::string> out;
    const int n = int(::SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) out.push_back(win32ui::ListBox(list).textAt(i));
    return out;
}

int selectedRow(HWND list) { return win32ui::ListBox(list).selected(); }

// The controls that the Tab key visits, from the first, until it comes round.
std::vector<int> tabOrder(HWND window, HWND first) {
    std::vector<int> ids;
    HWND at = first;
    do {
        ids.push_back(::GetDlgCtrlID(at));
        at = ::GetNextDlgTabItem(window, at, FALSE);
    } while (at && at != first && ids.size() < 40);
    return ids;
}

class Windows : public WindowTest {};

TEST_F(Windows, EachWindowIsLaidOutInItsTwipsAndItsPictureShowsIt) {
    MainWindow& main = mainWindow();
    expectLaidOut(main, 6855, 3075);
    {
        const Picture picture = savedPicture(main.hwnd(), "main_window");
        ASSERT_EQ(picture.width, win32ui::twips(6855, win32ui::dpiOf(main.hwnd())));
        ASSERT_EQ(picture.height, win32ui::twips(3075, win32ui::dpiOf(main.hwnd())));
        // Line1 along the top in the colour of an inactive title bar; the controls drawn below it.
        const int line = win32ui::twips(6720, win32ui::dpiOf(main.hwnd()));
        EXPECT_EQ(picture.at(0, 0), ::GetSysColor(COLOR_INACTIVECAPTION));
        EXPECT_EQ(picture.at(line - 1, 0), ::GetSysColor(COLOR_INACTIVECAPTION));
        EXPECT_NE(picture.at(line + 1, 0), ::GetSysColor(COLOR_INACTIVECAPTION));
        EXPECT_GT(picture.distinctColours(), 4u);
    }

    ConfigDialog config(m_state, *m_store, m_prompts, main);
    ASSERT_TRUE(config.build(main.hwnd()));
    ::ShowWindow(config.hwnd(), SW_SHOW);
    expectLaidOut(config, 6135, 3075);
    EXPECT_GT(savedPicture(config.hwnd(), "config_dialog").distinctColours(), 3u);

    FilesDialog files(m_state, *m_store, m_prompts);
    ASSERT_TRUE(files.build(config.hwnd()));
    ::ShowWindow(files.hwnd(), SW_SHOW);
    expectLaidOut(files, 8220, 5775);
    EXPECT_GT(savedPicture(files.hwnd(), "files_dialog").distinctColours(), 3u);
    ::DestroyWindow(files.hwnd());
    ::DestroyWindow(config.hwnd());

    win32ui::HelpWindow* help = win32ui::HelpWindow::show();
    ASSERT_NE(help, nullptr);
    expectLaidOut(*help, 6930, 3480);
    {
        const Picture picture = savedPicture(help->hwnd(), "help_window");
        // The paragraphs in the window-text colour on the window colour.
        EXPECT_EQ(picture.at(2, 2), ::GetSysColor(COLOR_WINDOW));
        EXPECT_GT(picture.count(::GetSysColor(COLOR_WINDOWTEXT)), 200u);
    }
    win32ui::HelpWindow::unload();

    win32ui::AboutWindow about;
    ASSERT_TRUE(about.build(main.hwnd()));
    ::ShowWindow(about.hwnd(), SW_SHOW);
    {
        // The inner area is the picture's 320 x 140 pixels (at 96 DPI), the button near its top right.
        const UINT dpi = win32ui::dpiOf(about.hwnd());
        RECT inner, button;
        ::GetClientRect(about.hwnd(), &inner);
        ::GetWindowRect(about.item(IDOK), &button);
        ::MapWindowPoints(nullptr, about.hwnd(), reinterpret_cast<POINT*>(&button), 2);
        EXPECT_EQ(inner.right, win32ui::twips(4800, dpi));
        EXPECT_EQ(inner.bottom, win32ui::twips(2100, dpi));
        EXPECT_EQ(button.right - button.left, win32ui::twips(975, dpi));
        EXPECT_EQ(button.left, std::lround((inner.right - (button.right - button.left)) * 0.95));
        EXPECT_EQ(button.top, std::lround((inner.bottom - (button.bottom - button.top)) * 0.1));
        const Picture picture = savedPicture(about.hwnd(), "about_window");
        EXPECT_GT(picture.count(RGB(0, 0, 255)), 100u);  // the three lines in pure blue
        EXPECT_GT(picture.distinctColours(), 50u);       // over the picture
    }
    ::DestroyWindow(about.hwnd());

    m_progress.setOwner(main.hwnd());
    m_progress.show();
    m_progress.setFolder("K:\\");
    const HWND progress = m_progress.window();
    ASSERT_NE(progress, nullptr);
    RECT client;
    ::GetClientRect(progress, &client);
    EXPECT_EQ(client.right, win32ui::twips(4695, win32ui::dpiOf(progress)));
    EXPECT_EQ(client.bottom, win32ui::twips(1395, win32ui::dpiOf(progress)));
    EXPECT_EQ(textOf(::GetDlgItem(progress, win32ui::ReduBox::kLabelId)), "K:\\");
    EXPECT_EQ(m_progress.drawnText(), "K:\\");
    EXPECT_GT(savedPicture(progress, "progress_window").distinctColours(), 2u);
    m_progress.unload();
    EXPECT_EQ(m_progress.window(), nullptr);
}

TEST_F(Windows, TabOrderDefaultButtonsAndTheMenu) {
    MainWindow& main = mainWindow();
    // After Setup is disabled while there is no snapshot set: Tab passes it.
    EXPECT_FALSE(::IsWindowEnabled(main.item(MainWindow::kAfter)));
    EXPECT_EQ(tabOrder(main.hwnd(), main.item(MainWindow::kBefore)),
              (std::vector<int>{MainWindow::kBefore, MainWindow::kLogList, MainWindow::kSourceFile,
                                MainWindow::kSourceDir, MainWindow::kReRead, MainWindow::kSourceDrive}));
    EXPECT_EQ(::SendMessageW(main.hwnd(), DM_GETDEFID, 0, 0), 0);  // no default button

    const HMENU menu = ::GetSubMenu(::GetMenu(main.hwnd()), 0);
    std::vector<std::string> items;
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        wchar_t text[64] = {};
        ::GetMenuStringW(menu, UINT(i), text, 64, MF_BYPOSITION);
        items.push_back(win32ui::narrow(text));
    }
    EXPECT_EQ(items, (std::vector<std::string>{"&Help...\tF1", "&About Kavrel...", "", "&Configuration...",
                                               "&Options...", "&Restore Registry...", "", "E&xit"}));

    ConfigDialog config(m_state, *m_store, m_prompts, main);
    ASSERT_TRUE(config.build(main.hwnd()));
    EXPECT_EQ(
        tabOrder(config.hwnd(), config.item(ConfigDialog::kDriveDisp)),
        (std::vector<int>{ConfigDialog::kDriveDisp, ConfigDialog::kAddDrive, ConfigDialog::kDriveList,
                          ConfigDialog::kRemoveDrive, ConfigDialog::kIncludeExclude, ConfigDialog::kKeep,
                          ConfigDialog::kRunDrive, ConfigDialog::kEditor, ConfigDialog::kOk, ConfigDialog::kCancel}));
    EXPECT_EQ(::SendMessageW(config.hwnd(), DM_GETDEFID, 0, 0), 0);
    EXPECT_EQ(textOf(config.item(ConfigDialog::kIncludeExclude)), "Include/exclude &files...");
    EXPECT_EQ(textOf(config.item(ConfigDialog::kKeep)), "&Keep snapshots after use");
    ::DestroyWindow(config.hwnd());

    FilesDialog files(m_state, *m_store, m_prompts);
    ASSERT_TRUE(files.build(main.hwnd()));
    using F = FilesDialog;
    EXPECT_EQ(tabOrder(files.hwnd(), files.item(F::id(0, F::kAddDrive))),
              (std::vector<int>{F::id(0, F::kAddDrive), F::id(0, F::kAddDir), F::id(0, F::kAddFile), F::id(0, F::kAdd),
                                F::id(0, F::kRemove), F::id(0, F::kFileList), F::id(1, F::kAddDrive),
                                F::id(1, F::kAddDir), F::id(1, F::kAddFile), F::kEntireDir, F::id(1, F::kAdd),
                                F::id(1, F::kRemove), F::id(1, F::kFileList), F::kNoise, F::kOk, F::kCancel}));
    ::DestroyWindow(files.hwnd());

    win32ui::HelpWindow* help = win32ui::HelpWindow::show();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(::SendMessageW(help->hwnd(), DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
}

TEST_F(Windows, HelpIsOneWindowAndEnterOrEscClosesTheSmallWindows) {
    MainWindow& main = mainWindow();
    pressKey(main.item(MainWindow::kBefore), VK_F1);
    win32ui::HelpWindow* help = win32ui::HelpWindow::current();
    ASSERT_NE(help, nullptr);
    const HWND first = help->hwnd();
    pressKey(main.item(MainWindow::kBefore), VK_F1);
    EXPECT_EQ(win32ui::HelpWindow::current()->hwnd(), first);  // the same window again
    // Enter on a paragraph's window presses Close, the default button; Esc closes it as well.
    pressKey(help->item(win32ui::HelpWindow::kFirstParagraphId), VK_RETURN);
    EXPECT_EQ(win32ui::HelpWindow::current(), nullptr);
    pressKey(main.item(MainWindow::kBefore), VK_F1);
    ASSERT_NE(win32ui::HelpWindow::current(), nullptr);
    pressKey(win32ui::HelpWindow::current()->item(IDOK), VK_ESCAPE);
    EXPECT_EQ(win32ui::HelpWindow::current(), nullptr);

    // The about window is modal and closed only by its button: Enter, then Esc.
    for (WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_ESCAPE)}) {
        Script script;
        script.when("About Kavrel", [key](HWND about) { pressKey(::GetDlgItem(about, IDOK), key); });
        ::SendMessageW(main.hwnd(), WM_COMMAND, MainWindow::kAbout, 0);
        EXPECT_TRUE(script.done());
    }
}

TEST_F(Windows, PromptsShowTheirTextsButtonsAndDefaultAndReturnTheAnswer) {
    mainWindow();
    const struct {
        Buttons buttons;
        int defaultButton, press;
        Answer answer;
        int defaultId;
    } cases[] = {
        {Buttons::YesNo, 2, IDYES, Answer::Yes, IDNO},
        {Buttons::YesNo, 1, IDNO, Answer::No, IDYES},
        {Buttons::OkCancel, 1, IDCANCEL, Answer::Cancel, IDOK},
        {Buttons::Ok, 1, IDOK, Answer::Ok, IDOK},
    };
    for (const auto& c : cases) {
        Script script;
        script.answer("Kavrel", c.press);
        EXPECT_EQ(m_prompts.message("first\rsecond", "", c.buttons, Icon::Warning, c.defaultButton), c.answer);
        ASSERT_EQ(script.seen.size(), 1u);
        EXPECT_EQ(script.seen[0].text, "first\r\nsecond");
        EXPECT_EQ(script.seen[0].defaultButton, c.defaultId);
    }
    {
        Script script;
        script.answer("Saving disk images", IDOK);
        m_prompts.message("titled", "Saving disk images", Buttons::Ok, Icon::Information);
        EXPECT_TRUE(script.done());
    }
    // The name prompt: what is typed, exactly; Cancel gives nothing.
    Script script;
    script.type("Save Logfile as...", " newapp ");
    EXPECT_EQ(m_prompts.input("Type the name:", "Save Logfile as..."), " newapp ");
    script.type("Save Logfile as...", "ignored", false);
    EXPECT_EQ(m_prompts.input("Type the name:", "Save Logfile as..."), "");
    ASSERT_EQ(script.seen.size(), 2u);
    EXPECT_EQ(script.seen[0].text, "Type the name:");
}

TEST_F(Windows, LogfilePanelListsInKavrelsOrderDeletesOnYesAndOpensInTheEditor) {
    for (const char* name : {"f.log", "\xc3\xa9.log", "B.LOG", "~x.log", "a.log", "notes.txt"}) file(name, "x", work());
    ASSERT_TRUE(m_store->setValue(
        "Options", "Editor", "\"" + programBesideTests("kavrel_test_echo.exe") + "\" " + path("opened.txt", work())));
    ASSERT_TRUE(m_store->setValue("Options", "Viewer", "editor"));
    MainWindow& main = mainWindow();
    const HWND logs = main.item(MainWindow::kLogList);
    // Lowercased texts in the order of their bytes, never the locale's (which puts "~x.log" first and
    // "\xc3\xa9.log" beside "f.log").
    EXPECT_EQ(listed(logs), (std::vector<std::string>{"a.log", "B.LOG", "f.log", "~x.log", "\xc3\xa9.log"}));

    // Delete with nothing selected does nothing; on a selection it asks.
    ::SendMessageW(logs, WM_KEYDOWN, VK_DELETE, 0);
    win32ui::ListBox(logs).select(1);
    {
        Script script;
        script.answer("Kavrel", IDNO);
        ::SendMessageW(logs, WM_KEYDOWN, VK_DELETE, 0);
        ASSERT_EQ(script.seen.size(), 1u);
        EXPECT_EQ(script.seen[0].text, "Delete B.LOG?");
        EXPECT_EQ(script.seen[0].defaultButton, IDYES);
        EXPECT_TRUE(exists(path("B.LOG", work())));
    }
    {
        Script script;
        script.answer("Kavrel", IDYES);
        ::SendMessageW(logs, WM_KEYDOWN, VK_DELETE, 0);
        EXPECT_FALSE(exists(path("B.LOG", work())));
        EXPECT_EQ(listed(logs), (std::vector<std::string>{"a.log", "f.log", "~x.log", "\xc3\xa9.log"}));
    }
    // With Options/Viewer "editor", a double-click opens the log in the editor, from the work folder.
    doubleClick(logs, 3);
    EXPECT_EQ(selectedRow(logs), 3);
    for (int i = 0; i < 500 && !exists(path("opened.txt", work())); ++i) pumpFor(20);
    EXPECT_EQ(read(path("opened.txt", work())), path("\xc3\xa9.log", work()) + "\n" + path("", work()) + "\n");
}

TEST_F(Windows, RunPanelStartsAProgramInItsOwnFolderAndADriveThatIsNotReadySendsItBack) {
    dir("SETUP/SUB");
    ASSERT_TRUE(::CopyFileW(platform::win::toWide(programBesideTests("kavrel_test_echo.exe")).c_str(),
                            platform::win::toWide(path("SETUP\\setup.exe")).c_str(), FALSE));
    file("SETUP/readme.txt", "not a program");
    ASSERT_TRUE(m_store->setValue("Options", "RunDrive", std::string(1, drive()) + ":"));
    MainWindow& main = mainWindow();
    // The run drive's current folder: its root.
    EXPECT_EQ(main.sourceDrive().drive(), std::string(1, drive()) + ":");
    EXPECT_EQ(main.sourceDir().path(), path(""));
    EXPECT_TRUE(main.sourceDir().setPath(path("SETUP")));
    EXPECT_EQ(main.sourceFile().path(), path("SETUP"));
    EXPECT_EQ(listed(main.item(MainWindow::kSourceFile)), std::vector<std::string>{"setup.exe"});
    EXPECT_EQ(listed(main.item(MainWindow::kSourceDir)), (std::vector<std::string>{path(""), "SETUP", "SUB"}));

    // Enter with nothing selected starts nothing; the first Down selects the program, Enter starts it.
    ::SendMessageW(main.item(MainWindow::kSourceFile), WM_KEYDOWN, VK_RETURN, 0);
    ::SendMessageW(main.item(MainWindow::kSourceFile), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(selectedRow(main.item(MainWindow::kSourceFile)), 0);
    ::SendMessageW(main.item(MainWindow::kSourceFile), WM_KEYDOWN, VK_RETURN, 0);
    for (int i = 0; i < 200 && !exists(path("SETUP\\started.txt")); ++i) pumpFor(20);
    EXPECT_EQ(read(path("SETUP\\started.txt")), path("SETUP") + "\n");

    // A drive that is not ready: the list goes back and the lists stay where they were.
    const char* notReady = std::getenv("KAVREL_TEST_NOT_READY");
    if (notReady && *notReady) {
        EXPECT_TRUE(main.sourceDrive().setDrive(std::string(1, notReady[0]) + ":"));
        EXPECT_EQ(main.sourceDrive().drive(), std::string(1, drive()) + ":");
        EXPECT_EQ(main.sourceFile().path().substr(0, 2), std::string(1, drive()) + ":");
    }
}

TEST_F(Windows, ConfigurationDialogEditsTheDrivesAndItsOkDecidesTheSnapshotSet) {
    ASSERT_TRUE(m_store->setValue("Options", "Disks", std::string(1, drive()) + std::string(1, work())));
    MainWindow& main = mainWindow();
    // Disks K and W: a complete set of two images.
    file(DiskImageName(drive()), "", work());
    file(DiskImageName(work()), "", work());
    main.snapshotSetChanged(SnapshotsExist(m_state));
    ASSERT_TRUE(::IsWindowEnabled(main.item(MainWindow::kAfter)));

    Script script;
    script.answer("Kavrel", IDOK);  // the warning: changes could invalidate the images
    script.when(ConfigDialog::kCaption, [&](HWND dialog) {
        const HWND disp = ::GetDlgItem(dialog, ConfigDialog::kDriveDisp);
        const HWND chosen = ::GetDlgItem(dialog, ConfigDialog::kDriveList);
        const std::string k = std::string(1, drive()) + ":", w = std::string(1, work()) + ":";
        EXPECT_EQ(listed(chosen), (std::vector<std::string>{k, w}));
        // Add K: once more: refused, one entry.
        const auto available = listed(disp);
        const int kRow = int(std::find(available.begin(), available.end(), k) - available.begin());
        win32ui::ListBox(disp).select(kRow);
        click(::GetDlgItem(dialog, ConfigDialog::kAddDrive));
        EXPECT_EQ(listed(chosen), (std::vector<std::string>{k, w}));
        // Delete on the last entry selects the new last.
        win32ui::ListBox(chosen).select(1);
        ::SendMessageW(chosen, WM_KEYDOWN, VK_DELETE, 0);
        EXPECT_EQ(listed(chosen), std::vector<std::string>{k});
        EXPECT_EQ(selectedRow(chosen), 0);
        ::SetWindowTextW(::GetDlgItem(dialog, ConfigDialog::kEditor), L"write.exe ");
        click(::GetDlgItem(dialog, ConfigDialog::kKeep));  // off
        click(::GetDlgItem(dialog, ConfigDialog::kOk));
    });
    script.answer("Configuration changes", IDNO);  // keep the images? No
    ::SendMessageW(main.hwnd(), WM_COMMAND, MainWindow::kConfiguration, 0);
    EXPECT_TRUE(script.done());
    ASSERT_EQ(script.seen.size(), 2u);
    EXPECT_EQ(script.seen[0].text, "WARNING: changes in configuration could\r\ninvalidate existing disk image files.");
    EXPECT_EQ(script.seen[1].text, "Keep existing disk image files?");
    EXPECT_EQ(script.seen[1].defaultButton, IDYES);
    EXPECT_EQ(m_state.Disks, std::string(1, drive()));
    EXPECT_EQ(m_state.Editor, "write.exe ");
    EXPECT_EQ(m_state.KeepFiles, 0);
    EXPECT_EQ(m_store->value("Options", "Disks"), std::string(1, drive()));
    // No: the set is gone and After Setup is disabled.
    EXPECT_FALSE(exists(path(DiskImageName(drive()), work())));
    EXPECT_FALSE(::IsWindowEnabled(main.item(MainWindow::kAfter)));

    // Esc leaves it, storing nothing; no warning while After Setup is disabled.
    Script esc;
    esc.when(ConfigDialog::kCaption, [](HWND dialog) {
        ::SetWindowTextW(::GetDlgItem(dialog, ConfigDialog::kEditor), L"other");
        pressKey(::GetDlgItem(dialog, ConfigDialog::kEditor), VK_ESCAPE);
    });
    ::SendMessageW(main.hwnd(), WM_COMMAND, MainWindow::kConfiguration, 0);
    EXPECT_TRUE(esc.done());
    EXPECT_EQ(m_state.Editor, "write.exe ");
}

TEST_F(Windows, IncludeExcludeDialogAddsPathsAWholeFolderAndOkStoresTheLists) {
    dir("TEMP");
    file("B.INI", "b");
    file("A.INI", "a");
    file("TEMP/X.TMP");
    MainWindow& main = mainWindow();
    FilesDialog files(m_state, *m_store, m_prompts);
    ASSERT_TRUE(files.build(main.hwnd()));
    using F = FilesDialog;
    const std::string k = std::string(1, drive()) + ":";
    for (int half = 0; half < 2; ++half) {
        EXPECT_TRUE(files.addDrive(half).setDrive(k));
        EXPECT_EQ(files.addDir(half).path(), path(""));
        EXPECT_EQ(files.addFile(half).path(), path(""));
    }
    // Half 0: B.INI, then A.INI, which goes first; the same file twice is one entry.
    const HWND names = files.item(F::id(0, F::kAddFile));
    EXPECT_EQ(listed(names), (std::vector<std::string>{"A.INI", "B.INI"}));
    win32ui::ListBox(names).select(1);
    click(files.item(F::id(0, F::kAdd)));
    doubleClick(names, 0);
    ::SendMessageW(names, WM_KEYDOWN, VK_RETURN, 0);  // Enter adds too: A.INI again, refused
    EXPECT_EQ(listed(files.item(F::id(0, F::kFileList))), (std::vector<std::string>{path("A.INI"), path("B.INI")}));

    // Half 1: with Folder ticked the file list is disabled and Add adds the folder it shows.
    click(files.item(F::kEntireDir));
    EXPECT_FALSE(::IsWindowEnabled(files.item(F::id(1, F::kAddFile))));
    const HWND folders = files.item(F::id(1, F::kAddDir));
    doubleClick(folders, 1);  // TEMP
    EXPECT_EQ(files.addFile(1).path(), path("TEMP"));
    click(files.item(F::id(1, F::kAdd)));
    click(files.item(F::kEntireDir));
    win32ui::ListBox(files.item(F::id(1, F::kAddFile))).select(0);
    click(files.item(F::id(1, F::kAdd)));
    EXPECT_EQ(listed(files.item(F::id(1, F::kFileList))),
              (std::vector<std::string>{path("TEMP\\"), path("TEMP\\X.TMP")}));

    click(files.item(F::kOk));
    EXPECT_EQ(m_state.ScanFiles, (std::vector<std::string>{path("A.INI"), path("B.INI")}));
    EXPECT_EQ(m_state.IgnoreFolders, std::vector<std::string>{path("TEMP\\")});
    EXPECT_EQ(m_state.IgnoreFiles, std::vector<std::string>{path("TEMP\\X.TMP")});
}

TEST_F(Windows, WholeCycleThroughTheWindowsOnADriveOfTheSystem) {
    dir("PROGRAMS");
    file("CONFIG.INI", "[one]\r\n");
    MainWindow& main = mainWindow();

    // Configuration: watch K: alone, and K:\CONFIG.INI through the include/exclude dialog.
    Script setup;
    setup.when(ConfigDialog::kCaption, [&](HWND dialog) {
        const HWND chosen = ::GetDlgItem(dialog, ConfigDialog::kDriveList);
        while (::SendMessageW(chosen, LB_GETCOUNT, 0, 0) > 0) {
            win32ui::ListBox(chosen).select(0);
            click(::GetDlgItem(dialog, ConfigDialog::kRemoveDrive));
        }
        const HWND disp = ::GetDlgItem(dialog, ConfigDialog::kDriveDisp);
        const auto available = listed(disp);
        const auto k = std::find(available.begin(), available.end(), std::string(1, drive()) + ":");
        ASSERT_NE(k, available.end());
        win32ui::ListBox(disp).select(int(k - available.begin()));
        ::SendMessageW(disp, WM_KEYDOWN, VK_RETURN, 0);  // Enter adds
        click(::GetDlgItem(dialog, ConfigDialog::kIncludeExclude));
        click(::GetDlgItem(dialog, ConfigDialog::kOk));
    });
    setup.when(FilesDialog::kCaption, [&](HWND dialog) {
        auto* files = static_cast<FilesDialog*>(win32ui::Window::of(dialog));
        EXPECT_TRUE(files->addDrive(0).setDrive(std::string(1, drive()) + ":"));
        const HWND names = ::GetDlgItem(dialog, FilesDialog::id(0, FilesDialog::kAddFile));
        win32ui::ListBox(names).select(0);
        click(::GetDlgItem(dialog, FilesDialog::id(0, FilesDialog::kAdd)));
        click(::GetDlgItem(dialog, FilesDialog::kOk));
    });
    ::SendMessageW(main.hwnd(), WM_COMMAND, MainWindow::kConfiguration, 0);
    ASSERT_TRUE(setup.done());
    EXPECT_EQ(m_state.Disks, std::string(1, drive()));
    EXPECT_EQ(m_state.ScanFiles, std::vector<std::string>{path("CONFIG.INI")});

    click(main.item(MainWindow::kBefore));
    EXPECT_TRUE(exists(path(DiskImageName(drive()), work())));
    EXPECT_TRUE(exists(path(CopyName(1), work())));
    ASSERT_TRUE(::IsWindowEnabled(main.item(MainWindow::kAfter)));

    // What a setup program does.
    dir("PROGRAMS/NEWAPP");
    file("PROGRAMS/NEWAPP/NEWAPP.EXE", "MZ");
    file("PROGRAMS/NEWAPP.INI", "[newapp]");
    file("CONFIG.INI", "[one]\r\nadded=1\r\n");

    Script after;
    after.always("Making Logfile", IDOK);  // a warning of what the Windows build cannot do yet
    after.type("Save Logfile as...", " newapp ");
    after.answer("Kavrel", IDNO);  // read it now? No
    click(main.item(MainWindow::kAfter));
    ASSERT_TRUE(after.done());
    const std::string saved = "Logfile saved as newapp.log; do you want to read it now?";
    const auto question =
        std::find_if(after.seen.begin(), after.seen.end(), [](const Script::Seen& s) { return s.caption == "Kavrel"; });
    ASSERT_NE(question, after.seen.end());
    EXPECT_EQ(question->text.substr(question->text.size() - std::min(saved.size(), question->text.size())), saved);
    const std::string log = read(path("newapp.log", work()));
    EXPECT_NE(log.find(path("PROGRAMS\\NEWAPP\\")), std::string::npos) << log;
    EXPECT_NE(log.find(path("PROGRAMS\\NEWAPP.INI")), std::string::npos) << log;
    EXPECT_NE(log.find("added=1"), std::string::npos) << log;
    EXPECT_EQ(listed(main.item(MainWindow::kLogList)), std::vector<std::string>{"newapp.log"});
    EXPECT_EQ(::GetFocus(), main.item(MainWindow::kBefore));
    EXPECT_FALSE(exists(path("Disktmp.~kv", work())));
    EXPECT_TRUE(::IsWindowEnabled(main.item(MainWindow::kAfter)));  // KeepFiles 1 keeps the set
}

TEST_F(Windows, InputToTheMainWindowDuringAnOperationIsDroppedAndStopEndsAScan) {
    // While After Setup asks for the name, a click on Before Setup and one on the help window's Close
    // are dropped: neither runs then or afterwards. The help window, modeless, is deaf meanwhile.
    file(DiskImageName(drive()), "", work());
    ASSERT_TRUE(m_store->setValue("Options", "Disks", std::string(1, drive())));
    MainWindow& main = mainWindow();
    ASSERT_TRUE(main.afterEnabled());
    win32ui::HelpWindow* help = win32ui::HelpWindow::show();
    ASSERT_NE(help, nullptr);
    Script script;
    script.when("Save Logfile as...", [&](HWND box) {
        for (HWND target : {main.item(MainWindow::kBefore), help->item(win32ui::HelpWindow::kCloseId)}) {
            ::PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
            ::PostMessageW(target, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
            ::PostMessageW(target, WM_KEYDOWN, VK_SPACE, 1);
            ::PostMessageW(target, WM_KEYUP, VK_SPACE, 1 | (1u << 30) | (1u << 31));
        }
        pumpFor(100);
        click(::GetDlgItem(box, IDCANCEL));
    });
    click(main.item(MainWindow::kAfter));
    pumpFor(100);
    EXPECT_TRUE(script.done());
    // Before Setup did not run (it would have asked whether to replace the images); help is open.
    EXPECT_EQ(script.seen.size(), 0u);
    EXPECT_EQ(read(path(DiskImageName(drive()), work())), "");
    EXPECT_NE(win32ui::HelpWindow::current(), nullptr);
    win32ui::HelpWindow::unload();

    // Stop in the progress window ends Before Setup within its listing; the former image stays.
    for (int a = 0; a < 40; ++a)
        for (int b = 0; b < 25; ++b) dir("T/d" + std::to_string(a) + "/e" + std::to_string(b));
    Script stop;
    stop.answer("Saving disk images", IDYES);  // replace the images? Yes
    stop.when(win32ui::ReduBox::kCaption,
              [](HWND progress) { click(::GetDlgItem(progress, win32ui::ReduBox::kStopId)); });
    stop.answer("Saving disk images", IDOK);
    click(main.item(MainWindow::kBefore));
    ASSERT_TRUE(stop.done());
    ASSERT_EQ(stop.seen.size(), 2u);
    EXPECT_EQ(stop.seen[1].text, "Before Setup was stopped; the disk image being written was discarded.");
    EXPECT_EQ(read(path(DiskImageName(drive()), work())), "");
}

}  // namespace
}  // namespace kavrel::test
