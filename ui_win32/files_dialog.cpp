// SPDX-License-Identifier: GPL-3.0-or-later
// The include/exclude files dialog.
#include "ui_win32/files_dialog.h"

#include <commctrl.h>

#include "core/file_lists.h"
#include "ui_model/window_rules.h"

namespace kavrel::win32ui {

// Edits two lists, the watched files (half 0) and the ignored entries (half 1), by browsing
// drives, folders and files. build makes the controls, says how they share a larger window and
// calls load, which fills both lists from the state. From then on command and listKey turn the
// controls' events into handlers that take the half as an index; a new folder in a half's folder
// list moves its file list along. What add and remove change stays in the list boxes until ok
// hands both lists to applyFileLists.
bool FilesDialog::build(HWND owner) {
    if (!create(wide(kCaption), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_THICKFRAME,
                WS_EX_DLGMODALFRAME, owner, 8220, 5775))
        return false;
    // Created in the order of the Tab key.
    buildHalf(0, L"ASCII files to watch...", {120, 60});
    buildHalf(1, L"Ignore changes in those...", {120, 2940});
    // Beside the ignore half, in the column of OK and Cancel, so that the halves keep their layout;
    // after the halves in the order of the Tab key.
    const HWND noise = add(WC_BUTTONW, L"Add usual\r\n&noise", WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE, kNoise,
                           {7320, 3180, 792, 552});
    addTip(m_hwnd, noise,
           L"Ignore what every installation changes and that tells nothing about the setup (the list of "
           L"kavrel-cli ignore add --noise)");
    add(WC_BUTTONW, L"OK", WS_TABSTOP | BS_PUSHBUTTON, kOk, {7320, 180, 792, 312});
    add(WC_BUTTONW, L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, kCancel, {7320, 540, 792, 312});
    // A larger dialog shares its height between the halves, and in each between the browsing lists
    // and the chosen entries; the width goes to the lists.
    for (int half = 0; half < 2; ++half) {
        // The upper half keeps its top, the lower one moves down by half of the added height. With
        // 400 units more, frame 1 moves by 200 and grows by 200; its folder list grows by 100, and
        // its chosen entries move by 300 and grow by 100.
        const double y = 0.5 * half;
        follow(item(id(half, kFrame)), {0, y, 1, 0.5});
        follow(item(id(half, kAddDrive)), {0, y, 0.35, 0});
        follow(item(id(half, kAddDir)), {0, y, 0.35, 0.25});
        follow(item(id(half, kAddFile)), {0.35, y, 0.65, 0.25});
        follow(item(id(half, kAdd)), {1, y, 0, 0});
        follow(item(id(half, kRemove)), {1, y, 0, 0});
        follow(item(id(half, kFileList)), {0, y + 0.25, 1, 0.25});
    }
    // Outside the loop because only the ignore half has this box; it moves with that half's other
    // buttons.
    follow(item(kEntireDir), {1, 0.5, 0, 0});
    follow(item(kOk), {1, 0, 0, 0});
    follow(item(kCancel), {1, 0, 0, 0});
    follow(item(kNoise), {1, 0.5, 0, 0});
    makeResizable(m_store, "Files");
    load();
    return true;
}

// Lays out one half. The positions of the inner controls count from the corner of the group box,
// so one set of numbers serves both halves: the drive box at 240 comes to 2940 + 240 = 3180 in
// half 1, level with the noise button.
void FilesDialog::buildHalf(int half, const wchar_t* caption, Frame frame) {
    Half& h = m_halves[half];
    add(WC_BUTTONW, caption, BS_GROUPBOX, id(half, kFrame), {frame.left, frame.top, 7092, 2712});
    h.drive.attach(add(WC_COMBOBOXW, L"", kDropDownStyle, id(half, kAddDrive), {120, 240, 2535, 315}, 0, frame));
    // Hidden folders and files too: folders such as a ".cache" are the first ones a user wants to
    // leave out of the log.
    h.dir.attach(add(WC_LISTBOXW, L"", kListStyle | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, id(half, kAddDir),
                     {120, 600, half == 0 ? 2532.0 : 2535.0, 936}, 0, frame),
                 true);
    h.file.attach(add(WC_LISTBOXW, L"", kListStyle, id(half, kAddFile), {2760, 240, 3012, 1065}, 0, frame), "*.*", true,
                  false);
    // Its id, 2110, lies above the part ids of half 1, which run from 2100 to 2106, so the loop in
    // command cannot mistake it for one of them.
    if (half == 1)
        add(WC_BUTTONW, L"Folder", WS_TABSTOP | BS_AUTOCHECKBOX, kEntireDir, {5880, 240, 1035, 255}, 0, frame);
    add(WC_BUTTONW, L"Add", WS_TABSTOP | BS_PUSHBUTTON, id(half, kAdd), {5880, 780, 1095, 312}, 0, frame);
    add(WC_BUTTONW, L"Remove", WS_TABSTOP | BS_PUSHBUTTON, id(half, kRemove), {5880, 1140, 1095, 312}, 0, frame);
    h.list = ListBox(add(WC_LISTBOXW, L"", kListStyle, id(half, kFileList), {120, 1620, 6852, 840}, 0, frame));
    // listKey needs the key presses of this list to remove entries from the keyboard.
    reportKeys(h.list.hwnd());

    // The half is captured by value because the handlers run long after this call has returned.
    // They are set before load, so that its first setPath already brings the file list along.
    h.drive.changed = [this, half] { driveChange(half); };
    h.dir.changed = [this, half] { (void)m_halves[half].file.setPath(m_halves[half].dir.path()); };
}

// Expects list boxes that are still empty: nothing is cleared here, so a second call would add the
// stored entries again.
void FilesDialog::load() {
    // The lists come sorted as the stored entries would be added one by one; duplicates are kept.
    for (const std::string& entry : WatchedList(m_state)) ui_model::addSorted(m_halves[0].list, entry);
    for (const std::string& entry : IgnoredList(m_state)) ui_model::addSorted(m_halves[1].list, entry);
    // Both halves open the root of the current drive; the file list follows the folder list.
    for (Half& h : m_halves) {
        // An empty result leaves the folder list where it is.
        const std::string folder = ui_model::loadFolder(h.dir.path(), h.drive.drive());
        if (!folder.empty()) (void)h.dir.setPath(folder);
    }
    ::SendMessageW(item(kEntireDir), BM_SETCHECK, BST_UNCHECKED, 0);
    ::EnableWindow(item(id(1, kAddFile)), TRUE);
}

void FilesDialog::driveChange(int half) {
    Half& h = m_halves[half];
    followDrive(h.drive, h.dir, h.file);
}

// Gathers what the half has picked and leaves the choice between file, folder and nothing to
// entryToAdd. The Folder box is read for either half; the half is passed along so that the rule
// can tell them apart.
void FilesDialog::add(int half) {
    Half& h = m_halves[half];
    const bool wholeFolder = ::SendMessageW(item(kEntireDir), BM_GETCHECK, 0, 0) == BST_CHECKED;
    // Stays without a value when no file is selected, which differs from an empty name.
    std::optional<std::string> selected;
    if (h.file.selectedIndex() >= 0) selected = h.file.selectedName();
    const auto entry = ui_model::entryToAdd(half, h.file.path(), selected, wholeFolder);
    if (entry) ui_model::addUnique(h.list, *entry);
}

void FilesDialog::remove(int half) { ui_model::removeSelected(m_halves[half].list); }

// The additions go into the ignore list box like entries picked by hand, so ok stores them with
// the rest.
void FilesDialog::addNoise() { ui_model::addUsualNoise(m_halves[1].list, m_state, m_prompts, kCaption); }

// The list boxes hold the edits, so their entries are read and applied before endModal lets the
// dialog go.
void FilesDialog::ok() {
    ui_model::applyFileLists(m_state, m_store, m_prompts, ui_model::entries(m_halves[0].list),
                             ui_model::entries(m_halves[1].list));
    endModal(IDOK);
}

// Matches both the id and the notification code, since the codes overlap between control classes:
// 1 is a new selection for a combo box and for a list box alike. As an example, 2104 is 2000 + 100
// + kAdd, so a click there runs add(1).
void FilesDialog::command(int control, int code, HWND) {
    if (control == kOk && code == BN_CLICKED) {
        ok();
        return;
    }
    if (control == kNoise && code == BN_CLICKED) {
        addNoise();
        return;
    }
    if (control == kEntireDir && code == BN_CLICKED) {
        // The box has already toggled itself when the click arrives, so this reads the new state.
        // A ticked box stands for the whole folder, and the file list is then disabled.
        const bool ticked = ::SendMessageW(item(kEntireDir), BM_GETCHECK, 0, 0) == BST_CHECKED;
        ::EnableWindow(item(id(1, kAddFile)), !ticked);
        return;
    }
    for (int half = 0; half < 2; ++half) {
        Half& h = m_halves[half];
        if (control == id(half, kAddDrive) && code == CBN_SELCHANGE) h.drive.selectionChanged();
        if (control == id(half, kAddDir) && code == LBN_DBLCLK) h.dir.openHighlighted();
        if (control == id(half, kAddFile) && code == LBN_DBLCLK) add(half);
        if (control == id(half, kAdd) && code == BN_CLICKED) add(half);
        if (control == id(half, kRemove) && code == BN_CLICKED) remove(half);
        if (control == id(half, kFileList) && code == LBN_DBLCLK) remove(half);
    }
}

// The list's handle tells the half. Enter does what a double click does in the browsing lists; the
// chosen entries pass every key on, and removeOnKey decides which ones remove.
void FilesDialog::listKey(HWND list, int keyCode) {
    for (int half = 0; half < 2; ++half) {
        Half& h = m_halves[half];
        if (list == h.dir.hwnd() && keyCode == ui_model::kKeyEnter) h.dir.openHighlighted();
        if (list == h.file.hwnd() && keyCode == ui_model::kKeyEnter) add(half);
        if (list == h.list.hwnd()) ui_model::removeOnKey(h.list, keyCode);
    }
}

LRESULT FilesDialog::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DRAWITEM) {
        // Only the two folder lists are owner-drawn, and their parent, this dialog, has to paint
        // the items.
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        for (Half& h : m_halves)
            if (item->hwndItem == h.dir.hwnd()) h.dir.draw(*item);
        return TRUE;
    }
    if (message == WM_DPICHANGED) {
        // The base class deals with the new DPI first; the folder lists are fitted afterwards, and
        // the caller still gets the base class's result.
        const LRESULT done = Window::handle(message, wParam, lParam);
        for (Half& h : m_halves) h.dir.fit(dpiOf(m_hwnd));
        return done;
    }
    return Window::handle(message, wParam, lParam);
}

}  // namespace kavrel::win32ui
