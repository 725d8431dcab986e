// SPDX-License-Identifier: GPL-3.0-or-later
// The include/exclude files dialog.
#include "ui/files_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

#include <algorithm>

#include "core/app_state.h"
#include "core/file_lists.h"
#include "core/noise_list.h"
#include "core/paths.h"
#include "ui/dialog_support.h"
#include "ui/fs_lists.h"
#include "ui/sorted_list.h"
#include "ui/twips.h"
#include "ui/window_size.h"
#include "ui_model/window_rules.h"

namespace kavrel::ui {

namespace {
// The key under Windows that keeps the dialog's size.
const char* const kSizeKey = "Files";
}  // namespace

namespace {

// Puts an underscore and the index behind the base, so name("Add_Drive", 0) gives "Add_Drive_0".
QString name(const char* base, int half) {
    return QString::fromLatin1(base) + QLatin1Char('_') + QString::number(half);
}

}  // namespace

// The steps build on one another: the halves come first, then the signals and the growth rules
// that need their controls, then load(), which relies on those signals, and last the size and the
// focus. State, store and prompts are kept by reference and must outlive the dialog.
FilesDialog::FilesDialog(AppState& state, platform::SettingsStore& store, UserPrompts& prompts, QWidget* parent)
    : QDialog(parent, resizableDialogFlags()), m_state(state), m_store(store), m_prompts(prompts) {
    setObjectName(QStringLiteral("Files"));
    setWindowTitle(QString::fromLatin1(kCaption));
    setFont(kavrelFont());
    setResizableClientTwips(this, 8220, 5775);

    QGroupBox* frame5 = frame(this, QStringLiteral("ASCII files to watch..."), "Frame5", 120, 60, 7092, 2712);
    // The frame becomes the Qt parent of the half's controls, so their places count from its
    // corner and the same numbers serve both halves.
    buildHalf(0, frame5);
    QGroupBox* frame1 = frame(this, QStringLiteral("Ignore changes in those..."), "Frame1", 120, 2940, 7092, 2712);
    buildHalf(1, frame1);
    m_entireDir = new QCheckBox(QStringLiteral("Folder"), frame1);
    m_entireDir->setObjectName(QStringLiteral("EntireDir"));
    placeTwips(m_entireDir, 5880, 240, 1035, 255);

    m_ok = commandButton(this, QStringLiteral("OK"), "Btn_OK", 7320, 180, 792, 312);
    m_cancel = commandButton(this, QStringLiteral("Cancel"), "Btn_Cancel", 7320, 540, 792, 312);
    // Beside the ignore half, in the column of OK and Cancel, so that the halves keep their layout.
    m_noise = commandButton(this, QStringLiteral("Add usual\n&noise"), "Btn_Noise", 7320, 3180, 792, 552);
    m_noise->setToolTip(
        QStringLiteral("Ignore what every installation changes and that tells nothing about the "
                       "setup (the list of kavrel-cli ignore add --noise)"));

    // Above Add, where the ignore half has its "Folder" box.
    m_newFile = commandButton(frame5, QStringLiteral("New &file..."), "Btn_New_File", 5880, 420, 1095, 312);
    m_newFile->setToolTip(
        QStringLiteral("Watch a file the setup will create (kavrel-cli watch add --new): every line it then holds "
                       "is logged as added"));

    // The focus order of the Tab key.
    const Half& h0 = m_halves[0];
    const Half& h1 = m_halves[1];
    chainTabOrder({h0.drive, h0.dir, h0.file, m_newFile, h0.add, h0.remove, h0.list, h1.drive, h1.dir, h1.file,
                   m_entireDir, h1.add, h1.remove, h1.list, m_noise, m_ok, m_cancel});

    // The box reports changes of its tick and not its first state, which is why load() enables the
    // file list itself.
    connect(m_entireDir, &QCheckBox::toggled, this, [this](bool ticked) { m_halves[1].file->setEnabled(!ticked); });
    connect(m_noise, &QPushButton::clicked, this, &FilesDialog::addNoise);
    connect(m_newFile, &QPushButton::clicked, this, &FilesDialog::addNewFile);
    // An entry taken out of the list loses its mark: added again by Add, it must exist.
    connect(h0.list->model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                // The signal comes before the rows go, so their items can still be read here;
                // after the removal the same numbers would name other entries. Both first and last
                // belong to the range.
                for (int row = first; row <= last; ++row) {
                    const std::string entry = ss(SortedList::entryOf(m_halves[0].list->item(row)));
                    m_newFiles.erase(std::remove(m_newFiles.begin(), m_newFiles.end(), entry), m_newFiles.end());
                }
            });
    connect(m_ok, &QPushButton::clicked, this, &FilesDialog::ok);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);  // Esc rejects too

    // A larger dialog shares its height between the halves, and in each between the browsing lists
    // and the chosen entries; the width goes to the lists.
    auto* growth = new GrowthLayout(this);
    // The four shares of the extra size are: moved right, moved down, wider, taller. With 200
    // pixels more width and 100 more height, this frame gets 200 wider and 50 taller, and the
    // ignore frame moves down 50 and gets 50 taller.
    growth->follow(frame5, {0, 0, 1, 0.5});
    growth->follow(frame1, {0, 0.5, 1, 0.5});
    for (const Half& h : m_halves) {
        // The shares of a half must add up to those of its frame. Of the same 200 by 100 pixels
        // the folder list gets 70 in width and 25 in height, the file list moves right by 70 and
        // gets 130 wider, and the chosen entries move down 25 and get 25 taller.
        growth->follow(h.drive, {0, 0, 0.35, 0});
        growth->follow(h.dir, {0, 0, 0.35, 0.25});
        growth->follow(h.file, {0.35, 0, 0.65, 0.25});
        growth->follow(h.add, {1, 0, 0, 0});
        growth->follow(h.remove, {1, 0, 0, 0});
        growth->follow(h.list, {0, 0.25, 1, 0.25});
    }
    growth->follow(m_entireDir, {1, 0, 0, 0});
    growth->follow(m_ok, {1, 0, 0, 0});
    growth->follow(m_cancel, {1, 0, 0, 0});
    // Half of the extra height, as for the ignore frame beside it, so the button stays level with
    // that frame.
    growth->follow(m_noise, {1, 0.5, 0, 0});
    growth->follow(m_newFile, {1, 0, 0, 0});

    narrowCaptionsToFit(this);
    // Comes after the connections, because the file lists learn of the folders opened here through
    // FolderList::changed.
    load();
    // Uses the same key as done(), where the size is kept.
    resize(sizeToOpen(m_store, kSizeKey, growth->openingSize()));
    centreOnScreen(this);
    centreWhenFirstShown(this);
    h0.drive->setFocus();
}

// The controls belong to their Qt parents; the pointers in m_halves own nothing, so there is
// nothing to delete here.
FilesDialog::~FilesDialog() = default;

// Fills m_halves[half] and ties its controls together. The index must be 0 or 1 and is not
// checked. The handlers capture it by value, since they run long after this call has returned.
void FilesDialog::buildHalf(int half, QWidget* frame) {
    Half& h = m_halves[half];
    h.drive = new DriveList(frame);
    h.drive->setObjectName(name("Add_Drive", half));
    placeTwips(h.drive, 120, 240, 2535, 315);
    h.dir = new FolderList(frame);
    h.dir->setObjectName(name("Add_Dir", half));
    // Hidden folders too: the file list shows hidden files, and folders such as a ".cache" are the
    // first ones a user wants to leave out of the log.
    h.dir->setShowHidden(true);
    placeTwips(h.dir, 120, 600, half == 0 ? 2532 : 2535, 936);
    h.file = new FileList(frame);
    h.file->setObjectName(name("Add_File", half));
    h.file->setShowHidden(true);  // every file of the folder, hidden ones too
    placeTwips(h.file, 2760, 240, 3012, 1065);
    // The space above 780 is left for the control that one half has alone: the "Folder" box ends
    // at 240 + 255 = 495, the "New file" button at 420 + 312 = 732. The temporary name lives until
    // the call returns, and commandButton() copies it into the object name.
    h.add = commandButton(frame, QStringLiteral("Add"), ss(name("Btn_Add", half)).c_str(), 5880, 780, 1095, 312);
    h.remove =
        commandButton(frame, QStringLiteral("Remove"), ss(name("Btn_Remove", half)).c_str(), 5880, 1140, 1095, 312);
    h.list = new SortedList(frame);
    h.list->setObjectName(name("File_List", half));
    placeTwips(h.list, 120, 1620, 6852, 840);

    connect(h.drive, &DriveList::changed, this, [this, half] { driveChange(half); });
    // A change passes down in steps: the drive list moves the folder list, and the folder list,
    // once moved, hands its path to the file list.
    connect(h.dir, &FolderList::changed, this,
            [this, half] { m_halves[half].file->setPath(m_halves[half].dir->path()); });
    connect(h.dir, &FolderList::keyDown, h.dir, &FolderList::openOnEnter);
    connect(h.file, &FileList::entryDoubleClicked, this, [this, half] { add(half); });
    connect(h.file, &FileList::keyDown, this, [this, half](int key) {
        if (key == kKeyEnter) add(half);
    });
    connect(h.add, &QPushButton::clicked, this, [this, half] { add(half); });
    connect(h.remove, &QPushButton::clicked, this, [this, half] { remove(half); });
    connect(h.list, &QListWidget::itemDoubleClicked, this, [this, half] { remove(half); });
    connect(h.list, &SortedList::keyDown, h.list, &SortedList::removeOnKey);
}

// Adds to the lists without emptying them first, so it suits the still empty lists of a new
// dialog.
void FilesDialog::load() {
    // The lists come sorted as the stored entries would be added one by one; duplicates are kept.
    for (const std::string& entry : WatchedList(m_state)) m_halves[0].list->addSorted(qs(entry));
    m_newFiles.clear();
    for (const std::string& entry : m_state.NewFiles) {
        // A new file that is no longer watched gets no mark. The match is exact because the
        // removal handler also compares the entries as plain strings.
        if (!m_halves[0].list->containsExact(qs(entry))) continue;
        m_newFiles.push_back(entry);
        m_halves[0].list->setMark(qs(entry), QString::fromLatin1(kNewMark));
    }
    for (const std::string& entry : IgnoredList(m_state)) m_halves[1].list->addSorted(qs(entry));

    // Both halves open the root of the current drive; the file list follows the folder list.
    for (Half& h : m_halves) {
        // An empty answer leaves the folder list where it is. The file list then needs no signal,
        // as both lists start in the same start folder.
        const std::string folder = ui_model::loadFolder(ss(h.dir->path()), ss(h.drive->drive()));
        if (!folder.empty()) h.dir->setPath(qs(folder));
    }
    m_entireDir->setChecked(false);
    // Unticking a box that is not ticked sends no signal, so the list is enabled directly.
    m_halves[1].file->setEnabled(true);
}

void FilesDialog::driveChange(int half) {
    Half& h = m_halves[half];
    followDrive(*h.drive, *h.dir, *h.file);
}

// The folder comes from the file list and the name from its selected row. Without a selection the
// name stays unset, which is not the same as an empty name, and entryToAdd() decides whether there
// is still something to add; if not, the list stays as it is.
void FilesDialog::add(int half) {
    Half& h = m_halves[half];
    std::optional<std::string> selected;
    if (h.file->selectedIndex() >= 0) selected = ss(h.file->selectedName());
    const auto entry = ui_model::entryToAdd(half, ss(h.file->path()), selected, m_entireDir->isChecked());
    if (entry) h.list->addUnique(qs(*entry));
}

// In the watched half the rows going away also take their entries out of m_newFiles, through the
// handler set up in the constructor.
void FilesDialog::remove(int half) { m_halves[half].list->removeSelected(); }

// Until this runs, what was added or removed lives in the lists and m_newFiles, so Cancel has
// nothing to undo. The dialog closes as accepted whatever applyFileLists() met with.
void FilesDialog::ok() {
    ui_model::applyFileLists(m_state, m_store, m_prompts, m_halves[0].list->entryStrings(),
                             m_halves[1].list->entryStrings(), &m_newFiles);
    accept();
}

void FilesDialog::addNewFile() {
    const std::string folder = ss(m_halves[0].file->path());
    const std::string typed =
        m_prompts.input("The file that the setup will create, in " + AddBackslash(folder) +
                            " (a name, a path below that folder, or a whole path such as C:\\etc\\app.conf):",
                        "Watch a file before it exists");
    // An empty answer ends it without a message.
    if (typed.empty()) return;
    std::string why;
    const auto entry = ui_model::newWatchedEntry(folder, typed, why);
    if (!entry) {
        m_prompts.message(why, kCaption, Buttons::Ok, Icon::Warning);
        return;
    }
    SortedList& list = *m_halves[0].list;
    list.addUnique(qs(*entry));  // one listed already becomes one that need not exist
    // Naming the same file twice must not put it in m_newFiles twice.
    if (std::find(m_newFiles.begin(), m_newFiles.end(), *entry) == m_newFiles.end()) m_newFiles.push_back(*entry);
    // Comes after the adding, because the mark needs a row to sit on.
    list.setMark(qs(*entry), QString::fromLatin1(kNewMark));
}

void FilesDialog::addNoise() {
    // The watched drives are taken from the state, which still holds the lists as they were before
    // this dialog's changes.
    const NoiseEntries noise = NoiseOnWatchedDrives(m_state);
    for (const std::string& entry : noise.entries) m_halves[1].list->addUnique(qs(entry));
    if (noise.leftOut.empty()) return;
    std::string text = "Left out of the noise list, on no watched drive:";
    for (const std::string& path : noise.leftOut) text += " " + path;
    m_prompts.message(text, kCaption, Buttons::Ok, Icon::Information);
}

// accept() and reject() both end here, so the size is kept after Cancel too. It is read before the
// base class closes the window.
void FilesDialog::done(int result) {
    keepSize(m_store, kSizeKey, size(), minimumSize());
    QDialog::done(result);
}

}  // namespace kavrel::ui
