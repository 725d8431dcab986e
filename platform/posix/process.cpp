// SPDX-License-Identifier: GPL-3.0-or-later
// Program start without a shell, every word as its exact bytes: the editor with one file name, and
// Run panel programs.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/drives.h"
#include "platform/posix/proc_stat.h"

namespace kavrel::platform {
namespace {

bool isExecutableHostFile(const std::string& host);

// The process's current folder, as its exact bytes; empty when it cannot be told.
std::string hostCurrentFolder() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// The file a program word names: the word itself when it holds a '/', else the first executable
// regular file of that name in a folder of $PATH (an empty entry being the current folder). Empty
// when there is none, so that a missing program is reported without a start.
std::string programFile(const std::string& word) {
    if (word.empty()) return {};
    if (word.find('/') != std::string::npos) return word;
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = end > start ? folders.substr(start, end - start) : std::string(".");
        if (const std::string candidate = folder + "/" + word; isExecutableHostFile(candidate)) return candidate;
        start = end + 1;
    }
    return {};
}

// Starts the words (the program, then its arguments) as they are, byte for byte, in a session of
// their own, in folder (a host path; empty: the current folder), with every signal at its default.
// A thread of its own waits for the program's end, so that it never stays a zombie and its status
// is known. nullopt when it could not be started (no such program, or the system refused it).
std::optional<StartedProgram> startWords(const std::vector<std::string>& words, const std::string& folder,
                                         pid_t* spawned = nullptr) {
    if (words.empty()) return std::nullopt;
    const std::string program = programFile(words[0]);
    if (program.empty()) return std::nullopt;
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    if (!folder.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    sigset_t none, all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (error != 0) return std::nullopt;
    if (spawned) *spawned = pid;

    StartedProgram started;
    std::thread([pid, started] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) return;  // reaped elsewhere: its end cannot be told
        }
        started.setEnded(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }).detach();
    return started;
}

bool onPath(const std::string& program) { return !programFile(program).empty(); }

// When a process started, in clock ticks since boot: field 22 of its stat, which an exec leaves as
// it is. 0 when it cannot be read (the process has gone).
unsigned long long startTimeOf(pid_t pid) {
    const auto stat = ReadProcStat(pid);
    return stat ? stat->start : 0;
}

// The terminal to run a program in: $TERMINAL (a command line), else x-terminal-emulator, else
// xterm, each only when it can be found. Empty when there is none.
std::vector<std::string> terminalCommand() {
    if (const char* terminal = std::getenv("TERMINAL"); terminal && terminal[0]) {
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
    if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) return false;
    return ::faccessat(AT_FDCWD, host.c_str(), X_OK, AT_EACCESS) == 0;
}

// The first bytes of a file, as many as the system looks at to tell its format.
std::string fileHead(const std::string& host) {
    std::string head(256, '\0');
    const int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    const ssize_t got = ::read(fd, head.data(), head.size());
    ::close(fd);
    head.resize(got > 0 ? std::size_t(got) : 0);
    return head;
}

std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(char(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

// A format registered with the kernel's binfmt_misc (Wine for Windows programs, an emulator for
// another machine's programs) that takes the file.
bool registeredFormatTakes(const std::string& host, const std::string& head) {
    const QDir folder(QStringLiteral("/proc/sys/fs/binfmt_misc"));
    QFile status(folder.filePath(QStringLiteral("status")));
    if (!status.open(QIODevice::ReadOnly) || !status.readAll().startsWith("enabled")) return false;
    const std::string name = host.substr(host.rfind('/') + 1);
    for (const QString& entry : folder.entryList(QDir::Files)) {
        if (entry == QLatin1String("status") || entry == QLatin1String("register")) continue;
        QFile file(folder.filePath(entry));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        if (lines.isEmpty() || lines[0] != "enabled") continue;
        std::size_t offset = 0;
        std::string magic, mask, extension;
        for (const QByteArray& line : lines) {
            const std::string text = line.toStdString();
            if (text.rfind("offset ", 0) == 0)
                offset = std::strtoul(text.c_str() + 7, nullptr, 10);
            else if (text.rfind("magic ", 0) == 0)
                magic = fromHex(text.substr(6));
            else if (text.rfind("mask ", 0) == 0)
                mask = fromHex(text.substr(5));
            else if (text.rfind("extension .", 0) == 0)
                extension = text.substr(11);
        }
        if (!extension.empty()) {
            const std::size_t dot = name.rfind('.');
            if (dot != std::string::npos && name.substr(dot + 1) == extension) return true;
            continue;
        }
        if (magic.empty() || offset + magic.size() > head.size()) continue;
        bool match = true;
        for (std::size_t i = 0; i < magic.size() && match; ++i) {
            const unsigned char m = i < mask.size() ? static_cast<unsigned char>(mask[i]) : 0xFF;
            match = ((static_cast<unsigned char>(head[offset + i]) ^ static_cast<unsigned char>(magic[i])) & m) == 0;
        }
        if (match) return true;
    }
    return false;
}

// Whether the system can execute the file itself, as execv would: a program of the machine
// (ELF), a script whose "#!" line names an interpreter it can execute in turn, or a format
// registered with binfmt_misc. A file of any other content is no program: a shell would read
// it as a script, and no shell is ever used here.
bool systemCanExecute(const std::string& host, int depth = 0) {
    if (depth > 4 || !isExecutableHostFile(host)) return false;
    const std::string head = fileHead(host);
    if (head.rfind("\x7f"
                   "ELF",
                   0) == 0)
        return true;
    if (head.rfind("#!", 0) == 0) {
        std::size_t start = head.find_first_not_of(" \t", 2);
        if (start == std::string::npos) return false;
        const std::size_t end = head.find_first_of(" \t\r\n", start);
        return systemCanExecute(head.substr(start, end == std::string::npos ? end : end - start), depth + 1);
    }
    return registeredFormatTakes(host, head);
}

std::string& runnerOverride() {
    static std::string path;
    return path;
}

// kavrel-run beside the running program, else where an installation puts it.
std::string terminalRunner() {
    if (!runnerOverride().empty()) return isExecutableHostFile(runnerOverride()) ? runnerOverride() : std::string();
    char buffer[PATH_MAX];
    const ssize_t got = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (got <= 0) return {};
    const std::string self(buffer, std::size_t(got));
    const std::string folder = self.substr(0, self.rfind('/'));
    for (const std::string& candidate : {folder + "/kavrel-run", folder + "/../libexec/kavrel/kavrel-run"})
        if (isExecutableHostFile(candidate)) return candidate;
    return {};
}

}  // namespace

void setTerminalRunner(const std::string& hostPath) { runnerOverride() = hostPath; }

ForegroundRun runInForeground(const std::vector<std::string>& arguments) {
    ForegroundRun run;
    if (arguments.empty()) {
        run.error = "no program was given";
        return run;
    }
    std::vector<std::string> words = arguments;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        run.error = std::strerror(errno);
        return run;
    }
    (void)::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t pid = ::fork();
    if (pid < 0) {
        run.error = std::strerror(errno);
        ::close(report[0]);
        ::close(report[1]);
        return run;
    }
    if (pid == 0) {
        ::close(report[0]);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(s, SIG_DFL);
        ::execvp(argv[0], argv.data());
        const int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    // The terminal's interrupt reaches the whole foreground group: it is the program's to act on.
    struct sigaction ignore {
    }, formerInt{}, formerQuit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &formerInt);
    ::sigaction(SIGQUIT, &ignore, &formerQuit);
    run.pid = pid;
    run.adopter = ::getpid();
    run.start = startTimeOf(pid);
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::sigaction(SIGINT, &formerInt, nullptr);
    ::sigaction(SIGQUIT, &formerQuit, nullptr);
    if (got == static_cast<ssize_t>(sizeof error)) {
        run.error = std::string(arguments[0]) + ": " + std::strerror(error);
        return run;
    }
    run.started = true;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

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
                if (line[i + 1] != '\n') {
                    word.push_back(line[i + 1]);
                    inWord = true;
                }
                i += 2;
            } else {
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

std::optional<StartedProgram> startFollowed(std::string_view commandLine, std::string_view windowsPathArgument) {
    auto words = splitCommandLine(commandLine);
    if (!words || words->empty() || windowsPathArgument.empty()) return std::nullopt;
    auto argument = hostPath(windowsPathArgument);
    if (!argument || argument->empty()) return std::nullopt;
    // A relative name that begins with '-' would be taken for an option.
    if ((*argument)[0] == '-') argument->insert(0, "./");
    words->push_back(*argument);
    return startWords(*words, {});
}

bool startWithArgument(std::string_view commandLine, std::string_view windowsPathArgument) {
    return startFollowed(commandLine, windowsPathArgument).has_value();
}

namespace {

// A Run panel program as it is started: its host path and its folder. False when it cannot run.
bool runnableProgram(std::string_view windowsProgramPath, std::string& program, std::string& folder) {
    auto host = hostPath(windowsProgramPath);
    if (!host || host->empty()) return false;
    if ((*host)[0] != '/') *host = hostCurrentFolder() + "/" + *host;
    // A terminal would start and only then fail: a program that cannot run is refused here.
    if (!systemCanExecute(*host)) return false;
    program = *host;
    const std::size_t slash = program.rfind('/');
    folder = slash == 0 ? std::string("/") : program.substr(0, slash);
    return true;
}

// Starts it in a terminal through kavrel-run, with words for kavrel-run before the program's path;
// false when there is no terminal or no kavrel-run, or the terminal could not be started.
bool startInTerminal(const std::string& program, const std::string& folder,
                     const std::vector<std::string>& runnerWords = {}) {
    // "-e RUNNER PROGRAM": words after -e, which terminals execute as they are (a terminal such as
    // xterm hands a single word that it cannot execute to $SHELL -c).
    std::vector<std::string> words = terminalCommand();
    const std::string runner = terminalRunner();
    if (words.empty() || runner.empty()) return false;
    words.insert(words.end(), {"-e", runner});
    words.insert(words.end(), runnerWords.begin(), runnerWords.end());
    words.push_back(program);
    return startWords(words, folder).has_value();
}

}  // namespace

bool startProgram(std::string_view windowsProgramPath) {
    std::string program, folder;
    if (!runnableProgram(windowsProgramPath, program, folder)) return false;
    if (startInTerminal(program, folder)) return true;
    return startWords({program}, folder).has_value();
}

ProgramMark::ProgramMark(int fd)
    : m_fd(new int(fd), [](const int* owned) {
          ::close(*owned);
          delete owned;
      }) {}

std::optional<ProgramMark::Root> ProgramMark::root() const {
    if (!m_fd) return std::nullopt;
    // "PID START\n", written whole by one write.
    char line[64];
    const ssize_t got = ::pread(*m_fd, line, sizeof line - 1, 0);
    if (got <= 0) return std::nullopt;
    line[got] = '\0';
    char* end = nullptr;
    const long pid = std::strtol(line, &end, 10);
    if (end == line || *end != ' ' || pid <= 0) return std::nullopt;
    char* const startText = end + 1;
    const unsigned long long start = std::strtoull(startText, &end, 10);
    if (end == startText || *end != '\n') return std::nullopt;
    return Root{pid, start};
}

std::optional<ProgramMark> startProgramMarked(std::string_view windowsProgramPath) {
    std::string program, folder;
    if (!runnableProgram(windowsProgramPath, program, folder)) return std::nullopt;
    // A file of no name that kavrel-run reaches through this process's descriptor: no other
    // process can put a mark in its place.
    const int fd = ::memfd_create("kavrel-setup-mark", MFD_CLOEXEC);
    if (fd < 0) {
        if (!startProgram(windowsProgramPath)) return std::nullopt;
        return ProgramMark();
    }
    ProgramMark mark(fd);
    const std::string markPath = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
    if (startInTerminal(program, folder, {"--mark", markPath})) return mark;
    pid_t pid = 0;
    if (!startWords({program}, folder, &pid)) return std::nullopt;
    const std::string line = std::to_string(pid) + " " + std::to_string(startTimeOf(pid)) + "\n";
    (void)!::pwrite(fd, line.data(), line.size(), 0);
    return mark;
}

const char* defaultEditor() { return "xdg-open"; }

bool isExecutable(std::string_view windowsPath) {
    const auto host = hostPath(windowsPath);
    return host && isExecutableHostFile(*host);
}

}  // namespace kavrel::platform
