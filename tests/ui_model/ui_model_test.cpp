// SPDX-License-Identifier: GPL-3.0-or-later
// The windows' rules without a toolkit, as both front ends use them: the editable lists, twips and
// placement, the input dropped during an operation, and the dialogs' entries.
#include <gtest/gtest.h>

#include "ui_model/input_rules.h"
#include "ui_model/list_rules.h"
#include "ui_model/twips.h"
#include "ui_model/window_rules.h"

namespace kavrel::test {
namespace {

using namespace ui_model;

ListEntries listOf(const std::vector<std::string>& added) {
    ListEntries list;
    for (const std::string& text : added) addSorted(list, text);
    return list;
}

TEST(UiModelLists, EntriesGoToTheirLowercasedPlaceAfterEqualOnesAndOnlyExactDuplicatesAreRefused) {
    const struct {
        std::vector<std::string> added, entries;
    } cases[] = {
        {{"C", "B", "A"}, {"A", "B", "C"}},
        {{"b", "A", "c"}, {"A", "b", "c"}},
        {{"a", "A", "a"}, {"a", "A", "a"}},
        {{"C:\\AB", "C:\\A\\", "C:\\A.TXT"}, {"C:\\A.TXT", "C:\\A\\", "C:\\AB"}},
    };
    for (const auto& c : cases) EXPECT_EQ(entries(listOf(c.added)), c.entries);

    ListEntries list;
    EXPECT_TRUE(addUnique(list, "C:\\A.TXT"));
    EXPECT_FALSE(addUnique(list, "C:\\A.TXT"));
    EXPECT_TRUE(addUnique(list, "c:\\a.txt"));
    EXPECT_EQ(entries(list), (std::vector<std::string>{"C:\\A.TXT", "c:\\a.txt"}));
}

TEST(UiModelLists, RemoveOnKeySelectsTheEntryThatTookThePlaceOrTheNewLast) {
    const struct {
        const char* name;
        int selected, key;
        std::vector<std::string> left;
        int selectedAfter;
    } cases[] = {
        {"Delete in the middle", 1, kKeyDelete, {"A", "C"}, 1},
        {"Enter on the last", 2, kKeyEnter, {"A", "B"}, 1},
        {"Delete with nothing selected", -1, kKeyDelete, {"A", "B", "C"}, -1},
        {"Enter with nothing selected", -1, kKeyEnter, {"A", "B", "C"}, -1},
        {"another key", 1, 65, {"A", "B", "C"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListEntries list = listOf({"A", "B", "C"});
        list.select(c.selected);
        removeOnKey(list, c.key);
        EXPECT_EQ(entries(list), c.left);
        EXPECT_EQ(list.selected(), c.selectedAfter);
    }
    ListEntries only = listOf({"A"});
    only.select(0);
    removeOnKey(only, kKeyDelete);
    EXPECT_EQ(only.count(), 0);
    EXPECT_EQ(only.selected(), -1);
}

TEST(UiModelPlacement, TwipsCentringAndTheAboutButton) {
    EXPECT_EQ(twipsToPixels(6855, 96), 457);
    EXPECT_EQ(twipsToPixels(3075, 96), 205);
    EXPECT_EQ(twipsToPixels(6855, 120), 571);  // 571.25
    EXPECT_EQ(twipsToPixels(4695, 144), 470);  // 469.5: a half goes up
    EXPECT_EQ(twipsToPixels(975, 192), 130);
    EXPECT_EQ(fontPixels(96), 11);
    EXPECT_EQ(fontPixels(144), 17);
    EXPECT_EQ(centredOrigin(0, 0, 1280, 1024, 463, 250), (Point{408, 387}));
    EXPECT_EQ(centredOrigin(1280, 0, 1920, 1080, 100, 101), (Point{2190, 489}));
    // The 320 x 140 picture and the 975 x 315 button at 96 DPI: 65 x 21 pixels.
    EXPECT_EQ(aboutButtonPlace(320, 140, 65, 21), (Point{242, 12}));
}

TEST(UiModelInput, UserInputIsDroppedOutsideTheOpenModalWindowAndEverywhereWhileDraining) {
    for (InputKind kind : {InputKind::Key, InputKind::MouseButton, InputKind::Wheel, InputKind::Shortcut}) {
        EXPECT_TRUE(dropsInput(kind, false, false));
        EXPECT_FALSE(dropsInput(kind, true, false));
        EXPECT_TRUE(dropsInput(kind, true, true));
    }
    EXPECT_FALSE(dropsInput(InputKind::None, false, true));

    BusyState busy;
    EXPECT_TRUE(busy.mayClose());
    EXPECT_TRUE(busy.enter());
    EXPECT_FALSE(busy.enter());  // a modal window's handler asked for another
    EXPECT_FALSE(busy.mayClose());
    EXPECT_FALSE(busy.leave());
    EXPECT_FALSE(busy.takePendingClose());  // the first still runs
    EXPECT_TRUE(busy.leave());
    EXPECT_TRUE(busy.takePendingClose());
    EXPECT_FALSE(busy.takePendingClose());
}

TEST(UiModelDialogs, DriveEntriesDisksAndTheEntriesThatAddPuts) {
    EXPECT_EQ(driveEntry("c: [/]"), "C:");
    EXPECT_EQ(watchedDriveEntries("Dc\xc3\x9c"), (std::vector<std::string>{"D:", "c:", "\xc3\x9c:"}));
    EXPECT_EQ(disksOf({"C:", "c:", "\xc3\x9c:", ""}), "Cc\xc3\x9c");
    EXPECT_EQ(runDriveIndex({"C:", "D:"}, "D:"), 1);
    EXPECT_EQ(runDriveIndex({"C:", "D:"}, "d:"), -1);

    const struct {
        int half;
        const char* folder;
        std::optional<std::string_view> selected;
        bool wholeFolder;
        std::optional<std::string> entry;
    } cases[] = {
        {0, "C:\\", "A.INI", false, "C:\\A.INI"},
        {0, "C:\\WINDOWS", "WIN.INI", true, "C:\\WINDOWS\\WIN.INI"},  // Folder means nothing in half 0
        {0, "C:\\WINDOWS", std::nullopt, true, std::nullopt},
        {1, "C:\\TEMP", "X.TMP", true, "C:\\TEMP\\"},
        {1, "C:\\", std::nullopt, true, "C:\\"},
        {1, "C:\\TEMP", std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(entryToAdd(c.half, c.folder, c.selected, c.wholeFolder), c.entry);
    EXPECT_EQ(loadFolder("C:\\TEMP\\SUB", "C:"), "C:\\");
    EXPECT_EQ(loadFolder("\\\\localhost\\share", "D:"), "D:\\");
    EXPECT_EQ(programPath("C:\\", "SETUP.EXE"), "C:\\SETUP.EXE");
    EXPECT_EQ(programPath("C:\\TEMP", "SETUP.EXE"), "C:\\TEMP\\SETUP.EXE");
}

}  // namespace
}  // namespace kavrel::test
