// SPDX-License-Identifier: GPL-3.0-or-later
// Detached program start with CreateProcessW: the editor with one file name, and Run panel
// programs in a console window of their own. Words are split and quoted by the rules that
// CommandLineToArgvW (and the C runtime) read a command line with.
#include "platform/process.h"

#include "platform/drives.h"
#include "platform/windows/wide.h"

#include <shellapi.h>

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

// The program word: CreateProcessW reads it up to the next blank, or between quotes, with no
// backslash rules; a word that holds a quote cannot be passed.
bool appendProgram(std::wstring& line, const std::wstring& program) {
    if (program.empty() || program.find(L'"') != std::wstring::npos) return false;
    if (program.find_first_of(L" \t") == std::wstring::npos)
        line += program;
    else
        line += L'"' + program + L'"';
    return true;
}

bool startDetached(const std::vector<std::wstring>& words, const wchar_t* folder, DWORD flags) {
    if (words.empty()) return false;
    std::wstring line;
    if (!appendProgram(line, words[0])) return false;
    for (std::size_t i = 1; i < words.size(); ++i) appendQuoted(line, words[i]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                          flags | CREATE_UNICODE_ENVIRONMENT | CREATE_DEFAULT_ERROR_MODE, nullptr, folder, &startup,
                          &process))
        return false;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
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

bool startWithArgument(std::string_view commandLine, std::string_view windowsPathArgument) {
    const auto words = splitCommandLine(commandLine);
    if (!words || words->empty() || windowsPathArgument.empty()) return false;
    const auto argument = fullPath(windowsPathArgument);
    if (!argument) return false;
    std::vector<std::wstring> wide;
    for (const std::string& word : *words) wide.push_back(win::toWide(word));
    wide.push_back(win::toWide(*argument));
    return startDetached(wide, nullptr, 0);
}

bool startProgram(std::string_view windowsProgramPath) {
    const auto program = fullPath(windowsProgramPath);
    if (!program || !isExecutable(*program)) return false;
    const std::size_t slash = program->rfind('\\');
    std::string folder = program->substr(0, slash);
    if (folder.size() == 2) folder += '\\';
    const std::wstring wideFolder = win::toWide(folder);
    // A console program gets a console window of its own, as from the desktop.
    return startDetached({win::toWide(*program)}, wideFolder.c_str(), CREATE_NEW_CONSOLE);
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
