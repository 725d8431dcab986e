// SPDX-License-Identifier: GPL-3.0-or-later
// The options dialog.
#include "ui/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

#include "core/app_state.h"
#include "core/drive_bindings.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "platform/settings_store.h"
#include "ui/dialog_support.h"
#include "ui/keyed_list.h"
#include "ui/twips.h"
#include "ui_model/options_rules.h"

namespace kavrel::ui {

namespace {

// Delete in the table removes the selected binding; the first arrow selects a row, as in the
// windows' lists.
class DeleteRemoves : public QObject {
public:
    // The filter is made a child of the table, so the table deletes it, and the code that installs
    // it keeps no pointer to it.
    DeleteRemoves(QTableWidget* table, std::function<void()> remove)
        : QObject(table), m_table(table), m_remove(std::move(remove)) {}

protected:
    // Key presses alone are examined, and everything else goes straight to the base class.
    // Returning true swallows the key, so the table's own handling of it never runs.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        // The removal runs before the selection is read below, so the rest of the filter sees the
        // table as the removal left it. Delete is not swallowed here.
        if (key->key() == Qt::Key_Delete) m_remove();
        // A table can keep a current row while nothing is selected, so the row counts only when
        // there is a selection; otherwise -1 stands for none.
        const int selected = m_table->selectedItems().isEmpty() ? -1 : m_table->currentRow();
        if (selectOnFirstMove(*m_table, m_table->rowCount(), selected, *key)) return true;
        return QObject::eventFilter(watched, event);
    }

private:
    QTableWidget* m_table;

private:
    std::function<void()> m_remove;
};

}  // namespace

// Keeps references to the state, the store, the prompts and the listener, so all four must outlive
// the dialog. The controls are built first, then wired, then filled by load(), which writes to
// nearly all of them.
OptionsDialog::OptionsDialog(AppState& state, platform::SettingsStore& store, UserPrompts& prompts,
                             OperationListener& listener, QWidget* parent)
    : QDialog(parent, fixedDialogFlags()), m_state(state), m_store(store), m_prompts(prompts), m_listener(listener) {
    setObjectName(QStringLiteral("Options"));
    setWindowTitle(QString::fromLatin1(kCaption));
    setFont(kavrelFont());
    // Positions and sizes are in twips. The width is a frame of 5895 with a margin of 120 on both
    // sides: 120 + 5895 + 120 = 6135. A change to a frame's height means moving the frames and
    // buttons below it and adjusting the 6000.
    setFixedClientTwips(this, 6135, 6000);

    QGroupBox* frame1 = frame(this, QStringLiteral("Drives..."), "Frame1", 120, 120, 5895, 2175);
    m_table = new QTableWidget(0, 4, frame1);
    m_table->setObjectName(QStringLiteral("Drive_Table"));
    // The captions must stand in the order of the Column enum, because the resize modes below and
    // the tooltips in showBindings() address columns by it.
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Drive"), QStringLiteral("Folder"), QStringLiteral("State"), QStringLiteral("Watched")});
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are for display: an edit in place would change the text but not m_bindings, which is
    // what ok() hands over.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab then leaves the table for the next control instead of walking through its cells.
    m_table->setTabKeyNavigation(false);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
    QHeaderView* header = m_table->horizontalHeader();
    // The folder column takes whatever width the other three leave; a path still too long is
    // elided in the middle, so its beginning and end stay visible.
    header->setSectionResizeMode(FolderColumn, QHeaderView::Stretch);
    for (int column : {LetterColumn, StateColumn, WatchedColumn})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    placeTwips(m_table, 120, 300, 4455, 1695);
    m_letter = new QComboBox(frame1);
    m_letter->setObjectName(QStringLiteral("Cbo_Letter"));
    m_letter->setToolTip(QStringLiteral("The letter that Add... binds"));
    placeTwips(m_letter, 4680, 300, 1095, 288);
    m_add = commandButton(frame1, QStringLiteral("&Add..."), "Btn_Add_Binding", 4680, 660, 1095, 312);
    m_add->setToolTip(QStringLiteral("Bind the letter to a folder"));
    m_remove = commandButton(frame1, QStringLiteral("&Remove"), "Btn_Remove_Binding", 4680, 1020, 1095, 312);

    QGroupBox* frame2 = frame(this, QStringLiteral("What the listing sees..."), "Frame2", 120, 2400, 5895, 1935);
    auto checkBox = [](QWidget* parent, const QString& caption, const char* name, double top) {
        auto* box = new QCheckBox(caption, parent);
        box->setObjectName(QString::fromLatin1(name));
        placeTwips(box, 120, top, 5655, 255);
        return box;
    };
    // The ampersand marks the full stop as the shortcut key, so the caption reads "begin with ."
    // and Alt+. toggles the box.
    m_hidden = checkBox(frame2, QStringLiteral("Enter folders whose names begin with &."), "Chk_Hidden", 300);
    m_createdContents =
        checkBox(frame2, QStringLiteral("&List the files of created folders"), "Chk_CreatedContents", 600);
    m_attributes =
        checkBox(frame2, QStringLiteral("Record &permissions, owners and link targets"), "Chk_Attributes", 900);
    m_attributes->setToolTip(QStringLiteral("Options/Attributes: a record of them beside each disk image"));
    m_skipIgnored =
        checkBox(frame2, QStringLiteral("Leave &ignored folders out of the listing"), "Chk_SkipIgnored", 1200);
    m_skipIgnored->setToolTip(
        QStringLiteral("Options/SkipIgnored: the folders of the ignore list are neither read nor entered"));
    QLabel* threadsLabel =
        label(frame2, QStringLiteral("&Threads (empty: one per core):"), "Label1", 120, 1545, 2532, 252);
    m_threads = new QLineEdit(frame2);
    m_threads->setObjectName(QStringLiteral("Txt_Threads"));
    // A label cannot take the focus itself; as its buddy, the edit field gets it on Alt+T.
    threadsLabel->setBuddy(m_threads);
    placeTwips(m_threads, 2760, 1500, 732, 312);

    QGroupBox* frame3 = frame(this, QStringLiteral("While the setup runs..."), "Frame3", 120, 4440, 5895, 975);
    m_record = checkBox(frame3, QStringLiteral("Record the setup as it &happens (needs root)"), "Chk_Record", 300);
    m_record->setToolTip(QStringLiteral("Options/Record: who made each change, and what came and went"));
    // The box stays usable: the setting may be made for a later run as root.
    m_recordNote = label(frame3, qs(ui_model::recordingUnavailable()), "Label_Record", 120, 600, 5655, 255);
    m_recordNote->setToolTip(m_recordNote->text());

    m_ok = commandButton(this, QStringLiteral("OK"), "Btn_OK", 3720, 5550, 1092, 312);
    m_cancel = commandButton(this, QStringLiteral("Cancel"), "Btn_Cancel", 4920, 5550, 1092, 312);

    // Sets the keyboard order explicitly, so a new control has to be added here at its place in
    // the layout.
    chainTabOrder({m_table, m_letter, m_add, m_remove, m_hidden, m_createdContents, m_attributes, m_skipIgnored,
                   m_threads, m_record, m_ok, m_cancel});

    // A default that can be replaced after construction, since addBinding() calls through the
    // member each time. Qt returns an empty string when the user cancels.
    chooseFolder = [this](char letter) {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Folder of drive %1:").arg(QChar(letter)),
                                                 QDir::homePath());
    };
    connect(m_add, &QPushButton::clicked, this, &OptionsDialog::addBinding);
    connect(m_remove, &QPushButton::clicked, this, &OptionsDialog::removeBinding);
    m_table->installEventFilter(new DeleteRemoves(m_table, [this] { removeBinding(); }));
    connect(m_ok, &QPushButton::clicked, this, &OptionsDialog::ok);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);  // Esc rejects too

    narrowCaptionsToFit(this);
    load();
    centreOnScreen(this);
    centreWhenFirstShown(this);
    m_table->setFocus();
}

OptionsDialog::~OptionsDialog() = default;

void OptionsDialog::load() {
    m_stored = ui_model::loadBindings(m_state, m_store);
    // m_stored stays as loaded while the dialog edits m_bindings; ok() passes both, the state
    // before and the state wanted.
    m_bindings = m_stored;
    showBindings();
    // Where the drives are the system's own, nothing binds them.
    const bool bound = platform::drivesAreBound();
    for (QWidget* w : std::initializer_list<QWidget*>{m_letter, m_add, m_remove}) w->setEnabled(bound);

    // The box is worded the other way round from the setting: SkipDotFolders true shows as
    // unchecked.
    m_hidden->setChecked(!m_state.SkipDotFolders);
    m_createdContents->setChecked(m_state.ListCreatedContents == 1);
    m_threads->setText(qs(m_state.Threads));
    m_attributes->setChecked(m_state.Attributes == 1);
    m_skipIgnored->setChecked(m_state.SkipIgnored == 1);
    m_record->setChecked(m_state.Record == 1);
}

// Rebuilds the table so that row i shows m_bindings[i]; bind() and removeBinding() rely on that
// match. Call it after every change to m_bindings.
void OptionsDialog::showBindings() {
    const int selected = m_table->currentRow();
    m_table->setRowCount(int(m_bindings.size()));
    for (int row = 0; row < int(m_bindings.size()); ++row) {
        const ui_model::DriveBinding& b = m_bindings[std::size_t(row)];
        const QString folder = qs(b.folder);
        // Tested at each rebuild only, so a folder that becomes ready while the dialog stands open
        // shows it after the next change.
        QString status = platform::hostFolderReady(b.folder) ? QStringLiteral("ready") : QStringLiteral("not ready");
        const QString texts[] = {QString(QChar(b.letter)) + QLatin1Char(':'), folder, status,
                                 WatchesDrive(m_state, b.letter) ? QStringLiteral("watched") : QString()};
        for (int column = 0; column < 4; ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            // The whole folder, however narrow the column.
            item->setToolTip(column == FolderColumn && b.byDefault
                                 ? folder + QStringLiteral(" (the default while no drive is bound)")
                                 : folder);
            // The table takes ownership of the item and deletes the one it replaces.
            m_table->setItem(row, column, item);
        }
    }
    // The selection is kept by row number, not by binding. With row 2 selected and two rows left,
    // 2 < 2 fails and nothing is selected here.
    if (selected >= 0 && selected < m_table->rowCount()) m_table->selectRow(selected);
    fillLetters();
}

void OptionsDialog::fillLetters() {
    // Every letter; the first one not bound is offered first.
    const QString kept = m_letter->currentText();
    m_letter->clear();
    int firstFree = -1;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        m_letter->addItem(QString(QChar(letter)) + QLatin1Char(':'));
        const bool bound = std::any_of(m_bindings.begin(), m_bindings.end(),
                                       [&](const ui_model::DriveBinding& b) { return b.letter == letter; });
        // A and B are listed but passed over as the suggestion. With C and D bound, E is the first
        // free one, index 4, which is also its position in the box.
        if (!bound && firstFree < 0 && letter >= 'C') firstFree = letter - 'A';
    }
    const int keptIndex = m_letter->findText(kept);
    // On the first fill the box was empty, so nothing is found and the free letter is taken; later
    // fills keep the user's letter, even a bound one. With C to Z all bound, firstFree stays -1
    // and A is chosen.
    m_letter->setCurrentIndex(keptIndex >= 0 ? keptIndex : std::max(firstFree, 0));
}

void OptionsDialog::addBinding() {
    const char letter = m_letter->currentText().isEmpty() ? 0 : char(m_letter->currentText()[0].toLatin1());
    if (!letter) return;
    const QString folder = chooseFolder(letter);
    if (folder.isEmpty()) return;
    bind(letter, folder);
}

// Changes the pending list alone; nothing reaches the store before ok(). A refused folder leaves
// list and table as they were.
bool OptionsDialog::bind(char letter, const QString& hostFolder) {
    // A relative path is resolved against the current directory, then "." and ".." parts are
    // folded: "/srv/data/../c" becomes "/srv/c". The loop below strips trailing slashes but leaves
    // the root "/" whole.
    std::string folder = ss(QDir::cleanPath(QDir(hostFolder).absolutePath()));
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (const std::string refusal = ui_model::bindingRefusal(letter, folder); !refusal.empty()) {
        m_prompts.message(refusal, kCaption, Buttons::Ok, Icon::Warning);
        return false;
    }
    const std::size_t row = ui_model::bindPending(m_bindings, letter, folder);
    showBindings();
    // The row exists only once showBindings() has rebuilt the table, so the selection comes last.
    m_table->selectRow(int(row));
    return true;
}

void OptionsDialog::removeBinding() {
    const int row = m_table->currentRow();
    // The selection is tested first, so without one removePending() is not called and no prompt
    // can appear. The Delete key arrives here too.
    if (m_table->selectedItems().isEmpty() || !ui_model::removePending(m_bindings, row, m_prompts, kCaption)) return;
    showBindings();
    // The binding that took the removed one's place, or the new last one.
    m_table->clearSelection();
    // Removing row 1 of four selects row 1 again, now the next binding; removing row 3 gives
    // min(3, 2) = 2, the new last one.
    if (!m_bindings.empty()) m_table->selectRow(std::min(row, int(m_bindings.size()) - 1));
}

void OptionsDialog::ok() {
    // The values are matched by position, and Record comes before SkipIgnored, unlike on screen.
    // Two swapped check boxes would still compile.
    const ui_model::OptionsValues values{m_stored,
                                         m_bindings,
                                         m_hidden->isChecked(),
                                         m_createdContents->isChecked(),
                                         ss(m_threads->text()),
                                         m_attributes->isChecked(),
                                         m_record->isChecked(),
                                         m_skipIgnored->isChecked()};
    // On false the dialog stays open with the user's entries intact and the focus in the Threads
    // field.
    if (!ui_model::applyOptions(m_state, m_store, m_prompts, m_listener, values, kCaption)) {
        m_threads->setFocus();
        return;
    }
    accept();
}

}  // namespace kavrel::ui
