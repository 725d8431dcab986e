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

}  // namespace kavrel::platform
