// SPDX-License-Identifier: GPL-3.0-or-later
// Taking a setup back from its log: the plan (what would be removed, restored, what cannot be
// undone and what is left alone), carrying it out into NAME.undo/ through a synced manifest, and
// the redo that moves it all back. One rule for every front end.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ops/undo_record.h"

namespace kavrel {

struct AppState;

struct UndoItem {
    enum class Action {
        Remove,        // a file or link the setup added: moved into NAME.undo/
        RemoveFolder,  // a folder the setup created: removed once empty
        Restore,       // a watched file: written back to its bytes before setup
        CannotUndo,    // modified or removed, its former content never kept
        LeftAlone      // changed since After Setup, or out of reach: not touched
    };
    Action action = Action::Remove;
    std::string path;       // Windows form; a folder without trailing "\"
    std::string why;        // for CannotUndo and LeftAlone; a note for the others
    bool notInLog = false;  // found in a created folder that the log names alone
};

struct UndoCounts {
    std::size_t remove = 0, removeFolder = 0, restore = 0, cannotUndo = 0, leftAlone = 0;
};

struct UndoPlan {
    std::vector<UndoItem> items;  // removals (files before their folders), restores, the rest
    UndoCounts counts() const;
};

// "Plan: 3 files to remove, 1 folder to remove, ..." with each count in its own number.
std::string UndoCountsLine(const UndoCounts& counts);

// Why an undo or redo does not start: no log or record, one that is not Kavrel's own, a record of
// another log or damaged, a drive that is another folder now, a system where it cannot be done.
struct UndoPlanResult {
    bool ok = false;
    std::string error;
    UndoPlan plan;
    UndoRecord record;
    bool pending = false;  // NAME.undo/ holds a manifest: an undo was carried out, or cut off
};

// The log's name for a NAME given on the command line ("app" -> "app.log"); the name of the folder
// that an applied undo fills ("app.undo").
std::string UndoLogName(std::string_view name);
std::string UndoFolderName(std::string_view name);
// Why NAME cannot name an undo: empty, blank, or holding "\" or "/" (a plain name of the work folder).
std::string UndoNameProblem(std::string_view name);

// The plan for the log NAME.log of the work folder, changing nothing.
[[nodiscard]] UndoPlanResult PlanUndo(const AppState& state, std::string_view name);

struct UndoStep {
    UndoItem item;
    bool done = false;
    std::string why;  // why it was not done
};

struct UndoApplyResult {
    bool ok = false;       // it started (the manifest was written, or read back)
    bool stopped = false;  // goOn said no: the next undo or redo finishes or reverses it
    std::string error;     // why it did not start
    std::vector<UndoStep> steps;
    bool complete() const;  // every step done
};

// Told before each step of the file system (a move, a removal, a write): its number from 0 and
// the count; false stops there.
using UndoProgress = std::function<bool(std::size_t step, std::size_t count, const std::string& path)>;

// Carries the plan out, leaving out the paths in leaveOut, or finishes an undo whose manifest stands
// in NAME.undo/. Nothing is deleted: added files and links go into NAME.undo/ below their drive
// letter, as the manifest (written and synced before the first move) names them.
[[nodiscard]] UndoApplyResult ApplyUndo(const AppState& state, std::string_view name,
                                        const std::set<std::string>& leaveOut = {}, const UndoProgress& progress = {});

// Moves everything of NAME.undo/ back, refusing a place that is taken, and gives the folders their
// times back; NAME.undo/ goes once all is back.
[[nodiscard]] UndoApplyResult RedoUndo(const AppState& state, std::string_view name, const UndoProgress& progress = {});

}  // namespace kavrel
