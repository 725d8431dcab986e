// SPDX-License-Identifier: GPL-3.0-or-later
// The time zone record beside a disk image: its exact form, its reading as input, and the zone an
// image compared with it is written in.
#include "image/zone_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_drive.h"

namespace kavrel {
namespace {

using platform::ZoneOffsets;
using test::TempDrive;

// Puts the fields into a vector, which has an equality and which GoogleTest can print when two
// times differ.
std::vector<int> fieldsOf(const platform::LocalTime& t) { return {t.year, t.month, t.day, t.hour, t.minute}; }

TEST(ZoneRecord, IsWrittenInItsFormAndReadBack) {
    TempDrive drive;
    const ZoneRecord record{"Europe/Berlin", 2000000000, ZoneOffsets{3208, {{-2422054408, 3600}, {-776559600, 7200}}}};
    std::string error;
    // The caller passes the name of the image; the record itself goes to C.zone.~kv beside it.
    ASSERT_TRUE(WriteZoneRecord("C.~kv", record, &error)) << error;
    EXPECT_EQ(TempDrive::read(drive.workHost("C.zone.~kv")),
              "zone Europe/Berlin\r\nuntil 2000000000\r\noffset 3208\r\n"
              "change -2422054408 3600\r\nchange -776559600 7200\r\n");
    const ZoneRecordRead read = ReadZoneRecord("C.~kv");
    ASSERT_EQ(read.state, ZoneRecordRead::State::Read) << read.error;
    EXPECT_EQ(read.record.name, record.name);
    EXPECT_EQ(read.record.until, record.until);
    EXPECT_EQ(read.record.offsets, record.offsets);
    EXPECT_EQ(ReadZoneRecord("D.~kv").state, ZoneRecordRead::State::Absent) << "a set of an older version";

    // The record of a zone reaches kZoneRecordSpan past the moment it is made.
    const auto zone = platform::zoneOfOffsets("Somewhere", ZoneOffsets{0, {{100, 3600}, {5000, 0}}});
    const ZoneRecord made = ZoneRecordOf(*zone, 1000);
    EXPECT_EQ(made.name, "Somewhere");
    EXPECT_EQ(made.until, kZoneRecordSpan - kZoneRecordSpan % 86400);
    // 1000 and 86399 both lie within the first day of 86400 seconds and must give the same end, so
    // records made at different times of one day do not differ.
    EXPECT_EQ(ZoneRecordOf(*zone, 86399).until, made.until) << "one record a day";
    EXPECT_EQ(made.offsets, zone->offsets(made.until));
}

TEST(ZoneRecord, AnythingButItsOwnFormIsRefusedAndNamed) {
    TempDrive drive;
    const std::string head = "zone UTC\r\nuntil 100\r\noffset 0\r\n";
    struct Case {
        std::string text, why;
    };
    for (const Case& c : std::vector<Case>{
             {"", "it is empty"},
             {"zone \r\nuntil 100\r\noffset 0\r\n", "line 1 is no line of a time zone record"},
             {"zone A\x01Z\r\nuntil 100\r\noffset 0\r\n", "line 1 is no line of a time zone record"},
             {"zone " + std::string(256, 'a') + "\r\nuntil 100\r\noffset 0\r\n",
              "line 1 is no line of a time zone record"},
             {"UTC\r\nuntil 100\r\noffset 0\r\n", "line 1 is no line of a time zone record"},
             {"zone UTC\r\n", "it ends after line 1"},
             {"zone UTC\r\nuntil 1e9\r\noffset 0\r\n", "line 2 is no line of a time zone record"},
             {"zone UTC\r\nuntil 99999999999999999999\r\noffset 0\r\n", "line 2 is no line of a time zone record"},
             {"zone UTC\r\nuntil 100\r\noffset 86400\r\n", "line 3 is no line of a time zone record"},
             {"zone UTC\r\nuntil 100\r\noffset +3600\r\n", "line 3 is no line of a time zone record"},
             {"zone UTC\r\nuntil 100\r\noffset 0", "its last line is cut short"},
             {head + "change 50 3600\r\nchange 50 0\r\n", "line 5 is no line of a time zone record"},
             {head + "change 50 3600\r\nchange 40 0\r\n", "line 5 is no line of a time zone record"},
             {head + "change 50 0\r\n", "line 4 is no line of a time zone record"},
             {head + "change 101 3600\r\n", "line 4 is no line of a time zone record"},
             {head + "change 50\r\n", "line 4 is no line of a time zone record"},
             {head + "change 50 -86400\r\n", "line 4 is no line of a time zone record"},
             {head + "offset 0\r\n", "line 4 is no line of a time zone record"},
             {head + "chg\r\n", "line 4 is no line of a time zone record"},
             {head + "\r\n", "line 4 is no line of a time zone record"},
             {head + "change 50 3600", "its last line is cut short"},
             {head + "change " + std::string(40, '1') + " 3600\r\n", "line 4 is no line of a time zone record"},
         }) {
        SCOPED_TRACE(c.text);
        drive.workFile("C.zone.~kv", c.text);
        const ZoneRecordRead read = ReadZoneRecord("C.~kv");
        EXPECT_EQ(read.state, ZoneRecordRead::State::Damaged);
        EXPECT_EQ(read.error, "The time zone record C.zone.~kv is damaged: " + c.why + ".");
        // The head lines of many rows are well formed, yet a bad line further down must leave the
        // record empty, so that no caller works with half of it.
        EXPECT_TRUE(read.record.name.empty() && read.record.offsets == ZoneOffsets{}) << "nothing of it is kept";
    }
}

TEST(ZoneRecord, AnImageIsWrittenInTheZoneOfTheRecordWhereTheZoneNowDiffers) {
    const auto berlin = platform::zoneOfOffsets("Europe/Berlin", ZoneOffsets{3600, {{1711846800, 7200}}});
    const ZoneRecord sameRules{"CET", 1800000000, berlin->offsets(1800000000)};
    // The names differ, but the offsets up to the record's end are the same, so the zone passed in
    // is handed back.
    EXPECT_EQ(ZoneToCompareIn(berlin, sameRules), berlin) << "the same offsets under another name";

    const ZoneRecord utc{"UTC", 1800000000, ZoneOffsets{}};
    // The record holds offset 0 throughout, while the other zone has 3600 and then 7200 before
    // 1800000000. The offsets differ within the span, so the zone is built from the record.
    const auto zone = ZoneToCompareIn(berlin, utc);
    EXPECT_EQ(zone->name(), "UTC");
    // 1720000000 is 09:46 in UTC. The change at 1711846800 is already past by then, so the other
    // zone adds 7200 seconds and shows 11:46.
    EXPECT_EQ(fieldsOf(zone->localTime(1720000000)), (std::vector<int>{2024, 7, 3, 9, 46}));
    EXPECT_EQ(fieldsOf(berlin->localTime(1720000000)), (std::vector<int>{2024, 7, 3, 11, 46}));

    // A change past the record's span is not the record's to know of.
    const auto later =
        platform::zoneOfOffsets("Europe/Berlin", ZoneOffsets{3600, {{1711846800, 7200}, {1900000000, 0}}});
    // The change at 1900000000 lies after the record's end at 1800000000. Up to that end both hold
    // the same offsets, so the zone is kept.
    EXPECT_EQ(ZoneToCompareIn(later, ZoneRecord{"Europe/Berlin", 1800000000, berlin->offsets(1800000000)}), later);
}

}  // namespace
}  // namespace kavrel
