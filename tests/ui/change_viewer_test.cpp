// SPDX-License-Identifier: GPL-3.0-or-later
// The change viewer as the main window opens it after a real Before/After cycle: the summary, the
// tree with its kinds, the filters as the user types and clicks, the diff of a watched file, the
// actions on a selection, the keys, the kept size, and a picture.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStatusBar>
#include <QTextBlock>
#include <QToolButton>
#include <QTreeView>

#include <filesystem>

#include "log/change_log.h"
#include "platform/drives.h"
#include "tests/ui/window_rig.h"
#include "ui/change_viewer.h"
#include "ui/fs_lists.h"

namespace kavrel::test {
namespace {

using ui::ChangeTreeModel;
using ui::ChangeViewer;

void typeText(QWidget* to, const QString& text) {
    for (QChar c : text) {
        QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(to, &down);
        QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(to, &up);
    }
}

// One line per row that the tree shows (expanded folders only), indented by depth: the letter of
// the kind's badge comes from the model's kind column, "name | change | below".
void shownRows(const QTreeView* view, const QModelIndex& parent, int depth, std::vector<std::string>& out) {
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        QString line = QString(2 * depth, QLatin1Char(' ')) + index.data().toString();
        const QString kind = index.siblingAtColumn(ChangeTreeModel::KindColumn).data().toString();
        const QString below = index.siblingAtColumn(ChangeTreeModel::BelowColumn).data().toString();
        if (!kind.isEmpty()) line += QStringLiteral(" | ") + kind;
        if (!below.isEmpty()) line += QStringLiteral(" | ") + below;
        out.push_back(line.toStdString());
        if (view->isExpanded(index)) shownRows(view, index, depth + 1, out);
    }
}

std::vector<std::string> shownRows(const ChangeViewer& viewer) {
    std::vector<std::string> out;
    shownRows(viewer.treeView(), {}, 0, out);
    return out;
}

// A cycle through the main window's buttons: drive C with a watched file, a setup that creates a
// folder tree, changes the watched file and removes a file. After Setup's "read it now?" is
// answered Yes, which opens the viewer.
struct ViewerRig : WindowRig {
    ViewerRig() {
        EXPECT_TRUE(drive.store().setValue("ScanFiles", "Items", "1"));
        EXPECT_TRUE(drive.store().setValue("ScanFiles", "1", "C:\\etc\\hosts"));
        option("ListCreatedContents", "1");
        drive.file("etc/hosts", "127.0.0.1 localhost\n::1 localhost\n");
        drive.file("usr/lib/libold.so", "o");
        drive.file("usr/lib/libkept.so", "k");
    }
    ChangeViewer* cycle() {
        start();
        click(window->btnBefore());
        drive.file("opt/newapp/bin/tool", "t");
        drive.file("opt/newapp/share/doc/README", "r");
        drive.file("usr/lib/libnew.so", "n");
        drive.remove("usr/lib/libold.so");
        drive.file("usr/lib/libkept.so", "kept, but changed");
        drive.file("etc/hosts", "127.0.0.1 localhost newapp\n::1 localhost\n10.0.0.1 newapp\n");
        scripted.inputs = {"newapp"};
        scripted.answers = {Answer::Yes};
        click(window->btnAfter());
        QCoreApplication::processEvents();
        return findTopLevel<ChangeViewer>(QStringLiteral("ChangeViewer"));
    }
};

using Rows = std::vector<std::string>;

const Rows kWholeTree = {
    "C: | 5 created folders, 2 modified files, 3 added files, 1 removed file",
    "  etc | 1 modified file",
    "    hosts | modified file",
    "  opt | created folder | 4 created folders, 2 added files",
    "    newapp | created folder | 3 created folders, 2 added files",
    "  usr | 1 modified file, 1 added file, 1 removed file",
    "    lib | 1 modified file, 1 added file, 1 removed file",
};

TEST(ChangeViewer, AfterSetupOpensTheLogAsATreeWithKindsAndHostPaths) {
    ViewerRig rig;
    ChangeViewer* viewer = rig.cycle();
    ASSERT_TRUE(viewer) << "no viewer was opened";
    EXPECT_TRUE(rig.starter.starts.empty()) << "the editor was started";
    EXPECT_EQ(viewer->windowTitle(), "Changes in newapp.log - Kavrel");
    EXPECT_EQ(viewer->logPath(), "Z:\\newapp.log");
    EXPECT_EQ(viewer->summary()->text().toStdString(),
              "Changes: 5 created folders, 2 modified files, 3 added files, 0 removed "
              "folders, 1 removed file, 1 removed line, 2 added lines");
    // Collapsed below the second level.
    EXPECT_EQ(shownRows(*viewer), kWholeTree);

    // Each kind in its colour and with its letter; the host path on hover and in the status line.
    ChangeTreeModel* model = viewer->model();
    const QModelIndex hosts = model->indexOf(viewer->tree().find("C:\\etc\\hosts"));
    ASSERT_TRUE(hosts.isValid());
    EXPECT_EQ(hosts.siblingAtColumn(ChangeTreeModel::KindColumn).data(Qt::ForegroundRole).value<QColor>(),
              ui::kindColour(ChangeKind::Modified));
    EXPECT_FALSE(hosts.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_NE(hosts.data(Qt::DecorationRole).value<QIcon>().cacheKey(),
              model->indexOf(viewer->tree().find("C:\\opt")).data(Qt::DecorationRole).value<QIcon>().cacheKey());
    const QString hostPath = QString::fromStdString(rig.drive.host("etc/hosts"));
    EXPECT_EQ(hosts.data(Qt::ToolTipRole).toString(), hostPath);
    viewer->treeView()->setCurrentIndex(hosts);
    EXPECT_EQ(viewer->statusLine()->currentMessage(), hostPath + "  (modified file)");

    // The watched file's lines, signed, numbered, red and green, in a fixed font.
    EXPECT_EQ(viewer->diffPane()->toPlainText(),
              "- 1  127.0.0.1 localhost\n+ 1  127.0.0.1 localhost newapp\n+ 3  10.0.0.1 newapp");
    const QTextBlock removed = viewer->diffPane()->document()->firstBlock();
    EXPECT_EQ(removed.begin().fragment().charFormat().foreground().color(), QColor(0x8e, 0x00, 0x00));
    EXPECT_EQ(removed.next().begin().fragment().charFormat().foreground().color(), QColor(0x1b, 0x5e, 0x20));
    EXPECT_TRUE(QFontInfo(viewer->diffPane()->font()).fixedPitch());

    const QImage picture = savedPicture(viewer, QStringLiteral("change_viewer"));
    expectPictureShows(picture, viewer, {viewer->treeView(), viewer->diffPane(), viewer->summary()});
    viewer->close();
}

TEST(ChangeViewer, FiltersAnswerAsTheUserTypesAndClicks) {
    ViewerRig rig;
    ChangeViewer* viewer = rig.cycle();
    ASSERT_TRUE(viewer);

    // Typing filters at each key; what matches is shown with every folder open.
    typeText(viewer->filterField(), QStringLiteral("LIB"));
    EXPECT_EQ(shownRows(*viewer),
              (Rows{"C: | 1 modified file, 1 added file, 1 removed file",
                    "  usr | 1 modified file, 1 added file, 1 removed file",
                    "    lib | 1 modified file, 1 added file, 1 removed file", "      libkept.so | modified file",
                    "      libnew.so | added file", "      libold.so | removed file"}));
    typeText(viewer->filterField(), QStringLiteral("n"));
    EXPECT_EQ(shownRows(*viewer), (Rows{"C: | 1 added file", "  usr | 1 added file", "    lib | 1 added file",
                                        "      libnew.so | added file"}));
    viewer->filterField()->clear();
    // A change shown only as the way to a match is greyed; a folder on the way is as it is.
    typeText(viewer->filterField(), QStringLiteral("readme"));
    const QColor grey = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    EXPECT_EQ(viewer->model()->indexOf(viewer->tree().find("C:\\opt")).data(Qt::ForegroundRole).value<QColor>(), grey);
    EXPECT_FALSE(viewer->model()->indexOf(viewer->tree().find("C:\\")).data(Qt::ForegroundRole).isValid());
    const int readme = viewer->tree().find("C:\\opt\\newapp\\share\\doc\\README");
    EXPECT_EQ(viewer->model()->indexOf(readme, ChangeTreeModel::KindColumn).data(Qt::ForegroundRole).value<QColor>(),
              ui::kindColour(ChangeKind::Added));
    viewer->filterField()->clear();
    EXPECT_EQ(shownRows(*viewer), kWholeTree);

    // The kind toggles: modified files off, then created folders off.
    click(viewer->kindToggle(ChangeKind::Modified));
    click(viewer->kindToggle(ChangeKind::CreatedFolder));
    EXPECT_EQ(shownRows(*viewer),
              (Rows{"C: | 3 added files, 1 removed file", "  opt | created folder | 2 added files",
                    "    newapp | created folder | 2 added files", "  usr | 1 added file, 1 removed file",
                    "    lib | 1 added file, 1 removed file"}));
    click(viewer->kindToggle(ChangeKind::Modified));
    click(viewer->kindToggle(ChangeKind::CreatedFolder));
    EXPECT_EQ(shownRows(*viewer), kWholeTree);

    // Everything was compared: nothing shows.
    click(viewer->onlyNotCompared());
    EXPECT_EQ(shownRows(*viewer), Rows{});
    EXPECT_EQ(viewer->diffPane()->toPlainText(), "No entry matches the filter.");
    viewer->close();
}

TEST(ChangeViewer, ActionsOnTheSelection) {
    ViewerRig rig;
    ChangeViewer* viewer = rig.cycle();
    ASSERT_TRUE(viewer);
    ChangeTreeModel* model = viewer->model();
    QTreeView* tree = viewer->treeView();
    tree->expandAll();
    const QModelIndex libold = model->indexOf(viewer->tree().find("C:\\usr\\lib\\libold.so"));
    const QModelIndex libnew = model->indexOf(viewer->tree().find("C:\\usr\\lib\\libnew.so"));
    tree->setCurrentIndex(libnew);
    tree->selectionModel()->select(libold, QItemSelectionModel::Select | QItemSelectionModel::Rows);

    click(viewer->btnCopyWindows());
    EXPECT_EQ(QApplication::clipboard()->text(), "C:\\usr\\lib\\libnew.so\nC:\\usr\\lib\\libold.so");
    click(viewer->btnCopyHost());
    const QString lib = QString::fromStdString(rig.drive.host("usr/lib"));
    EXPECT_EQ(QApplication::clipboard()->text(), lib + "/libnew.so\n" + lib + "/libold.so");
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data && data->hasFormat("text/uri-list"));
    EXPECT_TRUE(data->data("text/uri-list").startsWith("file://"));

    // The folder that holds the current entry goes to the file manager; a failure is said.
    click(viewer->btnOpenFolder());
    ASSERT_EQ(rig.starter.starts.size(), 1u);
    EXPECT_EQ(rig.starter.starts[0].commandLine, "xdg-open");
    EXPECT_EQ(rig.starter.starts[0].argument, "C:\\usr\\lib");
    rig.starter.succeed = false;
    click(viewer->btnOpenFolder());
    ASSERT_EQ(rig.scripted.messages().size(), 2u);  // the After Setup question, then this
    EXPECT_EQ(rig.scripted.messages().back().text, "Unable to open C:\\usr\\lib with xdg-open.");
    rig.starter.succeed = true;

    // The editor is a button away, with the log's whole path.
    click(viewer->btnEditor());
    ASSERT_EQ(rig.starter.starts.size(), 3u);
    EXPECT_EQ(rig.starter.starts[2].commandLine, "xdg-open");
    EXPECT_EQ(rig.starter.starts[2].argument, "Z:\\newapp.log");

    // "Undo..." shows only with a handler (the main window gives it one), which gets the log and
    // the selection.
    EXPECT_TRUE(viewer->btnUndo()->isVisibleTo(viewer));
    viewer->close();
    ChangeViewer::setUndoHandler({});
    rig.window->openViewer("Z:\\newapp.log");
    viewer = findTopLevel<ChangeViewer>(QStringLiteral("ChangeViewer"));
    ASSERT_TRUE(viewer);
    EXPECT_FALSE(viewer->btnUndo()->isVisibleTo(viewer));
    viewer->close();
    std::string undoLog;
    std::vector<std::string> undoSelected;
    ChangeViewer::setUndoHandler([&](ChangeViewer&, const std::string& log, const std::vector<std::string>& selected) {
        undoLog = log;
        undoSelected = selected;
    });
    rig.window->openViewer("Z:\\newapp.log");
    viewer = findTopLevel<ChangeViewer>(QStringLiteral("ChangeViewer"));
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->btnUndo()->isVisibleTo(viewer));
    viewer->treeView()->setCurrentIndex(viewer->model()->indexOf(viewer->tree().find("C:\\opt")));
    click(viewer->btnUndo());
    ChangeViewer::setUndoHandler({});
    EXPECT_EQ(undoLog, "Z:\\newapp.log");
    EXPECT_EQ(undoSelected, std::vector<std::string>{"C:\\opt"});
    viewer->close();
}

TEST(ChangeViewer, KeysAndTheKeptSize) {
    ViewerRig rig;
    QPointer<ChangeViewer> viewer = rig.cycle();
    ASSERT_TRUE(viewer);
    QTreeView* tree = viewer->treeView();
    ChangeTreeModel* model = viewer->model();
    EXPECT_EQ(model->node(tree->currentIndex()), viewer->tree().find("C:\\"));
    sendKey(tree, Qt::Key_Down);
    const QModelIndex etc = model->indexOf(viewer->tree().find("C:\\etc"));
    EXPECT_EQ(tree->currentIndex().siblingAtColumn(0), etc);
    // Enter closes and opens a folder, and goes to a watched file's diff.
    sendKey(tree, Qt::Key_Return);
    EXPECT_FALSE(tree->isExpanded(etc));
    sendKey(tree, Qt::Key_Return);
    EXPECT_TRUE(tree->isExpanded(etc));
    sendKey(tree, Qt::Key_Down);
    viewer->activateWindow();
    tree->setFocus();
    sendKey(tree, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), viewer->diffPane());

    // Ctrl+F goes to the filter; Esc closes, and the size is kept for the next viewer.
    QApplication::setActiveWindow(viewer);
    sendKey(tree, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), viewer->filterField());
    viewer->resize(960, 700);
    sendKey(viewer->filterField(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viewer.isNull()) << "Esc did not close the viewer";
    EXPECT_EQ(rig.drive.store().value("Windows", "Viewer"), "960x700");
    rig.window->openViewer("Z:\\newapp.log");
    viewer = findTopLevel<ChangeViewer>(QStringLiteral("ChangeViewer"));
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->size(), QSize(960, 700));
    viewer->close();
}

TEST(ChangeViewer, LogPanelOpensTheViewerOrTheEditorAsTheSettingSays) {
    const struct {
        const char* viewer;  // Options/Viewer, or nullptr
        bool editor;
    } cases[] = {{nullptr, false}, {"viewer", false}, {" Editor ", true}, {"nonsense", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewer ? c.viewer : "(not set)");
        WindowRig rig;
        if (c.viewer) rig.option("Viewer", c.viewer);
        rig.workFile("x.log", "x.log created on Thursday, December 21, 2000 at 14:05\r\n\r\n" +
                                  Banner("Added New File").substr(2) + "\r\n\"C:\\A.TXT\"\r\n");
        rig.start();
        rig.window->logList()->setSelectedIndex(0);
        sendKey(rig.window->logList(), Qt::Key_Return);
        QPointer<ChangeViewer> viewer = findTopLevel<ChangeViewer>(QStringLiteral("ChangeViewer"));
        EXPECT_EQ(rig.starter.starts.size(), c.editor ? 1u : 0u);
        EXPECT_EQ(viewer.isNull(), c.editor);
        if (viewer) {
            EXPECT_EQ(viewer->windowTitle(), "Changes in x.log - Kavrel");
            viewer->close();
        }
    }
}

TEST(ChangeViewer, ALogThatCannotBeReadIsSaid) {
    WindowRig rig;
    rig.start();
    rig.window->openViewer("Z:\\missing.log");
    EXPECT_FALSE(findTopLevel<ChangeViewer>(QStringLiteral("ChangeViewer")));
    ASSERT_EQ(rig.scripted.messages().size(), 1u);
    EXPECT_EQ(rig.scripted.messages()[0].text.rfind("Unable to read Z:\\missing.log: ", 0), 0u)
        << rig.scripted.messages()[0].text;
}

}  // namespace
}  // namespace kavrel::test
