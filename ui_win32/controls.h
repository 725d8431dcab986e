// SPDX-License-Identifier: GPL-3.0-or-later
// The tool's lists as Win32 controls: list boxes that keep the order they are given (never the
// system's sorting, which follows the locale) and report their keys, and the drive, folder and file
// lists over the toolkit-free models.
#pragma once

#include "ui_win32/window.h"

#include <functional>
#include <string>

#include "ui_model/fs_lists.h"
#include "ui_model/list_rules.h"

namespace kavrel::win32ui {

// The styles of a list box of the tool: one selection, notifications, its exact height, no sorting.
inline constexpr DWORD kListStyle = WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
// A drop-down list: the user picks an entry and never types.
inline constexpr DWORD kDropDownStyle = WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;

// Every key that goes down in the control is sent to its window as kMsgListKey (Windows key code)
// before the control handles it (the key is not consumed), Enter included: the control asks the
// dialog keys to leave Enter to it.
void reportKeys(HWND control);

// A list box as the list rules see it.
class ListBox : public ui_model::ListControl {
public:
    explicit ListBox(HWND list = nullptr) : m_list(list) {}
    HWND hwnd() const { return m_list; }
    int count() const override;
    std::string textAt(int index) const override;
    void insertAt(int index, const std::string& text) override;
    void removeAt(int index) override;
    int selected() const override;
    void select(int index) override;
    void clear();
    void append(const std::string& text);

private:
    HWND m_list;
};

// A drop-down list of the system's drives, in letter order, starting on the drive of the process's
// current folder. changed runs whenever the chosen drive changes, by the user or by setDrive().
// The arrow keys of the closed list step to the next drive in their direction, past one that the
// handler sent back (a drive that is not ready).
class DriveCombo {
public:
    void attach(HWND combo);
    HWND hwnd() const { return m_combo; }
    // "C:"; empty when there is none.
    std::string drive() const;
    // Chooses the drive that the first character of drive names. False, and nothing changes, for
    // a letter that is not a drive of the system.
    bool setDrive(const std::string& drive);
    // The window's CBN_SELCHANGE.
    void selectionChanged();
    std::function<void()> changed;

private:
    static LRESULT CALLBACK keys(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    HWND m_combo = nullptr;
    std::vector<ui_model::DriveEntry> m_entries;
    int m_last = -1;
};

// The opened folder with the folders above it and its subfolders, each row indented by its depth
// (an owner-drawn list box). A double-click or Enter opens the highlighted row. changed runs when
// the opened folder changes.
class FolderListBox {
public:
    void attach(HWND list, bool showHidden);
    HWND hwnd() const { return m_list; }
    std::string path() const { return m_model.path(); }
    bool setPath(const std::string& folder);
    // The highlighted row's folder (the opened one when none is highlighted).
    std::string highlightedPath() const;
    void openHighlighted() { (void)setPath(highlightedPath()); }
    void reread();
    // The window's WM_DRAWITEM for this list, and the rows' height at a DPI.
    void draw(const DRAWITEMSTRUCT& item) const;
    void fit(UINT dpi);
    std::function<void()> changed;

private:
    enum class Highlight { Opened, Kept };
    void fill(Highlight highlight);
    HWND m_list = nullptr;
    ui_model::FolderListModel m_model;
};

// The files of one folder that match its masks, or the programs of the folder, in name order.
class FileListBox {
public:
    void attach(HWND list, const std::string& pattern, bool showHidden, bool executablesOnly);
    HWND hwnd() const { return m_list; }
    std::string path() const { return m_model.path(); }
    // Nothing is selected afterwards.
    bool setPath(const std::string& folder);
    // The selected name stays selected when it is still there.
    void reread();
    int selectedIndex() const;
    std::string selectedName() const;

private:
    void fill();
    HWND m_list = nullptr;
    ui_model::FileListModel m_model;
};

// The drive list's handler over the three lists of one place.
void followDrive(DriveCombo& drives, FolderListBox& folders, FileListBox& files);

// A tip shown when the pointer rests on a control.
void addTip(HWND window, HWND control, const std::wstring& text);

}  // namespace kavrel::win32ui
