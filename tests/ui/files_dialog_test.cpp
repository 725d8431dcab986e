// SPDX-License-Identifier: GPL-3.0-or-later
// The include/exclude files dialog driven through its real widgets on temporary drives with a real
// settings store: layout, Load, browsing with the drive fall-back, Add, the lists and their keys,
// OK and Cancel.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>

#include <sys/stat.h>

#include <fstream>
#include <map>

#include "core/app_state.h"
#include "platform/drives.h"
#include "platform/settings_store.h"
#include "tests/cli/cli_rig.h"
#include "tests/ui/window_rig.h"
#include "ui/files_dialog.h"
#include "ui/fs_lists.h"
#include "ui/sorted_list.h"
#include "ui/twips.h"

namespace kavrel::test {
namespace {

using ui::FilesDialog;

using Strings = std::vector<std::string>;

// Drives C and D with a few files (and the work folder as Z), a real store, and the dialog.
struct FilesRig {
    // qtApp() runs in the body, after the members are built but before open() can make a dialog,
    // so the application exists by the time the first widget does. The dialog pointer starts out
    // null: a test can store lists and set current folders first and call open() afterwards.
    FilesRig() : drive("CD") {
        qtApp();
        drive.file("A.INI");
        drive.file("B.INI");
        drive.file(".profile");
        drive.file("TEMP/t.tmp");
        drive.file("TEMP/u.tmp");
        drive.dir(".cache");
        drive.file("WIN/SYSTEM.INI");
        drive.file("d.txt", "", 'D');
    }
    // The dialog goes first, while the prompts, state and drive handed to it are still there. The
    // member order gives the same result, since dialog is declared last; keep it last if members
    // are added.
    ~FilesRig() { dialog.reset(); }

    TempDrive drive;
    AppState state;
    ScriptedPrompts prompts;
    std::unique_ptr<FilesDialog> dialog;

    // The state is loaded from the drive's own store even when another store is passed, so a
    // passed store only matters to what the dialog itself reads or saves there. Each call builds a
    // new dialog and then destroys the one before it: a reference from an earlier open() is dead
    // after the next one. Lists and the current folder must be set before the call.
    FilesDialog& open(platform::SettingsStore* store = nullptr) {
        LoadAppState(state, drive.store());
        dialog = std::make_unique<FilesDialog>(state, store ? *store : drive.store(), prompts);
        dialog->show();
        QCoreApplication::processEvents();
        return *dialog;
    }
    // A second store object is opened on the same file, so the answer comes from what was written
    // to disk and not from what the rig's own store object holds. The default "<absent>" tells a
    // missing key from one stored with an empty value.
    std::string stored(const std::string& section, const std::string& key) {
        return platform::SettingsStore(drive.store().file()).value(section, key, "<absent>");
    }
    // The three lists as a later start finds them, key by key.
    std::map<std::string, std::string> lists() {
        // Keys are joined as "ScanFiles/Items" or "ScanFiles/1". Being a sorted map, two results
        // compare equal whenever keys and values agree, whatever order the file has them in.
        const platform::SettingsStore store(drive.store().file());
        std::map<std::string, std::string> out;
        for (const char* section : {"ScanFiles", "NewFiles", "IgnoreFolders", "IgnoreFiles"})
            for (const std::string& key : store.keys(section))
                out[std::string(section) + "/" + key] = store.value(section, key);
        return out;
    }
    // Entries are numbered from 1 and Items holds their count: {"C:\\Z\\", "C:\\TEMP\\"} is stored
    // as Items=2, 1=C:\Z\, 2=C:\TEMP\. Nothing is sorted or checked for duplicates here, so a test
    // can store lists the dialog itself would not write. Keys above the new count are left as they
    // are.
    void storeList(const std::string& section, const Strings& entries) {
        EXPECT_TRUE(drive.store().setValue(section, "Items", std::to_string(entries.size())));
        for (std::size_t i = 0; i < entries.size(); ++i)
            EXPECT_TRUE(drive.store().setValue(section, std::to_string(i + 1), entries[i]));
    }
};

// Selects the file of that name in a file list; false when it is not shown.
bool selectFile(ui::FileList* list, const QString& name) {
    // The match is exact in letter case, so "B.INI" and "b.ini" are two different rows. For a name
    // that is not shown, indexOf gives -1, which is also the index the lists report when nothing
    // is selected.
    const int row = rowTexts(list).indexOf(name);
    list->setSelectedIndex(row);
    return row >= 0;
}

// Highlights the entry of a folder list that stands for that folder; false when there is none.
bool highlight(ui::FolderList* list, const QString& path) {
    // The rows are tried by moving the real highlight, as highlightedPath() answers for the
    // current row only. The folder is highlighted but not opened: path() stays until Enter is
    // sent. When no row matches, the highlight is left on the last row.
    for (int row = 0; row < list->count(); ++row) {
        list->setCurrentRow(row);
        if (list->highlightedPath() == path) return true;
    }
    return false;
}

// --- Layout ---

TEST(FilesLayout, FrameControlsCaptionsAndTabOrder) {
    FilesRig rig;
    FilesDialog& d = rig.open();

    EXPECT_EQ(d.objectName(), "Files");
    EXPECT_EQ(d.windowTitle(), "Include/exclude files");
    expectResizableDialog(d, twips(0, 0, 8220, 5775).size());
    const QRect screen = d.screen()->geometry();
    const QSize outer = d.frameGeometry().size();
    // Centring counts the window frame, not just the client area, and starts from the origin of
    // the dialog's own screen. On a screen 1000 wide starting at 0, a frame 600 wide belongs at x
    // = 200.
    EXPECT_EQ(d.frameGeometry().topLeft(), QPoint(screen.x() + (screen.width() - outer.width()) / 2,
                                                  screen.y() + (screen.height() - outer.height()) / 2));

    auto* frame5 = d.findChild<QGroupBox*>("Frame5");
    auto* frame1 = d.findChild<QGroupBox*>("Frame1");
    // A hard stop, because both pointers are dereferenced below and serve as the expected parents
    // in the table.
    ASSERT_TRUE(frame5 && frame1);
    EXPECT_EQ(frame5->title(), "ASCII files to watch...");
    EXPECT_EQ(frame5->geometry(), twips(120, 60, 7092, 2712));
    EXPECT_EQ(frame1->title(), "Ignore changes in those...");
    EXPECT_EQ(frame1->geometry(), twips(120, 2940, 7092, 2712));

    struct Place {
        QWidget* widget;
        const char* name;
        QWidget* container;
        QString caption;
        QRect rect;
    };
    // One row for each control of both halves. The rectangles are relative to the parent group
    // box, which is why the two halves can share the same numbers although the boxes lie one above
    // the other.
    std::vector<Place> places;
    QWidget* frames[] = {frame5, frame1};
    for (int i = 0; i < 2; ++i) {
        const std::string n = "_" + std::to_string(i);
        places.push_back({d.addDrive(i), "Add_Drive", frames[i], {}, twips(120, 240, 2535, 315)});
        // The folder list is the one shared control whose width differs between the halves: 2532
        // in the first and 2535 in the second.
        places.push_back({d.addDir(i), "Add_Dir", frames[i], {}, twips(120, 600, i == 0 ? 2532 : 2535, 936)});
        places.push_back({d.addFile(i), "Add_File", frames[i], {}, twips(2760, 240, 3012, 1065)});
        places.push_back({d.addButton(i), "Btn_Add", frames[i], "Add", twips(5880, 780, 1095, 312)});
        if (i == 0)
            places.push_back({d.newFileButton(), "Btn_New_File", frame5, "New &file...", twips(5880, 420, 1095, 312)});
        places.push_back({d.removeButton(i), "Btn_Remove", frames[i], "Remove", twips(5880, 1140, 1095, 312)});
        places.push_back({d.fileList(i), "File_List", frames[i], {}, twips(120, 1620, 6852, 840)});
    }
    places.push_back({d.entireDir(), "EntireDir", frame1, "Folder", twips(5880, 240, 1035, 255)});
    places.push_back({d.okButton(), "Btn_OK", &d, "OK", twips(7320, 180, 792, 312)});
    places.push_back({d.cancelButton(), "Btn_Cancel", &d, "Cancel", twips(7320, 540, 792, 312)});
    places.push_back({d.noiseButton(), "Btn_Noise", &d, "Add usual\n&noise", twips(7320, 3180, 792, 552)});
    for (std::size_t k = 0; k < places.size(); ++k) {
        const Place& p = places[k];
        SCOPED_TRACE(p.widget->objectName().toStdString());
        // Only the start of the name is compared, because controls that exist in both halves carry
        // the half's number at the end, as in Add_File_0. The two checks after the loop pin down
        // that ending for one control of each half.
        EXPECT_TRUE(p.widget->objectName().startsWith(QString::fromLatin1(p.name)));
        EXPECT_EQ(p.widget->parentWidget(), p.container);
        EXPECT_EQ(p.widget->geometry(), p.rect);
        // Push buttons and the Folder check box are both QAbstractButton, so their captions are
        // compared here. Drive, folder and file lists fail the cast and are skipped; their empty
        // caption in the table is never looked at.
        if (auto* b = qobject_cast<QAbstractButton*>(p.widget)) {
            EXPECT_EQ(b->text(), p.caption);
        }
    }
    EXPECT_EQ(d.addFile(0)->objectName(), "Add_File_0");
    EXPECT_EQ(d.fileList(1)->objectName(), "File_List_1");
    expectNoDefaultButton(&d);
    expectCaptionsFit(&d);

    EXPECT_EQ(d.focusWidget(), d.addDrive(0));
    // The order is not the order of the table above: in the first half "New file..." comes before
    // Add, and in the second the Folder box stands between the file list and Add. A control added
    // to the dialog has to be put into this cycle too.
    expectTabCycle({d.addDrive(0), d.addDir(0), d.addFile(0), d.newFileButton(), d.addButton(0), d.removeButton(0),
                    d.fileList(0), d.addDrive(1), d.addDir(1), d.addFile(1), d.entireDir(), d.addButton(1),
                    d.removeButton(1), d.fileList(1), d.noiseButton(), d.okButton(), d.cancelButton()});
}

// --- Load ---

TEST(FilesLoad, ListsAreFilledSortedAndBothHalvesOpenTheRootOfTheCurrentDrive) {
    FilesRig rig;
    rig.storeList("ScanFiles", {"C:\\WIN\\SYSTEM.INI", "C:\\B.INI", "c:\\a.ini", "C:\\B.INI"});
    rig.storeList("IgnoreFolders", {"C:\\Z\\", "C:\\TEMP\\"});
    rig.storeList("IgnoreFiles", {"C:\\A.TXT", "C:\\ZZ.TXT"});
    ASSERT_TRUE(platform::makeCurrent("C:\\WIN"));  // the Run panel may have left it there
    FilesDialog& d = rig.open();

    // Sorted by lowercased text, duplicates as stored.
    EXPECT_EQ(d.fileList(0)->entries(), (QStringList{"c:\\a.ini", "C:\\B.INI", "C:\\B.INI", "C:\\WIN\\SYSTEM.INI"}));
    EXPECT_EQ(d.fileList(1)->entries(), (QStringList{"C:\\A.TXT", "C:\\TEMP\\", "C:\\Z\\", "C:\\ZZ.TXT"}));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.addDrive(i)->drive(), "C:");
        EXPECT_EQ(d.addDir(i)->path(), "C:\\");
        EXPECT_EQ(d.addFile(i)->path(), "C:\\");
        // Every file, hidden ones too, and hidden folders in the folder list.
        EXPECT_EQ(rowTexts(d.addFile(i)), (QStringList{".profile", "A.INI", "B.INI"}));
        EXPECT_TRUE(highlight(d.addDir(i), "C:\\.cache"));
        EXPECT_EQ(d.fileList(i)->selectedIndex(), -1);
    }
    EXPECT_FALSE(d.entireDir()->isChecked());
    EXPECT_TRUE(d.addFile(1)->isEnabled());
    EXPECT_TRUE(rig.prompts.calls.empty());
}

// Whatever the current folder, each half opens the root of its drive with the root highlighted,
// and Add with "Folder" ticked adds what is highlighted: the root.
TEST(FilesLoad, TheOpenedRootIsHighlightedWhateverTheCurrentFolder) {
    // Two folders below C's root and one root that is itself current: the first two tell "opens
    // the root" from "opens the current folder", which the last cannot do.
    for (const char* current : {"C:\\WIN", "C:\\TEMP", "Z:\\"}) {
        SCOPED_TRACE(current);
        FilesRig rig;
        rig.drive.dir("TEMP/DEEP");
        // This has to follow the rig, since the folders named are the ones it has just made on its
        // temporary drives.
        ASSERT_TRUE(platform::makeCurrent(current));
        FilesDialog& d = rig.open();
        // The first three characters are the root: "C:\WIN" gives "C:\", and "Z:\" stays as it is.
        const QString root = QString::fromLatin1(current).left(3);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(d.addDir(i)->path(), root);
            EXPECT_EQ(d.addDir(i)->currentRow(), 0);
            EXPECT_EQ(d.addDir(i)->highlightedPath(), root);
            EXPECT_EQ(d.addFile(i)->path(), root);
        }
        EXPECT_EQ(rowTexts(d.addFile(0)), root == "C:\\" ? (QStringList{".profile", "A.INI", "B.INI"}) : QStringList{});
        if (root == "C:\\" && QString::fromLatin1(current) != root)
            expectPictureShows(savedPicture(&d, "files-load-current-folder"), &d, {d.addDir(0), d.addFile(0)});
        d.entireDir()->setChecked(true);
        // Add in the second half takes the highlighted folder when Folder is ticked. A highlight
        // left on C:\WIN would put that folder into the list instead of the root, even though
        // path() was right.
        d.addButton(1)->click();
        EXPECT_EQ(d.fileList(1)->entries(), QStringList{root});
    }
}

// After a program start, the current folder is the program's; the dialog still opens the root,
// and every later opening (a drive change, Enter on an entry) highlights the folder it opened.
TEST(FilesLoad, AfterARunPanelStartAndEveryOpeningTheOpenedFolderIsHighlighted) {
    WindowRig rig("CD");
    rig.option("RunDrive", "C:");
    rig.program("SETUP/INSTALL");
    rig.drive.file("SETUP/readme.txt");
    rig.drive.dir("SETUP/DATA");
    rig.drive.file("d.txt", "", 'D');
    rig.start();
    ASSERT_TRUE(rig.window->sourceDir()->setPath("C:\\SETUP"));
    rig.window->sourceFile()->setSelectedIndex(0);
    rig.window->programStart();
    // The rest of the test depends on this: if the program start had not moved the current folder,
    // opening the root would prove nothing.
    ASSERT_EQ(platform::currentFolder(), "C:\\SETUP");

    // Built directly on the window rig's state, store and prompts, so it runs under the conditions
    // the main window leaves behind. Declared after the rig, it is destroyed before them.
    FilesDialog d(rig.state, rig.drive.store(), rig.scripted);
    d.show();
    // Three things have to agree after every opening: the folder opened, the folder highlighted
    // and the folder whose files are listed. Checking path() alone would miss a highlight left on
    // another row.
    auto expectOpened = [&](int half, const QString& folder) {
        EXPECT_EQ(d.addDir(half)->path(), folder);
        EXPECT_EQ(d.addDir(half)->highlightedPath(), folder);
        EXPECT_EQ(d.addFile(half)->path(), folder);
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        expectOpened(i, "C:\\");
        // A drive change and back: drive C's current folder is SETUP now.
        ASSERT_TRUE(d.addDrive(i)->setDrive("D:"));
        expectOpened(i, "D:\\");
        ASSERT_TRUE(d.addDrive(i)->setDrive("C:"));
        // This is where loading and a drive change differ. Loading opens the root of the current
        // drive, while choosing a drive opens that drive's own current folder, which for C is
        // SETUP since the program start.
        expectOpened(i, "C:\\SETUP");
        EXPECT_EQ(rowTexts(d.addFile(i)), (QStringList{"INSTALL", "readme.txt"}));
        // Enter on a subfolder, then on the folder above.
        ASSERT_TRUE(highlight(d.addDir(i), "C:\\SETUP\\DATA"));
        sendKey(d.addDir(i), Qt::Key_Return);
        expectOpened(i, "C:\\SETUP\\DATA");
        // The folders above the opened one stay in the list, so the root can still be highlighted
        // from inside C:\SETUP\DATA and Enter goes up two levels at once.
        ASSERT_TRUE(highlight(d.addDir(i), "C:\\"));
        sendKey(d.addDir(i), Qt::Key_Return);
        expectOpened(i, "C:\\");
    }
}

// --- Browsing ---

TEST(FilesBrowse, ADriveChangeOpensItsCurrentFolderAndOneNotReadyFallsBack) {
    FilesRig rig;
    // Drive E is mapped to a folder that does not exist, which makes it a drive that is listed but
    // not ready. The setting takes effect with the remap() that follows.
    EXPECT_TRUE(rig.drive.store().setValue("Drives", "E", rig.drive.base() + "/missing"));
    rig.drive.remap();
    // Each drive remembers a current folder of its own. C is left at WIN and then Z is made the
    // current drive, so the dialog opens on Z while a later change to C leads to C:\WIN.
    ASSERT_TRUE(platform::changeFolder("C:\\WIN"));  // drive C's own current folder
    ASSERT_TRUE(platform::makeCurrent("Z:\\"));
    FilesDialog& d = rig.open();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // In the second round this also shows the halves are independent: the first half has ended
        // on C:\WIN by then, and the second must still be on Z:\.
        ASSERT_EQ(d.addDir(i)->path(), "Z:\\");
        ASSERT_TRUE(d.addDrive(i)->setDrive("d:"));
        EXPECT_EQ(d.addDir(i)->path(), "D:\\");
        EXPECT_EQ(d.addFile(i)->path(), "D:\\");
        EXPECT_EQ(rowTexts(d.addFile(i)), QStringList{"d.txt"});

        // On C, browse to TEMP; then pick the drive that is not ready.
        ASSERT_TRUE(d.addDrive(i)->setDrive("C:"));
        EXPECT_EQ(d.addDir(i)->path(), "C:\\WIN");
        // Browsing inside the dialog does not move drive C's own current folder, which stays WIN.
        // That makes the two folders differ, so the check after the fall-back can tell which one
        // was reopened.
        ASSERT_TRUE(d.addDir(i)->setPath("C:\\TEMP"));
        EXPECT_EQ(d.addFile(i)->path(), "C:\\TEMP");
        // Counting starts here so that the changes to D and C above are not included.
        auto changes = countSignal(d.addDrive(i), &ui::DriveList::changed);
        d.addDrive(i)->setCurrentIndex(d.addDrive(i)->findData(QChar('E')));  // as the user picks it
        EXPECT_EQ(*changes, 2);                                               // to E and back
        EXPECT_EQ(d.addDrive(i)->drive(), "C:");
        // Back on C, at C's current folder: not the folder shown before.
        EXPECT_EQ(d.addDir(i)->path(), "C:\\WIN");
        EXPECT_EQ(d.addFile(i)->path(), "C:\\WIN");
        EXPECT_EQ(rowTexts(d.addFile(i)), QStringList{"SYSTEM.INI"});
    }
    // The other half is not touched by a change in one half.
    EXPECT_TRUE(rig.prompts.calls.empty());
}

// Enter is sent to the folder list with Ctrl held, as the keypad key and plain, and each time the
// file list has to follow the folder. Enter on the folder already open must not emit changed,
// which would make the files be read again for nothing.
TEST(FilesBrowse, EnterInTheFolderListOpensTheHighlightedFolder) {
    FilesRig rig;
    ASSERT_TRUE(platform::makeCurrent("C:\\"));
    FilesDialog& d = rig.open();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ui::FolderList* dir = d.addDir(i);
        ASSERT_TRUE(highlight(dir, "C:\\TEMP"));
        sendKey(dir, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(dir->path(), "C:\\TEMP");
        EXPECT_EQ(d.addFile(i)->path(), "C:\\TEMP");
        EXPECT_EQ(rowTexts(d.addFile(i)), (QStringList{"t.tmp", "u.tmp"}));
        // A folder above, by Enter too.
        ASSERT_TRUE(highlight(dir, "C:\\"));
        sendKey(dir, Qt::Key_Enter);
        EXPECT_EQ(dir->path(), "C:\\");
        EXPECT_EQ(d.addFile(i)->path(), "C:\\");
        // With the opened folder itself highlighted nothing changes.
        auto changes = countSignal(dir, &ui::FolderList::changed);
        ASSERT_TRUE(highlight(dir, "C:\\"));
        sendKey(dir, Qt::Key_Return);
        EXPECT_EQ(*changes, 0);
    }
    EXPECT_EQ(d.addDir(0)->path(), "C:\\");
}

// --- Add ---

TEST(FilesAdd, WhatEachHalfAdds) {
    // One row is one Add in a fresh dialog: the folder to browse to, the file to select, the
    // Folder tick, and the complete list expected afterwards. An empty list means that Add did
    // nothing.
    struct Case {
        const char* name;
        int half;
        const char* folder;
        const char* file;  // selected in the file list, nullptr for none
        bool entireDir;
        QStringList after;
    };
    const Case cases[] = {
        {"watched file", 0, "C:\\TEMP", "t.tmp", false, {"C:\\TEMP\\t.tmp"}},
        {"watched file at a root", 0, "C:\\", "A.INI", false, {"C:\\A.INI"}},
        {"hidden file", 0, "C:\\", ".profile", false, {"C:\\.profile"}},
        {"watched, nothing selected", 0, "C:\\TEMP", nullptr, false, {}},
        {"Folder has no effect on half 0", 0, "C:\\TEMP", nullptr, true, {}},
        {"Folder has no effect on half 0 with a file", 0, "C:\\TEMP", "u.tmp", true, {"C:\\TEMP\\u.tmp"}},
        {"ignored file", 1, "C:\\WIN", "SYSTEM.INI", false, {"C:\\WIN\\SYSTEM.INI"}},
        {"ignored, nothing selected", 1, "C:\\WIN", nullptr, false, {}},
        {"ignored root", 1, "C:\\", nullptr, true, {"C:\\"}},
        {"ignored folder while a file is selected", 1, "C:\\TEMP", "t.tmp", true, {"C:\\TEMP\\"}},
        {"ignored hidden folder", 1, "C:\\.cache", nullptr, true, {"C:\\.cache\\"}},
        {"ignored folder of another drive", 1, "D:\\", nullptr, true, {"D:\\"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilesRig rig;
        FilesDialog& d = rig.open();
        ASSERT_TRUE(d.addDrive(c.half)->setDrive(c.folder));
        ASSERT_TRUE(d.addDir(c.half)->setPath(c.folder));
        if (c.file) {
            ASSERT_TRUE(selectFile(d.addFile(c.half), c.file));
        }
        // The tick comes after the selection because it disables the second half's file list. It
        // is clicked, not set, so it goes the way a user's click goes.
        if (c.entireDir) d.entireDir()->click();
        d.addButton(c.half)->click();
        EXPECT_EQ(d.fileList(c.half)->entries(), c.after);
        // 1 - half is the other half: an Add must never reach its list.
        EXPECT_EQ(d.fileList(1 - c.half)->count(), 0);
        if (c.file) {
            EXPECT_EQ(d.addFile(c.half)->selectedName(), c.file);  // the selection stays
        }
    }
}

// Ordering and equality use different rules here: the place of an entry goes by its lowercased
// text, but an entry is refused as a duplicate only when it matches letter for letter.
TEST(FilesAdd, SortedPlaceAndExactDuplicatesRefused) {
    FilesRig rig;
    rig.drive.file("b.ini");
    rig.drive.file("a.ini");
    ASSERT_TRUE(platform::makeCurrent("C:\\"));
    FilesDialog& d = rig.open();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ui::FileList* files = d.addFile(i);
        // Traced: B.INI goes in, A.INI is placed before it, the second B.INI is refused, b.ini
        // goes after B.INI and a.ini after A.INI. Five adds leave four entries.
        for (const char* name : {"B.INI", "A.INI", "B.INI", "b.ini", "a.ini"}) {
            ASSERT_TRUE(selectFile(files, name));
            d.addButton(i)->click();
        }
        // One "C:\B.INI"; the other letter case is another file and is kept, after its equal.
        EXPECT_EQ(d.fileList(i)->entries(), (QStringList{"C:\\A.INI", "C:\\a.ini", "C:\\B.INI", "C:\\b.ini"}));
    }
    d.entireDir()->click();
    d.addButton(1)->click();
    // The second click offers the same folder entry again and it is refused like a file. "C:\"
    // comes first because every other entry begins with it. No prompt is shown for a refusal.
    d.addButton(1)->click();
    EXPECT_EQ(d.fileList(1)->entries(), (QStringList{"C:\\", "C:\\A.INI", "C:\\a.ini", "C:\\B.INI", "C:\\b.ini"}));
    EXPECT_TRUE(rig.prompts.calls.empty());
}

TEST(FilesAdd, DoubleClickAndEnterOnTheFileListAdd) {
    FilesRig rig;
    ASSERT_TRUE(platform::makeCurrent("C:\\"));
    FilesDialog& d = rig.open();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ui::FileList* files = d.addFile(i);
        // The double click needs no earlier selection: it adds the row it lands on.
        doubleClickRow(files, rowTexts(files).indexOf("B.INI"));
        EXPECT_EQ(d.fileList(i)->entries(), QStringList{"C:\\B.INI"});
        ASSERT_TRUE(selectFile(files, "A.INI"));
        // Shift and Alt are held to show that modifiers do not stop Enter from adding.
        sendKey(files, Qt::Key_Return, Qt::ShiftModifier | Qt::AltModifier);
        EXPECT_EQ(d.fileList(i)->entries(), (QStringList{"C:\\A.INI", "C:\\B.INI"}));
        sendKey(files, Qt::Key_Delete);  // not a key of the file list
        EXPECT_EQ(d.fileList(i)->count(), 2);
    }
    // Enter was sent twice above and must be used up by the file lists. If it reached the dialog
    // it could close it.
    EXPECT_TRUE(d.isVisible());
}

TEST(FilesAdd, FolderTickDisablesTheFileListOnlyAndLoadClearsIt) {
    FilesRig rig;
    FilesDialog& d = rig.open();
    d.entireDir()->click();
    EXPECT_TRUE(d.entireDir()->isChecked());
    // With a folder to be added, a choice of file means nothing, so the second half's file list is
    // switched off. The folder list and Add stay on because they are what the tick works with, and
    // the first half has no such mode.
    EXPECT_FALSE(d.addFile(1)->isEnabled());
    EXPECT_TRUE(d.addButton(1)->isEnabled());
    EXPECT_TRUE(d.addDir(1)->isEnabled());
    EXPECT_TRUE(d.addFile(0)->isEnabled());
    d.entireDir()->click();
    EXPECT_TRUE(d.addFile(1)->isEnabled());

    d.entireDir()->click();
    d.cancelButton()->click();
    // Opening again destroys the dialog that d refers to, so only the new reference is used from
    // here. The box was ticked when Cancel was clicked, so an unticked box shows that the tick is
    // not carried over.
    FilesDialog& again = rig.open();
    EXPECT_FALSE(again.entireDir()->isChecked());
    EXPECT_TRUE(again.addFile(1)->isEnabled());
}

// --- Remove ---

TEST(FilesRemove, ButtonAndDoubleClickRemoveTheSelectedEntry) {
    FilesRig rig;
    rig.storeList("ScanFiles", {"C:\\A", "C:\\B", "C:\\C"});
    rig.storeList("IgnoreFiles", {"C:\\A", "C:\\B", "C:\\C"});
    FilesDialog& d = rig.open();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ui::SortedList* list = d.fileList(i);
        // With no selection the button has to leave the list alone, not take out the first or last
        // entry.
        d.removeButton(i)->click();  // nothing selected
        EXPECT_EQ(list->count(), 3);
        list->setSelectedIndex(1);
        d.removeButton(i)->click();
        EXPECT_EQ(list->entries(), (QStringList{"C:\\A", "C:\\C"}));
        // Removing by mouse leaves nothing selected, so a second click on Remove takes nothing
        // more. The Delete and Enter keys behave differently and select the entry that moves up.
        EXPECT_EQ(list->selectedIndex(), -1);
        doubleClickRow(list, 0);
        EXPECT_EQ(list->entries(), QStringList{"C:\\C"});
        EXPECT_EQ(list->selectedIndex(), -1);
    }
}

// The list's keys themselves are tested with the list (sorted_list_test.cpp); here, that both
// halves' lists have them and that Enter in them closes nothing.
TEST(FilesRemove, DeleteAndEnterRemoveAndReselect) {
    for (int key : {Qt::Key_Delete, Qt::Key_Return}) {
        for (int half = 0; half < 2; ++half) {
            SCOPED_TRACE(std::to_string(key) + ", half " + std::to_string(half));
            FilesRig rig;
            rig.storeList(half == 0 ? "ScanFiles" : "IgnoreFiles", {"C:\\A", "C:\\B", "C:\\C"});
            FilesDialog& d = rig.open();
            ui::SortedList* list = d.fileList(half);
            list->setFocus();
            list->setSelectedIndex(1);
            sendKey(list, key);
            EXPECT_EQ(list->entries(), (QStringList{"C:\\A", "C:\\C"}));
            // After B is removed at index 1, C moves from 2 to 1 and is selected there, so the key
            // can be pressed again to go on removing.
            EXPECT_EQ(list->selectedIndex(), 1);
            EXPECT_TRUE(d.isVisible());
        }
    }
}

// A one-entry list is selected by the first Down and its entry removed by Delete, by key alone.
TEST(FilesRemove, AOneEntryListIsSelectedAndEmptiedByKeys) {
    for (int half = 0; half < 2; ++half) {
        SCOPED_TRACE(half);
        FilesRig rig;
        rig.storeList(half == 0 ? "ScanFiles" : "IgnoreFiles", {"C:\\A"});
        FilesDialog& d = rig.open();
        ui::SortedList* list = d.fileList(half);
        // Focus is given for real only in an active window, and the events have to be processed
        // before the list knows of it. The check that follows shows that focus alone selects
        // nothing, so the first Down goes from -1 to 0.
        QApplication::setActiveWindow(&d);
        list->setFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(list->selectedIndex(), -1);
        sendKey(list, Qt::Key_Down);
        EXPECT_EQ(list->selectedIndex(), 0);
        sendKey(list, Qt::Key_Delete);
        EXPECT_EQ(list->count(), 0);
    }
}

// --- OK and Cancel ---

TEST(FilesOk, WritesTheListsToTheStateAndTheStore) {
    FilesRig rig;
    // Five old entries against two new ones make the saved list shorter than the stored one. Keys
    // 3 to 5 must then disappear; otherwise old entries would be left in the section beyond the
    // new count.
    rig.storeList("ScanFiles", {"C:\\OLD1", "C:\\OLD2", "C:\\OLD3", "C:\\OLD4", "C:\\OLD5"});
    rig.storeList("IgnoreFolders", {"C:\\Z\\"});
    rig.storeList("IgnoreFiles", {"C:\\A.TXT", "C:\\ZZ.TXT"});
    ASSERT_TRUE(platform::makeCurrent("C:\\"));
    FilesDialog& d = rig.open();

    // Watched: the five old entries out, then B.INI and A.INI in: A.INI comes first.
    d.fileList(0)->clear();
    for (const char* name : {"B.INI", "A.INI"}) {
        ASSERT_TRUE(selectFile(d.addFile(0), name));
        d.addButton(0)->click();
    }
    // Ignored: TEMP as a folder and B.INI as a file, beside the stored ones.
    ASSERT_TRUE(d.addDir(1)->setPath("C:\\TEMP"));
    d.entireDir()->click();
    d.addButton(1)->click();
    // The tick has to be taken off again before B.INI is added: while it is on, Add would take the
    // highlighted folder and the file list would be disabled.
    d.entireDir()->click();
    ASSERT_TRUE(d.addDir(1)->setPath("C:\\"));
    ASSERT_TRUE(selectFile(d.addFile(1), "B.INI"));
    d.addButton(1)->click();
    ASSERT_EQ(d.fileList(1)->entries(), (QStringList{"C:\\A.TXT", "C:\\B.INI", "C:\\TEMP\\", "C:\\Z\\", "C:\\ZZ.TXT"}));

    d.okButton()->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(rig.prompts.calls.empty());
    EXPECT_EQ(rig.state.ScanFiles, (Strings{"C:\\A.INI", "C:\\B.INI"}));
    EXPECT_EQ(rig.state.IgnoreFolders, (Strings{"C:\\TEMP\\", "C:\\Z\\"}));
    EXPECT_EQ(rig.state.IgnoreFiles, (Strings{"C:\\A.TXT", "C:\\B.INI", "C:\\ZZ.TXT"}));

    struct Key {
        const char* section;
        const char* key;
        const char* value;
    };
    const Key keys[] = {
        {"ScanFiles", "Items", "2"},          {"ScanFiles", "1", "C:\\A.INI"},   {"ScanFiles", "2", "C:\\B.INI"},
        {"ScanFiles", "3", "<absent>"},       {"ScanFiles", "5", "<absent>"},    {"IgnoreFolders", "Items", "2"},
        {"IgnoreFolders", "1", "C:\\TEMP\\"}, {"IgnoreFolders", "2", "C:\\Z\\"}, {"IgnoreFiles", "Items", "3"},
        {"IgnoreFiles", "1", "C:\\A.TXT"},    {"IgnoreFiles", "2", "C:\\B.INI"}, {"IgnoreFiles", "3", "C:\\ZZ.TXT"},
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(std::string(k.section) + "/" + k.key);
        EXPECT_EQ(rig.stored(k.section, k.key), k.value);
    }

    // Loaded again, the dialog shows what was stored.
    FilesDialog& again = rig.open();
    // open() loads the state from the file again, so these rows come from the store and not from
    // what OK left in memory.
    EXPECT_EQ(again.fileList(0)->entries(), (QStringList{"C:\\A.INI", "C:\\B.INI"}));
    EXPECT_EQ(again.fileList(1)->count(), 5);
}

// kavrel-cli's watch and ignore commands go through the same lists: from the same stored lists
// (unsorted, with a duplicate and entries that differ in letter case only), adding the same entries
// stores the same keys, counts and order as the dialog's OK.
TEST(FilesOk, KavrelCliStoresWhatTheDialogStores) {
    FilesRig rig;
    rig.storeList("ScanFiles", {"C:\\WIN\\SYSTEM.INI", "C:\\B.INI", "c:\\a.ini", "C:\\B.INI"});
    rig.storeList("IgnoreFolders", {"C:\\Z\\", "C:\\TEMP\\"});
    rig.storeList("IgnoreFiles", {"C:\\ZZ.TXT", "C:\\A.TXT", "c:\\b.ini"});
    const std::string file = rig.drive.store().file();
    // The text is kept after the lists are stored and before the dialog opens, so both routes
    // start from exactly the same file.
    const std::string original = TempDrive::read(file);
    auto lists = [&] {
        const platform::SettingsStore store(file);
        std::map<std::string, std::string> out;
        for (const char* section : {"ScanFiles", "IgnoreFolders", "IgnoreFiles"})
            for (const std::string& key : store.keys(section))
                out[std::string(section) + "/" + key] = store.value(section, key);
        return out;
    };

    ASSERT_TRUE(platform::makeCurrent("C:\\"));
    FilesDialog& d = rig.open();
    ASSERT_TRUE(selectFile(d.addFile(0), "A.INI"));
    d.addButton(0)->click();
    ASSERT_TRUE(selectFile(d.addFile(1), "B.INI"));
    d.addButton(1)->click();
    ASSERT_TRUE(d.addDir(1)->setPath("C:\\WIN"));
    d.entireDir()->click();
    d.addButton(1)->click();
    d.okButton()->click();
    const auto byDialog = lists();
    // Four stored entries and one added: the stored duplicate of C:\B.INI is kept. Exact
    // duplicates are refused on Add, but they are not cleaned out of a list that already has them.
    EXPECT_EQ(byDialog.at("ScanFiles/Items"), "5");
    // Equal but for letter case: the new entry after the stored one.
    EXPECT_EQ(byDialog.at("ScanFiles/1"), "c:\\a.ini");
    EXPECT_EQ(byDialog.at("ScanFiles/2"), "C:\\A.INI");

    // The stream is a temporary, closed and flushed at the end of this statement, so the file is
    // complete before kavrel-cli reads it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << original;  // the lists as they were
    // The command line takes a file by its host path as well as by its drive path, and WIN is
    // given without saying that it is a folder. The stored keys must still match those from the
    // dialog, where Folder was ticked.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"watch", "add", rig.drive.host("A.INI")},
          std::vector<std::string>{"ignore", "add", "C:\\B.INI", rig.drive.host("WIN")}}) {
        const CliRun r = runCli(rig.drive, args);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_EQ(lists(), byDialog);
}

// --- New file... ---

// A file that is not there yet, in a folder that is not there yet, and one watched already become
// files watched before they exist: marked in the list, stored as kavrel-cli watch add --new stores
// them, and a marked entry taken out goes from NewFiles as with watch remove.
TEST(FilesNew, AFileNotThereYetIsMarkedAndStoredAsKavrelCliWatchAddNewStoresIt) {
    FilesRig rig;
    rig.storeList("ScanFiles", {"C:\\A.INI"});
    const std::string file = rig.drive.store().file();
    const std::string original = TempDrive::read(file);
    ASSERT_TRUE(platform::makeCurrent("C:\\"));
    FilesDialog& d = rig.open();
    ASSERT_TRUE(d.addDir(0)->setPath("C:\\WIN"));
    // One answer for each click. "c:\A.INI" is a full path whose drive letter is stored in upper
    // case and which turns the plainly watched entry into a marked one. "app/app.conf" is relative
    // to the folder open in the first half and becomes C:\WIN\app\app.conf.
    rig.prompts.inputs = {"c:\\A.INI", "app/app.conf"};
    d.newFileButton()->click();
    d.newFileButton()->click();
    const std::vector<PromptCall> calls = rig.prompts.calls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].title, "Watch a file before it exists");
    EXPECT_NE(calls[1].text.find("in C:\\WIN\\ ("), std::string::npos) << calls[1].text;
    EXPECT_EQ(rowTexts(d.fileList(0)), (QStringList{"C:\\A.INI (watched before it exists)",
                                                    "C:\\WIN\\app\\app.conf (watched before it exists)"}));
    // The mark belongs to the row's text only. entries() gives the bare paths, so code that saves
    // or compares entries must use it and not the text shown.
    EXPECT_EQ(d.fileList(0)->entries(), (QStringList{"C:\\A.INI", "C:\\WIN\\app\\app.conf"}));
    // Add of a marked entry adds nothing beside it.
    ASSERT_TRUE(d.addDir(0)->setPath("C:\\"));
    ASSERT_TRUE(selectFile(d.addFile(0), "A.INI"));
    d.addButton(0)->click();
    EXPECT_EQ(d.fileList(0)->count(), 2);
    d.okButton()->click();
    // messages() leaves out the two name prompts, which are in calls: the names were asked for,
    // but nothing was complained about.
    EXPECT_TRUE(rig.prompts.messages().empty());
    EXPECT_EQ(rig.state.NewFiles, (Strings{"C:\\A.INI", "C:\\WIN\\app\\app.conf"}));
    const auto byDialog = rig.lists();

    std::ofstream(file, std::ios::binary | std::ios::trunc) << original;
    const CliRun r = runCli(rig.drive, {"watch", "add", "--new", "C:\\A.INI", rig.drive.host("WIN/app/app.conf")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(rig.lists(), byDialog);

    // Opened again: both marked; app.conf taken out and A.INI added back by Add is watched plainly.
    FilesDialog& again = rig.open();
    EXPECT_EQ(rowTexts(again.fileList(0)).filter(QStringLiteral("(watched before it exists)")).size(), 2);
    for (const QString& entry : {QStringLiteral("C:\\WIN\\app\\app.conf"), QStringLiteral("C:\\A.INI")}) {
        // The index is looked up anew for each entry, since every removal shifts the rows behind
        // it.
        again.fileList(0)->setSelectedIndex(int(again.fileList(0)->entries().indexOf(entry)));
        again.removeButton(0)->click();
    }
    ASSERT_TRUE(again.addDir(0)->setPath("C:\\"));
    ASSERT_TRUE(selectFile(again.addFile(0), "A.INI"));
    again.addButton(0)->click();
    EXPECT_EQ(rowTexts(again.fileList(0)), QStringList{"C:\\A.INI"});
    again.okButton()->click();
    EXPECT_TRUE(rig.state.NewFiles.empty());
    const auto removedByDialog = rig.lists();
    // The command line starts from the first text, where A.INI is watched plainly, then adds and
    // removes app.conf. Both routes end with A.INI alone, and a leftover key in NewFiles on either
    // side would make the maps differ.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << original;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"watch", "add", "--new", "C:\\WIN\\app\\app.conf"},
          {"watch", "remove", "C:\\WIN\\app\\app.conf"}}) {
        const CliRun run = runCli(rig.drive, args);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    EXPECT_EQ(rig.lists(), removedByDialog);
}

// What cannot name a watched file is said and adds nothing; a cancelled name says nothing.
TEST(FilesNew, WhatNamesNoFileIsSaidAndNothingIsAdded) {
    FilesRig rig;
    // A FIFO exists but is neither a folder nor a regular file. Opening one for reading normally
    // waits for a writer, so a check that opened the path to find out its kind could hang here.
    ASSERT_EQ(::mkfifo(rig.drive.host("pipe").c_str(), 0600), 0);
    ASSERT_TRUE(platform::makeCurrent("C:\\"));
    FilesDialog& d = rig.open();
    ASSERT_TRUE(d.addDir(0)->setPath("C:\\"));
    // The messages show the path as it was understood. "new/" counts as a folder because of its
    // closing slash although nothing of that name exists, and "a/../b" is not shortened to "b" but
    // refused with the dots still in it.
    const struct {
        const char* typed;
        const char* said;  // empty: nothing
    } cases[] = {
        {"", ""},
        {"   ", "Type the name of the file to watch."},
        {"TEMP", "C:\\TEMP is a folder: a watched entry is a text file."},
        {"new/", "C:\\new\\ is a folder: a watched entry is a text file."},
        {"pipe", "C:\\pipe is no regular file."},
        {"a/../b", "C:\\a\\..\\b is no path of a file: each of its names must be one (no empty, \".\" or \"..\")."},
        {"a//b", "C:\\a\\\\b is no path of a file: each of its names must be one (no empty, \".\" or \"..\")."},
        {"Q:\\x.conf", "Q:\\x.conf is on drive Q:, which is not ready."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // All rows share one dialog and one set of prompts, so the record is emptied to leave only
        // what this click says.
        rig.prompts.calls.clear();
        rig.prompts.inputs = {c.typed};
        d.newFileButton()->click();
        const std::vector<PromptCall> messages = rig.prompts.messages();
        // *c.said is the first character of the expected text: for an empty text it is the
        // terminator, which counts as false, and no message may appear.
        ASSERT_EQ(messages.size(), *c.said ? 1u : 0u);
        if (*c.said) {
            EXPECT_EQ(messages[0].text, c.said);
            EXPECT_EQ(messages[0].icon, Icon::Warning);
        }
        EXPECT_EQ(d.fileList(0)->count(), 0);
    }
    // kavrel-cli refuses the folder and the pipe too.
    for (const char* path : {"TEMP", "pipe"}) {
        // The same names are passed by host path. Only failure is checked, as the wording of the
        // command line's refusal is not part of this test.
        const CliRun r = runCli(rig.drive, {"watch", "add", "--new", rig.drive.host(path)});
        EXPECT_NE(r.status, 0) << path;
    }
}

// "Add usual noise" puts into the ignore list what kavrel-cli ignore add --noise stores, on the
// watched drives (R the whole machine, H the home), and says what lies on none of them.
TEST(FilesNoise, AddsWhatKavrelCliIgnoreAddNoiseStores) {
    const char* oldHome = std::getenv("HOME");
    // Copied into a string at once, because setenv below may change or free the text that getenv
    // points to.
    const std::string savedHome = oldHome ? oldHome : "";
    // With C and H, system paths such as /tmp/ lie on no watched drive and have to be reported.
    // With H and R, where R is the root of the file system, every path has a drive and nothing may
    // be said.
    for (const char* disks : {"CH", "HR"}) {
        SCOPED_TRACE(disks);
        FilesRig rig;
        ::setenv("HOME", rig.drive.base().c_str(), 1);  // as kavrel-cli runs in the tests
        ASSERT_TRUE(rig.drive.store().setValue("Drives", "R", "/"));
        ASSERT_TRUE(rig.drive.store().setValue("Drives", "H", rig.drive.base()));
        ASSERT_TRUE(rig.drive.store().setValue("Options", "Disks", disks));
        rig.drive.remap();
        rig.storeList("IgnoreFolders", {"C:\\MINE\\"});
        const std::string file = rig.drive.store().file();
        // Taken after the drives, the watched disks and the first list are stored, so that
        // restoring it for kavrel-cli keeps them and takes back only what the dialog saved.
        const std::string original = TempDrive::read(file);

        FilesDialog& d = rig.open();
        d.noiseButton()->click();
        const QStringList once = d.fileList(1)->entries();
        d.noiseButton()->click();  // twice is once
        EXPECT_EQ(d.fileList(1)->entries(), once);
        // The home and drive H are the same folder here, so .npm/_logs in the home is
        // H:\.npm\_logs\. It stays on H in the second round too, although R covers the same
        // folder.
        EXPECT_TRUE(once.contains("H:\\.npm\\_logs\\"));
        const std::vector<PromptCall> messages = rig.prompts.messages();
        if (std::string(disks) == "CH") {
            // The button was clicked twice and reports what it left out each time, even though the
            // second click added nothing.
            ASSERT_EQ(messages.size(), 2u);
            // rfind with position 0 can match at the start only, so this tests how the message
            // begins and leaves the rest of the list of paths open.
            EXPECT_EQ(messages[0].text.rfind("Left out of the noise list, on no watched drive: /tmp/ /var/tmp/", 0), 0u)
                << messages[0].text;
            EXPECT_EQ(once.size(), 3);
        } else {
            EXPECT_TRUE(messages.empty());
            EXPECT_TRUE(once.contains("R:\\var\\cache\\ldconfig\\aux-cache"));
        }
        d.okButton()->click();
        const auto byDialog = rig.lists();

        std::ofstream(file, std::ios::binary | std::ios::trunc) << original;
        const CliRun r = runCli(rig.drive, {"ignore", "add", "--noise"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(rig.lists(), byDialog);
        // The drive map is kept by the platform code and not by the rig, so it is emptied before
        // the next round builds drives of its own.
        platform::setDriveMap({});
    }
    ::setenv("HOME", savedHome.c_str(), 1);
}

// An emptied list is stored as Items=0 with its old entry keys gone. The count has to be written,
// not left out, and key 1 must not survive from the earlier list.
TEST(FilesOk, EmptyListsStoreThreeEmptyLists) {
    FilesRig rig;
    rig.storeList("ScanFiles", {"C:\\A"});
    rig.storeList("IgnoreFolders", {"C:\\T\\"});
    rig.storeList("IgnoreFiles", {"C:\\F"});
    FilesDialog& d = rig.open();
    d.fileList(0)->clear();
    d.fileList(1)->clear();
    d.okButton()->click();
    for (const char* section : {"ScanFiles", "IgnoreFolders", "IgnoreFiles"}) {
        SCOPED_TRACE(section);
        EXPECT_EQ(rig.stored(section, "Items"), "0");
        EXPECT_EQ(rig.stored(section, "1"), "<absent>");
    }
    EXPECT_TRUE(rig.state.ScanFiles.empty());
    EXPECT_TRUE(rig.state.IgnoreFolders.empty());
    EXPECT_TRUE(rig.state.IgnoreFiles.empty());
}

TEST(FilesOk, AStoreThatRefusesTheListsIsReportedAndTheRunGoesOnWithThem) {
    FilesRig rig;
    // A regular file stands where the settings path needs a folder, so the store cannot create its
    // file. Unlike a folder without write permission, this also fails for a user with full rights.
    std::ofstream(rig.drive.base() + "/blocker") << "x";
    platform::SettingsStore refusing(rig.drive.base() + "/blocker/Kavrel.conf");
    ASSERT_TRUE(platform::makeCurrent("C:\\"));
    FilesDialog& d = rig.open(&refusing);
    ASSERT_TRUE(selectFile(d.addFile(0), "A.INI"));
    d.addButton(0)->click();
    d.okButton()->click();
    const std::vector<PromptCall> messages = rig.prompts.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text.rfind("The file lists could not be saved in " + refusing.file() + ".", 0), 0u);
    EXPECT_EQ(messages[0].icon, Icon::Warning);
    // The new list reaches the state although saving failed, and the dialog still closes: the
    // choice holds for this run, and the warning tells the user that it was not kept.
    EXPECT_EQ(rig.state.ScanFiles, Strings{"C:\\A.INI"});
    EXPECT_FALSE(d.isVisible());
}

TEST(FilesCancel, StoresNothing) {
    enum class How { Button, Esc, CloseBox };
    for (How how : {How::Button, How::Esc, How::CloseBox}) {
        SCOPED_TRACE(int(how));
        FilesRig rig;
        rig.storeList("ScanFiles", {"C:\\B.INI"});
        rig.storeList("IgnoreFiles", {"C:\\X"});
        ASSERT_TRUE(platform::makeCurrent("C:\\"));
        FilesDialog& d = rig.open();
        // The whole file is compared as text, so even a rewrite with the same lists in another
        // layout would be noticed. Both lists are changed afterwards, so each way of closing has
        // something to discard.
        const std::string storeBefore = TempDrive::read(rig.drive.store().file());
        ASSERT_TRUE(selectFile(d.addFile(0), "A.INI"));
        d.addButton(0)->click();
        d.fileList(1)->setSelectedIndex(0);
        d.removeButton(1)->click();
        switch (how) {
        case How::Button: d.cancelButton()->click(); break;
        // Esc is sent to a list and not to the dialog: the list, which handles keys of its own,
        // has to let this one through.
        case How::Esc: sendKey(d.fileList(0), Qt::Key_Escape); break;
        case How::CloseBox: d.close(); break;
        }
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(TempDrive::read(rig.drive.store().file()), storeBefore);
        EXPECT_EQ(rig.state.ScanFiles, Strings{"C:\\B.INI"});
        EXPECT_EQ(rig.state.IgnoreFiles, Strings{"C:\\X"});
        // The changes are dropped without a question, however the dialog is closed.
        EXPECT_TRUE(rig.prompts.calls.empty());
    }
}

// A photograph of the dialog for a person to look at (see picturesFolder()).
TEST(FilesPicture, SavedForALook) {
    FilesRig rig;
    rig.storeList("ScanFiles", {"C:\\WIN\\SYSTEM.INI", "C:\\A.INI"});
    rig.storeList("IgnoreFolders", {"C:\\TEMP\\"});
    rig.storeList("IgnoreFiles", {"C:\\B.INI"});
    ASSERT_TRUE(platform::makeCurrent("C:\\"));
    FilesDialog& d = rig.open();
    ASSERT_TRUE(selectFile(d.addFile(0), "A.INI"));
    // Besides being kept to look at, the picture is checked for the widgets named here, so both
    // halves and OK must be visible in it.
    expectPictureShows(savedPicture(&d, "files"), &d, {d.fileList(0), d.addFile(0), d.fileList(1), d.okButton()});
}

}  // namespace
}  // namespace kavrel::test
