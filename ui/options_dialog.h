// SPDX-License-Identifier: GPL-3.0-or-later
// The options dialog "Kavrel options": the drive bindings, the options of the listing
// (HiddenFolders, ListCreatedContents, Attributes, SkipIgnored, Threads) that the configuration dialog does not
// hold, and Record.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "core/interfaces.h"
#include "ui_model/options_rules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kavrel {
struct AppState;
namespace platform {
class SettingsStore;
}
}  // namespace kavrel

namespace kavrel::ui {

// Loaded from the state and the drive map when it is made. The bindings are changed in the dialog
// only; OK stores them and the options through the engine's functions that kavrel-cli drive and
// set use (the same checks, the same texts), says what the change means, asks whether to keep the
// snapshot set when the change makes it describe other folders than the drives now have, and
// closes (Accepted). Cancel, Esc and the close box change nothing (Rejected). Controls carry their
// names as object names ("Drive_Table", "Chk_Hidden", ...).
class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Kavrel options";
    // The columns of the drive table.
    enum Column { LetterColumn, FolderColumn, StateColumn, WatchedColumn };

    OptionsDialog(AppState& state, platform::SettingsStore& store, UserPrompts& prompts, OperationListener& listener,
                  QWidget* parent = nullptr);
    ~OptionsDialog() override;

    QTableWidget* driveTable() const { return m_table; }
    QComboBox* letterBox() const { return m_letter; }
    QPushButton* addBindingButton() const { return m_add; }
    QPushButton* removeBindingButton() const { return m_remove; }
    QCheckBox* hiddenBox() const { return m_hidden; }
    QCheckBox* createdContentsBox() const { return m_createdContents; }
    QCheckBox* attributesBox() const { return m_attributes; }
    QCheckBox* skipIgnoredBox() const { return m_skipIgnored; }
    QLineEdit* threadsBox() const { return m_threads; }
    QCheckBox* recordBox() const { return m_record; }
    // Why recording cannot be had here, in one line; empty when it can.
    QLabel* recordNote() const { return m_recordNote; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Asks for the host folder of a drive; an empty text when the user chose none. A folder
    // chooser by default; tests put their own.
    std::function<QString(char letter)> chooseFolder;

    // The handlers, as the controls' events run them. addBinding binds the letter of the letter
    // box to a chosen folder; bind() does it for a given folder (refused with the message of
    // kavrel-cli drive set). False when nothing changed.
    void addBinding();
    bool bind(char letter, const QString& hostFolder);
    void removeBinding();
    void ok();

private:
    void load();
    void showBindings();
    void fillLetters();
    AppState& m_state;
    platform::SettingsStore& m_store;
    UserPrompts& m_prompts;
    OperationListener& m_listener;
    std::vector<ui_model::DriveBinding> m_stored;    // as loaded
    std::vector<ui_model::DriveBinding> m_bindings;  // as the dialog has them, in letter order

    QTableWidget* m_table = nullptr;
    QComboBox* m_letter = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QCheckBox* m_hidden = nullptr;
    QCheckBox* m_createdContents = nullptr;
    QCheckBox* m_attributes = nullptr;
    QCheckBox* m_skipIgnored = nullptr;
    QLineEdit* m_threads = nullptr;
    QCheckBox* m_record = nullptr;
    QLabel* m_recordNote = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace kavrel::ui
