// SPDX-License-Identifier: GPL-3.0-or-later
// The real clock: the locale's long date and the 24-hour time.
#pragma once

#include <string>

namespace kavrel::platform {

// The current date in the locale's long form ("Thursday, December 21, 2000").
std::string longDate();
// The current time as hours and minutes on the 24-hour clock ("14:05").
std::string time24();
// The current local time to the second with the offset in force, in RFC 3339 form
// ("2026-12-22T09:05:00+01:00").
std::string rfc3339Now();

}  // namespace kavrel::platform
