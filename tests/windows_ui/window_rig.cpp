// SPDX-License-Identifier: GPL-3.0-or-later
// The rig of the Win32 window tests.
#include "windows_ui/window_rig.h"

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <unordered_set>

#include "adapters/system_services.h"
#include "ui_win32/small_windows.h"
#include "ui_win32/window.h"

namespace kavrel::test {

namespace {

// Lets a test work real windows from the one thread that owns them. A modal window runs its own
// message loop inside the call that opens it, so a Script is filled beforehand and acts from a
// timer which that loop dispatches: each tick gives the standing answers, looks for boxes nobody
// answers, then runs the front step if its window is up. g_script leads the timer callback to the
// Script made last. The helpers after it send input, compare controls with their planned places
// and copy the screen, and WindowTest supplies the settings store, the services and the main
// window.
Script* g_script = nullptr;

// SetUp() and TearDown() both empty this key, so it must hold nothing but test settings.
constexpr const char* kTestStore = "HKEY_CURRENT_USER\\Software\\KavrelWindowTests";

struct Found {
    std::wstring caption;
    std::set<HWND>* skip;
    bool messageBox;
    HWND hwnd = nullptr;
};

BOOL CALLBACK findWindow(HWND hwnd, LPARAM data) {
    auto* found = reinterpret_cast<Found*>(data);
    // The owner of an open modal box is disabled, so no step runs on it meanwhile. TRUE goes on to
    // the next window; FALSE below ends the search at the first match.
    if (!::IsWindowVisible(hwnd) || !::IsWindowEnabled(hwnd) || found->skip->count(hwnd)) return TRUE;
    wchar_t className[32] = {};
    ::GetClassNameW(hwnd, className, 32);
    // The system's dialog class, which message boxes have. It tells a box from one of the
    // program's own windows under the same caption, such as OptionsDialog::kCaption.
    const bool box = std::wstring(className) == L"#32770";
    if (found->messageBox != box) return TRUE;
    // The main window is never a step's: its caption is the message boxes' own.
    if (dynamic_cast<win32ui::MainWindow*>(win32ui::Window::of(hwnd))) return TRUE;
    wchar_t caption[256] = {};
    ::GetWindowTextW(hwnd, caption, 256);
    if (found->caption != caption) return TRUE;
    found->hwnd = hwnd;
    return FALSE;
}

}  // namespace

// Tries once per process to make a window and keeps the answer; an empty string means that windows
// can be made.
const std::string& windowsUnavailable() {
    static const std::string reason = [] {
        win32ui::initialiseWindows();
        const HWND probe = ::CreateWindowExW(0, win32ui::windowClass(), L"probe", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                             nullptr, ::GetModuleHandleW(nullptr), nullptr);
        if (!probe)
            return std::string(
                "no window can be made here (under wine: no X display; scripts/test-windows.sh "
                "starts Xvfb when it is installed)");
        ::DestroyWindow(probe);
        return std::string();
    }();
    return reason;
}

// ---- Script ----

Script::Script() {
    // The timer belongs to no window: its ticks arrive through the thread's message queue, so
    // tick() runs only while some loop, a modal one included, dispatches messages.
    g_script = this;
    m_timer = ::SetTimer(nullptr, 0, 20, &Script::tick);
}

Script::~Script() {
    ::KillTimer(nullptr, m_timer);
    // A tick already queued can still arrive after KillTimer; tick() then finds null and returns.
    g_script = nullptr;
}

// Steps run strictly in the order added: one whose window has not come holds back those behind it.
void Script::when(const std::string& caption, std::function<void(HWND)> act) {
    m_steps.push_back({caption, std::move(act)});
}

void Script::answer(const std::string& caption, int button) {
    // The text is noted before the button is pressed, while the box still stands. The press is
    // posted, so the tick returns before the box closes.
    m_steps.push_back({caption,
                       [this, caption, button](HWND box) {
                           seen.push_back({caption, boxText(box), defaultButtonOf(box)});
                           ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
                       },
                       true});
}

void Script::type(const std::string& caption, const std::string& text, bool ok) {
    when(caption, [this, caption, text, ok](HWND box) {
        seen.push_back({caption, textOf(::GetDlgItem(box, win32ui::InputBox::kPromptId)), 0});
        ::SetWindowTextW(::GetDlgItem(box, win32ui::InputBox::kTextId), win32ui::wide(text).c_str());
        click(::GetDlgItem(box, ok ? IDOK : IDCANCEL));
    });
}

// Standing answers are not used up. They come before the front step on each tick, so a box they
// take is not left for a step with the same caption.
void Script::always(const std::string& caption, int button) { m_always.emplace_back(caption, button); }

void CALLBACK Script::tick(HWND, UINT, UINT_PTR, DWORD) {
    Script* script = g_script;
    if (!script) return;
    for (const auto& [caption, button] : script->m_always) {
        Found standing{win32ui::wide(caption), &script->m_acted, true};
        ::EnumThreadWindows(::GetCurrentThreadId(), findWindow, reinterpret_cast<LPARAM>(&standing));
        if (!standing.hwnd) continue;
        // The posted press is handled later, so the box may still stand at the next tick; without
        // this mark it would be answered twice.
        script->m_acted.insert(standing.hwnd);
        script->seen.push_back({caption, boxText(standing.hwnd), defaultButtonOf(standing.hwnd)});
        ::PostMessageW(standing.hwnd, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    }
    script->closeStrays();
    if (script->m_steps.empty()) return;
    Found found{win32ui::wide(script->m_steps.front().caption), &script->m_acted, script->m_steps.front().messageBox};
    ::EnumThreadWindows(::GetCurrentThreadId(), findWindow, reinterpret_cast<LPARAM>(&found));
    if (!found.hwnd) return;
    Step step = std::move(script->m_steps.front());
    // Removed before it acts, because act may pump messages and let tick() run again inside it.
    // The options test does so: its step adds an answer, then clicks OK, and the nested tick must
    // find that answer at the front.
    script->m_steps.pop_front();
    script->m_acted.insert(found.hwnd);
    step.act(found.hwnd);
}

BOOL CALLBACK collectBoxes(HWND hwnd, LPARAM data) {
    wchar_t className[32] = {};
    ::GetClassNameW(hwnd, className, 32);
    if (::IsWindowVisible(hwnd) && std::wstring(className) == L"#32770")
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(hwnd);
    return TRUE;
}

// An unanswered box would keep its modal loop, and the test, waiting for ever. A box first seen
// counts from 0 and is reported and cancelled once the count passes 250, after about 250 * 20 ms =
// 5 s.
void Script::closeStrays() {
    constexpr int kPatience = 250;  // ticks of 20 ms
    std::vector<HWND> boxes;
    ::EnumThreadWindows(::GetCurrentThreadId(), collectBoxes, reinterpret_cast<LPARAM>(&boxes));
    std::erase_if(m_stray,
                  [&](const auto& s) { return std::find(boxes.begin(), boxes.end(), s.first) == boxes.end(); });
    for (HWND box : boxes) {
        if (m_acted.count(box)) continue;
        auto known = std::find_if(m_stray.begin(), m_stray.end(), [box](const auto& s) { return s.first == box; });
        if (known == m_stray.end()) {
            m_stray.emplace_back(box, 0);
        } else if (++known->second > kPatience) {
            ADD_FAILURE() << "a message box that no step answers: " << textOf(box) << ": " << boxText(box);
            m_acted.insert(box);
            ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
    }
}

// ---- Driving ----

std::string textOf(HWND window) {
    // One more than the length, for the null that GetWindowTextW writes; the second resize cuts to
    // the characters really copied.
    std::wstring text(std::size_t(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(std::size_t(::GetWindowTextW(window, text.data(), int(text.size()))));
    return win32ui::narrow(text);
}

int defaultButtonOf(HWND window) {
    for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[16] = {};
        ::GetClassNameW(child, className, 16);
        // The button kinds are numbers, not single flags, hence the mask: BS_AUTOCHECKBOX is 3 and
        // would pass a plain test for the bit of BS_DEFPUSHBUTTON, 1.
        if (::lstrcmpiW(className, L"Button") == 0 &&
            (::GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return ::GetDlgCtrlID(child);
    }
    return 0;
}

std::string boxText(HWND box) {
    // The text of a message box is its static control 0xFFFF.
    return textOf(::GetDlgItem(box, 0xFFFF));
}

// Dispatches for the whole time, even when nothing is waiting, so that timers, and with them a
// Script's steps, get their turn.
void pumpFor(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        (void)win32ui::Window::dispatchPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Posted, not sent, so the keys pass through the message loop as typed ones do. The release sets
// bits 30 and 31: the key was down and is going up.
void pressKey(HWND window, WPARAM key) {
    ::PostMessageW(window, WM_KEYDOWN, key, 1);
    ::PostMessageW(window, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
    (void)win32ui::Window::dispatchPending();
}

// Sends the four messages Windows gives for a double click, at the middle of the row in the list's
// client coordinates.
void doubleClick(HWND list, int row) {
    RECT r{};
    ::SendMessageW(list, LB_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ::SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(list, WM_LBUTTONUP, 0, at);
    ::SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    ::SendMessageW(list, WM_LBUTTONUP, 0, at);
}

// Returns only when the button's handler has run. If that opens a modal box, the Script that
// answers it must be set up before the click.
void click(HWND button) { ::SendMessageW(button, BM_CLICK, 0, 0); }

// Sizes are in twips, 1440 to the inch: at 96 dpi a width of 6135 is 409 pixels. Children for
// which the window holds no planned place are passed over, and at least one must have been
// compared.
void expectLaidOut(const win32ui::Window& window, double clientWidth, double clientHeight) {
    const HWND hwnd = window.hwnd();
    const UINT dpi = win32ui::dpiOf(hwnd);
    RECT client{};
    ::GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, win32ui::twips(clientWidth, dpi)) << textOf(hwnd);
    EXPECT_EQ(client.bottom, win32ui::twips(clientHeight, dpi)) << textOf(hwnd);
    int checked = 0;
    for (HWND child = ::GetWindow(hwnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const win32ui::TwipsRect* rect = window.placed(child);
        if (!rect) continue;
        RECT r{};
        ::GetWindowRect(child, &r);
        ::MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
        SCOPED_TRACE(textOf(hwnd) + ": control " + std::to_string(::GetDlgCtrlID(child)) + " " + textOf(child));
        EXPECT_EQ(r.left, win32ui::twips(rect->left, dpi));
        EXPECT_EQ(r.top, win32ui::twips(rect->top, dpi));
        EXPECT_EQ(r.right - r.left, win32ui::twips(rect->width, dpi));
        wchar_t className[32] = {};
        ::GetClassNameW(child, className, 32);
        if (std::wstring(className) == WC_COMBOBOXW) {
            // A drop-down list's closed box is as high as the system makes it for its font.
            EXPECT_NEAR(r.bottom - r.top, win32ui::twips(rect->height, dpi), 1);
        } else {
            EXPECT_EQ(r.bottom - r.top, win32ui::twips(rect->height, dpi));
        }
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// ---- Pictures ----

std::size_t Picture::count(COLORREF colour) const {
    return std::size_t(std::count(pixels.begin(), pixels.end(), colour));
}

std::size_t Picture::distinctColours() const {
    // A picture that could not be read gives 0 and a blank one 1, so a higher count shows that
    // something was drawn.
    return std::unordered_set<COLORREF>(pixels.begin(), pixels.end()).size();
}

// Copies what the screen shows, so the window is first raised above the others, redrawn and given
// time to paint. If the file cannot be read back in full, the Picture returned has no pixels.
Picture savedPicture(HWND window, const std::string& name) {
    ::SetForegroundWindow(window);
    ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    pumpFor(300);
    RECT client{};
    ::GetClientRect(window, &client);
    POINT origin{0, 0};
    ::ClientToScreen(window, &origin);
    const int w = client.right, h = client.bottom;

    // The screen's pixels of the client area into a 24-bit bottom-up bitmap file.
    const HDC screen = ::GetDC(nullptr);
    const HDC memory = ::CreateCompatibleDC(screen);
    // Made to match the screen: a new memory context holds a monochrome bitmap, and matching that
    // would lose the colours.
    const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, w, h);
    const HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY);
    ::SelectObject(memory, old);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = w;
    info.biHeight = h;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    // Bitmap rows are padded to a multiple of four bytes: 409 pixels take 1227 bytes, rounded up
    // to 1228.
    const int stride = (w * 3 + 3) & ~3;
    std::vector<unsigned char> bits(std::size_t(stride) * std::size_t(h));
    ::GetDIBits(memory, bitmap, 0, UINT(h), bits.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    ::SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    const std::string folder = programBesideTests("pictures");
    ::CreateDirectoryW(platform::win::toWide(folder).c_str(), nullptr);
    const std::wstring file = platform::win::toWide(folder + "\\" + name + ".bmp");
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof info;
    header.bfSize = DWORD(header.bfOffBits + bits.size());
    {
        // The block ends this handle's life before the file is opened again below; that open
        // shares reading only and would fail beside a handle with write access.
        platform::win::Handle out(
            ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        ::WriteFile(out.get(), &header, sizeof header, &written, nullptr);
        ::WriteFile(out.get(), &info, sizeof info, &written, nullptr);
        ::WriteFile(out.get(), bits.data(), DWORD(bits.size()), &written, nullptr);
    }

    // Read back from the file, as a viewer would.
    Picture picture;
    platform::win::Handle in(
        ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    BITMAPFILEHEADER readHeader{};
    BITMAPINFOHEADER readInfo{};
    DWORD read = 0;
    if (!::ReadFile(in.get(), &readHeader, sizeof readHeader, &read, nullptr) || read != sizeof readHeader ||
        readHeader.bfType != 0x4D42)
        return picture;
    if (!::ReadFile(in.get(), &readInfo, sizeof readInfo, &read, nullptr) || readInfo.biBitCount != 24) return picture;
    const int rw = readInfo.biWidth, rh = std::abs(readInfo.biHeight);
    const int rstride = (rw * 3 + 3) & ~3;
    std::vector<unsigned char> data(std::size_t(rstride) * std::size_t(rh));
    ::SetFilePointer(in.get(), LONG(readHeader.bfOffBits), nullptr, FILE_BEGIN);
    if (!::ReadFile(in.get(), data.data(), DWORD(data.size()), &read, nullptr) || read != data.size()) return picture;
    picture.width = rw;
    picture.height = rh;
    picture.pixels.resize(std::size_t(rw) * std::size_t(rh));
    for (int y = 0; y < rh; ++y) {
        // A positive height means the bottom row comes first: with 400 rows, y = 0 reads row 399.
        // Picture keeps the top row first either way.
        const unsigned char* row = data.data() + std::size_t(readInfo.biHeight > 0 ? rh - 1 - y : y) * rstride;
        for (int x = 0; x < rw; ++x)
            picture.pixels[std::size_t(y) * rw + x] = RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
    }
    return picture;
}

// ---- WindowTest ----

void WindowTest::SetUp() {
    if (!windowsUnavailable().empty()) GTEST_SKIP() << windowsUnavailable();
    WinDriveTest::SetUp();
    // A skip or fatal failure in the base class's SetUp() only returns from that function, so it
    // has to be looked for here.
    if (IsSkipped() || HasFatalFailure()) return;
    m_store = std::make_unique<platform::SettingsStore>(kTestStore);
    ASSERT_TRUE(m_store->removeAll());
    m_processes = std::make_unique<adapters::SystemProcessStarter>();
    m_clock = std::make_unique<adapters::SystemClock>();
}

void WindowTest::TearDown() {
    win32ui::HelpWindow::unload();
    // The main window works on m_state, the store and the services, so it goes before any of them
    // is cleaned up; the pumping then handles messages still queued.
    m_main.reset();
    pumpFor(50);
    // TearDown() runs after a skipped SetUp() too, when there is no store yet.
    if (m_store) {
        EXPECT_TRUE(m_store->removeAll());
    }
    WinDriveTest::TearDown();
}

// Reads through m_processes and m_clock, so it may be called only after SetUp() has made them.
Services WindowTest::services() { return Services{m_prompts, m_progress, m_pointer, m_events, *m_processes, *m_clock}; }

// Built on the first call and kept until TearDown(), so a test can prepare the store and m_state
// before it. EXPECT is used since ASSERT cannot return from a function with a result.
win32ui::MainWindow& WindowTest::mainWindow() {
    if (!m_main) {
        m_main = std::make_unique<win32ui::MainWindow>(m_state, *m_store, services());
        EXPECT_TRUE(m_main->build());
        m_prompts.setMainWindow(m_main->hwnd());
        ::ShowWindow(m_main->hwnd(), SW_SHOW);
        pumpFor(50);
    }
    return *m_main;
}

}  // namespace kavrel::test
