// SPDX-License-Identifier: GPL-3.0-or-later
// Drive, folder and file lists over the platform layer.
#include "ui_model/fs_lists.h"

#include <algorithm>

#include "core/snapshot_set.h"
#include "core/strings.h"
#include "platform/ascii.h"
#include "platform/drives.h"
#include "platform/process.h"

namespace kavrel::ui_model {

// Turns the text of a folder into its Windows form and reads it through the platform layer into
// rows and names. openableFolder() adds to resolveFolder() that the drive is ready and the folder
// exists, and both models pass through it before they list, except for a "\\" folder in the file
// list. Opening a folder changes the model only after the listing has succeeded, so a refused one
// leaves the old content in place. fill() rebuilds the content from the stored path, which is why
// the path is set before it is called.
std::optional<std::string> resolveFolder(std::string_view text) {
    // Text without a drive, such as "docs" or "\\localhost\x", stops here and is not resolved
    // against the current folder.
    if (text.size() < 2 || text[1] != ':' || !driveLetterOf(text)) return std::nullopt;
    auto folder = platform::fullPath(text);
    if (!folder || !platform::driveOf(*folder)) return std::nullopt;
    return folder;
}

std::optional<std::string> openableFolder(std::string_view text) {
    auto folder = resolveFolder(text);
    // The order matters: resolveFolder() has made sure that the first character is a drive letter,
    // and isFolder() is not asked on a drive that is not ready.
    if (!folder || !platform::driveReady((*folder)[0]) || !platform::isFolder(*folder)) return std::nullopt;
    return folder;
}

std::string startFolder() {
    const std::string current = platform::currentFolder();
    if (platform::driveOf(current)) return current;
    for (char letter : platform::driveLetters()) {
        if (!platform::driveReady(letter)) continue;
        // A ready drive may still give no current folder; the search then goes on with the next
        // letter.
        if (auto folder = platform::currentFolderOf(letter)) return *folder;
    }
    return {};
}

char driveLetterOf(std::string_view text) {
    if (text.empty() || !platform::isAsciiLetter(text[0])) return 0;
    return platform::upperAscii(text[0]);
}

std::vector<DriveEntry> driveEntries() {
    std::vector<DriveEntry> out;
    for (char letter : platform::driveLetters()) {
        DriveEntry entry;
        entry.letter = letter;
        // A drive without a host folder stays in the list, as "X: []".
        entry.host = platform::driveHostRoot(letter).value_or("");
        entry.text = std::string(1, letter) + ": [" + entry.host + "]";
        out.push_back(std::move(entry));
    }
    return out;
}

int startDriveIndex(const std::vector<DriveEntry>& entries) {
    const char current = platform::driveOf(platform::currentFolder());
    // A current folder under no drive gives the letter 0, which ends the loop before its first
    // step and leaves -1.
    for (std::size_t i = 0; current && i < entries.size(); ++i)
        if (entries[i].letter == current) return int(i);
    return -1;
}

// ---- FolderListModel ----

FolderListModel::Opened FolderListModel::open(std::string_view folder) {
    const auto opened = openableFolder(folder);
    if (!opened) return Opened::Refused;
    const auto entries = platform::listFolder(*opened);
    if (!entries) return Opened::Refused;
    // Compared before m_path is overwritten, or the answer would be Same each time.
    const bool moved = *opened != m_path;
    m_path = *opened;
    fill(*entries);
    return moved ? Opened::Moved : Opened::Same;
}

bool FolderListModel::reread() {
    if (m_path.empty()) return false;
    std::string folder = m_path;
    // The nearest folder that still exists, when the opened one is gone.
    std::optional<std::vector<platform::FolderEntry>> entries;
    // Climbs until a folder both opens and lists, with entries then holding its content. A root
    // such as "C:\" is three characters long and ends the climb even when it cannot be read;
    // entries is then empty and the root is the only row.
    while (!(openableFolder(folder) && (entries = platform::listFolder(folder))) && folder.size() > 3) {
        const std::size_t cut = folder.rfind('\\');
        // "C:\A\B" is cut at 4 and gives "C:\A". "C:\A" is cut at 2, where the first three
        // characters are taken to keep the backslash, since "C:" alone would mean the drive's
        // current folder.
        folder = cut == std::string::npos || cut <= 2 ? folder.substr(0, 3) : folder.substr(0, cut);
    }
    const bool moved = folder != m_path;
    m_path = folder;
    fill(entries.value_or(std::vector<platform::FolderEntry>{}));
    return moved;
}

int FolderListModel::rowOf(std::string_view path) const {
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].path == path) return int(i);
    return -1;
}

void FolderListModel::fill(const std::vector<platform::FolderEntry>& entries) {
    m_rows.clear();
    m_openedRow = -1;
    const std::string& opened = m_path;
    if (opened.empty()) return;

    // The root and each folder down to the opened one.
    m_rows.push_back({opened.substr(0, 3), opened.substr(0, 3), 0, true});
    int depth = 0;
    std::size_t start = 3;
    // For "C:\A\B" this adds "A" with path "C:\A" at depth 1 and "B" with path "C:\A\B" at depth
    // 2, so the subfolders below come at depth 3. At a root the loop does not run.
    while (start < opened.size()) {
        std::size_t end = opened.find('\\', start);
        if (end == std::string::npos) end = opened.size();
        m_rows.push_back({opened.substr(start, end - start), opened.substr(0, end), ++depth, true});
        start = end + 1;
    }
    m_openedRow = int(m_rows.size()) - 1;

    std::vector<std::string> subfolders;
    for (const platform::FolderEntry& e : entries) {
        if (!(e.attributes & platform::Directory)) continue;
        // Only the subfolders are filtered: a hidden folder on the way down to the opened one, or
        // the opened one itself, keeps its row.
        if ((e.attributes & platform::Hidden) && !m_showHidden) continue;
        subfolders.push_back(e.name);
    }
    SortStrings(subfolders);
    for (const std::string& name : subfolders) m_rows.push_back({name, AddBackslash(opened) + name, depth + 1, false});
}

// ---- FileListModel ----

bool FileListModel::setPath(std::string_view folder) {
    // A folder under no drive ("\\localhost\...", where the tool may have been started) is
    // listed as it is: the Logfile panel shows the work folder wherever it lies.
    const auto shown = folder.substr(0, 2) == "\\\\" && platform::isFolder(folder)
                           ? std::optional<std::string>(std::string(folder))
                           : openableFolder(folder);
    if (!shown) return false;
    const auto entries = platform::listFolder(*shown);
    if (!entries) return false;
    m_path = *shown;
    fill(*entries);
    return true;
}

void FileListModel::reread() {
    // A failed listing empties the names but leaves m_path, so the files show again at a later
    // reading once the folder is back.
    const auto entries = m_path.empty() ? std::nullopt : platform::listFolder(m_path);
    fill(entries.value_or(std::vector<platform::FolderEntry>{}));
}

void FileListModel::setPattern(std::string_view masks) {
    m_pattern = std::string(masks);
    reread();
}

void FileListModel::setShowHidden(bool show) {
    m_showHidden = show;
    reread();
}

void FileListModel::setExecutablesOnly(bool on) {
    m_executables = on;
    reread();
}

int FileListModel::rowOf(std::string_view name) const {
    const auto found = std::find(m_names.begin(), m_names.end(), name);
    return found == m_names.end() ? -1 : int(found - m_names.begin());
}

void FileListModel::fill(const std::vector<platform::FolderEntry>& entries) {
    m_names.clear();
    if (m_path.empty()) return;

    std::vector<std::string> masks;
    std::size_t i = 0;
    while (i <= m_pattern.size()) {
        // After the last mask find() gives npos, which min() turns into the size; i then becomes
        // size + 1 and ends the loop. "*.exe;*.com;" yields two masks, as the empty piece after
        // the last semicolon is dropped.
        const std::size_t j = std::min(m_pattern.find(';', i), m_pattern.size());
        std::string mask = trimSpaces(std::string_view(m_pattern).substr(i, j - i));
        if (!mask.empty()) masks.push_back(std::move(mask));
        i = j + 1;
    }

    for (const platform::FolderEntry& e : entries) {
        if (e.attributes & platform::Directory) continue;
        if (m_executables) {
            if ((e.attributes & platform::Hidden) || !platform::isExecutable(AddBackslash(m_path) + e.name)) continue;
        } else {
            if ((e.attributes & platform::Hidden) && !m_showHidden) continue;
            // With no masks at all, any_of() is false and no file is shown.
            const bool match = std::any_of(masks.begin(), masks.end(),
                                           [&](const std::string& m) { return platform::matchesMask(e.name, m); });
            if (!match) continue;
        }
        m_names.push_back(e.name);
    }
    SortStrings(m_names);
}

// ---- The lists together ----

void followDrive(DriveFollowers& lists) {
    // Read before the file list moves, as it is the way back. With files shown from "C:\DOCS" and
    // an unreadable "D:" chosen, the file list refuses, "C:" is chosen again, and the nested run
    // of this handler takes the lists to the current folder of C. The line after the fallback asks
    // for the chosen drive anew, so it does not try "D:".
    const std::string former = lists.filesPath().substr(0, 2);
    if (!lists.setFilesPath(lists.chosenDrive())) lists.chooseDrive(former);
    (void)lists.setFolderPath(lists.chosenDrive());  // a drive that cannot be read changes nothing
}

}  // namespace kavrel::ui_model
