// SPDX-License-Identifier: GPL-3.0-or-later
// The prompts and the progress window of kavrel-cli: messages on standard error, answers from the
// terminal, and a one-line status of the folder being listed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "core/interfaces.h"

namespace kavrel::cli {

// The text with each control character shown as ^X (DEL as ^?), so that it stays on one line.
std::string printable(const std::string& text);

// A stop asked for by SIGINT, SIGTERM or SIGHUP. The handlers only note the signal; the status
// line reports it to the scan as a stop request, so that the scan ends at the next folder, the
// image being written is discarded and the operation returns Outcome::Cancelled.
void catchStopSignals();
int stopSignal();  // the signal received, 0 when none
// Ends the program by the signal received, as its default action would have.
[[noreturn]] void endByStopSignal();

// The status line: "\r" + the folder being listed, clipped to the terminal's width, at most about
// thirty times a second. Draws nothing unless the stream is a terminal. A stop is requested once a
// stop signal has come.
class StatusLine : public ProgressWindow {
public:
    explicit StatusLine(std::FILE* stream);
    void show() override;
    void setFolder(const std::string& folder) override;
    void unload() override { clear(); }
    bool stopRequested() override { return stopSignal() != 0; }
    // Removes the line, so that a message can be printed in its place.
    void clear();
    // What clear() writes, without writing it: empty when no line is drawn.
    std::string clearingText() const;

private:
    // The text fitted into columns: whole when it fits, else "..." and its end.
    static std::string clip(const std::string& text, int columns);
    int columns() const;

    std::FILE* m_stream;
    bool m_enabled;
    std::atomic<bool> m_drawn{false};
    std::chrono::steady_clock::time_point m_lastDraw{};
};

// Message boxes printed as "Title: text" on standard error. Questions are answered with --yes, from
// the terminal (y/n, Enter takes the default button), or by their default button when standard
// input is not a terminal. The name prompt is answered with the given name; once that name was
// refused, which is said with the reason, the prompt is cancelled.
class TerminalPrompts : public UserPrompts {
public:
    TerminalPrompts(bool yesToAll, StatusLine* status);
    // The name to answer the name prompt with.
    void setLogName(std::string name);

    Answer message(const std::string& text, const std::string& title, Buttons buttons, Icon icon,
                   int defaultButton = 1) override;
    std::string input(const std::string& prompt, const std::string& title) override;
    void logNameRefused(const LogNameRefusal& refusal) override;

private:
    void print(const std::string& text);

    bool m_yesToAll;
    bool m_interactive;
    StatusLine* m_status;
    std::string m_name;
    bool m_nameRefused = false;
};

}  // namespace kavrel::cli
