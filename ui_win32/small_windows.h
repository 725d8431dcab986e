// SPDX-License-Identifier: GPL-3.0-or-later
// The help window "Kavrel Help" (five paragraphs and Close, one instance, modeless) and the about
// window "About Kavrel" (its picture with three blue lines over it and OK, modal).
#pragma once

#include "ui_win32/window.h"

namespace kavrel::win32ui {

class HelpWindow : public Window {
public:
    static constexpr const char* kCaption = "Kavrel Help";
    // Label1_0, Label1_1, Label1_3, Label1_6, Label2 in this order, then Command1.
    static constexpr int kFirstParagraphId = 401;
    static constexpr int kCloseId = IDOK;

    // Shows the one help window without making it modal: builds (and centres) it when it is not
    // there, otherwise shows and activates the same window.
    static HelpWindow* show();
    // Closes the help window when it is there.
    static void unload();
    // The help window while it is there, else nullptr.
    static HelpWindow* current();

protected:
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void command(int id, int code, HWND control) override;
    HWND firstFocus() const override { return item(kCloseId); }

private:
    bool build();
};

class AboutWindow : public Window {
public:
    static constexpr const char* kCaption = "About Kavrel";
    static constexpr int kOkId = IDOK;
    // The picture's own size in pixels; the window's inner area is as large at 96 DPI, and in
    // proportion at another.
    static constexpr int kPictureWidth = 320;
    static constexpr int kPictureHeight = 140;

    // The window built and placed: inner area the picture, OK at ((inner w - button w) * 0.95,
    // (inner h - button h) * 0.1), centred.
    bool build(HWND owner);

protected:
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void command(int id, int code, HWND control) override;
    HWND firstFocus() const override { return item(kOkId); }

private:
    void paint(HDC dc) const;
    void placeButton();
};

// Shows the about window modally over owner; returns when it has been closed.
void showAbout(HWND owner);

}  // namespace kavrel::win32ui
