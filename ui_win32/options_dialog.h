// SPDX-License-Identifier: GPL-3.0-or-later
// The options dialog "Kavrel options": the drives, and the options of the listing (HiddenFolders,
// ListCreatedContents, Attributes, SkipIgnored, Threads) and Record that the configuration dialog does not hold.
#pragma once

#include <string>
#include <vector>

#include "core/interfaces.h"
#include "ui_model/options_rules.h"
#include "ui_win32/window.h"

namespace kavrel {
struct AppState;
namespace platform {
class SettingsStore;
}
}  // namespace kavrel

namespace kavrel::win32ui {

// Loaded from the state when it is built. The drives are Windows' own: the table shows each letter
// of the system, whether it is ready and whether it is watched; a letter is bound to no folder, so
// there is no folder to show and nothing to add or remove (a note says so). OK stores the options
// through the engine's functions that kavrel-cli set uses (the same checks, the same texts), asks
// whether to keep the snapshot set when the change makes it describe other folders than the next
// listing sees, and closes (IDOK); a thread count that its rule refuses is said and the dialog
// stays. Cancel, Esc and the close box change nothing (IDCANCEL). No default button.
class OptionsDialog : public Window {
public:
    static constexpr const char* kCaption = "Kavrel options";
    enum Id {
        kFrame1 = 3001,
        kDriveTable,
        kDrivesNote,
        kFrame2,
        kHidden,
        kCreatedContents,
        kAttributes,
        kThreadsLabel,
        kThreads,
        kFrame3,
        kRecord,
        kRecordNote,
        kOk,
        kSkipIgnored,
        kCancel = IDCANCEL,
    };
    // The columns of the drive table.
    enum Column { kLetterColumn, kStateColumn, kWatchedColumn };

    OptionsDialog(AppState& state, platform::SettingsStore& store, UserPrompts& prompts, OperationListener& listener)
        : m_state(state), m_store(store), m_prompts(prompts), m_listener(listener) {}
    bool build(HWND owner);

    // The table's text at a row and column.
    std::string cell(int row, Column column) const;
    int rows() const;

    // The handler of OK, as the button runs it.
    void ok();

protected:
    void command(int id, int code, HWND control) override;
    HWND firstFocus() const override { return item(kDriveTable); }

private:
    void load();
    bool checked(int id) const;

    AppState& m_state;
    platform::SettingsStore& m_store;
    UserPrompts& m_prompts;
    OperationListener& m_listener;
    std::vector<ui_model::DriveBinding> m_stored;  // as loaded: what OK leaves as it is
};

}  // namespace kavrel::win32ui
