// SPDX-License-Identifier: GPL-3.0-or-later
// The hourglass, the event pump and the input guard.
#include "ui_win32/pointer.h"

#include "ui_model/input_rules.h"
#include "ui_win32/window.h"

namespace kavrel::win32ui {

namespace {

// Counts the hourglass requests of all HourglassPointer objects, and filters the thread's input
// through a message hook that lives from InputGuard's constructor to its destructor. A message
// taken from the queue meanwhile passes through dropInput(), which sorts it with inputKind() and
// blanks it when the input rule refuses it. The counter, the hook handle and the draining flag are
// globals, since the hook procedure gets no object to work on.
int g_hourglass = 0;
HHOOK g_hook = nullptr;
bool g_draining = false;

using ui_model::InputKind;

InputKind inputKind(UINT message) {
    // The range holds the character and system key messages too, not just presses and releases.
    if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return InputKind::Key;
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
    case WM_XBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONUP:
    case WM_NCMBUTTONDBLCLK: return InputKind::MouseButton;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: return InputKind::Wheel;
    case WM_CONTEXTMENU: return InputKind::ContextMenu;
    case WM_TOUCH: return InputKind::Touch;
    case WM_POINTERDOWN:
    case WM_POINTERUP: return InputKind::Tablet;
    case WM_DROPFILES: return InputKind::Drop;
    // Mouse movement, painting and timers end here, and the hook leaves them as they are.
    default: return InputKind::None;
    }
}

// A window of the tool that stays deaf while an operation runs.
bool deafWindow(HWND hwnd) {
    const Window* window = Window::of(hwnd);
    return window && window->modeless();
}

LRESULT CALLBACK dropInput(int code, WPARAM wParam, LPARAM lParam) {
    // A peek that leaves the message in the queue is passed over: the same message comes again
    // when it is removed.
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        const InputKind kind = inputKind(msg->message);
        // This kind of hook cannot withhold a message, only alter it; as WM_NULL it still arrives
        // but has no effect.
        if (kind != InputKind::None && ui_model::dropsInput(kind, !deafWindow(msg->hwnd), g_draining))
            msg->message = WM_NULL;
    }
    return ::CallNextHookEx(g_hook, code, wParam, lParam);
}

}  // namespace

bool hourglassShown() { return g_hourglass > 0; }

HourglassPointer::~HourglassPointer() {
    while (m_set > 0) setNormal();
}

void HourglassPointer::setHourglass() {
    ++m_set;
    ++g_hourglass;
    ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
}

void HourglassPointer::setNormal() {
    // Keeps this object from using up a count that another one holds.
    if (m_set == 0) return;
    --m_set;
    // With two objects set once each, the first call leaves 1 and the hourglass stays; the second
    // reaches 0 and brings back the arrow.
    if (--g_hourglass == 0) ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
}

void Win32EventPump::dispatchPending() { (void)Window::dispatchPending(); }

InputGuard::InputGuard() {
    g_draining = false;
    // The thread id confines the hook to this thread, so no module handle is needed.
    g_hook = ::SetWindowsHookExW(WH_GETMESSAGE, dropInput, nullptr, ::GetCurrentThreadId());
}

InputGuard::~InputGuard() {
    // The input given while the thread was busy goes, wherever it was going.
    g_draining = true;
    MSG msg;
    // The loop bodies are empty because removal is enough: what is taken here is never dispatched.
    while (::PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    while (::PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    }
    while (::PeekMessageW(&msg, nullptr, WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK, PM_REMOVE)) {
    }
    g_draining = false;
    if (g_hook) ::UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
}

}  // namespace kavrel::win32ui
