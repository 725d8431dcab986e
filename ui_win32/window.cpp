// SPDX-License-Identifier: GPL-3.0-or-later
// Top-level windows in twips, their controls, modal display and the message routing.
#include "ui_win32/window.h"

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "platform/settings_store.h"
#include "platform/windows/wide.h"
#include "ui_model/twips.h"
#include "ui_win32/pointer.h"

namespace kavrel::win32ui {

namespace {

// A push button (not a check box or a frame) that can take a click.
bool isPushButton(HWND hwnd) {
    wchar_t name[16] = {};
    ::GetClassNameW(hwnd, name, 16);
    if (::lstrcmpiW(name, WC_BUTTONW) != 0) return false;
    const LONG_PTR type = ::GetWindowLongPtrW(hwnd, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

bool isComboBox(const wchar_t* className) { return ::lstrcmpiW(className, WC_COMBOBOXW) == 0; }

// The rows a drop-down list shows when it is open.
constexpr int kDroppedRows = 8;

// A combo box placed: its closed box is as high as its measure (the selection field and the frame
// that the system draws in its own thickness: the field's height is set, and set again by what is
// off), and the height it is given holds its list.
void placeComboBox(HWND combo, int left, int top, int width, int height, BOOL repaint) {
    int field = height - 6;
    for (int pass = 0; pass < 3; ++pass) {
        ::SendMessageW(combo, CB_SETITEMHEIGHT, WPARAM(-1), field);
        ::MoveWindow(combo, left, top, width, height * (kDroppedRows + 1), repaint);
        RECT r{};
        ::GetWindowRect(combo, &r);
        const int off = (r.bottom - r.top) - height;
        if (off == 0) return;
        field -= off;
    }
}

std::vector<Window*> g_modals;

}  // namespace

std::wstring wide(std::string_view text) { return platform::win::toWide(text); }

std::string narrow(std::wstring_view text) { return platform::win::fromWide(text); }

std::wstring shown(std::string_view text) {
    std::wstring out;
    const std::wstring in = wide(text);
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == L'\r') {
            out += L"\r\n";
            if (i + 1 < in.size() && in[i + 1] == L'\n') ++i;
        } else if (in[i] == L'\n') {
            out += L"\r\n";
        } else {
            out += in[i];
        }
    }
    return out;
}

UINT dpiOf(HWND window) {
    const UINT dpi = window ? ::GetDpiForWindow(window) : ::GetDpiForSystem();
    return dpi ? dpi : 96;
}

int twips(double value, UINT dpi) { return ui_model::twipsToPixels(value, double(dpi)); }

HFONT windowFont(UINT dpi, bool bold) {
    static std::map<std::pair<UINT, bool>, HFONT> fonts;
    HFONT& font = fonts[{dpi, bold}];
    if (!font) {
        const std::wstring face = wide(ui_model::kFontName);
        font = ::CreateFontW(-ui_model::fontPixels(double(dpi)), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                             FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_SWISS, face.c_str());
    }
    return font;
}

HFONT fittingFont(HDC dc, const std::wstring& text, int width, UINT dpi, bool bold) {
    static std::map<std::tuple<UINT, bool, int>, HFONT> narrowed;
    auto fits = [&](HFONT font) {
        const HGDIOBJ old = ::SelectObject(dc, font);
        SIZE size{};
        ::GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
        ::SelectObject(dc, old);
        return size.cx <= width;
    };
    HFONT font = windowFont(dpi, bold);
    if (fits(font)) return font;
    LOGFONTW shape{};
    ::GetObjectW(font, sizeof shape, &shape);
    const HGDIOBJ old = ::SelectObject(dc, font);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, old);
    for (int stretch = 95; stretch >= 75; stretch -= 5) {
        HFONT& narrower = narrowed[{dpi, bold, stretch}];
        if (!narrower) {
            LOGFONTW n = shape;
            n.lfWidth = std::max<LONG>(1, metrics.tmAveCharWidth * stretch / 100);
            narrower = ::CreateFontIndirectW(&n);
        }
        if (fits(narrower) || stretch == 75) return narrower;
    }
    return font;
}

const wchar_t* windowClass() {
    static const wchar_t* const name = [] {
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.style = CS_DBLCLKS;
        c.lpfnWndProc = ::DefWindowProcW;
        c.hInstance = ::GetModuleHandleW(nullptr);
        // The program's own icon when its resources hold one.
        c.hIcon = ::LoadIconW(c.hInstance, MAKEINTRESOURCEW(1));
        if (!c.hIcon) c.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
        c.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        c.lpszClassName = L"KavrelWindow";
        ::RegisterClassExW(&c);
        return L"KavrelWindow";
    }();
    return name;
}

void initialiseWindows() {
    // Per-monitor awareness: every window is laid out in twips at the DPI of its screen.
    if (!::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
        (void)::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);  // may be set already
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    (void)windowClass();
}

// ---- Window ----

Window::~Window() {
    if (m_hwnd) {
        ::SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        ::SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(::DefWindowProcW));
        ::DestroyWindow(m_hwnd);
    }
}

Window* Window::of(HWND hwnd) {
    if (!hwnd) return nullptr;
    const HWND root = ::GetAncestor(hwnd, GA_ROOT);
    if (!root || ::GetWindowLongPtrW(root, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&Window::proc)) return nullptr;
    return reinterpret_cast<Window*>(::GetWindowLongPtrW(root, GWLP_USERDATA));
}

const TwipsRect* Window::placed(HWND control) const {
    for (const Control& c : m_controls)
        if (c.hwnd == control) return &c.rect;
    return nullptr;
}

bool Window::create(const std::wstring& caption, DWORD style, DWORD exStyle, HWND owner, double clientWidth,
                    double clientHeight, HMENU menu) {
    m_clientWidth = clientWidth;
    m_clientHeight = clientHeight;
    const UINT dpi = dpiOf(owner);
    RECT r{0, 0, twips(clientWidth, dpi), twips(clientHeight, dpi)};
    ::AdjustWindowRectExForDpi(&r, style, menu != nullptr, exStyle, dpi);
    const HWND hwnd =
        ::CreateWindowExW(exStyle, windowClass(), caption.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                          r.right - r.left, r.bottom - r.top, owner, menu, ::GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) return false;
    m_hwnd = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Window::proc));
    sizeClient(openingPixels());
    centre();
    return true;
}

HWND Window::add(const wchar_t* className, const std::wstring& text, DWORD style, int id, TwipsRect rect, DWORD exStyle,
                 Frame frame) {
    rect.left += frame.left;
    rect.top += frame.top;
    const HWND control =
        ::CreateWindowExW(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, m_hwnd,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
    if (!control) return nullptr;
    m_controls.push_back({control, rect});
    const UINT dpi = dpiOf(m_hwnd);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont(dpi, m_bold)), FALSE);
    place(m_controls.back(), dpi, grownBy(), FALSE);
    return control;
}

void Window::place(const Control& c, UINT dpi, SIZE grown, BOOL repaint) {
    // Each measure in pixels as it is at the opening size, then the growth.
    const ui_model::Rect r = ui_model::grown(
        {twips(c.rect.left, dpi), twips(c.rect.top, dpi), twips(c.rect.width, dpi), twips(c.rect.height, dpi)},
        c.growth, int(grown.cx), int(grown.cy));
    wchar_t name[32] = {};
    ::GetClassNameW(c.hwnd, name, 32);
    if (isComboBox(name)) {
        placeComboBox(c.hwnd, r.left, r.top, r.width, r.height, repaint);
    } else {
        ::MoveWindow(c.hwnd, r.left, r.top, r.width, r.height, repaint);
    }
}

void Window::placeControls() {
    const UINT dpi = dpiOf(m_hwnd);
    const SIZE grown = grownBy();
    for (const Control& c : m_controls) place(c, dpi, grown, TRUE);
}

void Window::layout() {
    const UINT dpi = dpiOf(m_hwnd);
    for (const Control& c : m_controls)
        ::SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont(dpi, m_bold)), FALSE);
    // A window that may be larger keeps its size, down to the opening size at the new DPI.
    SIZE size = openingPixels();
    if (m_sizeStore) {
        RECT client{};
        ::GetClientRect(m_hwnd, &client);
        size = {std::max(size.cx, client.right), std::max(size.cy, client.bottom)};
    }
    placeControls();
    sizeClient(size);
    ::InvalidateRect(m_hwnd, nullptr, TRUE);
}

SIZE Window::openingPixels() const {
    const UINT dpi = dpiOf(m_hwnd);
    return {twips(m_clientWidth, dpi), twips(m_clientHeight, dpi)};
}

SIZE Window::grownBy() const {
    if (!m_sizeStore || !m_hwnd) return {0, 0};
    RECT client{};
    ::GetClientRect(m_hwnd, &client);
    const SIZE opening = openingPixels();
    return {std::max(0L, client.right - opening.cx), std::max(0L, client.bottom - opening.cy)};
}

void Window::follow(HWND control, ui_model::Growth growth) {
    for (Control& c : m_controls) {
        if (c.hwnd != control) continue;
        c.growth = growth;
        place(c, dpiOf(m_hwnd), grownBy(), TRUE);
    }
}

void Window::makeResizable(platform::SettingsStore& store, const char* key) {
    m_sizeStore = &store;
    m_sizeKey = key;
    const SIZE opening = openingPixels();
    const ui_model::Size kept =
        ui_model::sizeToOpen(store.value(ui_model::kWindowSizeSection, key, ""), {opening.cx, opening.cy});
    if (kept.width == opening.cx && kept.height == opening.cy) return;
    sizeClient({kept.width, kept.height});
    placeControls();
    centre();
}

void Window::keepSize() {
    if (!m_sizeStore || !m_hwnd) return;
    RECT client{};
    ::GetClientRect(m_hwnd, &client);
    SIZE size{client.right, client.bottom};
    if (::IsZoomed(m_hwnd) || ::IsIconic(m_hwnd)) {
        // The size it has when it is neither maximised nor minimised: its outer size then, less the
        // frame the system puts around the client area of a window of its styles.
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        RECT frame{0, 0, 0, 0};
        const UINT dpi = dpiOf(m_hwnd);
        if (!::GetWindowPlacement(m_hwnd, &placement) ||
            !::AdjustWindowRectExForDpi(&frame, DWORD(::GetWindowLongPtrW(m_hwnd, GWL_STYLE)) & ~WS_MAXIMIZE,
                                        ::GetMenu(m_hwnd) != nullptr, DWORD(::GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE)),
                                        dpi))
            return;
        const RECT& normal = placement.rcNormalPosition;
        size = {(normal.right - normal.left) - (frame.right - frame.left),
                (normal.bottom - normal.top) - (frame.bottom - frame.top)};
    }
    const SIZE opening = openingPixels();
    const ui_model::Size now{int(size.cx), int(size.cy)};
    if (ui_model::sizeToOpen(m_sizeStore->value(ui_model::kWindowSizeSection, m_sizeKey, ""),
                             {opening.cx, opening.cy}) == now)
        return;
    // A store that refuses it is not worth a message: the next opening takes the opening size.
    (void)m_sizeStore->setValue(ui_model::kWindowSizeSection, m_sizeKey, ui_model::sizeText(now));
}

void Window::sizeClient(SIZE size) {
    const int width = int(size.cx);
    const int height = int(size.cy);
    // The frame the system (or a window manager) puts around the client area, as it is.
    for (int pass = 0; pass < 2; ++pass) {
        RECT client{}, outer{};
        ::GetClientRect(m_hwnd, &client);
        ::GetWindowRect(m_hwnd, &outer);
        const int dw = width - (client.right - client.left);
        const int dh = height - (client.bottom - client.top);
        if (dw == 0 && dh == 0) return;
        ::SetWindowPos(m_hwnd, nullptr, 0, 0, outer.right - outer.left + dw, outer.bottom - outer.top + dh,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void Window::centre() {
    RECT outer{};
    ::GetWindowRect(m_hwnd, &outer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& screen = monitor.rcMonitor;
    const ui_model::Point origin =
        ui_model::centredOrigin(screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top,
                                outer.right - outer.left, outer.bottom - outer.top);
    ::SetWindowPos(m_hwnd, nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Window* Window::topModal() { return g_modals.empty() ? nullptr : g_modals.back(); }

int Window::runModal(HWND owner) {
    m_modal = true;
    g_modals.push_back(this);
    if (owner) ::EnableWindow(owner, FALSE);
    ::ShowWindow(m_hwnd, SW_SHOW);
    if (HWND focus = firstFocus()) ::SetFocus(focus);
    MSG msg;
    bool quit = false;
    while (m_modal) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            quit = got == 0;
            break;
        }
        route(msg);
    }
    m_modal = false;
    std::erase(g_modals, this);
    // The owner takes the activation back before this window goes, so that no other program's
    // window comes to the front.
    if (owner) {
        ::EnableWindow(owner, TRUE);
        ::SetActiveWindow(owner);
    }
    if (m_hwnd) ::DestroyWindow(m_hwnd);
    if (quit) ::PostQuitMessage(int(msg.wParam));
    return m_result;
}

void Window::endModal(int result) {
    m_result = result;
    m_modal = false;
    ::PostMessageW(m_hwnd, WM_NULL, 0, 0);
}

void Window::cancel() {
    if (m_modal)
        endModal(IDCANCEL);
    else
        ::DestroyWindow(m_hwnd);
}

void Window::route(MSG& msg) {
    const HWND root = msg.hwnd ? ::GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (Window* window = of(root)) {
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_F1 && window->helpKey()) return;
        // Enter presses the focused button, as Space does; elsewhere it goes to the default button
        // when the window has one, and otherwise to the focused control.
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) {
            const HWND focus = ::GetFocus();
            if (focus && ::IsChild(root, focus) && isPushButton(focus)) {
                if (::IsWindowEnabled(focus)) ::SendMessageW(focus, BM_CLICK, 0, 0);
                return;
            }
        }
        if (::IsDialogMessageW(root, &msg)) return;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
}

bool Window::dispatchPending() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(int(msg.wParam));
            return false;
        }
        route(msg);
    }
    return true;
}

LRESULT CALLBACK Window::proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* window = reinterpret_cast<Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!window) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        window->m_hwnd = nullptr;
        window->m_modal = false;
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return window->handle(message, wParam, lParam);
}

LRESULT Window::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDCANCEL) {
            cancel();
            return 0;
        }
        // Enter with the focus on no button: the default button, when there is one.
        if (id == IDOK && lParam == 0 && m_defaultId != IDOK) {
            if (m_defaultId && ::IsWindowEnabled(item(m_defaultId)))
                command(m_defaultId, BN_CLICKED, item(m_defaultId));
            return 0;
        }
        command(id, HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    }
    case DM_GETDEFID: return m_defaultId ? MAKELRESULT(m_defaultId, DC_HASDEFID) : 0;
    case WM_NEXTDLGCTL: {
        // What the dialog keys ask of a window that is no dialog: the access key of a label goes
        // to the control after it; an edit field's text is selected when it takes the focus so.
        const HWND target =
            LOWORD(lParam) ? reinterpret_cast<HWND>(wParam) : ::GetNextDlgTabItem(m_hwnd, ::GetFocus(), wParam != 0);
        if (!target) return 0;
        ::SetFocus(target);
        if (::SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) ::SendMessageW(target, EM_SETSEL, 0, -1);
        return 0;
    }
    case WM_ACTIVATE:
        // The focused control is kept while another window is active (a message box), and has the
        // focus again when this one is.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = ::GetFocus();
            if (focus && ::IsChild(m_hwnd, focus)) m_focus = focus;
        } else if (m_focus && ::IsWindow(m_focus) && ::IsChild(m_hwnd, m_focus)) {
            ::SetFocus(m_focus);
            return 0;
        }
        break;
    case kMsgListKey: listKey(reinterpret_cast<HWND>(lParam), int(wParam)); return 0;
    case WM_CLOSE: closeRequested(); return 0;
    case WM_DESTROY:
        keepSize();
        destroyed();
        return 0;
    case WM_SIZE:
        if (m_sizeStore && wParam != SIZE_MINIMIZED) {
            placeControls();
            ::InvalidateRect(m_hwnd, nullptr, TRUE);
        }
        break;
    case WM_GETMINMAXINFO:
        // The opening size is the least, with the frame the window has.
        if (m_sizeStore && !::IsIconic(m_hwnd)) {
            RECT client{}, outer{};
            ::GetClientRect(m_hwnd, &client);
            ::GetWindowRect(m_hwnd, &outer);
            const SIZE opening = openingPixels();
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize = {opening.cx + (outer.right - outer.left) - client.right,
                                    opening.cy + (outer.bottom - outer.top) - client.bottom};
            return 0;
        }
        break;
    case WM_SETCURSOR:
        if (hourglassShown()) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        break;
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(m_hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        layout();
        return 0;
    }
    default: break;
    }
    return ::DefWindowProcW(m_hwnd, message, wParam, lParam);
}

}  // namespace kavrel::win32ui
