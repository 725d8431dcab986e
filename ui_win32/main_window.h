// SPDX-License-Identifier: GPL-3.0-or-later
// The main window "Kavrel": the two operations, the Logfile panel, the Run panel and the menu.
#pragma once

#include <functional>
#include <memory>

#include "core/interfaces.h"
#include "ops/operations.h"
#include "ui_model/input_rules.h"
#include "ui_win32/config_dialog.h"
#include "ui_win32/controls.h"
#include "ui_win32/pointer.h"
#include "ui_win32/prompts.h"
#include "ui_win32/window.h"

namespace kavrel {
struct AppState;
namespace platform {
class SettingsStore;
}
}  // namespace kavrel

namespace kavrel::win32ui {

// Building the window is the tool's start-up (after the single-instance test, which the program
// makes first): the state is loaded from the store with the current folder as WorkFolder, "After
// Setup" is enabled when the snapshot set is complete, and the Run panel goes to RunDrive when that
// drive can be read. Closing the window closes the help window and ends the message loop
// (WM_QUIT).
//
// While an operation runs (Before Setup, After Setup, the configuration dialog, a program start)
// the user's input is dropped everywhere but in the modal windows the operation opens (an
// InputGuard), so that the one dispatch of pending events inside After Setup can start nothing and
// nothing given meanwhile is acted on afterwards; the operations also refuse to overlap.
class MainWindow : public Window, public OperationListener {
public:
    static constexpr const char* kCaption = "Kavrel";
    enum Id {
        kFrame2 = 101,
        kBefore,
        kAfter,
        kLogList,
        kFrame1,
        kSourceFile,
        kSourceDir,
        kReRead,
        kSourceDrive,
        // The menu's items.
        kHelp = 151,
        kAbout,
        kConfiguration,
        kRestoreReg,
        kExit,
        kOptions,
    };

    // The store and the services outlive the window.
    MainWindow(AppState& state, platform::SettingsStore& store, const Services& services);
    ~MainWindow() override;
    // Makes the window (not yet shown) and loads the state. False when the system refused.
    bool build();

    void snapshotSetChanged(bool complete) override;
    void logFinished() override;
    // After Setup's "read it now?": the change viewer, unless Options/Viewer says the editor.
    bool openLog(const std::string& logPath, const std::string& editorArgument) override;

    bool afterEnabled() const { return m_afterEnabled; }
    bool inputBlocked() const { return m_busy.busy(); }
    FileListBox& logList() { return m_logList; }
    FileListBox& sourceFile() { return m_sourceFile; }
    FolderListBox& sourceDir() { return m_sourceDir; }
    DriveCombo& sourceDrive() { return m_sourceDrive; }
    // The configuration dialog while it is open, else nullptr.
    ConfigDialog* configDialog() const { return m_config.get(); }

    // The handlers, as the controls' events run them.
    void before();
    void after();
    void reread();
    void driveChange();
    void folderChange();
    void programStart();
    void logOpen();
    void logKey(int keyCode);
    // The change viewer over this window; a log that cannot be read is said.
    void openViewer(const std::string& logPath);
    void help();
    void about();
    void configuration();
    void options();
    void restoreRegistry();
    // Exit, the close box and the system menu: the window goes once no operation runs.
    void close();

protected:
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void command(int id, int code, HWND control) override;
    void listKey(HWND list, int keyCode) override;
    void cancel() override {}  // Esc does nothing here
    void closeRequested() override { close(); }
    void destroyed() override;
    HWND firstFocus() const override { return item(kBefore); }
    bool helpKey() override;

private:
    HMENU buildMenu();
    void setAfterEnabled(bool enabled);
    // Runs an operation with the window's input dropped for its span.
    void blocked(const std::function<void()>& operation);

    AppState& m_state;
    platform::SettingsStore& m_store;
    Services m_services;
    Operations m_ops;
    std::unique_ptr<ConfigDialog> m_config;
    FileListBox m_logList;
    FileListBox m_sourceFile;
    FolderListBox m_sourceDir;
    DriveCombo m_sourceDrive;
    bool m_afterEnabled = false;
    ui_model::BusyState m_busy;
    std::unique_ptr<InputGuard> m_guard;
    ReduBox* m_progress = nullptr;  // the real progress window, when the services hold it
    bool m_stopToClose = false;
};

}  // namespace kavrel::win32ui
