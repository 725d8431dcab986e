// SPDX-License-Identifier: GPL-3.0-or-later
// The watched files, the ignore lists and the drive bindings from the command line.
#include "cli/lists.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "cli/terminal.h"
#include "core/app_state.h"
#include "core/drive_bindings.h"
#include "core/file_lists.h"
#include "core/noise_list.h"
#include "core/set_change.h"
#include "core/setting_rules.h"
#include "core/snapshot_set.h"
#include "core/strings.h"
#include "image/listing_rules.h"
#include "platform/ascii.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "platform/name_mapping.h"
#include "platform/settings_store.h"
#include "platform/single_instance.h"

namespace kavrel::cli {

namespace {

using platform::isAsciiLetter;
using platform::upperAscii;

constexpr int kDone = 0;
constexpr int kNotDone = 1;
constexpr int kUsage = 2;

void say(const std::string& text) { std::cerr << "kavrel-cli: " << text << "\n"; }
void warn(const std::string& text) { std::cerr << "kavrel-cli: warning: " << text << "\n"; }

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// A PATH in Windows form: a drive letter and a colon ("C:\etc", "c:/etc"), or a path from the root of
// the current drive or of a host ("\etc", "\\localhost\tmp"). Anything else is a host path.
bool inWindowsForm(const std::string& path) {
    if (platform::driveOf(path)) return true;
    return !path.empty() && path[0] == '\\';
}

bool isRoot(const std::string& windowsPath) { return windowsPath.size() == 3 && windowsPath[2] == '\\'; }

// The path with the "\" that ends a folder entry taken off (a drive root keeps it).
std::string withoutBackslash(const std::string& entry) {
    if (entry.size() > 3 && entry.back() == '\\') return entry.substr(0, entry.size() - 1);
    return entry;
}

// The host path of an entry; a folder's ends in "/" ("/etc/nginx/"). Where the host path is the
// Windows form (on Windows), the entry itself.
std::optional<std::string> hostOf(const std::string& entry) {
    const std::string bare = withoutBackslash(entry);
    auto host = platform::hostPath(bare);
    if (!host || *host == bare) return host ? std::optional<std::string>(entry) : std::nullopt;
    if (!entry.empty() && entry.back() == '\\' && host->back() != '/') *host += '/';
    return host;
}

// "C:\etc\nginx\ (/etc/nginx/)": an entry and, when it has another, its host path.
std::string shown(const std::string& entry) {
    const auto host = hostOf(entry);
    if (!host || *host == entry) return printable(entry);
    return printable(entry) + " (" + printable(*host) + ")";
}

// A PATH of the command line as the lists take it.
struct Named {
    std::string path;          // absolute Windows form, no trailing "\" except at a drive root
    bool folderNamed = false;  // the PATH ended in "/" or "\"
    bool fromHost = false;     // given as a host path
};

std::optional<Named> resolve(const std::string& argument, std::string& why) {
    if (argument.empty()) {
        why = "an empty path names nothing.";
        return std::nullopt;
    }
    Named n;
    n.folderNamed = isSeparator(argument.back());
    n.fromHost = !inWindowsForm(argument);
    if (n.fromHost) {
        n.path = platform::windowsPath(argument);
    } else if (auto full = platform::fullPath(argument)) {
        n.path = *full;
    } else {
        why = printable(argument) + " is on no drive of the drive map (see \"kavrel-cli drive list\").";
        return std::nullopt;
    }
    if (!platform::driveOf(n.path)) {
        why = printable(argument) + " lies under no drive, so no listing reaches it (see \"kavrel-cli drive list\"; " +
              "\"kavrel-cli drive set\" binds one).";
        return std::nullopt;
    }
    return n;
}

// A real folder (not a link to one).
bool isRealFolder(const std::string& path) {
    const auto attributes = platform::attributes(path);
    return attributes && (*attributes & platform::Directory);
}

// The folders from the drive's root (left out) down to the entry, the entry itself when it is a
// folder entry: "C:\a\b\c" gives "C:\a", "C:\a\b".
std::vector<std::string> foldersOnTheWay(const std::string& entry) {
    const bool folder = entry.back() == '\\';
    const std::string path = withoutBackslash(entry);
    std::vector<std::string> folders;
    for (std::size_t end = path.find('\\', 3); end != std::string::npos; end = path.find('\\', end + 1))
        folders.push_back(path.substr(0, end));
    if (folder && !isRoot(path)) folders.push_back(path);
    return folders;
}

// The first folder on the way to the entry that is a link to a folder: the listing lists such a
// link as a file and never enters it.
std::optional<std::string> linkOnTheWay(const std::string& entry) {
    for (const std::string& folder : foldersOnTheWay(entry)) {
        const auto attributes = platform::attributes(folder);
        if (!attributes) break;  // missing: nothing below it can be looked at
        if (!(*attributes & platform::Directory))
            return platform::isFolder(folder) ? std::optional(folder) : std::nullopt;
    }
    return std::nullopt;
}

// The first folder on the way that the listing leaves out: a hidden one (its name begins with ".";
// on Windows it has the hidden attribute) while Options/HiddenFolders is "skip", one with the
// system attribute always. The folder and whether it is a system folder.
std::optional<std::pair<std::string, bool>> skippedFolderOnTheWay(const AppState& state, const std::string& entry) {
    const bool skipHidden = state.SkipDotFolders;
    for (const std::string& folder : foldersOnTheWay(entry)) {
        const auto attributes = platform::attributes(folder);
        // A folder not made yet is hidden by its name alone.
        const bool hidden = attributes ? (*attributes & platform::Hidden) != 0
                                       : platform::hiddenByName(folder.substr(folder.rfind('\\') + 1));
        if (attributes && !(*attributes & platform::Directory)) continue;
        if (attributes && (*attributes & platform::System)) return std::pair(folder, true);
        if (skipHidden && hidden) return std::pair(folder, false);
    }
    return std::nullopt;
}

// Why an ignore entry can never match, or nothing.
std::string neverMatches(const AppState& state, const std::string& entry) {
    const char letter = platform::driveOf(entry);
    if (!WatchesDrive(state, letter))
        return shown(entry) + " is on drive " + std::string(1, letter) +
               ":, which is not watched (Options/Disks is \"" + printable(state.Disks) + "\"): it can never match.";
    if (auto link = linkOnTheWay(entry)) {
        const std::string where =
            *link == withoutBackslash(entry) ? " is a link to a folder" : " lies under the link " + shown(*link);
        return shown(entry) + where + ", which the listing shows as a file and never enters: it can never match.";
    }
    if (auto skipped = skippedFolderOnTheWay(state, entry))
        return shown(entry) + " lies in " + shown(skipped->first) +
               (skipped->second ? ", a folder with the system attribute, which the listing leaves out"
                                : ", which Options/HiddenFolders \"skip\" leaves out of the listing") +
               ": it can never match.";
    return {};
}

// One change of the lists at a time: a command reads the lists, changes them and saves them whole, so
// two at once would each save what they had read, and the change of the one that saved first would be
// lost. The folder of the settings file carries the hold; a command waits for the one before it. Where
// the settings are no file (the registry of Windows) there is no hold.
constexpr auto kHoldWait = std::chrono::seconds(10);
constexpr auto kHoldPoll = std::chrono::milliseconds(20);

struct ListsHold {
    std::unique_ptr<platform::FolderLock> lock;
    bool busy = false;  // another command held the lists for all of kHoldWait
};

ListsHold holdLists() {
    ListsHold hold;
    const std::string file = platform::SettingsStore::defaultFile();
    const std::size_t slash = file.rfind('/');
    if (file.empty() || file[0] != '/' || slash == std::string::npos) return hold;
    const std::string folder = file.substr(0, std::max<std::size_t>(slash, 1));
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);  // the first save would make it
    const std::string windowsFolder = platform::windowsPath(folder);
    const auto deadline = std::chrono::steady_clock::now() + kHoldWait;
    for (;;) {
        hold.lock = std::make_unique<platform::FolderLock>(windowsFolder);
        if (!hold.lock->busy()) return hold;
        hold.lock.reset();
        if (std::chrono::steady_clock::now() >= deadline) {
            hold.busy = true;
            return hold;
        }
        std::this_thread::sleep_for(kHoldPoll);
    }
}

struct Loaded {
    platform::SettingsStore store;
    AppState state;
};

// The store, the drive map and the lists; false (said) when the store, or for a change the map,
// cannot be trusted.
bool load(Loaded& loaded, bool forChange) {
    if (!loaded.store.usable()) {
        say(loaded.store.error());
        return false;
    }
    if (!loaded.store.error().empty()) warn(loaded.store.error());
    const std::vector<std::string> problems = platform::loadDriveMap(loaded.store);
    for (const std::string& problem : problems) say(problem);
    if (!problems.empty() && forChange) {
        say("paths cannot be mapped while the drive map is wrong; nothing was changed (see \"kavrel-cli drive\").");
        return false;
    }
    LoadAppState(loaded.state, loaded.store);
    if (!forChange) return true;
    // A count that is no number was read as another: saving the lists would drop stored entries.
    bool countsRead = true;
    for (const SettingProblem& problem : loaded.state.SettingProblems) {
        if (problem.key != "Items") continue;
        say(problem.text());
        countsRead = false;
    }
    if (!countsRead) say("the lists cannot be changed until the count is mended; nothing was changed.");
    return countsRead;
}

// The entries one PATH stands for in a list, and what is said of them.
struct Wanted {
    std::vector<std::string> entries;
    std::vector<std::string> warnings;
};

// What "add" puts in the list for one PATH; nullopt (why filled) when it is refused. An ignore entry
// takes the form that the file system keeps (platform::storedPath): the listing names entries so.
std::optional<Wanted> toAdd(ListKind kind, const AppState& state, const Named& given, bool onlyWatched, bool newFiles,
                            std::string& why) {
    Named named = given;
    Wanted wanted;
    if (kind == ListKind::Watched) {
        if (named.folderNamed || platform::isFolder(named.path)) {
            why = shown(named.path) + " is a folder: a watched entry is a text file.";
            return std::nullopt;
        }
        // A file that is not there yet is taken with --new; anything else that is there is no file.
        const bool missing = !platform::attributes(named.path).has_value();
        if (!platform::isRegularFile(named.path) && !(newFiles && missing)) {
            why = (newFiles ? shown(named.path) + " is no regular file."
                            : "there is no file " + shown(named.path) +
                                  " (\"kavrel-cli watch add --new\" watches it before it exists).");
            return std::nullopt;
        }
        wanted.entries.push_back(named.path);
        return wanted;
    }
    named.path = platform::storedPath(named.path);
    const bool folder = named.folderNamed || isRoot(named.path) || isRealFolder(named.path);
    std::vector<std::string> forms = named.fromHost ? FormsOnDrives(named.path) : std::vector{named.path};
    // A host path goes in once for each watched drive that holds it; on none, in its own drive's form.
    std::vector<std::string> onWatched;
    for (const std::string& form : forms)
        if (WatchesDrive(state, platform::driveOf(form))) onWatched.push_back(form);
    if (!onWatched.empty())
        forms = onWatched;
    else if (onlyWatched)
        forms.clear();
    else
        forms.resize(1);
    for (const std::string& form : forms) {
        const std::string entry = folder ? AddBackslash(form) : form;
        wanted.entries.push_back(entry);
        if (std::string warning = neverMatches(state, entry); !warning.empty()) wanted.warnings.push_back(warning);
        const char letter = platform::driveOf(form);
        if (!folder && !platform::driveReady(letter))
            wanted.warnings.push_back(shown(entry) + " is on drive " + std::string(1, letter) +
                                      ":, which is not ready, so whether it names a folder cannot be told: it is "
                                      "stored as a file (a PATH that ends in \"/\" or \"\\\" is a folder).");
    }
    return wanted;
}

// The entries that "remove" looks for for one PATH (whichever of them are there go): an ignore entry
// as given and in the form that "add" stores.
std::vector<std::string> toRemove(ListKind kind, const Named& named) {
    if (kind == ListKind::Watched) return {named.path};
    std::vector<std::string> candidates;
    std::vector<std::string> paths{named.path};
    if (std::string stored = platform::storedPath(named.path); stored != named.path) paths.push_back(stored);
    for (const std::string& path : paths) {
        for (const std::string& form : named.fromHost ? FormsOnDrives(path) : std::vector{path}) {
            if (!named.folderNamed && !isRoot(form)) candidates.push_back(form);
            candidates.push_back(AddBackslash(form));
        }
    }
    return candidates;
}

// Said after the watched files changed while a snapshot set is there (SetAfterConfigurationChange).
void warnOfCopies(const AppState& before, const AppState& now) {
    const std::string again = ": run \"kavrel-cli before\" again before \"kavrel-cli after\".";
    const std::string set = "the snapshot set in " + AddBackslash(now.WorkFolder);
    const SetAfterChange change = SetAfterConfigurationChange(before, now);
    switch (change.stale) {
    case SetAfterChange::Stale::No: return;
    case SetAfterChange::Stale::NumberedByPlaces:
        warn(set + " was taken with the former list of watched files, whose copies it numbers by their places" + again);
        return;
    case SetAfterChange::Stale::RecordUnreadable: warn(set + " cannot be used: " + change.error + again); return;
    case SetAfterChange::Stale::FilesWithoutCopy:
        for (const std::string& path : change.files)
            warn(set + " holds no copy of " + shown(path) + ", which was not watched when it was taken" + again);
        return;
    }
}

int listEntries(ListKind kind) {
    Loaded loaded;
    if (!load(loaded, false)) return kNotDone;
    if (kind == ListKind::Watched) {
        // In the stored order: Before Setup copies entry n to n.~kv.
        const std::vector<std::string>& list = loaded.state.ScanFiles;
        for (std::size_t n = 1; n <= list.size(); ++n) {
            const auto host = platform::hostPath(list[n - 1]);
            std::cout << n << '\t' << printable(list[n - 1]) << '\t' << printable(host.value_or("")) << '\n';
        }
        return kDone;
    }
    for (const std::string& entry : IgnoredList(loaded.state)) {
        const auto host = hostOf(entry);
        std::cout << printable(entry) << '\t' << printable(host.value_or("")) << '\n';
    }
    return kDone;
}

}  // namespace

int RunListCommand(ListKind kind, const std::string& verb, const std::vector<std::string>& paths, bool noise,
                   bool newFiles) {
    if (verb == "list") return listEntries(kind);
    const ListsHold hold = holdLists();
    if (hold.busy) {
        say("another command is changing the lists in " + printable(platform::SettingsStore::defaultFile()) +
            "; nothing was changed.");
        return kNotDone;
    }
    Loaded loaded;
    if (!load(loaded, true)) return kNotDone;
    AppState& state = loaded.state;
    const bool adding = verb == "add";
    const char* listName = kind == ListKind::Watched ? "watched files" : "ignore list";

    std::vector<std::string> watched = WatchedList(state);
    std::vector<std::string> ignored = IgnoredList(state);
    std::vector<std::string>& list = kind == ListKind::Watched ? watched : ignored;

    // Every PATH is looked at before anything changes: one refused, nothing is stored.
    std::vector<std::string> refusals;
    std::vector<std::string> warnings;
    std::vector<std::string> said;
    std::vector<std::string> leftOut;  // noise on no watched drive
    bool changed = false;
    auto take = [&](const Named& named, const std::string& argument, bool onlyWatched) {
        if (adding) {
            std::string why;
            const auto wanted = toAdd(kind, state, named, onlyWatched, newFiles, why);
            if (!wanted) {
                refusals.push_back(why);
                return;
            }
            if (wanted->entries.empty()) leftOut.push_back(printable(argument));
            for (const std::string& entry : wanted->entries) {
                const bool added = AddUnique(list, entry);
                const bool markedNew = newFiles && AddUnique(state.NewFiles, entry);
                changed = changed || added || markedNew;
                said.push_back((added       ? "Added "
                                : markedNew ? "Watched before it exists: "
                                            : "Already listed: ") +
                               shown(entry));
            }
            warnings.insert(warnings.end(), wanted->warnings.begin(), wanted->warnings.end());
            return;
        }
        std::size_t removed = 0;
        for (const std::string& candidate : toRemove(kind, named)) {
            const std::size_t n = RemoveExact(list, candidate);
            if (n) said.push_back("Removed " + shown(candidate));
            removed += n;
        }
        if (!removed)
            refusals.push_back(shown(named.path) + " is not in the " + listName + " (see \"kavrel-cli " +
                               (kind == ListKind::Watched ? "watch" : "ignore") + " list\").");
        changed = changed || removed;
    };
    for (const std::string& argument : paths) {
        std::string why;
        if (const auto named = resolve(argument, why))
            take(*named, argument, false);
        else
            refusals.push_back(why);
    }
    if (noise) {
        for (const NoiseEntry& entry : NoiseList()) {
            const std::string host = NoiseHostPath(entry);
            if (host.empty()) continue;  // no home folder
            std::string why;
            const auto named = resolve(host, why);
            if (!named) {
                if (adding) leftOut.push_back(printable(host));
                continue;
            }
            if (adding) {
                take(*named, host, true);
                continue;
            }
            // Removing the noise list: what of it is there goes, the rest is no refusal.
            for (const std::string& candidate : toRemove(kind, *named)) {
                if (RemoveExact(list, candidate)) {
                    said.push_back("Removed " + shown(candidate));
                    changed = true;
                }
            }
        }
    }

    if (!refusals.empty()) {
        for (const std::string& refusal : refusals) say(refusal);
        say(std::string("nothing was changed in the ") + listName + ".");
        return kNotDone;
    }
    // What was added or removed is said once it is stored: a failed save changes nothing.
    const AppState before = state;
    if (changed && !SaveFileLists(state, loaded.store, watched, ignored)) {
        say("cannot store the lists: " + loaded.store.error());
        say(std::string("nothing was changed in the ") + listName + ".");
        return kNotDone;
    }
    for (const std::string& line : said) std::cout << line << '\n';
    if (!leftOut.empty()) {
        std::cout << "Left out of the noise list, on no watched drive:";
        for (const std::string& path : leftOut) std::cout << ' ' << path;
        std::cout << '\n';
    }
    for (const std::string& warning : warnings) warn(warning);
    if (changed && kind == ListKind::Watched && before.ScanFiles != state.ScanFiles) warnOfCopies(before, state);
    return kDone;
}

namespace {

// "D", "d", "D:" -> 'D'; 0 for anything else.
char driveLetterOf(const std::string& word) {
    if ((word.size() == 1 || (word.size() == 2 && word[1] == ':')) && isAsciiLetter(word[0]))
        return upperAscii(word[0]);
    return 0;
}

int listDrives() {
    Loaded loaded;
    if (!load(loaded, false)) return kNotDone;
    for (const DriveRow& row : DriveRows(loaded.state, loaded.store)) {
        std::string notes = row.ready ? "ready" : "not ready";
        if (row.watched) notes += ", watched";
        if (row.byDefault) notes += ", the default while no drive is bound";
        std::cout << row.letter << ": " << printable(row.folder) << " (" << notes << ")\n";
    }
    for (char letter : loaded.state.Disks)
        if (!platform::driveHostRoot(upperAscii(letter)))
            warn(std::string("drive ") + upperAscii(letter) + ": is watched (Options/Disks) but bound to no folder.");
    return kDone;
}

// Says what a change of the bindings did: a disk image of the drive was listed from what it was
// bound to before.
int report(const DriveBindingChange& change, const AppState& state, char letter) {
    if (!change.done) {
        if (change.notBound)
            say("drive " + std::string(1, upperAscii(letter)) + ": is not bound (see \"kavrel-cli drive list\").");
        else
            say(printable(change.refusal));
        return kNotDone;
    }
    for (const std::string& line : change.said) std::cout << printable(line) << '\n';
    for (const std::string& problem : change.problems) say(problem);
    for (const std::string& warning : change.warnings) warn(printable(warning));
    if (change.imageListedBefore)
        warn("the disk image " + DiskImageName(letter) + " in " + AddBackslash(state.WorkFolder) +
             " was listed before this change: run \"kavrel-cli before\" again before \"kavrel-cli after\".");
    return kDone;
}

int setDrive(char letter, const std::string& folderArgument) {
    Loaded loaded;
    if (!load(loaded, false)) return kNotDone;
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(folderArgument, error).lexically_normal();
    if (error || folderArgument.empty()) {
        say("cannot make an absolute folder of " + printable(folderArgument) + ".");
        return kNotDone;
    }
    return report(SetDriveBinding(loaded.store, loaded.state, letter, folder.string()), loaded.state, letter);
}

int removeDrive(char letter) {
    Loaded loaded;
    if (!load(loaded, false)) return kNotDone;
    return report(RemoveDriveBinding(loaded.store, loaded.state, letter), loaded.state, letter);
}

}  // namespace

int RunDriveCommand(const std::string& verb, const std::vector<std::string>& arguments) {
    if (verb == "list") return listDrives();
    if (!platform::drivesAreBound()) {
        // The drive map of Windows is the system's own.
        say("the drives of Windows are its own: they are not bound to folders.");
        return kNotDone;
    }
    const char letter = driveLetterOf(arguments.at(0));
    if (!letter) return kUsage;
    return verb == "set" ? setDrive(letter, arguments.at(1)) : removeDrive(letter);
}

}  // namespace kavrel::cli
