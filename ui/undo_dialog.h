// SPDX-License-Identifier: GPL-3.0-or-later
// "Undo...": the plan of taking a log's setup back, with the entries to leave out chosen, carried
// out with a progress window through the same engine code as kavrel-cli undo.
#pragma once

#include <QDialog>

#include <set>
#include <string>
#include <vector>

#include "core/interfaces.h"
#include "ops/undo.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace kavrel {
struct AppState;
}

namespace kavrel::ui {

class UndoDialog : public QDialog {
    Q_OBJECT
public:
    // The name of the undo for a log (absolute Windows form) of the work folder ("Z:\app.log" ->
    // "app"); empty when it is no log of the work folder, which alone can be undone.
    static std::string undoName(const AppState& state, const std::string& logPath);

    // Plans the undo of the log at logPath and shows it; nullptr when it cannot be planned, the
    // reason said through prompts. With selected entries, only they (and what they hold) start
    // ticked.
    static UndoDialog* open(const AppState& state, const std::string& logPath, const std::vector<std::string>& selected,
                            UserPrompts& prompts, QWidget* parent = nullptr);

    UndoDialog(const AppState& state, std::string name, UndoPlanResult planned,
               const std::vector<std::string>& selected, UserPrompts& prompts, QWidget* parent = nullptr);

    QTreeWidget* list() const { return m_list; }
    QPushButton* btnUndo() const { return m_undo; }
    QPushButton* btnCancel() const { return m_cancel; }

    // The paths of the plan's entries that are not ticked.
    std::set<std::string> leftOut() const;
    // Carries out what is ticked with a progress window (its Stop stops before the next step), says
    // the outcome and closes.
    UndoApplyResult apply();

private:
    const AppState& m_state;
    std::string m_name;
    UndoPlanResult m_planned;
    UserPrompts& m_prompts;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_undo = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Makes the change viewer's "Undo..." open the dialog for the logs of the state's work folder.
void InstallUndoHandler(const AppState& state, UserPrompts& prompts);

}  // namespace kavrel::ui
