// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark of the folder scanner.
//   bench_scan TREE IMAGE [THREADS [AHEAD]]
//                                     maps TREE as drive C and writes its disk image to IMAGE on
//                                     THREADS threads (default: the scanner's own default), with at
//                                     most AHEAD bytes of listings waiting to be written (default:
//                                     the scanner's own); prints its seconds and peak KiB; with
//                                     KAVREL_BENCH_ATTRIBUTES=1 in the environment it writes the
//                                     record of attributes beside the image too
//   bench_scan generate DIR [SCALE [LIMIT]]
//                                     makes a tree shaped like /usr under DIR (SCALE 1: about
//                                     310,000 entries), of at most LIMIT entries when given;
//                                     prints the number of entries
//   bench_scan measure PROGRAM ARGS   runs a program; prints its wall seconds and peak KiB
//   bench_scan threads                prints the number of threads a scan uses by default
//   bench_scan stop TREE IMAGE THREADS AFTER_MS
//                                     as the first form, with a stop asked for AFTER_MS milliseconds
//                                     into the scan; prints the milliseconds from then until the scan
//                                     has ended and cleaned up
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/usr_tree.h"
#include "core/interfaces.h"
#include "image/folder_scanner.h"
#include "platform/drives.h"

using namespace kavrel;

namespace {

long peakKiB(int who) {
    struct rusage usage {};
    ::getrusage(who, &usage);
    return usage.ru_maxrss;
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

int scan(const std::string& tree, const std::string& imagePath, unsigned threads, std::size_t aheadBytes) {
    std::string root = absolute(tree);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    platform::setDriveMap({{'C', root}});
    const std::string image = platform::windowsPath(absolute(imagePath));
    NoProgressWindow progress;
    NoMousePointer pointer;
    const auto start = std::chrono::steady_clock::now();
    ScanOptions options;
    options.threads = threads;
    options.aheadBytes = aheadBytes;
    const char* attributes = std::getenv("KAVREL_BENCH_ATTRIBUTES");
    options.attributes = attributes && std::strcmp(attributes, "1") == 0;
    const ScanResult result = WriteDiskImage("C:\\", image, progress, pointer, options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.ok) {
        std::fprintf(stderr, "bench_scan: %s\n", result.error.c_str());
        return 1;
    }
    std::printf("seconds %.3f peak_kib %ld\n", seconds, peakKiB(RUSAGE_SELF));
    return 0;
}

// Asks for a stop once the deadline has passed, as kavrel-cli's window does after a signal.
class StopAt : public NoProgressWindow {
public:
    explicit StopAt(std::chrono::steady_clock::time_point at) : m_at(at) {}
    bool stopRequested() override { return std::chrono::steady_clock::now() >= m_at; }

private:
    std::chrono::steady_clock::time_point m_at;
};

int stopIn(const std::string& tree, const std::string& imagePath, unsigned threads, int afterMs) {
    std::string root = absolute(tree);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    platform::setDriveMap({{'C', root}});
    const std::string image = platform::windowsPath(absolute(imagePath));
    const auto at = std::chrono::steady_clock::now() + std::chrono::milliseconds(afterMs);
    StopAt progress(at);
    NoMousePointer pointer;
    ScanOptions options;
    options.threads = threads;
    const ScanResult result = WriteDiskImage("C:\\", image, progress, pointer, options);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - at).count();
    if (!result.cancelled) {
        std::fprintf(stderr, "bench_scan: the scan ended before the stop\n");
        return 1;
    }
    std::printf("stop_ms %.1f\n", ms);
    return 0;
}

int generate(const std::string& base, int scale, long limit) {
    if (::mkdir(base.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(base.c_str());
        return 1;
    }
    bench::TreeMaker maker(base, limit);
    bench::makeUsr(maker, scale < 1 ? 1 : scale);
    std::printf("entries %ld\n", maker.entries());
    return 0;
}

int measure(char** argv) {
    const bench::ChildRun run = bench::runChild(argv, false);
    if (!run.started) return 1;
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
        std::fprintf(stderr, "bench_scan: %s failed\n", argv[0]);
        return 1;
    }
    std::printf("seconds %.3f peak_kib %ld\n", run.seconds, run.peakKiB);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "generate") == 0)
        return generate(argv[2], argc >= 4 ? std::atoi(argv[3]) : 1, argc >= 5 ? std::atol(argv[4]) : 0);
    if (argc >= 3 && std::strcmp(argv[1], "measure") == 0) return measure(argv + 2);
    if (argc == 6 && std::strcmp(argv[1], "stop") == 0)
        return stopIn(argv[2], argv[3], static_cast<unsigned>(std::atoi(argv[4])), std::atoi(argv[5]));
    if (argc == 2 && std::strcmp(argv[1], "threads") == 0) {
        std::printf("%u\n", DefaultScanThreads());
        return 0;
    }
    if (argc >= 3 && argc <= 5)
        return scan(argv[1], argv[2], argc >= 4 ? static_cast<unsigned>(std::atoi(argv[3])) : 0,
                    argc == 5 ? static_cast<std::size_t>(std::atoll(argv[4])) : 0);
    std::fprintf(stderr,
                 "usage: bench_scan TREE IMAGE [THREADS [AHEAD]] | bench_scan generate DIR [SCALE [LIMIT]] | "
                 "bench_scan measure PROGRAM ARGS | bench_scan threads | "
                 "bench_scan stop TREE IMAGE THREADS AFTER_MS\n");
    return 2;
}
