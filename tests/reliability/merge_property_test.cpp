// SPDX-License-Identifier: GPL-3.0-or-later
// The merge against the trees themselves: random trees with awkward names, random changes, random
// ignore lists; the change list of WriteDiskImage + CompareTrees must equal the one read directly
// off the two trees. KAVREL_SEED=n reruns one seed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "compare/attribute_compare.h"
#include "compare/ignore_lists.h"
#include "compare/tree_compare.h"
#include "core/snapshot_set.h"
#include "core/strings.h"
#include "fuzz/fuzz_checks.h"
#include "image/folder_scanner.h"
#include "platform/name_mapping.h"
#include "support/recording.h"
#include "support/temp_drive.h"

namespace fs = std::filesystem;

namespace kavrel {
namespace {

// What a folder holds, as the image should show it: files by Windows-form name with their length
// and minute-resolution local time, subfolders by Windows-form name.
struct FolderModel {
    std::map<std::string, std::string> files;  // name -> "length yyyy-mm-dd hh:mm"
    std::set<std::string> folders;
};
using TreeModel = std::map<std::string, FolderModel>;  // Windows-form folder path ("C:\A\") -> content

std::string minuteOf(const struct stat& st) {
    struct tm t {};
    const time_t secs = st.st_mtime;
    localtime_r(&secs, &t);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%lld %04d-%02d-%02d %02d:%02d", static_cast<long long>(st.st_size),
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
    return buffer;
}

// Walks a host folder the plain way: links are files; folders whose names begin with "." are left
// out unless enterDots.
void readTree(const std::string& host, const std::string& windows, TreeModel& tree, bool enterDots) {
    FolderModel& here = tree[windows];
    DIR* d = ::opendir(host.c_str());
    if (!d) return;
    std::vector<std::string> subfolders;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::lstat((host + "/" + name).c_str(), &st) != 0) continue;
        const std::string winName = platform::toWindowsName(name);
        if (S_ISDIR(st.st_mode)) {
            if (name[0] == '.' && !enterDots) continue;
            here.folders.insert(winName);
            subfolders.push_back(name);
        } else {
            here.files[winName] = minuteOf(st);
        }
    }
    ::closedir(d);
    for (const auto& name : subfolders)
        readTree(host + "/" + name, windows + platform::toWindowsName(name) + "\\", tree, enterDots);
}

// What the record of attributes compares of each file and link, read off the tree directly: by
// Windows-form path, the permission bits, the file number, the length, the times to the nanosecond
// and a link's target.
struct FileStatus {
    bool link = false;
    mode_t permissions = 0;
    ino_t inode = 0;
    off_t length = 0;
    struct timespec written {
    }, changed{};
    std::string target;
    std::string host;
};
using StatusModel = std::map<std::string, FileStatus>;

void readStatus(const std::string& host, const std::string& windows, StatusModel& model, bool enterDots) {
    DIR* d = ::opendir(host.c_str());
    if (!d) return;
    std::vector<std::string> subfolders;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::lstat((host + "/" + name).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (name[0] != '.' || enterDots) subfolders.push_back(name);
            continue;
        }
        FileStatus& f = model[windows + platform::toWindowsName(name)];
        f.host = host + "/" + name;
        f.link = S_ISLNK(st.st_mode);
        f.permissions = st.st_mode & 07777;
        f.inode = st.st_ino;
        f.length = st.st_size;
        f.written = st.st_mtim;
        f.changed = st.st_ctim;
        if (f.link) f.target = fs::read_symlink(host + "/" + name).string();
    }
    ::closedir(d);
    for (const auto& name : subfolders)
        readStatus(host + "/" + name, windows + platform::toWindowsName(name) + "\\", model, enterDots);
}

bool operator!=(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec != b.tv_sec || a.tv_nsec != b.tv_nsec;
}

// The entries of the sections of changed attributes that the two trees call for, as "P path",
// "L path", "C path": the files in both, neither ignored nor modified by the image's rule.
std::vector<std::string> expectedAttributeChanges(const StatusModel& before, const StatusModel& after,
                                                  const IgnoreLists& ignore, const ChangeList& changes) {
    const std::set<std::string> modified = [&] {
        std::set<std::string> out;
        for (const std::string& c : changes)
            if (c.rfind("MF", 0) == 0) out.insert(c.substr(2));
        return out;
    }();
    std::vector<std::string> out;
    for (const auto& [path, a] : before) {
        const auto found = after.find(path);
        if (found == after.end() || modified.count(path)) continue;
        const FileStatus& b = found->second;
        const std::string folder = path.substr(0, path.rfind('\\') + 1);
        if (ignore.IsIgnoredFolder(folder) || ignore.IsIgnoredFile(path) || a.link != b.link) continue;
        if (a.link) {
            if (a.target != b.target) out.push_back("L " + path);
            continue;
        }
        const bool permissions = a.permissions != b.permissions;
        if (permissions) out.push_back("P " + path);
        // An empty file has no contents to change: only another one in its place is a change.
        const bool empty = a.length == 0 && b.length == 0;
        if (a.inode != b.inode || (!empty && (a.written != b.written || (a.changed != b.changed && !permissions))))
            out.push_back("C " + path);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The change list computed from the two trees directly, by the merge's reference
// (fuzz/fuzz_checks.h), which takes each folder's files with their stamps.
std::vector<std::string> expectedChanges(const TreeModel& before, const TreeModel& after,
                                         const std::vector<std::string>& ignoreFolders,
                                         const std::vector<std::string>& ignoreFiles, bool listCreatedContents) {
    const auto imageTreeOf = [](const TreeModel& model) {
        fuzz::ImageTree tree;
        for (const auto& [path, content] : model) tree[path].insert(content.files.begin(), content.files.end());
        return tree;
    };
    return fuzz::referenceChanges(imageTreeOf(before), imageTreeOf(after),
                                  fuzz::ReferenceIgnore{ignoreFolders, ignoreFiles}, listCreatedContents);
}

// Names that meet every rule of the orders: spaces, "!", digits, case twins, prefixes of each
// other, and bytes that the image cannot carry as they are.
const std::vector<std::string> kNames = {
    "A",
    "a",
    "A B",
    "a b",
    "A!",
    "A1",
    "A-",
    "A.",
    "AB",
    "Ab",
    "B",
    "b",
    "B C",
    "x.txt",
    "X.TXT",
    "X.txt",
    "readme",
    "READ ME",
    "9",
    "10",
    "1 0",
    "q\"uote",
    "back\\slash",
    "ctl\x01",
    "bad\xff",
    "\xc3\xa9t\xc3\xa9",
    "\xef\x80\x80pua",
    "\xee\x80\x80",
    "cr\rlf\n",
    "~",
    "z!z",
    "Z Z",
    "tab\tx",
    ".d",
    ".Config",
};

class RandomTree {
public:
    RandomTree(test::TempDrive& drive, unsigned seed) : m_drive(drive), m_rng(seed) {}

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    bool chance(int percent) { return pick(100) < percent; }

    // A name that no entry of the host folder has (exactly).
    std::string freshName(const std::string& hostFolder) {
        for (int tries = 0; tries < 50; ++tries) {
            std::string name = kNames[pick(static_cast<int>(kNames.size()))];
            if (chance(30)) name += std::to_string(pick(20));
            if (!test::TempDrive::exists(hostFolder + "/" + name)) return name;
        }
        return "n" + std::to_string(m_counter++);
    }

    long long someTime() { return 978307200LL + 60LL * pick(500000) + pick(60); }

    void makeFile(const std::string& hostPath) {
        std::ofstream(hostPath, std::ios::binary) << std::string(pick(40), 'x');
        setTime(hostPath, someTime());
    }
    void setTime(const std::string& hostPath, long long secs) {
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(secs);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(::utimensat(AT_FDCWD, hostPath.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << hostPath;
    }

    void fill(const std::string& hostFolder, int depth) {
        const int files = pick(7), folders = depth < 3 ? 1 + pick(3) : 0;
        for (int i = 0; i < files; ++i) makeFile(hostFolder + "/" + freshName(hostFolder));
        if (chance(10)) {
            const std::string link = hostFolder + "/" + freshName(hostFolder);
            fs::create_symlink(chance(50) ? "." : "somewhere/else", link);
        }
        for (int i = 0; i < folders; ++i) {
            const std::string sub = hostFolder + "/" + freshName(hostFolder);
            fs::create_directory(sub);
            fill(sub, depth + 1);
        }
        if (chance(5)) {
            fs::create_directory(hostFolder + "/.hidden");
            if (chance(50)) makeFile(hostFolder + "/.hidden/x");
        }
    }

    // Every entry below the root: files (links included) and folders, host paths.
    void entries(std::vector<std::string>& files, std::vector<std::string>& folders) {
        files.clear();
        folders.clear();
        for (auto it = fs::recursive_directory_iterator(m_drive.root()); it != fs::recursive_directory_iterator();
             ++it) {
            if (it->is_directory() && !it->is_symlink())
                folders.push_back(it->path().string());
            else
                files.push_back(it->path().string());
        }
        std::sort(files.begin(), files.end());
        std::sort(folders.begin(), folders.end());
    }

    static std::string flipCase(std::string name) {
        for (char& c : name) {
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
            else if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        }
        return name;
    }

    void change() {
        std::vector<std::string> files, folders;
        entries(files, folders);
        folders.insert(folders.begin(), m_drive.root());
        const std::string anyFolder = folders[pick(static_cast<int>(folders.size()))];
        const std::string anyFile = files.empty() ? "" : files[pick(static_cast<int>(files.size()))];
        const bool fileIsLink = !anyFile.empty() && fs::is_symlink(anyFile);
        switch (pick(10)) {
        case 0:  // touched: another minute, or the same minute (not a change the image shows)
            if (anyFile.empty() || fileIsLink) break;
            {
                struct stat st {};
                ::lstat(anyFile.c_str(), &st);
                setTime(anyFile, chance(70) ? someTime() : (st.st_mtime / 60) * 60 + pick(60));
            }
            break;
        case 1:  // grown, time kept or not
            if (anyFile.empty() || fileIsLink) break;
            {
                struct stat st {};
                ::lstat(anyFile.c_str(), &st);
                std::ofstream(anyFile, std::ios::binary | std::ios::app) << std::string(1 + pick(5), 'g');
                setTime(anyFile, chance(50) ? st.st_mtime : someTime());
            }
            break;
        case 2:  // rewritten with the same length and time: invisible to the image
            if (anyFile.empty() || fileIsLink) break;
            {
                struct stat st {};
                ::lstat(anyFile.c_str(), &st);
                std::ofstream(anyFile, std::ios::binary | std::ios::trunc) << std::string(st.st_size, 'r');
                setTime(anyFile, st.st_mtime);
            }
            break;
        case 3:
            if (!anyFile.empty()) fs::remove(anyFile);
            break;
        case 4: makeFile(anyFolder + "/" + freshName(anyFolder)); break;
        case 5: {  // a new folder, with content of its own
            const std::string sub = anyFolder + "/" + freshName(anyFolder);
            fs::create_directory(sub);
            if (chance(70)) fill(sub, 2);
            break;
        }
        case 6:
            if (anyFolder != m_drive.root()) fs::remove_all(anyFolder);
            break;
        case 7:    // a file renamed in letter case only
        case 8: {  // a folder renamed in letter case only
            const std::string from = files.empty() || pick(2) == 0 ? anyFolder : anyFile;
            if (from == m_drive.root()) break;
            const fs::path p(from);
            const fs::path to = p.parent_path() / flipCase(p.filename().string());
            if (to != p && !test::TempDrive::exists(to.string())) fs::rename(p, to);
            break;
        }
        case 9:  // a file replaced by a folder of the same name
            if (anyFile.empty()) break;
            fs::remove(anyFile);
            fs::create_directory(anyFile);
            if (chance(50)) makeFile(anyFile + "/" + freshName(anyFile));
            break;
        }
    }

    // Ignore entries taken from the trees, in any letter case, and now and then one that matches
    // nothing.
    void ignoreLists(const TreeModel& a, const TreeModel& b, std::vector<std::string>& folders,
                     std::vector<std::string>& files) {
        std::vector<std::string> folderPaths, filePaths;
        for (const TreeModel* t : {&a, &b})
            for (const auto& [path, content] : *t) {
                if (path != "C:\\") folderPaths.push_back(path);
                for (const auto& [name, stamp] : content.files) filePaths.push_back(path + name);
            }
        const auto cased = [&](std::string s) { return chance(50) ? flipCase(s) : s; };
        for (int n = pick(4); n > 0 && !folderPaths.empty(); --n)
            folders.push_back(cased(folderPaths[pick(static_cast<int>(folderPaths.size()))]));
        for (int n = pick(4); n > 0 && !filePaths.empty(); --n)
            files.push_back(cased(filePaths[pick(static_cast<int>(filePaths.size()))]));
        if (chance(10)) folders.push_back("C:\\NOTHING HERE\\");
        if (chance(2)) folders.push_back("C:\\");
        SortStrings(folders);
        SortStrings(files);
        folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
        files.erase(std::unique(files.begin(), files.end()), files.end());
    }

private:
    test::TempDrive& m_drive;
    std::mt19937 m_rng;
    int m_counter = 0;
};

std::string listing(const std::vector<std::string>& entries) {
    std::string out;
    for (const auto& e : entries) out += "  " + e + "\n";
    return out.empty() ? "  (none)\n" : out;
}

// Checks one seed; adds the codes of the expected changes to seen.
void checkSeed(unsigned seed, std::set<std::string>& seen) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (rerun with KAVREL_SEED=" + std::to_string(seed) + ")");
    test::TempDrive drive("C");
    RandomTree tree(drive, seed);
    tree.fill(drive.root(), 0);

    // The seeds take the settings in turn: dot-folders entered or skipped, created folders' files
    // listed or not.
    ScanOptions options;
    options.enterDotFolders = seed % 2 == 0;
    options.threads = (seed / 2) % 4 == 0 ? 1 : 1 + (seed / 2) % 4 * 2;  // 1, 3, 5 or 7 threads
    const bool listCreatedContents = seed % 3 == 0;
    // Every other seed writes the record of attributes too, and compares it.
    options.attributes = seed % 4 < 2;
    SCOPED_TRACE(std::string(options.enterDotFolders ? "dot-folders entered" : "dot-folders skipped") +
                 (listCreatedContents ? ", created folders' files listed" : ""));

    test::RecordingProgress progress;
    ScanResult scan = WriteDiskImage("C:\\", "old.~kv", progress, progress, options);
    ASSERT_TRUE(scan.ok) << scan.error;
    TreeModel before;
    readTree(drive.root(), "C:\\", before, options.enterDotFolders);
    StatusModel statusBefore, statusAfter;
    readStatus(drive.root(), "C:\\", statusBefore, options.enterDotFolders);

    for (int n = 1 + tree.pick(20); n > 0; --n) tree.change();
    // And some files' permissions, which the image cannot show.
    for (const auto& [path, status] : statusBefore)
        if (!status.link && tree.chance(10)) (void)::chmod(status.host.c_str(), 0600 | tree.pick(8) << 3);

    scan = WriteDiskImage("C:\\", "new.~kv", progress, progress, options);
    ASSERT_TRUE(scan.ok) << scan.error;
    TreeModel after;
    readTree(drive.root(), "C:\\", after, options.enterDotFolders);
    readStatus(drive.root(), "C:\\", statusAfter, options.enterDotFolders);
    if (options.attributes) {
        // The image is the same, byte for byte, with the record or without it.
        ScanOptions without = options;
        without.attributes = false;
        ASSERT_TRUE(WriteDiskImage("C:\\", "plain.~kv", progress, progress, without).ok);
        EXPECT_EQ(test::TempDrive::read(drive.workHost("plain.~kv")), test::TempDrive::read(drive.workHost("new.~kv")));
    }

    std::vector<std::string> ignoreFolders, ignoreFiles;
    tree.ignoreLists(before, after, ignoreFolders, ignoreFiles);

    ChangeList changes;
    const CompareResult merged = CompareTrees("old.~kv", "new.~kv", changes, IgnoreLists(ignoreFolders, ignoreFiles),
                                              CompareOptions{listCreatedContents});
    ASSERT_TRUE(merged.ok) << merged.error;
    std::sort(changes.begin(), changes.end());
    const std::vector<std::string> expected =
        expectedChanges(before, after, ignoreFolders, ignoreFiles, listCreatedContents);

    for (const auto& e : expected) seen.insert(e.substr(0, 2));
    if (std::getenv("KAVREL_SEED")) std::cout << "expected:\n" << listing(expected);

    if (options.attributes) {
        AttributeChanges attributes;
        const IgnoreLists ignore(ignoreFolders, ignoreFiles);
        const AttributeCompareResult compared =
            CompareAttributeRecords(AttributesRecordName("old.~kv"), AttributesRecordName("new.~kv"), "new.~kv",
                                    changes, 0, ignore, {}, attributes);
        ASSERT_TRUE(compared.ok) << compared.error;
        std::vector<std::string> found;
        for (const AttributeChange& c : attributes.entries) {
            const char kind = c.kind == AttributeChange::Kind::Permissions  ? 'P'
                              : c.kind == AttributeChange::Kind::LinkTarget ? 'L'
                              : c.kind == AttributeChange::Kind::Content    ? 'C'
                                                                            : 'O';
            found.push_back(std::string(1, kind) + " " + c.path);
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expectedAttributeChanges(statusBefore, statusAfter, ignore, changes));
        for (const auto& [path, details] : attributes.details)
            EXPECT_TRUE(std::binary_search(changes.begin(), changes.end(), "MF" + path))
                << path << ": " << DetailsText(details);
    }

    std::vector<std::string> missing, extra;
    std::set_difference(expected.begin(), expected.end(), changes.begin(), changes.end(), std::back_inserter(missing));
    std::set_difference(changes.begin(), changes.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    EXPECT_TRUE(missing.empty() && extra.empty()) << "ignored folders:\n"
                                                  << listing(ignoreFolders) << "ignored files:\n"
                                                  << listing(ignoreFiles) << "missing from the merge:\n"
                                                  << listing(missing) << "reported but not a change:\n"
                                                  << listing(extra);
}

TEST(MergeProperty, EqualsTheChangesOfTheTreesForEverySeed) {
    std::set<std::string> seen;
    if (const char* one = std::getenv("KAVREL_SEED")) {
        checkSeed(static_cast<unsigned>(std::strtoul(one, nullptr, 10)), seen);
        return;
    }
    for (unsigned seed = 1; seed <= 50; ++seed) {
        checkSeed(seed, seen);
        if (::testing::Test::HasFatalFailure()) return;
    }
    // The seeds must make every kind of change, or the comparison above proves little.
    EXPECT_EQ(seen, (std::set<std::string>{"MD", "MF", "NF", "RD", "RF"}));
}

}  // namespace
}  // namespace kavrel
