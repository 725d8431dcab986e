// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: start-up, the two operations, the Logfile and Run panels and the menu.
#include "ui_win32/main_window.h"

#include <commctrl.h>

#include "core/app_state.h"
#include "core/snapshot_set.h"
#include "ui_model/viewer_rules.h"
#include "ui_model/window_rules.h"
#include "ui_model/window_texts.h"
#include "ui_win32/change_viewer.h"
#include "ui_win32/options_dialog.h"
#include "ui_win32/single_start.h"
#include "ui_win32/small_windows.h"

namespace kavrel::win32ui {

MainWindow::MainWindow(AppState& state, platform::SettingsStore& store, const Services& services)
    : m_state(state), m_store(store), m_services(services), m_ops(OperationContext{services, state, *this}) {
    m_progress = dynamic_cast<ReduBox*>(&services.progress);
}

MainWindow::~MainWindow() = default;

HMENU MainWindow::buildMenu() {
    const HMENU bar = ::CreateMenu();
    const HMENU menu = ::CreatePopupMenu();
    ::AppendMenuW(menu, MF_STRING, kHelp, L"&Help...\tF1");
    ::AppendMenuW(menu, MF_STRING, kAbout, L"&About Kavrel...");
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING, kConfiguration, L"&Configuration...");
    ::AppendMenuW(menu, MF_STRING, kOptions, L"&Options...");
    ::AppendMenuW(menu, MF_STRING, kRestoreReg, L"&Restore Registry...");
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING, kExit, L"E&xit");
    ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), L"&Menu");
    return bar;
}

bool MainWindow::build() {
    setModeless(true);
    // The current folder becomes WorkFolder; the configuration is read.
    LoadAppState(m_state, m_store);
    if (!create(wide(kCaption),
                WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME, 0, nullptr,
                6855, 3075, buildMenu()))
        return false;
    // The progress window stands over this window while a drive is listed.
    if (m_progress) m_progress->setOwner(m_hwnd);

    // Created in the order of the Tab key; the frames take no focus.
    const Frame frame2{240, 180};
    add(WC_BUTTONW, L"Logfile...", BS_GROUPBOX, kFrame2, {240, 180, 2415, 2655});
    const HWND before =
        add(WC_BUTTONW, L"Before Setup", WS_TABSTOP | BS_PUSHBUTTON, kBefore, {240, 360, 1935, 312}, 0, frame2);
    const HWND after =
        add(WC_BUTTONW, L"After Setup", WS_TABSTOP | BS_PUSHBUTTON, kAfter, {240, 720, 1935, 312}, 0, frame2);
    ::EnableWindow(after, FALSE);
    const HWND logs = add(WC_LISTBOXW, L"", kListStyle, kLogList, {240, 1140, 1935, 1200}, 0, frame2);
    m_logList.attach(logs, "*.log", false, false);
    (void)m_logList.setPath(m_state.WorkFolder);

    const Frame frame1{2760, 180};
    add(WC_BUTTONW, L"Run...", BS_GROUPBOX, kFrame1, {2760, 180, 3852, 2655});
    // The programs of a folder: the files the system starts ("*.exe;*.com;*.bat" and the rest of
    // %PATHEXT%).
    const HWND programs = add(WC_LISTBOXW, L"", kListStyle, kSourceFile, {120, 360, 1572, 1395}, 0, frame1);
    m_sourceFile.attach(programs, "*.*", false, true);
    const HWND folders = add(WC_LISTBOXW, L"", kListStyle | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, kSourceDir,
                             {1800, 360, 1935, 1584}, 0, frame1);
    m_sourceDir.attach(folders, false);
    add(WC_BUTTONW, L"Re-read", WS_TABSTOP | BS_PUSHBUTTON, kReRead, {120, 2160, 1575, 315}, 0, frame1);
    m_sourceDrive.attach(add(WC_COMBOBOXW, L"", kDropDownStyle, kSourceDrive, {1800, 2160, 1935, 288}, 0, frame1));

    addTip(m_hwnd, before, L"Take a snapshot of disks structure and system files");
    addTip(m_hwnd, after, L"Write a log file with changes from last snapshot");
    addTip(m_hwnd, logs, L"Double click to view a log file, Del to delete it");
    addTip(m_hwnd, programs, L"Double click to start a program");

    // A larger window gives its width to the panels, about a third to the Logfile panel, and its
    // height to the lists.
    follow(item(kFrame2), {0, 0, 0.35, 1});
    follow(before, {0, 0, 0.35, 0});
    follow(after, {0, 0, 0.35, 0});
    follow(logs, {0, 0, 0.35, 1});
    follow(item(kFrame1), {0.35, 0, 0.65, 1});
    follow(programs, {0.35, 0, 0.325, 1});
    follow(folders, {0.675, 0, 0.325, 1});
    follow(item(kReRead), {0.35, 1, 0.325, 0});
    follow(m_sourceDrive.hwnd(), {0.675, 1, 0.325, 0});
    makeResizable(m_store, "Main");

    m_sourceDrive.changed = [this] { driveChange(); };
    m_sourceDir.changed = [this] { folderChange(); };

    setAfterEnabled(SnapshotsExist(m_state));
    // A run drive that is not a drive of the system is refused by the list and changes nothing;
    // one that cannot be read is undone by the drive change. No message either way.
    (void)m_sourceDrive.setDrive(m_state.RunDrive);
    return true;
}

// --- The operations' events, and what they do to the window ---

void MainWindow::snapshotSetChanged(bool complete) { setAfterEnabled(complete); }

void MainWindow::logFinished() {
    m_logList.reread();
    ::SetFocus(item(kBefore));
}

void MainWindow::setAfterEnabled(bool enabled) {
    m_afterEnabled = enabled;
    ::EnableWindow(item(kAfter), enabled);
}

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
        ui_model::sayAfterSnapshot(m_services.prompts, result, m_stopToClose);
    });
}

void MainWindow::after() {
    // The operation has told the user of each failure but those said here.
    blocked([this] {
        const OperationResult result = m_ops.makeLogFile();  // before m_stopToClose is read
        ui_model::sayAfterLog(m_services.prompts, m_state, result, m_stopToClose);
    });
}

// --- The Run panel ---

void MainWindow::reread() {
    m_sourceDir.reread();
    m_sourceFile.reread();
}

void MainWindow::driveChange() { followDrive(m_sourceDrive, m_sourceDir, m_sourceFile); }

void MainWindow::folderChange() { (void)m_sourceFile.setPath(m_sourceDir.path()); }

void MainWindow::programStart() {
    blocked([this] {
        // Refused only while an operation runs; the window is deaf then.
        (void)m_ops.runExclusive([this] {
            ui_model::startRunPanelProgram(m_services, m_sourceFile.path(), m_sourceFile.selectedName(),
                                           [this] { reread(); });
        });
    });
}

// --- The Logfile panel ---

void MainWindow::logOpen() {
    if (m_logList.selectedIndex() < 0) return;
    const std::string path = ui_model::openLog(m_services, m_state, m_logList.selectedName());
    if (!path.empty()) openViewer(path);
}

bool MainWindow::openLog(const std::string& logPath, const std::string&) {
    if (m_state.LogsInEditor) return false;
    openViewer(logPath);
    return true;
}

void MainWindow::openViewer(const std::string& logPath) {
    std::string error;
    const ViewerServices services{m_services.prompts, m_services.processes, m_state.Editor, &m_store};
    if (!ChangeViewer::open(logPath, services, error, m_hwnd))
        m_services.prompts.message(ui_model::unableToRead(logPath, error), "", Buttons::Ok, Icon::Warning);
}

void MainWindow::logKey(int keyCode) {
    if (m_logList.selectedIndex() < 0) return;
    if (keyCode == ui_model::kKeyEnter) {
        logOpen();
    } else if (keyCode == ui_model::kKeyDelete) {
        // Never while an operation runs: After Setup may be writing that very log.
        (void)m_ops.runExclusive([this] {
            if (ui_model::deleteLog(m_services.prompts, m_state, m_logList.selectedName())) m_logList.reread();
        });
    }
}

// --- The menu ---

void MainWindow::help() { (void)HelpWindow::show(); }

bool MainWindow::helpKey() {
    help();
    return true;
}

void MainWindow::about() { showAbout(m_hwnd); }

void MainWindow::configuration() {
    blocked([this] {
        // Refused only while an operation runs; the window is deaf then.
        (void)m_ops.runExclusive([this] {
            if (!ui_model::confirmConfiguration(m_services.prompts, afterEnabled())) return;
            // Every opening begins with a fresh dialog loaded from the state.
            m_config = std::make_unique<ConfigDialog>(m_state, m_store, m_services.prompts, *this);
            if (m_config->build(m_hwnd)) m_config->runModal(m_hwnd);
            m_config.reset();
        });
    });
}

void MainWindow::options() {
    blocked([this] {
        // Refused only while an operation runs; the window is deaf then.
        (void)m_ops.runExclusive([this] {
            OptionsDialog dialog(m_state, m_store, m_services.prompts, *this);
            if (dialog.build(m_hwnd)) dialog.runModal(m_hwnd);
        });
    });
}

void MainWindow::restoreRegistry() {
    // Refused only while an operation runs; the window is deaf then.
    (void)m_ops.runExclusive([this] { ui_model::restoreRegistry(m_services.prompts, m_store); });
}

// --- Start and end ---

void MainWindow::close() {
    // During a scan the user is asked whether to stop it; the window goes once it has stopped.
    if (m_progress && m_progress->window() && !m_progress->stopRequested()) {
        if (m_services.prompts.message(ui_model::kStopToClose, "", Buttons::YesNo, Icon::Question, 2) != Answer::Yes)
            return;
        m_stopToClose = true;
        m_progress->requestStop();
    }
    // While an operation is on the stack the window goes once it has returned.
    if (!m_busy.mayClose()) return;
    HelpWindow::unload();
    ::DestroyWindow(m_hwnd);
}

void MainWindow::destroyed() { ::PostQuitMessage(0); }

// --- Messages ---

void MainWindow::command(int id, int code, HWND) {
    switch (id) {
    case kBefore:
        if (code == BN_CLICKED) before();
        break;
    case kAfter:
        if (code == BN_CLICKED) after();
        break;
    case kReRead:
        if (code == BN_CLICKED) reread();
        break;
    case kSourceDrive:
        if (code == CBN_SELCHANGE) m_sourceDrive.selectionChanged();
        break;
    case kSourceDir:
        if (code == LBN_DBLCLK) m_sourceDir.openHighlighted();
        break;
    case kSourceFile:
        if (code == LBN_DBLCLK) programStart();
        break;
    case kLogList:
        if (code == LBN_DBLCLK) logOpen();
        break;
    case kHelp: help(); break;
    case kAbout: about(); break;
    case kConfiguration: configuration(); break;
    case kOptions: options(); break;
    case kRestoreReg: restoreRegistry(); break;
    case kExit: close(); break;
    default: break;
    }
}

void MainWindow::listKey(HWND list, int keyCode) {
    if (list == m_sourceDir.hwnd() && keyCode == ui_model::kKeyEnter) m_sourceDir.openHighlighted();
    if (list == m_sourceFile.hwnd() && keyCode == ui_model::kKeyEnter) programStart();
    if (list == m_logList.hwnd()) logKey(keyCode);
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == raiseMessage()) {
        raiseWindow(m_hwnd);
        return 0;
    }
    switch (message) {
    case WM_PAINT: {
        // Line1, from (0, 0) to (6720, 0): one pixel in the colour of an inactive title bar.
        PAINTSTRUCT ps;
        const HDC dc = ::BeginPaint(m_hwnd, &ps);
        RECT line{0, 0, twips(6720, dpiOf(m_hwnd)) + grownBy().cx, 1};
        ::FillRect(dc, &line, ::GetSysColorBrush(COLOR_INACTIVECAPTION));
        ::EndPaint(m_hwnd, &ps);
        return 0;
    }
    case WM_DRAWITEM: {
        const auto* drawn = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (drawn->hwndItem == m_sourceDir.hwnd()) m_sourceDir.draw(*drawn);
        return TRUE;
    }
    case WM_DPICHANGED: {
        const LRESULT done = Window::handle(message, wParam, lParam);
        m_sourceDir.fit(dpiOf(m_hwnd));
        return done;
    }
    default: break;
    }
    return Window::handle(message, wParam, lParam);
}

}  // namespace kavrel::win32ui
