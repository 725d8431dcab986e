// SPDX-License-Identifier: GPL-3.0-or-later
// The journal of the recorder (kavrel-record), read back and folded into what the log adds to the
// comparison of the listings: the entries made and removed again, the files written without a
// change the listings show, and the programs that made each change.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compare/tree_compare.h"
#include "log/change_log.h"

namespace kavrel {

struct AppState;
class IgnoreLists;

// A process as the journal names it.
struct JournalProcess {
    long pid = 0;
    long parent = 0;  // 0: not known (it had ended when the recorder looked)
    unsigned long long start = 0;
    std::string command;
    std::string exe;  // Windows form on a drive, else the host path; empty when not known
};

// What a journal tells, folded path by path.
struct Journal {
    enum class State { Absent, Read, Unreadable };
    State state = State::Absent;
    std::string error;  // Unreadable: why
    long recorderPid = 0;
    unsigned long long recorderStart = 0;
    std::int64_t began = 0;    // when recording began (seconds since 1970), 0 when not said
    std::int64_t stopped = 0;  // when it was stopped; 0: the journal has no end (the recorder died)
    std::uint64_t overflows = 0;
    std::uint64_t unwritten = 0;
    std::size_t damagedLine = 0;  // the first line that is no journal line (0: none); nothing after it is used
    std::unordered_map<long, JournalProcess> processes;

    struct Path {
        char first = 0, last = 0;  // the first and the last event's kind (C, D, F, T, W, A)
        bool written = false, attributes = false, replaced = false;
        std::vector<long> pids;  // who touched it, in the order first seen
    };
    // By Windows-form path, a folder's ending in "\"; in order, so that a folder's entries stand
    // together. What a folder held when it was renamed is carried to its new name.
    std::map<std::string, Path> paths;
};

// Reads only the journal's first line: the recorder that writes it. False when there is none or the
// line is not a journal's.
bool ReadJournalRecorder(std::string_view path, long& pid, unsigned long long& start);

// Reads the journal at path (Windows form), a file of Kavrel's own (no link, the user's): every
// line is checked, and one that is no journal line (or names a path on no drive of drives) ends
// the reading there; what came before is used.
Journal ReadJournal(std::string_view path, std::string_view drives);

// The process tree of a program run by "kavrel-cli run": its root, and the process that adopts
// its orphans; a process whose parents lead to either is the program's own.
struct ProcessTree {
    long root = 0;
    unsigned long long rootStart = 0;
    long adopter = 0;
    // Further roots of the same setup (each program the window's Run panel started), pid and start.
    std::vector<std::pair<long, unsigned long long>> moreRoots = {};
};

struct RecordedProgram {
    JournalProcess process;
    std::vector<JournalProcess> parents;  // up to the first listed itself, the run's program, or one not known
    std::size_t changes = 0;              // the entries of the log it is named for
    enum class Tree { NotAsked, Own, Other, Unknown } tree = Tree::NotAsked;
};

struct RecordedEntry {
    std::string path;
    std::string what;  // transient: "file"/"folder"; written: "written", "attributes changed", "replaced"
    std::vector<std::size_t> programs;  // indices into Recording::programs
};

// The journal folded into a comparison.
struct Recording {
    bool present = false;  // a journal was read
    std::vector<RecordedEntry> transient;
    std::vector<RecordedEntry> written;
    std::vector<RecordedProgram> programs;
    // Each change of the list (code and path, as in ChangeList) that the journal knows a maker of.
    std::unordered_map<std::string, std::vector<std::size_t>> by;
    bool treeAsked = false;
    // run: the changes of the list made by other programs only, in the list's order.
    std::vector<RecordedEntry> byOthers;
};

// Folds the journal into the comparison of changes (sorted or not): entries under an ignored folder
// or file, and Kavrel's own files in the work folder (ownFolder, ownMasks and ownNames as the
// listing leaves them out) take no part. tree: the run's program, null for none.
Recording FoldJournal(const Journal& journal, const ChangeList& changes, const IgnoreLists& ignore,
                      const std::string& ownFolder, const std::vector<std::string>& ownMasks,
                      const std::vector<std::string>& ownNames, const ProcessTree* tree);

// The log's sections of a recording, each only when not empty: "Created and Removed During Setup",
// "Written Without a Change of Length or Time", with a run "Changed by Other Programs", and
// "Programs". Each as its title and its lines.
std::vector<LogSection> RecordingSections(const Recording& recording);

// "dpkg 1234".
std::string ProgramName(const JournalProcess& process);

}  // namespace kavrel
