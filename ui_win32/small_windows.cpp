// SPDX-License-Identifier: GPL-3.0-or-later
// The help and about windows.
#include "ui_win32/small_windows.h"

#include <commctrl.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "kavrel_about_bitmap.h"
#include "kavrel_version.h"
#include "ui_model/twips.h"
#include "ui_model/window_texts.h"

namespace kavrel::win32ui {

namespace {

// Shows the help window, of which one is kept here and reused, and the about window, which lives
// on the stack of showAbout() while it runs modally. Closing the help window destroys its system
// window but not its object, so both g_help and its hwnd() are tested before use. The about window
// draws itself from a bitmap held in the program, copied once into aligned memory, with three
// lines of text over it.
std::unique_ptr<HelpWindow> g_help;

// The picture's header, colours and pixels, copied out of the bitmap file held in the program
// (whose parts lie at offsets of no alignment).
struct Picture {
    // Elements of 32 bits give the alignment that a BITMAPINFO pointer needs, which the byte array
    // does not promise.
    std::vector<std::uint32_t> info;  // BITMAPINFO with its colours
    std::vector<std::uint32_t> bits;
    Picture() {
        BITMAPFILEHEADER file;
        std::memcpy(&file, kAboutBitmap, sizeof file);
        // What lies between the file header and the pixels is the picture's header with its
        // colours.
        const std::size_t infoSize = file.bfOffBits - sizeof file;
        // Rounds up to whole elements so that the copy fits: 41 bytes need 11 elements, not 10.
        info.resize((infoSize + 3) / 4);
        std::memcpy(info.data(), kAboutBitmap + sizeof file, infoSize);
        const std::size_t bitsSize = sizeof kAboutBitmap - file.bfOffBits;
        bits.resize((bitsSize + 3) / 4);
        std::memcpy(bits.data(), kAboutBitmap + file.bfOffBits, bitsSize);
    }
};

const Picture& picture() {
    // Copied at the first call and kept until the program ends, so the pointers handed out below
    // stay valid.
    static const Picture p;
    return p;
}
const BITMAPINFO* pictureInfo() { return reinterpret_cast<const BITMAPINFO*>(picture().info.data()); }
const void* pictureBits() { return picture().bits.data(); }

// Twips of a measure in pixels at 96 DPI.
constexpr double pixelsAt96(int pixels) { return pixels * ui_model::kTwipsPerInch / 96.0; }

}  // namespace

// ---- HelpWindow ----

HelpWindow* HelpWindow::show() {
    // True before the first call and again after the window was closed; the old object is then
    // replaced.
    if (!g_help || !g_help->hwnd()) {
        g_help = std::make_unique<HelpWindow>();
        if (!g_help->build()) {
            // Dropping the object that failed lets the next call start afresh.
            g_help.reset();
            return nullptr;
        }
    }
    ::ShowWindow(g_help->hwnd(), SW_SHOW);
    ::SetForegroundWindow(g_help->hwnd());
    ::SetFocus(g_help->item(kCloseId));
    // g_help keeps ownership; the pointer is good until a later call replaces the object.
    return g_help.get();
}

void HelpWindow::unload() {
    if (g_help && g_help->hwnd()) ::DestroyWindow(g_help->hwnd());
}

HelpWindow* HelpWindow::current() { return g_help && g_help->hwnd() ? g_help.get() : nullptr; }

bool HelpWindow::build() {
    setBold(true);
    // The input guard in pointer.cpp goes by this mark when it decides which windows are deaf
    // during an operation.
    setModeless(true);
    if (!create(wide(kCaption), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME, nullptr, 6930, 3480))
        return false;
    // The ids run on from the first in the order of the table, so reordering the table changes
    // which paragraph has which id.
    int id = kFirstParagraphId;
    for (const ui_model::PlacedText& p : ui_model::kHelpParagraphs)
        add(WC_STATICW, wide(p.text), SS_LEFT | SS_NOPREFIX, id++, {240, double(p.top), 6372, double(p.height)});
    add(WC_BUTTONW, L"Close", WS_TABSTOP | BS_DEFPUSHBUTTON, kCloseId, {240, 2940, 1455, 312});
    setDefaultButton(kCloseId);
    return true;
}

LRESULT HelpWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND: {
        RECT r;
        ::GetClientRect(m_hwnd, &r);
        ::FillRect(reinterpret_cast<HDC>(wParam), &r, ::GetSysColorBrush(COLOR_WINDOW));
        // Nonzero tells the system that the background is done.
        return 1;
    }
    case WM_CTLCOLORSTATIC: {
        // The paragraphs in the window-text colour on the window colour.
        const HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
        ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
        // The brush fills the control's background, and the two colours set above apply to its
        // text; they have to match, or the letters would stand in boxes of another colour.
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
    }
    case WM_CTLCOLORBTN: return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
    default: break;
    }
    return Window::handle(message, wParam, lParam);
}

void HelpWindow::command(int id, int, HWND) {
    // Not endModal(), as no modal loop runs for this window. The object must outlast this call,
    // which runs inside it.
    if (id == kCloseId) ::DestroyWindow(m_hwnd);
}

// ---- AboutWindow ----

bool AboutWindow::build(HWND owner) {
    setBold(true);
    if (!create(wide(kCaption), WS_POPUP | WS_CAPTION, WS_EX_DLGMODALFRAME, owner, pixelsAt96(kPictureWidth),
                pixelsAt96(kPictureHeight)))
        return false;
    // The position is provisional, since placeButton() moves the button; the size stays, 65 by 21
    // pixels at 96 DPI.
    add(WC_BUTTONW, L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, kOkId, {3600, 240, 975, 315});
    setDefaultButton(kOkId);
    placeButton();
    centre();
    return true;
}

void AboutWindow::placeButton() {
    RECT inner, button;
    ::GetClientRect(m_hwnd, &inner);
    ::GetWindowRect(item(kOkId), &button);
    // Worked out from measured pixels, so it has to be done again whenever the window or the
    // button changes size.
    const ui_model::Point place =
        ui_model::aboutButtonPlace(inner.right, inner.bottom, button.right - button.left, button.bottom - button.top);
    ::SetWindowPos(item(kOkId), nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void AboutWindow::paint(HDC dc) const {
    RECT inner;
    ::GetClientRect(m_hwnd, &inner);
    // The height in a bitmap header is negative when the rows run from the top down, hence the
    // absolute value below.
    const BITMAPINFO* info = pictureInfo();
    ::SetStretchBltMode(dc, HALFTONE);
    ::StretchDIBits(dc, 0, 0, inner.right, inner.bottom, 0, 0, info->bmiHeader.biWidth,
                    std::abs(info->bmiHeader.biHeight), pictureBits(), info, DIB_RGB_COLORS, SRCCOPY);
    // The three lines in pure blue, with the picture around their letters.
    const UINT dpi = dpiOf(m_hwnd);
    const std::string version = std::string("Version ") + kVersionText + ui_model::kAboutCredit;
    const std::string lines[] = {ui_model::kAboutTitleLine, ui_model::kAboutMotto, version};
    // Keeps the font the device context came with. The loop selects others, and this one is put
    // back at the end, so that none of the tool's fonts stays selected.
    const HGDIOBJ old = ::SelectObject(dc, windowFont(dpi, true));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0, 0, 255));
    // The count has to agree with both lines and kAboutLineTops.
    for (int i = 0; i < 3; ++i) {
        const double top = ui_model::kAboutLineTops[i];
        // At 96 DPI a pixel is 15 twips, so a line runs from 64 to 313 pixels across and is 17
        // high; text too wide for that gets a smaller font or an ellipsis.
        RECT r{twips(960, dpi), twips(top, dpi), twips(960 + 3735, dpi), twips(top + 255, dpi)};
        const std::wstring text = wide(lines[i]);
        ::SelectObject(dc, fittingFont(dc, text, r.right - r.left, dpi, true));
        ::DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    ::SelectObject(dc, old);
}

LRESULT AboutWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND: return 1;  // the picture covers it all
    case WM_PAINT: {
        PAINTSTRUCT ps;
        const HDC dc = ::BeginPaint(m_hwnd, &ps);
        paint(dc);
        ::EndPaint(m_hwnd, &ps);
        return 0;
    }
    // The caller supplies the device context here, so there is no BeginPaint and the same drawing
    // serves.
    case WM_PRINTCLIENT: paint(reinterpret_cast<HDC>(wParam)); return 0;
    case WM_DPICHANGED: {
        // The base class goes first, because placeButton() measures the window and the button as
        // they are after it.
        const LRESULT done = Window::handle(message, wParam, lParam);
        placeButton();
        return done;
    }
    default: break;
    }
    return Window::handle(message, wParam, lParam);
}

void AboutWindow::command(int id, int, HWND) {
    if (id == kOkId) endModal(IDOK);
}

void showAbout(HWND owner) {
    AboutWindow about;
    if (about.build(owner)) about.runModal(owner);
}

}  // namespace kavrel::win32ui
