// SPDX-License-Identifier: GPL-3.0-or-later
// The include/exclude files dialog "Include/exclude files": the watched text files (half 0) and
// the ignored folders and files (half 1), each chosen by browsing drives, folders and files.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "core/interfaces.h"

class QCheckBox;
class QPushButton;

namespace kavrel {
struct AppState;
namespace platform {
class SettingsStore;
}
}  // namespace kavrel

namespace kavrel::ui {

class DriveList;
class FileList;
class FolderList;
class SortedList;

// Loaded from the state when it is made. OK replaces the three file lists in the state and the
// store (Accepted); Cancel, Esc and the close box store nothing (Rejected). Controls carry their
// names as object names, arrays with their index ("Add_Drive_0", "File_List_1", "EntireDir").
class FilesDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Include/exclude files";

    FilesDialog(AppState& state, platform::SettingsStore& store, UserPrompts& prompts, QWidget* parent = nullptr);
    ~FilesDialog() override;

    DriveList* addDrive(int half) const { return m_halves[half].drive; }
    FolderList* addDir(int half) const { return m_halves[half].dir; }
    FileList* addFile(int half) const { return m_halves[half].file; }
    QPushButton* addButton(int half) const { return m_halves[half].add; }
    QPushButton* removeButton(int half) const { return m_halves[half].remove; }
    SortedList* fileList(int half) const { return m_halves[half].list; }
    QCheckBox* entireDir() const { return m_entireDir; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* noiseButton() const { return m_noise; }
    // "New file..." of the watched half: a file the setup will create.
    QPushButton* newFileButton() const { return m_newFile; }
    // The mark of a watched entry that need not exist at Before Setup.
    static constexpr const char* kNewMark = "watched before it exists";

    // The handlers, as the controls' events run them, for half 0 or 1.
    void driveChange(int half);
    void add(int half);
    void remove(int half);
    void ok();
    // "Add usual noise": the noise list of kavrel-cli ignore add --noise, on the watched drives,
    // into the ignore list (an entry there already is not added twice); what lies on no watched
    // drive is said.
    void addNoise();
    // "New file...": asks for a file that need not exist yet, in the folder the watched half shows
    // (or below it, or anywhere by its whole path), and puts it in the watched list, marked, as
    // kavrel-cli watch add --new does; what that refuses is said.
    void addNewFile();

protected:
    // Every way of closing: the size is kept for the next opening.
    void done(int result) override;

private:
    struct Half {
        DriveList* drive = nullptr;
        FolderList* dir = nullptr;
        FileList* file = nullptr;
        QPushButton* add = nullptr;
        QPushButton* remove = nullptr;
        SortedList* list = nullptr;
    };

    void buildHalf(int half, QWidget* frame);
    void load();

    AppState& m_state;
    platform::SettingsStore& m_store;
    UserPrompts& m_prompts;
    Half m_halves[2];
    QCheckBox* m_entireDir = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_noise = nullptr;
    QPushButton* m_newFile = nullptr;
    // The watched entries that need not exist (NewFiles), whether in the list or not: those that
    // are not watched at OK are dropped.
    std::vector<std::string> m_newFiles;
};

}  // namespace kavrel::ui
