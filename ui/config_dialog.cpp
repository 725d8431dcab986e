// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration dialog.
#include "ui/config_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/app_state.h"
#include "ui/dialog_support.h"
#include "ui/files_dialog.h"
#include "ui/fs_lists.h"
#include "ui/sorted_list.h"
#include "ui/twips.h"
#include "ui/window_size.h"
#include "ui_model/window_rules.h"

namespace kavrel::ui {

namespace {
// The key under Windows that keeps the dialog's size.
const char* const kSizeKey = "Configuration";
}  // namespace

ConfigDialog::ConfigDialog(AppState& state, platform::SettingsStore& store, UserPrompts& prompts,
                           OperationListener& listener, QWidget* parent)
    : QDialog(parent, resizableDialogFlags()),
      m_state(state),
      m_store(store),
      m_prompts(prompts),
      m_listener(listener) {
    setObjectName(QStringLiteral("Config"));
    setWindowTitle(QString::fromLatin1(kCaption));
    setFont(kavrelFont());
    setResizableClientTwips(this, 6135, 3075);

    QGroupBox* frame1 = frame(this, QStringLiteral("What to watch..."), "Frame1", 120, 120, 3492, 2772);
    label(frame1, QStringLiteral("Drives:"), "Label1", 120, 300, 972, 252);
    m_driveDisp = new SortedList(frame1);
    m_driveDisp->setObjectName(QStringLiteral("Drive_Disp"));
    placeTwips(m_driveDisp, 120, 540, 972, 840);
    m_addDrive = commandButton(frame1, QStringLiteral("Add ->"), "Btn_Add_Drive", 1200, 660, 1092, 312);
    m_driveList = new SortedList(frame1);
    m_driveList->setObjectName(QStringLiteral("Drive_List"));
    placeTwips(m_driveList, 2400, 540, 972, 840);
    m_removeDrive = commandButton(frame1, QStringLiteral("<- Remove"), "Btn_Remove_Drive", 1200, 1080, 1092, 312);
    label(frame1, QStringLiteral("Selected:"), "Label2", 2400, 300, 972, 252);
    m_includeExclude =
        commandButton(frame1, QStringLiteral("Include/exclude &files..."), "Btn_IncludeExclude", 120, 1800, 2052, 312);
    m_keep = new QCheckBox(QStringLiteral("&Keep snapshots after use"), frame1);
    m_keep->setObjectName(QStringLiteral("Chk_Keep"));
    placeTwips(m_keep, 120, 2340, 2112, 255);

    QGroupBox* frame3 = frame(this, QStringLiteral("Run box default drive"), "Frame3", 3720, 120, 2295, 855);
    m_runDrive = new QComboBox(frame3);  // a drop-down list: the user picks, never types
    m_runDrive->setObjectName(QStringLiteral("Def_Run_Drive"));
    m_runDrive->setEditable(false);
    placeTwips(m_runDrive, 120, 360, 2052, 288);

    QGroupBox* frame2 = frame(this, QStringLiteral("Preferred editor"), "Frame2", 3720, 1020, 2295, 855);
    m_editor = new QLineEdit(frame2);
    m_editor->setObjectName(QStringLiteral("Txt_Editor"));
    m_editor->setMaxLength(32767 * 1024);  // no practical limit
    placeTwips(m_editor, 120, 360, 2052, 312);

    m_ok = commandButton(this, QStringLiteral("OK"), "Btn_OK", 3720, 2580, 1092, 312);
    m_cancel = commandButton(this, QStringLiteral("Cancel"), "Btn_Cancel", 4920, 2580, 1092, 312);

    // Only the source of the available drives: never shown, never in the focus chain.
    m_drive1 = new DriveList(this);
    m_drive1->setObjectName(QStringLiteral("Drive1"));
    placeTwips(m_drive1, 3720, 2100, 2352, 288);
    m_drive1->setFocusPolicy(Qt::NoFocus);
    m_drive1->hide();

    // The focus order of the Tab key.
    chainTabOrder({m_driveDisp, m_addDrive, m_driveList, m_removeDrive, m_includeExclude, m_keep, m_runDrive, m_editor,
                   m_ok, m_cancel});

    connect(m_addDrive, &QPushButton::clicked, this, &ConfigDialog::addDrive);
    connect(m_driveDisp, &QListWidget::itemDoubleClicked, this, [this] { addDrive(); });
    connect(m_driveDisp, &SortedList::keyDown, this, [this](int key) {
        if (key == kKeyEnter) addDrive();
    });
    connect(m_removeDrive, &QPushButton::clicked, this, &ConfigDialog::removeDrive);
    connect(m_driveList, &QListWidget::itemDoubleClicked, this, [this] { removeDrive(); });
    connect(m_driveList, &SortedList::keyDown, m_driveList, &SortedList::removeOnKey);
    connect(m_includeExclude, &QPushButton::clicked, this, &ConfigDialog::openFiles);
    connect(m_ok, &QPushButton::clicked, this, &ConfigDialog::ok);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);  // Esc rejects too

    // A larger dialog gives the drive lists the room, and the boxes of the right column their width.
    auto* growth = new GrowthLayout(this);
    growth->follow(frame1, {0, 0, 0.6, 1});
    growth->follow(m_driveDisp, {0, 0, 0.3, 1});
    growth->follow(m_addDrive, {0.3, 0, 0, 0});
    growth->follow(m_removeDrive, {0.3, 0, 0, 0});
    growth->follow(m_driveList, {0.3, 0, 0.3, 1});
    growth->follow(frame1->findChild<QLabel*>(QStringLiteral("Label2")), {0.3, 0, 0, 0});
    growth->follow(m_includeExclude, {0, 1, 0, 0});
    growth->follow(m_keep, {0, 1, 0, 0});
    growth->follow(frame3, {0.6, 0, 0.4, 0});
    growth->follow(m_runDrive, {0, 0, 0.4, 0});
    growth->follow(frame2, {0.6, 0, 0.4, 0});
    growth->follow(m_editor, {0, 0, 0.4, 0});
    growth->follow(m_ok, {1, 1, 0, 0});
    growth->follow(m_cancel, {1, 1, 0, 0});

    narrowCaptionsToFit(this);
    load();
    resize(sizeToOpen(m_store, kSizeKey, growth->openingSize()));
    centreOnScreen(this);
    centreWhenFirstShown(this);
    m_driveDisp->setFocus();
}

ConfigDialog::~ConfigDialog() = default;

void ConfigDialog::load() {
    // Each entry of Drive1 begins with its letter and a colon ("C: [/]").
    std::vector<std::string> drives;
    for (int i = 0; i < m_drive1->count(); ++i) {
        drives.push_back(ui_model::driveEntry(ss(m_drive1->itemText(i))));
        m_driveDisp->addSorted(qs(drives.back()));
        m_runDrive->addItem(qs(drives.back()));
    }
    // Exact: "c:" is not "C:". The combo box chose its first entry by itself.
    m_runDrive->setCurrentIndex(ui_model::runDriveIndex(drives, m_state.RunDrive));
    m_editor->setText(qs(m_state.Editor));
    m_editor->setCursorPosition(0);  // a command longer than the box shows its start: the program
    // Only an edited store holds a value other than 0 or 1: any non-zero value keeps the files,
    // as After Setup reads it, so it shows ticked.
    m_keep->setChecked(m_state.KeepFiles != 0);
    // The letters as stored: not upper-cased, not checked against the system, duplicates kept.
    for (const std::string& entry : ui_model::watchedDriveEntries(m_state.Disks)) m_driveList->addSorted(qs(entry));
}

void ConfigDialog::addDrive() {
    const int selected = m_driveDisp->selectedIndex();
    if (selected < 0) return;
    m_driveList->addUnique(m_driveDisp->item(selected)->text());
}

void ConfigDialog::removeDrive() { m_driveList->removeSelected(); }

void ConfigDialog::openFiles() {
    FilesDialog files(m_state, m_store, m_prompts, this);
    m_files = &files;
    files.exec();
    m_files = nullptr;
}

void ConfigDialog::ok() {
    ui_model::ConfigValues values;
    if (m_runDrive->currentIndex() >= 0) values.runDrive = ss(m_runDrive->currentText());
    values.editor = ss(m_editor->text());
    values.keep = m_keep->isChecked();
    values.disks = ui_model::disksOf(m_driveList->entryStrings());
    ui_model::applyConfiguration(m_state, m_store, m_prompts, m_listener, values);
    accept();  // hidden; the main window discards it before the next opening
}

void ConfigDialog::done(int result) {
    keepSize(m_store, kSizeKey, size(), minimumSize());
    QDialog::done(result);
}

}  // namespace kavrel::ui
