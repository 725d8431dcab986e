// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration dialog "Kavrel configuration": watched drives, run drive, editor, keep flag,
// and the way to the include/exclude files dialog.
#pragma once

#include "core/interfaces.h"
#include "ui_win32/controls.h"
#include "ui_win32/window.h"

namespace kavrel {
struct AppState;
namespace platform {
class SettingsStore;
}
}  // namespace kavrel

namespace kavrel::win32ui {

class FilesDialog;

// Loaded from the state when it is built; OK writes the four options to the state and the store,
// keeps or deletes the snapshot set and tells the listener whether it is complete, then closes
// (IDOK). Cancel, Esc and the close box store nothing (IDCANCEL). No default button: Enter goes to
// the focused control.
class ConfigDialog : public Window {
public:
    static constexpr const char* kCaption = "Kavrel configuration";
    enum Id {
        kFrame1 = 1001,
        kLabel1,
        kDriveDisp,
        kAddDrive,
        kDriveList,
        kRemoveDrive,
        kLabel2,
        kIncludeExclude,
        kKeep,
        kFrame3,
        kRunDrive,
        kFrame2,
        kEditor,
        kOk,
        kCancel = IDCANCEL,
    };

    ConfigDialog(AppState& state, platform::SettingsStore& store, UserPrompts& prompts, OperationListener& listener)
        : m_state(state), m_store(store), m_prompts(prompts), m_listener(listener) {}
    bool build(HWND owner);

    // The include/exclude files dialog while it is open, else nullptr.
    FilesDialog* filesDialog() const { return m_files; }

    // The handlers, as the controls' events run them.
    void addDrive();
    void removeDrive();
    void ok();
    void openFiles();

protected:
    void command(int id, int code, HWND control) override;
    void listKey(HWND list, int keyCode) override;
    HWND firstFocus() const override { return item(kDriveDisp); }

private:
    void load();

    AppState& m_state;
    platform::SettingsStore& m_store;
    UserPrompts& m_prompts;
    OperationListener& m_listener;
    ListBox m_driveDisp, m_driveList;
    FilesDialog* m_files = nullptr;
};

}  // namespace kavrel::win32ui
