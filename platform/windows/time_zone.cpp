// SPDX-License-Identifier: GPL-3.0-or-later
// The zone of local time on Windows: the system's, by its key name and biases.
#include "platform/time_zone.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "platform/windows/wide.h"

namespace kavrel::platform {
namespace {

constexpr std::int64_t kTicks = 10'000'000, kFrom1601 = 11'644'473'600;

bool fileTimeOf(std::int64_t t, FILETIME& out) {
    // SYSTEMTIME holds the years 1601 to 30827.
    constexpr std::int64_t kLast = 910'692'730'000;  // 30828-01-01
    if (t < -kFrom1601 || t >= kLast) return false;
    const auto ticks = static_cast<std::uint64_t>(t + kFrom1601) * static_cast<std::uint64_t>(kTicks);
    out.dwLowDateTime = static_cast<DWORD>(ticks);
    out.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return true;
}

std::int64_t ticksOf(const FILETIME& t) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

using ConvertDynamic = BOOL(WINAPI*)(const DYNAMIC_TIME_ZONE_INFORMATION*, const SYSTEMTIME*, SYSTEMTIME*);

// The time zone's rules for an instant (its year's daylight saving dates and, where the system
// keeps them, the rules of former years), not the offset in force today. Systems without the
// dynamic form (wine) have the rules of the current year for every year.
ConvertDynamic convertDynamic() {
    static const auto convert = reinterpret_cast<ConvertDynamic>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SystemTimeToTzSpecificLocalTimeEx")));
    return convert;
}

class SystemZone : public TimeZone {
public:
    SystemZone(std::string name, const DYNAMIC_TIME_ZONE_INFORMATION& zone)
        : TimeZone(std::move(name)), m_zone(zone), m_serial(++s_serials) {
        static_assert(offsetof(DYNAMIC_TIME_ZONE_INFORMATION, DaylightBias) ==
                      offsetof(TIME_ZONE_INFORMATION, DaylightBias));
        std::memcpy(&m_basic, &m_zone, sizeof m_basic);  // the leading fields are the same
    }

    // Files of one package share their time: the last answer is kept for the minute it falls in.
    LocalTime localTime(std::int64_t t) const override {
        thread_local std::uint64_t cachedSerial = 0;
        thread_local std::int64_t cachedMinute = 0;
        thread_local LocalTime cached;
        const std::int64_t minute = t >= 0 ? t / 60 : (t - 59) / 60;
        if (cachedSerial == m_serial && cachedMinute == minute) return cached;
        SYSTEMTIME local{};
        if (!toLocal(t, local)) return {};
        cached = LocalTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute};
        cachedSerial = m_serial;
        cachedMinute = minute;
        return cached;
    }

    ZoneOffsets offsets(std::int64_t until) const override { return m_offsets.upTo(until); }

private:
    bool toLocal(std::int64_t t, SYSTEMTIME& local) const {
        FILETIME utc{};
        SYSTEMTIME universal{};
        if (!fileTimeOf(t, utc) || !::FileTimeToSystemTime(&utc, &universal)) return false;
        const ConvertDynamic convert = convertDynamic();
        if (convert && convert(&m_zone, &universal, &local)) return true;
        return ::SystemTimeToTzSpecificLocalTime(&m_basic, &universal, &local);
    }

    static inline std::atomic<std::uint64_t> s_serials{0};
    DYNAMIC_TIME_ZONE_INFORMATION m_zone;
    TIME_ZONE_INFORMATION m_basic;
    std::uint64_t m_serial;  // tells the zones apart in the threads' kept answers
    SampledOffsets m_offsets{[this](std::int64_t t) {
        FILETIME utc{}, here{};
        SYSTEMTIME local{};
        if (!fileTimeOf(t, utc) || !toLocal(t, local) || !::SystemTimeToFileTime(&local, &here)) return 0;
        return static_cast<std::int32_t>((ticksOf(here) - ticksOf(utc)) / kTicks);
    }};
};

}  // namespace

std::shared_ptr<const TimeZone> currentTimeZone() {
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    if (::GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) {
        TIME_ZONE_INFORMATION basic{};
        if (::GetTimeZoneInformation(&basic) != TIME_ZONE_ID_INVALID) std::memcpy(&zone, &basic, sizeof basic);
    }
    const std::wstring_view name = zone.TimeZoneKeyName[0] ? zone.TimeZoneKeyName : zone.StandardName;
    return std::make_shared<SystemZone>(win::fromWide(name), zone);
}

}  // namespace kavrel::platform
