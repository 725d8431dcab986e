// SPDX-License-Identifier: GPL-3.0-or-later
// Drive, folder and file lists over the platform layer.
#include "ui/fs_lists.h"

#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <string>

namespace kavrel::ui {

namespace {

// Data of a folder row: the path it opens and its depth for the delegate. The drive list keeps its
// letter under Qt::UserRole as well, the role that addItem() and findData() use by default.
constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;

// The drive letter that the first character of text names, upper case; 0 for none.
char upperLetter(const QString& text) { return ui_model::driveLetterOf(text.left(1).toStdString()); }

// Indents each entry of the folder list by its depth.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Moves the left edge of a copy of the option and leaves the right edge, so icon, text and
    // highlight start further in. With an indent of 10 pixels, a folder at depth 3 starts 30
    // pixels to the right.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem shifted(option);
        shifted.rect.setLeft(option.rect.left() + indent(option) * index.data(kDepthRole).toInt());
        QStyledItemDelegate::paint(painter, shifted, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Asks for the room that paint() takes away on the left; the two must use the same indent.
        size.rwidth() += indent(option) * index.data(kDepthRole).toInt();
        return size;
    }

private:
    // Two thirds of the line height, so the steps grow with the font. The multiplication comes
    // first because 2 / 3 is 0 in whole numbers: a height of 16 gives 32 / 3 = 10.
    static int indent(const QStyleOptionViewItem& option) { return option.fontMetrics.height() * 2 / 3; }
};

}  // namespace

// ---- DriveList ----

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    refresh();
    // The start drive is chosen before the signal is connected, so making the list announces no
    // change. For the same reason m_last has to be set by hand here.
    const int index = ui_model::startDriveIndex(ui_model::driveEntries());
    if (index >= 0) {
        setCurrentIndex(index);
        m_last = index;
    }
    connect(this, &QComboBox::currentIndexChanged, this, &DriveList::onIndexChanged);
    updateTip();
}

// Letter and colon without a backslash, such as "C:", or an empty string when no drive is chosen.
QString DriveList::drive() const {
    const QVariant letter = currentData();
    return letter.isValid() ? letter.toChar() + QStringLiteral(":") : QString();
}

// Looks at the first character alone, so "c:" and "C:\data" both choose C. False means no letter
// or a drive that is not listed, and the choice stays. True says that the drive was found; a
// listener of changed() may already have sent the box elsewhere.
bool DriveList::setDrive(const QString& drive) {
    if (drive.isEmpty()) return false;
    const char letter = upperLetter(drive);
    if (!letter) return false;
    const int index = findData(QChar(letter));
    if (index < 0) return false;
    setCurrentIndex(index);
    return true;
}

// Reads the drives again and keeps the chosen letter if it is still there, otherwise takes the
// first drive. If D: was chosen and has gone, the box moves to the first entry and changed() is
// sent.
void DriveList::refresh() {
    const QString old = drive();
    {
        // Emptying and filling the box moves its index, which would be announced as a choice of
        // the user. With the signals held back, m_last and the tip are brought up to date by hand
        // below.
        const QSignalBlocker block(this);
        clear();
        for (const ui_model::DriveEntry& entry : ui_model::driveEntries()) {
            addItem(QString::fromStdString(entry.text), QChar(entry.letter));
            setItemData(count() - 1, QString::fromStdString(entry.host), Qt::ToolTipRole);
        }
        // The box is as narrow as its form says; the open list is wide enough for the whole
        // host folders.
        view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth());
        const int index = old.isEmpty() ? -1 : findData(old[0]);
        setCurrentIndex(index >= 0 ? index : (count() ? 0 : -1));
    }
    // Compares letters and not indexes, since a drive added before the chosen one shifts its index
    // without changing the choice.
    const bool moved = drive() != old;
    m_last = currentIndex();
    updateTip();
    // Sent outside the block above, where it would have been held back. An empty old drive means
    // the first filling, which is no change.
    if (moved && !old.isEmpty()) emit changed();
}

// The text for the closed box: the whole entry if it fits, otherwise with the middle of the host
// folder cut out, so that the drive letter and both ends of the folder stay readable.
QString DriveList::shownText() const {
    const int index = currentIndex();
    if (index < 0) return {};
    const QString whole = itemText(index);
    const QString host = itemData(index, Qt::ToolTipRole).toString();
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QFontMetrics metrics(font());
    // The label's own margins take about a character of the edit field.
    const int room = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width() -
                     metrics.averageCharWidth();
    if (metrics.horizontalAdvance(whole) <= room || !whole.endsWith(host + QLatin1Char(']'))) return whole;
    // For "D: [/mnt/data]" this is 14 - 9 - 1 = 4 characters. With room for 120 pixels, of which
    // the head and the bracket take 25, the host folder gets 95.
    const QString head = whole.left(whole.size() - host.size() - 1);  // "X: ["
    const int left = room - metrics.horizontalAdvance(head + QLatin1Char(']'));
    return head + metrics.elidedText(host, Qt::ElideMiddle, std::max(0, left)) + QLatin1Char(']');
}

void DriveList::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Must follow initStyleOption(), which puts the whole text there. The item's own text stays as
    // it is.
    option.currentText = shownText();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// Gives the whole host folder, which the box may show shortened; without a drive the tip is
// emptied.
void DriveList::updateTip() {
    setToolTip(currentIndex() >= 0 ? itemData(currentIndex(), Qt::ToolTipRole).toString() : QString());
}

void DriveList::keyPressEvent(QKeyEvent* event) {
    int step = 0;
    // With Alt or Ctrl the arrow keys go to the base class, so that Alt+Down still opens the list.
    if (!(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier))) {
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Left: step = -1; break;
        case Qt::Key_Down:
        case Qt::Key_Right: step = 1; break;
        default: break;
        }
    }
    if (step == 0) {
        QComboBox::keyPressEvent(event);
        return;
    }
    event->accept();
    // Choosing a drive runs the listeners of changed() at once, and they may set the box back.
    // From index 1, Down tries 2; if the box is back at 1 afterwards, 3 is tried. Counting from
    // its own index keeps the loop from trying the same drive again, and with no drive left the
    // box stays where it is.
    for (int index = currentIndex() + step; index >= 0 && index < count(); index += step) {
        setCurrentIndex(index);
        if (currentIndex() == index) break;  // taken; otherwise sent back, try the next one
    }
}

void DriveList::onIndexChanged(int index) {
    updateTip();
    if (index == m_last) return;
    // Set before the signal, because a listener that chooses another drive comes back into this
    // method while changed() is still running.
    m_last = index;
    emit changed();
}

// ---- FolderList ----

FolderList::FolderList(QWidget* parent) : KeyedList(parent) {
    // The view does not take ownership of a delegate, so the list is made its parent.
    setItemDelegate(new IndentDelegate(this));
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // The path is copied out of the item first, since setPath() refills the list and thereby
        // deletes the item.
        if (item) setPath(item->data(kPathRole).toString());
    });
    setPath(QString::fromStdString(ui_model::startFolder()));
}

QString FolderList::path() const { return QString::fromStdString(m_model.path()); }

// A refused folder leaves the rows and the path as they were. Opening the folder that is open
// already fills the list again but sends no signal. When changed() is sent, the new rows are in
// place for its listeners.
bool FolderList::setPath(const QString& path) {
    const ui_model::FolderListModel::Opened opened = m_model.open(path.toStdString());
    if (opened == ui_model::FolderListModel::Opened::Refused) return false;
    fill(Highlight::Opened);
    if (opened == ui_model::FolderListModel::Opened::Moved) emit changed();
    return true;
}

// The highlighted row need not be the opened folder: the arrow keys move the highlight, and Enter
// or a double click opens.
QString FolderList::highlightedPath() const {
    const QListWidgetItem* item = currentItem();
    return item ? item->data(kPathRole).toString() : path();
}

void FolderList::openOnEnter(int keyCode) {
    if (keyCode == kKeyEnter) setPath(highlightedPath());
}

void FolderList::reread() {
    if (m_model.path().empty()) return;
    const bool moved = m_model.reread();
    // If the model had to move to another folder, that one is highlighted; otherwise the user's
    // highlight is kept.
    fill(moved ? Highlight::Opened : Highlight::Kept);
    if (moved) emit changed();
}

void FolderList::setShowHidden(bool show) {
    if (show == m_model.showHidden()) return;
    m_model.setShowHidden(show);
    reread();
}

// The highlighted path is noted before clear(), which deletes the items. It is looked up again by
// path, because the rows may have shifted.
void FolderList::fill(Highlight highlighted) {
    const QString keep =
        highlighted == Highlight::Kept && currentItem() ? currentItem()->data(kPathRole).toString() : QString();
    clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    for (const ui_model::FolderRow& row : m_model.rows()) {
        // Giving the list as parent also appends the item, in the order of the model's rows, so a
        // row number of the model is valid in the list.
        auto* item = new QListWidgetItem(row.open ? openIcon : closedIcon, QString::fromStdString(row.text), this);
        item->setData(kPathRole, QString::fromStdString(row.path));
        item->setData(kDepthRole, row.depth);
    }
    // The opened folder is highlighted, unless re-reading the same folder keeps another entry.
    int highlight = m_model.openedRow();
    if (!keep.isEmpty()) {
        const int kept = m_model.rowOf(keep.toStdString());
        // An entry that is no longer listed leaves the highlight on the opened folder.
        if (kept >= 0) highlight = kept;
    }
    if (highlight >= 0) setCurrentItem(item(highlight));
}

// ---- FileList ----

FileList::FileList(QWidget* parent) : KeyedList(parent) {
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (item) emit entryDoubleClicked();
    });
    setPath(QString::fromStdString(ui_model::startFolder()));
}

QString FileList::path() const { return QString::fromStdString(m_model.path()); }

// A refused folder leaves path and names untouched. After a successful change no file is selected,
// so a name from the old folder cannot be taken for one in the new.
bool FileList::setPath(const QString& path) {
    if (!m_model.setPath(path.toStdString())) return false;
    fill();
    setSelectedIndex(-1);
    return true;
}

// Finds the selected file again by name, since files that came or went shift the rows. If it has
// gone, nothing is selected.
void FileList::reread() {
    const QString selected = selectedName();
    m_model.reread();
    fill();
    if (!selected.isEmpty()) {
        const int row = m_model.rowOf(selected.toStdString());
        if (row >= 0) setCurrentItem(item(row), QItemSelectionModel::ClearAndSelect);
    }
}

// Filling the list anew drops the selection, unlike reread(), which restores it; the two setters
// below do the same.
void FileList::setPattern(const QString& masks) {
    m_model.setPattern(masks.toStdString());
    fill();
}

void FileList::setShowHidden(bool show) {
    m_model.setShowHidden(show);
    fill();
}

void FileList::setExecutablesOnly(bool on) {
    m_model.setExecutablesOnly(on);
    fill();
}

// Goes by the selection and not the current row, as a row can have the keyboard focus without
// being selected.
QString FileList::selectedName() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

// Keeps the order of the model's names, on which reread() relies when it uses rowOf() as a row of
// the list.
void FileList::fill() {
    clear();
    for (const std::string& name : m_model.names()) addItem(QString::fromStdString(name));
}

// ---- The lists together ----

namespace {

// Lets the rule in ui_model work on the three widgets through plain strings. It holds references
// and lives for one followDrive() call.
class Followers : public ui_model::DriveFollowers {
public:
    Followers(DriveList& drives, FolderList& folders, FileList& files)
        : m_drives(drives), m_folders(folders), m_files(files) {}
    std::string chosenDrive() const override { return m_drives.drive().toStdString(); }
    // Choosing a drive sends DriveList::changed at once. Where that signal is tied to
    // followDrive(), as in the files dialog, the rule is entered a second time before this call
    // returns.
    void chooseDrive(const std::string& drive) override { m_drives.setDrive(QString::fromStdString(drive)); }
    std::string filesPath() const override { return m_files.path().toStdString(); }
    bool setFilesPath(const std::string& folder) override { return m_files.setPath(QString::fromStdString(folder)); }
    bool setFolderPath(const std::string& folder) override { return m_folders.setPath(QString::fromStdString(folder)); }

private:
    DriveList& m_drives;
    FolderList& m_folders;
    FileList& m_files;
};

}  // namespace

void followDrive(DriveList& drives, FolderList& folders, FileList& files) {
    Followers lists(drives, folders, files);
    ui_model::followDrive(lists);
}

}  // namespace kavrel::ui
