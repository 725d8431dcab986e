// SPDX-License-Identifier: GPL-3.0-or-later
// The record beside a log that an undo of the setup is checked against: which log it belongs to,
// every entry the setup put down as After Setup found it, and the watched files before and after.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compare/tree_compare.h"
#include "platform/held_entries.h"

namespace kavrel {

struct AppState;

struct UndoRecord {
    struct Drive {
        char letter = 0;
        platform::FileIdentity root;  // the folder the drive stood for
    };
    struct Entry {
        std::string path;    // Windows form, no trailing "\" ("C:\usr\local\bin\tool")
        bool named = false;  // the log names it; false: found in a created folder the log names alone
        platform::EntryState state;
    };
    struct Watched {
        std::string path;
        std::string before;          // the copy's bytes
        platform::EntryState after;  // Missing when After Setup found no file
        std::string afterBytes;      // the file's bytes as After Setup left it
    };
    std::string log;              // the log's length and digest, "LENGTH HASH"
    bool contentsListed = false;  // the log names every file in its created folders
    std::vector<Drive> drives;
    std::vector<Entry> entries;    // folders before what they hold
    std::vector<Watched> watched;  // only those with a copy, and changed by the setup
};

// "NAME.undo-record" for the log "NAME.log".
std::string UndoRecordName(std::string_view logName);

// The length and digest of a file's bytes, as a record names its log ("1234 0123456789abcdef").
std::string Digest(std::string_view bytes);

// The record of a log just written: the created folders and added files of changes (sorted), each
// as it stands now, the files found in created folders the log names alone (their contents not
// listed), and every watched file whose copy differs from it. Written whole beside the log,
// replacing a former record of Kavrel's own. False (why set) when it could not be written.
[[nodiscard]] bool WriteUndoRecord(const AppState& state, std::string_view logName, const ChangeList& changes,
                                   std::string* why);

struct UndoRecordRead {
    std::optional<UndoRecord> record;
    std::string error;  // why there is none: missing, not Kavrel's own, damaged
};

// Reads and checks the record at path (a work folder's file of Kavrel's own).
UndoRecordRead ReadUndoRecord(std::string_view path);

// The text of a record, and a record from its text; nullopt for text that is not one, why set.
std::string UndoRecordText(const UndoRecord& record);
std::optional<UndoRecord> ParseUndoRecord(std::string_view text, std::string* why);

// A state as the record and the manifest write it, and back ("F 12 1700000000000000000 ...").
std::string StateText(const platform::EntryState& state);
std::optional<platform::EntryState> ParseState(std::string_view text, std::size_t& at);

// A Windows-form path of a drive split as the held entries take it: "C:\" and "usr\bin\x".
platform::Place DrivePlace(std::string_view path);

}  // namespace kavrel
