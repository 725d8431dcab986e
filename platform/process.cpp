// SPDX-License-Identifier: GPL-3.0-or-later
// Detached program start without a shell: the editor with one file name, and Run panel programs.
#include "platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <climits>
#include <cstdlib>

#include "platform/drives.h"

namespace kavrel::platform {
namespace {

// Starts host programs detached, from argument vectors rather than through a shell. A command line
// is split into words by splitCommandLine, a Windows-form path is turned into a host path by
// hostPath, and both ways end in startDetached, which takes the first word as the program and the
// rest as its arguments. A program given by path is first checked to be an executable regular file
// and is then tried in a terminal before it is tried directly. Failures come back as false or
// nullopt, without a reason.
QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString hostCurrentFolder() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? QString::fromUtf8(buffer) : QString();
}

// A first word without "/" is looked up in PATH, and one with "/" is used as it stands. An empty
// workingFolder leaves the child in this process's current folder.
bool startDetached(const std::vector<std::string>& words, const QString& workingFolder) {
    if (words.empty() || words[0].empty()) return false;
    QStringList arguments;
    for (std::size_t i = 1; i < words.size(); ++i) arguments << q(words[i]);
    QString program = q(words[0]);
    if (!program.contains(QLatin1Char('/'))) {
        // Look the program up first: a missing one is then reported without a fork.
        program = QStandardPaths::findExecutable(program);
        if (program.isEmpty()) return false;
    }
    return QProcess::startDetached(program, arguments, workingFolder);
}

bool onPath(const std::string& program) {
    if (program.empty()) return false;
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    return !QStandardPaths::findExecutable(q(program)).isEmpty();
}

// The terminal to run a program in: $TERMINAL (a command line), else x-terminal-emulator, else
// xterm, each only when it can be found. Empty when there is none.
std::vector<std::string> terminalCommand() {
    if (const char* terminal = std::getenv("TERMINAL"); terminal && terminal[0]) {
        // The value may carry options: "xterm -bg black" gives three words, and only "xterm" is
        // looked up. An unterminated quote or a program that is not found falls through to the
        // fixed candidates.
        if (auto words = splitCommandLine(terminal); words && !words->empty() && onPath((*words)[0])) return *words;
    }
    for (const char* candidate : {"x-terminal-emulator", "xterm"})
        if (onPath(candidate)) return {candidate};
    return {};
}

// A regular file (links followed) that the user may execute.
bool isExecutableHostFile(const std::string& host) {
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // POSIX lets an access check for execution succeed for a privileged user even when no execute
    // bit is set, so at least one bit is required first.
    if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) return false;
    // AT_EACCESS checks with the effective user and group, as an exec would; plain access() uses
    // the real ones.
    return ::faccessat(AT_FDCWD, host.c_str(), X_OK, AT_EACCESS) == 0;
}

}  // namespace

// inWord, not the length of word, decides whether a word exists, so a '' b gives three words, the
// second empty. Variables, wildcards and operators such as | stay plain text.
std::optional<std::vector<std::string>> splitCommandLine(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
            ++i;
        } else if (c == '\'') {
            const std::size_t close = line.find('\'', i + 1);
            if (close == std::string_view::npos) return std::nullopt;
            // Quoted text joins whatever touches it: a'b c'd becomes the one word "ab cd".
            word.append(line.substr(i + 1, close - i - 1));
            inWord = true;
            i = close + 1;
        } else if (c == '"') {
            ++i;
            bool closed = false;
            while (i < n) {
                const char d = line[i];
                if (d == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                // Within double quotes a backslash escapes only the characters tested here; before
                // any other it stays, so "a\b" keeps all three characters.
                if (d == '\\' && i + 1 < n) {
                    const char e = line[i + 1];
                    if (e == '$' || e == '`' || e == '"' || e == '\\') {
                        word.push_back(e);
                        i += 2;
                        continue;
                    }
                    if (e == '\n') {  // a continued line
                        i += 2;
                        continue;
                    }
                }
                word.push_back(d);
                ++i;
            }
            if (!closed) return std::nullopt;
            inWord = true;
        } else if (c == '\\') {
            if (i + 1 < n) {
                // A backslash before a newline drops both without ending the word, so a word may
                // continue on the next line.
                if (line[i + 1] != '\n') {
                    word.push_back(line[i + 1]);
                    inWord = true;
                }
                i += 2;
            } else {
                // A backslash at the very end has nothing to escape and stands for itself.
                word.push_back('\\');
                inWord = true;
                ++i;
            }
        } else {
            word.push_back(c);
            inWord = true;
            ++i;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

bool startWithArgument(std::string_view commandLine, std::string_view windowsPathArgument) {
    auto words = splitCommandLine(commandLine);
    if (!words || words->empty() || windowsPathArgument.empty()) return false;
    auto argument = hostPath(windowsPathArgument);
    if (!argument || argument->empty()) return false;
    // A relative name that begins with '-' would be taken for an option.
    if ((*argument)[0] == '-') argument->insert(0, "./");
    // Added after the split, so blanks and quotes in the file name cannot break it into several
    // arguments.
    words->push_back(*argument);
    return startDetached(*words, hostCurrentFolder());
}

bool startProgram(std::string_view windowsProgramPath) {
    auto program = hostPath(windowsProgramPath);
    if (!program || program->empty()) return false;
    if ((*program)[0] != '/') {
        const QString cwd = hostCurrentFolder();
        *program = cwd.toStdString() + "/" + *program;
    }
    // A terminal would start and only then fail: a program that cannot run is refused here.
    if (!isExecutableHostFile(*program)) return false;
    const std::size_t slash = program->rfind('/');
    // The path holds a "/" by now. "/opt/a/run" gives "/opt/a", while "/run" has its slash at 0
    // and would give an empty folder without the special case.
    const std::string folder = slash == 0 ? std::string("/") : program->substr(0, slash);
    std::vector<std::string> words = terminalCommand();
    if (!words.empty()) {
        words.push_back("-e");
        words.push_back(*program);
        // True means that the terminal was started, not that the program ran in it; if the
        // terminal fails to start, the direct start below is tried.
        if (startDetached(words, q(folder))) return true;
    }
    return startDetached({*program}, q(folder));
}

bool isExecutable(std::string_view windowsPath) {
    const auto host = hostPath(windowsPath);
    return host && isExecutableHostFile(*host);
}

}  // namespace kavrel::platform
