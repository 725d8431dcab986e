// SPDX-License-Identifier: GPL-3.0-or-later
// The file system on real temporary folders: attributes, the whole-or-nothing copy, deletion,
// wildcard masks, and the folder walker (links, vanishing entries, unreadable folders, mount points).
#include "platform/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "platform/drives.h"
#include "platform/name_mapping.h"
#include "platform/text_file.h"
#include "support/isolation.h"
#include "support/temp_drive.h"

namespace kavrel::platform {
namespace {

using test::TempDrive;
namespace fs = std::filesystem;

// Sorted because a folder iterator promises no order. Hidden names are included, so a temporary
// file left behind by a failed operation shows up in the comparison.
std::vector<std::string> namesIn(const std::string& hostFolder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(hostFolder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileSystem, AttributesLengthsAndTimes) {
    TempDrive drive;
    drive.file("A.TXT", "hello");
    drive.file(".profile", "x");
    drive.dir("DIR");
    drive.dir(".hiddendir");
    drive.link("DIRLINK", "DIR");
    drive.link("dangling", "no/such/target");
    drive.touch("A.TXT", 977400000);

    // Zero and no value mean different things: zero is an existing entry without special
    // attributes, no value is an entry that does not exist or a drive that is not bound.
    EXPECT_EQ(attributes("C:\\A.TXT"), 0u);
    EXPECT_EQ(attributes("C:\\.profile"), unsigned(Hidden));
    EXPECT_EQ(attributes("C:\\DIR"), unsigned(Directory));
    EXPECT_EQ(attributes("C:\\.hiddendir"), unsigned(Directory | Hidden));
    EXPECT_EQ(attributes("C:\\DIRLINK"), 0u) << "a link to a folder is no folder";
    EXPECT_EQ(attributes("C:\\dangling"), 0u);
    EXPECT_EQ(attributes("C:\\missing"), std::nullopt);
    EXPECT_EQ(attributes("Q:\\A.TXT"), std::nullopt);

    EXPECT_EQ(fileLength("C:\\A.TXT"), 5u);
    // A link's length is that of its target text, here the three letters of "DIR".
    EXPECT_EQ(fileLength("C:\\DIRLINK"), 3u) << "the link's own length";
    EXPECT_EQ(fileLength("C:\\DIR"), std::nullopt);
    EXPECT_EQ(fileLength("C:\\missing"), std::nullopt);

    const std::time_t t = 977400000;
    // The expected fields come from localtime_r, so the test holds in whatever time zone the
    // machine uses. tm counts years from 1900 and months from 0, hence the additions.
    struct tm tm {};
    localtime_r(&t, &tm);
    const auto w = lastWriteTime("C:\\A.TXT");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->year, tm.tm_year + 1900);
    EXPECT_EQ(w->month, tm.tm_mon + 1);
    EXPECT_EQ(w->day, tm.tm_mday);
    EXPECT_EQ(w->hour, tm.tm_hour);
    EXPECT_EQ(w->minute, tm.tm_min);
    EXPECT_EQ(lastWriteTime("C:\\missing"), std::nullopt);

    EXPECT_TRUE(isFolder("C:\\DIR"));
    EXPECT_TRUE(isFolder("C:\\"));
    EXPECT_FALSE(isFolder("C:\\A.TXT"));
    EXPECT_FALSE(isFolder("C:\\missing"));
}

// The local time of a last write is the one localtime_r gives for that instant, whatever instants
// were asked for before it: around changes of offset that move the bounds of a minute by seconds
// (Monrovia 1972: -0:44:30 to 0; Amsterdam 1937: +1:19:32 to +1:20), a change of whole hours, and
// in every order, so that an answer kept for one minute is never given for another.
TEST(FileSystem, LastWriteTimesAroundOffsetChangesAreExact) {
    struct Case {
        const char* zone;
        int year, month, day, hour, minute, second;
    };  // the change, UTC
    // The zone of the process, given back however the test ends.
    struct ZoneGuard {
        // A null pointer records that TZ was not set, which differs from set but empty. The text
        // is copied at once, since a later setenv may make the pointed-to string invalid;
        // afterwards the pointer serves as a flag alone.
        const char* former = std::getenv("TZ");
        std::string text = former ? former : "";
        // A destructor, so that the zone is restored also when an assertion or a skip leaves the
        // test early. tzset makes the C library take up the restored value.
        ~ZoneGuard() {
            if (former)
                ::setenv("TZ", text.c_str(), 1);
            else
                ::unsetenv("TZ");
            ::tzset();
        }
    } zoneGuard;
    TempDrive drive;
    drive.file("F", "x");
    for (const Case& c :
         {Case{"Africa/Monrovia", 1972, 1, 7, 0, 44, 30}, Case{"Europe/Amsterdam", 1937, 6, 30, 22, 40, 28},
          Case{"Europe/Berlin", 2026, 3, 29, 1, 0, 0}}) {
        SCOPED_TRACE(c.zone);
        // Without its zone file the C library would treat the name as UTC, and there would be no
        // change of offset to test.
        if (!fs::exists(std::string("/usr/share/zoneinfo/") + c.zone)) GTEST_SKIP() << "no time zone " << c.zone;
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        struct tm utc {};
        utc.tm_year = c.year - 1900;
        utc.tm_mon = c.month - 1;
        utc.tm_mday = c.day;
        utc.tm_hour = c.hour;
        utc.tm_min = c.minute;
        utc.tm_sec = c.second;
        // timegm reads the fields as UTC whatever TZ says; mktime would read them as local time
        // and miss the change.
        const std::time_t change = ::timegm(&utc);
        std::vector<std::time_t> instants;
        // Gives 26 instants, from 90 seconds before the change to 85 after it. Since 60 is no
        // multiple of 7, they fall on differing seconds of their minutes.
        for (int d = -90; d <= 90; d += 7) instants.push_back(change + d);
        std::vector<std::time_t> order = instants;
        order.insert(order.end(), instants.rbegin(), instants.rend());
        // Pairs the list with its mirror image: the first pair is -90 and +85, the next -83 and
        // +78. An answer remembered from one side would thus be asked for at once on the other.
        for (std::size_t i = 0; i < instants.size(); ++i) {  // each from the other side of the change
            order.push_back(instants[i]);
            order.push_back(instants[instants.size() - 1 - i]);
        }
        for (const std::time_t t : order) {
            // The file gets the instant as its last write time, and the same instant goes through
            // localtime_r for the expected fields.
            drive.touch("F", t);
            struct tm tm {};
            ASSERT_TRUE(::localtime_r(&t, &tm));
            const auto w = lastWriteTime("C:\\F");
            ASSERT_TRUE(w);
            EXPECT_EQ((std::vector<int>{w->year, w->month, w->day, w->hour, w->minute}),
                      (std::vector<int>{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min}))
                << "at " << t - change << " s from the change";
        }
    }
    // The instant of the fault once found: 00:44:10 UTC, asked after 00:44:40, is 23:59 of the day before.
    ::setenv("TZ", "Africa/Monrovia", 1);
    ::tzset();
    // The two instants lie in one UTC minute, but the change at 00:44:30 falls between them. The
    // first has offset 0 and reads 00:44 on the 7th; the second has -0:44:30 and reads 23:59:40 on
    // the 6th. An answer kept per UTC minute would give the second the fields of the first.
    drive.touch("F", 63593080);  // 1972-01-07 00:44:40 UTC
    ASSERT_TRUE(lastWriteTime("C:\\F"));
    drive.touch("F", 63593050);  // 00:44:10 UTC
    const auto w = lastWriteTime("C:\\F");
    ASSERT_TRUE(w);
    EXPECT_EQ((std::vector<int>{w->day, w->hour, w->minute}), (std::vector<int>{6, 23, 59}));
}

TEST(FileSystem, ReadOnlyIsWhatTheUserMayNotWrite) {
    TempDrive drive;
    drive.dir("RO");
    drive.file("RO/locked.txt", "x");
    drive.file("open.txt", "x");
    ::chmod(drive.host("RO/locked.txt").c_str(), 0444);
    // Root writes anything; the user "nobody" must be let through the folders to look.
    for (std::string p = drive.host("RO"); p.size() >= drive.base().size(); p = fs::path(p).parent_path().string())
        ::chmod(p.c_str(), 0755);
    const std::string lockedName = "C:\\RO\\locked.txt";
    // The checks run in a child process as "nobody", because the test itself may be running as
    // root. The body returns the reason for a failure, and an empty string when everything held.
    KAVREL_CHILD_PASSES(test::checkIsolated(test::Isolation::AsNobody, [&]() -> std::string {
        if (attributes(lockedName) != unsigned(ReadOnly)) return "a 0444 file is not read-only";
        return {};
    }));
}

TEST(FileSystem, ReadOnlyMountMakesEveryEntryReadOnly) {
    TempDrive drive;
    drive.dir("MNT");
    const std::string mnt = drive.host("MNT");
    KAVREL_CHILD_PASSES(test::checkIsolated(test::Isolation::OwnMounts, [&]() -> std::string {
        test::mountTmpfs(mnt, "64k");
        // The folder has to be made before the mount turns read-only. Its mode 0755 grants writing
        // to the owner, so the ReadOnly attribute below can come from the mount alone.
        if (::mkdir((mnt + "/sub").c_str(), 0755) != 0) return "mkdir failed";
        test::remountReadOnly(mnt);
        if (attributes("C:\\MNT\\sub") != unsigned(Directory | ReadOnly)) return "folder on a read-only mount";
        std::string error;
        if (copyFile("C:\\MNT\\sub", "C:\\MNT\\copy", &error)) return "copied a folder onto a read-only mount";
        return {};
    }));
}

TEST(FileSystem, CopyIsByteForByteAndAtomic) {
    TempDrive drive;
    // The length 15 is given because the text holds a zero byte, at which a plain C string would
    // end. The line ends, the byte FF and the lone carriage return show up a copy that treats the
    // content as text.
    const std::string content = std::string("line\r\nbinary\0\xFF\r", 15) + std::string(700000, 'x');
    drive.file("SRC.INI", content);
    drive.file("DEST.INI", "former");
    std::string error;
    ASSERT_TRUE(copyFile("C:\\SRC.INI", "Z:\\1.~kv", &error)) << error;
    EXPECT_EQ(TempDrive::read(drive.workHost("1.~kv")), content);
    ASSERT_TRUE(copyFile("C:\\SRC.INI", "C:\\DEST.INI", &error)) << error;
    EXPECT_EQ(TempDrive::read(drive.host("DEST.INI")), content);

    // A copy that fails for want of its source must not create the destination, not even empty.
    EXPECT_FALSE(copyFile("C:\\missing", "Z:\\2.~kv", &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_FALSE(TempDrive::exists(drive.workHost("2.~kv")));
    EXPECT_FALSE(copyFile("C:\\SRC.INI", "Z:\\nofolder\\2.~kv", &error));
    EXPECT_FALSE(error.empty());
    // After one good and two failed copies into the working folder only the good one is there, so
    // no partial or temporary file was left.
    EXPECT_EQ(namesIn(drive.workHost()), (std::vector<std::string>{"1.~kv"}));
}

TEST(FileSystem, FailedCopyLeavesTheFormerDestination) {
    TempDrive drive;
    drive.dir("SMALL");
    drive.file("BIG", std::string(400000, 'b'));
    const std::string small = drive.host("SMALL");
    KAVREL_CHILD_PASSES(test::checkIsolated(test::Isolation::OwnMounts, [&]() -> std::string {
        // The mount holds 65536 bytes and the source has 400000, so the copy runs out of space
        // partway while the six bytes of the former DEST fit easily.
        test::mountTmpfs(small, "64k");
        if (::symlink("x", (small + "/placeholder").c_str()) != 0) return "symlink failed";
        FILE* f = std::fopen((small + "/DEST").c_str(), "w");
        std::fputs("former", f);
        std::fclose(f);
        std::string error;
        if (copyFile("C:\\BIG", "C:\\SMALL\\DEST", &error)) return "a copy onto a full disk succeeded";
        if (error.find("No space") == std::string::npos) return "reason not given: " + error;
        // The order of the checks follows the promise of the copy: it fails, says why, leaves the
        // old content in place and cleans up after itself.
        if (TempDrive::read(small + "/DEST") != "former") return "the former destination was changed";
        if (namesIn(small) != std::vector<std::string>{"DEST", "placeholder"}) return "a temporary file was left";
        return {};
    }));
}

TEST(FileSystem, DeleteByNameAndByPattern) {
    TempDrive drive;
    for (const char* name : {"a.log", "B.LOG", "c.txt", "noext", "x.log.bak"}) drive.file(name, "x");
    drive.dir("d.log");
    EXPECT_TRUE(deleteFile("C:\\c.txt"));
    EXPECT_FALSE(deleteFile("C:\\c.txt"));
    EXPECT_FALSE(deleteFile("C:\\d.log")) << "a folder is not a file";
    // The mask ignores case, so a.log and B.LOG go. The folder d.log matches but is not a file,
    // and x.log.bak does not end in .log.
    EXPECT_EQ(deleteMatching("C:\\", "*.log"), 2);
    EXPECT_EQ(namesIn(drive.root()), (std::vector<std::string>{"d.log", "noext", "x.log.bak"}));
    // "*.*" also takes names without a dot, so noext and x.log.bak make the two; the folder stays
    // again.
    EXPECT_EQ(deleteMatching("C:\\", "*.*"), 2);
    EXPECT_EQ(namesIn(drive.root()), (std::vector<std::string>{"d.log"}));
    EXPECT_EQ(deleteMatching("Q:\\", "*.*"), 0);

    drive.file("old", "1");
    std::string error;
    EXPECT_TRUE(renameFile("C:\\old", "C:\\new", &error)) << error;
    EXPECT_EQ(TempDrive::read(drive.host("new")), "1");
    // The rename above used up the source, so the same call now fails and has to give a reason.
    EXPECT_FALSE(renameFile("C:\\old", "C:\\new2", &error));
    EXPECT_FALSE(error.empty());
}

// Kavrel's own files are regular files of the user or root, reached without following a link:
// only they are read, copied, renamed, replaced or deleted as its own; the others are named.
TEST(OwnFiles, OnlyRegularFilesOfTheUserOrRootAreOwnAndOnlyTheyAreUsed) {
    TempDrive drive;
    drive.file("TARGET", "target");
    // Handing an entry to another user takes root. Without it those cases are left out, and the
    // test reports itself as skipped at its end, after the others have run.
    const bool root = ::geteuid() == 0;
    const std::string other = "Is owned by another user, " + std::string(root ? "nobody (uid 65534)" : "");
    struct Case {
        std::string name;
        std::function<void(const std::string& host)> make;
        bool needsRoot = false;
        std::string why;       // empty: a file of its own
        bool foreign = false;  // named by foreignEntries
    };
    // lchown changes the link itself; chown would follow it and give away the target, which the
    // test still needs as the user's own file.
    const auto giveAway = [](const std::string& host) { ASSERT_EQ(::lchown(host.c_str(), 65534, 65534), 0); };
    const auto plainFile = [](const std::string& host) { std::ofstream(host) << "own"; };
    // The pipe must be refused without waiting, since opening one for reading normally blocks
    // until a writer comes. A pipe or a folder of the user is not an own file, yet not foreign
    // either. For a link of another user, being a link is the reason given, ahead of its owner.
    const std::vector<Case> cases = {
        {"OWN.~kv", plainFile, false, ""},
        {"LINK.~kv", [&](const std::string& host) { fs::create_symlink(drive.host("TARGET"), host); }, false,
         "Is a symbolic link", true},
        {"DANGLING.~kv", [](const std::string& host) { fs::create_symlink("no/such", host); }, false,
         "Is a symbolic link", true},
        {"PIPE.~kv", [](const std::string& host) { ASSERT_EQ(::mkfifo(host.c_str(), 0600), 0); }, false,
         "Not a regular file"},
        {"FOLDER.~kv", [](const std::string& host) { fs::create_directory(host); }, false, "Is a directory"},
        {"OTHERS.~kv",
         [&](const std::string& host) {
             plainFile(host);
             giveAway(host);
         },
         true, other, true},
        {"OTHERSPIPE.~kv",
         [&](const std::string& host) {
             ASSERT_EQ(::mkfifo(host.c_str(), 0666), 0);
             giveAway(host);
         },
         true, other, true},
        {"OTHERSLINK.~kv",
         [&](const std::string& host) {
             fs::create_symlink(drive.host("TARGET"), host);
             giveAway(host);
         },
         true, "Is a symbolic link", true},
    };
    // Everything is created before the first check, so that the listing and the deletion by mask
    // further down meet all kinds of entry side by side.
    std::vector<std::string> made, foreign;
    for (const Case& c : cases) {
        if (c.needsRoot && !root) continue;
        c.make(drive.host(c.name));
        made.push_back(c.name);
        if (c.foreign) foreign.push_back(c.name);
    }
    for (const Case& c : cases) {
        if (c.needsRoot && !root) continue;
        SCOPED_TRACE(c.name);
        const std::string path = "C:\\" + c.name;
        std::string why;
        EXPECT_EQ(isOwnFile(path, &why), c.why.empty());
        EXPECT_EQ(why, c.why);
        // The reader is asked with the same restriction as isOwnFile and must come to the same
        // verdict, with the same reason after its own prefix.
        TextReader reader;
        EXPECT_EQ(reader.open(path, Reach::OwnFile), c.why.empty()) << reader.error();
        if (!c.why.empty()) {
            EXPECT_EQ(reader.error(), "Cannot open the file: " + c.why);
        }
        reader.close();
        EXPECT_EQ(copyFile(path, "C:\\COPY", &why, Reach::OwnFile), c.why.empty()) << why;
        // Onto its name a file of its own may go only where one of its own stands (a folder: the
        // system refuses).
        drive.file("MOVED", "moved");
        // The source is made anew on each turn because a successful rename uses it up. Where the
        // rename is refused, the source must still be there, and the entry cannot be renamed away
        // as an own file either.
        EXPECT_EQ(renameOwnFile("C:\\MOVED", path, &why), c.why.empty()) << why;
        if (c.why.empty()) {
            EXPECT_EQ(TempDrive::read(drive.host(c.name)), "moved");
        } else {
            EXPECT_TRUE(TempDrive::exists(drive.host("MOVED")));
            EXPECT_EQ(renameOwnFile(path, "C:\\ELSEWHERE", &why), false);
            EXPECT_EQ(why, c.why);
        }
    }
    // The mask is in upper case although the names are not, so this also checks that case is
    // ignored.
    const auto listed = foreignEntries("C:\\", {"*.~KV"});
    ASSERT_TRUE(listed);
    std::vector<std::string> names;
    for (const ForeignEntry& e : *listed) names.push_back(e.name);
    // Only the expected names are sorted here, so the comparison also requires foreignEntries to
    // return its list in that order.
    std::sort(foreign.begin(), foreign.end());
    EXPECT_EQ(names, foreign);
    // Deleted by mask or by name: files of its own alone; what a link leads to stays.
    EXPECT_FALSE(deleteOwnFile("C:\\LINK.~kv"));
    // Of all entries that match, OWN.~kv alone is an own file, so exactly one is deleted. The
    // links, the pipe, the folder and the entries of the other user remain.
    EXPECT_EQ(deleteMatching("C:\\", "*.~kv"), 1);
    for (const std::string& name : made) EXPECT_EQ(TempDrive::exists(drive.host(name)), name != "OWN.~kv") << name;
    EXPECT_EQ(TempDrive::read(drive.host("TARGET")), "target");
    // MOVED is left from the last turn of the loop, where its rename was refused; being an own
    // file, it can be deleted by name.
    EXPECT_TRUE(deleteOwnFile("C:\\MOVED"));
    if (!root) GTEST_SKIP() << "the entries of another user need root, to give them to the user nobody";
}

// The working folder: only one that no other user may change, nor rename away in the folder above.
TEST(PrivateFolder, OnlyAFolderThatNoOtherUserCanChangeIsPrivate) {
    TempDrive drive;
    const bool root = ::geteuid() == 0;
    struct Case {
        std::string folder;  // under drive C, made mode 0755 on the way
        mode_t mode;
        std::function<void(TempDrive&)> make;  // after the folder
        bool needsRoot;
        std::string why;  // empty: private
    };
    const auto giveAway = [](const std::string& host) { ASSERT_EQ(::lchown(host.c_str(), 65534, 65534), 0); };
    // chmod sets the mode exactly, whereas the mode given when a folder is created would be cut by
    // the umask.
    const auto modeOf = [](const std::string& host, mode_t mode) { ASSERT_EQ(::chmod(host.c_str(), mode), 0); };
    // The folder itself may not be writable to others even with the sticky bit, since they could
    // still add files to it. For a folder on the way the sticky bit is enough, as the entry below
    // it belongs to the user and cannot be renamed by others.
    const std::vector<Case> cases = {
        {"OWN", 0700, nullptr, false, ""},
        {"READ", 0755, nullptr, false, ""},
        {"GROUP", 0775, nullptr, false, "other users may write to it (mode 0775)"},
        {"ALL", 0777, nullptr, false, "other users may write to it (mode 0777)"},
        {"STICKY", 01777, nullptr, false, "other users may write to it (mode 1777)"},
        {"NOBODYS", 0755, [&](TempDrive& d) { giveAway(d.host("NOBODYS")); }, true,
         "it belongs to another user, nobody (uid 65534)"},
        {"OPEN/IN", 0700, [&](TempDrive& d) { modeOf(d.host("OPEN"), 0777); }, false,
         "other users may write to the folder C:\\OPEN on the way to it (mode 0777)"},
        // Others cannot rename what is not theirs in a sticky folder, as in /tmp.
        {"SHARED/IN", 0700, [&](TempDrive& d) { modeOf(d.host("SHARED"), 01777); }, false, ""},
        {"THEIRS/IN", 0700, [&](TempDrive& d) { giveAway(d.host("THEIRS")); }, true,
         "the folder C:\\THEIRS on the way to it belongs to another user, nobody (uid 65534)"},
        {"VIA/IN", 0700,
         [&](TempDrive& d) {
             // The folder is first made under VIA, then moved to REAL, and VIA becomes a link to
             // it. REAL itself is in order, so the refusal comes from the owner of the link, who
             // could point it elsewhere.
             d.dir("REAL");
             fs::rename(d.host("VIA/IN"), d.host("REAL/IN"));
             fs::remove(d.host("VIA"));
             d.link("VIA", "REAL");
             giveAway(d.host("VIA"));
         },
         true, "the link C:\\VIA on the way to it belongs to another user, nobody (uid 65534)"},
        {"TO/IN", 0700,
         [&](TempDrive& d) {
             // Here the link is the user's own but leads through a folder open to all. The reason
             // names WIDE and not TO, so the check has to look at the folders a link leads to as
             // well as at the written path.
             d.dir("WIDE");
             modeOf(d.host("WIDE"), 0777);
             fs::rename(d.host("TO/IN"), d.host("WIDE/IN"));
             fs::remove(d.host("TO"));
             d.link("TO", "WIDE");
         },
         false, "other users may write to the folder C:\\WIDE on the way to it (mode 0777)"},
    };
    bool skipped = false;
    for (const Case& c : cases) {
        if (c.needsRoot && !root) {
            skipped = true;
            continue;
        }
        SCOPED_TRACE(c.folder);
        drive.dir(c.folder);
        // The mode is set before the case's own step, because that step may move the folder
        // elsewhere or give the folder above it away.
        modeOf(drive.host(c.folder), c.mode);
        if (c.make) c.make(drive);
        std::string folder = "C:\\" + c.folder, why;
        for (char& ch : folder)
            if (ch == '/') ch = '\\';
        EXPECT_EQ(isPrivateFolder(folder, &why), c.why.empty());
        EXPECT_EQ(why, c.why);
    }
    if (skipped) GTEST_SKIP() << "the folders of another user need root, to give them to the user nobody";
}

TEST(FileSystem, WildcardMasks) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    };
    // "*.*" takes names without a dot, and "*." takes those alone. "?" stands for one character,
    // not one byte: the accented letter has two bytes in UTF-8. Case is ignored for A to Z but not
    // for accented letters. "*abd" on "abcabd" needs a second try, because the first "ab" is
    // followed by "c". An empty mask does not match "x".
    const Case cases[] = {
        {"a.log", "*.log", true},
        {"A.LOG", "*.log", true},
        {"a.log", "*.LOG", true},
        {"a.logx", "*.log", false},
        {"alog", "*.log", false},
        {"anything", "*.*", true},
        {"noext", "*.*", true},
        {"x", "*", true},
        {"readme", "read*.*", true},
        {"readme.txt", "read*.*", true},
        {"notes", "*.", true},
        {"notes.txt", "*.", false},
        {"1.~kv", "?.~kv", true},
        {"12.~kv", "?.~kv", false},
        {"12.~kv", "*.~kv", true},
        {"\xC3\xA9.txt", "?.txt", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"aXbXc", "a*b*c", true},
        {"abcabd", "*abd", true},
        {"\xC3\x89", "\xC3\xA9", false},
        {"x", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(matchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

TEST(FileSystem, ListFolder) {
    TempDrive drive;
    drive.file("F.TXT");
    drive.file(".h");
    drive.dir("SUB");
    drive.file("q\"uote");
    auto list = listFolder("C:\\");
    ASSERT_TRUE(list);
    // Collected by name, so the test does not depend on the order of the listing.
    std::map<std::string, unsigned> seen;
    for (const FolderEntry& e : *list) seen[e.name] = e.attributes;
    EXPECT_EQ(seen, (std::map<std::string, unsigned>{
                        {"F.TXT", 0}, {".h", Hidden}, {"SUB", Directory}, {toWindowsName("q\"uote"), 0}}));
    // No value tells a folder that could not be listed, or a file, from a folder that was.
    EXPECT_EQ(listFolder("C:\\missing"), std::nullopt);
    EXPECT_EQ(listFolder("C:\\F.TXT"), std::nullopt);
}

// Runs one pass and gathers the entries by name. The walker's own verdict goes to ok when the
// caller wants it, because an empty result alone does not tell an empty folder from one that could
// not be opened.
std::map<std::string, ScanEntry> walk(FolderWalker& walker, bool* ok = nullptr) {
    std::map<std::string, ScanEntry> out;
    const bool result = walker.forEachEntry([&](const ScanEntry& e) { out[e.name] = e; });
    if (ok) *ok = result;
    return out;
}

TEST(FolderWalker, ListsEntriesWithoutFollowingLinks) {
    TempDrive drive;
    drive.file("A/B/FILE.TXT", "hello");
    drive.file(".hidden", "12");
    drive.link("DIRLINK", "A");
    drive.file("odd\\name\r", "");
    drive.touch("A/B/FILE.TXT", 977400000);

    std::string error;
    auto root = FolderWalker::openRoot('C', &error);
    ASSERT_TRUE(root) << error;
    const auto top = walk(*root);
    ASSERT_EQ(top.size(), 4u);
    EXPECT_TRUE(top.at("A").isFolder);
    EXPECT_FALSE(top.at("A").mountPoint);
    EXPECT_TRUE(top.at(".hidden").hidden);
    EXPECT_EQ(top.at(".hidden").length, 2u);
    EXPECT_FALSE(top.at("DIRLINK").isFolder);
    // The link's own length again: its target is the one letter "A". Five would be the length of
    // the file further down.
    EXPECT_EQ(top.at("DIRLINK").length, 1u);
    EXPECT_TRUE(top.count(toWindowsName("odd\\name\r")));

    // Each walker is made from the one above it by a single name, the way a scan goes down level
    // by level.
    FolderWalker a = root->subfolder("A");
    FolderWalker b = a.subfolder("B");
    const auto files = walk(b);
    ASSERT_EQ(files.size(), 1u);
    const ScanEntry& f = files.at("FILE.TXT");
    EXPECT_EQ(f.length, 5u);
    EXPECT_EQ(f.lastWrite, 977400000) << "the instant, in no zone";
    EXPECT_EQ(walk(b).size(), 1u) << "a second pass lists again";

    // subfolder itself reports nothing; a folder that cannot be opened shows when its entries are
    // asked for. The same holds for a walker made from one that already failed, so a caller may go
    // down several levels and check at the last.
    bool ok = true;
    FolderWalker viaLink = root->subfolder("DIRLINK");
    EXPECT_TRUE(walk(viaLink, &ok).empty());
    EXPECT_FALSE(ok) << "a link is not opened as a folder";
    FolderWalker throughLink = viaLink.subfolder("B");
    EXPECT_TRUE(walk(throughLink, &ok).empty());
    EXPECT_FALSE(ok) << "nor followed on the way to a folder below it";
    FolderWalker missing = root->subfolder("NOPE");
    EXPECT_TRUE(walk(missing, &ok).empty());
    EXPECT_FALSE(ok);
    FolderWalker below = missing.subfolder("X");
    EXPECT_TRUE(walk(below, &ok).empty());
    EXPECT_FALSE(ok);

    EXPECT_FALSE(FolderWalker::openRoot('Q', &error));
    EXPECT_FALSE(error.empty());
}

TEST(FolderWalker, AnEntryThatVanishesIsLeftOut) {
    TempDrive drive;
    for (int i = 0; i < 20; ++i) drive.file("F" + std::to_string(i));
    auto root = FolderWalker::openRoot('C');
    ASSERT_TRUE(root);
    int visits = 0;
    // The first visit removes the other 19 files while the pass is running. Their names may have
    // been read already, so the walker has to notice that they are gone when it comes to them. The
    // pass still succeeds: a vanished entry is no error.
    EXPECT_TRUE(root->forEachEntry([&](const ScanEntry& e) {
        if (visits++ == 0) {
            // Which file comes first is not known, so the one being visited is spared by its name.
            for (int i = 0; i < 20; ++i)
                if ("F" + std::to_string(i) != e.name) drive.remove("F" + std::to_string(i));
        }
    }));
    EXPECT_EQ(visits, 1);
}

TEST(FolderWalker, AnUnreadableFolderListsNothing) {
    TempDrive drive;
    drive.file("LOCKED/secret", "x");
    drive.file("OPEN/f", "x");
    drive.file("UNSEARCHABLE/a", "x");  // its names can be read, but not what they are
    drive.dir("UNSEARCHABLE/sub");
    for (std::string p = drive.root(); p.size() >= drive.base().size(); p = fs::path(p).parent_path().string())
        ::chmod(p.c_str(), 0755);
    ::chmod(drive.host("OPEN").c_str(), 0755);
    ::chmod(drive.host("LOCKED").c_str(), 0);
    ::chmod(drive.host("UNSEARCHABLE").c_str(), 0644);
    KAVREL_CHILD_PASSES(test::checkIsolated(test::Isolation::AsNobody, [&]() -> std::string {
        auto root = FolderWalker::openRoot('C');
        if (!root) return "root not opened";
        int visits = 0;
        // One counter serves both folders and must stay at 0. UNSEARCHABLE is the harder case: its
        // names can be read, so a walker that reported them as it went could hand some out before
        // it fails.
        for (const char* name : {"LOCKED", "UNSEARCHABLE"}) {
            FolderWalker locked = root->subfolder(name);
            if (locked.forEachEntry([&](const ScanEntry&) { ++visits; }))
                return std::string(name) + ": a folder that could not be listed whole was listed";
            if (visits) return std::string(name) + ": entries of an unreadable folder";
        }
        // The counter-check: the same user can list an ordinary folder, so the refusals above come
        // from the modes and not from the way to the folders.
        FolderWalker open = root->subfolder("OPEN");
        if (!open.forEachEntry([&](const ScanEntry&) { ++visits; }) || visits != 1) return "open folder";
        return {};
    }));
}

// Makes statx fail in this process as on a kernel that does not know it. False when refused.
bool refuseStatx() {
    // The filter loads the number of the system call and compares it with statx. On a match it
    // falls through to the return of ENOSYS; otherwise it jumps over that one instruction and lets
    // the call pass.
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_statx, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program {};
    program.len = static_cast<unsigned short>(std::size(filter));
    program.filter = filter;
    // The kernel takes a filter from an unprivileged process only after no_new_privs is set, so
    // the order of the two calls matters. A filter cannot be removed again, so this belongs in a
    // child process and not in the test's own.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Whether this kernel's statx marks the root of a mount.
bool kernelMarksMountRoots() {
    struct statx sx {};
    // The mask tells which attributes the kernel can report, whether set or not, so this asks for
    // support and not whether "/" is a mount point.
    return ::statx(AT_FDCWD, "/", 0, STATX_BASIC_STATS, &sx) == 0 && (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT);
}

TEST(FolderWalker, AMountPointIsNotEnteredWhateverItsDevice) {
    // How the walker tells a mount point: by the kernel's mark, else from the mount table, else by a
    // device other than the root's, which cannot tell a folder bound onto another of the same file
    // system.
    const struct {
        // statx and mountTable say which source of knowledge is left to the walker, from the best
        // to the poorest. bindSeen is what it can then tell of a bound folder: with the device
        // number alone it has to take it for a plain one.
        const char* name;
        bool statx, mountTable, bindSeen;
    } kCases[] = {
        {"the kernel's mark", true, true, true},
        {"the mount table", false, true, true},
        {"the device alone", false, false, false},
    };
    // Gathers the reasons for cases left out, so that one that cannot be made here does not keep
    // the others from running.
    std::string skipped;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.statx && !kernelMarksMountRoots()) {
            skipped += std::string(c.name) + ": this kernel's statx does not mark the roots of mounts\n";
            continue;
        }
        TempDrive drive;
        drive.dir("MNT");
        drive.file("PLAIN/p.txt", "p");
        drive.dir("BOUND");
        const test::ChildRun child = test::checkIsolated(test::Isolation::OwnMounts, [&]() -> std::string {
            test::mountTmpfs(drive.host("MNT"), "64k");
            // One entry inside the mount, so that entering it by mistake gives a count of 1 where
            // 0 is expected.
            if (::mkdir(drive.host("MNT/inside").c_str(), 0755) != 0) return "mkdir failed";
            // Both folders are on the same file system and so have the same device number; this is
            // the mount that the last case cannot see.
            test::bindFolder(drive.host("PLAIN"), drive.host("BOUND"));
            // An empty file system over /proc hides the mount table, which Linux offers there.
            // With statx refused as well, the device number is all that remains.
            if (!c.mountTable) test::mountTmpfs("/proc", "64k");
            if (!c.statx && !refuseStatx()) throw test::CannotMakeCase{"statx cannot be refused"};
            // The walker is opened after the preparations, so whatever it learns about the mounts
            // at the start is already under the case's limits.
            auto root = FolderWalker::openRoot('C');
            if (!root) return "root";
            std::map<std::string, ScanEntry> top;
            if (!root->forEachEntry([&](const ScanEntry& e) { top[e.name] = e; })) return "root not listed";
            if (!top.count("MNT") || !top["MNT"].isFolder || !top["MNT"].mountPoint) return "mount point not flagged";
            if (top["PLAIN"].mountPoint) return "plain folder flagged";
            if (top["BOUND"].mountPoint != c.bindSeen) return "a bound folder flagged wrongly";
            // Opened by its path, as the scanner opens every folder: a mount point lists nothing.
            for (const char* name : {"MNT", "BOUND", "PLAIN"}) {
                FolderWalker inside = root->subfolder(name);
                int visits = 0;
                if (!inside.forEachEntry([&](const ScanEntry&) { ++visits; }))
                    return std::string(name) + " reported as unreadable";
                // A mount point counts as listed, but with no entries; that is not the failure an
                // unreadable folder gives. PLAIN holds p.txt and gives 1, and so does BOUND in the
                // last case, where it is not recognised and shows PLAIN's file.
                if (visits != (top[name].mountPoint ? 0 : 1))
                    return std::string(name) + ": " + std::to_string(visits) + " entries listed";
            }
            return {};
        });
        // A child that could not set up its mounts or its filter says nothing about the walker, so
        // the case is noted as skipped and not as failed.
        if (!child.ran) {
            skipped += std::string(c.name) + ": this machine cannot make the case, which " + child.skipReason + "\n";
            continue;
        }
        EXPECT_EQ(child.failures(), "");
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
}  // namespace kavrel::platform
