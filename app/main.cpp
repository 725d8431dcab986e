// SPDX-License-Identifier: GPL-3.0-or-later
// Kavrel's windows: one instance per user and display, the drive map and the configuration from
// the settings store, the main window. The tool takes no options of its own.
#include <QApplication>

#include <cstdio>

#include "adapters/system_services.h"
#include "app/display.h"
#include "core/app_state.h"
#include "ops/operations.h"
#include "platform/drives.h"
#include "platform/settings_store.h"
#include "platform/single_instance.h"
#include "ui/main_window.h"
#include "ui/progress_window.h"
#include "ui/window_prompts.h"

int main(int argc, char** argv) {
    if (!kavrel::app::displayNamed(argc, argv)) {
        std::fprintf(stderr, "%s\n", kavrel::app::noDisplayMessage("none is set (DISPLAY, WAYLAND_DISPLAY)").c_str());
        return 1;
    }
    // A second start ends here, silently and successfully, before it reads or shows anything.
    kavrel::platform::SingleInstance instance("kavrel");
    if (!instance.acquire()) return 0;

    // Qt takes its own arguments (-platform, -style, ...); any other is ignored.
    kavrel::app::DisplayGuard displayGuard;
    QApplication app(argc, argv);
    displayGuard.release();
    QApplication::setApplicationName(QStringLiteral("Kavrel"));
    // Lets the desktop match the window with kavrel.desktop (its icon and name).
    QGuiApplication::setDesktopFileName(QStringLiteral("kavrel"));

    kavrel::platform::SettingsStore store;
    kavrel::platform::loadDriveMap(store);

    kavrel::AppState state;
    kavrel::ui::WindowPrompts prompts;
    kavrel::ui::ReduBox progress;
    kavrel::ui::QtMousePointer pointer;
    kavrel::ui::QtEventPump events;
    kavrel::adapters::SystemProcessStarter processes;
    kavrel::adapters::SystemClock clock;
    const kavrel::Services services{prompts, progress, pointer, events, processes, clock};

    kavrel::ui::MainWindow window(state, store, services);  // loads the state
    prompts.setMainWindow(&window);
    QObject::connect(&window, &kavrel::ui::MainWindow::closed, &app, &QApplication::quit);
    window.show();
    // A wrong drive map or a removed working folder: said at once; the operations refuse to run.
    if (const std::string blocker = kavrel::OperationBlocker(state); !blocker.empty())
        prompts.message(blocker, "", kavrel::Buttons::Ok, kavrel::Icon::Warning);
    return app.exec();
}
