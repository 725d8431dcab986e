// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration dialog "Kavrel configuration": watched drives, run drive, editor, keep flag,
// and the way to the include/exclude files dialog.
#pragma once

#include <QDialog>

#include "core/interfaces.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kavrel {
struct AppState;
namespace platform {
class SettingsStore;
}
}  // namespace kavrel

namespace kavrel::ui {

class DriveList;
class FilesDialog;
class SortedList;

// Loaded from the state when it is made; OK writes the four options to the state and the store,
// keeps or deletes the snapshot set and tells the listener whether it is complete, then hides the dialog (Accepted).
// Cancel, Esc and the close box store nothing (Rejected). Controls carry their names as object
// names ("Drive_Disp", "Btn_OK", ...).
class ConfigDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Kavrel configuration";

    ConfigDialog(AppState& state, platform::SettingsStore& store, UserPrompts& prompts, OperationListener& listener,
                 QWidget* parent = nullptr);
    ~ConfigDialog() override;

    SortedList* driveDisp() const { return m_driveDisp; }
    SortedList* driveList() const { return m_driveList; }
    QPushButton* addDriveButton() const { return m_addDrive; }
    QPushButton* removeDriveButton() const { return m_removeDrive; }
    QPushButton* includeExcludeButton() const { return m_includeExclude; }
    QCheckBox* keepBox() const { return m_keep; }
    QComboBox* runDriveBox() const { return m_runDrive; }
    QLineEdit* editorBox() const { return m_editor; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The hidden drive list that the available drives are read from.
    DriveList* drive1() const { return m_drive1; }
    // The include/exclude files dialog while it is open, else nullptr.
    FilesDialog* filesDialog() const { return m_files; }

    // The handlers, as the controls' events run them.
    void addDrive();
    void removeDrive();
    void ok();
    void openFiles();

protected:
    // Every way of closing: the size is kept for the next opening.
    void done(int result) override;

private:
    void load();

    AppState& m_state;
    platform::SettingsStore& m_store;
    UserPrompts& m_prompts;
    OperationListener& m_listener;

    SortedList* m_driveDisp;
    SortedList* m_driveList;
    QPushButton* m_addDrive;
    QPushButton* m_removeDrive;
    QPushButton* m_includeExclude;
    QCheckBox* m_keep;
    QComboBox* m_runDrive;
    QLineEdit* m_editor;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    DriveList* m_drive1;
    FilesDialog* m_files = nullptr;
};

}  // namespace kavrel::ui
