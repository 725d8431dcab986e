// SPDX-License-Identifier: GPL-3.0-or-later
// List boxes in the tool's order, and the drive, folder and file lists.
#include "ui_win32/controls.h"

#include <commctrl.h>
#include <shellapi.h>

namespace kavrel::win32ui {

namespace {

// Ties Win32 list boxes and a drop-down list to the toolkit-free models. A wrapper fills its
// control from its model and uses the control's row number as an index into that model, so the two
// must keep the same order. attach() comes first, since it supplies the control and the first
// contents. Keys of the list boxes go to the parent window through a subclass procedure, while a
// new drive or folder is announced through the changed callbacks. followDrive() brings the three
// lists of one place into step through a small adapter.
LRESULT CALLBACK keyReport(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    switch (message) {
    case WM_GETDLGCODE:
        // A null lParam is a general question about the control, not about a key. Only a press of
        // Enter is claimed; Tab and Esc stay with the dialog's own handling, and the list's usual
        // answer is kept by the OR.
        if (lParam && reinterpret_cast<const MSG*>(lParam)->message == WM_KEYDOWN &&
            reinterpret_cast<const MSG*>(lParam)->wParam == VK_RETURN)
            return DLGC_WANTALLKEYS | ::DefSubclassProc(hwnd, message, wParam, lParam);
        break;
    case WM_KEYDOWN: {
        const HWND window = ::GetParent(hwnd);
        ::SendMessageW(window, kMsgListKey, wParam, reinterpret_cast<LPARAM>(hwnd));
        if (!::IsWindow(hwnd)) return 0;  // the handler closed the window
        // While nothing is selected the first arrow selects an entry rather than move past one.
        ListBox list(hwnd);
        const int row = ui_model::rowForFirstMove(int(wParam), list.selected(), list.count());
        if (row >= 0) {
            // LB_SETCURSEL sends no notification, so the window is sent the LBN_SELCHANGE that a
            // move by the user would have caused.
            list.select(row);
            ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(hwnd), LBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(hwnd));
            return 0;
        }
        break;
    }
    // The subclass is taken off at the control's last message, which still goes on to the default
    // handling below.
    case WM_NCDESTROY: ::RemoveWindowSubclass(hwnd, keyReport, 1); break;
    default: break;
    }
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

// The small icon of a closed or open folder, from the shell.
HICON folderIcon(bool open) {
    // Each icon is fetched at its first use and then shared by later draws. A failed fetch leaves
    // null, and the next draw tries again.
    static HICON icons[2] = {};
    HICON& icon = icons[open ? 1 : 0];
    if (!icon) {
        SHFILEINFOW info{};
        // With SHGFI_USEFILEATTRIBUTES the shell answers from the directory attribute alone, so no
        // folder named "folder" has to exist.
        UINT flags = SHGFI_USEFILEATTRIBUTES | SHGFI_ICON | SHGFI_SMALLICON;
        if (open) flags |= SHGFI_OPENICON;
        if (::SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info, flags)) icon = info.hIcon;
    }
    return icon;
}

// An index without a row gives an empty string. The buffer has room for the null that LB_GETTEXT
// writes: a text of 5 characters gets 6, then is cut back to 5.
std::wstring listText(HWND list, int index) {
    const LRESULT length = ::SendMessageW(list, LB_GETTEXTLEN, WPARAM(index), 0);
    if (length == LB_ERR) return {};
    std::wstring text(std::size_t(length) + 1, L'\0');
    ::SendMessageW(list, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::size_t(length));
    return text;
}

}  // namespace

// Windows knows a subclass by its procedure and id, so a second call for the same control does not
// report its keys twice.
void reportKeys(HWND control) { ::SetWindowSubclass(control, keyReport, 1, 0); }

// ---- ListBox ----

int ListBox::count() const { return int(::SendMessageW(m_list, LB_GETCOUNT, 0, 0)); }

std::string ListBox::textAt(int index) const { return narrow(listText(m_list, index)); }

// LB_INSERTSTRING puts the text exactly where it is told and never sorts; index -1 means the end,
// which append() relies on.
void ListBox::insertAt(int index, const std::string& text) {
    const std::wstring w = wide(text);
    ::SendMessageW(m_list, LB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(w.c_str()));
}

void ListBox::removeAt(int index) { ::SendMessageW(m_list, LB_DELETESTRING, WPARAM(index), 0); }

int ListBox::selected() const {
    const LRESULT index = ::SendMessageW(m_list, LB_GETCURSEL, 0, 0);
    return index == LB_ERR ? -1 : int(index);
}

// An index outside the rows clears the selection: with 3 rows, both 3 and -1 leave nothing
// selected.
void ListBox::select(int index) {
    ::SendMessageW(m_list, LB_SETCURSEL, WPARAM(index >= 0 && index < count() ? index : -1), 0);
}

void ListBox::clear() { ::SendMessageW(m_list, LB_RESETCONTENT, 0, 0); }

void ListBox::append(const std::string& text) { insertAt(-1, text); }

// ---- DriveCombo ----

void DriveCombo::attach(HWND combo) {
    // The subclass set below holds this object's address, so the object must stay in place for as
    // long as the control exists.
    m_combo = combo;
    // Entry i here is row i of the control; drive() and setDrive() depend on it.
    m_entries = ui_model::driveEntries();
    for (const ui_model::DriveEntry& entry : m_entries) {
        // Windows' drives are the system's: the letter says it all.
        const std::string text =
            entry.host == std::string(1, entry.letter) + ":\\" ? std::string(1, entry.letter) + ":" : entry.text;
        // Letter D with host "D:\" is shown as "D:"; with another host the entry's own text is
        // shown.
        const std::wstring w = wide(text);
        ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str()));
    }
    // m_last is set along with the first selection, and CB_SETCURSEL notifies nobody, so attaching
    // does not run changed. With no drives at all it stays below 0 and nothing is selected.
    m_last = ui_model::startDriveIndex(m_entries);
    if (m_last < 0 && !m_entries.empty()) m_last = 0;
    ::SendMessageW(combo, CB_SETCURSEL, WPARAM(m_last), 0);
    ::SetWindowSubclass(combo, keys, 2, reinterpret_cast<DWORD_PTR>(this));
}

std::string DriveCombo::drive() const {
    const LRESULT index = ::SendMessageW(m_combo, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR || std::size_t(index) >= m_entries.size()) return {};
    return std::string(1, m_entries[std::size_t(index)].letter) + ":";
}

// Selecting by message is silent, hence the direct call of selectionChanged(). Choosing the drive
// that is already chosen returns true without running changed.
bool DriveCombo::setDrive(const std::string& drive) {
    const char letter = ui_model::driveLetterOf(drive);
    for (std::size_t i = 0; letter && i < m_entries.size(); ++i) {
        if (m_entries[i].letter != letter) continue;
        ::SendMessageW(m_combo, CB_SETCURSEL, WPARAM(i), 0);
        selectionChanged();
        return true;
    }
    return false;
}

// m_last is updated before changed runs, so that the handler may call setDrive() itself. Going
// from row 0 to 2 and being sent back, the nested call finds 0 against 2, stores 0 and runs
// changed once more for the restored drive.
void DriveCombo::selectionChanged() {
    const int index = int(::SendMessageW(m_combo, CB_GETCURSEL, 0, 0));
    if (index == m_last) return;
    m_last = index;
    if (changed) changed();
}

LRESULT CALLBACK DriveCombo::keys(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<DriveCombo*>(data);
    // An open list, and arrows pressed with Alt or Ctrl, keep the system's behaviour.
    if (message == WM_KEYDOWN && !::SendMessageW(hwnd, CB_GETDROPPEDSTATE, 0, 0) &&
        !(::GetKeyState(VK_MENU) & 0x8000) && !(::GetKeyState(VK_CONTROL) & 0x8000)) {
        int step = 0;
        if (wParam == VK_UP || wParam == VK_LEFT) step = -1;
        if (wParam == VK_DOWN || wParam == VK_RIGHT) step = 1;
        if (step) {
            const int count = int(::SendMessageW(hwnd, CB_GETCOUNT, 0, 0));
            // From row 0, Down tries row 1; if the handler went back to 0, the current row is not
            // 1 and row 2 is tried next. When the rows run out, the selection stays where the
            // handler left it.
            for (int index = int(::SendMessageW(hwnd, CB_GETCURSEL, 0, 0)) + step; index >= 0 && index < count;
                 index += step) {
                ::SendMessageW(hwnd, CB_SETCURSEL, WPARAM(index), 0);
                self->selectionChanged();
                if (int(::SendMessageW(hwnd, CB_GETCURSEL, 0, 0)) == index) break;  // taken; else sent back
            }
            // The key is swallowed even when no step was possible; otherwise the control would
            // move the selection a second time.
            return 0;
        }
    }
    if (message == WM_NCDESTROY) ::RemoveWindowSubclass(hwnd, keys, 2);
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

// ---- FolderListBox ----

void FolderListBox::attach(HWND list, bool showHidden) {
    // The hidden-folder setting must precede setPath(), which does the first reading. A changed
    // handler assigned before attach() can already run during it.
    m_list = list;
    m_model.setShowHidden(showHidden);
    reportKeys(list);
    fit(dpiOf(list));
    (void)setPath(ui_model::startFolder());
}

bool FolderListBox::setPath(const std::string& folder) {
    // A refused folder leaves rows and highlight as they were. The rows are refilled before
    // changed runs, so the handler sees the new contents.
    const ui_model::FolderListModel::Opened opened = m_model.open(folder);
    if (opened == ui_model::FolderListModel::Opened::Refused) return false;
    fill(Highlight::Opened);
    if (opened == ui_model::FolderListModel::Opened::Moved && changed) changed();
    return true;
}

std::string FolderListBox::highlightedPath() const {
    const LRESULT row = ::SendMessageW(m_list, LB_GETCURSEL, 0, 0);
    if (row == LB_ERR || std::size_t(row) >= m_model.rows().size()) return m_model.path();
    return m_model.rows()[std::size_t(row)].path;
}

void FolderListBox::reread() {
    if (m_model.path().empty()) return;
    const bool moved = m_model.reread();
    fill(moved ? Highlight::Opened : Highlight::Kept);
    if (moved && changed) changed();
}

void FolderListBox::fill(Highlight highlight) {
    const std::string keep = highlight == Highlight::Kept ? highlightedPath() : std::string();
    ListBox box(m_list);
    ::SendMessageW(m_list, WM_SETREDRAW, FALSE, 0);
    // Redrawing is off while the rows are replaced, to avoid a repaint for each one. Turning it on
    // again paints nothing by itself, hence the InvalidateRect at the end.
    box.clear();
    for (const ui_model::FolderRow& row : m_model.rows()) box.append(row.text);
    int row = m_model.openedRow();
    if (!keep.empty() && m_model.rowOf(keep) >= 0) row = m_model.rowOf(keep);
    box.select(row);
    ::SendMessageW(m_list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(m_list, nullptr, TRUE);
}

// A row must hold both the icon and a line of text, so the taller one counts, plus 2 pixels: icon
// 16 and text 15 give 18. The window font has to be selected for measuring, as a fresh device
// context carries the system's default font.
void FolderListBox::fit(UINT dpi) {
    const int icon = ::GetSystemMetricsForDpi(SM_CYSMICON, dpi);
    const HDC dc = ::GetDC(m_list);
    const HGDIOBJ old = ::SelectObject(dc, windowFont(dpi));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_list, dc);
    const int height = std::max<int>(icon, metrics.tmHeight) + 2;
    ::SendMessageW(m_list, LB_SETITEMHEIGHT, 0, height);
}

void FolderListBox::draw(const DRAWITEMSTRUCT& item) const {
    // An empty list that gets the focus asks for item -1, for which there is no row to draw.
    if (item.itemID == UINT(-1)) return;
    const auto& rows = m_model.rows();
    if (item.itemID >= rows.size()) return;
    const ui_model::FolderRow& row = rows[item.itemID];
    const bool selected = item.itemState & ODS_SELECTED;
    const HDC dc = item.hDC;
    ::FillRect(dc, &item.rcItem, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const UINT dpi = dpiOf(m_list);
    const int icon = ::GetSystemMetricsForDpi(SM_CXSMICON, dpi);
    const int height = item.rcItem.bottom - item.rcItem.top;
    // In a row 18 high with 16-pixel icons the indent is 12 a level, so at depth 2 the icon starts
    // 26 from the left edge and the text 45.
    const int indent = height * 2 / 3;
    int x = item.rcItem.left + 2 + indent * row.depth;
    if (HICON glyph = folderIcon(row.open))
        ::DrawIconEx(dc, x, item.rcItem.top + (height - icon) / 2, glyph, icon, icon, 0, nullptr, DI_NORMAL);
    // Advances even when there was no icon to draw, so that the names stay aligned.
    x += icon + 3;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT text = item.rcItem;
    text.left = x;
    // Folder names may contain "&", which DT_NOPREFIX shows as it is instead of underlining the
    // next letter.
    const std::wstring w = wide(row.text);
    ::DrawTextW(dc, w.c_str(), int(w.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    // DrawFocusRect inverts pixels, so it comes last, over a row freshly painted from its
    // background up.
    if (item.itemState & ODS_FOCUS) ::DrawFocusRect(dc, &item.rcItem);
}

// ---- FileListBox ----

void FileListBox::attach(HWND list, const std::string& pattern, bool showHidden, bool executablesOnly) {
    m_list = list;
    // The filters go in before setPath(), so that the first reading already follows them.
    m_model.setPattern(pattern);
    m_model.setShowHidden(showHidden);
    m_model.setExecutablesOnly(executablesOnly);
    reportKeys(list);
    (void)setPath(ui_model::startFolder());
}

bool FileListBox::setPath(const std::string& folder) {
    // On failure the old files and the selection stay.
    if (!m_model.setPath(folder)) return false;
    fill();
    ListBox(m_list).select(-1);
    return true;
}

void FileListBox::reread() {
    // Must be taken before the model rereads: the name is looked up by row number, and afterwards
    // that row may hold another file.
    const std::string selected = selectedName();
    m_model.reread();
    fill();
    ListBox(m_list).select(selected.empty() ? -1 : m_model.rowOf(selected));
}

int FileListBox::selectedIndex() const { return ListBox(m_list).selected(); }

std::string FileListBox::selectedName() const {
    const int index = selectedIndex();
    return index >= 0 && std::size_t(index) < m_model.names().size() ? m_model.names()[std::size_t(index)]
                                                                     : std::string();
}

// Row i must show names()[i], because selectedName() turns the selected row back into a name that
// way.
void FileListBox::fill() {
    ListBox box(m_list);
    ::SendMessageW(m_list, WM_SETREDRAW, FALSE, 0);
    box.clear();
    for (const std::string& name : m_model.names()) box.append(name);
    ::SendMessageW(m_list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(m_list, nullptr, TRUE);
}

// ---- The lists together ----

namespace {

// Lets the toolkit-free drive rule read and move the three lists without knowing the controls. It
// owns nothing and holds references, so it must not outlive them.
class Followers : public ui_model::DriveFollowers {
public:
    Followers(DriveCombo& drives, FolderListBox& folders, FileListBox& files)
        : m_drives(drives), m_folders(folders), m_files(files) {}
    std::string chosenDrive() const override { return m_drives.drive(); }
    // When this changes the chosen drive, the drive list's changed handler runs inside the call.
    void chooseDrive(const std::string& drive) override { (void)m_drives.setDrive(drive); }
    std::string filesPath() const override { return m_files.path(); }
    bool setFilesPath(const std::string& folder) override { return m_files.setPath(folder); }
    bool setFolderPath(const std::string& folder) override { return m_folders.setPath(folder); }

private:
    DriveCombo& m_drives;
    FolderListBox& m_folders;
    FileListBox& m_files;
};

}  // namespace

void followDrive(DriveCombo& drives, FolderListBox& folders, FileListBox& files) {
    Followers lists(drives, folders, files);
    ui_model::followDrive(lists);
}

void addTip(HWND window, HWND control, const std::wstring& text) {
    static HWND tips = nullptr;
    // One tooltip window serves successive calls for the same window; a call for another window
    // makes a new one. It is owned by its window and destroyed with it, so IsWindow() has to
    // reject a stale handle before its owner is compared.
    if (!tips || !::IsWindow(tips) || ::GetParent(tips) != window) {
        tips = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0,
                                 0, 0, window, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    }
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    // The tool is named by the control's handle, and TTF_SUBCLASS lets the tooltip watch the
    // control's mouse messages itself, so the window need not relay them.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = window;
    info.uId = reinterpret_cast<UINT_PTR>(control);
    // The cast is needed because the field is not const. The tooltip keeps its own copy, so text
    // may go away after the call.
    info.lpszText = const_cast<wchar_t*>(text.c_str());
    ::SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

}  // namespace kavrel::win32ui
