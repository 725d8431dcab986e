// SPDX-License-Identifier: GPL-3.0-or-later
// The drive, folder and file lists against a temporary drive tree.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <sys/stat.h>

#include "platform/drives.h"
#include "platform/name_mapping.h"
#include "support/temp_drive.h"
#include "tests/ui/qt_app.h"
#include "tests/ui/window_rig.h"
#include "ui/fs_lists.h"
#include "ui/twips.h"

namespace kavrel::test {
namespace {

using ui::DriveList;
using ui::FileList;
using ui::FolderList;

// A double-click with the mouse, as the user gives it, on one entry of a shown list.
void doubleClick(QListWidget& list, QListWidgetItem* item) {
    // Row rectangles are in viewport coordinates, so an entry scrolled out of sight would have its
    // centre outside the viewport and the clicks would miss it.
    list.scrollToItem(item);
    // The second press of a double-click arrives in Qt as MouseButtonDblClick, not as another
    // press. With post false the events are handled before the call returns, so a test can check
    // the result on its next line.
    mouseEvents(
        {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease},
        list.viewport(), list.visualItemRect(item).center(), false);
}

// Sends the press straight to the widget and waits for its handling; no release follows. The
// window system takes no part, so the result does not hang on which window is active.
void pressKey(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&widget, &down);
}

// Records the key codes a list reports.
struct Keys {
    std::vector<int> codes;
    template <class Sender, class Signal>
    Keys(Sender* sender, Signal signal) {
        // The lambda holds the address of this Keys, while the connection lasts as long as the
        // sender. A Keys must therefore not be moved or copied, and must live while the list can
        // still report a key.
        QObject::connect(sender, signal, sender, [this](int code) { codes.push_back(code); });
    }
};

QStringList texts(const QListWidget& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) out << list.item(i)->text();
    return out;
}

class ListsTest : public ::testing::Test {
protected:
    // The letters give drives C and D; the work folder comes on top as Z. The application object
    // is there before a test body runs, which matters because a widget cannot be made without one.
    ListsTest() : drive("CD") { qtApp(); }
    // Each test gets a fixture object of its own and so a fresh TempDrive: removing drive D in one
    // test does not carry over to the next.
    TempDrive drive;
};

TEST_F(ListsTest, DriveListShowsEveryDriveWithItsFolderAndStartsOnTheCurrentOne) {
    DriveList list;
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.itemText(0), QString::fromStdString("C: [" + drive.root('C') + "]"));
    EXPECT_EQ(list.itemText(1), QString::fromStdString("D: [" + drive.root('D') + "]"));
    EXPECT_EQ(list.itemText(2), QString::fromStdString("Z: [" + drive.workHost() + "]"));
    EXPECT_EQ(list.drive(), "Z:");  // the work folder is current
}

// A box too narrow for the whole host folder cuts it in its middle: the ends of two folders still
// tell the drives apart; the tip holds the whole folder.
TEST_F(ListsTest, DriveListCutsALongFolderInItsMiddleAndShowsItWholeInTheTip) {
    DriveList list;
    list.setFont(ui::kavrelFont());
    list.resize(ui::twipsToPixelsX(1935), ui::twipsToPixelsY(288));  // the Run panel's box
    list.show();
    QStyleOptionComboBox option;
    option.initFrom(&list);
    option.editable = false;
    // Asks the style for the width left to the text inside the box, since frame and arrow differ
    // from style to style. The option is filled by hand to describe a box that cannot be edited.
    const int room =
        list.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &list).width();
    const QFontMetrics metrics(list.font());
    for (char letter : {'C', 'D'}) {
        SCOPED_TRACE(letter);
        // A bare letter without its colon is accepted too.
        ASSERT_TRUE(list.setDrive(QString(QChar(letter))));
        const QString host = QString::fromStdString(drive.root(letter));
        // Guards the checks below: if the temporary folder's name were short enough to fit, there
        // would be no cut to look at, and the failure should say so.
        ASSERT_GT(metrics.horizontalAdvance(list.currentText()), room) << "the folder fits: nothing to cut";
        const QString shown = list.shownText();
        // With the next two checks this fixes the form of a cut entry: for C it starts with "C:
        // [/", ends with "-C]" and has an ellipsis character between them.
        EXPECT_TRUE(shown.startsWith(QStringLiteral("%1: [/").arg(QChar(letter)))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("-%1]").arg(QChar(letter)))) << shown.toStdString();  // "drive-C"
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(shown), room);
        EXPECT_EQ(list.toolTip(), host);
    }
    // A box wide enough shows the entry whole.
    list.resize(metrics.horizontalAdvance(list.currentText()) + 100, list.height());
    // No drive was set since the resize, so the shown text has to follow the box's present width
    // and not the width at the time of the choice.
    EXPECT_EQ(list.shownText(), list.currentText());
}

TEST_F(ListsTest, DriveListRaisesChangedOnlyWhenTheChoiceChanges) {
    DriveList list;
    const auto changed = countSignal(&list, &DriveList::changed);
    // The list starts on Z:, so this is a real change and raises the signal once. The small letter
    // is accepted and reported back as a capital.
    EXPECT_TRUE(list.setDrive("d:"));
    EXPECT_EQ(list.drive(), "D:");
    EXPECT_EQ(*changed, 1);
    // Only the drive part of a longer path counts here. It names D again, so the call succeeds but
    // the count stays at 1.
    EXPECT_TRUE(list.setDrive("D:\\SOME\\FOLDER"));
    EXPECT_EQ(*changed, 1);

    // A refused drive returns false, keeps the choice on D: and raises nothing.
    EXPECT_FALSE(list.setDrive("Q:"));  // not in the map
    EXPECT_FALSE(list.setDrive(""));
    EXPECT_EQ(list.drive(), "D:");
    EXPECT_EQ(*changed, 1);

    // The user's pick, with the keyboard in the closed drop-down.
    list.show();
    list.setFocus();
    // The entries stand in the order C, D, Z, so Up from D lands on C. The user's pick raises the
    // same signal as setDrive.
    pressKey(list, Qt::Key_Up);
    EXPECT_EQ(list.drive(), "C:");
    EXPECT_EQ(*changed, 2);
}

TEST_F(ListsTest, DriveListTakesADriveThatIsNotReadyButTheOtherListsRefuseIt) {
    drive.file("x.txt", "", 'D');
    // An empty relative name means the drive's own root folder. Without it D stays in the drive
    // map but is no longer ready, unlike Q, which is not in the map at all.
    drive.remove("", 'D');
    ASSERT_FALSE(platform::driveReady('D'));
    DriveList drives;
    EXPECT_TRUE(drives.setDrive("D:"));

    FolderList folders;
    FileList files;
    // Both paths are kept to show that a refused setPath leaves the list where it was instead of
    // half changed.
    const QString folderBefore = folders.path(), filesBefore = files.path();
    const auto changed = countSignal(&folders, &FolderList::changed);
    EXPECT_FALSE(folders.setPath("D:"));
    EXPECT_FALSE(folders.setPath("D:\\"));
    EXPECT_FALSE(files.setPath("D:"));
    EXPECT_FALSE(folders.setPath("Q:\\"));  // not in the map
    EXPECT_FALSE(files.setPath("relative\\name"));
    EXPECT_EQ(folders.path(), folderBefore);
    EXPECT_EQ(files.path(), filesBefore);
    EXPECT_EQ(*changed, 0);
}

// The arrow keys in the closed drop-down move past a drive that is not ready, as the windows wire
// the lists; with no ready drive left in that direction the list stays where it was.
TEST_F(ListsTest, ArrowKeysMovePastADriveThatIsNotReady) {
    drive.remove("", 'D');  // the drives are C, D (not ready) and Z
    DriveList drives;
    FolderList folders;
    FileList files;
    // Connected before the first setDrive, so that the change to C: already takes the folder and
    // file lists along. The check of folders.path() below relies on this.
    QObject::connect(&drives, &DriveList::changed, &drives, [&] { followDrive(drives, folders, files); });
    ASSERT_TRUE(drives.setDrive("C:"));
    ASSERT_EQ(folders.path(), "C:\\");
    drives.show();
    drives.setFocus();

    // The steps run on from one another. From C, Down skips D and lands on Z; a second Down finds
    // nothing further and stays. Up skips D again to C, and another Up stays there. Right and Left
    // act as Down and Up.
    const struct {
        int key;
        const char* drive;
    } steps[] = {
        {Qt::Key_Down, "Z:"}, {Qt::Key_Down, "Z:"},  {Qt::Key_Up, "C:"},
        {Qt::Key_Up, "C:"},   {Qt::Key_Right, "Z:"}, {Qt::Key_Left, "C:"},
    };
    for (const auto& step : steps) {
        pressKey(drives, step.key);
        EXPECT_EQ(drives.drive(), step.drive) << step.key;
        // The other two lists must stand on the same drive after each key, also where the key
        // found no ready drive and the choice stayed.
        EXPECT_EQ(folders.path(), QString::fromLatin1(step.drive) + "\\");
        EXPECT_EQ(files.path(), QString::fromLatin1(step.drive) + "\\");
    }

    // D ready again: the arrows stop on it.
    drive.dir("", 'D');
    // The list was not rebuilt after the folder came back, so whether a drive is ready has to be
    // asked at the time of the key, not remembered from before.
    pressKey(drives, Qt::Key_Down);
    EXPECT_EQ(drives.drive(), "D:");
}

TEST_F(ListsTest, FolderListShowsTheFoldersAboveIndentedAndTheSubfoldersInNameOrder) {
    drive.dir("WINDOWS/SYSTEM");
    drive.dir("WINDOWS/fonts");
    drive.dir("WINDOWS/Fonts");
    drive.dir("WINDOWS/.cache");
    // Lies two levels below WINDOWS and must not appear: the list shows the opened folder's direct
    // subfolders only.
    drive.dir("WINDOWS/SYSTEM/DEEP");
    drive.file("WINDOWS/WIN.INI");
    drive.link("WINDOWS/LINKED", drive.host("WINDOWS/SYSTEM"));

    FolderList list;
    EXPECT_EQ(list.path(), "Z:\\");  // starts on the current folder
    const auto changed = countSignal(&list, &FolderList::changed);
    // The small drive letter and the closing backslash are both tidied: path() gives "C:\WINDOWS".
    ASSERT_TRUE(list.setPath("c:\\WINDOWS\\"));
    EXPECT_EQ(list.path(), "C:\\WINDOWS");
    EXPECT_EQ(*changed, 1);
    // A link to a folder is no folder; the file and the hidden folder are not shown.
    EXPECT_EQ(texts(list), (QStringList{"C:\\", "WINDOWS", "Fonts", "fonts", "SYSTEM"}));
    // One depth for each row of the list above: the root is 0, WINDOWS is 1 and its three
    // subfolders are 2. The list keeps the depth in the role after Qt::UserRole.
    const int depths[] = {0, 1, 2, 2, 2};
    for (int i = 0; i < list.count(); ++i) EXPECT_EQ(list.item(i)->data(Qt::UserRole + 1).toInt(), depths[i]) << i;
    EXPECT_EQ(list.highlightedPath(), "C:\\WINDOWS");
    EXPECT_EQ(list.currentRow(), 1);

    list.setShowHidden(true);
    EXPECT_EQ(texts(list), (QStringList{"C:\\", "WINDOWS", ".cache", "Fonts", "fonts", "SYSTEM"}));

    // The same folder again changes nothing; "." and ".." are resolved.
    EXPECT_TRUE(list.setPath("C:\\WINDOWS\\SYSTEM\\.."));
    // SYSTEM\.. leads back to WINDOWS, the folder already open, so the call succeeds without a
    // second signal.
    EXPECT_EQ(*changed, 1);
    EXPECT_FALSE(list.setPath("C:\\WINDOWS\\MISSING"));
    EXPECT_FALSE(list.setPath("C:\\WINDOWS\\WIN.INI"));
    EXPECT_EQ(list.path(), "C:\\WINDOWS");

    // Row 5 is SYSTEM because .cache now takes row 2. Moving the highlight opens nothing: the
    // count is still 1 until the setPath below makes it 2.
    list.setCurrentRow(5);
    EXPECT_EQ(list.highlightedPath(), "C:\\WINDOWS\\SYSTEM");
    ASSERT_TRUE(list.setPath("C:"));  // drive C's current folder: its root
    EXPECT_EQ(list.path(), "C:\\");
    EXPECT_EQ(*changed, 2);
}

TEST_F(ListsTest, FolderListOpensAnEntryOnDoubleClick) {
    drive.dir("A/B/C");
    drive.dir("A/X");
    FolderList list;
    list.resize(200, 300);
    list.show();
    ASSERT_TRUE(list.setPath("C:\\A"));
    const auto changed = countSignal(&list, &FolderList::changed);

    // The rows are "C:\", "A", "B" and "X", so row 2 is B. After the opening X is gone, since it
    // is neither above B nor inside it.
    doubleClick(list, list.item(2));  // "B"
    EXPECT_EQ(list.path(), "C:\\A\\B");
    EXPECT_EQ(*changed, 1);
    EXPECT_EQ(texts(list), (QStringList{"C:\\", "A", "B", "C"}));

    doubleClick(list, list.item(0));  // up to the root
    EXPECT_EQ(list.path(), "C:\\");
    EXPECT_EQ(*changed, 2);
    EXPECT_EQ(texts(list), (QStringList{"C:\\", "A"}));
}

TEST_F(ListsTest, FolderListRereadsAndFallsBackWhenItsFolderVanished) {
    drive.dir("A/B");
    FolderList list;
    ASSERT_TRUE(list.setPath("C:\\A\\B"));
    drive.dir("A/B/NEW");
    list.reread();
    EXPECT_EQ(texts(list), (QStringList{"C:\\", "A", "B", "NEW"}));

    const auto changed = countSignal(&list, &FolderList::changed);
    // Takes B and NEW away together with A, so the root is all that is left of the old path. The
    // whole way back raises changed once, not once per level.
    drive.remove("A");
    list.reread();
    EXPECT_EQ(list.path(), "C:\\");
    EXPECT_EQ(*changed, 1);
}

TEST_F(ListsTest, FolderListReportsKeysWithTheirWindowsCodes) {
    FolderList list;
    Keys keys(&list, &FolderList::keyDown);
    // Modifiers do not alter the reported code, and both Enter keys give 13, the Windows code for
    // Return; Delete gives 46.
    pressKey(list, Qt::Key_Return, Qt::ShiftModifier);
    pressKey(list, Qt::Key_Enter);
    pressKey(list, Qt::Key_Delete, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(keys.codes.size(), 3u);
    EXPECT_EQ(keys.codes[0], 13);
    EXPECT_EQ(keys.codes[1], 13);
    EXPECT_EQ(keys.codes[2], 46);
}

struct MaskCase {
    const char* pattern;
    bool hidden;
    QStringList expected;
};

TEST_F(ListsTest, FileListShowsTheFilesMatchingItsMasksInNameOrder) {
    for (const char* name : {"setup.exe", "a.bat", "A.BAT", "readme.txt", "Z.COM", ".hidden.exe", "noext"})
        drive.file(std::string("P/") + name);
    // A folder whose name fits *.exe; no case below expects it, as the masks choose among files
    // only.
    drive.dir("P/folder.exe");

    // Masks ignore case and are split at semicolons, with blanks trimmed and empty parts dropped:
    // " *.txt ; *.com ;" leaves two masks and finds readme.txt and Z.COM. "*.*" also takes noext,
    // which has no dot. The expected order counts as well: case is ignored in sorting, with A.BAT
    // before a.bat.
    const MaskCase cases[] = {
        {"*.exe;*.com;*.bat", false, {"A.BAT", "a.bat", "setup.exe", "Z.COM"}},
        {"*.EXE", false, {"setup.exe"}},
        {"*.exe", true, {".hidden.exe", "setup.exe"}},
        {" *.txt ; *.com ;", false, {"readme.txt", "Z.COM"}},
        {"*.*", false, {"A.BAT", "a.bat", "noext", "readme.txt", "setup.exe", "Z.COM"}},
        {"*.*", true, {".hidden.exe", "A.BAT", "a.bat", "noext", "readme.txt", "setup.exe", "Z.COM"}},
        {"?.bat", false, {"A.BAT", "a.bat"}},
        {"*.log", false, {}},
    };
    // One list serves all the cases, so a new pattern or hidden setting has to refill it without
    // another setPath.
    FileList list;
    ASSERT_TRUE(list.setPath("C:\\P"));
    EXPECT_EQ(list.path(), "C:\\P");
    for (const MaskCase& c : cases) {
        list.setShowHidden(c.hidden);
        list.setPattern(QString::fromLatin1(c.pattern));
        EXPECT_EQ(rowTexts(&list), c.expected) << c.pattern << " hidden " << c.hidden;
    }
}

TEST_F(ListsTest, FileListInExecutablesModeShowsTheProgramsTheUserMayRun) {
    const std::pair<const char*, mode_t> files[] = {
        {"setup", 0755}, {"install.sh", 0700}, {"data.exe", 0644}, {".hidden-tool", 0755}, {"Other", 0711}};
    for (const auto& [name, mode] : files) {
        drive.file(std::string("R/") + name, "#!/bin/sh\n");
        // The mode is set after the file is made because chmod, unlike creation, is not narrowed
        // by the process's umask.
        ASSERT_EQ(::chmod(drive.host(std::string("R/") + name).c_str(), mode), 0);
    }
    drive.dir("R/bin");  // folders carry x as well, but are no programs

    FileList list;
    // In executables mode the masks have no say: setup is listed though it fits none, and data.exe
    // (0644) is left out though it fits.
    list.setPattern("*.exe;*.com;*.bat");
    list.setExecutablesOnly(true);
    ASSERT_TRUE(list.setPath("C:\\R"));
    EXPECT_EQ(rowTexts(&list), (QStringList{"install.sh", "Other", "setup"}));
    list.setShowHidden(true);  // hidden programs stay out
    EXPECT_EQ(rowTexts(&list), (QStringList{"install.sh", "Other", "setup"}));
    // The masks set earlier were kept and apply again: data.exe returns and the three programs go,
    // as none of their names fit.
    list.setExecutablesOnly(false);
    EXPECT_EQ(rowTexts(&list), (QStringList{"data.exe"}));
}

TEST_F(ListsTest, FileListSelectionRereadAndEvents) {
    drive.file("a.txt");
    drive.file("b.txt");
    drive.file("c.txt");
    drive.dir("SUB");
    FileList list;
    list.resize(200, 200);
    list.show();
    ASSERT_TRUE(list.setPath("C:"));
    EXPECT_EQ(list.path(), "C:\\");
    EXPECT_EQ(list.selectedIndex(), -1);
    EXPECT_EQ(list.selectedName(), "");

    list.setSelectedIndex(1);
    EXPECT_EQ(list.selectedName(), "b.txt");
    // Sorts before a.txt and pushes b.txt from row 1 to row 2, so a selection kept by row number
    // would end on a.txt.
    drive.file("0.txt");
    list.reread();  // the selected name stays selected
    EXPECT_EQ(rowTexts(&list), (QStringList{"0.txt", "a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(list.selectedIndex(), 2);
    EXPECT_EQ(list.selectedName(), "b.txt");
    list.setSelectedIndex(-1);
    EXPECT_EQ(list.selectedIndex(), -1);

    const auto clicks = countSignal(&list, &FileList::entryDoubleClicked);
    // Row 3 is c.txt since 0.txt was added. The double-click selects the row as well and is
    // reported once, though the mouse goes down twice.
    doubleClick(list, list.item(3));
    EXPECT_EQ(*clicks, 1);
    EXPECT_EQ(list.selectedName(), "c.txt");

    Keys keys(&list, &FileList::keyDown);
    pressKey(list, Qt::Key_Return, Qt::ControlModifier);
    pressKey(list, Qt::Key_Delete);
    ASSERT_EQ(keys.codes.size(), 2u);
    EXPECT_EQ(keys.codes[0], 13);
    EXPECT_EQ(keys.codes[1], 46);

    ASSERT_TRUE(list.setPath("C:\\SUB"));  // another folder: nothing selected, no files
    EXPECT_EQ(list.selectedIndex(), -1);
    EXPECT_TRUE(rowTexts(&list).isEmpty());
    EXPECT_FALSE(list.setPath("C:\\a.txt"));
}

TEST_F(ListsTest, NamesAreShownInTheirWindowsForm) {
    // A host file name may hold backslashes and quotes, but in a Windows path the backslash would
    // split it into two parts.
    const std::string odd = "back\\slash \"quoted\".txt";
    drive.file("ODD/" + odd);
    drive.dir("ODD/sub\\dir");
    FileList files;
    ASSERT_TRUE(files.setPath("C:\\ODD"));
    ASSERT_EQ(rowTexts(&files).size(), 1);
    // The expected name comes from the mapping itself, so this checks that the list uses it, not
    // what the mapped characters are.
    EXPECT_EQ(rowTexts(&files)[0].toStdString(), platform::toWindowsName(odd));

    FolderList folders;
    ASSERT_TRUE(folders.setPath("C:\\ODD"));
    const QString sub = QString::fromStdString(platform::toWindowsName("sub\\dir"));
    ASSERT_EQ(texts(folders), (QStringList{"C:\\", "ODD", sub}));
    // An entry carries its whole path in Qt::UserRole. Giving it back to setPath shows that the
    // mapped name leads to the real folder on the host.
    ASSERT_TRUE(folders.setPath(folders.item(2)->data(Qt::UserRole).toString()));
    EXPECT_EQ(folders.path(), "C:\\ODD\\" + sub);
}

}  // namespace
}  // namespace kavrel::test
