// SPDX-License-Identifier: GPL-3.0-or-later
// The change viewer: a log read back as a tree of drives, folders and entries to browse, filter and
// act on, with the diff of each watched file. The model is the engine's (log/change_tree.h).
#pragma once

#include <QAbstractItemModel>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/interfaces.h"
#include "log/change_tree.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QToolButton;
class QTreeView;

namespace kavrel::platform {
class SettingsStore;
}

namespace kavrel::ui {

// The tree of a ChangeTree as a filtered look (ChangeView) gives it: column 0 the name with the
// kind's badge (a letter on the kind's colour), column 1 the kind in words, column 2 what is shown
// below a folder. An entry shown only as the way to a match is greyed; the tip is the host path.
class ChangeTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { NameColumn, KindColumn, BelowColumn, ColumnCount };

    // The tree outlives the model.
    explicit ChangeTreeModel(const ChangeTree& tree, QObject* parent = nullptr);

    // A new look: the model is reset.
    void setFilter(const ChangeFilter& filter);
    const ChangeFilter& filter() const { return m_filter; }
    const ChangeView& view() const { return *m_view; }

    // The node of an index (-1 for none), and the index of a shown node.
    int node(const QModelIndex& index) const;
    QModelIndex indexOf(int node, int column = 0) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;

private:
    const ChangeTree& m_tree;
    ChangeFilter m_filter;
    std::unique_ptr<ChangeView> m_view;
};

// The colour of a kind in the viewer (ChangeKind::None: that of what was not compared).
QColor kindColour(ChangeKind kind);

// What the viewer needs of the tool: messages, program starts, the editor, and where to keep its
// size (none: it is not kept).
struct ViewerServices {
    UserPrompts& prompts;
    ProcessStarter& processes;
    std::string editor;  // the command line that opens a log (Options/Editor)
    platform::SettingsStore* store = nullptr;
};

// The window "Changes in NAME.log". Opened by open(); deleted when closed. Keys: the arrows and
// Enter in the tree (Enter opens or closes a folder, and goes to the diff of a watched file),
// Ctrl+F to the filter, Esc closes. The window's size is kept in the store (Windows/Viewer).
class ChangeViewer : public QWidget {
    Q_OBJECT
public:
    // What "Undo..." does: viewer is the window to put its own windows over, logPath the log's
    // absolute Windows-form path, selected the Windows-form paths of the selected entries (empty
    // when none is selected). While no handler is set, the button is hidden.
    using UndoHandler =
        std::function<void(ChangeViewer& viewer, const std::string& logPath, const std::vector<std::string>& selected)>;
    static void setUndoHandler(UndoHandler handler);

    // Reads the log at logPath (Windows form, absolute or relative to the current folder) and shows
    // it; nullptr, with error set to why, when it cannot be read.
    static ChangeViewer* open(const std::string& logPath, const ViewerServices& services, std::string& error,
                              QWidget* parent = nullptr);

    ChangeViewer(const std::string& logPath, LogContents log, const ViewerServices& services,
                 QWidget* parent = nullptr);
    ~ChangeViewer() override;

    const std::string& logPath() const { return m_logPath; }
    const ChangeTree& tree() const { return m_tree; }
    ChangeTreeModel* model() const { return m_model; }

    // The controls.
    QLabel* summary() const { return m_summary; }
    QToolButton* kindToggle(ChangeKind kind) const { return m_kinds[static_cast<std::size_t>(kind)]; }
    QLineEdit* filterField() const { return m_filter; }
    QCheckBox* onlyNotCompared() const { return m_onlyNotCompared; }
    QTreeView* treeView() const { return m_treeView; }
    QPlainTextEdit* diffPane() const { return m_diff; }
    QStatusBar* statusLine() const { return m_status; }
    QPushButton* btnCopyHost() const { return m_copyHost; }
    QPushButton* btnCopyWindows() const { return m_copyWindows; }
    QPushButton* btnOpenFolder() const { return m_openFolder; }
    QPushButton* btnUndo() const { return m_undo; }
    QPushButton* btnEditor() const { return m_editor; }

    // The node of the current entry (-1 for none), and the selected nodes in the tree's order.
    int currentNode() const;
    std::vector<int> selectedNodes() const;

    // The actions, as the buttons run them.
    void copyHostPaths();
    void copyWindowsPaths();
    void openContainingFolder();
    void openInEditor();
    void undo();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void applyFilter();
    void expandDefault();
    void showCurrent();
    std::vector<std::string> selectedPaths() const;

    std::string m_logPath;
    ChangeTree m_tree;
    ViewerServices m_services;
    ChangeTreeModel* m_model = nullptr;

    QLabel* m_summary = nullptr;
    std::array<QToolButton*, kChangeKinds> m_kinds{};
    QLineEdit* m_filter = nullptr;
    QCheckBox* m_onlyNotCompared = nullptr;
    QTreeView* m_treeView = nullptr;
    QPlainTextEdit* m_diff = nullptr;
    QStatusBar* m_status = nullptr;
    QPushButton* m_copyHost = nullptr;
    QPushButton* m_copyWindows = nullptr;
    QPushButton* m_openFolder = nullptr;
    QPushButton* m_undo = nullptr;
    QPushButton* m_editor = nullptr;
    QPushButton* m_close = nullptr;
};

// The stored size of the viewer ("Windows/Viewer" = "WIDTHxHEIGHT"), nullopt when none is stored or
// it is not a size.
std::optional<QSize> storedViewerSize(const platform::SettingsStore& store);

}  // namespace kavrel::ui
