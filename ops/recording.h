// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder around a setup (Options/Record): started at the end of Before Setup, stopped by
// After Setup, whose comparison its journal is folded into.
#pragma once

#include <string>

#include "log/change_log.h"
#include "log/journal.h"

namespace kavrel {

struct AppState;
class IgnoreLists;

// Ends the recorder that writes the work folder's journal, if one still runs (a Before Setup's
// whose After Setup never came, or the one After Setup now stops). True when one was running and
// had to be killed, as it did not stop when asked.
bool EndRecorder(const AppState& state);

// Starts the recorder over the watched drives, writing kJournalName in the work folder (where no
// journal may stand: the commit of the set removed the former one). The sentence that says why it
// did not start; empty when it did.
std::string StartRecorder(const AppState& state);

// Reads the work folder's journal and folds it into changes. What the journal lacks (the recorder
// died or was killed, events were lost, a line is damaged) is added to notCompared; killed: the
// recorder had to be killed at the stop. Nothing when there is no journal.
// attributes: the entries of the log's sections of attributes (null or empty: none), which are
// changes of the log as much as those of the merge.
Recording FoldRecording(const AppState& state, const ChangeList& changes, const AttributeChanges* attributes,
                        const IgnoreLists& ignore, const std::string& logName, const std::string& reportName,
                        const ProcessTree* tree, bool killed, NotCompared& notCompared);

}  // namespace kavrel
