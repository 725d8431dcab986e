// SPDX-License-Identifier: GPL-3.0-or-later
// kavrel-cli with Options/SkipIgnored on a real tree: the ignored folders are not listed at all, the
// record beside the image names them, and a folder left out of only one of the two listings is named
// under Not Compared instead of having its contents logged as created or removed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cli_rig.h"
#include "support/log_lines.h"

namespace kavrel::test {
namespace {

using Lines = std::vector<std::string>;

class CliSkipIgnored : public Cli {
protected:
    void SetUp() override {
        drive.file("cache/a", "a");
        drive.file("cache/sub/b", "b");
        drive.file("etc/e", "e");
    }
    void ignoreCache(bool ignored) { ASSERT_EQ(cli({"ignore", ignored ? "add" : "remove", "C:\\cache\\"}).status, 0); }
    // Changes inside the ignored folder and beside it.
    static void change(TempDrive& d) {
        d.remove("cache/a");
        d.file("cache/new", "n");
        d.file("cache/sub2/c", "c");
        d.file("etc/f", "f");
    }
};

TEST_F(CliSkipIgnored, AFolderSkippedAtOneListingOnlyIsNotCompared) {
    const std::string added = R"("C:\etc\f")";
    struct Case {
        const char* what;
        bool skipBefore, skipAfter;  // the folder is ignored at each listing
        Lines log;
    };
    const Case cases[] = {
        {"ignored at both", true, true, {banner("Added New File"), added}},
        {"ignore added between",
         false,
         true,
         {banner("Added New File"), added, banner("Not Compared"),
          R"("C:\cache\" (not listed at After Setup: it is an ignored folder))"}},
        {"ignore removed between",
         true,
         false,
         {banner("Added New File"), added, banner("Not Compared"),
          R"("C:\cache\" (not listed at Before Setup: it was an ignored folder then))"}},
    };
    ASSERT_EQ(cli({"set", "Options", "SkipIgnored", "1"}).status, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive.remove("cache");
        drive.remove("etc");
        SetUp();
        if (c.skipBefore) ignoreCache(true);
        ASSERT_EQ(cli({"-y", "before"}).status, 0);
        // The folder's section is empty, and the record names it.
        EXPECT_EQ(has(work("C.~kv"), "Directory of \"C:\\cache\\\"\r\n\r\n"), c.skipBefore);
        EXPECT_EQ(has(work("C.~kv"), "\"sub\" <DIR>"), !c.skipBefore);
        EXPECT_EQ(inWork("C.skipped.~kv") ? work("C.skipped.~kv") : "", c.skipBefore ? "C:\\cache\\\r\n" : "");
        change(drive);
        if (c.skipAfter != c.skipBefore) ignoreCache(c.skipAfter);
        const CliRun after = cli({"-y", "after", "x"});
        EXPECT_EQ(after.status, 0) << after.err;
        EXPECT_EQ(bodyOf(work("x.log")), c.log);
        if (c.skipAfter) ignoreCache(false);
    }
}

// At 0, the default, the ignored folders are listed as ever, and a record left from a listing at 1
// goes with the next one; a value that is not understood is taken as 0.
TEST_F(CliSkipIgnored, OffListsIgnoredFoldersAsBefore) {
    ignoreCache(true);
    ASSERT_EQ(cli({"-y", "before"}).status, 0);
    const std::string plain = work("C.~kv");
    EXPECT_TRUE(has(plain, "\"sub\" <DIR>"));
    for (const char* value : {"0", "yes"}) {
        SCOPED_TRACE(value);
        ASSERT_EQ(cli({"set", "Options", "SkipIgnored", "1"}).status, 0);
        ASSERT_EQ(cli({"-y", "before"}).status, 0);
        ASSERT_TRUE(inWork("C.skipped.~kv"));
        ASSERT_TRUE(drive.store().setValue("Options", "SkipIgnored", value));
        ASSERT_EQ(cli({"-y", "before"}).status, 0);
        EXPECT_EQ(work("C.~kv"), plain);
        EXPECT_FALSE(inWork("C.skipped.~kv"));
    }
    change(drive);
    ASSERT_EQ(cli({"-y", "after", "x"}).status, 0);
    EXPECT_EQ(bodyOf(work("x.log")), (Lines{banner("Added New File"), R"("C:\etc\f")"}));
}

// A record that the scanner cannot have written refuses the comparison of its drive.
TEST_F(CliSkipIgnored, DamagedRecordRefusesItsDrive) {
    ASSERT_EQ(cli({"set", "Options", "SkipIgnored", "1"}).status, 0);
    ignoreCache(true);
    drive.file("etc/sub/x", "x");
    ASSERT_EQ(cli({"-y", "before"}).status, 0);
    const std::string good = work("C.skipped.~kv");
    for (const char* damaged :
         {"C:\\cache\r\n", "C:\\cache\\\r\nC:\\cache\\\r\n", "C:\\etc\\sub\\\r\nC:\\cache\\\r\n", "D:\\cache\\\r\n"}) {
        SCOPED_TRACE(damaged);
        drive.workFile("C.skipped.~kv", damaged);
        const CliRun after = cli({"-y", "after", "x"});
        EXPECT_NE(after.status, 0);
        EXPECT_TRUE(has(work("x.log"), "C.skipped.~kv is damaged")) << work("x.log");
        EXPECT_FALSE(has(work("x.log"), "Removed")) << work("x.log");
    }
    drive.workFile("C.skipped.~kv", good);
    EXPECT_EQ(cli({"-y", "after", "x"}).status, 0);
}

}  // namespace
}  // namespace kavrel::test
