// SPDX-License-Identifier: GPL-3.0-or-later
// The time zone record beside a disk image: "zone NAME", "until INSTANT", "offset SECONDS", then
// one "change INSTANT SECONDS" line for each change of offset, in order.
#include "image/zone_record.h"

#include <charconv>
#include <optional>

#include "core/strings.h"
#include "platform/file_system.h"
#include "platform/text_file.h"

namespace kavrel {

namespace {

// Carries the UTC offsets of a time zone from one listing to a later comparison. A zone is reduced
// to a first offset and its changes up to a fixed instant, written as lines of text, and read back
// under strict checks; the result decides which zone the image to be compared is written in.
// Writer and reader share these keys, each with its closing blank, and rely on the same order of
// lines.
constexpr std::string_view kZone = "zone ", kUntil = "until ", kOffset = "offset ", kChange = "change ";
// More than any zone has had: a record longer than this is none that Kavrel wrote.
constexpr std::size_t kMostChanges = 100000;
// Room for any line but the name's: a change line needs at most 7 characters for its key, 20 for
// the instant, a blank and 11 for the offset, 39 in all.
constexpr std::size_t kLongestLine = 64;

// The whole of text as a number of type T; nullopt for anything else.
template <typename T>
std::optional<T> numberOf(std::string_view text) {
    T value{};
    // from_chars skips no leading blanks and takes no plus sign. Comparing end with the end of the
    // text refuses trailing characters, as in "12x"; a number too large for T comes back as an
    // error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::int32_t> offsetOf(std::string_view text) {
    const auto offset = numberOf<std::int32_t>(text);
    if (!offset || *offset < -platform::kLargestOffset || *offset > platform::kLargestOffset) return std::nullopt;
    return offset;
}

// The cast lets bytes of 0x80 and up through, which are negative where char is signed. The length
// is counted in bytes.
bool printable(std::string_view name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
    return !name.empty() && name.size() <= platform::kLongestZoneName;
}

}  // namespace

ZoneRecord ZoneRecordOf(const platform::TimeZone& zone, std::int64_t now) {
    ZoneRecord record;
    record.name = zone.name();
    // A whole day: the records of one zone written on one day are the same.
    constexpr std::int64_t kDay = 86400;
    const std::int64_t until = now + kZoneRecordSpan;
    // Rounds down to midnight UTC, below zero as well: 100000 becomes 86400, and -1 becomes
    // -86400, where a plain remainder would leave -1 as it is.
    record.until = until - ((until % kDay) + kDay) % kDay;
    record.offsets = zone.offsets(record.until);
    return record;
}

bool WriteZoneRecord(std::string_view imageName, const ZoneRecord& record, std::string* error) {
    platform::TextWriter writer;
    if (writer.open(ZoneRecordName(imageName), platform::TextWriter::Mode::Replace)) {
        writer.writeLine(std::string(kZone) + record.name);
        writer.writeLine(std::string(kUntil) + std::to_string(record.until));
        writer.writeLine(std::string(kOffset) + std::to_string(record.offsets.first));
        for (const platform::ZoneOffsets::Change& change : record.offsets.changes)
            writer.writeLine(std::string(kChange) + std::to_string(change.at) + " " + std::to_string(change.offset));
        // Nothing is checked line by line; commit decides whether the record counts as written,
        // and a failed open or commit ends in the same error return.
        if (writer.commit()) return true;
    }
    if (error) *error = writer.error();
    return false;
}

ZoneRecordRead ReadZoneRecord(std::string_view imageName) {
    ZoneRecordRead read;
    const std::string name = ZoneRecordName(imageName);
    if (!platform::attributes(name)) return read;  // an image of an older version
    // Set ahead of the checks, so that every early return below reports damage; only the last step
    // turns it into Read.
    read.state = ZoneRecordRead::State::Damaged;
    platform::TextReader reader;
    if (!reader.open(name, platform::Reach::OwnFile)) {
        read.error = "Unable to open the time zone record " + name + ": " + reader.error();
        return read;
    }
    reader.setLineLimit(kLongestLine + platform::kLongestZoneName);
    ZoneRecord& record = read.record;
    std::string line;
    std::size_t number = 0;
    const auto damaged = [&](const std::string& what) {
        read.error = sentence("The time zone record " + name + " is damaged: " + what);
        // Drops the fields already filled in, so that a damaged record hands no partial offsets to
        // the caller.
        read.record = {};
        return read;
    };
    bool ended = false;  // the record ended before a line it needs
    // The view returned points into line and lasts only until the next read, which is why the name
    // is copied before the next field is asked for.
    const auto field = [&](std::string_view key) -> std::optional<std::string_view> {
        if (!reader.readLine(line)) {
            ended = true;
            return std::nullopt;
        }
        ++number;
        if (std::string_view(line).substr(0, key.size()) != key) return std::nullopt;
        return std::string_view(line).substr(key.size());
    };
    const auto bad = [&] {
        // Tested first because a failed read also sets ended, and would otherwise be reported as a
        // record that is too short.
        if (reader.failed()) return damaged("it cannot be read: " + reader.error());
        if (!reader.lastLineEnded()) return damaged("its last line is cut short");
        if (ended) return damaged(number == 0 ? "it is empty" : "it ends after line " + std::to_string(number));
        return damaged("line " + std::to_string(number) + " is no line of a time zone record");
    };

    auto text = field(kZone);
    if (!text || !printable(*text)) return bad();
    record.name.assign(*text);
    text = field(kUntil);
    const auto until = text ? numberOf<std::int64_t>(*text) : std::nullopt;
    if (!until) return bad();
    record.until = *until;
    text = field(kOffset);
    const auto first = text ? offsetOf(*text) : std::nullopt;
    if (!first) return bad();
    record.offsets.first = *first;
    // The offset in force before the next change. With 3600 in force a change to 3600 is refused,
    // while 7200 and then 3600 again is accepted.
    std::int32_t current = *first;
    while (reader.readLine(line)) {
        ++number;
        if (std::string_view(line).substr(0, kChange.size()) != kChange) return bad();
        const std::string_view rest = std::string_view(line).substr(kChange.size());
        // Split at the first blank: "100 7200" gives the instant 100 and the offset 7200. A second
        // blank stays in the offset's text, where numberOf refuses it.
        const std::size_t blank = rest.find(' ');
        if (blank == std::string_view::npos) return bad();
        const auto at = numberOf<std::int64_t>(rest.substr(0, blank));
        const auto offset = offsetOf(rest.substr(blank + 1));
        // In order, within the span, each a change.
        if (!at || !offset || *at > record.until || *offset == current ||
            (!record.offsets.changes.empty() && *at <= record.offsets.changes.back().at) ||
            record.offsets.changes.size() == kMostChanges)
            return bad();
        record.offsets.changes.push_back({*at, *offset});
        current = *offset;
    }
    // A last line without its ending may have lost digits and still parse, as 7200 cut to 72, so
    // it is refused even though its fields passed.
    if (reader.failed() || !reader.lastLineEnded()) return bad();
    read.state = ZoneRecordRead::State::Read;
    return read;
}

std::shared_ptr<const platform::TimeZone> ZoneToCompareIn(const std::shared_ptr<const platform::TimeZone>& now,
                                                          const ZoneRecord& record) {
    // Asks for offsets up to the record's own until, since a longer span could bring in changes
    // the record does not hold. Names are not compared: another zone with equal offsets will do.
    if (now->offsets(record.until) == record.offsets) return now;
    return platform::zoneOfOffsets(record.name, record.offsets);
}

}  // namespace kavrel
