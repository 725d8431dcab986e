// SPDX-License-Identifier: GPL-3.0-or-later
// "Before Setup" and "After Setup": snapshot, fresh images, merge, log, clean-up, editor.
#include "ops/operations.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_set>

#include "compare/ignore_lists.h"
#include "compare/tree_compare.h"
#include "core/app_state.h"
#include "core/operation_texts.h"
#include "core/set_uses.h"
#include "core/snapshot_set.h"
#include "core/strings.h"
#include "core/texts.h"
#include "image/disk_image.h"
#include "image/folder_scanner.h"
#include "image/unlisted_folders.h"
#include "image/zone_record.h"
#include "log/change_log.h"
#include "ops/recording.h"
#include "ops/undo_record.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "platform/forced_stop.h"
#include "platform/held_entries.h"
#include "platform/single_instance.h"
#include "platform/time_zone.h"
#include "platform/utf8.h"

namespace kavrel {

namespace {

using texts::kCopyTitle;
using texts::kLogTitle;
using texts::kNamePrompt;
using texts::kNameTitle;
using texts::kSnapshotTitle;
constexpr char CR = '\r';

std::string driveRoot(char letter) { return std::string(1, letter) + ":\\"; }

// The text of a failure: what failed, then the reason on a line of its own when there is one.
std::string withReason(std::string what, const std::string& reason) {
    if (!reason.empty()) {
        what += CR;
        what += reason;
    }
    return what;
}

void warn(UserPrompts& prompts, const std::string& text, const char* title) {
    prompts.message(text, title, Buttons::Ok, Icon::Warning);
}

// Remembers the first failure of a run; later ones are shown to the user but not kept.
void noteFailure(OperationResult& result, const std::string& text) {
    result.outcome = Outcome::Failed;
    if (result.error.empty()) {
        result.error = text;
        for (char& c : result.error)
            if (c == CR) c = ' ';
    }
}

// A stop asked for through the progress window ended the operation within a listing.
void cancelled(OperationResult& result, const ScanResult& scan) {
    result.outcome = Outcome::Cancelled;
    result.error = scan.error;
}

// Why nothing in the work folder may be touched: the operations' blocker, or files there under the
// names of the set that are not Kavrel's own. Empty when the folder may be used.
std::string workFolderProblem(const AppState& state) {
    std::string text = OperationBlocker(state);
    if (text.empty()) text = ForeignFilesMessage(state);
    return text;
}

// Makes the work folder current and puts the set in order (a commit that was cut off is finished);
// on failure tells the user and fills result. The settings that the operation goes on without are
// said first. recordStands: a commit record stands afterwards.
bool enterWorkFolder(OperationContext& ctx, const char* title, OperationResult& result, bool& recordStands) {
    std::string text = OperationBlocker(ctx.state);
    if (!text.empty()) result.refusal = {Refusal::Kind::Blocked, text, {}, {}};
    if (text.empty()) text = ForeignFilesMessage(ctx.state);
    if (text.empty()) {
        if (const std::string warnings = SettingWarnings(ctx.state); !warnings.empty())
            warn(ctx.prompts, warnings, title);
        if (!platform::makeCurrent(ctx.state.WorkFolder)) text = texts::WorkFolderUnreachable(ctx.state.WorkFolder);
    }
    if (text.empty()) {
        const SetRecovery recovery = RecoverSnapshotSet(ctx.state);
        recordStands = recovery.recordStands;
        if (recovery.refusal.empty()) return true;
        text = recovery.refusal;
    }
    warn(ctx.prompts, text, title);
    noteFailure(result, text);
    return false;
}

// "a line feed", "the control character 0x1B".
std::string controlCharacter(unsigned char c) {
    if (c == '\n') return "a line feed";
    if (c == '\r') return "a carriage return";
    if (c == '\t') return "a tab";
    constexpr const char* kHex = "0123456789ABCDEF";
    return std::string("the control character 0x") + kHex[c >> 4] + kHex[c & 0xF];
}

std::int64_t secondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The fresh image of After Setup and the records beside it; any may be missing.
// A file left is a leftover that the next operation in the folder clears.
void deleteTempImage() {
    for (const std::string& name : TempImageNames()) (void)platform::deleteOwnFile(name);
}

// With a record of attributes beside both images, what changed of them into attributes; false (why
// said) when either record cannot be read. An image without one (Options/Attributes was 0 at Before
// Setup) has nothing to compare with: unrecorded tells so when the fresh image has one.
bool compareAttributes(const std::string& image, const ChangeList& changes, std::size_t from, const IgnoreLists& ignore,
                       const CompareOptions& options, AttributeChanges& attributes, std::string& why,
                       bool& unrecorded) {
    const std::string before = AttributesRecordName(image), now = AttributesRecordName(kTempImageName);
    const bool fresh = platform::attributes(now).has_value();
    unrecorded = fresh && !platform::attributes(before);
    if (!fresh || unrecorded) return true;
    const AttributeCompareResult compared =
        CompareAttributeRecords(before, now, kTempImageName, changes, from, ignore, options, attributes);
    why = compared.error;
    return compared.ok;
}

constexpr const char* kNotListedAfter = "not listed at After Setup";

// The folders that either image of a drive could not list, in the order of the images, added to
// notCompared with when they could not be listed.
FolderList unlistedFolders(const CompareResult& compared, NotCompared& notCompared) {
    FolderList folders = compared.unlistedOld;
    folders.insert(folders.end(), compared.unlistedNew.begin(), compared.unlistedNew.end());
    std::sort(folders.begin(), folders.end(),
              [](const std::string& a, const std::string& b) { return compareFolderPaths(a, b) < 0; });
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    const std::unordered_set<std::string> old(compared.unlistedOld.begin(), compared.unlistedOld.end());
    const std::unordered_set<std::string> now(compared.unlistedNew.begin(), compared.unlistedNew.end());
    for (const std::string& folder : folders) {
        const bool before = old.count(folder) != 0, after = now.count(folder) != 0;
        notCompared.folders.push_back({folder, before && after ? "not listed at Before Setup nor at After Setup"
                                               : before        ? "not listed at Before Setup"
                                                               : kNotListedAfter});
    }
    return folders;
}

// The log as the user is shown it: a plain name in the work folder as it was typed, any other
// ("\\x.log", "..\\x.log", "D:x.log", "LOGS/x.log") as the whole path of the file that was written.
std::string shownLogName(const AppState& state, const std::string& name) {
    const std::string path = InWorkFolder(state, name);
    return path == AddBackslash(state.WorkFolder) + name ? name : path;
}

// The log as the editor is given it: as it is shown, so that the editor opens the file that was
// written; never as an option.
std::string editorArgument(const AppState& state, const std::string& name) {
    const std::string shown = shownLogName(state, name);
    if (shown == name && !name.empty() && name.front() == '-') return ".\\" + name;
    return shown;
}

// After Setup wrote the log at logPath against the set: what the set's record says of it goes into
// result, and the use is added to the record when the set stays. Returns what the user must be told
// of the record (damaged, or this use not recorded); empty when nothing.
std::string noteUse(OperationContext& ctx, const std::string& logPath, bool setStays, OperationResult& result) {
    const AppState& state = ctx.state;
    SetUses record = ReadSetUses(state);
    const std::string now = ctx.clock.rfc3339();
    result.snapshot = record;
    result.snapshotNote = SetUsesNote(state, record, now);
    std::string warning;
    if (record.state == SetUses::State::Damaged) {
        warning = texts::UsesRecordDamaged(record.error);
        record = SetUses{};  // written anew: the time of the set is not known
    }
    if (!setStays) return warning;
    record.uses.push_back({now, logPath});
    if (std::string why; !WriteSetUses(state, kUsesRecordName, record, &why)) {
        if (!warning.empty()) warning += CR;
        warning += withReason(texts::UsesNotWritten(), why) + CR + texts::kUseNotRecorded;
    }
    return warning;
}

// Clears the busy flag when an operation ends, however it ends.
class BusyGuard {
public:
    explicit BusyGuard(bool& busy) : m_busy(busy) { m_busy = true; }
    ~BusyGuard() { m_busy = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& m_busy;
};

// Another process (the window beside the command line, a second command line) runs an operation
// in the same working folder: this one would replace or delete the files that one works with.
OperationResult refuseBusyFolder(OperationContext& ctx, const char* title) {
    OperationResult result;
    result.outcome = Outcome::Refused;
    result.error = "Another Kavrel operation is running in the working folder " + AddBackslash(ctx.state.WorkFolder) +
                   ". Try again when it has ended.";
    warn(ctx.prompts, result.error, title);
    return result;
}

// After Setup's first test, before anything is asked: the folder may be used (OperationBlocker,
// said here) and the set holds every image and copy that the configuration calls for (said by the
// front end from the refusal, which names the watched files without a copy). A set whose commit
// was cut off is judged by the operation, once the commit is finished. False: refused.
bool setComparable(OperationContext& ctx, OperationResult& result) {
    const AppState& state = ctx.state;
    if (std::string blocker = OperationBlocker(state); !blocker.empty()) {
        warn(ctx.prompts, blocker, kLogTitle);
        noteFailure(result, blocker);
        result.refusal = {Refusal::Kind::Blocked, std::move(blocker), {}, {}};
        return false;
    }
    if (SnapshotsExist(state) || platform::attributes(InWorkFolder(state, kCommitRecordName))) return true;
    result.outcome = Outcome::Refused;
    result.error = "the snapshot set is incomplete";
    result.refusal = {Refusal::Kind::IncompleteSet, {}, WatchedFilesWithoutCopy(state), {}};
    ctx.listener.snapshotSetChanged(false);
    return false;
}

}  // namespace

std::string OperationBlocker(const AppState& state) {
    std::string text;
    const auto blocks = [](const SettingProblem& problem) { return problem.blocksOperations; };
    if (const auto& problems = platform::driveMapProblems(); !problems.empty()) {
        text = "The drive map of the settings is wrong, so no drive is listed:";
        for (const std::string& problem : problems) text += CR + problem;
    } else if (std::any_of(state.SettingProblems.begin(), state.SettingProblems.end(), blocks)) {
        text = "The settings hold values that Kavrel cannot use, so nothing is listed:";
        for (const SettingProblem& problem : state.SettingProblems)
            if (problem.blocksOperations) text += CR + problem.text();
        text += CR;
        text += "Store an allowed value, or remove the setting to use its default.";
    } else if (state.WorkFolder.empty()) {
        text = "The working folder does not exist: it was removed after Kavrel was started in it.";
    } else if (std::string why;
               platform::isFolder(state.WorkFolder) && !platform::isPrivateFolder(state.WorkFolder, &why)) {
        // Whoever may write there may plant a file that Kavrel would take for one of its own. (A
        // folder that is gone is said where the operation makes it current.)
        text = "The working folder " + AddBackslash(state.WorkFolder) + " is not yours alone: " + why +
               ", and a file put there by another user could make Kavrel replace or delete any file. Run Kavrel "
               "in a folder of your own that no other user can write to.";
    }
    return text;
}

std::string SettingWarnings(const AppState& state) {
    std::string text;
    std::size_t count = 0;
    for (const SettingProblem& problem : state.SettingProblems) {
        if (problem.blocksOperations) continue;
        text += (text.empty() ? "" : std::string(1, CR)) + problem.text();
        ++count;
    }
    if (count) text += std::string(1, CR) + (count == 1 ? "Its default is taken." : "Their defaults are taken.");
    return text;
}

// --- Before Setup, step by step ---

namespace {

// One Before Setup: what its steps share. Every file of the new set is written under its staged
// name, every image before the first copy, and all are put in place together at the end: a run
// that fails, is stopped or is cut off leaves the former set whole. A step returns false when the
// run ended; result then says how.
struct SnapshotRun {
    explicit SnapshotRun(OperationContext& context) : ctx(context), state(context.state) {}

    OperationContext& ctx;
    const AppState& state;
    OperationResult result;
    std::vector<std::string> staged, removed;
    CopiesRecord former;                      // the record of the copies of the set replaced
    std::vector<CopiesRecord::Entry> copies;  // the new record

    // Ends the run on a failure: the staged files go, and the user is told that the former set is
    // unchanged.
    bool discard(const std::string& text, const char* title = kSnapshotTitle) {
        DiscardStagedSet(state);
        warn(ctx.prompts, text + CR + texts::kSetUnchanged, title);
        noteFailure(result, text);
        ctx.listener.snapshotSetChanged(SnapshotsExist(state));
        return false;
    }
};

// A set that is there is replaced only on the user's word.
bool replaceConfirmed(SnapshotRun& run) {
    if (!SnapshotsExist(run.state)) return true;
    if (run.ctx.prompts.message(texts::kReplaceImages, kSnapshotTitle, Buttons::YesNo, Icon::Warning, 2) == Answer::Yes)
        return true;
    run.result.outcome = Outcome::Declined;
    return false;
}

// Each drive must be there and each file the set will replace replaceable, before minutes go into
// listing drives.
bool checkReplaced(SnapshotRun& run) {
    const AppState& state = run.state;
    for (char letter : state.Disks)
        if (!platform::driveReady(letter)) return run.discard(texts::DriveNotReady(letter));
    for (char letter : state.Disks) {
        const std::string image = DiskImageName(letter);
        if (std::string why; !platform::canReplace(image, &why))
            return run.discard(withReason(texts::ImageNotWritten(image, letter), why));
    }
    for (std::size_t n = 1; n <= state.ScanFiles.size(); ++n) {
        const std::string copy = CopyName(n);
        if (std::string why; FileExists(state.ScanFiles[n - 1]) && !platform::canReplace(copy, &why))
            return run.discard(withReason(texts::CopyNotMade(state.ScanFiles[n - 1], copy), why), kCopyTitle);
    }
    if (std::string why; !platform::canReplace(kCopiesRecordName, &why))
        return run.discard(withReason(texts::CopiesRecordNotWritten(), why));
    if (std::string why; !WatchesNothing(state) && !platform::canReplace(kUsesRecordName, &why))
        return run.discard(withReason(texts::UsesNotWritten(), why));
    return true;
}

// The image of every watched drive, with the records beside it. Every image's times are local
// times of the zone in force now, which the record beside each image keeps, so that After Setup
// can list in it whatever zone is in force then.
bool writeImages(SnapshotRun& run) {
    const AppState& state = run.state;
    ScanOptions options = ScanOptionsFor(state);
    options.zone = platform::currentTimeZone();
    const ZoneRecord zone = ZoneRecordOf(*options.zone, secondsNow());
    for (char letter : state.Disks) {
        const std::string image = DiskImageName(letter);
        const ScanResult scan =
            WriteDiskImage(driveRoot(letter), StagedName(image), run.ctx.progress, run.ctx.pointer, options);
        if (scan.cancelled) {
            DiscardStagedSet(state);
            cancelled(run.result, scan);
            run.ctx.listener.snapshotSetChanged(SnapshotsExist(state));
            return false;
        }
        if (!scan.ok) return run.discard(withReason(texts::ImageNotWritten(image, letter), scan.error));
        run.staged.push_back(image);
        (scan.unlisted.empty() ? run.removed : run.staged).push_back(UnlistedRecordName(image));
        (scan.mountPoints.empty() ? run.removed : run.staged).push_back(MountsRecordName(image));
        (scan.skipped.empty() ? run.removed : run.staged).push_back(SkippedRecordName(image));
        (options.attributes ? run.staged : run.removed).push_back(AttributesRecordName(image));
        if (!scan.mountPoints.empty())
            run.result.mountPoints.push_back({letter, MountsRecordName(image), scan.mountPoints});
        if (std::string why; !WriteZoneRecord(StagedName(image), zone, &why))
            return run.discard(withReason(texts::ZoneRecordNotWritten(ZoneRecordName(image), letter), why));
        run.staged.push_back(ZoneRecordName(image));
        if (!scan.unlisted.empty())
            warn(run.ctx.prompts, texts::FoldersNotListed(scan.unlisted, letter), kSnapshotTitle);
    }
    return true;
}

// A copy of every watched file. A watched file that is missing keeps the copy an earlier run took
// of it, which stays in the set under the number of the file's place now. The record beside the
// copies says of which file each was taken; without one (a set of an older version) copy n was
// taken of entry n.
bool stageCopies(SnapshotRun& run) {
    const AppState& state = run.state;
    run.former = ReadCopiesRecord(state);
    for (std::size_t n = 1; n <= state.ScanFiles.size(); ++n) {
        const std::string& path = state.ScanFiles[n - 1];
        const std::string copy = CopyName(n);
        std::string reason;
        // A file watched before it exists is recorded as absent: After Setup compares it with an
        // empty copy.
        if (!FileExists(path) && WatchedAsNew(state, path)) {
            run.copies.push_back({0, path});
            continue;
        }
        if (!FileExists(path)) {
            run.ctx.prompts.message(texts::WatchedFileNotFound(path), kCopyTitle, Buttons::Ok, Icon::Information);
            const std::size_t kept = CopyNumberFor(run.former, state, n);
            if (kept == 0 || !platform::isRegularFile(CopyName(kept))) {
                run.copies.push_back({0, path});
                continue;
            }
            if (kept != n) {
                if (!platform::copyFile(CopyName(kept), StagedName(copy), &reason, platform::Reach::OwnFile))
                    return run.discard(withReason(texts::KeptCopyNotMade(CopyName(kept), path, copy), reason),
                                       kCopyTitle);
                run.staged.push_back(copy);
            }
            run.copies.push_back({n, path});
            continue;
        }
        if (!platform::copyFile(path, StagedName(copy), &reason))
            return run.discard(withReason(texts::CopyNotMade(path, copy), reason), kCopyTitle);
        run.staged.push_back(copy);
        run.copies.push_back({n, path});
    }
    return true;
}

// The records of the set, then the whole set put in place.
void commitSet(SnapshotRun& run) {
    const AppState& state = run.state;
    // With nothing watched the record is written only where copies of an earlier run could be taken
    // for copies of files watched later.
    if (!state.ScanFiles.empty() || run.former.state != CopiesRecord::State::Absent ||
        platform::attributes(CopyName(1))) {
        if (std::string reason; !WriteCopiesRecord(state, StagedName(kCopiesRecordName), run.copies, &reason)) {
            run.discard(withReason(texts::CopiesRecordNotWritten(), reason));
            return;
        }
        run.staged.push_back(kCopiesRecordName);
    }
    // The time the set is taken: it is put in place now.
    if (!WatchesNothing(state)) {
        SetUses uses;
        uses.taken = run.ctx.clock.rfc3339();
        if (std::string why; !WriteSetUses(state, StagedName(kUsesRecordName), uses, &why)) {
            run.discard(withReason(texts::UsesNotWritten(), why));
            return;
        }
        run.staged.push_back(kUsesRecordName);
    }

    if (std::string reason; !CommitStagedSet(state, run.staged, run.removed, &reason)) {
        if (!platform::attributes(kCommitRecordName)) {
            run.discard(withReason(texts::kSetNotPutInPlace, reason));
            return;
        }
        // Part of the new set is in place: After Setup refuses it until a commit finishes it.
        const std::string text = withReason(texts::kSetNotPutInPlace, reason) + CR + texts::kSetFinishedLater;
        warn(run.ctx.prompts, text, kSnapshotTitle);
        noteFailure(run.result, text);
    }
    run.ctx.listener.snapshotSetChanged(SnapshotsExist(state));
}

}  // namespace

OperationResult TakeSnapshot(OperationContext& ctx) {
    SnapshotRun run(ctx);
    // A commit record that stands is replaced by this run's.
    if (bool recordStands = false; !enterWorkFolder(ctx, kSnapshotTitle, run.result, recordStands)) return run.result;
    if (!replaceConfirmed(run)) return run.result;
    // A recorder left by a Before Setup whose After Setup never came ends; its journal goes with
    // the set it belongs to.
    (void)EndRecorder(run.state);
    if (platform::attributes(kJournalName)) run.removed.push_back(kJournalName);
    if (checkReplaced(run) && writeImages(run) && stageCopies(run)) commitSet(run);
    if (run.result.outcome == Outcome::Done && run.state.Record == 1 && !run.state.Disks.empty())
        if (const std::string why = StartRecorder(run.state); !why.empty()) warn(ctx.prompts, why, kSnapshotTitle);
    return run.result;
}

std::string LogFileName(std::string_view answer) { return trimSpaces(answer) + ".log"; }

std::string LogNameProblem(std::string_view answer) {
    // A name of blanks only would be ".log", a hidden file that the Logfile panel never lists.
    if (trimSpaces(answer).empty()) return "The log name is empty or blank.";
    for (std::size_t i = 0; i < answer.size();) {
        const auto c = static_cast<unsigned char>(answer[i]);
        if (c < 0x20 || c == 0x7F)
            return "The log name holds " + controlCharacter(c) + ": a log name may hold no control character.";
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::uint32_t codePoint = 0;
        const std::size_t length = platform::utf8Sequence(answer, i, codePoint);
        if (length == 0) return "The log name is not UTF-8 text, which the log's first line must be.";
        // The characters that stand for single bytes of host names (platform/name_mapping.h).
        if ((codePoint >= 0xF000 && codePoint <= 0xF01F) || codePoint == 0xF02F || codePoint == 0xF07F) {
            constexpr const char* kHex = "0123456789ABCDEF";
            const std::string shown = std::string("U+F0") + kHex[(codePoint >> 4) & 0xF] + kHex[codePoint & 0xF];
            return "The log name holds " + shown + ", which stands for " +
                   (codePoint == 0xF02F ? std::string("a \"/\"") : controlCharacter(codePoint & 0xFF)) +
                   " in a host file name.";
        }
        i += length;
    }
    // Each name on the way to the log, the log's own with its extension, as the file system takes it.
    const std::string file = LogFileName(answer);
    for (std::size_t start = 0; start < file.size();) {
        std::size_t end = file.find_first_of("\\/", start);
        if (end == std::string::npos) end = file.size();
        const std::string_view part = std::string_view(file).substr(start, end - start);
        const bool drive = start == 0 && part.size() == 2 && part[1] == ':' && platform::isAsciiLetter(part[0]);
        if (!drive && !part.empty() && part != "." && part != "..")
            if (const std::string why = platform::fileNameProblem(part); !why.empty())
                return "The log name cannot be used: " + why + ".";
        start = end + 1;
    }
    return {};
}

// --- After Setup, step by step ---

namespace {

// One After Setup: what its steps share. A step returns false when the run ended; result then says
// how.
struct LogRun {
    LogRun(OperationContext& context, const AfterSetupOptions& runOptions)
        : ctx(context), state(context.state), options(runOptions) {}

    OperationContext& ctx;
    const AppState& state;
    const AfterSetupOptions& options;
    OperationResult result;
    std::string name;     // the log's file name, relative to the work folder
    std::string logPath;  // the file that the test, the question, the log and the editor all mean
    std::string report;   // the report's file name beside the log; empty for none
    ChangeList changes;
    AttributeChanges attributes;  // with Options/Attributes 1
    std::string keptNote;         // said with each failure: the set stays for another try
    std::shared_ptr<const platform::TimeZone> zoneNow;
    std::string zoneNote;         // the last word said of a change of time zone
    bool unrecordedSaid = false;  // that an image has no record of attributes (said once a run)
    std::optional<IgnoreLists> ignore;
    bool recorderKilled = false;  // the recorder did not stop when asked

    // A message while the pointer is the hourglass: the pointer is normal while it shows.
    void sayBetween(const std::string& text, Icon icon) {
        ctx.pointer.setNormal();
        ctx.prompts.message(text, kLogTitle, Buttons::Ok, icon);
        ctx.pointer.setHourglass();
    }
    // What failed, and that the drive's changes are left out of the log.
    void leaveOut(char letter, const std::string& what, const std::string& reason) {
        const std::string text = what + CR + texts::DriveChangesMissing(texts::letterDrive(letter)) + keptNote;
        warn(ctx.prompts, text, kLogTitle);
        noteFailure(result, text);
        result.notCompared.drives.push_back({driveRoot(letter), reason});
    }
};

// The work folder made current and the set put in order. A set whose commit was cut off and cannot
// be finished may be part old, part new.
bool setInOrder(LogRun& run) {
    bool recordStands = false;
    if (!enterWorkFolder(run.ctx, kLogTitle, run.result, recordStands)) return false;
    if (!recordStands) return true;
    const std::string text = texts::SetCannotBeOrdered(run.state.WorkFolder);
    warn(run.ctx.prompts, text, kLogTitle);
    noteFailure(run.result, text);
    return false;
}

// Why a log of this name cannot be written now; nullopt when it can. The test makes no file: a run
// that is cut off leaves nothing that a later run with the same name would take for a former log.
std::optional<LogNameRefusal> nameRefusal(LogRun& run, const std::string& answer) {
    if (std::string why = LogNameProblem(answer); !why.empty())
        return LogNameRefusal{LogNameRefusal::Why::BadName, answer, {}, std::move(why)};
    const std::string path = InWorkFolder(run.state, LogFileName(answer));
    if (FileExists(path) &&
        run.ctx.prompts.message(texts::ReplaceLogQuestion(path), "", Buttons::YesNo, Icon::Warning, 2) != Answer::Yes)
        return LogNameRefusal{LogNameRefusal::Why::NotReplaced, answer, path, {}};
    if (std::string why; !platform::canReplace(path, &why))
        return LogNameRefusal{LogNameRefusal::Why::CannotCreate, answer, path, std::move(why)};
    return std::nullopt;
}

// The name prompt, until a log of that name can be written; each refusal is told to the prompts.
// Cancelled: Declined, with the last refusal.
bool askLogName(LogRun& run) {
    for (;;) {
        const std::string answer = run.ctx.prompts.input(kNamePrompt, kNameTitle);
        if (answer.empty()) {
            run.result.outcome = Outcome::Declined;
            return false;
        }
        const std::optional<LogNameRefusal> refused = nameRefusal(run, answer);
        if (!refused) {
            run.name = LogFileName(answer);
            run.logPath = InWorkFolder(run.state, run.name);
            run.result.refusal = {};
            return true;
        }
        run.result.refusal = {Refusal::Kind::LogName, {}, {}, *refused};
        run.ctx.prompts.logNameRefused(*refused);
    }
}

// What the comparison needs before the first drive. The log and its report are Kavrel's: the former
// ones of their names are no changes of setup.
void startComparing(LogRun& run) {
    if (!run.options.reportExtension.empty())
        run.report = run.name.substr(0, run.name.size() - LogFileName("").size()) + run.options.reportExtension;
    if (run.state.KeepFiles == 0) run.keptNote = std::string(1, CR) + texts::kImagesKept;
    run.zoneNow = platform::currentTimeZone();
    run.ignore = IgnoreLists::fromState(run.state);
    run.ctx.pointer.setHourglass();
}

// The fresh image of a drive is written in the zone of the stored one: a time zone changed since
// (TZ, the system's zone, or its rules) changes no time of a file that did not change. False when
// the stored image's record of its zone is damaged (the drive is then left out).
bool zoneOfImage(LogRun& run, char letter, const std::string& image, ScanOptions& scanOptions) {
    scanOptions.zone = run.zoneNow;
    const ZoneRecordRead zone = ReadZoneRecord(image);
    if (zone.state == ZoneRecordRead::State::Damaged) {
        run.leaveOut(letter, zone.error, "not compared: " + zone.error);
        return false;
    }
    if (zone.state == ZoneRecordRead::State::Read) scanOptions.zone = ZoneToCompareIn(run.zoneNow, zone.record);
    if (scanOptions.zone != run.zoneNow) {
        const std::string note = texts::ZoneNote(zone.record.name, run.zoneNow->name());
        if (note != run.zoneNote) {
            run.sayBetween(note, Icon::Information);
            run.zoneNote = note;
        }
    }
    return true;
}

// The folders that either image could not list are said; a folder listed at Before Setup and not
// now makes the run incomplete: the stored image is all that tells what it held, so the set stays
// for another try.
void sayUnlisted(LogRun& run, char letter, const CompareResult& compared) {
    const FolderList folders = unlistedFolders(compared, run.result.notCompared);
    if (folders.empty()) return;
    const auto& items = run.result.notCompared.folders;
    const bool onlyStored = std::any_of(items.end() - static_cast<std::ptrdiff_t>(folders.size()), items.end(),
                                        [](const NotCompared::Item& item) { return item.reason == kNotListedAfter; });
    const std::string text =
        texts::ContentsNotCompared(folders, texts::letterDrive(letter)) + (onlyStored ? run.keptNote : "");
    run.ctx.pointer.setNormal();
    warn(run.ctx.prompts, text, kLogTitle);
    run.ctx.pointer.setHourglass();
    if (onlyStored) noteFailure(run.result, text);
}

// Lists the drive again and merges its changes into the list. False when the run ended (a stop,
// or the work folder lost).
bool compareDrive(LogRun& run, char letter) {
    const AppState& state = run.state;
    const std::string image = DiskImageName(letter);
    const std::string drive = texts::letterDrive(letter);
    if (!FileExists(image)) {
        run.sayBetween(texts::ImageNotFound(image), Icon::Warning);
        return true;
    }
    ScanOptions scanOptions = ScanOptionsFor(state, run.name, run.report);
    if (!zoneOfImage(run, letter, image, scanOptions)) return true;
    const ScanResult scan =
        WriteDiskImage(driveRoot(letter), kTempImageName, run.ctx.progress, run.ctx.pointer, scanOptions);
    if (scan.cancelled) {
        // No log, and the snapshot set as it was.
        deleteTempImage();  // an earlier drive's
        run.ctx.pointer.setNormal();
        cancelled(run.result, scan);
        return false;
    }
    if (!scan.ok) {
        const std::string why = platform::driveReady(letter) ? scan.error : texts::DriveNotReady(letter);
        run.leaveOut(letter, withReason(texts::DriveNotListed(drive), why), "not listed: " + why);
        return true;
    }
    run.ctx.events.dispatchPending();
    // A handler run by the dispatch may have moved the current folder; the names of this operation
    // are relative to the work folder. One that can no longer be made current ends the run: what
    // stands in the folder left current is no image of this set.
    if (!platform::makeCurrent(state.WorkFolder)) {
        const std::string text =
            texts::WorkFolderUnreachable(state.WorkFolder) + CR + texts::DriveNotCompared(drive) + run.keptNote;
        run.ctx.pointer.setNormal();
        warn(run.ctx.prompts, text, kLogTitle);
        noteFailure(run.result, text);
        return false;
    }
    // A comparison that fails leaves the list as it came: a half-read image adds nothing.
    const std::size_t drivesFirst = run.changes.size();
    const CompareOptions compareOptions{state.ListCreatedContents != 0, scan.ownFolder, scanOptions.ownNames,
                                        run.report.empty() ? nullptr : &run.result.details};
    CompareResult compared = CompareTrees(image, kTempImageName, run.changes, *run.ignore, compareOptions);
    bool unrecorded = false;
    if (compared.ok && !compareAttributes(image, run.changes, drivesFirst, *run.ignore, compareOptions, run.attributes,
                                          compared.error, unrecorded)) {
        run.changes.resize(drivesFirst);
        compared.ok = false;
    }
    if (compared.ok && unrecorded && !run.unrecordedSaid) {
        run.sayBetween(texts::AttributesNotRecorded(image), Icon::Information);
        run.unrecordedSaid = true;
    }
    if (!compared.ok) {
        run.leaveOut(letter, withReason(texts::ImageNotCompared(image), compared.error),
                     "not compared: " + compared.error);
    } else {
        sayUnlisted(run, letter, compared);
        // Left out by the settings of one scan: the log says so, and the run is complete.
        for (const CompareResult::Skipped& skipped : compared.skippedOnce)
            run.result.notCompared.folders.push_back(
                {skipped.folder, skipped.atOld ? "not listed at Before Setup: it was an ignored folder then"
                                               : "not listed at After Setup: it is an ignored folder"});
    }
    return true;
}

// The log written, the set's record told of it, the set deleted when it is done with. False when
// the log could not be written.
bool finishRun(LogRun& run) {
    OperationContext& ctx = run.ctx;
    const AppState& state = run.state;
    OperationResult& result = run.result;
    result.recording = FoldRecording(state, run.changes, state.Attributes ? &run.attributes : nullptr, *run.ignore,
                                     run.name, run.report, run.options.tree, run.recorderKilled, result.notCompared);
    const LogResult log =
        WriteLogFile(run.name, run.changes, state, ctx.clock, ctx.prompts, result.notCompared,
                     state.Attributes ? &run.attributes : nullptr, RecordingSections(result.recording));
    if (state.Attributes) result.attributes = std::move(run.attributes);
    // A watched file that was not compared still has its copy: the run is as incomplete as one
    // with a drive left out, and the copy must not go with the set.
    for (const NotCompared::Item& file : result.notCompared.watchedFiles)
        noteFailure(result, texts::WatchedFileNotCompared(file.path, file.reason));

    deleteTempImage();  // its result is of no interest
    // The snapshot set is the only record of the state before setup: it goes only after a run in
    // which every drive was compared and the log was written.
    const bool complete = log.ok && result.outcome != Outcome::Failed;
    const bool setGoes = state.KeepFiles == 0 && complete;
    std::string usesWarning;
    if (log.ok && !WatchesNothing(state)) usesWarning = noteUse(ctx, run.logPath, !setGoes, result);
    // The record that an undo of this log is checked against, while the set still holds the copies;
    // none where taking a setup back is not had at all.
    if (std::string why;
        log.ok && platform::heldEntriesAvailable() && !WriteUndoRecord(state, run.name, run.changes, &why))
        usesWarning += (usesWarning.empty() ? "" : std::string(1, CR)) + UndoRecordName(run.name) +
                       " could not be written (" + why + "): this log cannot be undone.";
    if (setGoes) {
        DeleteSnapshotSet(state);
        ctx.listener.snapshotSetChanged(false);
    }
    ctx.listener.logFinished();
    ctx.pointer.setNormal();
    if (!usesWarning.empty()) warn(ctx.prompts, usesWarning, kLogTitle);

    if (!log.ok) {
        std::string text = withReason(texts::LogNotWritten(run.name), log.error);
        if (FileExists(run.logPath)) text += std::string(1, CR) + texts::FormerLogUnchanged(run.name);
        text += run.keptNote;
        warn(ctx.prompts, text, kLogTitle);
        noteFailure(result, text);
        return false;
    }
    result.logName = run.name;
    return true;
}

// The last question, and on Yes the log opened by the front end or in the editor.
void offerToOpen(LogRun& run) {
    const AppState& state = run.state;
    const std::string saved = texts::LogfileSavedAs(shownLogName(state, run.name)) + texts::kReadItNow;
    const std::string& note = run.result.snapshotNote;
    const Answer answer =
        run.ctx.prompts.message(note.empty() ? saved : note + CR + saved, "", Buttons::YesNo, Icon::Information, 1);
    if (answer != Answer::Yes) return;
    if (run.ctx.listener.openLog(InWorkFolder(state, run.name), editorArgument(state, run.name))) return;
    if (!run.ctx.processes.startWithArgument(state.Editor, editorArgument(state, run.name)))
        warn(run.ctx.prompts, texts::UnableToStart(state.Editor), "");
}

}  // namespace

OperationResult MakeLogFile(OperationContext& ctx, const AfterSetupOptions& options) {
    LogRun run(ctx, options);
    if (!setInOrder(run) || !askLogName(run)) return run.result;
    // What the recorder saw ends here: the listings that follow are its end.
    run.recorderKilled = EndRecorder(ctx.state);
    startComparing(run);
    for (char letter : ctx.state.Disks)
        if (!compareDrive(run, letter)) return run.result;
    if (finishRun(run) && options.offerToOpen) offerToOpen(run);
    return run.result;
}

void ClearCutOffOperation(const AppState& state) {
    DeleteLeftovers(state);
    (void)RecoverSnapshotSet(state);  // a record that stands is met by the next operation
}

OperationResult Operations::takeSnapshot() {
    return runInWorkFolder(kSnapshotTitle, [this] { return TakeSnapshot(m_ctx); });
}

OperationResult Operations::makeLogFile(const AfterSetupOptions& options) {
    return runInWorkFolder(kLogTitle, [this, &options] {
        OperationResult refused;
        if (!setComparable(m_ctx, refused)) return refused;
        return MakeLogFile(m_ctx, options);
    });
}

OperationResult Operations::runInWorkFolder(const char* title, const std::function<OperationResult()>& operation) {
    if (m_busy) {
        OperationResult refused;
        refused.outcome = Outcome::Refused;
        refused.error = "another operation is running";
        return refused;
    }
    BusyGuard guard(m_busy);
    const platform::FolderLock folder(m_ctx.state.WorkFolder);
    if (folder.busy()) return refuseBusyFolder(m_ctx, title);
    // Let go of before the folder is: a forced stop clears the folder only while this process has it.
    struct Holding {
        std::atomic<bool>& holds;
        explicit Holding(std::atomic<bool>& flag) : holds(flag) { holds = true; }
        ~Holding() {
            const platform::ForcedStopHold hold;
            holds = false;
        }
    } holding(m_holdsFolder);
    // Holding the folder, any temporary file in it is one that a cut-off write left behind (a commit
    // record that a cut-off Before Setup left is finished by the operation). Nothing is touched in a
    // folder that the operation refuses.
    if (workFolderProblem(m_ctx.state).empty()) DeleteLeftovers(m_ctx.state);
    return operation();
}

bool Operations::runExclusive(const std::function<void()>& command) {
    if (m_busy) return false;
    BusyGuard guard(m_busy);
    command();
    return true;
}

}  // namespace kavrel
