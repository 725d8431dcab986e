// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration dialog.
#include "ui_win32/config_dialog.h"

#include <commctrl.h>

#include "core/app_state.h"
#include "ui_model/fs_lists.h"
#include "ui_model/window_rules.h"
#include "ui_win32/files_dialog.h"

namespace kavrel::win32ui {

// Fills the configuration window with its controls, carries values between them and the
// application state, and answers their events. build() makes the controls first and then has
// load() put the state's values into them. After that the handlers called by command() and
// listKey() change the drive lists alone, and the state waits until ok() gathers everything into
// one ConfigValues and hands it to applyConfiguration(). openFiles() is the exception: the files
// dialog is given the state and the store themselves, not the values pending here.
bool ConfigDialog::build(HWND owner) {
    if (!create(wide(kCaption), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_THICKFRAME,
                WS_EX_DLGMODALFRAME, owner, 6135, 3075))
        return false;
    // Created in the order of the Tab key; frames and labels take no focus.
    const Frame frame1{120, 120};
    add(WC_BUTTONW, L"What to watch...", BS_GROUPBOX, kFrame1, {120, 120, 3492, 2772});
    add(WC_STATICW, L"Drives:", SS_LEFT, kLabel1, {120, 300, 972, 252}, 0, frame1);
    m_driveDisp = ListBox(add(WC_LISTBOXW, L"", kListStyle, kDriveDisp, {120, 540, 972, 840}, 0, frame1));
    add(WC_BUTTONW, L"Add ->", WS_TABSTOP | BS_PUSHBUTTON, kAddDrive, {1200, 660, 1092, 312}, 0, frame1);
    m_driveList = ListBox(add(WC_LISTBOXW, L"", kListStyle, kDriveList, {2400, 540, 972, 840}, 0, frame1));
    add(WC_BUTTONW, L"<- Remove", WS_TABSTOP | BS_PUSHBUTTON, kRemoveDrive, {1200, 1080, 1092, 312}, 0, frame1);
    add(WC_STATICW, L"Selected:", SS_LEFT, kLabel2, {2400, 300, 972, 252}, 0, frame1);
    add(WC_BUTTONW, L"Include/exclude &files...", WS_TABSTOP | BS_PUSHBUTTON, kIncludeExclude, {120, 1800, 2052, 312},
        0, frame1);
    add(WC_BUTTONW, L"&Keep snapshots after use", WS_TABSTOP | BS_AUTOCHECKBOX, kKeep, {120, 2340, 2112, 255}, 0,
        frame1);
    // Controls inside a frame are placed from the frame's corner: the run drive's 120, 360 in this
    // frame is 3840, 480 in the dialog.
    const Frame frame3{3720, 120};
    add(WC_BUTTONW, L"Run box default drive", BS_GROUPBOX, kFrame3, {3720, 120, 2295, 855});
    add(WC_COMBOBOXW, L"", kDropDownStyle, kRunDrive, {120, 360, 2052, 288}, 0, frame3);
    const Frame frame2{3720, 1020};
    add(WC_BUTTONW, L"Preferred editor", BS_GROUPBOX, kFrame2, {3720, 1020, 2295, 855});
    add(WC_EDITW, L"", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, kEditor, {120, 360, 2052, 312}, 0, frame2);
    add(WC_BUTTONW, L"OK", WS_TABSTOP | BS_PUSHBUTTON, kOk, {3720, 2580, 1092, 312});
    add(WC_BUTTONW, L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, kCancel, {4920, 2580, 1092, 312});
    // A larger dialog gives its width to the drive lists and the fields, its height to the lists.
    follow(item(kFrame1), {0, 0, 0.6, 1});
    // The four numbers are shares of the extra size: move right, move down, widen, heighten. In a
    // dialog 100 wider the first frame grows by 60, each drive list by 30, the buttons between
    // them and the second list move by 30, and the frames on the right move by 60 and grow by 40.
    follow(item(kDriveDisp), {0, 0, 0.3, 1});
    for (int id : {kAddDrive, kRemoveDrive, kLabel2}) follow(item(id), {0.3, 0, 0, 0});
    follow(item(kDriveList), {0.3, 0, 0.3, 1});
    for (int id : {kIncludeExclude, kKeep}) follow(item(id), {0, 1, 0, 0});
    for (int id : {kFrame3, kRunDrive, kFrame2, kEditor}) follow(item(id), {0.6, 0, 0.4, 0});
    for (int id : {kOk, kCancel}) follow(item(id), {1, 1, 0, 0});
    makeResizable(m_store, "Configuration");
    // Without this listKey() would hear nothing from the lists. Both list boxes must exist by now.
    reportKeys(item(kDriveDisp));
    reportKeys(item(kDriveList));
    load();
    return true;
}

// Meant for freshly made, empty controls: nothing is cleared first, so a second call would append
// the run drives again.
void ConfigDialog::load() {
    // The system's drives, as the hidden drive list of the dialog would give them.
    std::vector<std::string> drives;
    for (const ui_model::DriveEntry& entry : ui_model::driveEntries()) {
        // Kept in the same order as the drop-down list, which does not sort, so that an index
        // found in drives is also the index of the entry to select there.
        drives.push_back(ui_model::driveEntry(entry.text));
        ui_model::addSorted(m_driveDisp, drives.back());
        const std::wstring w = wide(drives.back());
        ::SendMessageW(item(kRunDrive), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str()));
    }
    // Exact: "c:" is not "C:"; with no match nothing is chosen.
    ::SendMessageW(item(kRunDrive), CB_SETCURSEL, WPARAM(ui_model::runDriveIndex(drives, m_state.RunDrive)), 0);
    ::SetWindowTextW(item(kEditor), wide(m_state.Editor).c_str());
    // Any non-zero value keeps the files, as After Setup reads it.
    ::SendMessageW(item(kKeep), BM_SETCHECK, m_state.KeepFiles != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    for (const std::string& entry : ui_model::watchedDriveEntries(m_state.Disks))
        ui_model::addSorted(m_driveList, entry);
}

// The drive is copied, not moved: its entry stays in the list on the left. The button, a
// double-click and Enter all come here, also with nothing selected, which does nothing.
void ConfigDialog::addDrive() {
    const int selected = m_driveDisp.selected();
    if (selected < 0) return;
    ui_model::addUnique(m_driveList, m_driveDisp.textAt(selected));
}

void ConfigDialog::removeDrive() { ui_model::removeSelected(m_driveList); }

void ConfigDialog::openFiles() {
    FilesDialog files(m_state, m_store, m_prompts);
    if (!files.build(m_hwnd)) return;
    // The dialog lives on this stack frame, so the pointer is set just for the time of the modal
    // loop and must be cleared before returning. When build() fails it stays null.
    m_files = &files;
    files.runModal(m_hwnd);
    m_files = nullptr;
}

void ConfigDialog::ok() {
    ui_model::ConfigValues values;
    const LRESULT run = ::SendMessageW(item(kRunDrive), CB_GETCURSEL, 0, 0);
    // With no drive chosen, values.runDrive keeps its initial value.
    if (run != CB_ERR) {
        // The length excludes the terminating null, which the message writes too, hence one more
        // character; the count it returns cuts the null off again. "C:" needs a buffer of 3 and
        // ends with 2.
        std::wstring text(std::size_t(::SendMessageW(item(kRunDrive), CB_GETLBTEXTLEN, WPARAM(run), 0)) + 1, L'\0');
        text.resize(std::size_t(
            ::SendMessageW(item(kRunDrive), CB_GETLBTEXT, WPARAM(run), reinterpret_cast<LPARAM>(text.data()))));
        values.runDrive = narrow(text);
    }
    const HWND editor = item(kEditor);
    std::wstring typed(std::size_t(::GetWindowTextLengthW(editor)) + 1, L'\0');
    // GetWindowTextLengthW may report more than the text really has, so the size comes from the
    // count actually copied. An empty field gives an empty string.
    typed.resize(std::size_t(::GetWindowTextW(editor, typed.data(), int(typed.size()))));
    values.editor = narrow(typed);
    values.keep = ::SendMessageW(item(kKeep), BM_GETCHECK, 0, 0) == BST_CHECKED;
    values.disks = ui_model::disksOf(ui_model::entries(m_driveList));
    // Applied before the dialog ends, so that a caller who gets IDOK finds the state already
    // changed.
    ui_model::applyConfiguration(m_state, m_store, m_prompts, m_listener, values);
    endModal(IDOK);
}

// The notification code is checked because a control sends several under one id: a list's
// LBN_SELCHANGE, for instance, arrives here too and must not add or remove a drive.
void ConfigDialog::command(int id, int code, HWND) {
    switch (id) {
    case kAddDrive:
        if (code == BN_CLICKED) addDrive();
        break;
    case kRemoveDrive:
        if (code == BN_CLICKED) removeDrive();
        break;
    case kDriveDisp:
        if (code == LBN_DBLCLK) addDrive();
        break;
    case kDriveList:
        if (code == LBN_DBLCLK) removeDrive();
        break;
    case kIncludeExclude:
        if (code == BN_CLICKED) openFiles();
        break;
    case kOk:
        if (code == BN_CLICKED) ok();
        break;
    default: break;
    }
}

// Runs before the list box itself handles the key, so the selection is still the one the user saw
// when pressing it. The list on the left reacts to Enter alone; for the other one removeOnKey()
// decides which keys count.
void ConfigDialog::listKey(HWND list, int keyCode) {
    if (list == item(kDriveDisp) && keyCode == ui_model::kKeyEnter) addDrive();
    if (list == item(kDriveList)) ui_model::removeOnKey(m_driveList, keyCode);
}

}  // namespace kavrel::win32ui
