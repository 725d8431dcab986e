// SPDX-License-Identifier: GPL-3.0-or-later
// The scanner on several threads against the scanner on one: on generated trees with every kind of
// entry the walk meets, the image, the progress and the folders that could not be listed must be
// the same, byte for byte, whatever the number of threads.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "image/folder_scanner.h"
#include "platform/file_system.h"
#include "support/isolation.h"
#include "support/recording.h"
#include "support/temp_drive.h"

namespace kavrel {
namespace {

using test::Isolation;
using test::RecordingProgress;
using test::TempDrive;

// Threads, and the bytes of listings that may wait for the writer (0: the scanner's own measure; 1:
// a worker starts a folder only once every listing before it is written).
constexpr struct {
    unsigned threads;
    std::size_t aheadBytes;
} kRuns[] = {{2, 0}, {3, 0}, {8, 0}, {32, 0}, {8, 1}};

// What differs between the scan on one thread and the scans on several; empty when nothing. The
// images are written into the work folder, the current folder.
std::string differencesFromOneThread() {
    std::string found;
    RecordingProgress oneProgress;
    ScanOptions one;
    one.threads = 1;
    const ScanResult first = WriteDiskImage("C:\\", "one.~kv", oneProgress, oneProgress, one);
    if (!first.ok) return "one thread: " + first.error;
    const std::string expected = TempDrive::read("one.~kv");
    for (const auto& run : kRuns) {
        ScanOptions options;
        options.threads = run.threads;
        options.aheadBytes = run.aheadBytes;
        RecordingProgress progress;
        const ScanResult result = WriteDiskImage("C:\\", "many.~kv", progress, progress, options);
        const std::string label =
            std::to_string(run.threads) + " threads, " + std::to_string(run.aheadBytes) + " bytes ahead: ";
        if (!result.ok) found += label + result.error + "\n";
        if (TempDrive::read("many.~kv") != expected) found += label + "another image\n";
        if (result.unlisted != first.unlisted) found += label + "other folders not listed\n";
        if (result.mountPoints != first.mountPoints) found += label + "other mount points\n";
        if (progress.events != oneProgress.events) found += label + "another progress\n";
    }
    if (expected.empty()) found += "no image\n";
    return found;
}

// A tree of every kind of entry: names the format cannot carry, case twins, links, dot-folders, and
// small folders at random; when whole, a wide folder, a deep chain and more folders at random.
void makeAwkwardTree(TempDrive& drive, bool whole) {
    for (const char* name : {"q\"uote", "back\\slash", "cr\rname", "lf\nname", "bad\xFFutf", "\xEF\x80\xA2", "A B", "A",
                             "A.TXT", "a.txt", "!", "_x", "x y", "Z.TXT", "z.txt"}) {
        drive.file(std::string("names/") + name, name);
        drive.dir(std::string("names/dir ") + name + "/inner");
    }
    for (const char* name : {"X", "x", "A B", "A", "a", "A.B", "_"})
        drive.file(std::string("twins/") + name + "/f", "1");
    drive.file("links/A/inside.txt", "inside");
    drive.link("links/toA", "A");
    drive.link("links/dangling", "no/such/target");
    drive.link("links/.hidden", "A");
    drive.file(".config/app/settings.ini", "x=1");
    drive.file(".cache/x", "");

    std::mt19937 random(20000513);
    const std::string letters = "abcAB !_.-\"";
    std::vector<std::string> folders{"random"};
    drive.dir("random");
    for (int i = 0, n = whole ? 600 : 150; i < n; ++i) {
        std::string name;
        for (std::size_t length = 1 + random() % 8; length > 0; --length) name += letters[random() % letters.size()];
        const std::string folder = folders[random() % folders.size()] + "/" + name + std::to_string(i % 7);
        drive.dir(folder);
        folders.push_back(folder);
        for (std::size_t f = random() % 12; f > 0; --f) drive.file(folder + "/" + name + "~" + std::to_string(f), name);
    }
    if (!whole) return;

    // Several blocks of entries as the kernel hands them out.
    drive.dir("wide");
    const int wide = ::open(drive.host("wide").c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 6000; ++i) {
        const std::string name = "f" + std::to_string((i * 7919) % 6000) + (i % 3 ? ".so" : "");
        ::close(::openat(wide, name.c_str(), O_WRONLY | O_CREAT, 0644));
    }
    ::close(wide);

    std::string chain = "deep";
    for (int i = 0; i < 300; ++i) chain += "/d";
    drive.file(chain + "/bottom.txt", "b");
}

TEST(ParallelScan, WritesTheImageOfOneThreadByteForByte) {
    TempDrive drive;
    makeAwkwardTree(drive, true);
    EXPECT_EQ(differencesFromOneThread(), "");
}

TEST(ParallelScan, AnEmptyDriveAndADriveOfOneFolder) {
    TempDrive drive;
    EXPECT_EQ(differencesFromOneThread(), "");
    drive.dir("only");
    EXPECT_EQ(differencesFromOneThread(), "");
}

// A progress window that asks for a stop from a given folder on, as kavrel-cli's does on a signal.
class StoppingProgress : public RecordingProgress {
public:
    explicit StoppingProgress(std::size_t at) : m_at(at) {}
    void setFolder(const std::string&) override { ++folders; }
    bool stopRequested() override { return folders >= m_at; }
    std::size_t folders = 0;

private:
    std::size_t m_at;
};

TEST(ParallelScan, AStopEndsTheWalkAndLeavesTheFormerImage) {
    TempDrive drive;
    makeAwkwardTree(drive, false);
    drive.workFile("C.~kv", "former image");
    for (unsigned threads : {1u, 2u, 8u}) {
        for (std::size_t at : {std::size_t{1}, std::size_t{40}}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, stopped at folder " + std::to_string(at));
            ScanOptions options;
            options.threads = threads;
            StoppingProgress progress(at);
            const ScanResult result = WriteDiskImage("C:\\", "C.~kv", progress, progress, options);
            EXPECT_TRUE(result.cancelled);
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(progress.folders, at) << "the walk went on after the stop";
            EXPECT_TRUE(TempDrive::read(drive.workHost("C.~kv")) == "former image");
            EXPECT_EQ(platform::deleteMatching(drive.workFolder(), "*.part~"), 0) << "a temporary image was left";
        }
    }
}

TEST(ParallelScan, AMountPointIsListedButNotWalkedOnAnyNumberOfThreads) {
    TempDrive drive;
    makeAwkwardTree(drive, false);
    drive.dir("mnt");
    drive.dir("random/mnt2");
    const std::vector<std::string> mounts{drive.host("mnt"), drive.host("random/mnt2")};
    const auto child = test::runIsolated(Isolation::OwnMounts, [&](std::string& out) {
        for (const std::string& at : mounts) {
            if (!test::tryMountTmpfs(at, "256k")) {
                out = "cannot mount a tmpfs";
                return 3;
            }
            ::mkdir((at + "/deeper").c_str(), 0755);
            ::close(::open((at + "/in-the-mount.txt").c_str(), O_WRONLY | O_CREAT, 0644));
        }
        out = differencesFromOneThread();
        if (TempDrive::read("one.~kv").find("in-the-mount.txt") != std::string::npos)
            out += "a mount point was entered\n";
        if (TempDrive::read("one.mounts.~kv") != "C:\\mnt\\\r\nC:\\random\\mnt2\\\r\n")
            out += "the mount points recorded: " + TempDrive::read("one.mounts.~kv") + "\n";
        return out.empty() ? 0 : 1;
    });
    KAVREL_SKIP_UNLESS_RAN(child);
    EXPECT_EQ(child.exitCode, 0) << child.output;
}

TEST(ParallelScan, FoldersThatCannotBeListedAreRecordedInTheOrderOfOneThread) {
    TempDrive drive;
    makeAwkwardTree(drive, false);
    drive.file("deep/d/d/d/d/e.txt", "e");
    std::vector<std::string> locked;
    for (const char* folder : {"names/dir A/inner", "random", "twins/x", "deep/d/d/d", "zz-last"}) {
        drive.file(std::string(folder) + "/hidden-from-the-scan.txt", "x");
        locked.push_back(drive.host(folder));
    }
    for (const std::string& folder : locked) {
        // An owner that is mapped nowhere, and no permission for anyone.
        ASSERT_EQ(::chown(folder.c_str(), 54321, 54321), ::geteuid() == 0 ? 0 : -1);
        ASSERT_EQ(::chmod(folder.c_str(), 0), 0);
    }
    const auto compare = [&](std::string& out) {
        out = differencesFromOneThread();
        RecordingProgress progress;
        ScanOptions options;
        options.threads = 4;
        const ScanResult result = WriteDiskImage("C:\\", "four.~kv", progress, progress, options);
        if (result.unlisted.size() != locked.size())
            out += std::to_string(result.unlisted.size()) + " folders not listed\n";
        return out.empty() ? 0 : 1;
    };
    test::ChildRun child;
    if (::geteuid() == 0) {
        // Root reads every folder; in a user namespace of its own it cannot read these.
        child = test::runIsolated(Isolation::NoOverride, compare);
    } else {
        child.ran = true;
        child.exitCode = compare(child.output);
    }
    for (const std::string& folder : locked) ::chmod(folder.c_str(), 0755);
    KAVREL_SKIP_UNLESS_RAN(child);
    EXPECT_EQ(child.exitCode, 0) << child.output;
}

// The descriptors this process has open.
rlim_t openDescriptors() {
    rlim_t n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
        --n;  // the one that lists them
    }
    return n;
}

TEST(ParallelScan, UnderALowDescriptorLimitThePoolListsWhatOneThreadLists) {
#ifdef KAVREL_SANITIZED
    // The sanitizers' check of an object's type opens a pipe: under these limits it finds no
    // descriptor for it, and reports the object as invalid.
    GTEST_SKIP() << "not under the sanitizers, whose runtime needs descriptors of its own beyond the limits tested";
#endif
    TempDrive drive;
    for (int i = 0; i < 300; ++i) drive.file("d" + std::to_string(i / 20) + "/e" + std::to_string(i) + "/f.txt", "f");
    const auto child = test::runIsolated(Isolation::AsItIs, [&](std::string& out) {
        const rlim_t open = openDescriptors();
        struct rlimit limit {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        // The least limit under which one thread lists the whole tree, and a few above it: as many
        // descriptors as the pool has threads, and fewer.
        rlim_t least = 0;
        for (rlim_t n = open + 1; n < open + 10 && least == 0; ++n) {
            limit.rlim_cur = n;
            ::setrlimit(RLIMIT_NOFILE, &limit);
            RecordingProgress progress;
            ScanOptions one;
            one.threads = 1;
            const ScanResult result = WriteDiskImage("C:\\", "one.~kv", progress, progress, one);
            if (result.ok && result.unlisted.empty()) least = n;
        }
        if (least == 0) {
            out = "one thread does not list the tree with up to 9 descriptors more than the " + std::to_string(open) +
                  " open";
            return 1;
        }
        for (rlim_t n = least; n < least + 8; ++n) {
            limit.rlim_cur = n;
            ::setrlimit(RLIMIT_NOFILE, &limit);
            if (const std::string found = differencesFromOneThread(); !found.empty())
                out += "a limit of " + std::to_string(n) + " descriptors:\n" + found;
        }
        return out.empty() ? 0 : 1;
    });
    KAVREL_SKIP_UNLESS_RAN(child);
    EXPECT_EQ(child.exitCode, 0) << child.output;
}

}  // namespace
}  // namespace kavrel
