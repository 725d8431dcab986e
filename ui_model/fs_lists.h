// SPDX-License-Identifier: GPL-3.0-or-later
// What the drive, folder and file lists of the windows show, without a toolkit: they speak drive
// letters and Windows-form paths ("C:\WINDOWS") over the platform layer, never host paths. A front
// end's list control draws a model's rows and reports the user's choices back to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace kavrel::ui_model {

// The absolute folder a list is asked to show, in the lists' form: "C:\" at a root, else
// "C:\A\B" (no trailing "\", "." and ".." resolved). "C:" is drive C's current folder and "C:rest"
// is rest below it. nullopt for anything that does not start with a drive letter and a colon, or a
// drive that is not in the map.
std::optional<std::string> resolveFolder(std::string_view text);
// The folder when its drive is ready and it is a folder there.
std::optional<std::string> openableFolder(std::string_view text);
// Where the lists start: the process's current folder; under no drive, the current folder of the
// first ready drive; empty when there is none.
std::string startFolder();

// The drive letter that the first character of text names, upper case; 0 when it is no ASCII
// letter or text is empty.
char driveLetterOf(std::string_view text);

// One entry of a drive list: the letter, and "X: [host folder]".
struct DriveEntry {
    char letter = 0;
    std::string text;
    std::string host;
};
// The system's drives in letter order.
std::vector<DriveEntry> driveEntries();
// The position of the drive that the lists start on (the drive of the process's current folder),
// -1 when that lies under no drive of entries.
int startDriveIndex(const std::vector<DriveEntry>& entries);

// One row of a folder list: the root, each folder down to the opened one (each one step deeper
// than its parent), then the opened folder's direct subfolders in name order, one step further in.
struct FolderRow {
    std::string text;  // "C:\" for the root, else the folder's own name
    std::string path;  // the folder the row opens
    int depth = 0;
    bool open = false;  // the root and the folders down to the opened one
};

class FolderListModel {
public:
    enum class Opened { Refused, Same, Moved };

    // The opened folder, "C:\" at a root, else without trailing "\"; empty before the first opening.
    const std::string& path() const { return m_path; }
    // Opens a folder: "D:" (or "d:") opens drive D's current folder; "D:\X" or "D:\X\" that folder.
    // Refused, and nothing changes, for a drive not in the map or not ready, or a folder that is
    // missing or cannot be read. Same or Moved: the rows are read again either way.
    Opened open(std::string_view folder);
    // Reads the subfolders again. When the opened folder is gone, the nearest folder above it that
    // still exists is opened: true then.
    bool reread();
    bool showHidden() const { return m_showHidden; }
    // Hidden subfolders shown or not; takes effect at the next reading.
    void setShowHidden(bool show) { m_showHidden = show; }

    const std::vector<FolderRow>& rows() const { return m_rows; }
    // The row of the opened folder, -1 when there are no rows.
    int openedRow() const { return m_openedRow; }
    // The row that opens path, -1 for none.
    int rowOf(std::string_view path) const;

private:
    void fill(const std::vector<platform::FolderEntry>& entries);
    std::string m_path;
    bool m_showHidden = false;
    std::vector<FolderRow> m_rows;
    int m_openedRow = -1;
};

// The files of one folder whose names match a ";"-separated list of masks ("*.exe;*.com"), in name
// order (letter case ignored, then exact bytes), hidden files only when asked for; or, in
// executables mode, the regular files the user may execute, hidden ones left out, masks not used.
class FileListModel {
public:
    // The folder shown, written as FolderListModel::path() writes it.
    const std::string& path() const { return m_path; }
    // Shows a folder: "D:" shows drive D's current folder; a folder under no drive is taken in its
    // "\\localhost\..." form. False, and nothing changes, for a drive not in the map or not ready,
    // or a folder that is missing or cannot be read.
    bool setPath(std::string_view folder);
    // Reads the folder again; one that has gone, or can no longer be read, shows no files.
    void reread();

    const std::string& pattern() const { return m_pattern; }
    void setPattern(std::string_view masks);  // default "*.*"; re-reads
    void setShowHidden(bool show);            // re-reads
    void setExecutablesOnly(bool on);         // re-reads

    const std::vector<std::string>& names() const { return m_names; }
    // The position of the name, exactly as written; -1 when it is not shown.
    int rowOf(std::string_view name) const;

private:
    void fill(const std::vector<platform::FolderEntry>& entries);
    std::string m_path;
    std::string m_pattern = "*.*";
    bool m_showHidden = false;
    bool m_executables = false;
    std::vector<std::string> m_names;
};

// The drive, folder and file lists of one place of a window (the Run panel, a half of the
// include/exclude dialog), as the drive list's handler needs them.
class DriveFollowers {
public:
    virtual ~DriveFollowers() = default;
    // The drive chosen in the drive list, "C:"; empty when there is none.
    virtual std::string chosenDrive() const = 0;
    // Chooses a drive in the drive list, which raises its change once more.
    virtual void chooseDrive(const std::string& drive) = 0;
    // The folder the file list shows.
    virtual std::string filesPath() const = 0;
    virtual bool setFilesPath(const std::string& folder) = 0;
    virtual bool setFolderPath(const std::string& folder) = 0;
};

// The drive list's handler in the windows: the file list and then the folder list go to the chosen
// drive's current folder. A drive whose folder cannot be listed sends the drive list back to the
// drive of the file list's folder (which runs the handler again for that drive). No message.
void followDrive(DriveFollowers& lists);

}  // namespace kavrel::ui_model
