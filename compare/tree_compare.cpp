// SPDX-License-Identifier: GPL-3.0-or-later
// The merge of an old and a new disk image: one pass over both, a folder section at a time, with
// nothing held but the current folder and line of each side (and what their checks hold).
#include "compare/tree_compare.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "compare/checked_image.h"
#include "compare/ignore_lists.h"
#include "compare/image_entries.h"
#include "image/disk_image.h"
#include "image/unlisted_folders.h"

namespace kavrel {

namespace {

enum class Read { Line, End };

// The line that stands for a folder's side in addDetails.
constexpr std::string_view kFolderLine;

// Reads up to the next header of a folder that is not ignored; its path is left in path.
Read readDirHeader(CheckedImage& image, const IgnoreLists& ignore, std::string& path) {
    while (image.read()) {
        if (!image.atHeader() || ignore.IsIgnoredFolder(image.folder())) continue;
        path.assign(image.folder());
        return Read::Line;
    }
    return Read::End;
}

// Reads the next line of the current section that is not a subfolder line into line, not yet
// taken apart; it stands until the next read. End at the empty line that closes the section, or at
// the end of the image.
Read readEntryLine(CheckedImage& image, std::string_view& line) {
    while (image.read()) {
        line = image.line();
        if (line.empty()) return Read::End;
        if (!isDirLine(line)) return Read::Line;
    }
    return Read::End;
}

// One image of the merge: its reader and where it stands.
struct Side {
    CheckedImage reader;
    const IgnoreLists* ignore = nullptr;
    const CompareOptions* options = nullptr;
    std::string dir;         // the current folder path
    bool dirEnd = false;     // no more folders
    bool ownFolder = false;  // the current folder is CompareOptions::ownFolder
    std::string_view line;   // the current entry line of the folder, not yet taken apart
    std::string_view name;   // its name, once parsed
    bool lineEnd = false;    // no more entries in this folder

    void nextDir() {
        dirEnd = readDirHeader(reader, *ignore, dir) == Read::End;
        ownFolder = !dirEnd && !options->ownNames.empty() && dir == options->ownFolder;
    }
    std::string_view dirOrEnd() const { return dirEnd ? std::string_view(EndMark) : dir; }

    // The next line of the section that is not a subfolder line, Kavrel's own files passed over. It
    // is taken apart only when it differs from the other side's line, which most lines do not.
    void nextFile() {
        do {
            lineEnd = readEntryLine(reader, line) == Read::End;
        } while (ownFolder && !lineEnd && isOwn(FileLineName(line)));
    }
    bool isOwn(std::string_view fileName) const {
        return std::find(options->ownNames.begin(), options->ownNames.end(), fileName) != options->ownNames.end();
    }
    // False for a line that is not a well-formed file line (which the image's checks let through
    // none of).
    bool parse() {
        name = FileLineName(line);
        return !name.empty();
    }
    // The name of the next well-formed file line; EndMark at the end of the section.
    std::string_view nextName() {
        for (;; nextFile()) {
            if (lineEnd) return EndMark;
            if (parse()) return name;
        }
    }
};

void append(ChangeList& changes, std::string_view code, std::string_view folder, std::string_view name = {}) {
    std::string& entry = changes.emplace_back();
    entry.reserve(code.size() + folder.size() + name.size());
    entry.append(code).append(folder).append(name);
}

// A side of an entry as its image holds it: a folder, or a file line's length and time.
EntrySide sideOf(std::string_view fileLine) {
    EntrySide side;
    if (fileLine.empty()) {
        side.type = "folder";
        return side;
    }
    side.type = "file";
    std::string_view name, time;
    std::uint64_t length = 0;
    if (ParseFileLine(fileLine, name, length, time)) {
        side.length = length;
        side.lastWrite.assign(time);
    }
    return side;
}

// The details of the entry last appended, when they are asked for: its old side's line and its new
// side's (nullptr where the entry is not; an empty line for a folder).
void addDetails(const CompareOptions& options, const ChangeList& changes, const std::string_view* oldLine,
                const std::string_view* newLine) {
    if (!options.details) return;
    EntryDetail& detail = (*options.details)[changes.back().substr(2)];
    if (oldLine) detail.before = sideOf(*oldLine);
    if (newLine) detail.after = sideOf(*newLine);
}

// The folders that either image could not list, and what their contents hide from the merge.
class Unlisted {
public:
    void add(const std::vector<std::string>& folders) { m_folders.insert(folders.begin(), folders.end()); }

    // A folder on one side only (created or removed) that lies in an unlisted folder: it may have
    // been there all along. Everything below it is passed over too; sections come in pre-order, so
    // they follow it directly.
    bool hidesFolder(std::string_view dir) {
        if (m_folders.empty()) return false;
        if (!m_hidden.empty() && dir.size() > m_hidden.size() && dir.substr(0, m_hidden.size()) == m_hidden)
            return true;
        if (!m_folders.count(std::string(parentOf(dir)))) return false;
        m_hidden.assign(dir);
        return true;
    }
    // Files added or removed in a folder that was not listed on one side are not known to be.
    bool hidesFiles(std::string_view dir) const { return !m_folders.empty() && m_folders.count(std::string(dir)) != 0; }

private:
    // "C:\A\B\" -> "C:\A\"; a root is its own parent.
    static std::string_view parentOf(std::string_view dir) {
        if (dir.size() <= 3) return dir;
        const auto cut = dir.find_last_of('\\', dir.size() - 2);
        return cut == std::string_view::npos ? dir : dir.substr(0, cut + 1);
    }
    std::unordered_set<std::string> m_folders;
    std::string m_hidden;  // the last folder hidden for its parent's sake
};

// The recorded folders of an image that the ignore lists do not drop. False when a record is there
// but cannot be read (error filled).
bool readUnlisted(std::string_view imageName, const IgnoreLists& ignore, std::vector<std::string>& out,
                  std::string& error) {
    const auto folders = ReadUnlistedRecord(imageName, &error);
    if (!folders) return false;
    for (const std::string& folder : *folders)
        if (!ignore.IsIgnoredFolder(folder)) out.push_back(folder);
    return true;
}

// The folders skipped in one of the images and not in the other, in the order of the images; one
// below another such folder is passed over (it went with it). False when a record cannot be read
// (error filled).
bool skippedOnce(std::string_view oldImageName, std::string_view newImageName, std::vector<CompareResult::Skipped>& out,
                 std::string& error) {
    const auto old = ReadSkippedRecord(oldImageName, &error);
    if (!old) return false;
    const auto now = ReadSkippedRecord(newImageName, &error);
    if (!now) return false;
    // Both are in the order of the images: merged as sorted lists.
    std::size_t i = 0, j = 0;
    while (i < old->size() || j < now->size()) {
        const int order = i == old->size() ? 1 : j == now->size() ? -1 : compareFolderPaths((*old)[i], (*now)[j]);
        if (order == 0) {
            ++i;
            ++j;
            continue;
        }
        const std::string& folder = order < 0 ? (*old)[i++] : (*now)[j++];
        if (!out.empty() && folder.size() > out.back().folder.size() &&
            folder.compare(0, out.back().folder.size(), out.back().folder) == 0)
            continue;
        out.push_back({folder, order < 0});
    }
    return true;
}

}  // namespace

CompareResult CompareTrees(std::string_view oldImageName, std::string_view newImageName, ChangeList& changes,
                           const IgnoreLists& ignore, const CompareOptions& options) {
    CompareResult result;
    Side old, now;
    old.ignore = now.ignore = &ignore;
    old.options = now.options = &options;
    old.reader.pairWith(now.reader);
    now.reader.pairWith(old.reader);
    const auto openFailed = [&](std::string_view name, const CheckedImage& reader) {
        result.error = "Unable to open the disk image " + std::string(name) + ": " + reader.error();
        return result;
    };
    if (!old.reader.open(oldImageName)) return openFailed(oldImageName, old.reader);
    if (!now.reader.open(newImageName)) return openFailed(newImageName, now.reader);
    if (!readUnlisted(oldImageName, ignore, result.unlistedOld, result.error) ||
        !readUnlisted(newImageName, ignore, result.unlistedNew, result.error))
        return result;
    Unlisted unlisted;
    unlisted.add(result.unlistedOld);
    unlisted.add(result.unlistedNew);
    if (!skippedOnce(oldImageName, newImageName, result.skippedOnce, result.error)) return result;
    for (const CompareResult::Skipped& skipped : result.skippedOnce) unlisted.add({skipped.folder});
    const std::size_t before = changes.size();

    old.nextDir();
    now.nextDir();
    while (!(old.dirEnd && now.dirEnd)) {
        const int order =
            !old.dirEnd && !now.dirEnd && old.dir == now.dir ? 0 : compareFolderPaths(now.dirOrEnd(), old.dirOrEnd());
        if (order < 0) {
            if (unlisted.hidesFolder(now.dir)) {
                now.nextDir();
                continue;
            }
            // A created folder is reported alone, its files passed over with its section, unless they
            // are asked for.
            append(changes, "MD", now.dir);
            addDetails(options, changes, nullptr, &kFolderLine);
            if (options.listCreatedContents) {
                now.nextFile();
                for (std::string_view name = now.nextName(); !isEndMark(name); now.nextFile(), name = now.nextName()) {
                    append(changes, "NF", now.dir, name);
                    addDetails(options, changes, nullptr, &now.line);
                }
            }
            now.nextDir();
            continue;
        }
        if (order > 0) {
            if (unlisted.hidesFolder(old.dir)) {
                old.nextDir();
                continue;
            }
            append(changes, "RD", old.dir);
            addDetails(options, changes, &kFolderLine, nullptr);
            old.nextFile();
            for (std::string_view name = old.nextName(); !isEndMark(name); old.nextFile(), name = old.nextName()) {
                append(changes, "RF", old.dir, name);
                addDetails(options, changes, &old.line, nullptr);
            }
            old.nextDir();
            continue;
        }
        // The same folder in both: merge its file lines.
        const bool filesHidden = unlisted.hidesFiles(now.dir);
        old.nextFile();
        now.nextFile();
        while (!(old.lineEnd && now.lineEnd)) {
            // Equal lines are the same file with the same length and time: nothing changed.
            if (!old.lineEnd && !now.lineEnd &&
                (now.reader.alikeToOther() || old.reader.alikeToOther() || now.line == old.line)) {
                old.nextFile();
                now.nextFile();
                continue;
            }
            const std::string_view newName = now.nextName(), oldName = old.nextName();
            if (isEndMark(newName) && isEndMark(oldName)) break;
            const int byName = compareFileNames(newName, oldName);
            if (byName < 0) {
                if (!filesHidden) {
                    append(changes, "NF", now.dir, newName);
                    addDetails(options, changes, nullptr, &now.line);
                }
                now.nextFile();
            } else if (byName > 0) {
                if (!filesHidden) {
                    append(changes, "RF", old.dir, oldName);
                    addDetails(options, changes, &old.line, nullptr);
                }
                old.nextFile();
            } else {
                // The names are equal byte for byte, and the lines are not: the length or the time
                // changed.
                if (now.line != old.line) {
                    append(changes, "MF", now.dir, newName);
                    if (ignore.IsIgnoredFile(std::string_view(changes.back()).substr(2)))
                        changes.pop_back();
                    else
                        addDetails(options, changes, &old.line, &now.line);
                }
                old.nextFile();
                now.nextFile();
            }
        }
        old.nextDir();
        now.nextDir();
    }

    const bool newFailed = now.reader.failed(), oldFailed = old.reader.failed();
    if (!now.reader.damage().empty() || !old.reader.damage().empty()) {
        // A damaged image would report what did not happen: it is refused whole.
        changes.resize(before);
        const bool newDamaged = !now.reader.damage().empty();
        result.error = "The disk image " + std::string(newDamaged ? newImageName : oldImageName) +
                       " is damaged: " + (newDamaged ? now : old).reader.damage() + ".";
    } else if (newFailed || oldFailed) {
        // Half a merge would report what did not happen: the list is left as it came.
        changes.resize(before);
        const Side& bad = newFailed ? now : old;
        result.error = "Unable to read the disk image " + std::string(newFailed ? newImageName : oldImageName) + ": " +
                       bad.reader.error();
    } else if (old.reader.root() != now.reader.root()) {
        changes.resize(before);
        result.error = "The disk image " + std::string(oldImageName) + " is of drive " +
                       old.reader.root().substr(0, 2) + ", not of " + now.reader.root().substr(0, 2) + ".";
    } else if (const auto other = std::find_if(result.skippedOnce.begin(), result.skippedOnce.end(),
                                               [&](const CompareResult::Skipped& s) {
                                                   return s.folder.compare(0, 3, now.reader.root(), 0, 3) != 0;
                                               });
               other != result.skippedOnce.end()) {
        changes.resize(before);
        result.error = "The record " + SkippedRecordName(other->atOld ? oldImageName : newImageName) +
                       " is damaged: it names " + other->folder + ", a folder of another drive.";
    } else {
        result.ok = true;
    }
    now.reader.close();
    old.reader.close();
    return result;
}

}  // namespace kavrel
