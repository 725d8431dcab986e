// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal over POSIX: signals, isatty, the window size, wcwidth.
#include "platform/console.h"

#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cwchar>
#include <iostream>
#include <thread>

#include "platform/forced_stop_native.h"

namespace kavrel::platform {
namespace {

// Lock-free, so the handler may set it and any thread read it.
std::atomic<int> g_stopSignal{0};
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void noteStopSignal(int signal) { g_stopSignal = signal; }

// The stop signals, for a thread's signal mask.
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kStopSignals) sigaddset(&set, signal);
    return set;
}

}  // namespace

void catchStopRequests() {
    struct sigaction action {};
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a question waiting for its answer is given up
    for (int signal : kStopSignals) {
        struct sigaction former {};
        // A signal ignored by the caller (a job started with nohup) stays ignored.
        if (::sigaction(signal, nullptr, &former) == 0 && former.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

int stopRequest() { return g_stopSignal; }

const char* stopRequestNames() { return "Ctrl-C, SIGTERM, SIGHUP"; }

void endByStopRequest() {
    const int signal = g_stopSignal ? g_stopSignal.load() : SIGTERM;
    std::fflush(nullptr);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

void startStopWatcher(std::function<void()> watch) {
    // The thread takes the mask of the one that starts it: with the stop signals blocked there, a
    // signal reaches a thread that may be waiting in a call it cuts short.
    const sigset_t blocked = stopSignals();
    sigset_t former;
    ::pthread_sigmask(SIG_BLOCK, &blocked, &former);
    std::thread(std::move(watch)).detach();
    ::pthread_sigmask(SIG_SETMASK, &former, nullptr);
}

void endAtOnceByStopRequest(const std::string& line) {
    if (!line.empty()) {
        // A full pipe or a stopped terminal would hold the write: it gets a thread of its own, and
        // a moment.
        auto* text = new std::string(line + "\n");  // the thread may outlive this function
        auto* written = new std::atomic<bool>(false);
        std::thread([text, written] {
            for (std::size_t done = 0; done < text->size();) {
                const ssize_t n = ::write(STDERR_FILENO, text->data() + done, text->size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            *written = true;
        }).detach();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (!*written && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int signal = g_stopSignal ? g_stopSignal.load() : SIGTERM;
    std::signal(signal, SIG_DFL);
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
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

bool consoleMadeForProgram() { return false; }

void waitForKey() {}

std::vector<std::string> programArguments(int argc, char** argv) { return {argv + (argc > 0), argv + argc}; }

}  // namespace kavrel::platform
