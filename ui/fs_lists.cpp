// SPDX-License-Identifier: GPL-3.0-or-later
// Drive, folder and file lists over the platform layer.
#include "ui/fs_lists.h"

#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/snapshot_set.h"
#include "core/strings.h"
#include "platform/ascii.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace kavrel::ui {

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;

// The drive letter c stands for, upper case; 0 when c is no ASCII letter.
char upperLetter(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x80 && platform::isAsciiLetter(char(u)) ? platform::upperAscii(char(u)) : 0;
}

// The absolute folder a list is asked to show, in the lists' form: "C:\" at a root, else
// "C:\A\B" (no trailing "\", "." and ".." resolved). "C:" is drive C's current folder and "C:rest"
// is rest below it. nullopt for anything that does not start with a drive letter and a colon, or a
// drive that is not in the map.
std::optional<std::string> resolveFolder(const QString& text) {
    if (text.size() < 2 || text[1] != QLatin1Char(':') || !upperLetter(text[0])) return std::nullopt;
    auto folder = platform::fullPath(text.toStdString());
    if (!folder || !platform::driveOf(*folder)) return std::nullopt;
    return folder;
}

// The folder when its drive is ready and it is a folder there.
std::optional<std::string> openableFolder(const QString& text) {
    auto folder = resolveFolder(text);
    if (!folder || !platform::driveReady((*folder)[0]) || !platform::isFolder(*folder)) return std::nullopt;
    return folder;
}

// The process's current folder; under no drive, the current folder of the first ready drive.
QString startFolder() {
    const std::string current = platform::currentFolder();
    if (platform::driveOf(current)) return QString::fromStdString(current);
    for (char letter : platform::driveLetters()) {
        if (!platform::driveReady(letter)) continue;
        if (auto folder = platform::currentFolderOf(letter)) return QString::fromStdString(*folder);
    }
    return {};
}

// Indents each entry of the folder list by its depth.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem shifted(option);
        shifted.rect.setLeft(option.rect.left() + indent(option) * index.data(kDepthRole).toInt());
        QStyledItemDelegate::paint(painter, shifted, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += indent(option) * index.data(kDepthRole).toInt();
        return size;
    }

private:
    static int indent(const QStyleOptionViewItem& option) { return option.fontMetrics.height() * 2 / 3; }
};

}  // namespace

// ---- DriveList ----

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    refresh();
    const char current = platform::driveOf(platform::currentFolder());
    if (current) {
        const int index = findData(QChar(current));
        if (index >= 0) {
            setCurrentIndex(index);
            m_last = index;
        }
    }
    connect(this, &QComboBox::currentIndexChanged, this, &DriveList::onIndexChanged);
    updateTip();
}

QString DriveList::drive() const {
    const QVariant letter = currentData();
    return letter.isValid() ? letter.toChar() + QStringLiteral(":") : QString();
}

bool DriveList::setDrive(const QString& drive) {
    if (drive.isEmpty()) return false;
    const char letter = upperLetter(drive[0]);
    if (!letter) return false;
    const int index = findData(QChar(letter));
    if (index < 0) return false;
    setCurrentIndex(index);
    return true;
}

void DriveList::refresh() {
    const QString old = drive();
    {
        const QSignalBlocker block(this);
        clear();
        for (char letter : platform::driveLetters()) {
            const std::string root = platform::driveHostRoot(letter).value_or("");
            const QString host = QString::fromStdString(root);
            addItem(QStringLiteral("%1: [%2]").arg(QChar(letter), host), QChar(letter));
            setItemData(count() - 1, host, Qt::ToolTipRole);
        }
        // The box is as narrow as its form says; the open list is wide enough for the whole
        // host folders.
        view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth());
        const int index = old.isEmpty() ? -1 : findData(old[0]);
        setCurrentIndex(index >= 0 ? index : (count() ? 0 : -1));
    }
    const bool moved = drive() != old;
    m_last = currentIndex();
    updateTip();
    if (moved && !old.isEmpty()) emit changed();
}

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
    const QString head = whole.left(whole.size() - host.size() - 1);  // "X: ["
    const int left = room - metrics.horizontalAdvance(head + QLatin1Char(']'));
    return head + metrics.elidedText(host, Qt::ElideMiddle, std::max(0, left)) + QLatin1Char(']');
}

void DriveList::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = shownText();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void DriveList::updateTip() {
    setToolTip(currentIndex() >= 0 ? itemData(currentIndex(), Qt::ToolTipRole).toString() : QString());
}

void DriveList::keyPressEvent(QKeyEvent* event) {
    int step = 0;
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
    for (int index = currentIndex() + step; index >= 0 && index < count(); index += step) {
        setCurrentIndex(index);
        if (currentIndex() == index) break;  // taken; otherwise sent back, try the next one
    }
}

void DriveList::onIndexChanged(int index) {
    updateTip();
    if (index == m_last) return;
    m_last = index;
    emit changed();
}

// ---- FolderList ----

FolderList::FolderList(QWidget* parent) : KeyedList(parent) {
    setItemDelegate(new IndentDelegate(this));
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (item) setPath(item->data(kPathRole).toString());
    });
    setPath(startFolder());
}

QString FolderList::path() const { return m_path; }

bool FolderList::setPath(const QString& path) {
    const auto folder = openableFolder(path);
    if (!folder) return false;
    auto entries = platform::listFolder(*folder);
    if (!entries) return false;
    const QString opened = QString::fromStdString(*folder);
    const bool moved = opened != m_path;
    m_path = opened;
    fill(*entries, Highlight::Opened);
    if (moved) emit changed();
    return true;
}

QString FolderList::highlightedPath() const {
    const QListWidgetItem* item = currentItem();
    return item ? item->data(kPathRole).toString() : m_path;
}

void FolderList::openOnEnter(int keyCode) {
    if (keyCode == kKeyEnter) setPath(highlightedPath());
}

void FolderList::reread() {
    if (m_path.isEmpty()) return;
    QString folder = m_path;
    // The nearest folder that still exists, when the opened one is gone.
    std::optional<std::vector<platform::FolderEntry>> entries;
    while (!(openableFolder(folder) && (entries = platform::listFolder(folder.toStdString()))) && folder.size() > 3) {
        const qsizetype cut = folder.lastIndexOf(QLatin1Char('\\'));
        folder = cut <= 2 ? folder.left(3) : folder.left(cut);
    }
    const bool moved = folder != m_path;
    m_path = folder;
    fill(entries.value_or(std::vector<platform::FolderEntry>{}), moved ? Highlight::Opened : Highlight::Kept);
    if (moved) emit changed();
}

void FolderList::setShowHidden(bool show) {
    if (show == m_showHidden) return;
    m_showHidden = show;
    reread();
}

void FolderList::fill(const std::vector<platform::FolderEntry>& entries, Highlight highlighted) {
    const QString keep =
        highlighted == Highlight::Kept && currentItem() ? currentItem()->data(kPathRole).toString() : QString();
    const std::string opened = m_path.toStdString();
    clear();
    if (opened.empty()) return;

    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto add = [&](const QString& text, const std::string& path, int depth, const QIcon& icon) {
        auto* item = new QListWidgetItem(icon, text, this);
        item->setData(kPathRole, QString::fromStdString(path));
        item->setData(kDepthRole, depth);
        return item;
    };

    // The root and each folder down to the opened one.
    QListWidgetItem* openedItem = add(QString::fromStdString(opened.substr(0, 3)), opened.substr(0, 3), 0, openIcon);
    int depth = 0;
    std::size_t start = 3;
    while (start < opened.size()) {
        std::size_t end = opened.find('\\', start);
        if (end == std::string::npos) end = opened.size();
        openedItem =
            add(QString::fromStdString(opened.substr(start, end - start)), opened.substr(0, end), ++depth, openIcon);
        start = end + 1;
    }

    std::vector<std::string> subfolders;
    for (const platform::FolderEntry& e : entries) {
        if (!(e.attributes & platform::Directory)) continue;
        if ((e.attributes & platform::Hidden) && !m_showHidden) continue;
        subfolders.push_back(e.name);
    }
    SortStrings(subfolders);
    for (const std::string& name : subfolders)
        add(QString::fromStdString(name), AddBackslash(opened) + name, depth + 1, closedIcon);

    // The opened folder is highlighted, unless re-reading the same folder keeps another entry.
    QListWidgetItem* highlight = openedItem;
    if (!keep.isEmpty()) {
        for (int i = 0; i < count(); ++i)
            if (item(i)->data(kPathRole).toString() == keep) highlight = item(i);
    }
    setCurrentItem(highlight);
}

// ---- FileList ----

FileList::FileList(QWidget* parent) : KeyedList(parent) {
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (item) emit entryDoubleClicked();
    });
    setPath(startFolder());
}

QString FileList::path() const { return m_path; }

bool FileList::setPath(const QString& path) {
    // A folder under no drive ("\\localhost\...", where the tool may have been started) is
    // listed as it is: the Logfile panel shows the work folder wherever it lies.
    const auto folder = path.startsWith(QLatin1String("\\\\")) && platform::isFolder(path.toStdString())
                            ? std::optional<std::string>(path.toStdString())
                            : openableFolder(path);
    if (!folder) return false;
    auto entries = platform::listFolder(*folder);
    if (!entries) return false;
    m_path = QString::fromStdString(*folder);
    fill(*entries);
    setSelectedIndex(-1);
    return true;
}

void FileList::reread() {
    const QString selected = selectedName();
    fill();
    if (!selected.isEmpty()) {
        const QList<QListWidgetItem*> found = findItems(selected, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (!found.isEmpty()) setCurrentItem(found.first(), QItemSelectionModel::ClearAndSelect);
    }
}

void FileList::setPattern(const QString& masks) {
    m_pattern = masks;
    fill();
}

void FileList::setShowHidden(bool show) {
    m_showHidden = show;
    fill();
}

void FileList::setExecutablesOnly(bool on) {
    m_executables = on;
    fill();
}

QString FileList::selectedName() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

void FileList::fill() {
    // A folder that has gone, or can no longer be read, shows no files.
    const auto entries = m_path.isEmpty() ? std::nullopt : platform::listFolder(m_path.toStdString());
    fill(entries.value_or(std::vector<platform::FolderEntry>{}));
}

void FileList::fill(const std::vector<platform::FolderEntry>& entries) {
    clear();
    if (m_path.isEmpty()) return;
    const std::string folder = m_path.toStdString();

    std::vector<std::string> masks;
    for (const QString& mask : m_pattern.split(QLatin1Char(';'))) {
        const QString trimmed = mask.trimmed();
        if (!trimmed.isEmpty()) masks.push_back(trimmed.toStdString());
    }

    std::vector<std::string> names;
    for (const platform::FolderEntry& e : entries) {
        if (e.attributes & platform::Directory) continue;
        if (m_executables) {
            if ((e.attributes & platform::Hidden) || !platform::isExecutable(AddBackslash(folder) + e.name)) continue;
        } else {
            if ((e.attributes & platform::Hidden) && !m_showHidden) continue;
            const bool match = std::any_of(masks.begin(), masks.end(),
                                           [&](const std::string& m) { return platform::matchesMask(e.name, m); });
            if (!match) continue;
        }
        names.push_back(e.name);
    }
    SortStrings(names);
    for (const std::string& name : names) addItem(QString::fromStdString(name));
}

// ---- The lists together ----

void followDrive(DriveList& drives, FolderList& folders, FileList& files) {
    const QString former = files.path().left(2);
    if (!files.setPath(drives.drive())) drives.setDrive(former);
    folders.setPath(drives.drive());
}

}  // namespace kavrel::ui
