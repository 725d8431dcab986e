// SPDX-License-Identifier: GPL-3.0-or-later
// What every build's time zones share: calendar arithmetic, zones of recorded offsets, and the
// offsets of a zone found by asking it.
#include <algorithm>
#include <climits>

#include "platform/time_zone.h"

namespace kavrel::platform {

// Turns instants into offsets and local times. A recorded zone looks the offset up in its list of
// changes and leaves the calendar arithmetic to localTimeAt; SampledOffsets builds such a list
// from a function that knows only the offset at an instant. The binary searches need the changes
// sorted by instant.
TimeZone::TimeZone(std::string name) : m_name(printableZoneName(std::move(name))) {}
TimeZone::~TimeZone() = default;

std::int32_t ZoneOffsets::at(std::int64_t t) const {
    const auto after = std::upper_bound(changes.begin(), changes.end(), t,
                                        [](std::int64_t instant, const Change& c) { return instant < c.at; });
    // The change before the first later one is in force: with changes at 100 and 200, t = 100
    // takes the one at 100, and t = 99 takes first.
    return after == changes.begin() ? first : std::prev(after)->offset;
}

LocalTime localTimeAt(std::int64_t t, std::int32_t offset) {
    constexpr std::int64_t kDay = 86400;
    // Leaves room for an offset of up to a day, so that the sum below cannot overflow.
    if (t > INT64_MAX - kDay || t < INT64_MIN + kDay) return {};
    const std::int64_t local = t + offset;
    std::int64_t days = local / kDay, seconds = local % kDay;
    // Division rounds toward zero, so times before 1970 need a step back: local = -1 gives day 0
    // and second -1, made day -1 and second 86399, which is 23:59 on 1969-12-31.
    if (seconds < 0) {
        seconds += kDay;
        --days;
    }
    // The civil date of a count of days since 1970-01-01, in eras of 400 years from 0000-03-01.
    const std::int64_t z = days + 719468;
    // Rounds down for negative z too: -1 falls in era -1, as its last day, 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    // Years here start in March, which puts the leap day last; January and February therefore
    // belong to the next civil year. Day 0 gives era 4, year 369 and month 10 from March: 369 +
    // 1600 + 1 = 1970.
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // The C library's limit: the year less 1900 is an int.
    if (year - 1900 > INT_MAX || year - 1900 < INT_MIN) return {};
    return {static_cast<int>(year), month, day, static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60)};
}

namespace {

class RecordedZone : public TimeZone {
public:
    RecordedZone(std::string name, ZoneOffsets offsets) : TimeZone(std::move(name)), m_offsets(std::move(offsets)) {}
    LocalTime localTime(std::int64_t t) const override { return localTimeAt(t, m_offsets.at(t)); }
    ZoneOffsets offsets(std::int64_t until) const override {
        ZoneOffsets out = m_offsets;
        // Cuts the copy only; a change exactly at until stays.
        out.changes.erase(
            std::upper_bound(out.changes.begin(), out.changes.end(), until,
                             [](std::int64_t instant, const ZoneOffsets::Change& c) { return instant < c.at; }),
            out.changes.end());
        return out;
    }

private:
    ZoneOffsets m_offsets;
};

}  // namespace

std::shared_ptr<const TimeZone> zoneOfOffsets(std::string name, ZoneOffsets offsets) {
    return std::make_shared<RecordedZone>(std::move(name), std::move(offsets));
}

ZoneOffsets SampledOffsets::upTo(std::int64_t until) const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Only the latest until is remembered; another value samples again, with the lock held
    // throughout.
    if (m_last && m_last->first == until) return m_last->second;
    const auto& offsetAt = m_offsetAt;
    constexpr std::int64_t kFrom = -2208988800;  // 1900-01-01 00:00 UTC
    constexpr std::int64_t kStep = 86400;
    ZoneOffsets out;
    out.first = offsetAt(kFrom);
    std::int32_t current = out.first;
    for (std::int64_t t = kFrom; t < until;) {
        // The last step is shortened to end exactly at until.
        const std::int64_t next = until - t > kStep ? t + kStep : until;
        const std::int32_t there = offsetAt(next);
        // The changes in (t, next]: each the first instant after the last one whose offset differs.
        while (there != current) {
            // The offset at same is always current and at other always differs, so halving the gap
            // ends with the two a second apart and the change at other. The outer loop then goes
            // on from there until the offset at next is reached.
            std::int64_t same = t, other = next;
            while (other - same > 1) {
                const std::int64_t middle = same + (other - same) / 2;
                (offsetAt(middle) == current ? same : other) = middle;
            }
            current = offsetAt(other);
            out.changes.push_back({other, current});
            t = other;
        }
        t = next;
    }
    m_last.emplace(until, out);
    return out;
}

std::string printableZoneName(std::string name) {
    if (name.size() > kLongestZoneName) name.resize(kLongestZoneName);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return name.empty() ? "unknown" : name;
}

}  // namespace kavrel::platform
