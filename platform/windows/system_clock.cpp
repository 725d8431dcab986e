// SPDX-License-Identifier: GPL-3.0-or-later
// The real clock: the user's long date form and the 24-hour time.
#include "platform/system_clock.h"

#include <cstdio>

#include "platform/windows/wide.h"

namespace kavrel::platform {

std::string longDate() {
    wchar_t buffer[128];
    const int n = ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_LONGDATE, nullptr, nullptr, buffer, 128, nullptr);
    return n > 1 ? win::fromWide(std::wstring_view(buffer, static_cast<std::size_t>(n - 1))) : std::string();
}

std::string time24() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    char text[8];
    std::snprintf(text, sizeof text, "%02u:%02u", unsigned(now.wHour) % 100u, unsigned(now.wMinute) % 100u);
    return text;
}

std::string rfc3339Now() {
    FILETIME utc{}, local{};
    ::GetSystemTimeAsFileTime(&utc);
    SYSTEMTIME universal{}, here{};
    ::FileTimeToSystemTime(&utc, &universal);
    if (!::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &here)) here = universal;
    ::SystemTimeToFileTime(&here, &local);
    const auto ticks = [](const FILETIME& t) {
        return static_cast<long long>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    // The offset in force now, rounded to the minute (the clock moved on between the two reads).
    const long long minutes = (ticks(local) - ticks(utc) + 300'000'000LL) / 600'000'000LL;
    const long long magnitude = minutes < 0 ? -minutes : minutes;
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u%c%02lld:%02lld", here.wYear, here.wMonth, here.wDay,
                  here.wHour, here.wMinute, here.wSecond, minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

}  // namespace kavrel::platform
