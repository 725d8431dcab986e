// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: start-up, the two operations, the Logfile and Run panels and the menu.
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "core/app_state.h"
#include "core/operation_texts.h"
#include "core/paths.h"
#include "core/snapshot_set.h"
#include "core/texts.h"
#include "platform/drives.h"
#include "ui/about_window.h"
#include "ui/change_viewer.h"
#include "ui/config_dialog.h"
#include "ui/dialog_support.h"
#include "ui/followed_open.h"
#include "ui/fs_lists.h"
#include "ui/help_window.h"
#include "ui/input_guard.h"
#include "ui/options_dialog.h"
#include "ui/progress_window.h"
#include "ui/resources.h"
#include "ui/twips.h"
#include "ui/undo_dialog.h"
#include "ui/window_size.h"
#include "ui_model/viewer_rules.h"
#include "ui_model/window_rules.h"
#include "ui_model/window_texts.h"

namespace kavrel::ui {

namespace {

// The key under Windows that keeps the window's size.
const char* const kSizeKey = "Main";

template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

MainWindow::MainWindow(AppState& state, platform::SettingsStore& store, const Services& services, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      m_state(state),
      m_store(store),
      m_services(services),
      m_ops(OperationContext{services, state, *this}) {
    setObjectName(QStringLiteral("Kavrel"));
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowIcon(kavrelIcon());
    setFont(kavrelFont());
    // The real progress window stands over this window while a drive is listed.
    m_progress = dynamic_cast<ReduBox*>(&services.progress);
    if (m_progress) m_progress->setOwner(this);

    // The current folder becomes WorkFolder; the configuration is read.
    LoadAppState(m_state, m_store);
    build();
    buildMenu();
    // The client area is the central widget's; the menu bar lies above it.
    // It opens at its size, or at the larger one it had when it was last closed, and can be made no
    // smaller.
    const int menuHeight = menuBar()->sizeHint().height();
    const QSize opening = centralWidget()->size();
    setMinimumSize(opening.width(), opening.height() + menuHeight);
    const QSize kept = sizeToOpen(m_store, kSizeKey, opening);
    resize(kept.width(), kept.height() + menuHeight);
    centreOnScreen(this);
    centreWhenFirstShown(this);

    setAfterEnabled(SnapshotsExist(m_state));
    // A run drive that is not in the map is refused by the list and changes nothing; one that
    // cannot be read is undone by the drive change. No message either way.
    m_sourceDrive->setDrive(qs(m_state.RunDrive));
    m_before->setFocus();
    // The viewer's "Undo..." plans and carries out the undo of a log of this work folder.
    InstallUndoHandler(m_state, m_services.prompts);
}

MainWindow::~MainWindow() { ChangeViewer::setUndoHandler({}); }

void MainWindow::build() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("Client"));
    client->resize(twipsToPixelsX(6855), twipsToPixelsY(3075));
    client->setMinimumSize(client->size());
    setCentralWidget(client);

    QGroupBox* frame2 = frame(client, QStringLiteral("Logfile..."), "Frame2", 240, 180, 2415, 2655);
    m_before = commandButton(frame2, QStringLiteral("Before Setup"), "Btn_Before", 240, 360, 1935, 312);
    m_before->setToolTip(QStringLiteral("Take a snapshot of disks structure and system files"));
    m_after = commandButton(frame2, QStringLiteral("After Setup"), "Btn_After", 240, 720, 1935, 312);
    m_after->setToolTip(QStringLiteral("Write a log file with changes from last snapshot"));
    m_after->setEnabled(false);
    m_logList = named(new FileList(frame2), "Log_List");
    m_logList->setPattern(QStringLiteral("*.log"));
    m_logList->setPath(qs(m_state.WorkFolder));
    m_logList->setToolTip(QStringLiteral("Double click to view a log file, Del to delete it"));
    placeTwips(m_logList, 240, 1140, 1935, 1200);

    QGroupBox* frame1 = frame(client, QStringLiteral("Run..."), "Frame1", 2760, 180, 3852, 2655);
    m_sourceFile = named(new FileList(frame1), "Source_File");
    // The programs of a folder: the files the user may execute (the masks "*.exe;*.com;*.bat"
    // have no meaning for programs here).
    m_sourceFile->setExecutablesOnly(true);
    m_sourceFile->setToolTip(QStringLiteral("Double click to start a program"));
    placeTwips(m_sourceFile, 120, 360, 1572, 1395);
    m_sourceDir = named(new FolderList(frame1), "Source_Dir");
    placeTwips(m_sourceDir, 1800, 360, 1935, 1584);
    m_reread = commandButton(frame1, QStringLiteral("Re-read"), "Btn_ReRead", 120, 2160, 1575, 315);
    m_sourceDrive = named(new DriveList(frame1), "Source_Drive");
    placeTwips(m_sourceDrive, 1800, 2160, 1935, 288);

    // Line1, from (0, 0) to (6720, 0): one pixel in the grey of an inactive title bar. Qt knows
    // no title-bar colour, so the palette's inactive dark shade stands for it.
    m_line = named(new QWidget(client), "Line1");
    m_line->setGeometry(0, 0, twipsToPixelsX(6720), 1);
    QPalette linePalette = m_line->palette();
    linePalette.setColor(QPalette::Window, palette().color(QPalette::Inactive, QPalette::Dark));
    m_line->setPalette(linePalette);
    m_line->setAutoFillBackground(true);

    chainTabOrder({m_before, m_after, m_logList, m_sourceFile, m_sourceDir, m_reread, m_sourceDrive});

    // A larger window gives the lists the room: a third of the width to the Logfile panel, the rest
    // to the Run panel, shared by its two lists; the height to every list.
    auto* growth = new GrowthLayout(client);
    growth->follow(frame2, {0, 0, 0.35, 1});
    growth->follow(m_before, {0, 0, 0.35, 0});
    growth->follow(m_after, {0, 0, 0.35, 0});
    growth->follow(m_logList, {0, 0, 0.35, 1});
    growth->follow(frame1, {0.35, 0, 0.65, 1});
    growth->follow(m_sourceFile, {0, 0, 0.325, 1});
    growth->follow(m_sourceDir, {0.325, 0, 0.325, 1});
    growth->follow(m_reread, {0, 1, 0.325, 0});
    growth->follow(m_sourceDrive, {0.325, 1, 0.325, 0});
    growth->follow(m_line, {0, 0, 1, 0});

    connect(m_before, &QPushButton::clicked, this, &MainWindow::before);
    connect(m_after, &QPushButton::clicked, this, &MainWindow::after);
    connect(m_reread, &QPushButton::clicked, this, &MainWindow::reread);
    connect(m_sourceDrive, &DriveList::changed, this, &MainWindow::driveChange);
    connect(m_sourceDir, &FolderList::changed, this, &MainWindow::folderChange);
    connect(m_sourceDir, &FolderList::keyDown, m_sourceDir, &FolderList::openOnEnter);
    connect(m_sourceFile, &FileList::entryDoubleClicked, this, &MainWindow::programStart);
    connect(m_sourceFile, &FileList::keyDown, this, [this](int key) {
        if (key == kKeyEnter) programStart();
    });
    connect(m_logList, &FileList::entryDoubleClicked, this, &MainWindow::logOpen);
    connect(m_logList, &FileList::keyDown, this, &MainWindow::logKey);
}

void MainWindow::buildMenu() {
    m_menu = menuBar()->addMenu(QStringLiteral("&Menu"));
    m_menu->setObjectName(QStringLiteral("M_Menu"));
    m_help = named(m_menu->addAction(QStringLiteral("&Help...")), "M_Help");
    m_help->setShortcut(QKeySequence(Qt::Key_F1));
    m_about = named(m_menu->addAction(QStringLiteral("&About Kavrel...")), "M_About");
    named(m_menu->addSeparator(), "M_nul1");
    m_configuration = named(m_menu->addAction(QStringLiteral("&Configuration...")), "M_Configuration");
    m_options = named(m_menu->addAction(QStringLiteral("&Options...")), "M_Options");
    m_restoreReg = named(m_menu->addAction(QStringLiteral("&Restore Registry...")), "M_RestoreReg");
    named(m_menu->addSeparator(), "M_nul2");
    m_exit = named(m_menu->addAction(QStringLiteral("E&xit")), "M_Exit");

    connect(m_help, &QAction::triggered, this, &MainWindow::help);
    connect(m_about, &QAction::triggered, this, &MainWindow::about);
    connect(m_configuration, &QAction::triggered, this, &MainWindow::configuration);
    connect(m_options, &QAction::triggered, this, &MainWindow::options);
    connect(m_restoreReg, &QAction::triggered, this, &MainWindow::restoreRegistry);
    connect(m_exit, &QAction::triggered, this, &QWidget::close);
}

// --- The operations' events, and what they do to the window ---

void MainWindow::snapshotSetChanged(bool complete) { setAfterEnabled(complete); }

void MainWindow::logFinished() {
    m_logList->reread();
    m_before->setFocus();
}

bool MainWindow::openLog(const std::string& logPath, const std::string& editorArgument) {
    if (!m_state.LogsInEditor) {
        openViewer(logPath);
        return true;
    }
    // An editor that fails at once (xdg-open with no program for logs) leaves the viewer to show it.
    openFollowed(m_services.processes, m_services.prompts, m_state.Editor, editorArgument, editorArgument,
                 texts::UnableToStart(m_state.Editor), this, [this, logPath] { openViewer(logPath); });
    return true;
}

void MainWindow::openViewer(const std::string& logPath) {
    std::string error;
    const ViewerServices services{m_services.prompts, m_services.processes, m_state.Editor, &m_store};
    if (!ChangeViewer::open(logPath, services, error, this))
        m_services.prompts.message(ui_model::unableToRead(logPath, error), "", Buttons::Ok, Icon::Warning);
}

void MainWindow::setAfterEnabled(bool enabled) {
    m_afterEnabled = enabled;
    m_after->setEnabled(enabled);
}

bool MainWindow::afterEnabled() const { return m_afterEnabled; }

// --- Operations, one at a time, with the window deaf meanwhile ---

void MainWindow::blocked(const std::function<void()>& operation) {
    m_busy.run(
        operation, [this] { m_guard = std::make_unique<InputGuard>(); }, [this] { m_guard.reset(); },
        [this] { close(); });
}

void MainWindow::before() {
    // The operation has told the user of each failure; a stop is said here, unless the user
    // stopped it to end the tool.
    blocked([this] {
        const OperationResult result = m_ops.takeSnapshot();  // before m_stopToClose is read
        // A new recording: what the Run panel started before it is no setup of this one.
        if (result.outcome == Outcome::Done) m_setups.clear();
        ui_model::sayAfterSnapshot(m_services.prompts, result, m_stopToClose);
    });
}

void MainWindow::after() {
    // The operation has told the user of each failure but a refusal left to the windows to say
    // (ui_model::sayRefusal), and a stop, which is said unless the user stopped it to end the tool.
    blocked([this] {
        // The programs the Run panel started as the setup, told apart as kavrel-cli run tells its
        // program's tree apart.
        const std::optional<ProcessTree> tree = ui_model::setupTree(m_setups);
        AfterSetupOptions options;
        options.tree = tree ? &*tree : nullptr;
        const OperationResult result = m_ops.makeLogFile(options);  // before m_stopToClose is read
        if (result.outcome == Outcome::Done) m_setups.clear();
        ui_model::sayAfterLog(m_services.prompts, m_state, result, m_stopToClose);
    });
}

// --- The Run panel ---

void MainWindow::reread() {
    m_sourceDir->reread();
    m_sourceFile->reread();
}

void MainWindow::driveChange() { followDrive(*m_sourceDrive, *m_sourceDir, *m_sourceFile); }

void MainWindow::folderChange() { m_sourceFile->setPath(m_sourceDir->path()); }

void MainWindow::programStart() {
    blocked([this] {
        // Refused only while an operation runs; the window is deaf then.
        (void)m_ops.runExclusive([this] {
            // With Options/Record 1 the program is the setup that the recording tells apart.
            ui_model::startRunPanelProgram(
                m_services, ss(m_sourceFile->path()), ss(m_sourceFile->selectedName()), [this] { reread(); },
                m_state.Record == 1 ? &m_setups : nullptr);
        });
    });
}

// --- The Logfile panel ---

void MainWindow::logOpen() {
    if (m_logList->selectedIndex() < 0) return;
    const std::string name = ss(m_logList->selectedName());
    if (!m_state.LogsInEditor) {
        if (const std::string path = ui_model::openLog(m_services, m_state, name); !path.empty()) openViewer(path);
        return;
    }
    // The editor followed, with the viewer for a log it fails to open: the name addresses the log
    // in the work folder, wherever a program start left the current folder.
    if (!platform::makeCurrent(m_state.WorkFolder)) {
        m_services.prompts.message(texts::WorkFolderUnreachable(m_state.WorkFolder), "", Buttons::Ok, Icon::Warning);
        return;
    }
    openLog(AddBackslash(m_state.WorkFolder) + name, name);
}

void MainWindow::logKey(int keyCode) {
    if (m_logList->selectedIndex() < 0) return;
    if (keyCode == kKeyEnter) {
        logOpen();
    } else if (keyCode == kKeyDelete) {
        // Never while an operation runs: After Setup may be writing that very log.
        // Refused only while an operation runs; the window is deaf then.
        (void)m_ops.runExclusive([this] {
            if (ui_model::deleteLog(m_services.prompts, m_state, ss(m_logList->selectedName()))) m_logList->reread();
        });
    }
}

// --- The menu ---

void MainWindow::help() { showHelp(); }

void MainWindow::about() { showAbout(this); }

void MainWindow::configuration() {
    blocked([this] {
        // Refused only while an operation runs; the window is deaf then.
        (void)m_ops.runExclusive([this] {
            if (!ui_model::confirmConfiguration(m_services.prompts, afterEnabled())) return;
            // Every opening begins with a fresh dialog loaded from the state.
            m_config.reset();
            m_config = std::make_unique<ConfigDialog>(m_state, m_store, m_services.prompts, *this, this);
            // OK leaves it hidden and loaded until the next opening; Cancel unloads it.
            if (m_config->exec() != QDialog::Accepted) m_config.reset();
        });
    });
}

void MainWindow::options() {
    blocked([this] {
        // Refused only while an operation runs; the window is deaf then.
        (void)m_ops.runExclusive([this] {
            OptionsDialog dialog(m_state, m_store, m_services.prompts, *this, this);
            if (dialog.exec() == QDialog::Accepted) m_sourceDrive->refresh();
        });
    });
}

void MainWindow::restoreRegistry() {
    // Refused only while an operation runs; the window is deaf then.
    (void)m_ops.runExclusive([this] { ui_model::restoreRegistry(m_services.prompts, m_store); });
}

// --- Start and end ---

void MainWindow::closeEvent(QCloseEvent* event) {
    // During a scan the user is asked whether to stop it; the window goes once it has stopped.
    if (m_progress && m_progress->window() && !m_progress->stopRequested()) {
        if (m_services.prompts.message(ui_model::kStopToClose, "", Buttons::YesNo, Icon::Question, 2) != Answer::Yes) {
            event->ignore();
            return;
        }
        m_stopToClose = true;
        m_progress->requestStop();
    }
    if (!m_busy.mayClose()) {
        // An operation is still running on the stack: the window goes once it has returned.
        event->ignore();
        return;
    }
    unloadHelp();
    m_config.reset();
    keepSize(m_store, kSizeKey, centralWidget()->size(), centralWidget()->minimumSize());
    event->accept();
    emit closed();
}

}  // namespace kavrel::ui
