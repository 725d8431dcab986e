// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the Win32 windows share: whether windows can be shown at all (wine needs an X
// display), steps run inside whatever message loop the thread is in when a window shows up (a
// modal dialog's, a message box's), the layout of a window checked against its twips, and a
// picture of a window saved and read back.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "platform/settings_store.h"
#include "ui_win32/main_window.h"
#include "ui_win32/pointer.h"
#include "ui_win32/prompts.h"
#include "windows/win_drive.h"

namespace kavrel::test {

// Empty when windows can be made and shown; otherwise why not.
const std::string& windowsUnavailable();

// Steps that run, one by one and each once, when a visible, enabled window of this thread with the
// step's caption is there (a message box that none takes within seconds is closed and fails the
// test); a thread timer looks for it, so a step runs inside the message loop that
// is running then (a message box's own among them). A step is taken off before it runs, so that it
// may open a window whose loop runs the next one.
class Script {
public:
    Script();
    ~Script();
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    // Any window of the thread but the main window.
    void when(const std::string& caption, std::function<void(HWND)> act);
    // A message box (or any window) captioned caption is answered with the button id; its text
    // (the message box's text, CR LF as the system shows it) and its default button are recorded.
    void answer(const std::string& caption, int button);
    // The input box captioned caption gets text typed and OK (or Cancel when ok is false).
    void type(const std::string& caption, const std::string& text, bool ok = true);
    // Whenever a message box captioned caption is there, in whatever order, it is answered so
    // (a message the test does not look for, such as a warning the build gives on one system).
    void always(const std::string& caption, int button);
    bool done() const { return m_steps.empty(); }

    struct Seen {
        std::string caption, text;
        int defaultButton = 0;  // 0: none
    };
    std::vector<Seen> seen;

private:
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD);
    void closeStrays();
    struct Step {
        std::string caption;
        std::function<void(HWND)> act;
        bool messageBox = false;  // only a window of the message box's class
    };
    std::deque<Step> m_steps;
    std::vector<std::pair<std::string, int>> m_always;
    std::set<HWND> m_acted;
    // Message boxes no step took, with the tick when each was first seen: one left for seconds is
    // closed and the test fails, rather than wait for ever.
    std::vector<std::pair<HWND, int>> m_stray;
    UINT_PTR m_timer = 0;
};

// A message box's text, and the text of a window or control.
std::string boxText(HWND box);
// The id of the window's button that has the default style, 0 for none.
int defaultButtonOf(HWND window);
std::string textOf(HWND window);

// Handles the thread's messages for a while (so that windows are drawn and timers run).
void pumpFor(int milliseconds);
// A key pressed and released in window, through the thread's message routing (as the system
// queues it).
void pressKey(HWND window, WPARAM key);
// A double-click on a row of a list box, as the mouse gives it.
void doubleClick(HWND list, int row);
void click(HWND button);

// Every control of the window lies at its twips at the window's DPI (a drop-down list's closed box
// within a pixel of its height: the system sizes it by its font), and the client area is the
// window's twips (clientWidth x clientHeight).
void expectLaidOut(const win32ui::Window& window, double clientWidth, double clientHeight);

// The client area of a shown window as the screen shows it, saved as pictures\NAME.bmp beside the
// test program; then read back from the file.
struct Picture {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;  // row by row from the top
    COLORREF at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    std::size_t count(COLORREF colour) const;
    std::size_t distinctColours() const;
};
Picture savedPicture(HWND window, const std::string& name);

// The windows over a real settings store of their own (a key of the tests) and the drives of the
// test runner; the main window is built by mainWindow().
class WindowTest : public WinDriveTest {
protected:
    void SetUp() override;
    void TearDown() override;
    win32ui::MainWindow& mainWindow();
    Services services();

    std::unique_ptr<platform::SettingsStore> m_store;
    AppState m_state;
    win32ui::Win32Prompts m_prompts;
    win32ui::ReduBox m_progress;
    win32ui::HourglassPointer m_pointer;
    win32ui::Win32EventPump m_events;
    std::unique_ptr<ProcessStarter> m_processes;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<win32ui::MainWindow> m_main;
};

}  // namespace kavrel::test
