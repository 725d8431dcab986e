// SPDX-License-Identifier: GPL-3.0-or-later
// The undo dialog: one row per entry of the plan, a tick for each that can be carried out.
#include "ui/undo_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/app_state.h"
#include "core/snapshot_set.h"
#include "ops/operations.h"
#include "platform/drives.h"
#include "platform/single_instance.h"
#include "ui/change_viewer.h"

namespace kavrel::ui {
namespace {

using Action = UndoItem::Action;

// Title of the message boxes and the progress window, and the first part of the dialog's own
// title.
constexpr const char* kTitle = "Undo Setup";

QString qs(const std::string& s) { return QString::fromStdString(s); }

QString actionText(Action a) {
    switch (a) {
    case Action::Remove: return QStringLiteral("Remove");
    case Action::RemoveFolder: return QStringLiteral("Remove folder");
    case Action::Restore: return QStringLiteral("Restore");
    case Action::CannotUndo: return QStringLiteral("Cannot undo");
    default: return QStringLiteral("Left alone");
    }
}

// Tells whether path is the selected entry itself or lies below it. The backslash added before the
// prefix test keeps neighbours apart: "C:\App\" is trimmed to "C:\App", which matches
// "C:\App\a.txt" but not "C:\Apple\a.txt". Letter case counts.
bool under(const std::string& path, const std::string& selected) {
    std::string folder = selected;
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return path == folder || path.rfind(folder + "\\", 0) == 0;
}

// Lowers A to Z only, so the bytes of non-ASCII letters stay as they are and the result does not
// depend on the locale.
std::string lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

// Gives the log's file name without ".log", or an empty string when the log does not lie directly
// in the working folder. With the working folder "C:\Work", "c:\work\Setup.log" gives "Setup",
// while "C:\Work\Old\Setup.log" gives nothing.
std::string UndoDialog::undoName(const AppState& state, const std::string& logPath) {
    const auto log = platform::fullPath(logPath);
    const auto work = platform::fullPath(state.WorkFolder);
    if (!log || !work) return {};
    const std::size_t cut = log->rfind('\\');
    // The part up to cut + 1 keeps its trailing backslash, so it is compared with the folder in
    // the same form.
    if (cut == std::string::npos || lowered(log->substr(0, cut + 1)) != lowered(AddBackslash(*work))) return {};
    const std::string file = log->substr(cut + 1);
    // A file called just ".log" is refused too: its name would be empty, which callers read as
    // failure.
    if (file.size() <= 4 || file.compare(file.size() - 4, 4, ".log") != 0) return {};
    return file.substr(0, file.size() - 4);
}

// Checks first and builds the dialog last, so a refusal costs one message and returns null. The
// dialog is shown without waiting for an answer and is deleted once it closes: a caller must not
// delete it or use the pointer after that.
UndoDialog* UndoDialog::open(const AppState& state, const std::string& logPath,
                             const std::vector<std::string>& selected, UserPrompts& prompts, QWidget* parent) {
    const std::string name = undoName(state, logPath);
    // An empty why means that nothing stands in the way; OperationBlocker is asked only for a
    // valid name.
    std::string why = name.empty() ? logPath + " is no log of the working folder " + AddBackslash(state.WorkFolder) +
                                         ": only such a log can be undone."
                                   : OperationBlocker(state);
    UndoPlanResult planned;
    if (why.empty()) {
        planned = PlanUndo(state, name);
        if (!planned.ok) why = planned.error;
    }
    if (!why.empty()) {
        prompts.message(why, kTitle, Buttons::Ok, Icon::Warning);
        return nullptr;
    }
    auto* dialog = new UndoDialog(state, name, std::move(planned), selected, prompts, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

UndoDialog::UndoDialog(const AppState& state, std::string name, UndoPlanResult planned,
                       const std::vector<std::string>& selected, UserPrompts& prompts, QWidget* parent)
    : QDialog(parent), m_state(state), m_name(std::move(name)), m_planned(std::move(planned)), m_prompts(prompts) {
    setObjectName(QStringLiteral("UndoDialog"));
    // The parameters name and planned have been moved from by now, so the body reads m_name and
    // m_planned.
    setWindowTitle(qs(std::string(kTitle) + " - " + UndoLogName(m_name)));
    auto* layout = new QVBoxLayout(this);
    const UndoCounts c = m_planned.plan.counts();
    auto* summary = new QLabel(QStringLiteral("Ticked entries are carried out; what is removed is moved into %1. %2")
                                   .arg(qs(AddBackslash(state.WorkFolder) + UndoFolderName(m_name)))
                                   .arg(qs(UndoCountsLine(c))),
                               this);
    summary->setWordWrap(true);
    layout->addWidget(summary);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("Undo_List"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("What"), QStringLiteral("Entry"), QStringLiteral("Why")});
    for (const UndoItem& item : m_planned.plan.items) {
        auto* row = new QTreeWidgetItem(m_list);
        row->setText(0, actionText(item.action));
        const auto host = platform::hostPath(item.path);
        row->setText(1, qs(item.path));
        row->setToolTip(1, qs(host ? *host : item.path));
        row->setText(2,
                     qs(item.notInLog ? "not named in the log" + (item.why.empty() ? "" : "; " + item.why) : item.why));
        // The plain path is kept beside the shown text; leftOut reads it back from this role.
        row->setData(1, Qt::UserRole, qs(item.path));
        const bool doable =
            item.action == Action::Remove || item.action == Action::RemoveFolder || item.action == Action::Restore;
        if (doable) {
            // Without a selection every entry that can be carried out starts ticked; otherwise
            // only those at or below a selected path do.
            const bool wanted = selected.empty() || std::any_of(selected.begin(), selected.end(),
                                                                [&](const auto& s) { return under(item.path, s); });
            row->setCheckState(0, wanted ? Qt::Checked : Qt::Unchecked);
        } else {
            // Clearing this flag is also what makes leftOut pass over the row, which has no tick
            // to read.
            row->setFlags(row->flags() & ~Qt::ItemIsUserCheckable);
            row->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
        }
    }
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_undo = new QPushButton(QStringLiteral("&Undo"), this);
    m_undo->setObjectName(QStringLiteral("Btn_UndoApply"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("Btn_UndoCancel"));
    buttons->addWidget(m_undo);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_undo, &QPushButton::clicked, this, [this] { (void)apply(); });  // apply says its outcome itself
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(760, 420);
}

// Collects the paths the user unticked. With a ticked Remove, an unticked Restore and a "Left
// alone" row, only the Restore path is returned.
std::set<std::string> UndoDialog::leftOut() const {
    std::set<std::string> out;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_list->topLevelItem(i);
        if ((row->flags() & Qt::ItemIsUserCheckable) && row->checkState(0) != Qt::Checked)
            out.insert(row->data(1, Qt::UserRole).toString().toStdString());
    }
    return out;
}

// Runs the undo, reports how it ended and closes the dialog. When the folder is busy it returns
// early and leaves the dialog open, so the user can try again with the same ticks.
UndoApplyResult UndoDialog::apply() {
    UndoApplyResult result;
    // A named local, so it lives until the function returns, through the closing message as well.
    const platform::FolderLock lock(m_state.WorkFolder);
    if (lock.busy()) {
        result.error = "Another operation runs in " + AddBackslash(m_state.WorkFolder) + ".";
        m_prompts.message(result.error, kTitle, Buttons::Ok, Icon::Warning);
        return result;
    }
    // The range of 0 to 1 is only a start; the callback sets the real number of steps.
    QProgressDialog progress(QStringLiteral("Undoing the setup..."), QStringLiteral("Stop"), 0, 1, this);
    progress.setObjectName(QStringLiteral("UndoProgress"));
    progress.setWindowTitle(QString::fromLatin1(kTitle));
    progress.setWindowModality(Qt::WindowModal);
    // Shows the window at once instead of after Qt's default delay.
    progress.setMinimumDuration(0);
    result = ApplyUndo(m_state, m_name, leftOut(), [&](std::size_t step, std::size_t count, const std::string& path) {
        progress.setMaximum(static_cast<int>(count));
        progress.setValue(static_cast<int>(step));
        progress.setLabelText(qs(path));
        // Paints the new label and delivers a click on Stop before wasCanceled is asked; returning
        // false asks for the stop.
        QApplication::processEvents();
        return !progress.wasCanceled();
    });
    progress.reset();
    std::string text;
    if (!result.ok) {
        text = result.error;
    } else if (result.stopped) {
        text = "Stopped. Undo again to finish it, or redo (kavrel-cli redo " + m_name + ") to reverse it.";
    } else {
        std::size_t done = 0;
        std::string failed;
        for (const UndoStep& s : result.steps) {
            if (s.done) {
                // The limit is tested before adding, so the last reason may run past 2000
                // characters. Later failures are not listed, but still count in the total: 3 done
                // of 5 steps reads "3 of 5".
                ++done;
            } else if (failed.size() < 2000) {
                // The carriage return starts a new line in the message box.
                failed += "\r" + s.item.path + ": " + s.why;
            }
        }
        text = "Undone: " + std::to_string(done) + " of " + std::to_string(result.steps.size()) +
               " steps; what was removed is in " + AddBackslash(m_state.WorkFolder) + UndoFolderName(m_name) + "." +
               (failed.empty() ? "" : "\rNot done:" + failed);
    }
    m_prompts.message(text, kTitle, Buttons::Ok, result.complete() ? Icon::Information : Icon::Warning);
    // Comes last because closing also schedules the dialog's deletion; result is a local and can
    // still be returned.
    accept();
    return result;
}

// The handler holds state and prompts by reference, so both must outlive every use of it. The
// viewer becomes the dialog's parent.
void InstallUndoHandler(const AppState& state, UserPrompts& prompts) {
    ChangeViewer::setUndoHandler(
        [&state, &prompts](ChangeViewer& viewer, const std::string& logPath, const std::vector<std::string>& selected) {
            UndoDialog::open(state, logPath, selected, prompts, &viewer);
        });
}

}  // namespace kavrel::ui
