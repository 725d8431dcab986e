// SPDX-License-Identifier: GPL-3.0-or-later
// kavrel-cli: "Before Setup", "After Setup" and the stored settings, from a terminal or a script.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "adapters/system_services.h"
#include "cli/help_text.h"
#include "cli/lists.h"
#include "cli/log_report.h"
#include "cli/terminal.h"
#include "cli/undo_command.h"
#include "core/app_state.h"
#include "core/operation_texts.h"
#include "core/setting_rules.h"
#include "core/snapshot_set.h"
#include "core/strings.h"
#include "core/texts.h"
#include "image/folder_scanner.h"
#include "image/unlisted_folders.h"
#include "kavrel_version.h"
#include "ops/operations.h"
#include "ops/undo.h"
#include "platform/console.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "platform/forced_stop.h"
#include "platform/process.h"
#include "platform/settings_store.h"

namespace kavrel::cli {
namespace {

enum Status { kDone = 0, kNotDone = 1, kUsage = 2, kChanges = 3 };

// The options of "after".
struct AfterFlags {
    bool json = false;      // write NAME.json
    bool exitCode = false;  // exit 3 when the log names a change
};

// What a start without a console of its own (a double-click in Explorer) is told.
constexpr const char* kStartedAloneText =
    "kavrel-cli is Kavrel's command line: it tells what an installation program did to the\n"
    "disks. It runs in a command prompt: open one (cmd.exe), go to the working folder\n"
    "(cd /d %USERPROFILE%\\Documents\\Kavrel) and type \"kavrel-cli --help\". For the\n"
    "windows, start kavrel.exe.\n\nPress a key to close this window.\n";

// The usage text in the words of the system it runs on: its drives are bound to host folders
// (Linux) or are its own (Windows).
std::string usageText() {
    return HelpText(platform::drivesAreBound() ? HelpSystem::Linux : HelpSystem::Windows, platform::stopRequestNames());
}

int usageError(const std::string& problem) {
    std::cerr << "kavrel-cli: " << problem << "\n\n" << usageText();
    return kUsage;
}

int failure(const std::string& reason) {
    std::cerr << "kavrel-cli: " << reason << "\n";
    return kNotDone;
}

bool isNumber(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// List keys in their numeric order ("1", "2", ..., "10"), then the other keys by name.
bool keyBefore(const std::string& a, const std::string& b) {
    const bool na = isNumber(a), nb = isNumber(b);
    if (na != nb) return na;
    if (na && a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

constexpr const char* kThreadsRule = "the number of threads must be a whole number from 1 to 64.";

constexpr const char* kNameRule = "a section or key must be given and may hold neither '/' nor '\\'.";

bool validName(const std::string& s) {
    return !s.empty() && s.find('/') == std::string::npos && s.find('\\') == std::string::npos;
}

// The operations' events, for a run without windows: only whether the snapshot set is complete
// is kept.
class SetListener : public OperationListener {
public:
    void snapshotSetChanged(bool complete) override { m_complete = complete; }
    void logFinished() override {}
    bool complete() const { return m_complete; }

private:
    bool m_complete = false;
};

// The options of one run that take the place of settings.
struct RunOptions {
    bool yes = false;
    std::string threads;  // empty: the setting
};

struct Session {
    explicit Session(const RunOptions& options) : status(stderr), prompts(options.yes, &status) {
        // A damaged settings file is said; one that cannot be read at all leaves no drive map, which
        // the operations refuse with the reason.
        if (store.usable() && !store.error().empty()) prompts.message(store.error(), "", Buttons::Ok, Icon::Warning);
        platform::loadDriveMap(store);
        LoadAppState(state, store);
        if (!options.threads.empty()) {
            OverrideThreads(state, options.threads);
        }
        listener.snapshotSetChanged(SnapshotsExist(state));
    }
    OperationContext context() { return {{prompts, status, pointer, events, starter, clock}, state, listener}; }

    platform::SettingsStore store;
    AppState state;
    StatusLine status;
    TerminalPrompts prompts;
    NoMousePointer pointer;
    SetListener listener;
    NoEventPump events;
    adapters::SystemProcessStarter starter;
    adapters::SystemClock clock;
};

// How long a stop signal waits for the operation to act on it (within a listing it does, at the next
// folder) before the program is ended all the same, wherever it is.
constexpr auto kStopGrace = std::chrono::milliseconds(400);

// Files as they stood when a run began, to tell afterwards whether one was written in their place.
class FileMarks {
public:
    void add(std::string path) {
        const auto identity = platform::identityOf(path);
        m_marks.push_back({std::move(path), identity});
    }
    // True when a file now stands under one of the names that was not there, or another, before.
    bool anyReplaced() const {
        for (const Mark& mark : m_marks)
            if (const auto now = platform::identityOf(mark.path); now && now != mark.identity) return true;
        return false;
    }

private:
    struct Mark {
        std::string path;
        std::optional<platform::FileIdentity> identity;
    };
    std::vector<Mark> m_marks;
};

// The run of an operation, as a forced stop sees it: the program is ended on another thread while
// the operation goes on, and the line printed says what stands. Registered while it lives; it goes
// only while no forced stop is clearing up.
class RunInProgress;
std::atomic<const RunInProgress*> g_run{nullptr};

class RunInProgress {
public:
    RunInProgress(const AppState& state, const Operations& operations, const StatusLine& status)
        : m_state(state), m_operations(operations), m_status(status) {}
    ~RunInProgress() {
        const platform::ForcedStopHold hold;
        g_run = nullptr;
    }
    RunInProgress(const RunInProgress&) = delete;
    RunInProgress& operator=(const RunInProgress&) = delete;

    // Before Setup: every file of the set that it replaces.
    void watchSet() {
        for (char letter : m_state.Disks) m_written.add(InWorkFolder(m_state, DiskImageName(letter)));
        for (std::size_t n = 1; n <= m_state.ScanFiles.size(); ++n) m_written.add(InWorkFolder(m_state, CopyName(n)));
        m_written.add(InWorkFolder(m_state, kCopiesRecordName));
        m_written.add(InWorkFolder(m_state, kUsesRecordName));
        m_before = true;
        g_run = this;
    }
    // After Setup: the log, and the report when one is to be written (empty: none).
    void watchLog(const std::string& log, const std::string& report) {
        m_log = log;
        m_written.add(log);
        if (!report.empty()) m_report.add(report);
        m_reportPath = report;
        g_run = this;
    }

    // After the operation: when a stop came, its output is written out and the program ends by the
    // signal, saying where things stand.
    void endIfStopped() const {
        std::cout.flush();
        std::fflush(stdout);  // a stop that comes while this waits on a full pipe is seen below
        if (!stopSignal()) return;
        std::cerr << stopped() << "\n";
        endByStopSignal();
    }

    // Clears what the operation was writing, while this process holds the work folder, and tells
    // where things stand.
    std::string stopped() const {
        if (m_operations.holdsWorkFolder()) ClearCutOffOperation(m_state);
        std::string line = m_status.clearingText() + "kavrel-cli: interrupted; ";
        if (m_before) {
            line += m_written.anyReplaced()
                        ? "the new snapshot set was saved in " + AddBackslash(m_state.WorkFolder) + " before the stop."
                        : "the disk image files were not replaced.";
        } else if (m_written.anyReplaced()) {
            const auto host = platform::hostPath(m_log);
            line += "the log " + m_log + (host ? " (" + *host + ")" : std::string()) + " was written before the stop";
            // A former report describes another log: it does not stay beside this one.
            if (!m_reportPath.empty() && !m_report.anyReplaced()) line += FormerReportRemoved(m_reportPath);
            line += ".";
        } else {
            line += texts::kStoppedLog;
        }
        return line;
    }

private:
    const AppState& m_state;
    const Operations& m_operations;
    const StatusLine& m_status;
    FileMarks m_written;
    FileMarks m_report;
    bool m_before = false;
    std::string m_log;
    std::string m_reportPath;
};

// Runs on the thread of a forced stop, while no snapshot set is being put in place.
std::string forcedStopLine() {
    const RunInProgress* run = g_run;
    return run ? run->stopped() : std::string("kavrel-cli: interrupted.");
}

// Ends the program after a stop signal ended a scan (Outcome::Cancelled): the image being written
// is discarded; the status line is removed so that the shell's prompt starts on a clean line.
[[noreturn]] void interrupted(StatusLine& status, const std::string& kept) {
    status.clear();
    std::cerr << "kavrel-cli: interrupted; " << kept << "\n";
    endByStopSignal();
}

// What Before Setup left out at mount points, one line a drive: what is mounted there (another
// file system, a bound folder) is seen only as a drive of its own.
void printMountPoints(const std::vector<DriveMountPoints>& drives) {
    for (const DriveMountPoints& d : drives) {
        const std::size_t n = d.folders.size();
        std::cout << "Drive " << d.drive << ": " << n << (n == 1 ? " mount point" : " mount points")
                  << " listed, not entered: " << FirstFolders(d.folders) << " (" << d.record
                  << " names them all). To watch what is mounted there, make it a drive of its own"
                     " (kavrel-cli drive set).\n";
    }
}

int runBefore(const RunOptions& options) {
    Session session(options);
    Operations operations(session.context());
    RunInProgress inProgress(session.state, operations, session.status);
    inProgress.watchSet();
    const OperationResult result = operations.takeSnapshot();
    if (result.outcome == Outcome::Cancelled) interrupted(session.status, texts::kStoppedSnapshot);
    inProgress.endIfStopped();
    const int status = [&]() -> int {
        switch (result.outcome) {
        case Outcome::Done:
            // A watched file that was not copied leaves "After Setup" disabled: a script must learn
            // it now, before the setup program runs, not when "after" refuses the set.
            if (!session.listener.complete())
                return failure("the snapshot set in " + AddBackslash(session.state.WorkFolder) +
                               " is incomplete: \"after\" cannot compare against it.");
            printMountPoints(result.mountPoints);
            std::cout << "Snapshot saved in " << AddBackslash(session.state.WorkFolder) << "\n";
            return kDone;
        case Outcome::Declined: return failure("the disk image files were not replaced.");
        default: return failure("Before Setup did not complete: " + result.error);
        }
    }();
    inProgress.endIfStopped();
    return status;
}

int runAfter(const RunOptions& run, const std::string& name, const AfterFlags& flags,
             const ProcessTree* tree = nullptr) {
    Session session(run);
    const AppState& state = session.state;
    const std::string logPath = InWorkFolder(state, LogFileName(name));
    // The report's name is longer than the log's: one the file system refuses is said before any
    // drive is listed, not after the log is written.
    if (std::string why; flags.json && !platform::canReplace(ReportPath(logPath), &why))
        return failure("the report " + ReportPath(logPath) + " cannot be written (" + why + "); nothing was listed.");
    session.prompts.setLogName(name);
    Operations operations(session.context());
    RunInProgress inProgress(state, operations, session.status);
    inProgress.watchLog(logPath, flags.json ? ReportPath(logPath) : std::string());
    AfterSetupOptions options;
    options.offerToOpen = false;
    options.tree = tree;
    if (flags.json) options.reportExtension = kReportExtension;
    const OperationResult result = operations.makeLogFile(options);
    if (result.refusal.kind == Refusal::Kind::Blocked || result.refusal.kind == Refusal::Kind::IncompleteSet) {
        // The blocker was said; an incomplete set is said here, with the command that takes one.
        if (result.refusal.kind == Refusal::Kind::IncompleteSet)
            session.prompts.message(
                texts::IncompleteSet(state.WorkFolder, "\"kavrel-cli before\"", result.refusal.files), texts::kLogTitle,
                Buttons::Ok, Icon::Warning);
        return kNotDone;
    }
    ReportOutcome report;
    if (result.outcome == Outcome::Cancelled) interrupted(session.status, texts::kStoppedLog);
    inProgress.endIfStopped();
    if (!result.logName.empty()) {
        const std::string log = InWorkFolder(state, result.logName);
        // The host form, where it is another (on Windows the two are one).
        const auto host = platform::hostPath(log);
        std::cout << texts::LogfileSavedAs(log) << (host && *host != log ? " (" + *host + ")" : std::string()) << "\n";
        // Written out at once, and a stop that came meanwhile ends the run before the report is written.
        inProgress.endIfStopped();
        if (!result.snapshotNote.empty()) std::cout << result.snapshotNote << "\n";
        report = ReportLog(state, log, result.snapshot, flags.json, std::cout, &result.recording, &result.attributes,
                           &result.details);
        // Said whatever the outcome: an incomplete run's report is as much wanted as a complete one's.
        if (!report.ok) failure(report.error);
    }
    const int status = [&]() -> int {
        switch (result.outcome) {
        case Outcome::Done:
            if (!report.ok) return kNotDone;
            return flags.exitCode && report.changes ? kChanges : kDone;
        case Outcome::Declined: return failure("no log was written.");
        default: return failure("After Setup did not complete: " + result.error);
        }
    }();
    inProgress.endIfStopped();
    return status;
}

// run NAME -- PROGRAM...: Before Setup, the program in the foreground, After Setup. The program's
// exit status when After Setup succeeded.
int runSetup(const RunOptions& options, const std::string& name, const AfterFlags& flags,
             const std::vector<std::string>& program) {
    if (const int before = runBefore(options); before != kDone) return before;
    std::cout.flush();
    const platform::ForegroundRun ran = platform::runInForeground(program);
    if (!ran.started)
        failure("the program could not be started: " + ran.error + "; the log tells what changed meanwhile.");
    else
        std::cout << printable(program[0]) << " ended with exit status " << ran.status << ".\n";
    const ProcessTree tree{ran.pid, ran.start, ran.adopter};
    const int after = runAfter(options, name, flags, ran.started ? &tree : nullptr);
    if (after != kDone && after != kChanges) return after;
    return ran.started ? ran.status : kNotDone;
}

int runSettings() {
    const platform::SettingsStore store;
    if (!store.usable()) return failure(store.error());
    if (!store.error().empty()) std::cerr << "kavrel-cli: warning: " << store.error() << "\n";
    for (const std::string& section : store.sections()) {
        std::vector<std::string> keys = store.keys(section);
        std::sort(keys.begin(), keys.end(), keyBefore);
        for (const std::string& key : keys)
            std::cout << printable(section) << '/' << printable(key) << '=' << printable(store.value(section, key))
                      << '\n';
    }
    return kDone;
}

int runSet(const std::string& section, const std::string& key, const std::string& value) {
    if (!validName(section) || !validName(key)) return usageError(kNameRule);
    // The rule of the setting, as the load applies it: what it refuses is never stored.
    platform::SettingsStore store;
    const StoredSettings stored = StoreSettings(store, section, {{key, value}});
    if (stored.refused)
        return usageError("cannot set " + printable(section + "/" + key) + " to \"" + printable(value) +
                          "\": " + stored.refused->allowed + "; nothing was stored.");
    if (!stored.stored) return failure("cannot store " + section + "/" + key + ": " + store.error());
    return kDone;
}

int runUnset(const std::string& section, const std::string* key) {
    if (!validName(section) || (key && !validName(*key))) return usageError(kNameRule);
    platform::SettingsStore store;
    if (key) {
        if (!store.contains(section, *key)) return failure("no setting " + section + "/" + *key + ".");
        if (!store.removeKey(section, *key))
            return failure("cannot delete " + section + "/" + *key + ": " + store.error());
        return kDone;
    }
    if (store.keys(section).empty()) return failure("no section " + section + ".");
    if (!store.removeSection(section)) return failure("cannot delete " + section + ": " + store.error());
    return kDone;
}

int runReset(bool yes) {
    StatusLine status(stderr);
    TerminalPrompts prompts(yes, &status);
    const std::string question = texts::RestoreQuestion(platform::SettingsStore::storeName());
    if (prompts.message(question, "", Buttons::YesNo, Icon::Warning, 2) != Answer::Yes)
        return failure("the settings were kept.");
    // As "Restore Registry" in the window: the drive bindings stay.
    platform::SettingsStore store;
    if (!RemoveAllSettings(store)) return failure("cannot remove the settings: " + store.error());
    return kDone;
}

// What a command line asks for: the options, then the words that are no options.
struct CommandLine {
    RunOptions run;
    AfterFlags after;
    bool noise = false;
    bool newFiles = false;  // watch add --new
    bool apply = false;     // undo: carry the plan out
    std::vector<std::string> words;
    std::size_t wordsBeforeEnd = 0;  // the words before "--"; all of them when there is none
};

// The options that only some commands take; each command names those it takes.
enum OptionSet : unsigned { kNoOptions = 0, kAfterOptions = 1, kNoiseOption = 2, kUndoOptions = 4, kNewOption = 8 };

// One command as the table runs it: the command line, the command's verb, the arguments after them.
struct Invocation {
    const CommandLine& line;
    std::string verb;
    std::vector<std::string> arguments;
};

int runWatch(const Invocation& c) {
    return RunListCommand(ListKind::Watched, c.verb, c.arguments, c.line.noise, c.line.newFiles);
}
int runIgnore(const Invocation& c) { return RunListCommand(ListKind::Ignored, c.verb, c.arguments, c.line.noise); }
int runDrive(const Invocation& c) {
    const int status = RunDriveCommand(c.verb, c.arguments);
    return status == kUsage && !c.arguments.empty()
               ? usageError(printable(c.arguments[0]) + " is no drive letter (A to Z).")
               : status;
}
int runBeforeCommand(const Invocation& c) { return runBefore(c.line.run); }
int runAfterCommand(const Invocation& c) {
    if (const std::string why = LogNameProblem(c.arguments[0]); !why.empty()) return usageError(why);
    return runAfter(c.line.run, c.arguments[0], c.line.after);
}
int runSetupCommand(const Invocation& c) {
    // PROGRAM's options are its own: they stand after "--".
    if (c.line.wordsBeforeEnd != 2) return usageError("run needs a NAME, then --, then the PROGRAM and its arguments.");
    if (c.line.after.exitCode) return usageError("--exit-code goes with after only: run exits with PROGRAM's status.");
    if (const std::string why = LogNameProblem(c.arguments[0]); !why.empty()) return usageError(why);
    return runSetup(c.line.run, c.arguments[0], c.line.after, {c.arguments.begin() + 1, c.arguments.end()});
}
int runSettingsCommand(const Invocation&) { return runSettings(); }
int runSetCommand(const Invocation& c) { return runSet(c.arguments[0], c.arguments[1], c.arguments[2]); }
int runUnsetCommand(const Invocation& c) {
    return runUnset(c.arguments[0], c.arguments.size() == 2 ? &c.arguments[1] : nullptr);
}
int runResetCommand(const Invocation& c) { return runReset(c.line.run.yes); }
int runUndoCommand(const Invocation& c) {
    if (const std::string why = UndoNameProblem(c.arguments[0]); !why.empty()) return usageError(why);
    return RunUndo(c.arguments[0], c.line.apply, c.line.after.json);
}
int runRedoCommand(const Invocation& c) {
    if (const std::string why = UndoNameProblem(c.arguments[0]); !why.empty()) return usageError(why);
    return RunRedo(c.arguments[0]);
}

constexpr std::size_t kAny = static_cast<std::size_t>(-1);

// One command of the table: its name, its verb (empty for a command without verbs), how many
// arguments follow them, the options it takes besides those of every command, and the function
// that runs it. Fewer arguments than min are said with missing ("needs a PATH") where one is
// given; --noise waives min (ignore add --noise names the noise list alone).
struct Command {
    const char* name;
    const char* verb;
    std::size_t min;
    std::size_t max;
    unsigned options;
    int (*handler)(const Invocation&);
    const char* missing = nullptr;
};

// A command's verbs stand in the order that "watch needs add, remove or list." names them.
constexpr Command kCommands[] = {
    {"watch", "add", 1, kAny, kNewOption, runWatch, "needs a PATH"},
    {"watch", "remove", 1, kAny, kNoOptions, runWatch, "needs a PATH"},
    {"watch", "list", 0, 0, kNoOptions, runWatch},
    {"ignore", "add", 1, kAny, kNoiseOption, runIgnore, "needs a PATH"},
    {"ignore", "remove", 1, kAny, kNoiseOption, runIgnore, "needs a PATH"},
    {"ignore", "list", 0, 0, kNoOptions, runIgnore},
    {"drive", "set", 2, 2, kNoOptions, runDrive},
    {"drive", "remove", 1, 1, kNoOptions, runDrive},
    {"drive", "list", 0, 0, kNoOptions, runDrive},
    {"before", "", 0, 0, kNoOptions, runBeforeCommand},
    {"after", "", 1, 1, kAfterOptions, runAfterCommand},
    {"run", "", 2, kAny, kAfterOptions, runSetupCommand},
    {"settings", "", 0, 0, kNoOptions, runSettingsCommand},
    {"set", "", 3, 3, kNoOptions, runSetCommand},
    {"unset", "", 1, 2, kNoOptions, runUnsetCommand},
    {"reset", "", 0, 0, kNoOptions, runResetCommand},
    {"undo", "", 1, 1, kUndoOptions, runUndoCommand},
    {"redo", "", 1, 1, kNoOptions, runRedoCommand},
};

// The entry of the words' command (and verb); null when there is none, with why in problem (empty
// when the command is unknown).
const Command* findCommand(const std::vector<std::string>& words, std::string& problem) {
    const std::string& name = words[0];
    std::string verbs;
    std::size_t count = 0;
    for (const Command& command : kCommands) {
        if (name != command.name) continue;
        if (*command.verb == '\0') return &command;
        if (words.size() > 1 && words[1] == command.verb) return &command;
        verbs += std::string(count ? ", " : "") + command.verb;
        ++count;
    }
    if (count == 0) return nullptr;
    const std::size_t lastComma = verbs.rfind(", ");
    if (lastComma != std::string::npos) verbs.replace(lastComma, 2, " or ");
    problem = name + " needs " + verbs + ".";
    return nullptr;
}

int runCommand(const CommandLine& line) {
    const std::vector<std::string>& words = line.words;
    std::string problem;
    const Command* command = findCommand(words, problem);
    const unsigned taken = command ? command->options : kNoOptions;
    if (line.after.json && !(taken & (kAfterOptions | kUndoOptions)))
        return usageError("--json goes with after and undo only.");
    if (line.after.exitCode && !(taken & kAfterOptions)) return usageError("--exit-code goes with after only.");
    if (line.apply && !(taken & kUndoOptions)) return usageError("--apply goes with undo only.");
    if (line.noise && !(taken & kNoiseOption))
        return usageError("--noise goes with ignore add and ignore remove only.");
    if (line.newFiles && !(taken & kNewOption)) return usageError("--new goes with watch add only.");
    if (!command) return usageError(problem.empty() ? "unknown command " + words[0] + "." : problem);
    const Invocation invocation{line, command->verb, {words.begin() + (*command->verb ? 2 : 1), words.end()}};
    const std::size_t count = invocation.arguments.size();
    const bool tooFew = count < command->min && !line.noise;
    if (tooFew && command->missing) return usageError(words[0] + " " + command->verb + " " + command->missing + ".");
    if (tooFew || count > command->max) return usageError("wrong number of arguments for " + words[0] + ".");
    return command->handler(invocation);
}

int run(const std::vector<std::string>& programArguments) {
    CommandLine line;
    bool help = false;
    bool version = false;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < programArguments.size(); ++i) {
        const std::string& arg = programArguments[i];
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
            line.wordsBeforeEnd = line.words.size();
        } else if (!optionsEnd && (arg == "-y" || arg == "--yes")) {
            line.run.yes = true;
        } else if (!optionsEnd && (arg == "--threads" || arg.rfind("--threads=", 0) == 0)) {
            if (arg == "--threads" && i + 1 == programArguments.size()) return usageError("--threads needs a number.");
            line.run.threads = arg == "--threads" ? programArguments[++i] : arg.substr(10);
            const auto threads = ScanThreadsSetting(line.run.threads);
            if (!threads || *threads == 0) return usageError(kThreadsRule);
        } else if (!optionsEnd && (arg == "-h" || arg == "--help")) {
            help = true;
        } else if (!optionsEnd && arg == "--version") {
            version = true;
        } else if (!optionsEnd && (arg == "--json" || arg == "--exit-code")) {
            (arg == "--json" ? line.after.json : line.after.exitCode) = true;
        } else if (!optionsEnd && arg == "--apply") {
            line.apply = true;
        } else if (!optionsEnd && arg == "--noise") {
            line.noise = true;
        } else if (!optionsEnd && arg == "--new") {
            line.newFiles = true;
        } else if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + arg + ".");
        } else {
            line.words.push_back(arg);
        }
    }
    if (help) {
        std::cout << usageText();
        return kDone;
    }
    if (version) {
        std::cout << "kavrel-cli " << kVersionText << "\n";
        return kDone;
    }
    if (line.words.empty()) {
        // Started from Explorer, the usage would flash by in a window that closes at once.
        if (platform::consoleMadeForProgram()) {
            std::cout << kStartedAloneText << std::flush;
            platform::waitForKey();
            return kUsage;
        }
        return usageError("no command given.");
    }
    if (!optionsEnd) line.wordsBeforeEnd = line.words.size();
    return runCommand(line);
}

}  // namespace
}  // namespace kavrel::cli

int main(int argc, char** argv) {
    kavrel::platform::prepareConsole();
    kavrel::cli::catchStopSignals();
    kavrel::platform::setForcedStop(kavrel::cli::kStopGrace, kavrel::cli::forcedStopLine);
    const int status = kavrel::cli::run(kavrel::platform::programArguments(argc, argv));
    // The output is written out here, not at the exit, so that a stop that comes while it is held
    // (a pipe that nobody reads) or as the run ends still ends the program by its signal.
    std::cout.flush();
    std::fflush(nullptr);
    if (kavrel::cli::stopSignal()) kavrel::cli::endByStopSignal();
    return status;
}
