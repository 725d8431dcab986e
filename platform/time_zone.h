// SPDX-License-Identifier: GPL-3.0-or-later
// Time zones: the rule that turns an instant into local time, the zone this process is in, and a
// zone made of a recorded list of offsets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace kavrel::platform {

// A zone's offsets from UTC (seconds east) over time: first holds before the first change, each
// change from its instant (seconds since 1970-01-01 UTC) on.
struct ZoneOffsets {
    struct Change {
        std::int64_t at = 0;
        std::int32_t offset = 0;
        bool operator==(const Change&) const = default;
    };
    std::int32_t first = 0;
    std::vector<Change> changes;  // by instant, each instant later than the one before, no offset twice in a row

    bool operator==(const ZoneOffsets&) const = default;
    // The offset in force at t: that of the last change at or before it.
    std::int32_t at(std::int64_t t) const;
};

// Offsets of real zones stay within a day of UTC.
inline constexpr std::int32_t kLargestOffset = 86399;

class TimeZone {
public:
    virtual ~TimeZone();
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

    // The name the system knows the zone by: "Europe/Berlin", "UTC", "W. Europe Standard Time", the
    // value of TZ. Printable, no control character.
    const std::string& name() const { return m_name; }

    // The local time of an instant (seconds since 1970-01-01 UTC), with the offset in force at that
    // instant. A time whose year the system cannot hold gives all zeros. Safe on any thread.
    virtual LocalTime localTime(std::int64_t t) const = 0;

    // Every change of offset up to and including until, as localTime applies them.
    virtual ZoneOffsets offsets(std::int64_t until) const = 0;

protected:
    explicit TimeZone(std::string name);

private:
    std::string m_name;
};

// The zone local time is in for this process now: TZ when it is set, else the system's. Looked up
// afresh at each call (a setup may change the system's zone); never null.
std::shared_ptr<const TimeZone> currentTimeZone();

// The zone of recorded offsets: offsets.at(t) for every instant, the last one past the last change.
std::shared_ptr<const TimeZone> zoneOfOffsets(std::string name, ZoneOffsets offsets);

// The local time of t at a fixed offset; all zeros where the year does not fit the system's.
LocalTime localTimeAt(std::int64_t t, std::int32_t offset);

// The offsets of a zone that can only be asked for the offset at an instant: asked once a day from
// the start of 1900 up to until (and at the start for all that comes before), each change then found
// to the second. A change undone within a day of it is not seen. The last answer is kept (an After
// Setup asks for the span of its records once for each drive); safe on any thread.
class SampledOffsets {
public:
    explicit SampledOffsets(std::function<std::int32_t(std::int64_t)> offsetAt) : m_offsetAt(std::move(offsetAt)) {}
    ZoneOffsets upTo(std::int64_t until) const;

private:
    std::function<std::int32_t(std::int64_t)> m_offsetAt;
    mutable std::mutex m_mutex;
    mutable std::optional<std::pair<std::int64_t, ZoneOffsets>> m_last;
};

// A zone's name made printable: cut to kLongestZoneName bytes, control bytes made '?', an empty
// name "unknown".
inline constexpr std::size_t kLongestZoneName = 255;
std::string printableZoneName(std::string name);

}  // namespace kavrel::platform
