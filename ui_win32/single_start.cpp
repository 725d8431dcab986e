// SPDX-License-Identifier: GPL-3.0-or-later
// A second start raising the first.
#include "ui_win32/single_start.h"

#include <string>
#include <vector>

namespace kavrel::win32ui {

namespace {

// The main windows: of the tool's class, captioned "Kavrel", owned by no other window.
BOOL CALLBACK collectMain(HWND hwnd, LPARAM data) {
    wchar_t name[32] = {}, caption[16] = {};
    ::GetClassNameW(hwnd, name, 32);
    ::GetWindowTextW(hwnd, caption, 16);
    if (std::wstring(name) == windowClass() && std::wstring(caption) == L"Kavrel" && !::GetWindow(hwnd, GW_OWNER))
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(hwnd);
    return TRUE;
}

}  // namespace

UINT raiseMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"Kavrel-raise");
    return message;
}

void raiseWindow(HWND window) {
    if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
    const HWND front = ::GetLastActivePopup(window);
    ::SetForegroundWindow(front ? front : window);
}

bool raiseRunning() {
    std::vector<HWND> windows;
    ::EnumWindows(collectMain, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows) {
        // The running process may take the foreground from this one, which the user just started.
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        ::AllowSetForegroundWindow(process);
        ::PostMessageW(window, raiseMessage(), 0, 0);
    }
    return !windows.empty();
}

}  // namespace kavrel::win32ui
