// SPDX-License-Identifier: GPL-3.0-or-later
// Starting and stopping kavrel-record, which the journal names by process id and start time.
#include "platform/recorder.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "platform/drives.h"
#include "platform/posix/proc_stat.h"

namespace kavrel::platform {

namespace {

std::string& programOverride() {
    static std::string path;
    return path;
}

// A folder can carry the execute bit too, hence the test for a regular file; stat() follows a link
// to its target.
bool executable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// kavrel-record beside the running program, else where an installation puts it.
std::string recorderProgram() {
    // An override that cannot be executed gives an empty path and no search, so startRecorder
    // refuses.
    if (!programOverride().empty()) return executable(programOverride()) ? programOverride() : std::string();
    char buffer[PATH_MAX];
    const ssize_t got = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (got <= 0) return {};
    const std::string self(buffer, std::size_t(got));
    const std::string folder = self.substr(0, self.rfind('/'));
    for (const std::string& candidate : {folder + "/kavrel-record", folder + "/../libexec/kavrel/kavrel-record"})
        if (executable(candidate)) return candidate;
    return {};
}

// True while the process runs as the recorder of that mark (a zombie runs no more).
bool isRecorder(const ProcessMark& mark) {
    // The start time tells the recorder from a later process that was given the same pid.
    const auto status = ReadProcStat(mark.pid);
    return status && status->start == mark.start && status->command == "kavrel-record" && status->state != 'Z' &&
           status->state != 'X';
}

// Polls every 5 ms, since waitpid() works only for children and the recorder is none. The mark is
// tested before the clock, so an end seen right at the limit still counts.
bool waitEnded(const ProcessMark& mark, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (isRecorder(mark)) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

void setRecorderProgram(const std::string& hostPath) { programOverride() = hostPath; }

ProcessMark thisProcess() {
    const long pid = ::getpid();
    const auto status = ReadProcStat(pid);
    return {pid, status ? status->start : 0};
}

// Starts the recorder through two forks, then blocks until the pipe closes. What came through
// descriptor 3 decides: exactly "ready" is success, other text is the reason of the failure.
RecorderStart startRecorder(std::string_view journal, std::string_view drives) {
    const std::string program = recorderProgram();
    if (program.empty()) return {false, "the program kavrel-record is not installed beside kavrel-cli"};
    const auto journalHost = hostPath(journal);
    if (!journalHost) return {false, "the journal " + std::string(journal) + " has no host path"};
    std::vector<std::string> words = {program, "--ready-fd", "3", *journalHost};
    // C bound to /srv/c becomes the word C=/srv/c; one unbound letter refuses the whole start.
    for (char letter : drives) {
        const auto root = driveHostRoot(letter);
        if (!root) return {false, "the drive " + std::string(1, letter) + ": is not bound to a folder"};
        words.push_back(std::string(1, letter) + "=" + *root);
    }
    // The pointers lead into words, which must not change from here on. Building them before
    // fork() spares the child an allocation, whose lock another thread might hold at that moment.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return {false, std::string("no pipe to the recorder: ") + std::strerror(errno)};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        return {false, std::string("the recorder cannot be started: ") + std::strerror(errno)};
    }
    if (child == 0) {
        // A session of its own, and no child of ours: it outlives this process, and a stop
        // signal of the terminal does not reach it.
        ::setsid();
        // A failed second fork (-1) exits here too; the pipe then closes unwritten and the caller
        // reads an empty answer.
        if (::fork() != 0) ::_exit(0);
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
        ::dup2(pipe[1], 3);
        for (int fd = 4; fd < 1024; ++fd) ::close(fd);
        // Blocked and ignored signals stay so across exec, so both are reset; otherwise the
        // SIGTERM of stopRecorder could go unheeded.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT}) std::signal(s, SIG_DFL);
        ::execv(argv[0], argv.data());
        const char* why = "the program kavrel-record cannot be started";
        (void)!::write(3, why, std::strlen(why));
        ::_exit(127);
    }
    ::close(pipe[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::string said;
    char buffer[512];
    // The end of the pipe comes only when its last write end is closed, so the recorder has to
    // close descriptor 3 after its answer.
    for (;;) {
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        said.append(buffer, std::size_t(n));
    }
    ::close(pipe[0]);
    if (said == "ready") return {true, {}};
    return {false, said.empty() ? std::string("the recorder ended without starting") : said};
}

// SIGTERM gets up to 10 s to work, SIGKILL 2 s more, so a call can block for about 12 s.
RecorderStop stopRecorder(const ProcessMark& recorder) {
    // kill() takes 0 and negative numbers as groups of processes, and 1 is init, so these are
    // refused before the mark is looked up.
    if (recorder.pid <= 1 || !isRecorder(recorder)) return RecorderStop::NotRunning;
    (void)::kill(static_cast<pid_t>(recorder.pid), SIGTERM);
    if (waitEnded(recorder, std::chrono::seconds(10))) return RecorderStop::Stopped;
    (void)::kill(static_cast<pid_t>(recorder.pid), SIGKILL);
    (void)waitEnded(recorder, std::chrono::seconds(2));
    return RecorderStop::Killed;
}

}  // namespace kavrel::platform
