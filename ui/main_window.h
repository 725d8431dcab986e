// SPDX-License-Identifier: GPL-3.0-or-later
// The main window "Kavrel": the two operations, the Logfile panel, the Run panel and the menu.
#pragma once

#include <QCoreApplication>
#include <QMainWindow>

#include <memory>
#include <vector>

#include "core/interfaces.h"
#include "ops/operations.h"
#include "ui_model/input_rules.h"

class QAction;
class QMenu;
class QPushButton;
class QWidget;

namespace kavrel {
struct AppState;
namespace platform {
class SettingsStore;
}
}  // namespace kavrel

namespace kavrel::ui {

class ConfigDialog;
class DriveList;
class FileList;
class FolderList;
class InputGuard;
class ReduBox;

// One dispatch of the pending events of the window system.
class QtEventPump : public EventPump {
public:
    void dispatchPending() override { QCoreApplication::processEvents(); }
};

// Making the window is the tool's start-up (after the single-instance test, which the program
// makes first): the state is loaded from the store with the current folder as WorkFolder, "After
// Setup" is enabled when the snapshot set is complete, and the Run panel goes to RunDrive when that
// drive can be read. Closing the window unloads the help window and emits closed().
//
// While an operation runs (Before Setup, After Setup, the configuration dialog, a program start)
// the user's input is dropped everywhere but in the modal windows the operation opens (an
// InputGuard), so that the one dispatch of pending events inside After Setup can start nothing and
// nothing given meanwhile is acted on afterwards; the operations also refuse to overlap.
class MainWindow : public QMainWindow, public OperationListener {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Kavrel";

    // The store and the services outlive the window.
    MainWindow(AppState& state, platform::SettingsStore& store, const Services& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The operations' events: a snapshot set that became complete or went enables or disables
    // After Setup; the end of After Setup rereads the Logfile panel and gives Before Setup the focus.
    void snapshotSetChanged(bool complete) override;
    void logFinished() override;
    // Opens the log in the change viewer, or in the editor when Options/Viewer says so.
    bool openLog(const std::string& logPath, const std::string& editorArgument) override;

    bool afterEnabled() const;

    // The controls, by their names.
    QPushButton* btnBefore() const { return m_before; }
    QPushButton* btnAfter() const { return m_after; }
    FileList* logList() const { return m_logList; }
    FileList* sourceFile() const { return m_sourceFile; }
    FolderList* sourceDir() const { return m_sourceDir; }
    QPushButton* btnReRead() const { return m_reread; }
    DriveList* sourceDrive() const { return m_sourceDrive; }
    QWidget* line1() const { return m_line; }
    QMenu* menu() const { return m_menu; }
    QAction* mHelp() const { return m_help; }
    QAction* mAbout() const { return m_about; }
    QAction* mConfiguration() const { return m_configuration; }
    QAction* mOptions() const { return m_options; }
    QAction* mRestoreReg() const { return m_restoreReg; }
    QAction* mExit() const { return m_exit; }

    // The configuration dialog last opened (hidden after its OK), or nullptr.
    ConfigDialog* configDialog() const { return m_config.get(); }
    // True while an operation runs and input to the window is swallowed.
    bool inputBlocked() const { return m_busy.busy(); }

    // The handlers, as the controls' events run them.
    void before();
    void after();
    void reread();
    void driveChange();
    void folderChange();
    void programStart();
    void logOpen();
    void logKey(int keyCode);
    void help();
    void about();
    void configuration();
    // Menu > Options...: the options dialog, modally; its OK may change the drive map, which the
    // Run panel's drive list then shows.
    void options();
    void restoreRegistry();
    // The change viewer over the log at logPath (Windows form); a log that cannot be read is said.
    void openViewer(const std::string& logPath);

signals:
    // The window was closed (Exit, its close box or the system menu): the tool ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    void buildMenu();
    void setAfterEnabled(bool enabled);
    // Runs an operation with the window's input swallowed for its span.
    void blocked(const std::function<void()>& operation);

    AppState& m_state;
    platform::SettingsStore& m_store;
    Services m_services;
    Operations m_ops;
    std::unique_ptr<ConfigDialog> m_config;

    QPushButton* m_before = nullptr;
    QPushButton* m_after = nullptr;
    FileList* m_logList = nullptr;
    FileList* m_sourceFile = nullptr;
    FolderList* m_sourceDir = nullptr;
    QPushButton* m_reread = nullptr;
    DriveList* m_sourceDrive = nullptr;
    QWidget* m_line = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_help = nullptr;
    QAction* m_about = nullptr;
    QAction* m_configuration = nullptr;
    QAction* m_options = nullptr;
    QAction* m_restoreReg = nullptr;
    QAction* m_exit = nullptr;

    ReduBox* m_progress = nullptr;  // the progress window of the services, when it is the real one
    bool m_stopToClose = false;     // a scan was stopped because the window is to close
    bool m_afterEnabled = false;
    ui_model::BusyState m_busy;
    // The programs the Run panel started as the setup since the last Before Setup (Options/Record
    // 1), until an After Setup has compared with them.
    std::vector<std::shared_ptr<const StartedSetup>> m_setups;
    std::unique_ptr<InputGuard> m_guard;  // while an operation runs
};

}  // namespace kavrel::ui
