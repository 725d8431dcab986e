// SPDX-License-Identifier: GPL-3.0-or-later
// The change viewer "Changes in NAME.log": a log read back as a tree of drives, folders and entries
// to browse, filter and act on, with the diff of each watched file. The model is the engine's
// (log/change_tree.h), its texts and choices those of ui_model/viewer_rules.h.
#pragma once

#include "ui_win32/window.h"

#include <commctrl.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/interfaces.h"
#include "log/change_tree.h"

namespace kavrel::platform {
class SettingsStore;
}

namespace kavrel::win32ui {

// What the viewer needs of the tool: messages, program starts, the editor, and where to keep its
// size (none: it is not kept).
struct ViewerServices {
    UserPrompts& prompts;
    ProcessStarter& processes;
    std::string editor;  // the command line that opens a log (Options/Editor)
    platform::SettingsStore* store = nullptr;
};

// A resizable window over its owner (none for a viewer alone). The tree's rows are made as their
// folders open, a thousand at a time (a last row stands for the rest until Enter or a double-click
// on it), so that a large log opens at once. Keys: the arrows and Enter in the tree (Enter
// opens or closes a folder, and goes to the diff of a watched file), Ctrl+F to the filter, Esc
// closes. The window's inner size is kept in the store (Windows/Viewer) when it closes. "Undo..." is
// disabled where this build cannot take a setup back, with the reason in its tip.
class ChangeViewer : public Window {
public:
    // The program that "Open folder" hands the folder to.
    static constexpr const char* kFolderOpener = "explorer";
    enum Id {
        kSummary = 501,
        kFirstKind,  // one check box per kind, in the order of ChangeKind
        kOnlyNotCompared = kFirstKind + int(kChangeKinds),
        kFilterLabel,
        kFilter,
        kTree,
        kDiff,
        kCopyHost,
        kCopyWindows,
        kOpenFolder,
        kUndo,
        kEditor,
        kStatus,
        kClose = IDCANCEL,
    };

    // Reads the log at logPath (Windows form, absolute or relative to the current folder) and shows
    // it over owner; nullptr, with error set to why, when it cannot be read or shown. The viewer
    // lives until its window is closed.
    static ChangeViewer* open(const std::string& logPath, const ViewerServices& services, std::string& error,
                              HWND owner = nullptr);
    // The viewers whose windows are open, the one opened last at the end.
    static std::vector<ChangeViewer*> openViewers();
    // Closes every viewer.
    static void closeAll();

    ChangeViewer(const std::string& logPath, LogContents log, const ViewerServices& services);
    ~ChangeViewer() override;
    // Makes the window (not yet shown). False when the system refused.
    bool build(HWND owner);

    const std::string& logPath() const { return m_logPath; }
    const ChangeTree& tree() const { return m_tree; }
    const ChangeView& view() const { return *m_view; }
    const ChangeFilter& filter() const { return m_filter; }

    // The node of the current row (-1 for none); setCurrent makes a shown node's row (opening the
    // folders above it) current. The selected nodes, in the log's order: the current one and those
    // that Ctrl or Shift with a click, or Shift with the arrows, selected with it (a TreeView selects
    // one row of its own; the others are marked here). A new look selects the current one alone.
    int currentNode() const;
    bool setCurrent(int node);
    std::vector<int> selectedNodes() const;
    // The row of a node, nullptr while its folder has not been opened (or it is not shown).
    HTREEITEM itemOf(int node) const;
    bool isOpen(int node) const;
    // The text of a node's row: its name, "  - KIND" and "  (COUNTS below)" when it has them.
    std::wstring rowText(int node) const;

    // The filter from the controls, applied; as typing in the filter and the toggles do.
    void applyFilter();
    // The actions, as the buttons run them.
    void copyHostPaths();
    void copyWindowsPaths();
    void openContainingFolder();
    void openInEditor();

protected:
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void command(int id, int code, HWND control) override;
    void destroyed() override;
    HWND firstFocus() const override { return item(kTree); }

private:
    LRESULT notify(const NMHDR& header);
    void place();
    // The first rows of a node's shown children, once (node -1: the drives); more of them; the rows
    // that the row standing for the rest of a node's children stands for.
    void fill(int node);
    void insertRows(int node, std::size_t count);
    void showMore(int node);
    // The node whose rest a row stands for, -2 when it is no such row.
    int moreRowAt(HTREEITEM row) const;
    std::wstring moreRowText(int node) const;
    void refill();
    void showCurrent();
    void showText(const std::string& text);
    void showDiff(const LogContents::WatchedFile& file);
    void enter();
    void focusFilter();
    void unmarkAll();
    void markRange(HTREEITEM from, HTREEITEM to);
    // A press of the pointer's first button on the tree with these keys: true when it was taken
    // (Ctrl or Shift on a row), false for the tree to handle.
    bool pointerPressed(WPARAM keys, LPARAM at);
    bool copy(const std::vector<std::string>& lines);
    void setStatus(const std::string& text);
    int imageOf(int node) const;
    static LRESULT CALLBACK keys(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

    std::string m_logPath;
    ChangeTree m_tree;
    ViewerServices m_services;
    ChangeFilter m_filter;
    std::unique_ptr<ChangeView> m_view;
    std::vector<HTREEITEM> m_items;
    std::vector<char> m_marked;    // by node: selected with the current one
    HTREEITEM m_anchor = nullptr;  // where a range selected with Shift begins
    // By node + 1 (0: the drives): whether its rows were made, how many, the row for the rest.
    std::vector<char> m_filled;
    std::vector<std::size_t> m_inserted;
    std::vector<HTREEITEM> m_more;
    HIMAGELIST m_images = nullptr;
    HWND m_tips = nullptr;  // the tip of the disabled "Undo..."
    HFONT m_fixed = nullptr;
    bool m_rich = false;     // the diff pane is a rich edit control, whose lines have colours
    bool m_filling = false;  // the tree is being refilled: its selection changes are not shown
    int m_keptWidth = 0, m_keptHeight = 0;
    std::wstring m_tip;
};

// "kavrel --view FILE.log": when the program's command line asks for it, the viewer over that log
// alone (with the settings of the store, as the main window reads them), until it is closed; the
// result is then the program's exit status: 0, 1 for a log that cannot be read (said), 2 for
// --view without a log (said). nullopt when the command line does not ask for the viewer. The
// viewer's programs start through processes.
std::optional<int> viewIfAsked(ProcessStarter& processes);

}  // namespace kavrel::win32ui
