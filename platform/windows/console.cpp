// SPDX-License-Identifier: GPL-3.0-or-later
// The console over the Win32 API: Ctrl-C and Ctrl-Break, the console's width, lines read as UTF-16,
// and the arguments from the wide command line.
#include "platform/console.h"

#include <io.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

#include "platform/forced_stop_native.h"

#include "platform/windows/wide.h"

#include <shellapi.h>

namespace kavrel::platform {
namespace {

std::atomic<int> g_stopRequest{0};

// How long the handler of a closed console holds the system's ending of the program (which comes
// at the latest some five seconds after the event): time for the clean-up of a stop request.
constexpr DWORD kCloseWait = 4500;

// The console's code pages as the program found them (0: not changed), given back when it ends.
std::atomic<UINT> g_foundOutputPage{0};

void restoreCodePages() {
    if (const UINT page = g_foundOutputPage.exchange(0)) ::SetConsoleOutputCP(page);
}

// Runs on a thread of its own: it only notes the request; the program stops at its next look.
BOOL WINAPI noteStopRequest(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT: g_stopRequest = SIGINT; return TRUE;
    case CTRL_BREAK_EVENT: g_stopRequest = SIGBREAK; return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The console window is closed, or the session ends: the system ends the program once this
        // returns, or a few seconds after the event. It gets the clean-up of Ctrl-C: the request
        // is noted, and this thread waits while the program (or the forced stop) ends it.
        g_stopRequest = SIGTERM;
        ::Sleep(kCloseWait);
        return TRUE;
    default: return FALSE;
    }
}

HANDLE consoleOf(std::FILE* stream) {
    const int fd = ::_fileno(stream);
    if (fd < 0) return INVALID_HANDLE_VALUE;
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

bool isConsoleHandle(HANDLE h) {
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode);
}

}  // namespace

void catchStopRequests() { ::SetConsoleCtrlHandler(noteStopRequest, TRUE); }

int stopRequest() { return g_stopRequest; }

// Ctrl-C and Ctrl-Break are no signals that a thread could take: any thread will do.
void startStopWatcher(std::function<void()> watch) { std::thread(std::move(watch)).detach(); }

void endAtOnceByStopRequest(const std::string& line) {
    restoreCodePages();
    if (!line.empty()) {
        // A pipe that nobody reads would hold the write: it gets a thread of its own, and a moment.
        auto* text = new std::string(line + "\r\n");  // the thread may outlive this function
        auto* written = new std::atomic<bool>(false);
        std::thread([text, written] {
            DWORD n = 0;
            ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text->data(), static_cast<DWORD>(text->size()), &n, nullptr);
            *written = true;
        }).detach();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (!*written && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // At once: the program's other threads may hold what an orderly exit would wait for.
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(0xC000013AL));
    std::_Exit(static_cast<int>(0xC000013AL));
}

const char* stopRequestNames() { return "Ctrl-C, Ctrl-Break, closing the console window"; }

void endByStopRequest() {
    std::fflush(nullptr);
    restoreCodePages();
    // The status of a console program ended by Ctrl-C or Ctrl-Break.
    ::ExitProcess(static_cast<UINT>(0xC000013AL));
}

void prepareConsole() {
    // The program's text is UTF-8: the console shows it as such while the program runs, and is left
    // with the code page it had (the console outlives the program).
    const UINT found = ::GetConsoleOutputCP();
    if (found == 0 || found == CP_UTF8) return;  // no console, or nothing to change
    if (!::SetConsoleOutputCP(CP_UTF8)) return;
    g_foundOutputPage = found;
    std::atexit(restoreCodePages);
}

bool isTerminal(std::FILE* stream) { return stream && isConsoleHandle(consoleOf(stream)); }

bool inputIsTerminal() { return isConsoleHandle(::GetStdHandle(STD_INPUT_HANDLE)); }

int terminalColumns(std::FILE* stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(consoleOf(stream), &info)) {
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0) return columns;
    }
    return 80;
}

int characterColumns(char32_t character) {
    // East Asian wide characters and emoji take two cells of the console, combining marks none.
    if (character < 0x300) return character < 0x20 ? 0 : 1;
    if ((character >= 0x300 && character <= 0x36F) || (character >= 0x200B && character <= 0x200F)) return 0;
    if ((character >= 0x1100 && character <= 0x115F) || (character >= 0x2E80 && character <= 0xA4CF) ||
        (character >= 0xAC00 && character <= 0xD7A3) || (character >= 0xF900 && character <= 0xFAFF) ||
        (character >= 0xFE30 && character <= 0xFE4F) || (character >= 0xFF00 && character <= 0xFF60) ||
        (character >= 0xFFE0 && character <= 0xFFE6) || (character >= 0x1F300 && character <= 0x1FAFF) ||
        (character >= 0x20000 && character <= 0x3FFFD))
        return 2;
    return 1;
}

bool readInputLine(std::string& line) {
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!isConsoleHandle(input)) return static_cast<bool>(std::getline(std::cin, line));
    std::wstring text;
    wchar_t buffer[256];
    for (;;) {
        DWORD n = 0;
        if (!::ReadConsoleW(input, buffer, 256, &n, nullptr)) return false;
        // Ctrl-C ends the read with nothing read; the request is noted by the handler.
        if (n == 0 || g_stopRequest) return false;
        text.append(buffer, n);
        if (!text.empty() && text.back() == L'\n') break;
    }
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    line = win::fromWide(text);
    return true;
}

std::vector<std::string> programArguments(int, char**) {
    std::vector<std::string> out;
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!argv) return out;
    for (int i = 1; i < count; ++i) out.push_back(win::fromWide(argv[i]));
    ::LocalFree(argv);
    return out;
}

bool consoleMadeForProgram() {
    DWORD processes[2];
    return ::GetConsoleProcessList(processes, 2) == 1;
}

void waitForKey() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!isConsoleHandle(input)) return;
    ::FlushConsoleInputBuffer(input);
    INPUT_RECORD record{};
    DWORD read = 0;
    while (::ReadConsoleInputW(input, &record, 1, &read) && read == 1)
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
}

}  // namespace kavrel::platform
