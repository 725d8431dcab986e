// SPDX-License-Identifier: GPL-3.0-or-later
// The system's time zone: its name, and offsets found by asking it that give its local times again.
#include "platform/time_zone.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/windows/wide.h"

namespace kavrel::platform {
namespace {

// Records the system zone's offset changes up to a limit, builds a second zone from the record,
// and requires both to give the same local time down to the minute. The instants compared are 5000
// random ones from a fixed seed, so that a failure repeats, and a few around each recorded change.
std::vector<int> fieldsOf(const LocalTime& t) { return {t.year, t.month, t.day, t.hour, t.minute}; }

TEST(TimeZone, TheSystemsZoneByItsKeyAndItsOffsetsGiveItsLocalTimes) {
    DYNAMIC_TIME_ZONE_INFORMATION system{};
    ASSERT_NE(::GetDynamicTimeZoneInformation(&system), TIME_ZONE_ID_INVALID);
    const auto zone = currentTimeZone();
    if (system.TimeZoneKeyName[0]) {
        EXPECT_EQ(zone->name(), win::fromWide(system.TimeZoneKeyName));
    }
    constexpr std::int64_t kUntil = 2871763200;  // 2061-01-01
    const ZoneOffsets offsets = zone->offsets(kUntil);
    if (system.DaylightBias != 0 && system.DaylightDate.wMonth != 0) {
        EXPECT_GT(offsets.changes.size(), 100u) << "a change to daylight saving time and back each year";
    }
    const auto recorded = zoneOfOffsets("recorded", offsets);
    std::vector<std::int64_t> instants;
    std::mt19937_64 random(17);
    std::uniform_int_distribution<std::int64_t> any(-2208988800, kUntil);  // from 1900
    for (int i = 0; i < 5000; ++i) instants.push_back(any(random));
    // Two instants before each change and three from it onward: an offset that switches a second
    // early or late shows here.
    for (const ZoneOffsets::Change& c : offsets.changes)
        for (std::int64_t d : {-61, -1, 0, 1, 59}) instants.push_back(c.at + d);
    int wrong = 0;
    // Mismatches are all counted, but only the first three are printed.
    for (const std::int64_t t : instants)
        if (fieldsOf(recorded->localTime(t)) != fieldsOf(zone->localTime(t)) && ++wrong <= 3)
            ADD_FAILURE() << "at " << t;
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace kavrel::platform
