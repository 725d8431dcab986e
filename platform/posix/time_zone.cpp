// SPDX-License-Identifier: GPL-3.0-or-later
// The zone of local time on Linux: TZ or /etc/localtime, read by the time-zone library, which
// converts on any number of threads without a lock; the C library where the library cannot read it.
#include "platform/time_zone.h"

#include <cctz/time_zone.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace kavrel::platform {
namespace {

using Instant = cctz::time_point<cctz::seconds>;

Instant instantOf(std::int64_t t) { return Instant(cctz::seconds(t)); }

// The changes of offset of a zone from a first instant up to kTableUntil, read once the zone has
// been asked for more local times than a few (a scan asks for one an entry): finding an offset
// among them costs less than asking the zone, and takes no lock.
class OffsetTable {
public:
    static constexpr std::int64_t kTableUntil = std::int64_t(1) << 32;  // 2106-02-07

    OffsetTable(std::int64_t from, int callsBefore) : m_from(from), m_callsBefore(callsBefore) {}

    // True, with the offset at t, when the table holds t and has been read (read() gives it).
    template <typename Read>
    bool find(std::int64_t t, std::int32_t& offset, const Read& read) const {
        if (t < m_from || t > kTableUntil) return false;
        if (!m_ready.load(std::memory_order_acquire)) {
            if (++m_calls <= m_callsBefore) return false;
            std::call_once(m_once, [&] {
                m_table = read(kTableUntil);
                m_ready.store(true, std::memory_order_release);
            });
        }
        offset = m_table.at(t);
        return true;
    }

private:
    const std::int64_t m_from;
    const int m_callsBefore;
    mutable std::atomic<int> m_calls{0};
    mutable std::atomic<bool> m_ready{false};
    mutable std::once_flag m_once;
    mutable ZoneOffsets m_table;  // written once, under m_once
};

// A zone that the library has read: a zoneinfo name, a zoneinfo file, UTC.
class LibraryZone : public TimeZone {
public:
    LibraryZone(std::string name, cctz::time_zone zone) : TimeZone(std::move(name)), m_zone(zone) {}

    LocalTime localTime(std::int64_t t) const override {
        if (std::int32_t offset = 0; m_table.find(t, offset, [this](std::int64_t until) { return offsets(until); }))
            return localTimeAt(t, offset);
        const cctz::civil_second cs = m_zone.lookup(instantOf(t)).cs;
        // The C library's limit: the year less 1900 is an int.
        if (cs.year() - 1900 > INT_MAX || cs.year() - 1900 < INT_MIN) return {};
        return {static_cast<int>(cs.year()), cs.month(), cs.day(), cs.hour(), cs.minute()};
    }

    ZoneOffsets offsets(std::int64_t until) const override {
        ZoneOffsets out;
        Instant at = Instant::min();
        out.first = m_zone.lookup(at).offset;
        std::int32_t current = out.first;
        cctz::time_zone::civil_transition transition;
        while (m_zone.next_transition(at, &transition)) {
            const Instant next = m_zone.lookup(transition.to).trans;
            if (next <= at || next.time_since_epoch().count() > until) break;
            at = next;
            // A change of abbreviation or of daylight saving alone changes no local time.
            const std::int32_t offset = m_zone.lookup(at).offset;
            if (offset == current) continue;
            out.changes.push_back({at.time_since_epoch().count(), offset});
            current = offset;
        }
        return out;
    }

private:
    cctz::time_zone m_zone;
    OffsetTable m_table{INT64_MIN, 64};
};

// Local time as the C library gives it: the last answer is kept for the local minute it falls in,
// but only when the offset from UTC is the same at both ends of that minute: a change of offset
// within it (one of seconds, as Africa/Monrovia's of 1972, moves the minute's bounds) would give
// the instants on its other side the wrong minute.
LocalTime cLibraryLocalTime(std::time_t t) {
    thread_local std::time_t cachedFrom = 1, cachedTo = 0;
    thread_local LocalTime cached;
    if (t >= cachedFrom && t < cachedTo) return cached;
    struct tm tm {};
    if (!::localtime_r(&t, &tm)) return {};
    const LocalTime local{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
    const std::time_t from = t - tm.tm_sec, to = from + 60;
    const auto sameOffset = [&](std::time_t at) {
        struct tm end {};
        return at == t || (::localtime_r(&at, &end) && end.tm_gmtoff == tm.tm_gmtoff);
    };
    if (sameOffset(from) && sameOffset(to - 1)) {
        cached = local;
        cachedFrom = from;
        cachedTo = to;
    }
    return local;
}

// A TZ that the library cannot read (a rule such as "CET-1CEST,M3.5.0,M10.5.0/3", which the C
// library applies): the C library's local time, which takes a lock for each instant, until the
// zone has been asked for enough of them to be worth its offsets found from 1900 on (some
// thousands of calls of the C library).
class CLibraryZone : public TimeZone {
public:
    explicit CLibraryZone(std::string name) : TimeZone(std::move(name)) {}

    LocalTime localTime(std::int64_t t) const override {
        if (std::int32_t offset = 0; m_table.find(t, offset, [this](std::int64_t until) { return offsets(until); }))
            return localTimeAt(t, offset);
        return cLibraryLocalTime(static_cast<std::time_t>(t));
    }

    ZoneOffsets offsets(std::int64_t until) const override { return m_offsets.upTo(until); }

private:
    static constexpr std::int64_t kSampledFrom = -2208988800;  // 1900-01-01, as SampledOffsets
    OffsetTable m_table{kSampledFrom, 4096};
    SampledOffsets m_offsets{[](std::int64_t t) {
        const std::time_t at = static_cast<std::time_t>(t);
        struct tm tm {};
        return ::localtime_r(&at, &tm) ? static_cast<std::int32_t>(tm.tm_gmtoff) : 0;
    }};
};

constexpr const char* kSystemZone = "/etc/localtime";

// The system's zone: the name of the zoneinfo file /etc/localtime links to ("Europe/Berlin"), and
// the file itself, by its own path, so that a link changed since the library last read it is read
// again. A copy in place of the link is named by its path.
void systemZone(std::string& name, std::string& file) {
    name = file = kSystemZone;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(kSystemZone, target, sizeof target - 1);
    if (n <= 0) return;
    const std::string link(target, static_cast<std::size_t>(n));
    constexpr std::string_view kZoneinfo = "zoneinfo/";
    if (const std::size_t at = link.rfind(kZoneinfo); at != std::string::npos && at + kZoneinfo.size() < link.size())
        name = link.substr(at + kZoneinfo.size());
    if (char* real = ::realpath(kSystemZone, nullptr)) {
        file = real;
        std::free(real);
    }
}

}  // namespace

std::shared_ptr<const TimeZone> currentTimeZone() {
    std::string name, file;
    if (const char* tz = std::getenv("TZ")) {
        file = tz[0] == ':' ? tz + 1 : tz;
        // An empty TZ is UTC to the C library.
        if (file.empty()) return std::make_shared<LibraryZone>("UTC", cctz::utc_time_zone());
        name = file;
    } else {
        systemZone(name, file);
    }
    cctz::time_zone zone;
    if (cctz::load_time_zone(file, &zone)) return std::make_shared<LibraryZone>(name, zone);
    return std::make_shared<CLibraryZone>(name);
}

}  // namespace kavrel::platform
