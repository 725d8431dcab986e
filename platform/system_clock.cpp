// SPDX-License-Identifier: GPL-3.0-or-later
// The real clock and process starter behind the engine's interfaces.
#include "platform/system_clock.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include "platform/process.h"

namespace kavrel::platform {

std::string SystemClock::longDate() {
    return QLocale::system().toString(QDate::currentDate(), QLocale::LongFormat).toStdString();
}

std::string SystemClock::time24() { return QTime::currentTime().toString(QStringLiteral("HH:mm")).toStdString(); }

bool SystemProcessStarter::startWithArgument(const std::string& commandLine, const std::string& argument) {
    return platform::startWithArgument(commandLine, argument);
}

bool SystemProcessStarter::startProgram(const std::string& programPath) {
    return platform::startProgram(programPath);
}

}  // namespace kavrel::platform
