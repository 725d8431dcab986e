// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes, the input box and the progress window.
#include "ui_win32/prompts.h"

#include <commctrl.h>

#include "ui_model/window_texts.h"
#include "ui_win32/controls.h"

namespace kavrel::win32ui {

namespace {

// Puts the tool's questions to the user and shows the progress of a scan. Win32Prompts turns its
// arguments into message box flags, or runs an InputBox modally and returns its text. ReduBox is
// not modal: the scan calls show(), then reports through folderListed() and setFolder(), and
// setFolder() also handles pending messages, so a press of Stop is noticed between folders.
// Stopping is a flag that the scan has to ask for with stopRequested().
std::wstring titleOrApp(const std::string& title) { return wide(title.empty() ? std::string(kAppTitle) : title); }

}  // namespace

HWND Win32Prompts::owner() const {
    // A prompt over the main window while a dialog is open would leave that dialog usable, so the
    // top modal window comes first.
    if (Window* modal = Window::topModal()) return modal->hwnd();
    return m_main && ::IsWindow(m_main) ? m_main : nullptr;
}

Answer Win32Prompts::message(const std::string& text, const std::string& title, Buttons buttons, Icon icon,
                             int defaultButton) {
    UINT flags = MB_SETFOREGROUND;
    switch (buttons) {
    case Buttons::Ok: flags |= MB_OK; break;
    case Buttons::OkCancel: flags |= MB_OKCANCEL; break;
    case Buttons::YesNo: flags |= MB_YESNO; break;
    }
    switch (icon) {
    case Icon::Information: flags |= MB_ICONINFORMATION; break;
    case Icon::Question: flags |= MB_ICONQUESTION; break;
    case Icon::Warning: flags |= MB_ICONWARNING; break;
    case Icon::None: break;
    }
    // A box with OK alone has no second button to make the default.
    if (defaultButton == 2 && buttons != Buttons::Ok) flags |= MB_DEFBUTTON2;
    const HWND over = owner();
    // Without an owner no window would be disabled; this flag disables the thread's top-level
    // windows instead.
    if (!over) flags |= MB_TASKMODAL;
    const int pressed = ::MessageBoxW(over, shown(text).c_str(), titleOrApp(title).c_str(), flags);
    switch (pressed) {
    case IDOK: return Answer::Ok;
    case IDYES: return Answer::Yes;
    case IDNO: return Answer::No;
    // Reached by Cancel, Esc or a failed call, which returns 0. A box with OK alone never answers
    // Cancel, so its callers need not expect it.
    default: return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
    }
}

std::string Win32Prompts::input(const std::string& prompt, const std::string& title) {
    InputBox box;
    const HWND over = owner();
    // A window that cannot be built gives the same empty text as Cancel, and so does OK on an
    // empty field; callers cannot tell these apart.
    if (!box.build(prompt, title, over)) return {};
    if (box.runModal(over) != IDOK) return {};
    return box.text();
}

// ---- InputBox ----

bool InputBox::build(const std::string& prompt, const std::string& title, HWND owner) {
    if (!create(titleOrApp(title), WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME, owner, 5040, 1500))
        return false;
    add(WC_STATICW, shown(prompt), SS_LEFT | SS_NOPREFIX, kPromptId, {120, 120, 4800, 480});
    add(WC_EDITW, L"", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, kTextId, {120, 660, 4800, 312});
    add(WC_BUTTONW, L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, {2520, 1080, 1092, 312});
    add(WC_BUTTONW, L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, {3720, 1080, 1092, 312});
    setDefaultButton(IDOK);
    return true;
}

void InputBox::command(int id, int, HWND) {
    if (id != IDOK) return;
    const HWND field = item(kTextId);
    // The extra place is for the terminating null, which the call writes but does not count: for
    // "ab" the buffer has 3 places, 2 is returned, and the resize cuts the null off.
    std::wstring typed(std::size_t(::GetWindowTextLengthW(field)) + 1, L'\0');
    typed.resize(std::size_t(::GetWindowTextW(field, typed.data(), int(typed.size()))));
    m_text = narrow(typed);
    endModal(IDOK);
}

// ---- ReduBox ----

void ReduBox::show() {
    // A window left from an earlier scan is destroyed first, so there is never more than one.
    unload();
    if (!create(wide(kCaption), WS_POPUP | WS_CAPTION, 0, m_owner, 4695, 1395)) return;
    add(WC_STATICW, L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_PATHELLIPSIS | SS_CENTERIMAGE | WS_BORDER, kLabelId,
        {240, 360, 4215, 255});
    add(WC_STATICW, wide(ui_model::progressCountText(0, 0)), SS_LEFTNOWORDWRAP | SS_NOPREFIX, kCountId,
        {240, 780, 2975, 255});
    // Pressed by a click or Esc: a key typed for another window (Space, Enter) does not stop the scan.
    const HWND stop = add(WC_BUTTONW, L"Stop", BS_PUSHBUTTON, kStopId, {3360, 750, 1095, 312});
    addTip(hwnd(), stop, L"Stop the operation (Esc): what was stored before is kept");
    m_stop = false;
    m_folders = m_entries = 0;
    // With m_draws at 0 the first folder skips the time check in setFolder().
    m_drawn.clear();
    m_drawnAt = 0;
    m_draws = 0;
    ::ShowWindow(hwnd(), SW_SHOWNOACTIVATE);
    ::UpdateWindow(hwnd());
}

void ReduBox::setFolder(const std::string& folder) {
    // Reports that come before show() or after unload() are ignored.
    if (!hwnd()) return;
    const HWND label = item(kLabelId);
    ::SetWindowTextW(label, wide(folder).c_str());
    const std::uint64_t now = ::GetTickCount64();
    // Integer division makes the limit 16 ms: after a drawing at 5000, a folder at 5010 returns
    // here and one at 5016 is drawn. A folder that returns here also leaves the count and the
    // pending messages for later.
    if (m_draws > 0 && now - m_drawnAt < 1000 / 60) return;  // drawn by a later folder
    ::RedrawWindow(label, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const HWND count = item(kCountId);
    ::SetWindowTextW(count, wide(ui_model::progressCountText(m_folders, m_entries)).c_str());
    ::RedrawWindow(count, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    m_drawn = folder;
    m_drawnAt = now;
    ++m_draws;
    // The thread's messages: the system's own (painting), so that the desktop does not take the
    // window for a hung one, and the user's, for Stop; the main window's guard drops what goes
    // anywhere else.
    (void)Window::dispatchPending();
}

void ReduBox::folderListed(std::size_t entries) {
    // Only counts; the new figures appear at the next drawing in setFolder().
    ++m_folders;
    m_entries += entries;
}

void ReduBox::requestStop() {
    // Set even when there is no window, so a stop can be asked for without the button.
    m_stop = true;
    if (hwnd()) {
        ::SetWindowTextW(item(kStopId), L"Stopping");
        ::EnableWindow(item(kStopId), FALSE);
    }
}

void ReduBox::command(int id, int code, HWND) {
    if (id == kStopId && code == BN_CLICKED) requestStop();
}

void ReduBox::unload() {
    // The flag, counts and drawn text stay as they are, so they can still be read after the window
    // has gone; show() resets them.
    if (hwnd()) ::DestroyWindow(hwnd());
}

}  // namespace kavrel::win32ui
