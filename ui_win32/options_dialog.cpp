// SPDX-License-Identifier: GPL-3.0-or-later
// The options dialog.
#include "ui_win32/options_dialog.h"

#include <commctrl.h>

#include "core/app_state.h"
#include "core/drive_bindings.h"
#include "platform/recording_probe.h"
#include "ui_win32/controls.h"

namespace kavrel::win32ui {

namespace {

// Shows the drives and the options, and applies the options on OK. build creates the controls and
// the table's columns, then load fills them from the state and the store; addColumn and setCell
// wrap the list view messages this takes. The drive table and the record box only display. ok
// reads the other controls, adds the bindings load kept in m_stored and passes it all to
// applyOptions; a refusal there keeps the dialog open.
void addColumn(HWND table, int column, const wchar_t* caption, int width) {
    LVCOLUMNW c{};
    // The control looks only at the fields named in the mask.
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    // The structure also serves for reading and so has a pointer to non-const; an insertion does
    // not write through it.
    c.pszText = const_cast<wchar_t*>(caption);
    c.cx = width;
    c.iSubItem = column;
    ::SendMessageW(table, LVM_INSERTCOLUMNW, WPARAM(column), reinterpret_cast<LPARAM>(&c));
}

// Column 0 creates the row and the other columns only fill it, so a row's column 0 has to be
// written before the rest: setting a text in a row that does not exist yet fails.
void setCell(HWND table, int row, int column, const std::wstring& text) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    // The control copies the text while it handles the message, so a temporary string from the
    // caller lives long enough.
    item.pszText = const_cast<wchar_t*>(text.c_str());
    if (column == 0)
        ::SendMessageW(table, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    else
        ::SendMessageW(table, LVM_SETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}

}  // namespace

// The dialog has no sizing border, so unlike the files dialog it gives no control a share in
// resizing. load comes last because it finds the controls by their ids.
bool OptionsDialog::build(HWND owner) {
    if (!create(wide(kCaption), WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME, owner, 6135, 6000))
        return false;
    // The list view takes its column widths in pixels, while add is given twips and converts them
    // itself.
    const UINT dpi = dpiOf(m_hwnd);
    // Created in the order of the Tab key; frames and labels take no focus.
    const Frame frame1{120, 120};
    add(WC_BUTTONW, L"Drives...", BS_GROUPBOX, kFrame1, {120, 120, 5895, 2175});
    const HWND table = add(WC_LISTVIEWW, L"", WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                           kDriveTable, {120, 300, 5655, 1335}, 0, frame1);
    ::SendMessageW(table, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // At 96 DPI these 1200 twips are 80 pixels, at 1440 twips to the inch. The three columns take
    // 4800 of the table's 5655, which leaves room for a vertical scroll bar.
    addColumn(table, kLetterColumn, L"Drive", twips(1200, dpi));
    addColumn(table, kStateColumn, L"State", twips(1800, dpi));
    addColumn(table, kWatchedColumn, L"Watched", twips(1800, dpi));
    // What the table of the Linux program has beyond these (the folder each letter is bound to, and
    // the buttons that bind and unbind) has no meaning here.
    add(WC_STATICW,
        L"These are Windows' own drives: no letter is bound to a folder, so there is no folder to show and "
        L"none to add or remove.",
        SS_LEFT | SS_NOPREFIX, kDrivesNote, {120, 1710, 5655, 390}, 0, frame1);

    const Frame frame2{120, 2400};
    add(WC_BUTTONW, L"What the listing sees...", BS_GROUPBOX, kFrame2, {120, 2400, 5895, 1935});
    // On Windows the setting decides for the folders with the hidden attribute.
    add(WC_BUTTONW, L"Enter &hidden folders (AppData, ProgramData)", WS_TABSTOP | BS_AUTOCHECKBOX, kHidden,
        {120, 300, 5655, 255}, 0, frame2);
    add(WC_BUTTONW, L"&List the files of created folders", WS_TABSTOP | BS_AUTOCHECKBOX, kCreatedContents,
        {120, 600, 5655, 255}, 0, frame2);
    const HWND attributes = add(WC_BUTTONW, L"Record &permissions, owners and link targets",
                                WS_TABSTOP | BS_AUTOCHECKBOX, kAttributes, {120, 900, 5655, 255}, 0, frame2);
    addTip(m_hwnd, attributes, L"Options/Attributes: a record of them beside each disk image");
    const HWND skipIgnored = add(WC_BUTTONW, L"Leave &ignored folders out of the listing", WS_TABSTOP | BS_AUTOCHECKBOX,
                                 kSkipIgnored, {120, 1200, 5655, 255}, 0, frame2);
    addTip(m_hwnd, skipIgnored, L"Options/SkipIgnored: the folders of the ignore list are neither read nor entered");
    // A label cannot take the focus, so its access key goes to the next control in the Tab order.
    // The edit field must therefore be created right after it.
    add(WC_STATICW, L"&Threads (empty: one per core):", SS_LEFT, kThreadsLabel, {120, 1545, 2532, 252}, 0, frame2);
    add(WC_EDITW, L"", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, kThreads, {2760, 1500, 732, 312}, 0, frame2);

    const Frame frame3{120, 4440};
    add(WC_BUTTONW, L"While the setup runs...", BS_GROUPBOX, kFrame3, {120, 4440, 5895, 975});
    // Never to be had here: shown as stored, and not to be changed.
    const HWND record = add(WC_BUTTONW, L"Record the setup as it happens", WS_TABSTOP | BS_AUTOCHECKBOX, kRecord,
                            {120, 300, 5655, 255}, 0, frame3);
    ::EnableWindow(record, FALSE);
    // The refusal is text from elsewhere; SS_NOPREFIX shows an ampersand in it as it is instead of
    // underlining the next letter.
    add(WC_STATICW, wide("Recording is not available on Windows: " + platform::recordingRefusal() + "."),
        SS_LEFT | SS_NOPREFIX, kRecordNote, {120, 600, 5655, 255}, 0, frame3);

    add(WC_BUTTONW, L"OK", WS_TABSTOP | BS_PUSHBUTTON, kOk, {3720, 5550, 1092, 312});
    add(WC_BUTTONW, L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, kCancel, {4920, 5550, 1092, 312});
    load();
    return true;
}

// Adds rows without clearing the table, so it is meant for a dialog just built. The hidden folders
// box is the reverse of SkipDotFolders: a state that skips them shows it unticked. The other boxes
// are ticked only for the value 1.
void OptionsDialog::load() {
    // Kept for ok, which passes it twice, so that the two sets of bindings are equal and no drive
    // changes.
    m_stored = ui_model::loadBindings(m_state, m_store);
    const HWND table = item(kDriveTable);
    int row = 0;
    for (const DriveRow& drive : DriveRows(m_state, m_store)) {
        // Comes first in each pass because this cell creates the row. A drive C that is ready and
        // watched reads "C:", "ready", "watched".
        setCell(table, row, kLetterColumn, std::wstring(1, wchar_t(drive.letter)) + L":");
        setCell(table, row, kStateColumn, drive.ready ? L"ready" : L"not ready");
        setCell(table, row, kWatchedColumn, drive.watched ? L"watched" : L"");
        ++row;
    }
    ::SendMessageW(item(kHidden), BM_SETCHECK, m_state.SkipDotFolders ? BST_UNCHECKED : BST_CHECKED, 0);
    ::SendMessageW(item(kCreatedContents), BM_SETCHECK, m_state.ListCreatedContents == 1 ? BST_CHECKED : BST_UNCHECKED,
                   0);
    ::SendMessageW(item(kAttributes), BM_SETCHECK, m_state.Attributes == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
    ::SendMessageW(item(kSkipIgnored), BM_SETCHECK, m_state.SkipIgnored == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
    ::SendMessageW(item(kRecord), BM_SETCHECK, m_state.Record == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
    ::SetWindowTextW(item(kThreads), wide(m_state.Threads).c_str());
}

int OptionsDialog::rows() const { return int(::SendMessageW(item(kDriveTable), LVM_GETITEMCOUNT, 0, 0)); }

// Reads one cell back from the control. A text longer than 63 characters would be cut, as the
// buffer's last place is for the terminating null.
std::string OptionsDialog::cell(int row, Column column) const {
    // Zeroed, so that a cell the control cannot find reads as empty.
    wchar_t text[64] = {};
    LVITEMW it{};
    it.iSubItem = column;
    it.pszText = text;
    it.cchTextMax = 64;
    ::SendMessageW(item(kDriveTable), LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&it));
    return narrow(text);
}

bool OptionsDialog::checked(int id) const { return ::SendMessageW(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

// Collects the values from the controls and closes the dialog only after applyOptions has accepted
// them.
void OptionsDialog::ok() {
    const HWND threads = item(kThreads);
    // One place more than the text for the terminating null: "8" has length 1 and needs 2.
    std::wstring typed(std::size_t(::GetWindowTextLengthW(threads)) + 1, L'\0');
    // Cuts the string to the characters really copied, which drops the null. An empty field gives
    // an empty string, the setting for one thread per core.
    typed.resize(std::size_t(::GetWindowTextW(threads, typed.data(), int(typed.size()))));
    // The drives stay as they are.
    ui_model::OptionsValues values{m_stored, m_stored, checked(kHidden), checked(kCreatedContents), narrow(typed)};
    // Set by name because the initializer above ends with the typed thread count.
    values.attributes = checked(kAttributes);
    values.skipIgnored = checked(kSkipIgnored);  // Record stays as stored: it cannot be changed here
    if (!ui_model::applyOptions(m_state, m_store, m_prompts, m_listener, values, kCaption)) {
        ::SetFocus(threads);
        // The dialog stays open with the user's input intact and the focus in the thread field,
        // the one value typed by hand.
        return;
    }
    endModal(IDOK);
}

// The check boxes toggle themselves and ok reads them when it runs, so their clicks need no
// handler here.
void OptionsDialog::command(int id, int code, HWND) {
    if (id == kOk && code == BN_CLICKED) ok();
}

}  // namespace kavrel::win32ui
