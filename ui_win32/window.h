// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces every Win32 window of the tool is made of: a top-level window of the tool's own class
// whose client area is given in twips at the window's DPI, controls placed in twips (inside a frame
// relative to it) and laid out again when the DPI changes, the windows' font, centring on the
// screen, modal display over an owner, and the routing of the thread's messages (the dialog keys,
// Enter on a focused button, F1).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "ui_model/window_growth.h"

namespace kavrel::platform {
class SettingsStore;
}

namespace kavrel::win32ui {

// UTF-8 of the engine (names in its form) to and from the system's UTF-16, without loss.
std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);
// A text of the engine for a window: CR and CR LF become the line break the system draws.
std::wstring shown(std::string_view text);

// The DPI of a window (the system's before it exists).
UINT dpiOf(HWND window);
int twips(double value, UINT dpi);

// The windows' font, "MS Sans Serif" 8.25 pt, regular or bold, at a DPI; kept for the whole run.
HFONT windowFont(UINT dpi, bool bold = false);
// Where the system's face for "MS Sans Serif" is wider than the original, a fixed text may not fit
// its fixed place: the windows' font narrowed (its width, down to 75 % in steps of 5) until text
// fits width on dc; the font itself when it fits as it is or nothing narrower does.
HFONT fittingFont(HDC dc, const std::wstring& text, int width, UINT dpi, bool bold = false);

// A control's measures in twips, relative to the client area (a frame's left and top added).
struct TwipsRect {
    double left = 0, top = 0, width = 0, height = 0;
};

// A frame's origin: its controls are given relative to it.
struct Frame {
    double left = 0, top = 0;
};

// The messages the tool's controls send to their window.
inline constexpr UINT kMsgListKey = WM_APP + 1;  // wParam: Windows key code; lParam: the list

class Window {
public:
    Window() = default;
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND hwnd() const { return m_hwnd; }
    // The control made with this id.
    HWND item(int id) const { return ::GetDlgItem(m_hwnd, id); }
    // The measures a control was given, in twips of the client area.
    const TwipsRect* placed(HWND control) const;

    // Modeless windows are deaf while an operation runs (the main and help windows); modal ones
    // opened meanwhile are not.
    bool modeless() const { return m_modeless; }

    // Shows the window modally over owner (disabled meanwhile) and returns when endModal() was
    // called, with its result. The window is destroyed then.
    int runModal(HWND owner);
    void endModal(int result);
    bool inModal() const { return m_modal; }
    // How much larger than its opening size the client area is now, in pixels (none for a window
    // that cannot be made larger).
    SIZE grownBy() const;

    // The modal window shown last that is still shown, nullptr for none.
    static Window* topModal();

    // The tool's window that hwnd is or belongs to, nullptr for another.
    static Window* of(HWND hwnd);

    // What the thread's message loops do with one message: the keys of the window it belongs to
    // (Tab, Esc, access keys, Enter), F1 for the main window; the rest is dispatched.
    static void route(MSG& msg);
    // Handles every pending message once, as route() does, and returns. False when WM_QUIT came
    // (it is posted again for the loop that waits for it).
    static bool dispatchPending();

protected:
    // Makes the window: caption, styles, the client area in twips (with the menu when given),
    // centred on its screen. False when the system refused.
    bool create(const std::wstring& caption, DWORD style, DWORD exStyle, HWND owner, double clientWidth,
                double clientHeight, HMENU menu = nullptr);
    // Makes a control and remembers its place; with the font of the window.
    HWND add(const wchar_t* className, const std::wstring& text, DWORD style, int id, TwipsRect rect, DWORD exStyle = 0,
             Frame frame = {});
    // Lays every control out again at the window's DPI, and the client area with them.
    void layout();
    // How a control made by add() follows the growth of the client area beyond its opening size.
    void follow(HWND control, ui_model::Growth growth);
    // Makes the window one that the user may make larger than its opening size, which is the least
    // (the style given to create() holds the sizing border and the maximise box): the controls
    // follow the growth as follow() says, and the client size is kept under Windows/<key> in store
    // when the window goes (its size before it was maximised; nothing when it is the size it would
    // open at anyway), to open at the next time. Call once, after the controls are made.
    void makeResizable(platform::SettingsStore& store, const char* key);
    // Moves the window to the centre of its screen, with its outer size.
    void centre();
    void setBold(bool bold) { m_bold = bold; }
    void setModeless(bool modeless) { m_modeless = modeless; }
    // The id of the default button, pressed by Enter when the focus is on no button; 0 for none.
    void setDefaultButton(int id) { m_defaultId = id; }

    // The window's messages; the default handles the common ones and then DefWindowProc.
    virtual LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_COMMAND from a control or a menu item, with its notification code.
    virtual void command(int /*id*/, int /*code*/, HWND /*control*/) {}
    // A key that went down in one of the tool's lists (kMsgListKey).
    virtual void listKey(HWND /*list*/, int /*keyCode*/) {}
    // Esc and IDCANCEL. The default destroys the window, or ends its modal display.
    virtual void cancel();
    // The close box, the system menu's Close, Alt+F4. The default is cancel().
    virtual void closeRequested() { cancel(); }
    // The window is about to go (WM_DESTROY).
    virtual void destroyed() {}
    // Where the keyboard focus goes when the window is shown.
    virtual HWND firstFocus() const { return nullptr; }
    // The F1 key of the window; the default does nothing.
    virtual bool helpKey() { return false; }

    HWND m_hwnd = nullptr;
    double m_clientWidth = 0, m_clientHeight = 0;

private:
    struct Control {
        HWND hwnd;
        TwipsRect rect;
        ui_model::Growth growth{};
    };
    static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    SIZE openingPixels() const;
    void sizeClient(SIZE size);
    void place(const Control& control, UINT dpi, SIZE grown, BOOL repaint);
    void placeControls();
    void keepSize();
    std::vector<Control> m_controls;
    bool m_bold = false;
    bool m_modeless = false;
    bool m_modal = false;
    int m_result = 0;
    int m_defaultId = 0;
    HWND m_focus = nullptr;                          // the focused control while the window is not active
    platform::SettingsStore* m_sizeStore = nullptr;  // where a resizable window keeps its size
    const char* m_sizeKey = nullptr;
};

// The window class of the tool's windows (registered once).
const wchar_t* windowClass();

// Call once at the start: per-monitor DPI awareness and the common controls.
void initialiseWindows();

}  // namespace kavrel::win32ui
