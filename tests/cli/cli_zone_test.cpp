// SPDX-License-Identifier: GPL-3.0-or-later
// kavrel-cli across a change of time zone between Before Setup and After Setup: TZ changed, the
// rules of a zone changed under its name, a set without the time zone record, a damaged record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_rig.h"
#include "support/temp_drive.h"

namespace kavrel::test {
namespace {

namespace fs = std::filesystem;

// TZ of this process, which every kavrel-cli it starts inherits; given back however the test ends.
class ZoneOfRuns {
public:
    ZoneOfRuns() : m_former(std::getenv("TZ")), m_text(m_former ? m_former : "") {}
    ~ZoneOfRuns() {
        if (m_former)
            ::setenv("TZ", m_text.c_str(), 1);
        else
            ::unsetenv("TZ");
    }
    void set(const std::string& tz) { ::setenv("TZ", tz.c_str(), 1); }

private:
    const char* m_former;
    std::string m_text;
};

bool haveZones() {
    return fs::exists("/usr/share/zoneinfo/Europe/Berlin") && fs::exists("/usr/share/zoneinfo/Asia/Tokyo");
}

class CliZone : public Cli {
protected:
    void SetUp() override {
        if (!haveZones()) GTEST_SKIP() << "no time zones Europe/Berlin and Asia/Tokyo in /usr/share/zoneinfo";
        ASSERT_EQ(cli({"set", "Options", "Disks", "C"}).status, 0);
        drive.file("WINTER.TXT", "w");
        drive.touch("WINTER.TXT", 1705320000);  // 2024-01-15 12:00 UTC
        drive.file("SUMMER.TXT", "s");
        drive.touch("SUMMER.TXT", 1721044800);  // 2024-07-15 12:00 UTC
        drive.file("CHANGED.TXT", "c");
        drive.touch("CHANGED.TXT", 1721044800);
    }
    // A zone file of the test's own, for a zone whose rules change under one name.
    std::string zoneFile(const std::string& like) {
        const std::string path = drive.base() + "/zone";
        fs::copy_file("/usr/share/zoneinfo/" + like, path, fs::copy_options::overwrite_existing);
        return path;
    }
    ZoneOfRuns zone;
};

// The fresh image is written in the zone of Before Setup: only the file that changed is logged,
// and the change of zone is said.
TEST_F(CliZone, AZoneChangedSinceBeforeSetupChangesNoTimeAndIsSaid) {
    struct Case {
        std::string before, after;  // TZ; "@NAME": a zone file of the test's own, like NAME
        std::string said;
    };
    for (const Case& c : std::vector<Case>{
             {"UTC", "Europe/Berlin", "The time zone is Europe/Berlin now; at Before Setup it was UTC."},
             {":Asia/Tokyo", "Europe/Berlin", "The time zone is Europe/Berlin now; at Before Setup it was Asia/Tokyo."},
             {"@Europe/Berlin", "@Asia/Tokyo", "The rules of the time zone " + drive.base() + "/zone have changed"},
             {"Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3",
              "The time zone is CET-1CEST,M3.5.0,M10.5.0/3 now; at Before Setup it was Europe/Berlin."},
         }) {
        SCOPED_TRACE(c.before + " -> " + c.after);
        drive.touch("CHANGED.TXT", 1721044800);
        zone.set(c.before[0] == '@' ? ":" + zoneFile(c.before.substr(1)) : c.before);
        const CliRun before = cli({"--yes", "before"});
        ASSERT_EQ(before.status, 0) << before.err;
        EXPECT_EQ(work("C.zone.~kv").rfind("zone ", 0), 0u);

        drive.touch("CHANGED.TXT", 1721048400);  // an hour later
        zone.set(c.after[0] == '@' ? ":" + zoneFile(c.after.substr(1)) : c.after);
        const CliRun after = cli({"--yes", "after", "z"});
        EXPECT_EQ(after.status, 0) << after.err;
        EXPECT_TRUE(has(after.out, "0 created folders, 1 modified file, 0 added files")) << after.out;
        EXPECT_TRUE(has(after.err, "Making Logfile: " + c.said)) << after.err;
        EXPECT_TRUE(has(after.err, " gave them, so that none is taken for modified for it.")) << after.err;
        const std::string log = work("z.log");
        EXPECT_TRUE(has(log, "\"C:\\CHANGED.TXT\"\r\n")) << log;
        EXPECT_FALSE(has(log, "WINTER") || has(log, "SUMMER")) << log;
    }
}

TEST_F(CliZone, ASetWithoutTheRecordComparesAsBeforeAndADamagedRecordIsRefused) {
    zone.set("UTC");
    ASSERT_EQ(cli({"before"}).status, 0);
    const std::string image = work("C.~kv");
    zone.set("Europe/Berlin");

    // A set of an older version: its times are in no known zone, and are taken as they stand.
    const std::string record = work("C.zone.~kv");
    fs::remove(drive.workHost("C.zone.~kv"));
    const CliRun older = cli({"--yes", "after", "older"});
    EXPECT_EQ(older.status, 0) << older.err;
    EXPECT_TRUE(has(older.out, "3 modified files")) << older.out;
    EXPECT_TRUE(older.err.empty()) << older.err;

    // A damaged record: the drive is not compared, and the set stays as it is.
    const std::string damaged = "zone UTC\r\nuntil soon\r\noffset 0\r\n";
    drive.workFile("C.zone.~kv", damaged);
    const CliRun refused = cli({"--yes", "after", "refused"});
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_TRUE(has(refused.err,
                    "The time zone record C.zone.~kv is damaged: line 2 is no line of a time zone "
                    "record.\nThe changes of drive C: are missing from the log."))
        << refused.err;
    EXPECT_TRUE(has(work("refused.log"), "\"C:\\\" (not compared: The time zone record C.zone.~kv is damaged: "))
        << work("refused.log");
    EXPECT_EQ(work("C.~kv"), image);
    EXPECT_EQ(work("C.zone.~kv"), damaged);

    drive.workFile("C.zone.~kv", record);
    const CliRun mended = cli({"--yes", "after", "mended"});
    EXPECT_EQ(mended.status, 0) << mended.err;
    EXPECT_TRUE(has(mended.out, "0 modified files")) << mended.out;
}

}  // namespace
}  // namespace kavrel::test
