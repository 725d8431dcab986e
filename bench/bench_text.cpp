// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark of the text file comparison: a watched file and its copy of 30,000 lines, 10% changed.
//   bench_text generate DIR [LINES]  writes DIR/watched.txt and DIR/copy.txt
//   bench_text text DIR              compares them into DIR/text.log; prints seconds, log bytes
//   bench_text slot1 DIR             the search from the first line for every copy line, into
//                                    DIR/slot1.log; prints seconds, log bytes
//   bench_text large DIR MIB         writes a watched file of about MIB MiB and its copy, 10% changed,
//                                    line by line
//   bench_text measure PROGRAM ARGS  runs a program; prints its wall seconds and peak KiB

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/measure.h"
#include "compare/text_compare.h"
#include "log/change_log.h"
#include "platform/drives.h"
#include "platform/text_file.h"
#include "tests/support/slot_search.h"

using namespace kavrel;

namespace {

std::mt19937_64 rng(20001221);

std::string randomLine() {
    switch (rng() % 10) {
    case 0: return "";
    case 1: return "[Section" + std::to_string(rng() % 50) + "]";
    case 2: return "REM repeated comment line";
    default:
        return "Key" + std::to_string(rng() % 20000) + "=C:\\PROGRAM FILES\\APP" + std::to_string(rng() % 100) +
               "\\VALUE" + std::to_string(rng() % 1000);
    }
}

int generate(const std::string& dir, long lines) {
    std::vector<std::string> copy;
    for (long i = 0; i < lines; ++i) copy.push_back(randomLine());
    // 10% of the lines changed: a half modified, a quarter deleted, a quarter inserted.
    std::vector<std::string> watched;
    long modified = 0, deleted = 0, inserted = 0;
    for (const std::string& line : copy) {
        const unsigned roll = static_cast<unsigned>(rng() % 1000);
        if (roll < 50) {
            watched.push_back(line + ";NEWAPP");
            ++modified;
        } else if (roll < 75) {
            ++deleted;
        } else if (roll < 100) {
            watched.push_back(line);
            watched.push_back(randomLine() + " inserted");
            ++inserted;
        } else {
            watched.push_back(line);
        }
    }
    std::ofstream c(dir + "/copy.txt", std::ios::binary), w(dir + "/watched.txt", std::ios::binary);
    for (const std::string& line : copy) c << line << "\r\n";
    for (const std::string& line : watched) w << line << "\r\n";
    std::printf("copy %zu lines, watched %zu lines; modified %ld, deleted %ld, inserted %ld\n", copy.size(),
                watched.size(), modified, deleted, inserted);
    return 0;
}

// A watched file and its copy too large to be held while written: the same changes, streamed.
int large(const std::string& dir, long mebibytes) {
    std::ofstream c(dir + "/copy.txt", std::ios::binary), w(dir + "/watched.txt", std::ios::binary);
    const std::uint64_t target = static_cast<std::uint64_t>(mebibytes) << 20;
    std::uint64_t written = 0;
    long lines = 0;
    while (written < target) {
        const std::string line = randomLine();
        c << line << "\r\n";
        const unsigned roll = static_cast<unsigned>(rng() % 1000);
        std::string now = line + "\r\n";
        if (roll < 50)
            now = line + ";NEWAPP\r\n";
        else if (roll < 75)
            now.clear();
        else if (roll < 100)
            now += randomLine() + " inserted\r\n";
        w << now;
        written += now.size();
        ++lines;
    }
    std::printf("watched %.0f MiB, copy %ld lines\n", static_cast<double>(written) / (1 << 20), lines);
    return c.good() && w.good() ? 0 : 1;
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int text(const std::string& dir) {
    platform::setDriveMap({{'B', dir}});
    platform::TextWriter log;
    const auto start = std::chrono::steady_clock::now();
    if (!log.open("B:\\text.log")) return 1;
    const TextCompareResult result = LogTextFile("B:\\copy.txt", "B:\\watched.txt", log);
    if (!result.ok || !log.commit()) {
        std::fprintf(stderr, "%s: %s\n", result.unreadable.c_str(), result.error.c_str());
        return 1;
    }
    const double seconds = since(start);
    std::ifstream in(dir + "/text.log", std::ios::binary | std::ios::ate);
    std::printf("%.5f %lld\n", seconds, static_cast<long long>(in.tellg()));
    return 0;
}

// Every line of the copy searched for from the first slot on, with the line itself in a stop slot.
int slot1(const std::string& dir) {
    platform::setDriveMap({{'B', dir}});
    const std::string path = "B:\\watched.txt";
    const auto start = std::chrono::steady_clock::now();
    platform::TextReader reader;
    std::vector<std::string> slots;
    std::string line;
    if (!reader.open(path)) return 1;
    while (reader.readLine(line)) slots.push_back(line);
    reader.close();
    platform::TextWriter log;
    if (!log.open("B:\\slot1.log") || !reader.open("B:\\copy.txt")) return 1;
    test::SearchFromSlot1(
        std::move(slots), [&](std::string& copyLine) { return reader.readLine(copyLine); }, path,
        [&](const std::string& logLine) { log.writeLine(logLine); });
    if (!log.commit()) return 1;
    const double seconds = since(start);
    std::ifstream in(dir + "/slot1.log", std::ios::binary | std::ios::ate);
    std::printf("%.5f %lld\n", seconds, static_cast<long long>(in.tellg()));
    return 0;
}

int measure(char** argv) {
    const bench::ChildRun run = bench::runChild(argv, std::getenv("BENCH_KEEP_OUTPUT") != nullptr);
    if (!run.started) return 1;
    std::printf("%.5f %ld\n", run.seconds, run.peakKiB);
    return run.passed() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc >= 3) return generate(argv[2], argc >= 4 ? std::atol(argv[3]) : 30000);
    if (mode == "text" && argc >= 3) return text(argv[2]);
    if (mode == "slot1" && argc >= 3) return slot1(argv[2]);
    if (mode == "large" && argc >= 4) return large(argv[2], std::atol(argv[3]));
    if (mode == "measure" && argc >= 3) return measure(argv + 2);
    std::fprintf(stderr,
                 "usage: bench_text generate DIR [LINES] | text DIR | slot1 DIR | large DIR MIB | "
                 "measure PROGRAM ARGS...\n");
    return 2;
}
