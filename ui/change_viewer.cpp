// SPDX-License-Identifier: GPL-3.0-or-later
// The change viewer: the tree model over the engine's filtered look, and the window around it.
#include "ui/change_viewer.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "core/texts.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "platform/settings_store.h"
#include "ui/dialog_support.h"
#include "ui/followed_open.h"
#include "ui/resources.h"
#include "ui/twips.h"
#include "ui_model/viewer_rules.h"

namespace kavrel::ui {

namespace {

// Shows a change log as a filtered tree above a pane with the current entry's text or line
// differences. ChangeViewer::open reads the log and creates the window only if that succeeds;
// ChangeTreeModel then presents a ChangeView of the window's ChangeTree. Indexes carry node
// numbers of the tree, which stay the same when a filter changes the rows. The filter controls
// lead to applyFilter, which resets the model; the reset opens the default folders again, and a
// new current entry refills the lower pane.
constexpr const char* kFolderOpener = "xdg-open";

// One handler serves the whole process, made at first use and handed out by reference so that
// setUndoHandler can replace it. Set it before a viewer is created: build looks once whether there
// is one and shows or hides the Undo button by that.
ChangeViewer::UndoHandler& undoHandler() {
    static ChangeViewer::UndoHandler handler;
    return handler;
}

// For display: bytes that are not valid UTF-8 become replacement characters, so the original name
// cannot be won back from the result. Where the exact bytes matter, use fileUrl.
QString fromBytes(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A square with the kind's letter on its colour, as tall as a line of the font.
QIcon badge(ChangeKind kind, const QString& letter, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kindColour(kind));
    // The half pixel on each side keeps the smoothed edge inside the pixmap: at size 16 the square
    // runs from 0.5 to 15.5.
    painter.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 5.0, size / 5.0);
    QFont font = QApplication::font();
    font.setBold(true);
    // Three quarters of the badge, so 12 pixels at size 16; the lower bound keeps the letter from
    // vanishing with a tiny font.
    font.setPixelSize(std::max(6, size * 3 / 4));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, letter);
    return QIcon(pixmap);
}

// The badges are made once, on the first call, because pixmaps and the application font need a
// running QApplication. A font change after that does not resize them.
const QIcon& kindIcon(ChangeKind kind) {
    static std::array<QIcon, kChangeKinds + 1> icons = [] {
        std::array<QIcon, kChangeKinds + 1> made;
        const int size = QFontMetrics(QApplication::font()).height();
        for (std::size_t i = 0; i < kChangeKinds; ++i) {
            const auto k = static_cast<ChangeKind>(i);
            made[i] = badge(k, fromBytes(std::string(KindLetter(k))), size);
        }
        // The extra last slot is the "?" badge of entries that could not be compared.
        made[kChangeKinds] = badge(ChangeKind::None, QStringLiteral("?"), size);
        return made;
    }();
    // A value of kChangeKinds or above takes the last slot, so the index cannot run past the
    // array.
    return icons[std::min(static_cast<std::size_t>(kind), kChangeKinds)];
}

QString kindText(const ChangeTree::Node& n) { return fromBytes(ui_model::kindText(n)); }

QColor qColour(ui_model::Colour colour) { return QColor(colour.red, colour.green, colour.blue); }

// A file URL of exact host bytes, every byte outside the unreserved set percent-encoded.
QByteArray fileUrl(const std::string& hostPath) {
    return "file://" + QByteArray(hostPath.data(), static_cast<qsizetype>(hostPath.size())).toPercentEncoding("/");
}

}  // namespace

QColor kindColour(ChangeKind kind) { return qColour(ui_model::kindColour(kind)); }

// ---- ChangeTreeModel ----

ChangeTreeModel::ChangeTreeModel(const ChangeTree& tree, QObject* parent)
    : QAbstractItemModel(parent), m_tree(tree), m_view(std::make_unique<ChangeView>(tree, m_filter)) {}

// The view is rebuilt between the two reset calls because rows and parents may all change. Indexes
// held from before are invalid afterwards, so callers keep node numbers instead. Slots on
// modelReset, expandDefault among them, have run by the time this returns.
void ChangeTreeModel::setFilter(const ChangeFilter& filter) {
    beginResetModel();
    m_filter = filter;
    m_view = std::make_unique<ChangeView>(m_tree, m_filter);
    endResetModel();
}

// The invalid index, Qt's name for the root, becomes -1, which ChangeView::children takes as the
// parent of the drives.
int ChangeTreeModel::node(const QModelIndex& index) const {
    return index.isValid() ? static_cast<int>(index.internalId()) : -1;
}

// A negative or filtered-out node gives the invalid index. The row is the one in the filtered view
// and must equal the node's position in children() of its parent, or index() and parent() would
// contradict each other.
QModelIndex ChangeTreeModel::indexOf(int node, int column) const {
    if (node < 0 || !m_view->shown(node)) return {};
    return createIndex(m_view->row(node), column, static_cast<quintptr>(node));
}

// Only column 0 has children, by the usual Qt convention; rowCount keeps the same rule. Rows
// outside the filtered list give an invalid index rather than reading past its end.
QModelIndex ChangeTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column < 0 || column >= ColumnCount || (parent.isValid() && parent.column() != 0)) return {};
    const auto children = m_view->children(node(parent));
    if (row < 0 || static_cast<std::size_t>(row) >= children.size()) return {};
    return createIndex(row, column, static_cast<quintptr>(children[static_cast<std::size_t>(row)]));
}

// The parent number comes from the unfiltered tree, its row from the filtered view. This works
// only while the view shows the parents of each shown node; with a hidden parent the child would
// claim to stand at the top.
QModelIndex ChangeTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    return indexOf(m_tree.node(node(child)).parent);
}

int ChangeTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) return 0;
    return static_cast<int>(m_view->children(node(parent)).size());
}

bool ChangeTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

int ChangeTreeModel::columnCount(const QModelIndex&) const { return ColumnCount; }

QVariant ChangeTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int n = node(index);
    const ChangeTree::Node& entry = m_tree.node(n);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn: return fromBytes(entry.name);
        case KindColumn: return kindText(entry);
        case BelowColumn: return fromBytes(CountsText(m_view->below(n)));
        }
        break;
    case Qt::DecorationRole:
        if (index.column() != NameColumn) break;
        // The order decides what an entry with several marks shows: its own change first, then "?"
        // for something not compared, and the plain folder or file icon only when neither applies.
        if (entry.kind != ChangeKind::None) return kindIcon(entry.kind);
        if (entry.hasNotCompared) return kindIcon(ChangeKind::None);
        return QApplication::style()->standardIcon(entry.folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    // The grey of a change that does not match comes before the colour of its kind and holds in
    // each column. An unchanged folder on the way to a match is not greyed.
    case Qt::ForegroundRole:
        // A change shown only as the way to what matches.
        if (!m_view->matches(n) && (entry.kind != ChangeKind::None || entry.hasNotCompared))
            return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
        if (index.column() == KindColumn) return kindColour(entry.kind);
        break;
    // A path without a place on the host gives an empty host path here, and the tip is still made.
    case Qt::ToolTipRole: return fromBytes(ui_model::tipText(entry, platform::hostPath(entry.path).value_or("")));
    case Qt::AccessibleDescriptionRole: return kindText(entry);
    default: break;
    }
    return {};
}

QVariant ChangeTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case NameColumn: return QStringLiteral("Name");
    case KindColumn: return QStringLiteral("Change");
    case BelowColumn: return QStringLiteral("Changes below");
    }
    return {};
}

// ---- ChangeViewer ----

void ChangeViewer::setUndoHandler(UndoHandler handler) { undoHandler() = std::move(handler); }

// On failure this sets error and returns null without creating a window; on success error is left
// as it was. The viewer deletes itself when closed, so the caller must not delete it afterwards or
// rely on the pointer beyond that.
ChangeViewer* ChangeViewer::open(const std::string& logPath, const ViewerServices& services, std::string& error,
                                 QWidget* parent) {
    LogReadResult read = ReadLogFile(logPath);
    if (!read.ok) {
        error = read.error;
        return nullptr;
    }
    // Made absolute now, because the editor may be started on it much later, when the current
    // folder could be another one. If that fails, the path is used as given.
    const std::string absolute = platform::fullPath(logPath).value_or(logPath);
    auto* viewer = new ChangeViewer(absolute, std::move(read.contents), services, parent);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return viewer;
}

ChangeViewer::ChangeViewer(const std::string& logPath, LogContents log, const ViewerServices& services, QWidget* parent)
    : QWidget(parent, Qt::Window), m_logPath(logPath), m_tree(std::move(log)), m_services(services) {
    setObjectName(QStringLiteral("ChangeViewer"));
    setWindowTitle(fromBytes(ui_model::viewerTitle(m_logPath)));
    setWindowIcon(kavrelIcon());
    build();
    const QSize opening(ui_model::kViewerOpening.width, ui_model::kViewerOpening.height);
    // Without a store, or with a stored size that is not accepted, the opening size applies. The
    // size must be set before the centring below, which depends on it.
    resize(m_services.store ? storedViewerSize(*m_services.store).value_or(opening) : opening);
    centreOnScreen(this);
    centreWhenFirstShown(this);
}

ChangeViewer::~ChangeViewer() = default;

// Creates the rows from top to bottom and connects the model and the selection last, once the
// panes they write to exist.
void ChangeViewer::build() {
    auto* layout = new QVBoxLayout(this);

    m_summary = new QLabel(fromBytes(SummaryLine(m_tree)), this);
    m_summary->setObjectName(QStringLiteral("Summary"));
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_summary);

    auto* kinds = new QHBoxLayout;
    for (std::size_t i = 0; i < kChangeKinds; ++i) {
        const auto kind = static_cast<ChangeKind>(i);
        auto* toggle = new QToolButton(this);
        toggle->setObjectName(QStringLiteral("Kind_") + fromBytes(std::string(KindLetter(kind))));
        toggle->setCheckable(true);
        // Checked before the connection below is made: otherwise this would run applyFilter while
        // the filter line and the model do not exist yet.
        toggle->setChecked(true);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setIcon(kindIcon(kind));
        toggle->setText(fromBytes(ui_model::kindToggleText(kind, m_tree.totals().kinds[i])));
        toggle->setToolTip(QStringLiteral("Show the entries of this kind"));
        connect(toggle, &QToolButton::toggled, this, &ChangeViewer::applyFilter);
        m_kinds[i] = toggle;
        kinds->addWidget(toggle);
    }
    kinds->addStretch();
    layout->addLayout(kinds);

    auto* filters = new QHBoxLayout;
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("Filter"));
    m_filter->setPlaceholderText(QStringLiteral("Filter by path (Ctrl+F)"));
    m_filter->setClearButtonEnabled(true);
    connect(m_filter, &QLineEdit::textChanged, this, &ChangeViewer::applyFilter);
    filters->addWidget(m_filter, 1);
    m_onlyNotCompared = new QCheckBox(fromBytes(ui_model::notComparedToggleText(m_tree.totals().notCompared)), this);
    m_onlyNotCompared->setObjectName(QStringLiteral("OnlyNotCompared"));
    connect(m_onlyNotCompared, &QCheckBox::toggled, this, &ChangeViewer::applyFilter);
    filters->addWidget(m_onlyNotCompared);
    layout->addLayout(filters);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    m_model = new ChangeTreeModel(m_tree, this);
    m_treeView = new QTreeView(splitter);
    m_treeView->setObjectName(QStringLiteral("Tree"));
    m_treeView->setModel(m_model);
    // The view measures one row and takes the others to be as high, which keeps long logs quick.
    // It holds only while the rows have one line of text and icons of one size.
    m_treeView->setUniformRowHeights(true);
    m_treeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_treeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_treeView->setExpandsOnDoubleClick(true);
    m_treeView->header()->setStretchLastSection(true);
    m_treeView->setColumnWidth(ChangeTreeModel::NameColumn, 380);
    m_treeView->setColumnWidth(ChangeTreeModel::KindColumn, 170);
    m_treeView->installEventFilter(this);
    m_diff = new QPlainTextEdit(splitter);
    m_diff->setObjectName(QStringLiteral("Diff"));
    m_diff->setReadOnly(true);
    m_diff->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_diff->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    splitter->addWidget(m_treeView);
    splitter->addWidget(m_diff);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    auto* buttons = new QHBoxLayout;
    // Each call adds its button to the row at once, so the order of the calls is the order on
    // screen. The stretch added between them pushes the editor and close buttons to the right.
    auto button = [&](const QString& caption, const char* objectName, void (ChangeViewer::*action)()) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(objectName));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, action);
        buttons->addWidget(b);
        return b;
    };
    m_copyHost = button(QStringLiteral("&Copy path"), "Btn_CopyHost", &ChangeViewer::copyHostPaths);
    m_copyHost->setToolTip(QStringLiteral("Copy the host paths of the selected entries"));
    m_copyWindows = button(QStringLiteral("Copy &Windows path"), "Btn_CopyWindows", &ChangeViewer::copyWindowsPaths);
    m_copyWindows->setToolTip(QStringLiteral("Copy the paths of the selected entries as the log writes them"));
    m_openFolder = button(QStringLiteral("Open &folder"), "Btn_OpenFolder", &ChangeViewer::openContainingFolder);
    m_openFolder->setToolTip(QStringLiteral("Open the folder that holds the entry in the file manager"));
    m_undo = button(QStringLiteral("&Undo..."), "Btn_Undo", &ChangeViewer::undo);
    m_undo->setVisible(static_cast<bool>(undoHandler()));
    buttons->addStretch();
    m_editor = button(QStringLiteral("Open in &editor"), "Btn_Editor", &ChangeViewer::openInEditor);
    m_editor->setToolTip(QStringLiteral("Open the log file in the editor (Options/Editor)"));
    // Made by hand because the helper takes a ChangeViewer method that returns void, while
    // QWidget::close returns bool.
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("Btn_Close"));
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);

    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("Status"));
    m_status->setSizeGripEnabled(false);
    layout->addWidget(m_status);

    auto* find = new QShortcut(QKeySequence::Find, this);
    // Selecting the old text lets the next key typed replace it.
    connect(find, &QShortcut::activated, this, [this] {
        m_filter->setFocus(Qt::ShortcutFocusReason);
        m_filter->selectAll();
    });
    // This window is a plain QWidget, which unlike a QDialog does not close on Esc by itself.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // The tree view connected itself to modelReset in setModel, so its own reset, which closes all
    // folders, runs before this slot opens them. Connecting earlier would lose the opened folders.
    connect(m_model, &QAbstractItemModel::modelReset, this, &ChangeViewer::expandDefault);
    // The selection model comes with setModel and would be another one after a second setModel;
    // this connection would then have to be made again.
    connect(m_treeView->selectionModel(), &QItemSelectionModel::currentChanged, this, &ChangeViewer::showCurrent);
    // No reset has happened yet, so the first opening is asked for directly.
    expandDefault();
    // Making the first entry current calls showCurrent through the connection above and so fills
    // the pane and the status line.
    if (m_model->rowCount() > 0)
        m_treeView->setCurrentIndex(m_model->index(0, 0));
    else
        m_diff->setPlainText(QString::fromLatin1(ui_model::kNothingLogged));
    m_treeView->setFocus();
}

void ChangeViewer::applyFilter() {
    ChangeFilter filter;
    for (std::size_t i = 0; i < kChangeKinds; ++i) filter.kinds[i] = m_kinds[i]->isChecked();
    filter.text = m_filter->text().toStdString();
    filter.onlyNotCompared = m_onlyNotCompared->isChecked();
    // Must be read before setFilter, since the reset clears the current index and would leave only
    // -1.
    const int current = currentNode();
    m_model->setFilter(filter);
    // The current entry stays current when it is still shown; else the first entry is.
    const QModelIndex keep = m_model->indexOf(ui_model::currentAfterFilter(m_model->view(), current));
    // The reset cleared the current index without a signal, so setting it counts as a change even
    // for the same entry, and showCurrent writes the pane anew.
    if (keep.isValid()) m_treeView->setCurrentIndex(keep);
    // With no rows there is no new current entry and showCurrent is not called, so the old text
    // and status must be replaced here.
    if (m_model->rowCount() == 0) {
        m_diff->setPlainText(QString::fromLatin1(ui_model::kNothingMatches));
        m_status->clearMessage();
    }
}

// The drives and the folders in them are open, deeper folders closed; a filter by text that leaves
// few entries opens them all.
void ChangeViewer::expandDefault() {
    const ChangeView& view = m_model->view();
    const bool all = ui_model::expandsAll(m_model->filter(), view);
    if (all) {
        m_treeView->expandAll();
        return;
    }
    // The model reset has closed everything, so it is enough to open two levels; openByDefault has
    // the say for each drive and folder.
    for (int drive : view.children(-1)) {
        if (ui_model::openByDefault(m_tree, view, drive, all)) m_treeView->expand(m_model->indexOf(drive));
        for (int folder : view.children(drive))
            if (ui_model::openByDefault(m_tree, view, folder, all)) m_treeView->expand(m_model->indexOf(folder));
    }
}

int ChangeViewer::currentNode() const { return m_model->node(m_treeView->currentIndex()); }

// Sorted by node number, because Qt lists selected rows in no promised order. With nothing
// selected the current entry stands in, so the copy buttons still act on the row that has the
// focus; the result is empty only if there is no current entry either.
std::vector<int> ChangeViewer::selectedNodes() const {
    std::vector<int> nodes;
    for (const QModelIndex& index : m_treeView->selectionModel()->selectedRows()) nodes.push_back(m_model->node(index));
    std::sort(nodes.begin(), nodes.end());
    if (nodes.empty() && currentNode() >= 0) nodes.push_back(currentNode());
    return nodes;
}

std::vector<std::string> ChangeViewer::selectedPaths() const {
    std::vector<std::string> paths;
    for (int n : selectedNodes()) paths.push_back(m_tree.node(n).path);
    return paths;
}

void ChangeViewer::showCurrent() {
    const int n = currentNode();
    // Without a current entry the pane is left alone, so the messages for an empty log or an empty
    // filter result stay.
    if (n < 0) return;
    const ChangeTree::Node& entry = m_tree.node(n);
    const std::string host = platform::hostPath(entry.path).value_or(std::string());
    m_status->showMessage(fromBytes(ui_model::statusText(entry, host)));

    m_diff->clear();
    // A negative number means that no line differences belong to the entry, which then gets a
    // description; otherwise it is an index into the log's watched files.
    if (entry.watched < 0) {
        m_diff->setPlainText(fromBytes(ui_model::entryText(entry, host, m_model->view().below(n))));
        return;
    }
    const std::vector<DiffLine> lines = DiffOf(m_tree.log().watched[static_cast<std::size_t>(entry.watched)]);
    // Runs parallel to lines: the loop below takes the sign from one and the text from the other
    // by the same index.
    const std::vector<std::string> shown = ui_model::diffTexts(lines);
    QTextCharFormat removed, added;
    removed.setForeground(qColour(ui_model::kRemovedText));
    removed.setBackground(qColour(ui_model::kRemovedBackground));
    added.setForeground(qColour(ui_model::kAddedText));
    added.setBackground(qColour(ui_model::kAddedBackground));
    // Each line's whole width in its colour, the text in the darker one.
    QTextBlockFormat removedLine, addedLine;
    removedLine.setBackground(removed.background());
    addedLine.setBackground(added.background());
    QTextCursor cursor(m_diff->document());
    // Groups all insertions into one edit, so the document is not laid out anew for each line.
    cursor.beginEditBlock();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A cleared document already holds one empty block, which takes the first line. Inserting
        // a block there too would leave a blank line at the top.
        if (i > 0) cursor.insertBlock();
        // A sign other than '-' is coloured as added.
        const bool gone = lines[i].sign == '-';
        cursor.setBlockFormat(gone ? removedLine : addedLine);
        cursor.insertText(fromBytes(shown[i]), gone ? removed : added);
    }
    cursor.endEditBlock();
    // The widget's own cursor was pushed along by the text inserted at its place; this brings it
    // and the view back to the first line.
    m_diff->moveCursor(QTextCursor::Start);
}

void ChangeViewer::copyHostPaths() {
    QStringList text;
    QByteArray urls;
    for (const std::string& path : selectedPaths()) {
        const auto host = platform::hostPath(path);
        // Entries without a host path are left out, so the number reported may be smaller than the
        // selection. If none remains, the clipboard keeps what it had.
        if (!host) continue;
        text << fromBytes(*host);
        // The text/uri-list format ends each line with CR LF.
        urls += fileUrl(*host) + "\r\n";
    }
    if (text.isEmpty()) return;
    auto* data = new QMimeData;
    data->setText(text.join(QLatin1Char('\n')));
    // The exact bytes of names that are no UTF-8, for a program that takes a list of files.
    data->setData(QStringLiteral("text/uri-list"), urls);
    // The clipboard takes ownership of data, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(data);
    m_status->showMessage(fromBytes(ui_model::copiedText(static_cast<std::size_t>(text.size()))));
}

// Needs no host path, so unlike copyHostPaths it leaves no selected entry out.
void ChangeViewer::copyWindowsPaths() {
    QStringList text;
    for (const std::string& path : selectedPaths()) text << fromBytes(path);
    if (text.isEmpty()) return;
    QApplication::clipboard()->setText(text.join(QLatin1Char('\n')));
    m_status->showMessage(fromBytes(ui_model::copiedText(static_cast<std::size_t>(text.size()))));
}

// Acts on the current entry alone, even when several are selected.
void ChangeViewer::openContainingFolder() {
    const int n = currentNode();
    if (n < 0) return;
    const std::string folder = ui_model::containingFolder(m_tree, n);
    openFollowed(m_services.processes, m_services.prompts, kFolderOpener, folder, folder,
                 ui_model::unableToOpenFolder(folder, kFolderOpener), this);
}

void ChangeViewer::openInEditor() {
    openFollowed(m_services.processes, m_services.prompts, m_services.editor, m_logPath, m_logPath,
                 texts::UnableToStart(m_services.editor), this);
}

void ChangeViewer::undo() {
    // The check repeats what hiding the button does, since calling an empty handler would fail.
    // The handler gets the paths as the tree holds them, not host paths.
    if (undoHandler()) undoHandler()(*this, m_logPath, selectedPaths());
}

// Sees the tree's keys before the tree does. Enter opens or closes a folder or moves the focus to
// the lower pane, as enterAction decides; other events go on unchanged.
bool ChangeViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_treeView && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            // Whether a row is open belongs to its first column, while the current index may lie
            // in another one.
            const QModelIndex current = m_treeView->currentIndex().siblingAtColumn(0);
            switch (ui_model::enterAction(m_tree, m_model->view(), m_model->node(current))) {
            case ui_model::EnterAction::OpenOrClose:
                m_treeView->setExpanded(current, !m_treeView->isExpanded(current));
                break;
            case ui_model::EnterAction::ToDiff: m_diff->setFocus(Qt::OtherFocusReason); break;
            case ui_model::EnterAction::None: break;
            }
            // Returned even when there was nothing to do, so that the tree view does not act on
            // the key as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The size kept is that without the window frame, the same measure that resize() takes in the
// constructor, so the window does not grow from one opening to the next.
void ChangeViewer::closeEvent(QCloseEvent* event) {
    if (m_services.store) {
        // A size that cannot be kept is not worth a message: the next viewer opens at its default.
        (void)m_services.store->setValue(ui_model::kWindowSizeSection, ui_model::kViewerSizeKey,
                                         ui_model::sizeText({width(), height()}));
    }
    event->accept();
}

// Reads the section and key that closeEvent writes; they must stay the same in both places.
std::optional<QSize> storedViewerSize(const platform::SettingsStore& store) {
    const auto size = ui_model::keptViewerSize(store.value(ui_model::kWindowSizeSection, ui_model::kViewerSizeKey));
    if (!size) return std::nullopt;
    return QSize(size->width, size->height);
}

}  // namespace kavrel::ui
