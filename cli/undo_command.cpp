// SPDX-License-Identifier: GPL-3.0-or-later
// kavrel-cli undo and redo: the plan printed, carried out into NAME.undo/, or moved back.
#include "cli/undo_command.h"

#include <iostream>

#include "cli/json_text.h"
#include "cli/terminal.h"
#include "core/app_state.h"
#include "core/snapshot_set.h"
#include "ops/operations.h"
#include "ops/undo.h"
#include "platform/drives.h"
#include "platform/settings_store.h"
#include "platform/single_instance.h"
#include "platform/system_clock.h"

namespace kavrel::cli {
namespace {

using Action = UndoItem::Action;
using json = nlohmann::ordered_json;

// Runs the undo and redo commands: each loads the settings, refuses if an operation is blocked or
// the work folder is locked, and turns the outcome into the exit code, 0 for done and 1 for
// anything else. RunUndo() makes the plan first in both modes, then either prints it or calls
// ApplyUndo(), and fills one JSON report along the way. RunRedo() goes straight to RedoUndo().
// Results go to standard output; refusals, interruptions and steps not done go to standard error.
constexpr int kDone = 0, kNotDone = 1;

const char* actionWord(Action a) {
    switch (a) {
    case Action::Remove: return "Remove";
    case Action::RemoveFolder: return "Remove folder";
    case Action::Restore: return "Restore";
    case Action::CannotUndo: return "Cannot undo";
    default: return "Left alone";
    }
}

const char* actionKey(Action a) {
    switch (a) {
    case Action::Remove: return "remove";
    case Action::RemoveFolder: return "remove_folder";
    case Action::Restore: return "restore";
    case Action::CannotUndo: return "cannot_undo";
    default: return "left_alone";
    }
}

std::string shownPath(const std::string& windows) {
    const auto host = platform::hostPath(windows);
    // The host's path is added in brackets only when there is one and it differs, so the same path
    // is not shown twice.
    return printable(windows) + (host && *host != windows ? " (" + printable(*host) + ")" : std::string());
}

std::string itemLine(const UndoItem& item) {
    std::string line = std::string(actionWord(item.action));
    // The longest word, "Remove folder", has 13 characters, so 14 leaves at least one space and
    // lines the paths up; "Remove" gets eight.
    line.resize(14, ' ');
    line += shownPath(item.path);
    std::string note = item.why;
    if (item.notInLog)
        note = "not named in the log: found by After Setup in a created folder the log names alone" +
               (note.empty() ? std::string() : "; " + note);
    if (!note.empty()) line += ": " + printable(note);
    return line;
}

json itemJson(const UndoItem& item) {
    json o = json::object();
    o["action"] = actionKey(item.action);
    o["path"] = JsonPath(item.path);
    if (!item.why.empty()) JsonText(o, "why", item.why);
    o["not_in_log"] = item.notInLog;
    return o;
}

json countsJson(const UndoCounts& c) {
    // The keys are those of actionKey(), so a reader can match the counts with the plan's items. A
    // new action needs its word in both; each pair with a string in front becomes a member of the
    // object.
    return {{"remove", c.remove},
            {"remove_folder", c.removeFolder},
            {"restore", c.restore},
            {"cannot_undo", c.cannotUndo},
            {"left_alone", c.leftAlone}};
}

// The settings and the work folder as the operations take them, held against other runs.
struct UndoSession {
    UndoSession() {
        platform::loadDriveMap(store);
        LoadAppState(state, store);
    }
    platform::SettingsStore store;
    AppState state;
};

int refuse(const std::string& why) {
    std::cerr << "kavrel-cli: " << why << "\n";
    return kNotDone;
}

bool writeJson(const AppState& state, const std::string& name, const json& report) {
    const std::string path = AddBackslash(state.WorkFolder) + name + ".undo.json";
    std::string why;
    // For the name "setup" the report is setup.undo.json in the work folder, indented by two
    // spaces. dump() throws on text that is not valid UTF-8, so what goes into the report must be
    // valid already.
    if (!WriteReportFile(path, report.dump(2) + "\n", AddBackslash(state.WorkFolder) + UndoLogName(name), why)) {
        std::cerr << "kavrel-cli: the report " << path << " could not be written: " << why << "\n";
        return false;
    }
    std::cout << "Report saved as " << shownPath(path) << "\n";
    return true;
}

// Each step not carried out, named with why; the count of those done.
std::size_t printSteps(const std::vector<UndoStep>& steps) {
    std::size_t done = 0;
    for (const UndoStep& s : steps) {
        if (s.done) {
            ++done;
            continue;
        }
        // Works on a copy, so that itemLine() prints why the step failed in place of the reason
        // the plan gave, while the caller's steps stay as they are for the report.
        UndoItem shown = s.item;
        shown.why = s.why;
        std::cerr << "Not done: " << itemLine(shown) << "\n";
    }
    return done;
}

// Handed to ApplyUndo() and RedoUndo() to ask whether to go on; the progress arguments are not
// used. It answers false once a stop signal has been noted.
bool goOn(std::size_t, std::size_t, const std::string&) { return stopSignal() == 0; }

}  // namespace

int RunUndo(const std::string& name, bool apply, bool writeReport) {
    UndoSession session;
    const AppState& state = session.state;
    if (const std::string blocker = OperationBlocker(state); !blocker.empty()) return refuse(printable(blocker));
    // Held until the function returns, so the plan, the changes and the report all fall under one
    // lock. Printing the plan alone takes it too, and is refused while another operation runs.
    const platform::FolderLock lock(state.WorkFolder);
    if (lock.busy()) return refuse("another operation runs in " + AddBackslash(state.WorkFolder) + ".");
    const UndoPlanResult planned = PlanUndo(state, name);
    if (!planned.ok) return refuse(printable(planned.error));
    json report = json::object();
    report["format"] = "kavrel-undo";
    report["version"] = 1;
    report["log"] = JsonPath(AddBackslash(state.WorkFolder) + UndoLogName(name));
    // Tells which mode was asked for, not how it went: it is set before any step is taken. The
    // outcome is in "done" and "complete", which are added only after an apply.
    report["applied"] = apply;
    json plan = json::array();
    for (const UndoItem& item : planned.plan.items) plan.push_back(itemJson(item));
    report["plan"] = std::move(plan);
    report["counts"] = countsJson(planned.plan.counts());

    if (!apply) {
        std::cout << "Undo of " << shownPath(AddBackslash(state.WorkFolder) + UndoLogName(name)) << ":\n";
        for (const UndoItem& item : planned.plan.items) std::cout << itemLine(item) << "\n";
        std::cout << UndoCountsLine(planned.plan.counts()) << "\n";
        // An undo folder from an earlier run changes what the user can do next, so both ways out
        // of it are named.
        if (planned.pending)
            std::cout << AddBackslash(state.WorkFolder) << UndoFolderName(name)
                      << " holds an undo of this log: \"kavrel-cli undo " << name
                      << " --apply\" finishes it, \"kavrel-cli redo " << name << "\" moves it back.\n";
        std::cout << "Nothing was changed; \"kavrel-cli undo " << name << " --apply\" carries the plan out.\n";
        if (writeReport && !writeJson(state, name, report)) return kNotDone;
        return kDone;
    }
    // Takes the name, not the plan made above: that one serves the early refusal, the printout and
    // the report.
    const UndoApplyResult applied = ApplyUndo(state, name, {}, goOn);
    if (!applied.ok) return refuse(printable(applied.error));
    // Tested before the steps are counted, so an interrupted run lists no steps and writes no
    // report; it only names the two commands that lead on from here.
    if (applied.stopped) {
        std::cerr << "kavrel-cli: interrupted; \"kavrel-cli undo " << name << " --apply\" finishes the undo, "
                  << "\"kavrel-cli redo " << name << "\" reverses it.\n";
        return kNotDone;
    }
    const std::size_t done = printSteps(applied.steps);
    std::cout << "Undone: " << done << " of " << applied.steps.size() << " steps; what was removed is in "
              << shownPath(AddBackslash(state.WorkFolder) + UndoFolderName(name)) << ".\n";
    json steps = json::array();
    for (const UndoStep& s : applied.steps) {
        json o = itemJson(s.item);
        o["done"] = s.done;
        // The step's own reason goes under the same key that itemJson() uses for the plan's, and
        // only for steps not done.
        if (!s.done) JsonText(o, "why", s.why);
        steps.push_back(std::move(o));
    }
    report["done"] = std::move(steps);
    report["complete"] = applied.complete();
    // A report that was asked for but could not be written makes the exit code 1, even when each
    // step was carried out.
    if (writeReport && !writeJson(state, name, report)) return kNotDone;
    return applied.complete() ? kDone : kNotDone;
}

// Needs no plan and writes no report, but passes the same checks in the same order as RunUndo():
// the blocker first, then the lock, which is held until the return.
int RunRedo(const std::string& name) {
    UndoSession session;
    const AppState& state = session.state;
    if (const std::string blocker = OperationBlocker(state); !blocker.empty()) return refuse(printable(blocker));
    const platform::FolderLock lock(state.WorkFolder);
    if (lock.busy()) return refuse("another operation runs in " + AddBackslash(state.WorkFolder) + ".");
    const UndoApplyResult redone = RedoUndo(state, name, goOn);
    if (!redone.ok) return refuse(printable(redone.error));
    if (redone.stopped) {
        std::cerr << "kavrel-cli: interrupted; \"kavrel-cli redo " << name << "\" finishes moving it back.\n";
        return kNotDone;
    }
    const std::size_t done = printSteps(redone.steps);
    // The closing words follow complete(): either the undo folder is said to be removed, or the
    // user is told where the rest still lies.
    std::cout << "Redone: " << done << " of " << redone.steps.size() << " steps"
              << (redone.complete() ? "; " + AddBackslash(state.WorkFolder) + UndoFolderName(name) + " is removed."
                                    : std::string("; what could not be moved back stays in ") +
                                          AddBackslash(state.WorkFolder) + UndoFolderName(name) + ".")
              << "\n";
    return redone.complete() ? kDone : kNotDone;
}

}  // namespace kavrel::cli
