// SPDX-License-Identifier: GPL-3.0-or-later
// The real clock, through the locale of the system.
#include "platform/system_clock.h"

#include <QDate>
#include <QLocale>
#include <QTime>

namespace kavrel::platform {

// Gives the current date and time as text: the date in the system locale's long form, the times in
// fixed patterns.
std::string longDate() {
    return QLocale::system().toString(QDate::currentDate(), QLocale::LongFormat).toStdString();
}

std::string time24() { return QTime::currentTime().toString(QStringLiteral("HH:mm")).toStdString(); }

}  // namespace kavrel::platform
