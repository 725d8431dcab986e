// SPDX-License-Identifier: GPL-3.0-or-later
// "Before Setup" and "After Setup": snapshot, fresh images, merge, log, clean-up, editor.
#include "ops/operations.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <unordered_set>

#include "compare/ignore_lists.h"
#include "compare/tree_compare.h"
#include "core/app_state.h"
#include "core/set_uses.h"
#include "core/snapshot_set.h"
#include "core/strings.h"
#include "core/texts.h"
#include "image/disk_image.h"
#include "image/folder_scanner.h"
#include "image/unlisted_folders.h"
#include "image/zone_record.h"
#include "log/change_log.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "platform/forced_stop.h"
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

// Why a drive was neither listed nor compared when its folder is not there or cannot be read.
std::string driveNotReady(char letter) { return "The drive " + std::string(1, letter) + ": is not ready."; }

std::string usesNotWritten() {
    return std::string("The record of the snapshot set ") + kUsesRecordName + " could not be written.";
}

// "1 folder", "3 folders".
std::string folderCount(std::size_t n) { return n == 1 ? "1 folder" : std::to_string(n) + " folders"; }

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
    std::string text = workFolderProblem(ctx.state);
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

constexpr const char* kSetUnchanged = "No disk image file or copy was replaced: the former snapshot set is unchanged.";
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
        warning = std::string("The record ") + kUsesRecordName +
                  " of the snapshot set is damaged and was ignored: " + record.error;
        record = SetUses{};  // written anew: the time of the set is not known
    }
    if (!setStays) return warning;
    record.uses.push_back({now, logPath});
    if (std::string why; !WriteSetUses(state, kUsesRecordName, record, &why)) {
        if (!warning.empty()) warning += CR;
        warning +=
            withReason(usesNotWritten(), why) + CR + "A later After Setup is not told that this log used the set.";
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

OperationResult TakeSnapshot(OperationContext& ctx) {
    OperationResult result;
    const AppState& state = ctx.state;
    // A commit record that stands is replaced by this run's.
    if (bool recordStands = false; !enterWorkFolder(ctx, kSnapshotTitle, result, recordStands)) return result;

    if (SnapshotsExist(state)) {
        const Answer answer = ctx.prompts.message("Disk image files already exist. Replace?", kSnapshotTitle,
                                                  Buttons::YesNo, Icon::Warning, 2);
        if (answer != Answer::Yes) {
            result.outcome = Outcome::Declined;
            return result;
        }
    }

    // Every file of the new set is written under its staged name, every image before the first
    // copy, and all are put in place together at the end: a run that fails, is stopped or is cut
    // off leaves the former set whole.
    std::vector<std::string> staged, removed;
    const auto discard = [&](const std::string& text, const char* title = kSnapshotTitle) {
        DiscardStagedSet(state);
        warn(ctx.prompts, text + CR + kSetUnchanged, title);
        noteFailure(result, text);
        ctx.listener.snapshotSetChanged(SnapshotsExist(state));
        return result;
    };
    // Each drive must be there and each file the set will replace replaceable, before minutes go into
    // listing drives.
    for (char letter : state.Disks)
        if (!platform::driveReady(letter)) return discard(driveNotReady(letter));
    for (char letter : state.Disks) {
        const std::string image = DiskImageName(letter);
        if (std::string why; !platform::canReplace(image, &why))
            return discard(withReason(
                "Disk image file " + image + " of drive " + std::string(1, letter) + ": could not be written.", why));
    }
    for (std::size_t n = 1; n <= state.ScanFiles.size(); ++n) {
        const std::string copy = CopyName(n);
        if (std::string why; FileExists(state.ScanFiles[n - 1]) && !platform::canReplace(copy, &why))
            return discard(withReason("File " + state.ScanFiles[n - 1] + " could not be copied to " + copy + ".", why),
                           kCopyTitle);
    }
    if (std::string why; !platform::canReplace(kCopiesRecordName, &why))
        return discard(
            withReason(std::string("The record of the copies ") + kCopiesRecordName + " could not be written.", why));
    if (std::string why; !WatchesNothing(state) && !platform::canReplace(kUsesRecordName, &why))
        return discard(withReason(usesNotWritten(), why));
    // Every image's times are local times of the zone in force now, which the record beside each
    // image keeps, so that After Setup can list in it whatever zone is in force then.
    ScanOptions options = ScanOptionsFor(state);
    options.zone = platform::currentTimeZone();
    const ZoneRecord zone = ZoneRecordOf(*options.zone, secondsNow());
    for (char letter : state.Disks) {
        const std::string image = DiskImageName(letter);
        const ScanResult scan =
            WriteDiskImage(driveRoot(letter), StagedName(image), ctx.progress, ctx.pointer, options);
        if (scan.cancelled) {
            DiscardStagedSet(state);
            cancelled(result, scan);
            ctx.listener.snapshotSetChanged(SnapshotsExist(state));
            return result;
        }
        if (!scan.ok) {
            return discard(withReason(
                "Disk image file " + image + " of drive " + std::string(1, letter) + ": could not be written.",
                scan.error));
        }
        staged.push_back(image);
        (scan.unlisted.empty() ? removed : staged).push_back(UnlistedRecordName(image));
        (scan.mountPoints.empty() ? removed : staged).push_back(MountsRecordName(image));
        if (!scan.mountPoints.empty())
            result.mountPoints.push_back({letter, MountsRecordName(image), scan.mountPoints});
        if (std::string why; !WriteZoneRecord(StagedName(image), zone, &why))
            return discard(withReason("The time zone record " + ZoneRecordName(image) + " of drive " +
                                          std::string(1, letter) + ": could not be written.",
                                      why));
        staged.push_back(ZoneRecordName(image));
        if (!scan.unlisted.empty()) {
            warn(ctx.prompts,
                 folderCount(scan.unlisted.size()) + " of drive " + std::string(1, letter) +
                     ": could not be listed: " + FirstFolders(scan.unlisted) + "." + CR +
                     "Their contents are not in the disk image, and After Setup cannot compare them.",
                 kSnapshotTitle);
        }
    }

    // A watched file that is missing keeps the copy an earlier run took of it, which stays in the
    // set under the number of the file's place now. The record beside the copies says of which
    // file each was taken; without one (a set of an older version) copy n was taken of entry n.
    const CopiesRecord former = ReadCopiesRecord(state);
    std::vector<CopiesRecord::Entry> copies;
    for (std::size_t n = 1; n <= state.ScanFiles.size(); ++n) {
        const std::string& path = state.ScanFiles[n - 1];
        const std::string copy = CopyName(n);
        std::string reason;
        if (!FileExists(path)) {
            ctx.prompts.message("File " + path + " not found.", kCopyTitle, Buttons::Ok, Icon::Information);
            const std::size_t kept = CopyNumberFor(former, state, n);
            if (kept == 0 || !platform::isRegularFile(CopyName(kept))) {
                copies.push_back({0, path});
                continue;
            }
            if (kept != n) {
                if (!platform::copyFile(CopyName(kept), StagedName(copy), &reason, platform::Reach::OwnFile))
                    return discard(withReason("The copy " + CopyName(kept) + " of " + path +
                                                  " could not be copied to " + copy + ".",
                                              reason),
                                   kCopyTitle);
                staged.push_back(copy);
            }
            copies.push_back({n, path});
            continue;
        }
        if (!platform::copyFile(path, StagedName(copy), &reason))
            return discard(withReason("File " + path + " could not be copied to " + copy + ".", reason), kCopyTitle);
        staged.push_back(copy);
        copies.push_back({n, path});
    }
    // With nothing watched the record is written only where copies of an earlier run could be taken
    // for copies of files watched later.
    if (!state.ScanFiles.empty() || former.state != CopiesRecord::State::Absent || platform::attributes(CopyName(1))) {
        if (std::string reason; !WriteCopiesRecord(state, StagedName(kCopiesRecordName), copies, &reason))
            return discard(withReason(
                std::string("The record of the copies ") + kCopiesRecordName + " could not be written.", reason));
        staged.push_back(kCopiesRecordName);
    }
    // The time the set is taken: it is put in place now.
    if (!WatchesNothing(state)) {
        SetUses uses;
        uses.taken = ctx.clock.rfc3339();
        if (std::string why; !WriteSetUses(state, StagedName(kUsesRecordName), uses, &why))
            return discard(withReason(usesNotWritten(), why));
        staged.push_back(kUsesRecordName);
    }

    std::string reason;
    if (!CommitStagedSet(state, staged, removed, &reason)) {
        if (!platform::attributes(kCommitRecordName))
            return discard(withReason("The snapshot set could not be put in place.", reason));
        // Part of the new set is in place: After Setup refuses it until a commit finishes it.
        const std::string text = withReason("The snapshot set could not be put in place.", reason) + CR +
                                 "It is finished at the next operation, or After Setup refuses it.";
        warn(ctx.prompts, text, kSnapshotTitle);
        noteFailure(result, text);
    }
    ctx.listener.snapshotSetChanged(SnapshotsExist(state));
    return result;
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
    return {};
}

OperationResult MakeLogFile(OperationContext& ctx, const AfterSetupOptions& options) {
    OperationResult result;
    const AppState& state = ctx.state;
    bool recordStands = false;
    if (!enterWorkFolder(ctx, kLogTitle, result, recordStands)) return result;
    // A set whose commit was cut off and cannot be finished may be part old, part new.
    if (recordStands) {
        const std::string text = "The snapshot set in " + AddBackslash(state.WorkFolder) +
                                 " was being replaced and cannot be put in order (" + kCommitRecordName +
                                 " stays). Run Before Setup again.";
        warn(ctx.prompts, text, kLogTitle);
        noteFailure(result, text);
        return result;
    }

    // The name prompt, until a log of that name can be written. The test makes no file: a run that
    // is cut off leaves nothing that a later run with the same name would take for a former log.
    std::string name;
    std::string logPath;  // the file that the test, the question, the log and the editor all mean
    for (;;) {
        const std::string answer = ctx.prompts.input(kNamePrompt, kNameTitle);
        if (answer.empty()) {
            result.outcome = Outcome::Declined;
            return result;
        }
        if (const std::string why = LogNameProblem(answer); !why.empty()) {
            warn(ctx.prompts, why, kNameTitle);
            continue;
        }
        name = LogFileName(answer);
        logPath = InWorkFolder(state, name);
        if (FileExists(logPath)) {
            const std::string question =
                logPath + CR + "This file already exists." + CR + CR + "Replace existing file?";
            if (ctx.prompts.message(question, "", Buttons::YesNo, Icon::Warning, 2) != Answer::Yes) continue;
        }
        if (platform::canReplace(logPath)) break;
    }

    const IgnoreLists ignore = IgnoreLists::fromState(state);
    // The log and its report are Kavrel's: the former ones of their names are no changes of setup.
    const std::string report = options.reportExtension.empty()
                                   ? std::string()
                                   : name.substr(0, name.size() - LogFileName("").size()) + options.reportExtension;
    ChangeList changes;
    const std::string keptNote = state.KeepFiles == 0 ? std::string(1, CR) + "The disk image files are kept." : "";
    const std::shared_ptr<const platform::TimeZone> zoneNow = platform::currentTimeZone();
    std::string zoneNote;  // the last word said of a change of time zone
    ctx.pointer.setHourglass();
    for (char letter : state.Disks) {
        const std::string image = DiskImageName(letter);
        const std::string drive = std::string(1, letter) + ":";
        // What failed, and that the drive's changes are left out of the log.
        const auto leaveOut = [&](const std::string& what, const std::string& reason) {
            const std::string text =
                what + CR + "The changes of drive " + drive + " are missing from the log." + keptNote;
            warn(ctx.prompts, text, kLogTitle);
            noteFailure(result, text);
            result.notCompared.drives.push_back({driveRoot(letter), reason});
        };
        if (!FileExists(image)) {
            ctx.pointer.setNormal();
            warn(ctx.prompts, "Disk image file " + image + " not found.", kLogTitle);
            ctx.pointer.setHourglass();
            continue;
        }
        // The fresh image is written in the zone of the stored one: a time zone changed since (TZ, the
        // system's zone, or its rules) changes no time of a file that did not change.
        ScanOptions options = ScanOptionsFor(state, name, report);
        options.zone = zoneNow;
        const ZoneRecordRead zone = ReadZoneRecord(image);
        if (zone.state == ZoneRecordRead::State::Damaged) {
            leaveOut(zone.error, "not compared: " + zone.error);
            continue;
        }
        if (zone.state == ZoneRecordRead::State::Read) options.zone = ZoneToCompareIn(zoneNow, zone.record);
        if (options.zone != zoneNow) {
            const std::string& before = zone.record.name;
            const std::string note =
                (before == zoneNow->name()
                     ? "The rules of the time zone " + before + " have changed since Before Setup."
                     : "The time zone is " + zoneNow->name() + " now; at Before Setup it was " + before + ".") +
                CR + "The times of the files are compared as " + before +
                " gave them, so that none is taken for modified for it.";
            if (note != zoneNote) {
                ctx.pointer.setNormal();
                ctx.prompts.message(note, kLogTitle, Buttons::Ok, Icon::Information);
                ctx.pointer.setHourglass();
                zoneNote = note;
            }
        }
        const ScanResult scan = WriteDiskImage(driveRoot(letter), kTempImageName, ctx.progress, ctx.pointer, options);
        if (scan.cancelled) {
            // No log, and the snapshot set as it was.
            deleteTempImage();  // an earlier drive's
            ctx.pointer.setNormal();
            cancelled(result, scan);
            return result;
        }
        if (!scan.ok) {
            const std::string why = platform::driveReady(letter) ? scan.error : driveNotReady(letter);
            leaveOut(withReason("Drive " + drive + " could not be listed into " + kTempImageName + ".", why),
                     "not listed: " + why);
            continue;
        }
        ctx.events.dispatchPending();
        // A handler run by the dispatch may have moved the current folder; the names of this
        // operation are relative to the work folder. One that can no longer be made current ends
        // the run: what stands in the folder left current is no image of this set.
        if (!platform::makeCurrent(state.WorkFolder)) {
            const std::string text = texts::WorkFolderUnreachable(state.WorkFolder) + CR + "Drive " + drive +
                                     " was not compared and no log was written." + keptNote;
            ctx.pointer.setNormal();
            warn(ctx.prompts, text, kLogTitle);
            noteFailure(result, text);
            return result;
        }

        // A comparison that fails leaves the list as it came: a half-read image adds nothing.
        const CompareResult compared =
            CompareTrees(image, kTempImageName, changes, ignore,
                         CompareOptions{state.ListCreatedContents != 0, scan.ownFolder, options.ownNames});
        if (!compared.ok) {
            leaveOut(withReason("Disk image file " + image + " could not be compared with " + kTempImageName + ".",
                                compared.error),
                     "not compared: " + compared.error);
        } else if (const FolderList folders = unlistedFolders(compared, result.notCompared); !folders.empty()) {
            // A folder listed at Before Setup and not now: the stored image is all that tells what
            // it held, so the set stays for another try.
            const bool onlyStored =
                std::any_of(result.notCompared.folders.end() - static_cast<std::ptrdiff_t>(folders.size()),
                            result.notCompared.folders.end(),
                            [](const NotCompared::Item& item) { return item.reason == kNotListedAfter; });
            const std::string text = "The contents of " + folderCount(folders.size()) + " of drive " + drive +
                                     " were not compared, as they could not be listed: " + FirstFolders(folders) + "." +
                                     CR + "The log names them all." + (onlyStored ? keptNote : "");
            ctx.pointer.setNormal();
            warn(ctx.prompts, text, kLogTitle);
            ctx.pointer.setHourglass();
            if (onlyStored) noteFailure(result, text);
        }
    }

    const LogResult log = WriteLogFile(name, changes, state, ctx.clock, ctx.prompts, result.notCompared);
    // A watched file that was not compared still has its copy: the run is as incomplete as one
    // with a drive left out, and the copy must not go with the set.
    for (const NotCompared::Item& file : result.notCompared.watchedFiles)
        noteFailure(result, "The watched file " + file.path + " was not compared: " + file.reason);

    deleteTempImage();  // its result is of no interest
    // The snapshot set is the only record of the state before setup: it goes only after a run in
    // which every drive was compared and the log was written.
    const bool complete = log.ok && result.outcome != Outcome::Failed;
    const bool setGoes = state.KeepFiles == 0 && complete;
    std::string usesWarning;
    if (log.ok && !WatchesNothing(state)) usesWarning = noteUse(ctx, logPath, !setGoes, result);
    if (setGoes) {
        DeleteSnapshotSet(state);
        ctx.listener.snapshotSetChanged(false);
    }
    ctx.listener.logFinished();
    ctx.pointer.setNormal();
    if (!usesWarning.empty()) warn(ctx.prompts, usesWarning, kLogTitle);

    if (!log.ok) {
        std::string text = withReason("Logfile " + name + " could not be written.", log.error);
        if (FileExists(logPath)) text += std::string(1, CR) + "The former file " + name + " is unchanged.";
        text += keptNote;
        warn(ctx.prompts, text, kLogTitle);
        noteFailure(result, text);
        return result;
    }
    result.logName = name;

    if (!options.offerToOpen) return result;
    const std::string saved = texts::LogfileSavedAs(shownLogName(state, name)) + "; do you want to read it now?";
    const Answer answer = ctx.prompts.message(result.snapshotNote.empty() ? saved : result.snapshotNote + CR + saved,
                                              "", Buttons::YesNo, Icon::Information, 1);
    if (answer != Answer::Yes) return result;
    if (!ctx.processes.startWithArgument(state.Editor, editorArgument(state, name)))
        warn(ctx.prompts, texts::UnableToStart(state.Editor), "");
    return result;
}

void ClearCutOffOperation(const AppState& state) {
    DeleteLeftovers(state);
    (void)RecoverSnapshotSet(state);  // a record that stands is met by the next operation
}

OperationResult Operations::takeSnapshot() {
    return runInWorkFolder(kSnapshotTitle, [this] { return TakeSnapshot(m_ctx); });
}

OperationResult Operations::makeLogFile(const AfterSetupOptions& options) {
    return runInWorkFolder(kLogTitle, [this, &options] { return MakeLogFile(m_ctx, options); });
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
