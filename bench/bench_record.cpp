// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder (kavrel-record) under load, started as a child of this program so that its peak
// resident size and its processor time come from wait4.
//
//   bench_record events RECORDER FOLDER JOURNAL SECONDS WORKERS DEPTH
//       Records FOLDER (drive C) while WORKERS threads make, write, rename and remove files in it
//       at full speed for SECONDS, each in a folder DEPTH long-named folders down (the longer the
//       paths, the more the recorder's caches hold). Prints
//       "made EVENTS journalled LINES overflow COUNT seconds WALL cpu SECONDS peakKiB KIB", or
//       "refused WHY" (exit 3) when the recorder cannot record.
//   bench_record run RECORDER|- JOURNAL FOLDER -- PROGRAM ARGS...
//       Runs PROGRAM (its output to /dev/null), recorded when RECORDER is not "-", and prints
//       "seconds WALL" of PROGRAM alone (or "refused WHY", exit 3).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Recorder {
    pid_t pid = -1;
    std::string refusal;  // why it did not start; empty when it records
};

// Starts RECORDER over FOLDER as drive C and waits until it says it is ready.
Recorder startRecorder(const std::string& program, const std::string& journal, const std::string& folder) {
    Recorder recorder;
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return {-1, std::strerror(errno)};
    const std::string drive = "C=" + folder;
    const pid_t child = ::fork();
    if (child == 0) {
        // Descriptor 3 alone is left open across exec.
        if (ready[1] == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(ready[1], 3);
        const char* argv[] = {program.c_str(), "--ready-fd", "3", journal.c_str(), drive.c_str(), nullptr};
        ::execv(argv[0], const_cast<char**>(argv));
        const char* why = "the recorder cannot be started";
        (void)!::write(3, why, std::strlen(why));
        ::_exit(127);
    }
    ::close(ready[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(ready[0], buffer, sizeof buffer)) > 0;) said.append(buffer, std::size_t(n));
    ::close(ready[0]);
    if (said == "ready") {
        recorder.pid = child;
        return recorder;
    }
    ::waitpid(child, nullptr, 0);
    recorder.refusal = said.empty() ? "the recorder ended without starting" : said;
    return recorder;
}

// Stops the recorder (it drains the kernel's queue first) and gives its usage.
rusage stopRecorder(pid_t pid) {
    ::kill(pid, SIGTERM);
    rusage usage{};
    int status = 0;
    ::wait4(pid, &status, 0, &usage);
    return usage;
}

double cpuSeconds(const rusage& u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Each cycle makes five changes: created, written, renamed away, renamed here, removed.
constexpr long kChangesPerCycle = 5;

long generate(const std::string& folder, const std::atomic<bool>& stop) {
    long cycles = 0;
    const char data[16] = "0123456789abcde";
    while (!stop.load(std::memory_order_relaxed)) {
        const std::string a = folder + "/a" + std::to_string(cycles);
        const std::string b = folder + "/b" + std::to_string(cycles);
        const int fd = ::open(a.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) break;
        (void)!::write(fd, data, sizeof data);
        ::close(fd);
        if (::rename(a.c_str(), b.c_str()) != 0 || ::unlink(b.c_str()) != 0) break;
        ++cycles;
    }
    return cycles;
}

// The journal's change lines and the events the kernel said it lost.
void countJournal(const std::string& path, long& changes, long& lost) {
    std::ifstream in(path);
    std::string line;
    changes = lost = 0;
    while (std::getline(in, line)) {
        if (line.rfind("E ", 0) == 0) ++changes;
        if (line.rfind("L overflow ", 0) == 0) lost = std::stol(line.substr(11));
    }
}

int events(char** argv) {
    const std::string program = argv[0], folder = argv[1], journal = argv[2];
    const double seconds = std::stod(argv[3]);
    const int workers = std::stoi(argv[4]), depth = std::stoi(argv[5]);
    // The folders are made before recording begins: only the cycles enter the journal.
    std::vector<std::string> folders;
    for (int w = 0; w < workers; ++w) {
        std::string path = folder + "/w" + std::to_string(w);
        ::mkdir(path.c_str(), 0755);
        for (int d = 0; d < depth; ++d) {
            path += "/" + std::string(100, char('a' + d % 26)) + std::to_string(d);
            ::mkdir(path.c_str(), 0755);
        }
        folders.push_back(path);
    }
    const Recorder recorder = startRecorder(program, journal, folder);
    if (recorder.pid < 0) {
        std::printf("refused %s\n", recorder.refusal.c_str());
        return 3;
    }
    std::atomic<bool> stop{false};
    std::vector<long> cycles(std::size_t(workers), 0);
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&, w] { cycles[std::size_t(w)] = generate(folders[std::size_t(w)], stop); });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (std::thread& t : threads) t.join();
    const rusage usage = stopRecorder(recorder.pid);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    long made = 0;
    for (long c : cycles) made += c * kChangesPerCycle;
    long journalled = 0, lost = 0;
    countJournal(journal, journalled, lost);
    std::printf("made %ld journalled %ld overflow %ld seconds %.3f cpu %.3f peakKiB %ld\n", made, journalled, lost,
                wall, cpuSeconds(usage), usage.ru_maxrss);
    return 0;
}

int run(char** argv) {
    const std::string program = argv[0], journal = argv[1], folder = argv[2];
    char** command = argv + 4;
    Recorder recorder;
    if (program != "-") {
        recorder = startRecorder(program, journal, folder);
        if (recorder.pid < 0) {
            std::printf("refused %s\n", recorder.refusal.c_str());
            return 3;
        }
    }
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execvp(command[0], command);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    if (recorder.pid > 0) (void)stopRecorder(recorder.pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", command[0]);
        return 1;
    }
    std::printf("seconds %.4f\n", wall);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "events" && argc == 8) return events(argv + 2);
    if (mode == "run" && argc >= 7 && std::strcmp(argv[5], "--") == 0) return run(argv + 2);
    std::fputs(
        "usage: bench_record events RECORDER FOLDER JOURNAL SECONDS WORKERS DEPTH\n"
        "       bench_record run RECORDER|- JOURNAL FOLDER -- PROGRAM ARGS...\n",
        stderr);
    return 2;
}
