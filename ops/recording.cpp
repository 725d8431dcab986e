// SPDX-License-Identifier: GPL-3.0-or-later
// Starting, ending and reading back the recorder of a setup.
#include "ops/recording.h"

#include "compare/attribute_compare.h"
#include "compare/ignore_lists.h"
#include "core/app_state.h"
#include "core/snapshot_set.h"
#include "image/listing_rules.h"
#include "platform/file_system.h"
#include "platform/recorder.h"

namespace kavrel {

// Handles the recorder of a setup from start to journal, with the journal file in the work folder
// as the one thing its functions share. The process to stop is found from the pid and start time
// that the journal itself holds, so a journal that yields neither means nothing to stop. The stop
// has to come before the folding, since its answer (killed or not) decides how a journal without
// an end is explained to the user.
bool EndRecorder(const AppState& state) {
    long pid = 0;
    unsigned long long start = 0;
    if (!ReadJournalRecorder(InWorkFolder(state, kJournalName), pid, start)) return false;
    return platform::stopRecorder({pid, start}) == platform::RecorderStop::Killed;
}

// A failed start is returned as a sentence and not as an error, as After Setup can still work from
// the listings.
std::string StartRecorder(const AppState& state) {
    const platform::RecorderStart started = platform::startRecorder(InWorkFolder(state, kJournalName), state.Disks);
    if (started.ok) return {};
    return "Recording is not available: " + started.error + ". After Setup compares the listings alone.";
}

// An absent or unreadable journal gives an empty Recording; only the unreadable one leaves a
// reason in notCompared. The lacks found further on do not end the fold, and several can be
// reported for one journal.
Recording FoldRecording(const AppState& state, const ChangeList& changes, const AttributeChanges* attributes,
                        const IgnoreLists& ignore, const std::string& logName, const std::string& reportName,
                        const ProcessTree* tree, bool killed, NotCompared& notCompared) {
    const std::string path = InWorkFolder(state, kJournalName);
    const Journal journal = ReadJournal(path, state.Disks);
    if (journal.state == Journal::State::Absent) return {};
    const auto lacks = [&](const std::string& reason) { notCompared.recording.push_back({path, reason}); };
    if (journal.state == Journal::State::Unreadable) {
        lacks("the journal of the setup was not read: " + journal.error);
        return {};
    }
    // A zero here means that the journal has no end of its own; killed picks which of the two
    // explanations is given.
    if (journal.stopped == 0) {
        lacks(killed ? "the recorder did not stop when asked and was killed: the changes it had not written are "
                       "not known"
                     : "the recorder ended before After Setup (it was killed or failed): who made the changes after "
                       "its last line is not known");
    }
    if (journal.overflows)
        lacks("the kernel's queue of events overflowed " + std::to_string(journal.overflows) +
              (journal.overflows == 1 ? " time" : " times") + ": changes were lost from the journal");
    if (journal.unwritten)
        lacks(std::to_string(journal.unwritten) + " lines could not be written to the journal (the disk was full?)");
    if (journal.damagedLine)
        lacks("line " + std::to_string(journal.damagedLine) +
              " of the journal is no line of a journal: what follows it is not used");
    // The same scan options as for a listing, so that Kavrel's own files are told by the same
    // rules.
    const ScanOptions options = ScanOptionsFor(state, logName, reportName);
    if (!attributes || attributes->entries.empty())
        return FoldJournal(journal, changes, ignore, options.ownFolder, options.ownMasks, options.ownNames, tree);
    // A change of mode or owner, or a rewrite at the same length, that the log names in a section of
    // its own is such a change, with its makers, and no entry of "written".
    ChangeList all = changes;
    all.reserve(changes.size() + attributes->entries.size());
    for (const AttributeChange& change : attributes->entries)
        all.push_back(std::string(AttributeChangeCode(change.kind)) + change.path);
    return FoldJournal(journal, all, ignore, options.ownFolder, options.ownMasks, options.ownNames, tree);
}

}  // namespace kavrel
