// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark of a whole cycle on a tree of a million entries: "Before Setup" writes the disk image,
// 1% of the tree changes, "After Setup" scans afresh, merges and writes the log.
//   bench_million generate TREE [ENTRIES]  makes a tree shaped like /usr of ENTRIES entries
//                                          (default 1,000,000) under TREE
//   bench_million change TREE              changes about 1% of its files: touched, grown, deleted,
//                                          added, some in new folders; prints the counts
//   bench_million before TREE WORK         maps TREE as drive C and WORK as the work folder and
//                                          runs Before Setup; prints "scan SECONDS PEAK_KIB"
//   bench_million after TREE WORK          runs After Setup into WORK\million.log and keeps the fresh
//                                          image as WORK/new.~kv; prints one line per phase,
//                                          "scan|merge|log SECONDS PEAK_KIB", then "changes N"
//   bench_million measure PROGRAM ARGS     runs a program; prints its wall seconds and peak KiB
// The peak of each phase of After Setup is the process's resident high-water mark, reset when the
// phase starts (/proc/self/clear_refs); where that cannot be reset the peaks are those since the
// start of the process, marked "cumulative".
#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/usr_tree.h"
#include "core/app_state.h"
#include "core/interfaces.h"
#include "ops/operations.h"
#include "platform/drives.h"

using namespace kavrel;

namespace {

using Clock_ = std::chrono::steady_clock;

double since(Clock_::time_point start) { return std::chrono::duration<double>(Clock_::now() - start).count(); }

// ---- resident memory of this process ----

long highWaterKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Sets the high-water mark back to the present resident size; false where the kernel refuses.
bool resetHighWater() {
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
    if (fd < 0) return false;
    const bool ok = ::write(fd, "5", 1) == 1;
    ::close(fd);
    return ok;
}

// ---- the tree and its change ----

int generate(const std::string& base, long entries) {
    if (::mkdir(base.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(base.c_str());
        return 1;
    }
    // Each step of the shape adds about 294,000 entries; one more than needed, cut at the count.
    bench::TreeMaker maker(base, entries);
    bench::makeUsr(maker, static_cast<int>(entries / 290000) + 1);
    std::printf("entries %ld\n", maker.entries());
    return maker.entries() == entries ? 0 : 1;
}

std::vector<std::string> g_files;    // regular files of the tree being changed
std::vector<std::string> g_folders;  // its folders, the root included

int collect(const char* path, const struct stat*, int kind, struct FTW*) {
    if (kind == FTW_F)
        g_files.emplace_back(path);
    else if (kind == FTW_D)
        g_folders.emplace_back(path);
    return 0;
}

// The whole tree is listed before anything changes, so no change meets a walk in progress.
int change(const std::string& base) {
    if (::nftw(base.c_str(), collect, 64, FTW_PHYS) != 0) {
        std::perror(base.c_str());
        return 1;
    }
    std::mt19937_64 rng(19991231);
    long touched = 0, grown = 0, deleted = 0, added = 0, newFolders = 0;
    const auto setTime = [](const std::string& path, time_t when) {
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
    };
    for (const std::string& path : g_files) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) continue;
        const unsigned roll = static_cast<unsigned>(rng() % 1000);
        if (roll < 4) {
            touched += setTime(path, st.st_mtime + 3600 + static_cast<time_t>(rng() % 86400));
        } else if (roll < 7) {
            if (::truncate(path.c_str(), st.st_size + 1 + static_cast<off_t>(rng() % 100000)) == 0 &&
                setTime(path, st.st_mtime + 86400))
                ++grown;
        } else if (roll < 9) {
            deleted += ::unlink(path.c_str()) == 0;
        }
    }
    // Added files: about one per 500 files; a new folder with a few files per 1,000 folders.
    const auto addFile = [&](const std::string& folder, const std::string& name) {
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) return;
        if (::ftruncate(fd, static_cast<off_t>(rng() % 200000)) != 0) std::perror(path.c_str());
        ::close(fd);
        ++added;
    };
    const long fileAdds = static_cast<long>(g_files.size() / 500);
    for (long i = 0; i < fileAdds; ++i)
        addFile(g_folders[rng() % g_folders.size()], "setup-" + std::to_string(i) + ".dat");
    const long folderAdds = static_cast<long>(g_folders.size() / 1000) + 1;
    for (long i = 0; i < folderAdds; ++i) {
        const std::string folder = g_folders[rng() % g_folders.size()] + "/Setup Files " + std::to_string(i);
        if (::mkdir(folder.c_str(), 0755) != 0) continue;
        ++newFolders;
        for (int f = 0; f < 4; ++f) addFile(folder, "part" + std::to_string(f) + ".bin");
    }
    std::printf(
        "files %zu, folders %zu; touched %ld, grown %ld, deleted %ld, added %ld (in %ld new folders "
        "%ld)\n",
        g_files.size(), g_folders.size(), touched, grown, deleted, added, newFolders, newFolders * 4);
    return 0;
}

// ---- the two operations, with every question answered ----

// Gives the log's name, says Yes to "Replace?", and fails the run on any warning.
class BenchPrompts : public UserPrompts {
public:
    Answer message(const std::string& text, const std::string&, Buttons buttons, Icon icon, int) override {
        if (icon == Icon::Warning && buttons == Buttons::Ok) {
            std::fprintf(stderr, "bench_million: warning: %s\n", text.c_str());
            warned = true;
        }
        return buttons == Buttons::Ok ? Answer::Ok : Answer::Yes;
    }
    std::string input(const std::string&, const std::string&) override { return "million"; }
    bool warned = false;
};

class NoWindow : public OperationListener {
public:
    void snapshotSetChanged(bool) override {}
    void logFinished() override {
        if (onLogWritten) onLogWritten();
    }
    std::function<void()> onLogWritten;
};

class NoProcesses : public ProcessStarter {
public:
    bool startWithArgument(const std::string&, const std::string&) override { return false; }
    bool startProgram(const std::string&) override { return false; }
};

class BenchClock : public Clock {
public:
    std::string longDate() override {
        if (onLogOpened) onLogOpened();
        return "Thursday, December 21, 2000";
    }
    std::string time24() override { return "14:05"; }
    std::string rfc3339() override { return "2000-12-21T14:05:00+01:00"; }
    std::function<void()> onLogOpened;
};

// The scanner's window marks the start and the end of a scan.
class PhaseProgress : public ProgressWindow {
public:
    void show() override {
        if (onShow) onShow();
    }
    void setFolder(const std::string&) override {}
    void unload() override {
        if (onUnload) onUnload();
    }
    std::function<void()> onShow, onUnload;
};

// The dispatch of pending events comes right after the fresh scan, before the merge.
class PhasePump : public EventPump {
public:
    void dispatchPending() override {
        if (onDispatch) onDispatch();
    }
    std::function<void()> onDispatch;
};

struct Phase {
    explicit Phase(const char* phaseName) : name(phaseName) {}
    const char* name;
    Clock_::time_point start;
    double seconds = -1;
    long peakKiB = 0;
    bool started = false;
};

class Phases {
public:
    void begin(Phase& p) {
        m_reset = resetHighWater() && m_reset;
        p.start = Clock_::now();
        p.started = true;
    }
    void end(Phase& p) {
        if (!p.started || p.seconds >= 0) return;
        p.seconds = since(p.start);
        p.peakKiB = highWaterKiB();
    }
    bool reset() const { return m_reset; }

private:
    bool m_reset = true;
};

struct Rig {
    AppState state;
    BenchPrompts prompts;
    PhaseProgress progress;
    NoMousePointer pointer;
    NoWindow window;
    PhasePump events;
    NoProcesses processes;
    BenchClock clock;
    OperationContext ctx{{prompts, progress, pointer, events, processes, clock}, state, window};

    Rig(const std::string& tree, const std::string& work) {
        platform::setDriveMap({{'C', tree}, {'W', work}});
        state.WorkFolder = "W:\\";
        state.Disks = "C";
        state.KeepFiles = 1;  // the stored image stays for the next round
    }
};

int before(const std::string& tree, const std::string& work) {
    Rig rig(tree, work);
    Phases phases;
    Phase scan{"scan"};
    rig.progress.onShow = [&] { phases.begin(scan); };
    rig.progress.onUnload = [&] { phases.end(scan); };
    const OperationResult result = TakeSnapshot(rig.ctx);
    if (result.outcome != Outcome::Done || rig.prompts.warned || scan.seconds < 0) {
        std::fprintf(stderr, "bench_million: Before Setup failed: %s\n", result.error.c_str());
        return 1;
    }
    std::printf("scan %.3f %ld\n", scan.seconds, scan.peakKiB);
    return 0;
}

int after(const std::string& tree, const std::string& work) {
    Rig rig(tree, work);
    Phases phases;
    Phase scan{"scan"}, merge{"merge"}, log{"log"};
    const std::string keptImage = work + "/new.~kv";
    rig.progress.onShow = [&] { phases.begin(scan); };
    rig.progress.onUnload = [&] { phases.end(scan); };
    rig.events.onDispatch = [&] {
        // After Setup deletes its fresh image at the end; a second name keeps it for diff.
        ::unlink(keptImage.c_str());
        if (::link((work + "/Disktmp.~kv").c_str(), keptImage.c_str()) != 0) std::perror(keptImage.c_str());
        phases.begin(merge);
    };
    rig.clock.onLogOpened = [&] {
        phases.end(merge);
        phases.begin(log);
    };
    rig.window.onLogWritten = [&] { phases.end(log); };
    const OperationResult result = MakeLogFile(rig.ctx, AfterSetupOptions{false});
    if (result.outcome != Outcome::Done || rig.prompts.warned) {
        std::fprintf(stderr, "bench_million: After Setup failed: %s\n", result.error.c_str());
        return 1;
    }
    for (const Phase* p : {&scan, &merge, &log}) {
        if (p->seconds < 0) {
            std::fprintf(stderr, "bench_million: the %s phase was not seen\n", p->name);
            return 1;
        }
        std::printf("%s %.3f %ld%s\n", p->name, p->seconds, p->peakKiB, phases.reset() ? "" : " cumulative");
    }
    long entries = 0;
    std::ifstream in(work + "/million.log", std::ios::binary);
    for (std::string line; std::getline(in, line);)
        if (line.size() > 1 && line[0] == '"') ++entries;
    std::printf("changes %ld\n", entries);
    return 0;
}

int measure(char** argv) {
    const bench::ChildRun run = bench::runChild(argv, false);
    if (!run.started) return 1;
    std::printf("%.3f %ld\n", run.seconds, run.peakKiB);
    return run.passed() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc >= 3) return generate(argv[2], argc >= 4 ? std::atol(argv[3]) : 1000000);
    if (mode == "change" && argc == 3) return change(argv[2]);
    if (mode == "before" && argc == 4) return before(argv[2], argv[3]);
    if (mode == "after" && argc == 4) return after(argv[2], argv[3]);
    if (mode == "measure" && argc >= 3) return measure(argv + 2);
    std::fprintf(stderr,
                 "usage: bench_million generate TREE [ENTRIES] | change TREE | before TREE WORK | after TREE WORK | "
                 "measure PROGRAM ARGS...\n");
    return 2;
}
