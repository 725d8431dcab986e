// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal over POSIX: signals, isatty, the window size, wcwidth.
#include "platform/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cwchar>
#include <iostream>

namespace kavrel::platform {
namespace {

volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void noteStopSignal(int signal) { g_stopSignal = signal; }

}  // namespace

void catchStopRequests() {
    struct sigaction action {};
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a question waiting for its answer is given up
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction former {};
        // A signal ignored by the caller (a job started with nohup) stays ignored.
        if (::sigaction(signal, nullptr, &former) == 0 && former.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

int stopRequest() { return g_stopSignal; }

void endByStopRequest() {
    const int signal = g_stopSignal ? g_stopSignal : SIGTERM;
    std::fflush(nullptr);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

void prepareConsole() {
    std::setlocale(LC_CTYPE, "");  // the terminal's character widths
}

bool isTerminal(std::FILE* stream) { return stream && ::isatty(::fileno(stream)); }

bool inputIsTerminal() { return ::isatty(STDIN_FILENO) != 0; }

int terminalColumns(std::FILE* stream) {
    winsize size{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

int characterColumns(char32_t character) {
    const int w = ::wcwidth(static_cast<wchar_t>(character));
    return w < 0 ? 1 : w;
}

bool readInputLine(std::string& line) { return static_cast<bool>(std::getline(std::cin, line)); }

std::vector<std::string> programArguments(int argc, char** argv) { return {argv + (argc > 0), argv + argc}; }

}  // namespace kavrel::platform
