// SPDX-License-Identifier: GPL-3.0-or-later
// kavrel_window_probe WINDOW: shows one of Kavrel's windows on the display and runs until it is
// ended, so that a test can look at the window as the window manager has placed it. WINDOW is one
// of help, about, config, options, files, redubox, or progress (the main window with the progress
// window over it, as while a drive is listed). The settings store and the drives are those of the
// environment (XDG_CONFIG_HOME, the current folder).
#include <QApplication>

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/app_state.h"
#include "core/interfaces.h"
#include "platform/drives.h"
#include "platform/settings_store.h"
#include "ui/about_window.h"
#include "ui/config_dialog.h"
#include "ui/files_dialog.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/options_dialog.h"
#include "ui/progress_window.h"
#include "ui/qt_prompts.h"

namespace {

class NoListener : public kavrel::OperationListener {
public:
    void snapshotSetChanged(bool) override {}
    void logFinished() override {}
};

class NoProcesses : public kavrel::ProcessStarter {
public:
    bool startWithArgument(const std::string&, const std::string&) override { return false; }
    bool startProgram(const std::string&) override { return false; }
};

class NoClock : public kavrel::Clock {
public:
    std::string longDate() override { return {}; }
    std::string time24() override { return {}; }
    std::string rfc3339() override { return {}; }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const char* which = argc > 1 ? argv[1] : "";
    kavrel::platform::SettingsStore store;
    kavrel::platform::loadDriveMap(store);
    kavrel::AppState state;
    kavrel::LoadAppState(state, store);
    kavrel::ui::QtPrompts prompts;
    NoListener listener;
    kavrel::ui::ReduBox progress;

    kavrel::ui::QtMousePointer pointer;
    kavrel::ui::QtEventPump events;
    NoProcesses processes;
    NoClock clock;
    const kavrel::Services services{prompts, progress, pointer, events, processes, clock};

    std::unique_ptr<QWidget> window;
    if (std::strcmp(which, "progress") == 0) {
        // The main window with its progress window over it, as while a drive is listed.
        auto main = std::make_unique<kavrel::ui::MainWindow>(state, store, services);
        main->show();
        progress.show();
        progress.setFolder("C:\\");
        window = std::move(main);
    } else if (std::strcmp(which, "help") == 0) {
        kavrel::ui::showHelp();
    } else if (std::strcmp(which, "about") == 0) {
        window = std::make_unique<kavrel::ui::AboutWindow>();
    } else if (std::strcmp(which, "config") == 0) {
        window = std::make_unique<kavrel::ui::ConfigDialog>(state, store, prompts, listener);
    } else if (std::strcmp(which, "options") == 0) {
        window = std::make_unique<kavrel::ui::OptionsDialog>(state, store, prompts, listener);
    } else if (std::strcmp(which, "files") == 0) {
        window = std::make_unique<kavrel::ui::FilesDialog>(state, store, prompts);
    } else if (std::strcmp(which, "redubox") == 0) {
        progress.show();
    } else {
        std::fprintf(stderr, "usage: kavrel_window_probe help|about|config|options|files|redubox|progress\n");
        return 2;
    }
    if (window && !window->isVisible()) window->show();
    return app.exec();
}
