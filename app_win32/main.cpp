// SPDX-License-Identifier: GPL-3.0-or-later
// Kavrel's Win32 windows: one instance per user, the configuration from the registry, the main
// window and its message loop. The one option of the tool's own: --view FILE.log, the change viewer
// alone.
#include "adapters/system_services.h"
#include "core/app_state.h"
#include "ops/operations.h"
#include "platform/drives.h"
#include "platform/settings_store.h"
#include "platform/single_instance.h"
#include "ui_win32/change_viewer.h"
#include "ui_win32/main_window.h"
#include "ui_win32/pointer.h"
#include "ui_win32/prompts.h"
#include "ui_win32/single_start.h"
#include "ui_win32/work_folder.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
    // A viewer alone is no instance of the tool: it writes nothing but its own size.
    kavrel::adapters::SystemProcessStarter viewerStarts;
    if (const std::optional<int> viewed = kavrel::win32ui::viewIfAsked(viewerStarts)) return *viewed;
    // A second start ends here, successfully, before it reads anything: it brings the running
    // one's main window to the front.
    kavrel::platform::SingleInstance instance("kavrel");
    if (!instance.acquire()) {
        (void)kavrel::win32ui::raiseRunning();
        return 0;
    }
    kavrel::win32ui::initialiseWindows();
    // Started from Explorer, the Start menu or a folder that is gone: the user's Documents\Kavrel.
    const std::string workFolderProblem =
        kavrel::win32ui::enterWorkFolder(kavrel::win32ui::startPlace(), kavrel::win32ui::documentsFolder());

    kavrel::platform::SettingsStore store;
    kavrel::platform::loadDriveMap(store);

    kavrel::AppState state;
    kavrel::win32ui::Win32Prompts prompts;
    kavrel::win32ui::ReduBox progress;
    kavrel::win32ui::HourglassPointer pointer;
    kavrel::win32ui::Win32EventPump events;
    kavrel::adapters::SystemProcessStarter processes;
    kavrel::adapters::SystemClock clock;
    const kavrel::Services services{prompts, progress, pointer, events, processes, clock};

    kavrel::win32ui::MainWindow window(state, store, services);  // loads the state
    if (!window.build()) return 1;
    prompts.setMainWindow(window.hwnd());
    ::ShowWindow(window.hwnd(), show);
    ::SetFocus(window.item(kavrel::win32ui::MainWindow::kBefore));
    if (!workFolderProblem.empty()) prompts.message(workFolderProblem, "", kavrel::Buttons::Ok, kavrel::Icon::Warning);
    // A wrong drive map or a removed working folder: said at once; the operations refuse to run.
    if (const std::string blocker = kavrel::OperationBlocker(state); !blocker.empty())
        prompts.message(blocker, "", kavrel::Buttons::Ok, kavrel::Icon::Warning);

    MSG msg{};
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) kavrel::win32ui::Window::route(msg);
    return int(msg.wParam);
}
