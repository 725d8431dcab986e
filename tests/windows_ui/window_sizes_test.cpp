// SPDX-License-Identifier: GPL-3.0-or-later
// The windows that may be made larger: the controls follow the growth, each window keeps its size
// in the settings for the next opening; and a second kavrel.exe raises the running one.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/single_instance.h"
#include "ui_win32/config_dialog.h"
#include "ui_win32/files_dialog.h"
#include "windows_ui/window_rig.h"

namespace kavrel::test {
namespace {

using win32ui::ConfigDialog;
using win32ui::FilesDialog;
using win32ui::MainWindow;

// A control's place in its window's client area.
RECT placeOf(HWND window, HWND control) {
    RECT r{};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

RECT clientOf(HWND window) {
    RECT r{};
    ::GetClientRect(window, &r);
    return r;
}

// The window's outer size made larger by dx, dy pixels, as a drag of its border does.
void grow(HWND window, int dx, int dy) {
    RECT r{};
    ::GetWindowRect(window, &r);
    ::SetWindowPos(window, nullptr, 0, 0, r.right - r.left + dx, r.bottom - r.top + dy, SWP_NOMOVE | SWP_NOZORDER);
    pumpFor(100);
}

// How far each edge of a control moved: left, top, right, bottom.
struct Moved {
    int left, top, right, bottom;
    bool operator==(const Moved&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Moved& m) {
    return out << m.left << "," << m.top << "," << m.right << "," << m.bottom;
}
Moved movedBy(const RECT& before, const RECT& after) {
    return {after.left - before.left, after.top - before.top, after.right - before.right, after.bottom - before.bottom};
}

class WindowsSizes : public WindowTest {};

TEST_F(WindowsSizes, TheMainWindowGrowsItsListsAndKeepsItsSizeNotMaximised) {
    MainWindow& main = mainWindow();
    const LONG_PTR style = ::GetWindowLongPtrW(main.hwnd(), GWL_STYLE);
    EXPECT_TRUE((style & WS_THICKFRAME) && (style & WS_MAXIMIZEBOX));
    const RECT opening = clientOf(main.hwnd());
    const int ids[] = {MainWindow::kLogList,   MainWindow::kBefore,      MainWindow::kSourceFile,
                       MainWindow::kSourceDir, MainWindow::kSourceDrive, MainWindow::kReRead};
    std::vector<RECT> before;
    for (int id : ids) before.push_back(placeOf(main.hwnd(), main.item(id)));

    grow(main.hwnd(), 200, 100);
    ASSERT_EQ(clientOf(main.hwnd()).right, opening.right + 200);
    ASSERT_EQ(clientOf(main.hwnd()).bottom, opening.bottom + 100);
    const Moved expected[] = {
        {0, 0, 70, 100},       // the logs: a third of the width, all the height
        {0, 0, 70, 0},         // Before Setup: wider only
        {70, 0, 135, 100},     // the programs, beside the logs
        {135, 0, 200, 100},    // the folders, at the right edge
        {135, 100, 200, 100},  // the drive list below them, no higher
        {70, 100, 135, 100},   // Re-read
    };
    for (std::size_t i = 0; i < std::size(ids); ++i)
        EXPECT_EQ(movedBy(before[i], placeOf(main.hwnd(), main.item(ids[i]))), expected[i]) << "control " << ids[i];
    EXPECT_GT(savedPicture(main.hwnd(), "main_window_grown").distinctColours(), 4u);

    // Closed while maximised: the size it had before is kept, and the next window opens at it.
    ::ShowWindow(main.hwnd(), SW_MAXIMIZE);
    pumpFor(200);
    main.close();
    MSG quit;
    while (::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    const std::string kept = std::to_string(opening.right + 200) + "x" + std::to_string(opening.bottom + 100);
    EXPECT_EQ(m_store->value("Windows", "Main"), kept);
    m_main.reset();
    MainWindow& again = mainWindow();
    EXPECT_EQ(clientOf(again.hwnd()).right, opening.right + 200);
    EXPECT_EQ(movedBy(before[0], placeOf(again.hwnd(), again.item(MainWindow::kLogList))), expected[0]);
}

TEST_F(WindowsSizes, TheDialogsGrowTheirListsAndKeepTheirSizeOnlyWhenItChanged) {
    MainWindow& main = mainWindow();
    const struct {
        const char* key;
        int control;
        Moved expected;  // when the dialog is 200 x 100 pixels larger
    } cases[] = {
        {"Configuration", ConfigDialog::kDriveList, {60, 0, 120, 100}},
        {"Configuration", ConfigDialog::kOk, {200, 100, 200, 100}},
        {"Files", FilesDialog::id(1, FilesDialog::kFileList), {0, 75, 200, 100}},
        {"Files", FilesDialog::id(0, FilesDialog::kAddFile), {70, 0, 200, 25}},
        {"Files", FilesDialog::kNoise, {200, 50, 200, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + ", control " + std::to_string(c.control));
        ASSERT_TRUE(m_store->removeAll());
        auto make = [&]() -> std::unique_ptr<win32ui::Window> {
            if (std::string(c.key) == "Files") {
                auto files = std::make_unique<FilesDialog>(m_state, *m_store, m_prompts);
                EXPECT_TRUE(files->build(main.hwnd()));
                return files;
            }
            auto config = std::make_unique<ConfigDialog>(m_state, *m_store, m_prompts, main);
            EXPECT_TRUE(config->build(main.hwnd()));
            return config;
        };
        // Opened and closed at its opening size: nothing is kept.
        auto dialog = make();
        const RECT opening = clientOf(dialog->hwnd());
        const RECT before = placeOf(dialog->hwnd(), dialog->item(c.control));
        const std::string caption = std::string(c.key) == "Files" ? FilesDialog::kCaption : ConfigDialog::kCaption;
        {
            Script esc;
            esc.when(caption, [](HWND hwnd) { pressKey(hwnd, VK_ESCAPE); });
            dialog->runModal(main.hwnd());
            EXPECT_TRUE(esc.done());
        }
        EXPECT_EQ(m_store->value("Windows", c.key), "");

        dialog = make();
        Script script;
        script.when(caption, [&](HWND hwnd) {
            grow(hwnd, 200, 100);
            EXPECT_EQ(movedBy(before, placeOf(hwnd, ::GetDlgItem(hwnd, c.control))), c.expected);
            click(::GetDlgItem(hwnd, IDCANCEL));
        });
        dialog->runModal(main.hwnd());
        EXPECT_TRUE(script.done());
        EXPECT_EQ(m_store->value("Windows", c.key),
                  std::to_string(opening.right + 200) + "x" + std::to_string(opening.bottom + 100));
        dialog = make();
        EXPECT_EQ(clientOf(dialog->hwnd()).bottom, opening.bottom + 100);
        EXPECT_EQ(movedBy(before, placeOf(dialog->hwnd(), dialog->item(c.control))), c.expected);
        ::DestroyWindow(dialog->hwnd());
    }
}

class WindowsSecondStart : public WindowTest {};

TEST_F(WindowsSecondStart, ASecondKavrelRaisesTheRunningMainWindowAndEnds) {
    // This process is the first: it holds the lock and shows the main window, minimised.
    platform::SingleInstance first("kavrel");
    ASSERT_TRUE(first.acquire()) << "a kavrel.exe runs on this desktop";
    MainWindow& main = mainWindow();
    ::ShowWindow(main.hwnd(), SW_MINIMIZE);
    pumpFor(200);
    ASSERT_TRUE(::IsIconic(main.hwnd()));

    std::wstring command = L"\"" + platform::win::toWide(programBesideTests("..\\kavrel.exe")) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(
        ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT && std::chrono::steady_clock::now() < end)
        pumpFor(50);
    DWORD status = STILL_ACTIVE;
    ::GetExitCodeProcess(process.hProcess, &status);
    if (status == STILL_ACTIVE) ::TerminateProcess(process.hProcess, 1);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    EXPECT_EQ(status, 0u) << "the second start did not end of itself";
    pumpFor(300);
    EXPECT_FALSE(::IsIconic(main.hwnd()));
    EXPECT_EQ(::GetForegroundWindow(), main.hwnd());
}

}  // namespace
}  // namespace kavrel::test
