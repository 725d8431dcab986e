// SPDX-License-Identifier: GPL-3.0-or-later
// The tool's modal prompts as Win32 windows (the system's message box and an input box of the
// tool's own), and the scanner's progress window "Scanning disk structure...".
#pragma once

#include <cstdint>
#include <string>

#include "core/interfaces.h"
#include "ui_win32/window.h"

namespace kavrel::win32ui {

// Each prompt is modal over the window the user works in: the modal window opened last, else the
// main window.
class Win32Prompts : public UserPrompts {
public:
    void setMainWindow(HWND main) { m_main = main; }
    // The system's message box: the text (a CR breaks the line), the title or kAppTitle, the
    // buttons and icon asked for, the first or second button as default.
    Answer message(const std::string& text, const std::string& title, Buttons buttons, Icon icon,
                   int defaultButton = 1) override;
    // The input box: the prompt, an empty text field, OK (the default button) and Cancel (Esc). The
    // typed text on OK; empty on Cancel, Esc or the close box.
    std::string input(const std::string& prompt, const std::string& title) override;

    HWND owner() const;

private:
    HWND m_main = nullptr;
};

// The input box's window; its controls have these ids.
class InputBox : public Window {
public:
    static constexpr int kPromptId = 201;
    static constexpr int kTextId = 202;
    bool build(const std::string& prompt, const std::string& title, HWND owner);
    const std::string& text() const { return m_text; }

protected:
    void command(int id, int code, HWND control) override;
    HWND firstFocus() const override { return item(kTextId); }

private:
    std::string m_text;
};

// The progress window: built afresh at each show(), centred over its owner (the main window, deaf
// meanwhile), fully drawn before show() returns. The user cannot close it, but Stop (or Esc) asks
// the scan to stop: stopRequested() is true from then until the next show(). Its label (id
// kLabelId) takes every folder and is drawn at once, unless it was drawn less than a frame of a
// 60 Hz screen before (the first folder after show() is always drawn), with the count of folders
// and entries listed (kCountId); at each drawing the thread's pending messages are handled, the
// user's input among them (which the main window's guard lets through to this window only), so
// that Stop can be pressed.
class ReduBox : public ProgressWindow, private Window {
public:
    static constexpr const char* kCaption = "Scanning disk structure...";
    static constexpr int kLabelId = 301;
    static constexpr int kCountId = 302;
    static constexpr int kStopId = 303;
    void setOwner(HWND owner) { m_owner = owner; }

    void show() override;
    void setFolder(const std::string& folder) override;
    void folderListed(std::size_t entries) override;
    void unload() override;
    bool stopRequested() override { return m_stop; }
    // As Stop: the scan ends at its next folder.
    void requestStop();

    HWND window() const { return hwnd(); }
    // The text the label was last drawn with, and how often it was drawn since show().
    const std::string& drawnText() const { return m_drawn; }
    int drawCount() const { return m_draws; }

private:
    void cancel() override { requestStop(); }  // Esc
    void closeRequested() override {}          // only the scanner closes it
    void command(int id, int code, HWND control) override;
    HWND m_owner = nullptr;
    bool m_stop = false;
    std::uint64_t m_folders = 0, m_entries = 0;
    std::string m_drawn;
    std::uint64_t m_drawnAt = 0;
    int m_draws = 0;
};

}  // namespace kavrel::win32ui
