// SPDX-License-Identifier: GPL-3.0-or-later
// The record kept beside a disk image of the time zone its last-write times are in. The image keeps
// local times alone, so an image listed in another zone gives other times for the same files: the
// record says which offset from UTC held at every instant, and an image to be compared with it is
// written with those offsets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/snapshot_set.h"
#include "platform/time_zone.h"

namespace kavrel {

struct ZoneRecord {
    std::string name;        // the zone's name as the system gave it
    std::int64_t until = 0;  // the offsets are the zone's up to this instant (seconds since 1970 UTC)
    platform::ZoneOffsets offsets;
};

// How far past the moment a record is made its offsets reach: files dated in the near future keep
// their times.
inline constexpr std::int64_t kZoneRecordSpan = 20ll * 366 * 86400;

// The record of zone as it stands at now (seconds since 1970 UTC), up to the start of the day (UTC)
// kZoneRecordSpan later.
ZoneRecord ZoneRecordOf(const platform::TimeZone& zone, std::int64_t now);

// Writes the record beside imageName (ZoneRecordName) whole or not at all. False (error filled)
// when it could not be written.
[[nodiscard]] bool WriteZoneRecord(std::string_view imageName, const ZoneRecord& record, std::string* error);

struct ZoneRecordRead {
    // Absent: an image of an older version, whose times are in no known zone.
    enum class State { Absent, Read, Damaged };
    State state = State::Absent;
    std::string error;  // Damaged: why, naming the record
    ZoneRecord record;
};

// The record beside imageName, checked line by line: anything but the form WriteZoneRecord writes
// (offsets beyond a day, changes out of order or past the record's span, a name holding control
// characters, more changes than any zone has) is Damaged.
[[nodiscard]] ZoneRecordRead ReadZoneRecord(std::string_view imageName);

// The zone to write an image in that is to be compared with an image of the record: now itself
// when its offsets over the record's span are the record's, else a zone of the record's offsets.
std::shared_ptr<const platform::TimeZone> ZoneToCompareIn(const std::shared_ptr<const platform::TimeZone>& now,
                                                          const ZoneRecord& record);

}  // namespace kavrel
