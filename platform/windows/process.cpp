// SPDX-License-Identifier: GPL-3.0-or-later
// Detached program start with ShellExecuteExW, as the desktop starts programs: a program whose
// manifest asks for elevation asks the user for it instead of failing, and a console program gets a
// console window of its own. The editor gets one file name; a Run panel program starts in its own
// folder. Words are split and quoted by the rules that CommandLineToArgvW (and the C runtime) read
// a command line with.
#include "platform/process.h"

#include "platform/drives.h"
#include "platform/windows/wide.h"

#include <shellapi.h>

#include <thread>

namespace kavrel::platform {
namespace {

// One argument as the rules read it back: quoted when it holds a blank or a quote or is empty;
// backslashes doubled where a quote follows them.
void appendQuoted(std::wstring& line, const std::wstring& word) {
    if (!line.empty()) line += L' ';
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += word;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// ERROR_ELEVATION_REQUIRED, which mingw-w64's headers do not name.
constexpr DWORD kElevationRequired = 740;

// words[0] is the program, the rest its arguments; folder is its current folder (nullptr: this
// process's). The default verb first; where the system answers that the program needs elevation,
// "runas", which asks the user. With started given, a thread of its own waits for the program's end
// and tells it there.
bool startDetached(const std::vector<std::wstring>& words, const wchar_t* folder,
                   const StartedProgram* started = nullptr) {
    if (words.empty()) return false;
    // A program name that holds a quote cannot be passed.
    if (words[0].empty() || words[0].find(L'"') != std::wstring::npos) return false;
    std::wstring parameters;
    for (std::size_t i = 1; i < words.size(); ++i) appendQuoted(parameters, words[i]);
    for (const wchar_t* verb : {static_cast<const wchar_t*>(nullptr), L"runas"}) {
        SHELLEXECUTEINFOW run{};
        run.cbSize = sizeof run;
        // No message of the system's own: the caller says what could not be started.
        run.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC | SEE_MASK_UNICODE | (started ? SEE_MASK_NOCLOSEPROCESS : 0);
        run.lpVerb = verb;
        run.lpFile = words[0].c_str();
        run.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
        run.lpDirectory = folder;
        run.nShow = SW_SHOWNORMAL;
        if (::ShellExecuteExW(&run)) {
            // No process handle where the system handed the start to a running program.
            if (started && run.hProcess) {
                std::thread([handle = run.hProcess, program = *started] {
                    DWORD code = 0;
                    if (::WaitForSingleObject(handle, INFINITE) == WAIT_OBJECT_0 && ::GetExitCodeProcess(handle, &code))
                        program.setEnded(static_cast<int>(code));
                    ::CloseHandle(handle);
                }).detach();
            }
            return true;
        }
        if (::GetLastError() != kElevationRequired) return false;
    }
    return false;
}

// The extensions of programs that the system starts: %PATHEXT%, else the usual four.
std::vector<std::string> programExtensions() {
    std::string list = ".COM;.EXE;.BAT;.CMD";
    wchar_t buffer[1024];
    const DWORD n = ::GetEnvironmentVariableW(L"PATHEXT", buffer, 1024);
    if (n > 0 && n < 1024) list = win::fromWide(std::wstring_view(buffer, n));
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i <= list.size()) {
        const std::size_t j = std::min(list.find(';', i), list.size());
        if (j > i) out.push_back(list.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

bool hasProgramExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    for (const std::string& extension : programExtensions())
        if (matchesMask(name.substr(dot), extension)) return true;
    return false;
}

}  // namespace

ForegroundRun runInForeground(const std::vector<std::string>& arguments) {
    ForegroundRun run;
    if (arguments.empty() || arguments[0].empty() || arguments[0].find('"') != std::string::npos) {
        run.error = arguments.empty() ? "no program was given" : "the program's name cannot be passed";
        return run;
    }
    // CreateProcessW reads the program word up to a blank, or between quotes, with no backslash rules.
    const std::wstring program = win::toWide(arguments[0]);
    std::wstring line = program.find_first_of(L" \t") == std::wstring::npos ? program : L"\"" + program + L"\"";
    for (std::size_t i = 1; i < arguments.size(); ++i) appendQuoted(line, win::toWide(arguments[i]));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                          &startup, &process)) {
        run.error = arguments[0] + ": " + win::lastErrorText();
        return run;
    }
    // Ctrl-C in the console is the program's to act on while it runs.
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    run.started = true;
    run.status = static_cast<int>(code);
    run.pid = static_cast<long>(process.dwProcessId);
    return run;
}

std::optional<std::vector<std::string>> splitCommandLine(std::string_view commandLine) {
    std::vector<std::string> words;
    const std::wstring line = win::toWide(commandLine);
    if (line.find_first_not_of(L" \t\n") == std::wstring::npos) return words;
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(line.c_str(), &count);
    if (!argv) return std::nullopt;
    for (int i = 0; i < count; ++i) words.push_back(win::fromWide(argv[i]));
    ::LocalFree(argv);
    return words;
}

std::optional<StartedProgram> startFollowed(std::string_view commandLine, std::string_view windowsPathArgument) {
    const auto words = splitCommandLine(commandLine);
    if (!words || words->empty() || windowsPathArgument.empty()) return std::nullopt;
    const auto argument = fullPath(windowsPathArgument);
    if (!argument) return std::nullopt;
    std::vector<std::wstring> wide;
    for (const std::string& word : *words) wide.push_back(win::toWide(word));
    wide.push_back(win::toWide(*argument));
    StartedProgram started;
    if (!startDetached(wide, nullptr, &started)) return std::nullopt;
    return started;
}

bool startWithArgument(std::string_view commandLine, std::string_view windowsPathArgument) {
    return startFollowed(commandLine, windowsPathArgument).has_value();
}

bool startProgram(std::string_view windowsProgramPath) {
    const auto program = fullPath(windowsProgramPath);
    if (!program || !isExecutable(*program)) return false;
    const std::size_t slash = program->rfind('\\');
    std::string folder = program->substr(0, slash);
    if (folder.size() == 2) folder += '\\';
    const std::wstring wideFolder = win::toWide(folder);
    return startDetached({win::toWide(*program)}, wideFolder.c_str());
}

// A console program started from the Run panel gets a console window of its own from the system:
// there is no runner to choose.
void setTerminalRunner(const std::string&) {}

const char* defaultEditor() { return "notepad"; }

bool isExecutable(std::string_view windowsPath) {
    const auto full = fullPath(windowsPath);
    if (!full) return false;
    const auto a = attributes(*full);
    if (!a || (*a & Directory)) return false;
    const std::size_t slash = full->rfind('\\');
    return hasProgramExtension(std::string_view(*full).substr(slash + 1));
}

}  // namespace kavrel::platform
