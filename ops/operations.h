// SPDX-License-Identifier: GPL-3.0-or-later
// The two user operations, "Before Setup" and "After Setup", over the engine's interfaces.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/interfaces.h"
#include "core/set_uses.h"
#include "log/change_log.h"
#include "log/journal.h"

namespace kavrel {

struct AppState;

// What an operation works with: the front end's services, the configuration, and the listener
// told of the operation's events. Built as {services, state, listener}.
struct OperationContext : Services {
    AppState& state;
    OperationListener& listener;
};

// Cancelled: a stop asked for through the progress window ended the operation within a listing;
// the disk image being written was discarded and no log was written.
enum class Outcome { Done, Declined, Failed, Refused, Cancelled };

// The mount points of one drive that were listed in their folders and not entered.
struct DriveMountPoints {
    char drive = 0;
    std::string record;                // the record beside the image that names them all
    std::vector<std::string> folders;  // in the order of the image ("C:\proc\")
};

// Why an operation did not run or did not go on, as the engine decided it, for the front ends to
// show. Blocked was said already, through the prompts; an incomplete set each front end says in
// its words (texts::IncompleteSet); a refused name was told to the prompts when it was refused.
struct Refusal {
    enum class Kind {
        None,
        Blocked,        // nothing in the work folder may be touched; text: why, lines separated by CR
        IncompleteSet,  // After Setup: an image or a copy that the set needs is not there
        LogName,        // After Setup: the name prompt was cancelled after name was refused
    };
    Kind kind = Kind::None;
    std::string text;
    std::vector<std::string> files;  // IncompleteSet: the watched files that the set holds no copy of
    LogNameRefusal name;
};

struct OperationResult {
    Outcome outcome = Outcome::Done;
    // Failed (Blocked), Refused (IncompleteSet), Declined (LogName); Kind::None for any other end.
    Refusal refusal;
    std::string logName;  // After Setup: the log written, relative to WorkFolder
    std::string error;
    // After Setup: what was left out of the comparison, as the log names it.
    NotCompared notCompared;
    // After Setup that wrote its log: the record of the snapshot set compared against, as it stood
    // before this run (a damaged one as Damaged, with nothing of it taken), and what was said of it
    // (empty when nothing is watched: an empty set has no record).
    SetUses snapshot;
    std::string snapshotNote;
    // Before Setup: the drives with mount points left unentered, in the order of Disks.
    std::vector<DriveMountPoints> mountPoints;
    // After Setup: the recorder's journal folded into the comparison (present: there was one).
    Recording recording;
    // After Setup with Options/Attributes 1: what the records beside the images told, as the log
    // gives it, each change's before and after apart.
    AttributeChanges attributes;
    // After Setup with a report to write (AfterSetupOptions::reportExtension): what the images and
    // the records beside them hold of each side of every entry that the log names.
    EntryDetails details;
};

struct AfterSetupOptions {
    bool offerToOpen = true;  // the last question, and starting the editor on Yes
    // The extension of a report that the caller writes beside the log once it is written (the
    // log's name with this in place of ".log"), empty for none. Like the log, it is Kavrel's own
    // file: a former one is left out of the comparison.
    std::string reportExtension = {};
    // The program that kavrel-cli run ran as the setup: the recording tells its changes from those
    // of other programs. Null for none.
    const ProcessTree* tree = nullptr;
};

// Why no operation may run now, lines separated by CR; empty when they may. Nothing is done while
// the drive map holds wrong entries (a drive left out could be one that is watched), while a
// stored setting holds a value that could make an operation list, log or delete other than what
// was meant (SettingProblem::blocksOperations), while there is no work folder (the folder the tool
// was started in was removed), or while the work folder is one that other users may change
// (platform::isPrivateFolder): what they put there could turn the operations against any file.
// The operations also refuse a folder that holds files under the names of the set that are not
// Kavrel's own (ForeignFilesMessage), and a commit record that names anything but files of the set.
std::string OperationBlocker(const AppState& state);

// The stored values that an operation goes on without, their defaults taken, lines separated by
// CR; empty when there are none. Said at the start of each operation.
std::string SettingWarnings(const AppState& state);

// "Before Setup": disk images of every watched drive, copies of every watched file.
[[nodiscard]] OperationResult TakeSnapshot(OperationContext& ctx);

// The log's file name for an answer of the name prompt: the answer without its leading and trailing spaces,
// with ".log" appended.
std::string LogFileName(std::string_view answer);

// Why an answer of the name prompt cannot name a log, as a sentence; empty when it can. Refused
// are a name of blanks only, and what would break the log's first line, the lines that name the
// log and the report: a control character (bytes 0-31 and 127), bytes that are no UTF-8 text, and
// the characters that stand for a control byte or a "/" of a host name (U+F000-U+F01F, U+F02F,
// U+F07F). The window asks again with the reason; kavrel-cli refuses the name before it lists.
std::string LogNameProblem(std::string_view answer);

// "After Setup": name prompt, fresh images, merge, log, clean-up, offer to open the log.
[[nodiscard]] OperationResult MakeLogFile(OperationContext& ctx, const AfterSetupOptions& options = {});

// After a stop that ends the program while one of its operations still runs (platform/forced_stop.h):
// what that operation was writing in the work folder goes (the temporary image, the hidden temporary
// files, the files of a set not yet put in place; a set whose commit record stands is finished), as
// the next operation would clear it. Only while Operations::holdsWorkFolder, under a
// platform::ForcedStopHold.
void ClearCutOffOperation(const AppState& state);

// Runs the operations of the main window one at a time: while one runs (After Setup dispatches
// pending events, whose handlers may call here), every other request is refused. An operation is
// also refused, with a message, while another process (or another Operations) runs one in the
// same working folder.
class Operations {
public:
    explicit Operations(OperationContext ctx) : m_ctx(ctx) {}
    bool busy() const { return m_busy; }
    // True while an operation holds the work folder: from when it took the folder from other
    // processes until it lets go (the change to false waits for a platform::ForcedStopHold).
    bool holdsWorkFolder() const { return m_holdsFolder; }
    [[nodiscard]] OperationResult takeSnapshot();
    [[nodiscard]] OperationResult makeLogFile(const AfterSetupOptions& options = {});
    // Runs a front end's own command that must not overlap an operation (one that changes the
    // configuration or starts a program), unless an operation or another such command runs. False
    // when refused.
    [[nodiscard]] bool runExclusive(const std::function<void()>& command);

private:
    // One operation, while no other runs here or in another process in the same working folder.
    [[nodiscard]] OperationResult runInWorkFolder(const char* title, const std::function<OperationResult()>& operation);

    OperationContext m_ctx;
    bool m_busy = false;
    std::atomic<bool> m_holdsFolder{false};
};

}  // namespace kavrel
