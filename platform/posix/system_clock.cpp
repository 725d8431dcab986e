// SPDX-License-Identifier: GPL-3.0-or-later
// The real clock, through the locale of the system.
#include "platform/system_clock.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <ctime>

namespace kavrel::platform {

std::string longDate() { return QLocale::system().toString(QDate::currentDate(), QLocale::LongFormat).toStdString(); }

std::string time24() { return QTime::currentTime().toString(QStringLiteral("HH:mm")).toStdString(); }

// Local time with its offset from UTC, to the second.
std::string rfc3339Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string text = buffer;
    // %z writes the offset without the colon that RFC 3339 wants. In 2024-05-01T12:00:00+0100, 24
    // characters long, the colon goes in at index 22, before the last two digits.
    if (text.size() >= 5) text.insert(text.size() - 2, ":");  // +0100 -> +01:00
    return text;
}

}  // namespace kavrel::platform
