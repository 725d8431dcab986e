// SPDX-License-Identifier: GPL-3.0-or-later
// Drive, folder and file lists over the platform layer: they speak drive letters and Windows-form
// paths ("C:\WINDOWS"), never host paths.
#pragma once

#include <QComboBox>
#include <QString>

#include <vector>

#include "platform/file_system.h"
#include "ui/keyed_list.h"
#include "ui_model/fs_lists.h"

namespace kavrel::ui {

// A drop-down list of the system's drives, in letter order, each entry "X: [host folder]". It starts
// on the drive of the process's current folder (the first drive when that lies under no drive).
class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget* parent = nullptr);

    // The chosen drive, "C:" (upper case); empty when the map is empty.
    QString drive() const;
    // Chooses the drive named by the first character of drive ("d", "D:", "D:\X"). False, and
    // nothing changes, for a letter that is not in the drive map. A drive that is not ready can be
    // chosen (the lists bound to it then fail). Raises changed() when the choice changes.
    bool setDrive(const QString& drive);
    // Re-reads the drive map, keeping the chosen drive when it is still there.
    void refresh();
    // What the closed list shows of the chosen drive: "X: [host folder]", the folder cut in its
    // middle ("X: [/home/…/drive-C]") where the whole entry does not fit the box, so that the ends
    // of two folders still tell them apart. The box's tip holds the whole folder.
    QString shownText() const;

signals:
    // The chosen drive changed, by the user or by setDrive().
    void changed();

protected:
    // The arrow keys of the closed list step to the next drive in their direction; when the
    // handler of changed() sends the list back (a drive that is not ready), the drive after that
    // one is tried, so that the arrows move past it. With none left the list stays.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onIndexChanged(int index);
    void updateTip();
    int m_last = -1;
};

// The opened folder, the folders above it (each indented one step more than its parent) and the
// folder's direct subfolders (one step further in). One entry is highlighted: the opened folder
// whenever a folder is opened; a double-click on an entry opens it. Hidden subfolders are shown
// only after setShowHidden(true). It starts on the process's current folder.
class FolderList : public KeyedList {
    Q_OBJECT
public:
    explicit FolderList(QWidget* parent = nullptr);

    // The opened folder, "C:\" at a root, else without trailing "\" ("C:\WINDOWS").
    QString path() const;
    // Opens a folder: "D:" (or "d:") opens drive D's current folder; "D:\X" or "D:\X\" that folder.
    // False, and nothing changes, for a drive not in the map or not ready, or a folder that is
    // missing or cannot be read.
    // Raises changed() when the opened folder is another one than before.
    bool setPath(const QString& path);
    // The path of the highlighted entry (the opened folder when nothing else is highlighted).
    QString highlightedPath() const;
    // The windows' key for the list (connected to keyDown): Enter opens the highlighted entry.
    void openOnEnter(int keyCode);
    // Re-reads the subfolders from the disk. When the opened folder is gone, the nearest folder
    // above it that still exists is opened (changed() is raised).
    void reread();

    void setShowHidden(bool show);

signals:
    // The opened folder changed (setPath, a double-click, or reread() after it vanished).
    void changed();

private:
    // Opened: the opened folder is highlighted (after every opening, so that what is highlighted
    // is what the lists beside show); Kept: the entry highlighted before, when it is still there.
    enum class Highlight { Opened, Kept };
    void fill(Highlight highlighted);
    ui_model::FolderListModel m_model;
};

// The files of one folder whose names match a ";"-separated list of masks ("*.exe;*.com"), in name
// order (letter case ignored, then exact bytes), hidden files only after setShowHidden(true); or,
// in executables mode, the regular files the user may execute, hidden ones left out, masks not
// used. At most one entry is selected. It starts on the process's current folder.
class FileList : public KeyedList {
    Q_OBJECT
public:
    explicit FileList(QWidget* parent = nullptr);

    // The folder shown, written as FolderList::path() writes it.
    QString path() const;
    // Shows a folder: "D:" shows drive D's current folder; a folder under no drive is taken in its
    // "\\localhost\..." form. False, and nothing changes, for a drive not in the map or not ready,
    // or a folder that is missing or cannot be read. Nothing is selected afterwards.
    bool setPath(const QString& path);
    // Reads the folder again; the selected name stays selected when it is still there.
    void reread();

    QString pattern() const { return QString::fromStdString(m_model.pattern()); }
    void setPattern(const QString& masks);  // default "*.*"; re-reads
    void setShowHidden(bool show);          // re-reads
    void setExecutablesOnly(bool on);       // re-reads

    // The selected entry's name (empty for none); its position is selectedIndex().
    QString selectedName() const;

signals:
    // An entry was double-clicked.
    void entryDoubleClicked();

private:
    void fill();
    ui_model::FileListModel m_model;
};

// The drive list's handler in the windows: the file list and then the folder list go to the chosen
// drive's current folder. A drive whose folder cannot be listed sends the drive list back to the
// drive of the file list's folder (which runs the handler again for that drive). No message.
void followDrive(DriveList& drives, FolderList& folders, FileList& files);

}  // namespace kavrel::ui
