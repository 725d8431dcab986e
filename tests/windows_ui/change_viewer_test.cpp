// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 change viewer as the main window opens it after a real Before/After cycle on a drive of
// the system: the summary, the tree with its kinds, the diff of a watched file, a picture read back,
// the filter typed key by key, the kind toggles, the keys, the actions and the kept size; and the
// Logfile panel opening the viewer or the editor as Options/Viewer says.
#include <gtest/gtest.h>

#include <functional>

#include <richedit.h>

#include "log/change_log.h"
#include "platform/drives.h"
#include "platform/windows/wide.h"
#include "ui_model/viewer_rules.h"
#include "ui_win32/change_viewer.h"
#include "windows_ui/window_rig.h"

namespace kavrel::test {
namespace {

using win32ui::ChangeViewer;
using win32ui::MainWindow;
using Rows = std::vector<std::string>;

// Program starts recorded instead of made (no Explorer or editor window comes up).
class RecordedStarts : public ProcessStarter {
public:
    struct Start {
        std::string commandLine, argument;
        bool operator==(const Start&) const = default;
    };
    bool startWithArgument(const std::string& commandLine, const std::string& argument) override {
        starts.push_back({commandLine, argument});
        return succeed;
    }
    bool startProgram(const std::string&) override { return false; }
    std::vector<Start> starts;
    bool succeed = true;
};

// One line per row that the tree shows (open folders only), indented by depth.
Rows shownRows(HWND tree) {
    Rows out;
    std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM first, int depth) {
        for (HTREEITEM at = first; at; at = TreeView_GetNextSibling(tree, at)) {
            wchar_t text[512] = {};
            TVITEMW row{};
            row.mask = TVIF_TEXT | TVIF_STATE | TVIF_HANDLE;
            row.hItem = at;
            row.pszText = text;
            row.cchTextMax = 512;
            row.stateMask = TVIS_EXPANDED;
            TreeView_GetItem(tree, &row);
            out.push_back(std::string(std::size_t(2 * depth), ' ') + win32ui::narrow(text));
            if (row.state & TVIS_EXPANDED) walk(TreeView_GetChild(tree, at), depth + 1);
        }
    };
    walk(TreeView_GetRoot(tree), 0);
    return out;
}

// A text with its line breaks as "\n", whatever the control gives (CR LF or CR).
std::string lines(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string clipboardText() {
    std::string text;
    if (!::OpenClipboard(nullptr)) return text;
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data))) {
            text = win32ui::narrow(chars);
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

void typeText(HWND field, const std::string& text) {
    for (char c : text) ::SendMessageW(field, WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 1);
}

void pressWithControl(HWND window, WPARAM key) {
    BYTE state[256] = {};
    ::GetKeyboardState(state);
    state[VK_CONTROL] = 0x80;
    ::SetKeyboardState(state);
    pressKey(window, key);
    state[VK_CONTROL] = 0;
    ::SetKeyboardState(state);
}

SIZE clientSize(HWND window) {
    RECT client{};
    ::GetClientRect(window, &client);
    return {client.right, client.bottom};
}

COLORREF rgb(ui_model::Colour colour) { return RGB(colour.red, colour.green, colour.blue); }

class WindowsViewer : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        auto starts = std::make_unique<RecordedStarts>();
        m_starts = starts.get();
        m_processes = std::move(starts);
    }
    void TearDown() override {
        ChangeViewer::closeAll();
        WindowTest::TearDown();
    }

    // Drive K watched with its CONFIG.INI; a setup creates a folder tree, adds, changes and
    // removes files and changes the watched file. After Setup's "read it now?" is answered Yes.
    ChangeViewer* cycle() {
        EXPECT_TRUE(m_store->setValue("Options", "Disks", std::string(1, drive())));
        EXPECT_TRUE(m_store->setValue("Options", "ListCreatedContents", "1"));
        EXPECT_TRUE(m_store->setValue("ScanFiles", "Items", "1"));
        EXPECT_TRUE(m_store->setValue("ScanFiles", "1", path("CONFIG.INI")));
        file("CONFIG.INI", "[one]\r\nkept=1\r\n");
        file("LIB/OLD.DLL", "o");
        file("LIB/KEPT.DLL", "k");
        MainWindow& main = mainWindow();
        click(main.item(MainWindow::kBefore));
        EXPECT_TRUE(::IsWindowEnabled(main.item(MainWindow::kAfter)));

        file("PROGRAMS/NEWAPP/BIN/NEWAPP.EXE", "MZ");
        file("LIB/NEW.DLL", "n");
        EXPECT_TRUE(::DeleteFileW(platform::win::toWide(path("LIB\\OLD.DLL")).c_str()));
        file("LIB/KEPT.DLL", "kept, but changed");
        file("CONFIG.INI", "[one]\r\nkept=2\r\nadded=C:\\{\xc3\xbc}\t1\r\n");
        Script after;
        after.always("Making Logfile", IDOK);  // a warning of what the Windows build cannot do yet
        after.type("Save Logfile as...", "newapp");
        after.answer("Kavrel", IDYES);  // read it now? Yes
        click(main.item(MainWindow::kAfter));
        EXPECT_TRUE(after.done());
        const auto open = ChangeViewer::openViewers();
        return open.empty() ? nullptr : open.back();
    }

    RecordedStarts* m_starts = nullptr;
};

const Rows kWholeTree = {
    "K:  (3 created folders, 2 modified files, 2 added files, 1 removed file)",
    "  LIB  (1 modified file, 1 added file, 1 removed file)",
    "    KEPT.DLL  - modified file",
    "    NEW.DLL  - added file",
    "    OLD.DLL  - removed file",
    "  PROGRAMS  - created folder  (2 created folders, 1 added file)",
    "    NEWAPP  - created folder  (1 created folder, 1 added file)",
    "  CONFIG.INI  - modified file",
};

TEST_F(WindowsViewer, AfterSetupShowsTheLogAsATreeWithKindsAndTheDiff) {
    ChangeViewer* viewer = cycle();
    ASSERT_NE(viewer, nullptr) << "no viewer was opened";
    EXPECT_TRUE(m_starts->starts.empty()) << "the editor was started";
    EXPECT_EQ(textOf(viewer->hwnd()), "Changes in newapp.log - Kavrel");
    EXPECT_EQ(viewer->logPath(), path("newapp.log", work()));
    EXPECT_EQ(textOf(viewer->item(ChangeViewer::kSummary)),
              "Changes: 3 created folders, 2 modified files, 2 added files, 0 removed folders, 1 removed file, "
              "1 removed line, 2 added lines");
    EXPECT_EQ(textOf(viewer->item(ChangeViewer::kFirstKind + int(ChangeKind::Added))), "&A  added file (2)");
    // Collapsed below the second level; the deeper rows are made only when their folder opens.
    const HWND tree = viewer->item(ChangeViewer::kTree);
    EXPECT_EQ(shownRows(tree), kWholeTree);
    const int bin = viewer->tree().find(path("PROGRAMS\\NEWAPP\\BIN"));
    ASSERT_GE(bin, 0);
    EXPECT_EQ(viewer->itemOf(bin), nullptr);
    // The first entry is current; the pane tells what is below it.
    EXPECT_EQ(viewer->currentNode(), viewer->tree().find(path("")));
    EXPECT_NE(lines(textOf(viewer->item(ChangeViewer::kDiff))).find("Below it: 3 created folders"), std::string::npos);

    // The watched file's lines, signed and numbered, whatever characters they hold, in a fixed font;
    // its host path in the status line.
    ASSERT_TRUE(viewer->setCurrent(viewer->tree().find(path("CONFIG.INI"))));
    EXPECT_EQ(lines(textOf(viewer->item(ChangeViewer::kDiff))),
              "- 2  kept=1\n+ 2  kept=2\n+ 3  added=C:\\{\xc3\xbc}\t1");
    EXPECT_EQ(textOf(viewer->item(ChangeViewer::kStatus)),
              platform::hostPath(path("CONFIG.INI")).value_or("") + "  (modified file)");
    {
        // The face the pane draws in has a fixed pitch on this system.
        const HWND pane = viewer->item(ChangeViewer::kDiff);
        std::wstring face;
        CHARFORMAT2W format{};
        format.cbSize = sizeof format;
        if (::SendMessageW(pane, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format)) &&
            format.szFaceName[0]) {
            face = format.szFaceName;
        } else {
            LOGFONTW shape{};
            ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(pane, WM_GETFONT, 0, 0)), sizeof shape, &shape);
            face = shape.lfFaceName;
        }
        ASSERT_FALSE(face.empty());
        const HFONT font =
            ::CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face.c_str());
        const HDC dc = ::GetDC(pane);
        const HGDIOBJ old = ::SelectObject(dc, font);
        TEXTMETRICW metrics{};
        ::GetTextMetricsW(dc, &metrics);
        ::SelectObject(dc, old);
        ::ReleaseDC(pane, dc);
        ::DeleteObject(font);
        EXPECT_EQ(metrics.tmPitchAndFamily & TMPF_FIXED_PITCH, 0) << win32ui::narrow(face) << " has a variable pitch";
    }

    // The picture: the removed line in dark red, the added ones in dark green, the kinds' badges in
    // their colours, the tree on the window colour.
    const Picture picture = savedPicture(viewer->hwnd(), "change_viewer");
    EXPECT_EQ(picture.width, clientSize(viewer->hwnd()).cx);
    EXPECT_GT(picture.count(rgb(ui_model::kRemovedText)), 20u);
    EXPECT_GT(picture.count(rgb(ui_model::kAddedText)), 40u);
    for (ChangeKind kind : {ChangeKind::CreatedFolder, ChangeKind::Modified, ChangeKind::Added, ChangeKind::Removed})
        EXPECT_GT(picture.count(rgb(ui_model::kindColour(kind))), 40u) << KindName(kind);
    EXPECT_GT(picture.count(::GetSysColor(COLOR_WINDOW)), picture.pixels.size() / 5);
}

TEST_F(WindowsViewer, TheFilterAnswersEachKeyAndTheTogglesEachClick) {
    ChangeViewer* viewer = cycle();
    ASSERT_NE(viewer, nullptr);
    const HWND tree = viewer->item(ChangeViewer::kTree);
    const HWND field = viewer->item(ChangeViewer::kFilter);

    // Each key filters; what matches is shown with every folder open, letter case ignored.
    const Rows lib = {"K:  (1 modified file, 1 added file, 1 removed file)",
                      "  LIB  (1 modified file, 1 added file, 1 removed file)", "    KEPT.DLL  - modified file",
                      "    NEW.DLL  - added file", "    OLD.DLL  - removed file"};
    typeText(field, "d");
    EXPECT_EQ(shownRows(tree), lib);
    typeText(field, "l");
    EXPECT_EQ(shownRows(tree), lib);
    // The current entry stays current while it is shown, else the first entry is; the deepest
    // match is opened too.
    ASSERT_TRUE(viewer->setCurrent(viewer->tree().find(path("LIB\\NEW.DLL"))));
    ::SetWindowTextW(field, L"new");
    EXPECT_EQ(shownRows(tree),
              (Rows{"K:  (2 created folders, 2 added files)", "  LIB  (1 added file)", "    NEW.DLL  - added file",
                    "  PROGRAMS  - created folder  (2 created folders, 1 added file)",
                    "    NEWAPP  - created folder  (1 created folder, 1 added file)",
                    "      BIN  - created folder  (1 added file)", "        NEWAPP.EXE  - added file"}));
    EXPECT_EQ(viewer->currentNode(), viewer->tree().find(path("LIB\\NEW.DLL")));
    ::SetWindowTextW(field, L"newapp.exe");
    EXPECT_EQ(shownRows(tree),
              (Rows{"K:  (1 added file)", "  PROGRAMS  - created folder  (1 added file)",
                    "    NEWAPP  - created folder  (1 added file)", "      BIN  - created folder  (1 added file)",
                    "        NEWAPP.EXE  - added file"}));
    EXPECT_EQ(viewer->currentNode(), viewer->tree().find(path("")));
    ::SetWindowTextW(field, L"");
    EXPECT_EQ(shownRows(tree), kWholeTree);

    // The kind toggles: modified files off, then created folders off; a folder shown only as the
    // way to what matches keeps its kind.
    click(viewer->item(ChangeViewer::kFirstKind + int(ChangeKind::Modified)));
    click(viewer->item(ChangeViewer::kFirstKind + int(ChangeKind::CreatedFolder)));
    EXPECT_EQ(shownRows(tree),
              (Rows{"K:  (2 added files, 1 removed file)", "  LIB  (1 added file, 1 removed file)",
                    "    NEW.DLL  - added file", "    OLD.DLL  - removed file",
                    "  PROGRAMS  - created folder  (1 added file)", "    NEWAPP  - created folder  (1 added file)"}));
    EXPECT_FALSE(viewer->view().matches(viewer->tree().find(path("PROGRAMS"))));
    click(viewer->item(ChangeViewer::kFirstKind + int(ChangeKind::Modified)));
    click(viewer->item(ChangeViewer::kFirstKind + int(ChangeKind::CreatedFolder)));
    EXPECT_EQ(shownRows(tree), kWholeTree);

    // Everything was compared: nothing shows, and the pane says why.
    click(viewer->item(ChangeViewer::kOnlyNotCompared));
    EXPECT_EQ(shownRows(tree), Rows{});
    EXPECT_EQ(textOf(viewer->item(ChangeViewer::kDiff)), ui_model::kNothingMatches);
    EXPECT_EQ(textOf(viewer->item(ChangeViewer::kStatus)), "");
}

TEST_F(WindowsViewer, KeysActionsAndTheKeptSize) {
    ChangeViewer* viewer = cycle();
    ASSERT_NE(viewer, nullptr);
    const HWND tree = viewer->item(ChangeViewer::kTree);
    ::SetForegroundWindow(viewer->hwnd());
    ::SetFocus(tree);
    const int lib = viewer->tree().find(path("LIB"));
    pressKey(tree, VK_DOWN);
    EXPECT_EQ(viewer->currentNode(), lib);
    // Enter closes and opens a folder, and goes to a watched file's diff.
    pressKey(tree, VK_RETURN);
    EXPECT_FALSE(viewer->isOpen(lib));
    pressKey(tree, VK_RETURN);
    EXPECT_TRUE(viewer->isOpen(lib));
    ASSERT_TRUE(viewer->setCurrent(viewer->tree().find(path("CONFIG.INI"))));
    pressKey(tree, VK_RETURN);
    EXPECT_EQ(::GetFocus(), viewer->item(ChangeViewer::kDiff));
    // Tab leaves the diff for the buttons, read-only text as it is.
    pressKey(viewer->item(ChangeViewer::kDiff), VK_TAB);
    EXPECT_EQ(::GetFocus(), viewer->item(ChangeViewer::kCopyHost));
    // Ctrl+F goes to the filter from anywhere in the window.
    pressWithControl(viewer->item(ChangeViewer::kDiff), 'F');
    EXPECT_EQ(::GetFocus(), viewer->item(ChangeViewer::kFilter));

    // The paths of the current entry, as the log writes them and as the host names them.
    ASSERT_TRUE(viewer->setCurrent(viewer->tree().find(path("LIB\\NEW.DLL"))));
    click(viewer->item(ChangeViewer::kCopyWindows));
    EXPECT_EQ(clipboardText(), path("LIB\\NEW.DLL"));
    EXPECT_EQ(textOf(viewer->item(ChangeViewer::kStatus)), "Copied 1 path(s).");
    click(viewer->item(ChangeViewer::kCopyHost));
    EXPECT_EQ(clipboardText(), platform::hostPath(path("LIB\\NEW.DLL")).value_or("?"));
    // Ctrl with a click adds an entry to the selection (and takes it out again), Shift a range;
    // an arrow alone leaves the current entry alone selected.
    auto press = [&](const std::string& entry, WPARAM keys) {
        RECT r{};
        ASSERT_TRUE(TreeView_GetItemRect(tree, viewer->itemOf(viewer->tree().find(path(entry))), &r, TRUE));
        // Queued as the mouse gives them: the tree follows a press until its release comes.
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        ::PostMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
        ::PostMessageW(tree, WM_LBUTTONUP, keys, at);
        pumpFor(20);
    };
    auto copied = [&] {
        click(viewer->item(ChangeViewer::kCopyWindows));
        return clipboardText();
    };
    press("LIB\\OLD.DLL", MK_CONTROL);
    EXPECT_EQ(copied(), path("LIB\\NEW.DLL") + "\r\n" + path("LIB\\OLD.DLL"));
    press("CONFIG.INI", MK_CONTROL);
    EXPECT_EQ(viewer->selectedNodes().size(), 3u);
    press("LIB\\OLD.DLL", MK_CONTROL);
    EXPECT_EQ(copied(), path("CONFIG.INI") + "\r\n" + path("LIB\\NEW.DLL"));
    press("LIB\\KEPT.DLL", 0);
    press("LIB\\OLD.DLL", MK_SHIFT);
    EXPECT_EQ(viewer->selectedNodes().size(), 3u);
    pressKey(tree, VK_UP);
    EXPECT_EQ(copied(), path("LIB\\NEW.DLL"));
    ASSERT_TRUE(viewer->setCurrent(viewer->tree().find(path("LIB\\NEW.DLL"))));

    // The folder that holds the entry goes to Explorer; a failure is said.
    click(viewer->item(ChangeViewer::kOpenFolder));
    // The editor is a button away, with the log's whole path.
    click(viewer->item(ChangeViewer::kEditor));
    EXPECT_EQ(m_starts->starts, (std::vector<RecordedStarts::Start>{{"explorer", path("LIB")},
                                                                    {m_state.Editor, path("newapp.log", work())}}));
    m_starts->succeed = false;
    {
        Script script;
        script.answer("Kavrel", IDOK);
        click(viewer->item(ChangeViewer::kOpenFolder));
        ASSERT_EQ(script.seen.size(), 1u);
        EXPECT_EQ(script.seen[0].text, "Unable to open " + path("LIB") + " with explorer.");
    }
    // Taking a setup back is not offered in these windows.
    EXPECT_FALSE(::IsWindowEnabled(viewer->item(ChangeViewer::kUndo)));

    // Esc closes, and the size is kept for the next viewer.
    const SIZE outer = [&] {
        RECT r{};
        ::GetWindowRect(viewer->hwnd(), &r);
        const SIZE inner = clientSize(viewer->hwnd());
        return SIZE{r.right - r.left + 1000 - inner.cx, r.bottom - r.top + 700 - inner.cy};
    }();
    ::SetWindowPos(viewer->hwnd(), nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_EQ(clientSize(viewer->hwnd()).cx, 1000);
    pressKey(tree, VK_ESCAPE);
    pumpFor(50);

    EXPECT_TRUE(ChangeViewer::openViewers().empty()) << "Esc did not close the viewer";
    EXPECT_EQ(m_store->value("Windows", "Viewer"), "1000x700");
    mainWindow().openViewer(path("newapp.log", work()));
    ASSERT_EQ(ChangeViewer::openViewers().size(), 1u);
    const SIZE reopened = clientSize(ChangeViewer::openViewers()[0]->hwnd());
    EXPECT_EQ(reopened.cx, 1000);
    EXPECT_EQ(reopened.cy, 700);
}

TEST_F(WindowsViewer, LogfilePanelOpensTheViewerOrTheEditorAsTheSettingSays) {
    file("x.log",
         "x.log created on Thursday, December 21, 2000 at 14:05\r\n\r\n" + Banner("Added New File").substr(2) +
             "\r\n\"C:\\A.TXT\"\r\n" + Banner(kNotComparedTitle) + "\r\n\"C:\\LOCKED.DAT\" (Access denied)\r\n",
         work());
    const struct {
        const char* viewer;  // Options/Viewer, or nullptr
        bool editor;
    } cases[] = {{nullptr, false}, {" Editor ", true}, {"nonsense", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewer ? c.viewer : "(not set)");
        m_main.reset();
        ChangeViewer::closeAll();
        m_starts->starts.clear();
        ASSERT_TRUE(c.viewer ? m_store->setValue("Options", "Viewer", c.viewer) : m_store->removeAll());
        MainWindow& main = mainWindow();
        const HWND logs = main.item(MainWindow::kLogList);
        win32ui::ListBox(logs).select(0);
        ::SendMessageW(logs, WM_KEYDOWN, VK_RETURN, 0);
        EXPECT_EQ(m_starts->starts.size(), c.editor ? 1u : 0u);
        EXPECT_EQ(ChangeViewer::openViewers().size(), c.editor ? 0u : 1u);
        if (!c.editor && !ChangeViewer::openViewers().empty()) {
            ChangeViewer& viewer = *ChangeViewer::openViewers()[0];
            EXPECT_EQ(textOf(viewer.hwnd()), "Changes in x.log - Kavrel");
            const HWND tree = viewer.item(ChangeViewer::kTree);
            EXPECT_EQ(shownRows(tree), (Rows{"C:  (1 added file, 1 not compared)", "  A.TXT  - added file",
                                             "  LOCKED.DAT  - not compared: Access denied"}));
            // What was not compared, alone.
            EXPECT_EQ(textOf(viewer.item(ChangeViewer::kOnlyNotCompared)), "Only what was not compared (1)");
            click(viewer.item(ChangeViewer::kOnlyNotCompared));
            EXPECT_EQ(shownRows(tree), (Rows{"C:  (1 not compared)", "  LOCKED.DAT  - not compared: Access denied"}));
        }
    }
    // A log that cannot be read is said.
    Script script;
    script.answer("Kavrel", IDOK);
    mainWindow().openViewer(path("missing.log", work()));
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_EQ(script.seen[0].text.rfind("Unable to read " + path("missing.log", work()) + ": ", 0), 0u)
        << script.seen[0].text;
}

TEST_F(WindowsViewer, AFolderOfManyEntriesShowsItsRowsAThousandAtATime) {
    std::string log =
        "many.log created on Thursday, December 21, 2000 at 14:05\r\n\r\n" + Banner("Added New File").substr(2);
    auto name = [](int n) {
        std::string digits = std::to_string(n);
        return "F" + std::string(4 - digits.size(), '0') + digits + ".DLL";
    };
    for (int n = 0; n < 1003; ++n) log += "\r\n\"C:\\MANY\\" + name(n) + "\"";
    file("many.log", log + "\r\n", work());
    MainWindow& main = mainWindow();
    for (bool byEnter : {true, false}) {
        SCOPED_TRACE(byEnter ? "Enter on the last row" : "an entry beyond it made current");
        ChangeViewer::closeAll();
        main.openViewer(path("many.log", work()));
        ASSERT_EQ(ChangeViewer::openViewers().size(), 1u);
        ChangeViewer& viewer = *ChangeViewer::openViewers()[0];
        const HWND tree = viewer.item(ChangeViewer::kTree);
        Rows rows = shownRows(tree);
        ASSERT_EQ(rows.size(), 1003u);
        EXPECT_EQ(rows[1], "  MANY  (1003 added files)");
        EXPECT_EQ(rows[1001], "    F0999.DLL  - added file");
        EXPECT_EQ(rows[1002], "    ... 3 more (Enter or a double-click shows the next 3)");
        const int last = viewer.tree().find("C:\\MANY\\" + name(1002));
        EXPECT_EQ(viewer.itemOf(last), nullptr);
        if (byEnter) {
            ASSERT_TRUE(TreeView_SelectItem(tree, TreeView_GetLastVisible(tree)));
            EXPECT_EQ(viewer.currentNode(), -1);
            pressKey(tree, VK_RETURN);
            EXPECT_EQ(viewer.currentNode(), viewer.tree().find("C:\\MANY\\" + name(1000)));
        } else {
            ASSERT_TRUE(viewer.setCurrent(last));
            EXPECT_EQ(viewer.currentNode(), last);
        }
        rows = shownRows(tree);
        ASSERT_EQ(rows.size(), 1005u);
        EXPECT_EQ(rows.back(), "    F1002.DLL  - added file");
    }
}

TEST_F(WindowsViewer, KavrelExeShowsALogInTheViewerAloneUntilItIsClosed) {
    file("x.log",
         "x.log created on Thursday, December 21, 2000 at 14:05\r\n\r\n" + Banner("Added New File").substr(2) +
             "\r\n\"C:\\A.TXT\"\r\n",
         work());
    std::wstring line = L"\"" + platform::win::toWide(programBesideTests("..\\kavrel.exe")) + L"\" --view x.log";
    const std::wstring folder = platform::win::toWide(path("", work()));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                                 &process));
    ::CloseHandle(process.hThread);
    HWND viewer = nullptr;
    for (int i = 0; i < 500 && !viewer; ++i) {
        viewer = ::FindWindowW(nullptr, L"Changes in x.log - Kavrel");
        if (!viewer) pumpFor(20);
    }
    EXPECT_NE(viewer, nullptr) << "no viewer came up";
    if (viewer) ::PostMessageW(viewer, WM_CLOSE, 0, 0);
    EXPECT_EQ(::WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0) << "the viewer alone did not end";
    DWORD status = 99;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::TerminateProcess(process.hProcess, 1);
    ::CloseHandle(process.hProcess);
    EXPECT_EQ(status, 0u);
}

}  // namespace
}  // namespace kavrel::test
