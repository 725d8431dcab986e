// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark of the tree merge: two disk images of a generated tree that differ in 1% of its files.
//   bench_merge generate DIR [FILES]  writes DIR/old.~kv and DIR/new.~kv
//   bench_merge merge DIR             merges them once; prints seconds, entries, peak KiB, list bytes
//   bench_merge measure PROGRAM ARGS  runs a program; prints its wall seconds and peak KiB
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "compare/ignore_lists.h"
#include "compare/tree_compare.h"
#include "core/strings.h"
#include "image/disk_image.h"
#include "platform/drives.h"
#include "tests/support/image_lines.h"

using namespace kavrel;
using kavrel::test::DirLine;
using kavrel::test::FileLine;
using kavrel::test::HeaderLine;

namespace {

// Generation works on one Folder tree in memory: grow fills it, order sorts it and write lists it
// as the old image, then change edits that same tree, which is sorted and listed again as the new
// image. The old image must therefore be written before change runs. The random values come from
// one shared generator, so what a function produces depends on the calls made before it. The merge
// is a run of its own and finds the two images only by their file names in DIR.
struct File {
    std::string name;
    std::uint64_t length;
    platform::LocalTime time;
};

struct Folder {
    std::string name;
    std::vector<Folder> subs;
    std::vector<File> files;
};

// The fixed seed repeats the same draws for the same FILES. Adding, removing or moving a single
// draw shifts all the later ones and so gives other images, whose timings no longer compare with
// earlier ones.
std::mt19937_64 rng(20001221);

std::string randomName(bool withExtension) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_- .";
    const int length = 3 + static_cast<int>(rng() % 10);
    std::string name;
    for (int i = 0; i < length; ++i) {
        char c = letters[rng() % (sizeof letters - 1)];
        // A space or dot may stand only inside the drawn part of a name: " ab." becomes "xabx".
        if ((c == ' ' || c == '.') && (i == 0 || i + 1 == length)) c = 'x';
        name += c;
    }
    if (withExtension) {
        static const char* ext[] = {".DLL", ".exe", ".txt", ".INI", ".h", ".cpp", ".png", ".so"};
        name += ext[rng() % 8];
    }
    return name;
}

platform::LocalTime randomTime() {
    platform::LocalTime t;
    t.year = 1995 + static_cast<int>(rng() % 30);
    t.month = 1 + static_cast<int>(rng() % 12);
    // Stopping at 28 keeps the date valid in every month, February included.
    t.day = 1 + static_cast<int>(rng() % 28);
    t.hour = static_cast<int>(rng() % 24);
    t.minute = static_cast<int>(rng() % 60);
    return t;
}

void addFiles(Folder& folder, int count) {
    // The braces evaluate from left to right, so name, length and time take their draws in a fixed
    // order.
    for (int i = 0; i < count; ++i) folder.files.push_back({randomName(true), rng() % 5000000, randomTime()});
}

// A tree of about `files` files in folders of ten files on average, up to seven levels deep, with
// as many folders at the root as it takes.
void grow(Folder& folder, int depth, long& budget) {
    addFiles(folder, static_cast<int>(rng() % 21));
    // The budget can go below zero: with 1 file left, a folder that draws 20 leaves -19, and the
    // loops at all levels then stop.
    budget -= static_cast<long>(folder.files.size());
    if (depth >= 7) return;
    const int subs = static_cast<int>(rng() % 6);
    // The root ignores subs and goes on until the budget is spent, since the deeper branches may
    // die out early.
    for (int i = 0; (depth == 0 || i < subs) && budget > 0; ++i) {
        folder.subs.push_back({randomName(false), {}, {}});
        // The reference from back() stays valid because the recursion adds only to the new
        // folder's own subs, never to this vector.
        grow(folder.subs.back(), depth + 1, budget);
    }
}

// Sorted as the scanner sorts, names made unique byte for byte.
void order(Folder& folder) {
    std::sort(folder.subs.begin(), folder.subs.end(),
              [](const Folder& a, const Folder& b) { return compareNoCase(a.name, b.name) < 0; });
    // A folder dropped here takes its whole subtree with it, so the tree may hold fewer files than
    // were grown.
    folder.subs.erase(std::unique(folder.subs.begin(), folder.subs.end(),
                                  [](const Folder& a, const Folder& b) { return a.name == b.name; }),
                      folder.subs.end());
    std::sort(folder.files.begin(), folder.files.end(),
              [](const File& a, const File& b) { return compareFileNames(a.name, b.name) < 0; });
    folder.files.erase(std::unique(folder.files.begin(), folder.files.end(),
                                   [](const File& a, const File& b) { return a.name == b.name; }),
                       folder.files.end());
    for (Folder& sub : folder.subs) order(sub);
}

struct Counts {
    long folders = 0, files = 0, touched = 0, grown = 0, deleted = 0, added = 0, newFolders = 0;
};

// Changes about 1% of the files: touched, grown, deleted, added, some in new folders.
void change(Folder& folder, Counts& counts) {
    std::vector<File> kept;
    for (File& f : folder.files) {
        // One roll decides each file's fate: 0 to 2 touched, 3 to 5 grown, 6 and 7 deleted,
        // together 0.8%. One folder in 50 also gains a file, which at about ten files a folder
        // adds some 0.2%.
        const unsigned roll = static_cast<unsigned>(rng() % 1000);
        if (roll < 3) {
            // The minute wraps from 59 to 0 without carrying into the hour, so the time always
            // differs while the length stays the same.
            f.time.minute = (f.time.minute + 1) % 60;
            ++counts.touched;
        } else if (roll < 6) {
            // At least one byte is added, so the file differs even if the new random time happens
            // to equal the old one.
            f.length += 1 + rng() % 1000;
            f.time = randomTime();
            ++counts.grown;
        } else if (roll < 8) {
            ++counts.deleted;
            continue;
        }
        kept.push_back(f);
    }
    folder.files = std::move(kept);
    if (rng() % 1000 < 20) {
        addFiles(folder, 1);
        ++counts.added;
    }
    for (Folder& sub : folder.subs) change(sub, counts);
    // Done after the recursion, so the files of a new folder are not themselves touched, grown or
    // deleted.
    if (rng() % 1000 < 1) {
        Folder created{randomName(false), {}, {}};
        addFiles(created, 5);
        counts.added += 5;
        ++counts.newFolders;
        folder.subs.push_back(std::move(created));
    }
}

void count(const Folder& folder, Counts& counts) {
    ++counts.folders;
    counts.files += static_cast<long>(folder.files.size());
    for (const Folder& sub : folder.subs) count(sub, counts);
}

void write(std::ofstream& out, const Folder& folder, const std::string& path) {
    out << "\r\n" << HeaderLine(path) << "\r\n";
    for (const Folder& sub : folder.subs) out << DirLine(sub.name) << "\r\n";
    for (const File& f : folder.files) out << FileLine(f.name, f.length, f.time) << "\r\n";
    for (const Folder& sub : folder.subs) write(out, sub, path + sub.name + "\\");
}

int generate(const std::string& dir, long files) {
    Folder root{"", {}, {}};
    long budget = files;
    grow(root, 0, budget);
    order(root);
    {
        std::ofstream out(dir + "/old.~kv", std::ios::binary);
        write(out, root, "C:\\");
    }
    Counts counts;
    // Counted before the change, so the folder and file totals describe the old image; the root
    // counts as a folder.
    count(root, counts);
    change(root, counts);
    // New files and folders were appended at the end of their lists, so the tree needs sorting
    // again before it is written.
    order(root);
    {
        std::ofstream out(dir + "/new.~kv", std::ios::binary);
        write(out, root, "C:\\");
    }
    std::printf(
        "entries %ld (folders %ld, files %ld); changed: touched %ld, grown %ld, deleted %ld, "
        "added %ld (new folders %ld)\n",
        counts.folders + counts.files, counts.folders, counts.files, counts.touched, counts.grown, counts.deleted,
        counts.added, counts.newFolders);
    return 0;
}

// This is the high-water mark since the process started, which Linux gives in KiB, and not the
// cost of the merge alone.
long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int merge(const std::string& dir) {
    // Drive B only locates the two image files; the paths listed inside them start at C:\.
    platform::setDriveMap({{'B', dir}});
    ChangeList changes;
    const IgnoreLists ignore({"C:\\IGNORED\\"}, {"C:\\IGNORED.TXT"});
    const auto start = std::chrono::steady_clock::now();
    const CompareResult result = CompareTrees("B:\\old.~kv", "B:\\new.~kv", changes, ignore);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", result.error.c_str());
        return 1;
    }
    // Counts reserved space, not just what is used: the vector's spare slots, and each string's
    // capacity plus its terminator.
    std::size_t listBytes = changes.capacity() * sizeof(std::string);
    for (const std::string& e : changes) listBytes += e.capacity() + 1;
    std::printf("%.4f %zu %ld %zu\n", seconds, changes.size(), peakKiB(), listBytes);
    return 0;
}

int measure(char** argv) {
    // Only the presence of the variable counts, so setting it to 0 also passes true.
    const bench::ChildRun run = bench::runChild(argv, std::getenv("BENCH_KEEP_OUTPUT") != nullptr);
    if (!run.started) return 1;
    std::printf("%.4f %ld\n", run.seconds, run.peakKiB);
    // The figures are printed even for a program that did not pass; the exit status tells the two
    // apart.
    return run.passed() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // A FILES that is not a number becomes 0 through atol, which leaves the root alone with at
    // most 20 files.
    if (mode == "generate" && argc >= 3) return generate(argv[2], argc >= 4 ? std::atol(argv[3]) : 300000);
    if (mode == "merge" && argc >= 3) return merge(argv[2]);
    if (mode == "measure" && argc >= 3) return measure(argv + 2);
    std::fprintf(stderr, "usage: bench_merge generate DIR [FILES] | merge DIR | measure PROGRAM ARGS...\n");
    return 2;
}
