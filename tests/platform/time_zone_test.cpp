// SPDX-License-Identifier: GPL-3.0-or-later
// Time zones: the zone in force and its name, local times as the C library gives them, and a zone
// of recorded offsets that gives the same local times as the zone it was recorded from.
#include "platform/time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace kavrel::platform {
namespace {

namespace fs = std::filesystem;

// The zone of the process, given back however the test ends.
struct ZoneGuard {
    const char* former = std::getenv("TZ");
    std::string text = former ? former : "";
    ~ZoneGuard() {
        if (former)
            ::setenv("TZ", text.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
};

void useZone(const char* tz) {
    ::setenv("TZ", tz, 1);
    ::tzset();
}

std::vector<int> fieldsOf(const LocalTime& t) { return {t.year, t.month, t.day, t.hour, t.minute}; }

std::vector<int> cLibraryTime(std::int64_t t) {
    const std::time_t at = static_cast<std::time_t>(t);
    struct tm tm {};
    if (!::localtime_r(&at, &tm)) return {0, 0, 0, 0, 0};
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
}

// Instants from 1850 to 2060: random ones, and each change of offset with the seconds around it.
std::vector<std::int64_t> instantsOf(const ZoneOffsets& offsets) {
    std::vector<std::int64_t> out;
    std::mt19937_64 random(17);
    std::uniform_int_distribution<std::int64_t> any(-3786825600, 2871763200);
    for (int i = 0; i < 20000; ++i) out.push_back(any(random));
    for (const ZoneOffsets::Change& c : offsets.changes)
        for (std::int64_t d : {-3601, -61, -1, 0, 1, 59, 3599}) out.push_back(c.at + d);
    return out;
}

constexpr std::int64_t kUntil = 2871763200;  // 2061-01-01

TEST(TimeZone, LocalTimesAreTheCLibrarysAndRecordedOffsetsGiveThemAgain) {
    const ZoneGuard guard;
    // Daylight saving time of half an hour, offsets of seconds, zones without a change, a rule the
    // library cannot read (the C library's then).
    for (const char* tz : {"Europe/Berlin", "Australia/Lord_Howe", "Africa/Monrovia", "America/Sao_Paulo",
                           "Asia/Kolkata", "UTC", "CET-1CEST,M3.5.0,M10.5.0/3", "<+0330>-3:30"}) {
        SCOPED_TRACE(tz);
        if (tz[0] != 'C' && tz[0] != '<' && !fs::exists(std::string("/usr/share/zoneinfo/") + tz))
            GTEST_SKIP() << "no time zone " << tz;
        useZone(tz);
        const auto zone = currentTimeZone();
        EXPECT_EQ(zone->name(), tz);
        const ZoneOffsets offsets = zone->offsets(kUntil);
        EXPECT_EQ(offsets.changes.empty(), std::string(tz) == "UTC" || tz[0] == '<') << offsets.changes.size();
        for (std::size_t i = 1; i < offsets.changes.size(); ++i) {
            ASSERT_LT(offsets.changes[i - 1].at, offsets.changes[i].at);
            ASSERT_NE(offsets.changes[i - 1].offset, offsets.changes[i].offset);
        }
        const auto recorded = zoneOfOffsets("recorded", offsets);
        EXPECT_EQ(recorded->offsets(kUntil), offsets);
        int wrong = 0;
        for (const std::int64_t t : instantsOf(offsets)) {
            const std::vector<int> expected = cLibraryTime(t);
            if (fieldsOf(zone->localTime(t)) != expected && ++wrong <= 3) ADD_FAILURE() << "zone at " << t;
            // The offsets of a rule the library cannot read are found from 1900 on.
            const bool sampled = tz[0] == 'C' || tz[0] == '<';
            if ((!sampled || t >= -2208988800) && fieldsOf(recorded->localTime(t)) != expected && ++wrong <= 3)
                ADD_FAILURE() << "recorded offsets at " << t;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(TimeZone, TheZoneInForceIsTZOrTheSystemsAndIsLookedUpAtEachCall) {
    const ZoneGuard guard;
    useZone(":Asia/Tokyo");
    EXPECT_EQ(currentTimeZone()->name(), "Asia/Tokyo");
    EXPECT_EQ(currentTimeZone()->offsets(kUntil).at(1720000000), 9 * 3600);
    useZone("Europe/Berlin");
    EXPECT_EQ(currentTimeZone()->offsets(kUntil).at(1720000000), 2 * 3600) << "TZ read again";
    useZone("");
    EXPECT_EQ(currentTimeZone()->name(), "UTC");
    EXPECT_EQ(currentTimeZone()->offsets(kUntil), ZoneOffsets{});
    useZone("Bad\x01Zone");
    EXPECT_EQ(currentTimeZone()->name(), "Bad?Zone") << "no control character in a name";

    ::unsetenv("TZ");
    ::tzset();
    std::error_code error;
    const fs::path link = fs::read_symlink("/etc/localtime", error);
    const std::string text = link.string();
    const std::size_t at = text.rfind("zoneinfo/");
    if (error || at == std::string::npos) GTEST_SKIP() << "/etc/localtime is no link to a zoneinfo file";
    EXPECT_EQ(currentTimeZone()->name(), text.substr(at + 9));
}

// Calendar arithmetic against the C library's UTC, offsets and dates where it is easily wrong.
TEST(TimeZone, LocalTimeAtAFixedOffset) {
    struct Case {
        std::int64_t t;
        std::int32_t offset;
    };
    for (const Case& c : {Case{0, 0}, Case{-1, 0}, Case{951782400, 0}, Case{951868799, 3600}, Case{-2203891200, -34200},
                          Case{-62135596800, 3208}, Case{253402300799, 0}, Case{4107542399, 86399},
                          Case{-4107542400, -86399}, Case{1709164800, 0}}) {
        SCOPED_TRACE(c.t);
        const std::time_t shifted = static_cast<std::time_t>(c.t + c.offset);
        struct tm tm {};
        ASSERT_TRUE(::gmtime_r(&shifted, &tm));
        EXPECT_EQ(fieldsOf(localTimeAt(c.t, c.offset)),
                  (std::vector<int>{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min}));
    }
    // A year the C library cannot hold gives all zeros, as it does.
    EXPECT_EQ(fieldsOf(localTimeAt(INT64_MAX, 0)), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(fieldsOf(localTimeAt(68'000'000'000'000'000, 0)), (std::vector<int>{0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace kavrel::platform
