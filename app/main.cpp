// SPDX-License-Identifier: GPL-3.0-or-later
// Kavrel's windows: one instance per user and display, the drive map and the configuration from
// the settings store, the main window. "kavrel --view FILE.log" shows one log in the change viewer
// alone, beside any running instance.
#include <QApplication>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "adapters/system_services.h"
#include "app/display.h"
#include "app/instance_peer.h"
#include "core/app_state.h"
#include "ops/operations.h"
#include "platform/drives.h"
#include "platform/settings_store.h"
#include "platform/single_instance.h"
#include "ui/change_viewer.h"
#include "ui/main_window.h"
#include "ui/progress_window.h"
#include "ui/window_prompts.h"

namespace {

// The absolute host path of a name given on the command line, exactly as its bytes are.
std::string absoluteHostPath(const char* name) {
    if (name[0] == '/') return name;
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer)) return name;
    return std::string(buffer) + "/" + name;
}

// The viewer over the log, ended when it is closed.
int viewOnly(QApplication& app, const char* hostLog) {
    kavrel::platform::SettingsStore store;
    kavrel::platform::loadDriveMap(store);
    kavrel::AppState state;
    LoadAppState(state, store);
    kavrel::ui::WindowPrompts prompts;
    kavrel::adapters::SystemProcessStarter processes;
    const std::string logPath = kavrel::platform::windowsPath(absoluteHostPath(hostLog));
    std::string error;
    kavrel::ui::ChangeViewer* viewer = kavrel::ui::ChangeViewer::open(
        logPath, kavrel::ui::ViewerServices{prompts, processes, state.Editor, &store}, error);
    if (!viewer) {
        prompts.message("Unable to read " + logPath + ": " + error, "", kavrel::Buttons::Ok, kavrel::Icon::Warning);
        return 1;
    }
    prompts.setMainWindow(viewer);
    QObject::connect(viewer, &QObject::destroyed, &app, &QApplication::quit);
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    const char* viewLog = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--view") != 0) continue;
        if (i + 1 >= argc) {
            std::fprintf(stderr, "kavrel: --view needs the log file to show (kavrel --view FILE.log).\n");
            return 2;
        }
        viewLog = argv[i + 1];
        break;
    }
    if (!kavrel::app::displayNamed(argc, argv)) {
        std::fprintf(stderr, "%s\n", kavrel::app::noDisplayMessage("none is set (DISPLAY, WAYLAND_DISPLAY)").c_str());
        return 1;
    }
    // A second start brings the running one's window to the front and ends here, silently and
    // successfully, before it reads or shows anything. A viewer alone is no instance of the tool:
    // it writes nothing.
    kavrel::platform::SingleInstance instance("kavrel");
    if (!viewLog && !instance.acquire()) {
        QCoreApplication peer(argc, argv);
        (void)kavrel::app::raiseRunningInstance(instance.peerName());  // none listening: it only ends
        return 0;
    }

    // Qt takes its own arguments (-platform, -style, ...); any other is ignored.
    kavrel::app::DisplayGuard displayGuard;
    QApplication app(argc, argv);
    displayGuard.release();
    QApplication::setApplicationName(QStringLiteral("Kavrel"));
    // Lets the desktop match the window with kavrel.desktop (its icon and name).
    QGuiApplication::setDesktopFileName(QStringLiteral("kavrel"));
    if (viewLog) return viewOnly(app, viewLog);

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
    // A later start asks for the window through here.
    kavrel::app::InstancePeer peer(instance.peerName(), &window);
    // A wrong drive map or a removed working folder: said at once; the operations refuse to run.
    if (const std::string blocker = kavrel::OperationBlocker(state); !blocker.empty())
        prompts.message(blocker, "", kavrel::Buttons::Ok, kavrel::Icon::Warning);
    return app.exec();
}
