// SPDX-License-Identifier: GPL-3.0-or-later
// kavrel-cli with Options/Attributes 1 on a real tree: each kind of change that the image's length
// and minute cannot show, alone and with a change of length, in the log, the JSON report and the exit
// status; nothing for an access alone; and a damaged record refusing its drive.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_rig.h"
#include "support/log_lines.h"

namespace kavrel::test {
namespace {

using Lines = std::vector<std::string>;

// A fixed instant, 2020-01-01 00:00:00 UTC, and the one 20 seconds later: the same minute.
constexpr long long kT = 1577836800;

// The mode is set outright, so the umask of the test run has no say in it. A failed ASSERT here
// leaves only this helper; the calling test goes on with the failure recorded.
void setMode(TempDrive& d, const std::string& path, mode_t mode) {
    ASSERT_EQ(::chmod(d.host(path).c_str(), mode), 0) << path;
}

// Each test starts with Attributes on and three entries whose lengths, modes and times are known:
// bin/tool (4 bytes, 0755), etc/a.conf (6 bytes, 0644) and the link etc/editor (12 bytes, the
// length of its target). Expected lines and JSON values in the tests below are worked out from
// these, so a change here changes them too.
class CliAttributes : public Cli {
protected:
    // Besides the framework, the case loops call this again after removing bin and etc, so it must
    // rebuild the whole starting state, the setting included.
    void SetUp() override {
        ASSERT_EQ(cli({"set", "Options", "Attributes", "1"}).status, 0);
        drive.file("bin/tool", "tool");
        setMode(drive, "bin/tool", 0755);
        drive.file("etc/a.conf", "key=1\n");
        setMode(drive, "etc/a.conf", 0644);
        drive.link("etc/editor", "/usr/bin/vim");
        // The times are set last, because writing a file or making a link moves them to the
        // present.
        for (const char* p : {"bin/tool", "etc/a.conf", "etc/editor"}) drive.touch(p, kT);
    }

    // Before Setup, the change, After Setup: the log's body and the exit status of --exit-code.
    Lines run(const std::function<void(TempDrive&)>& change, int* status = nullptr) {
        // EXPECT and not ASSERT: an ASSERT can only stand in a function that returns void, and
        // this one returns the log.
        EXPECT_EQ(cli({"-y", "before"}).status, 0);
        change(drive);
        // The name x decides which log is read below, and a second run in the same test writes to
        // the same name.
        const CliRun after = cli({"-y", "after", "--exit-code", "x"});
        if (status) *status = after.status;
        return bodyOf(work("x.log"));
    }
};

TEST_F(CliAttributes, EachKindAloneAndWithALengthChange) {
    // The log is compared as a whole, so a case also fails on a section or line too many. An empty
    // log stands for no change at all, and then the expected exit status is 0.
    struct Case {
        const char* what;
        std::function<void(TempDrive&)> change;
        Lines log;
    };
    const Case cases[] = {
        {"chmod u+s",
         [](TempDrive& d) { setMode(d, "bin/tool", 04755); },
         {banner("Changed Permissions"), R"("C:\bin\tool" 0755 -> 4755 (setuid))"}},
        {"chmod g+s and o+w",
         [](TempDrive& d) { setMode(d, "etc/a.conf", 02646); },
         {banner("Changed Permissions"), R"("C:\etc\a.conf" 0644 -> 2646 (setgid, world-writable))"}},
        {"chmod with a longer file",
         [](TempDrive& d) {
             // The length goes from 4 to 13 bytes, so the file belongs under Modified File; its
             // change of mode is added to that one line and gets no section of its own.
             d.file("bin/tool", "a longer tool");
             setMode(d, "bin/tool", 0700);
             d.touch("bin/tool", kT);
         },
         {banner("Modified File"), R"("C:\bin\tool" permissions 0755 -> 0700)"}},
        {"link retargeted, same length",
         [](TempDrive& d) {
             // Both targets are 12 characters long, and 20 seconds after kT is still 00:00 UTC, so
             // length and minute agree and only the text of the target differs.
             d.remove("etc/editor");
             d.link("etc/editor", "/usr/bin/vi0");
             d.touch("etc/editor", kT + 20);
         },
         {banner("Changed Link Target"), R"("C:\etc\editor" "/usr/bin/vim" -> "/usr/bin/vi0")"}},
        {"link retargeted, longer",
         [](TempDrive& d) {
             // The target grows from 12 to 18 characters. The link's length changes with it, which
             // moves the entry from Changed Link Target to Modified File.
             d.remove("etc/editor");
             d.link("etc/editor", "/usr/bin/nano.tiny");
             d.touch("etc/editor", kT);
         },
         {banner("Modified File"), R"("C:\etc\editor" link "/usr/bin/vim" -> "/usr/bin/nano.tiny")"}},
        {"rewritten at the same length, time set back",
         [](TempDrive& d) {
             // Six bytes before and after, with the modification time put back to kT. What a
             // program cannot set back this way is the inode's change time, which the system moves
             // at the write and again at the touch.
             d.file("etc/a.conf", "key=2\n");
             d.touch("etc/a.conf", kT);
         },
         {banner("Changed Content, Same Length and Minute"), R"("C:\etc\a.conf")"}},
        {"rewritten at the same length within the minute",
         [](TempDrive& d) {
             d.file("etc/a.conf", "key=2\n");
             d.touch("etc/a.conf", kT + 20);
         },
         {banner("Changed Content, Same Length and Minute"), R"("C:\etc\a.conf")"}},
        {"replaced by another file of the same length",
         [](TempDrive& d) {
             // Contents, mode and time are all those of the old file, so nothing but the identity
             // of the file is different.
             d.file("etc/new.conf", "key=1\n");
             setMode(d, "etc/new.conf", 0644);
             d.touch("etc/new.conf", kT);
             // The two files exist side by side until the rename, so their inode numbers are sure
             // to differ. Removing the old file first could let the new one get the same number.
             std::filesystem::rename(d.host("etc/new.conf"), d.host("etc/a.conf"));
         },
         {banner("Changed Content, Same Length and Minute"), R"("C:\etc\a.conf" (replaced))"}},
        {"replaced by a longer file",
         [](TempDrive& d) { d.file("etc/a.conf", "key=10\n"); },
         {banner("Modified File"), R"("C:\etc\a.conf")"}},
        {"a setuid file added",
         [](TempDrive& d) {
             // A new file has no mode before to compare with, so the line carries the mark alone,
             // without an arrow.
             d.file("bin/new", "new");
             setMode(d, "bin/new", 04755);
         },
         {banner("Added New File"), R"("C:\bin\new" (setuid))"}},
        {"only read: the access time moved",
         [](TempDrive& d) {
             // Older than a day, the access time moves at a read even on a relatime mount.
             (void)TempDrive::read(d.host("etc/a.conf"));
             struct stat st {};
             ASSERT_EQ(::stat(d.host("etc/a.conf").c_str(), &st), 0);
             // On a mount that never updates access times the read changes nothing, and the empty
             // log would then be no evidence. That depends on the machine, so it is told and not
             // counted as a failure.
             if (st.st_atime == kT) std::cerr << "the access time did not move: the case shows little here\n";
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree, in the state of SetUp.
        drive.remove("bin");
        drive.remove("etc");
        SetUp();
        // Neither of the expected values, so a status that was never filled in cannot pass for a
        // result.
        int status = -1;
        EXPECT_EQ(run(c.change, &status), c.log);
        // With --exit-code, 3 tells that changes were found and 0 that there were none.
        EXPECT_EQ(status, c.log.empty() ? 0 : 3);
    }
}

TEST_F(CliAttributes, OwnerChangedNamedWhereTheSystemNamesIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
    // An id without an entry in the system's user or group database is given as its number: 4242
    // becomes "4242:4242" on a system that has no such ids.
    const auto nameOf = [](uid_t uid, gid_t gid) {
        const struct passwd* u = ::getpwuid(uid);
        const struct group* g = ::getgrgid(gid);
        return (u ? std::string(u->pw_name) : std::to_string(uid)) + ":" +
               (g ? std::string(g->gr_name) : std::to_string(gid));
    };
    // The tree was made by this process, so its effective ids give the owner before the change.
    const std::string before = nameOf(::geteuid(), ::getegid());
    const Lines log = run([](TempDrive& d) {
        // lchown acts on the entry itself. For etc/editor this matters: chown would follow the
        // link and, as root, change the owner of the system's own /usr/bin/vim.
        ASSERT_EQ(::lchown(d.host("bin/tool").c_str(), 65534, 65534), 0);
        ASSERT_EQ(::lchown(d.host("etc/editor").c_str(), 4242, 4242), 0);
    });
    EXPECT_EQ(log, (Lines{banner("Changed Owner"), R"("C:\bin\tool" )" + before + " -> " + nameOf(65534, 65534),
                          R"("C:\etc\editor" )" + before + " -> " + nameOf(4242, 4242)}));
}

TEST_F(CliAttributes, ReportGivesBeforeAndAfter) {
    ASSERT_EQ(cli({"-y", "before"}).status, 0);
    setMode(drive, "bin/tool", 04755);
    // Eight bytes in place of six: this file is a modified file whose new mode is given within its
    // entry, while bin/tool, changed in mode alone, is a permissions entry.
    drive.file("etc/a.conf", "key=100\n");
    setMode(drive, "etc/a.conf", 0600);
    drive.touch("etc/a.conf", kT);
    ASSERT_EQ(cli({"-y", "after", "--json", "x"}).status, 0);
    const auto report = nlohmann::json::parse(work("x.json"));
    // Each count is 1 although two modes changed, because an entry is counted under its own kind
    // only.
    EXPECT_EQ(report["summary"]["changed_permissions"], 1);
    EXPECT_EQ(report["summary"]["modified_files"], 1);
    const auto& changes = report["changes"];
    // The checks below index into the array, and reading past the end of a const json array is
    // undefined, so the test must stop here when the size is wrong.
    ASSERT_EQ(changes.size(), 2u) << changes.dump();
    EXPECT_EQ(changes[0]["kind"], "modified_file");
    EXPECT_EQ(changes[0]["attributes"]["permissions"]["before"], "0644");
    EXPECT_EQ(changes[0]["attributes"]["permissions"]["after"], "0600");
    EXPECT_EQ(changes[1]["kind"], "changed_permissions");
    EXPECT_EQ(changes[1]["windows"], "C:\\bin\\tool");
    EXPECT_EQ(changes[1]["before"], "0755");
    EXPECT_EQ(changes[1]["after"], "4755");
    EXPECT_EQ(changes[1]["marks"], nlohmann::json::array({"setuid"}));
}

// The time of the image's lines for an instant, in the zone the runs are in.
std::string minuteOf(long long epochSeconds) {
    const std::time_t t = static_cast<std::time_t>(epochSeconds);
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[32];
    // In a zone equal to UTC, kT gives "2020/01/01 00:00". The seconds are left out, as the
    // expected values compare by the minute.
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M", &local);
    return text;
}

std::string ownerNameOf(uid_t uid, gid_t gid) {
    const struct passwd* u = ::getpwuid(uid);
    const struct group* g = ::getgrgid(gid);
    return (u ? std::string(u->pw_name) : std::to_string(uid)) + ":" +
           (g ? std::string(g->gr_name) : std::to_string(gid));
}

// Each entry of the report's changes gives what the images (and the records) hold of each side it
// was there, and nothing of a side it was not.
TEST_F(CliAttributes, ReportGivesEachSideOfEveryEntry) {
    using nlohmann::json;
    // A full hour apart, so that the two texts differ, unlike the 20 seconds used where the minute
    // must stay the same.
    const std::string t0 = minuteOf(kT), t1 = minuteOf(kT + 3600);
    const std::string me = ownerNameOf(::geteuid(), ::getegid());
    // Kind and path together pick the entry to look at, since one change can make several:
    // removing bin gives a removed folder and a removed file. The details are the exact set of
    // keys expected, so a key of a side that did not exist fails the case.
    struct Case {
        const char* what;
        bool attributes;
        std::function<void(TempDrive&)> change;
        const char* kind;
        const char* path;
        json details;
    };
    const Case cases[] = {
        {"modified, longer and later",
         true,
         [](TempDrive& d) {
             d.file("etc/a.conf", "key=10\n");
             d.touch("etc/a.conf", kT + 3600);
         },
         "modified_file",
         R"(C:\etc\a.conf)",
         {{"type", "file"},
          {"length_before", 6},
          {"last_write_before", t0},
          {"mode_before", "0644"},
          {"owner_before", me},
          {"length_after", 7},
          {"last_write_after", t1},
          {"mode_after", "0644"},
          {"owner_after", me}}},
        {"modified, without a record of attributes",
         false,
         [](TempDrive& d) {
             // The same change as in the case before, but without the setting: lengths and times
             // are still given, while mode and owner are absent on both sides.
             d.file("etc/a.conf", "key=10\n");
             d.touch("etc/a.conf", kT + 3600);
         },
         "modified_file",
         R"(C:\etc\a.conf)",
         {{"type", "file"},
          {"length_before", 6},
          {"last_write_before", t0},
          {"length_after", 7},
          {"last_write_after", t1}}},
        {"removed folder",
         true,
         [](TempDrive& d) { d.remove("bin"); },
         "removed_folder",
         R"(C:\bin\)",
         {{"type", "folder"}, {"mode_before", "0755"}, {"owner_before", me}}},
        {"its file",
         true,
         [](TempDrive& d) { d.remove("bin"); },
         "removed_file",
         R"(C:\bin\tool)",
         {{"type", "file"},
          {"length_before", 4},
          {"last_write_before", t0},
          {"mode_before", "0755"},
          {"owner_before", me}}},
        {"added file",
         true,
         [](TempDrive& d) {
             // The file was not there before, so only keys of the after side are expected.
             d.file("etc/b", "bb");
             setMode(d, "etc/b", 0600);
             d.touch("etc/b", kT);
         },
         "added_file",
         R"(C:\etc\b)",
         {{"type", "file"},
          {"length_after", 2},
          {"last_write_after", t0},
          {"mode_after", "0600"},
          {"owner_after", me}}},
        {"link retargeted, same length",
         true,
         [](TempDrive& d) {
             d.remove("etc/editor");
             d.link("etc/editor", "/usr/bin/vi0");
             d.touch("etc/editor", kT);
         },
         "changed_link_target",
         R"(C:\etc\editor)",
         {{"type", "link"},
          {"length_before", 12},
          {"last_write_before", t0},
          {"mode_before", "0777"},
          {"owner_before", me},
          {"link_target_before", "/usr/bin/vim"},
          {"length_after", 12},
          {"last_write_after", t0},
          {"mode_after", "0777"},
          {"owner_after", me},
          {"link_target_after", "/usr/bin/vi0"}}},
        {"a file made a link of its length and time",
         true,
         [](TempDrive& d) {
             // The 6-byte file becomes a link with a 6-character target and the same time. What is
             // left to see is the mode, 0644 to 0777, hence the kind; type_before is expected in
             // this case alone, as only here the type differs between the sides.
             d.remove("etc/a.conf");
             d.link("etc/a.conf", "abcdef");
             d.touch("etc/a.conf", kT);
         },
         "changed_permissions",
         R"(C:\etc\a.conf)",
         {{"type", "link"},
          {"type_before", "file"},
          {"length_before", 6},
          {"last_write_before", t0},
          {"mode_before", "0644"},
          {"owner_before", me},
          {"length_after", 6},
          {"last_write_after", t0},
          {"mode_after", "0777"},
          {"owner_after", me},
          {"link_target_after", "abcdef"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive.remove("bin");
        drive.remove("etc");
        // This also turns Attributes on again after a case that unset it, so the unset below has
        // to come after this call.
        SetUp();
        if (!c.attributes) {
            ASSERT_EQ(cli({"unset", "Options", "Attributes"}).status, 0);
        }
        ASSERT_EQ(cli({"-y", "before"}).status, 0);
        c.change(drive);
        ASSERT_EQ(cli({"-y", "after", "--json", "x"}).status, 0);
        const json report = json::parse(work("x.json"));
        // Stays null when no entry has the wanted kind and path, which the assertion after the
        // loop reports together with all the changes.
        json found;
        for (const json& entry : report["changes"])
            if (entry["kind"] == c.kind && entry["windows"] == c.path) found = entry;
        ASSERT_FALSE(found.is_null()) << report["changes"].dump(1);
        // Only "type" and keys containing "_before" or "_after" are kept. The plain "before" and
        // "after" of a permissions or link entry lack the underscore and are left out, as are the
        // kind and the path.
        json details = json::object();
        for (const auto& [key, value] : found.items())
            if (key == "type" || key.find("_before") != std::string::npos || key.find("_after") != std::string::npos)
                details[key] = value;
        EXPECT_EQ(details, c.details) << found.dump(1);
    }
}

// A target holding " -> " and "; " is given whole on each side, under Modified File as in its own
// section.
TEST_F(CliAttributes, ReportKeepsTargetsWithArrowsWhole) {
    drive.link("etc/odd", "/a -> b; c");
    drive.link("etc/same", "/x -> y");
    drive.touch("etc/odd", kT);
    drive.touch("etc/same", kT);
    ASSERT_EQ(cli({"-y", "before"}).status, 0);
    drive.remove("etc/odd");
    // From 10 to 15 characters, so this link is a modified file; etc/same keeps its 7 characters
    // and falls under the changed link targets. Both ways of reporting a target are covered by one
    // run.
    drive.link("etc/odd", "/b -> a; longer");
    drive.touch("etc/odd", kT);
    drive.remove("etc/same");
    drive.link("etc/same", "/y -> x");
    drive.touch("etc/same", kT);
    ASSERT_EQ(cli({"-y", "after", "--json", "x"}).status, 0);
    const auto report = nlohmann::json::parse(work("x.json"));
    const auto& changes = report["changes"];
    ASSERT_EQ(changes.size(), 2u) << changes.dump();
    EXPECT_EQ(changes[0]["kind"], "modified_file");
    EXPECT_EQ(changes[0]["attributes"]["link_target"],
              nlohmann::json({{"before", "/a -> b; c"}, {"after", "/b -> a; longer"}}))
        << changes[0].dump();
    EXPECT_EQ(changes[1]["kind"], "changed_link_target");
    EXPECT_EQ(changes[1]["before"], "/x -> y");
    EXPECT_EQ(changes[1]["after"], "/y -> x");
}

// An empty file whose times moved (a lock file opened for writing) has no contents to have changed;
// another empty file put in its place is still named, as replaced.
TEST_F(CliAttributes, EmptyFileIsNoChangeOfContentsUnlessReplaced) {
    struct Case {
        const char* what;
        std::function<void(TempDrive&)> change;
        Lines log;
    };
    const Case cases[] = {
        {"truncated again, time set back",
         [](TempDrive& d) {
             // Writing nothing to an empty file still moves its change time, as a rewrite of
             // a.conf does, but here no line may come of it.
             d.file("var/lock", "");
             d.touch("var/lock", kT);
         },
         {}},
        {"written within the minute", [](TempDrive& d) { d.touch("var/lock", kT + 20); }, {}},
        {"replaced by another empty file",
         [](TempDrive& d) {
             d.file("var/new", "");
             // The mode is made equal to that of the old file, so that the replacement is the only
             // thing to report.
             setMode(d, "var/new", 0644);
             d.touch("var/new", kT);
             std::filesystem::rename(d.host("var/new"), d.host("var/lock"));
         },
         {banner("Changed Content, Same Length and Minute"), R"("C:\var\lock" (replaced))"}},
        {"empty no more, time set back",
         [](TempDrive& d) {
             // The length goes from 0 to 3, so this is an ordinary modified file even with its
             // time put back.
             d.file("var/lock", "pid");
             d.touch("var/lock", kT);
         },
         {banner("Modified File"), R"("C:\var\lock")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new empty lock file; bin and etc are left alone, since no case
        // here touches them.
        drive.remove("var");
        drive.file("var/lock", "");
        setMode(drive, "var/lock", 0644);
        drive.touch("var/lock", kT);
        EXPECT_EQ(run(c.change), c.log);
    }
}

TEST_F(CliAttributes, OffByDefaultTheImageAndLogAreAsBefore) {
    ASSERT_EQ(cli({"unset", "Options", "Attributes"}).status, 0);
    const Lines log = run([](TempDrive& d) {
        // This change of mode must go unseen, and the setuid file added next must be listed
        // without its mark.
        setMode(d, "bin/tool", 04755);
        d.file("bin/new", "new");
        setMode(d, "bin/new", 04755);
    });
    EXPECT_FALSE(inWork("C.attrs.~kv"));
    EXPECT_EQ(log, (Lines{banner("Added New File"), R"("C:\bin\new")"}));
}

// A set taken with Attributes 0 and compared with 1 says that the drive is compared by lengths and
// times alone, once; a set with its record says nothing of it.
TEST_F(CliAttributes, ASetWithoutTheRecordIsSaidToCompareLengthsAndTimesAlone) {
    const std::string said = "was written without a record of permissions, owners and link targets";
    // Set to 0 explicitly, where the test above removes the setting.
    ASSERT_EQ(cli({"set", "Options", "Attributes", "0"}).status, 0);
    ASSERT_EQ(cli({"-y", "before"}).status, 0);
    ASSERT_EQ(cli({"set", "Options", "Attributes", "1"}).status, 0);
    setMode(drive, "bin/tool", 04755);
    const CliRun without = cli({"-y", "after", "x"});
    // The missing record is told on the error output only; the comparison itself still succeeds.
    EXPECT_EQ(without.status, 0) << without.err;
    EXPECT_TRUE(has(without.err, "The disk image C.~kv " + said)) << without.err;
    EXPECT_FALSE(has(work("x.log"), "Changed Permissions"));

    // Taken with the setting at 1, this set has its record and holds the mode 4755. Going back to
    // 0755 is therefore again a change, which this time must be found.
    ASSERT_EQ(cli({"-y", "before"}).status, 0);
    setMode(drive, "bin/tool", 0755);
    const CliRun with = cli({"-y", "after", "y"});
    EXPECT_FALSE(has(with.err, said)) << with.err;
    EXPECT_TRUE(has(work("y.log"), "Changed Permissions"));
}

TEST_F(CliAttributes, DamagedRecordRefusesItsDrive) {
    ASSERT_EQ(cli({"-y", "before"}).status, 0);
    // A real change that an intact record would show; the log must not list it when the record
    // cannot be relied on.
    setMode(drive, "bin/tool", 04755);
    // A line cut short, and a record whose count of entries is not its own.
    const std::vector<std::function<std::string(std::string)>> damages = {
        [](std::string r) { return r.substr(0, r.size() - 2); },
        [](std::string r) { return r.replace(r.rfind("end "), 5, "end 9"); }};
    // The second damage overwrites the first digit after the last "end " with a 9, so it counts as
    // damage only while the true count does not start with 9.
    for (const auto& damage : damages) {
        const std::string good = work("C.attrs.~kv");
        drive.workFile("C.attrs.~kv", damage(good));
        const CliRun after = cli({"-y", "after", "x"});
        EXPECT_NE(after.status, 0);
        EXPECT_TRUE(has(work("x.log"), "C.attrs.~kv is damaged")) << work("x.log");
        EXPECT_FALSE(has(work("x.log"), "Changed Permissions"));
        // The intact record is put back, so that the next damage is applied to a whole record and
        // tested by itself.
        drive.workFile("C.attrs.~kv", good);
    }
}

}  // namespace
}  // namespace kavrel::test
