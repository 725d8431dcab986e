// SPDX-License-Identifier: GPL-3.0-or-later
// The record of the snapshot set's uses: read as input to check, written whole, told in one line.
#include "core/set_uses.h"

#include <algorithm>
#include <chrono>

#include "core/app_state.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "platform/time_zone.h"

namespace kavrel {

namespace {

constexpr std::string_view kTaken = "Taken ";
constexpr std::string_view kUsed = "Used ";
constexpr std::string_view kUnknown = "unknown";
// No line of a record is longer: a longer one is damage, not read whole into memory.
constexpr std::size_t kLineLimit = 64 * 1024;
// The uses that the note names one by one; the others are counted.
constexpr std::size_t kNamedUses = 3;

bool digits(std::string_view text, std::size_t at, std::size_t count) {
    for (std::size_t i = at; i < at + count; ++i)
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    return true;
}

int number(std::string_view text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

// The offset from UTC of a record time, in seconds.
long long offsetOf(std::string_view t) {
    if (t.size() != 25) return 0;  // "Z"
    const long long seconds = number(t, 20) * 3600LL + number(t, 23) * 60LL;
    return t[19] == '-' ? -seconds : seconds;
}

// "2026-12-30T20:19" of a record time, told at the offset of now, so that a time recorded in
// another zone (the system's zone changed since) is shown as the clock of now shows it.
std::string atOffsetOfNow(std::string_view time, std::string_view now) {
    using namespace std::chrono;
    const year_month_day date{year{(time[0] - '0') * 1000 + (time[1] - '0') * 100 + number(time, 2)},
                              month{static_cast<unsigned>(number(time, 5))},
                              day{static_cast<unsigned>(number(time, 8))}};
    const std::int64_t utc = sys_days{date}.time_since_epoch().count() * 86400LL + number(time, 11) * 3600LL +
                             number(time, 14) * 60LL - offsetOf(time);
    const platform::LocalTime shown = platform::localTimeAt(utc, static_cast<std::int32_t>(offsetOf(now)));
    const auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    return std::to_string(shown.year) + "-" + two(shown.month) + "-" + two(shown.day) + "T" + two(shown.hour) + ":" +
           two(shown.minute);
}

// "20:19", or "2026-12-30 20:19" when the day is not the day of now; told at the offset of now.
std::string shownTime(std::string_view time, std::string_view now) {
    const std::string shown = IsRecordTime(now) ? atOffsetOfNow(time, now) : std::string(time.substr(0, 16));
    const std::string clock = shown.substr(11, 5);
    return shown.substr(0, 10) == now.substr(0, 10) ? clock : shown.substr(0, 10) + " " + clock;
}

// A log below the work folder by its path from there, any other by its whole path.
std::string shownLog(const AppState& state, const std::string& log) {
    const std::string folder = AddBackslash(state.WorkFolder);
    if (log.size() > folder.size() && log.compare(0, folder.size(), folder) == 0) return log.substr(folder.size());
    return log;
}

// An absolute Windows-form path, as InWorkFolder makes them: "C:\..." or "\\localhost\...".
bool absolutePath(std::string_view path) {
    const bool drive = path.size() > 3 && platform::driveOf(path) && path[2] == '\\';
    return drive || (path.size() > 2 && path.substr(0, 2) == "\\\\");
}

SetUses damaged(std::string error) {
    SetUses record;
    record.state = SetUses::State::Damaged;
    record.error = std::move(error);
    return record;
}

}  // namespace

bool IsRecordTime(std::string_view t) {
    // 2026-12-31T20:19:00 and Z or +01:00
    if (t.size() != 20 && t.size() != 25) return false;
    if (!digits(t, 0, 4) || t[4] != '-' || !digits(t, 5, 2) || t[7] != '-' || !digits(t, 8, 2) || t[10] != 'T' ||
        !digits(t, 11, 2) || t[13] != ':' || !digits(t, 14, 2) || t[16] != ':' || !digits(t, 17, 2))
        return false;
    const int month = number(t, 5), day = number(t, 8);
    if (month < 1 || month > 12 || day < 1 || day > 31 || number(t, 11) > 23 || number(t, 14) > 59 ||
        number(t, 17) > 60)
        return false;
    if (t.size() == 20) return t[19] == 'Z';
    return (t[19] == '+' || t[19] == '-') && digits(t, 20, 2) && t[22] == ':' && digits(t, 23, 2) &&
           number(t, 20) <= 23 && number(t, 23) <= 59;
}

SetUses ReadSetUses(const AppState& state, std::string_view name) {
    SetUses record;
    const std::string path = InWorkFolder(state, name);
    if (!platform::attributes(path)) return record;  // no record: a set of an older version
    platform::TextReader reader;
    if (!reader.open(path, platform::Reach::OwnFile))
        return damaged("Unable to open " + std::string(name) + ": " + reader.error());
    reader.setLineLimit(kLineLimit);
    const std::string notUse = std::string(name) + " holds a line that is not a use of the snapshot set.";
    std::string line;
    if (!reader.readLine(line)) {
        return damaged(reader.failed() ? "Unable to read " + std::string(name) + ": " + reader.error()
                                       : std::string(name) + " is empty.");
    }
    const std::string_view taken = std::string_view(line).substr(0, kTaken.size()) == kTaken
                                       ? std::string_view(line).substr(kTaken.size())
                                       : std::string_view();
    if (taken != kUnknown && !IsRecordTime(taken))
        return damaged(std::string(name) + " does not begin with the time the snapshot set was taken.");
    record.taken = taken == kUnknown ? std::string() : std::string(taken);
    while (reader.readLine(line)) {
        // "Used 2026-12-31T20:23:00+01:00 Z:\openssh.log"
        const std::string_view text(line);
        if (text.substr(0, kUsed.size()) != kUsed) return damaged(notUse);
        const std::size_t blank = text.find(' ', kUsed.size());
        if (blank == std::string_view::npos) return damaged(notUse);
        const std::string_view time = text.substr(kUsed.size(), blank - kUsed.size());
        const std::string_view log = text.substr(blank + 1);
        if (!IsRecordTime(time) || !absolutePath(log)) return damaged(notUse);
        record.uses.push_back({std::string(time), std::string(log)});
    }
    if (reader.failed()) return damaged("Unable to read " + std::string(name) + ": " + reader.error());
    record.state = SetUses::State::Read;
    return record;
}

bool WriteSetUses(const AppState& state, std::string_view name, const SetUses& record, std::string* error) {
    platform::TextWriter writer;
    if (writer.open(InWorkFolder(state, name), platform::TextWriter::Mode::Replace)) {
        writer.writeLine(std::string(kTaken) + (record.taken.empty() ? std::string(kUnknown) : record.taken));
        for (const SetUses::Use& use : record.uses) writer.writeLine(std::string(kUsed) + use.time + " " + use.log);
        if (writer.commit()) return true;
    }
    if (error) *error = writer.error();
    return false;
}

std::string SetUsesNote(const AppState& state, const SetUses& record, std::string_view now) {
    const std::string set =
        record.taken.empty() ? "snapshot set of unknown time" : "snapshot set of " + shownTime(record.taken, now);
    if (record.uses.empty()) return "Compared with the " + set + ".";
    std::string text = "The " + set + " was used before";
    const std::size_t named = std::min(record.uses.size(), kNamedUses);
    for (std::size_t i = 0; i < named; ++i) {
        const SetUses::Use& use = record.uses[i];
        const bool last = i + 1 == named && record.uses.size() == named;
        text += i == 0 ? " by " : last ? " and by " : ", by ";
        text += shownLog(state, use.log) + " at " + shownTime(use.time, now);
    }
    if (const std::size_t more = record.uses.size() - named; more > 0)
        text += " and by " + std::to_string(more) + (more == 1 ? " more log" : " more logs");
    return text + ".";
}

}  // namespace kavrel
