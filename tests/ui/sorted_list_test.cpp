// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogs' sorted list on its own: the sorted place of an entry, the exact duplicate test, and
// removal by button and by key with the entry selected after it.
#include <gtest/gtest.h>

#include "tests/ui/qt_app.h"
#include "tests/ui/window_rig.h"
#include "ui/sorted_list.h"

namespace kavrel::test {
namespace {

using ui::SortedList;

// Exercises SortedList through its own calls and through key events. Rows of a table go in by
// addSorted, and the returned places, the resulting order and the std::string copies are compared;
// the later tests cover addUnique with containsExact, then removal by removeSelected and by the
// keyDown signal connected to removeOnKey. Each test calls qtApp() before it builds a list,
// because a widget needs the application object first. Table rows use a fresh list each, so no
// selection or entry carries over.
struct AddCase {
    const char* name;
    QStringList added;        // in this order, by addSorted
    QStringList entries;      // the list after
    std::vector<int> places;  // what each addSorted returned
};

// A returned place is the index at the moment of insertion, and later entries may shift it. For
// "Z:", "c:", "D:", "C:" the places are 0, 0, 1, 1: "C:" equals "c:" once lowercased, so it goes
// in right behind it, before "D:".
TEST(SortedListAdd, PutsEachEntryAtItsPlaceByLowercasedTextAfterEqualOnes) {
    qtApp();
    // The row with '\' pins lowercasing rather than uppercasing: '\' is 0x5C, below 'b' (0x62) but
    // above 'B' (0x42), so comparing uppercased text would put "C:\AB" before "C:\A\".
    const AddCase cases[] = {
        {"ascending", {"A", "B", "C"}, {"A", "B", "C"}, {0, 1, 2}},
        {"descending", {"C", "B", "A"}, {"A", "B", "C"}, {0, 0, 0}},
        {"letter case does not count", {"b", "A", "c"}, {"A", "b", "c"}, {0, 0, 2}},
        {"equal lowercased texts keep their order", {"a", "A", "a"}, {"a", "A", "a"}, {0, 1, 2}},
        {"a prefix comes first", {"C:\\AB", "C:\\A"}, {"C:\\A", "C:\\AB"}, {0, 0}},
        {"by lowercased byte: '.' before '\\' before letters",
         {"C:\\AB", "C:\\A\\", "C:\\A.TXT"},
         {"C:\\A.TXT", "C:\\A\\", "C:\\AB"},
         {0, 0, 0}},
        {"drive letters", {"Z:", "c:", "D:", "C:"}, {"c:", "C:", "D:", "Z:"}, {0, 0, 1, 1}},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        SortedList list;
        std::vector<int> places;
        for (const QString& text : c.added) places.push_back(list.addSorted(text));
        EXPECT_EQ(list.entries(), c.entries);
        EXPECT_EQ(places, c.places);
        std::vector<std::string> strings;
        for (const QString& text : c.entries) strings.push_back(text.toStdString());
        EXPECT_EQ(list.entryStrings(), strings);
    }
}

TEST(SortedListAdd, AddUniqueRefusesOnlyAnExactDuplicate) {
    qtApp();
    SortedList list;
    EXPECT_TRUE(list.addUnique("C:\\A.TXT"));
    EXPECT_FALSE(list.addUnique("C:\\A.TXT"));
    EXPECT_TRUE(list.addUnique("c:\\a.txt"));  // letter case counts
    EXPECT_TRUE(list.addUnique("C:\\A.TXT "));
    // The first two are equal when lowercased and keep the order they were added in; the third has
    // a trailing space, so it is longer and follows both.
    EXPECT_EQ(list.entries(), (QStringList{"C:\\A.TXT", "c:\\a.txt", "C:\\A.TXT "}));
    EXPECT_TRUE(list.containsExact("c:\\a.txt"));
    // This spelling equals two entries when lowercased but neither of them exactly, so the lookup
    // must not borrow the sort's comparison.
    EXPECT_FALSE(list.containsExact("C:\\a.txt"));
    // Load's entries go in as they are, duplicates and all.
    list.addSorted("C:\\A.TXT");
    EXPECT_EQ(list.count(), 4);
}

TEST(SortedListRemove, RemoveSelectedTakesTheSelectedEntryAndLeavesNothingSelected) {
    qtApp();
    SortedList list;
    for (const char* text : {"A", "B", "C"}) list.addSorted(text);
    EXPECT_FALSE(list.removeSelected());  // nothing selected
    EXPECT_EQ(list.count(), 3);
    list.setSelectedIndex(1);
    EXPECT_TRUE(list.removeSelected());
    EXPECT_EQ(list.entries(), (QStringList{"A", "C"}));
    // Unlike removal by key, the entry that moves up to index 1 ("C") is not selected.
    EXPECT_EQ(list.selectedIndex(), -1);
    list.setSelectedIndex(7);  // out of range: nothing
    EXPECT_EQ(list.selectedIndex(), -1);
    EXPECT_FALSE(list.removeSelected());
}

// Real key events, with the list's keys connected as the dialogs connect them.
TEST(SortedListRemove, DeleteAndEnterRemoveAndSelectTheEntryThatTakesThePlace) {
    qtApp();
    struct Case {
        const char* name;
        QStringList entries;
        int selected;
        int key;
        Qt::KeyboardModifiers modifiers;
        QStringList after;
        int selectedAfter;
    };
    const QStringList three{"C:", "D:", "Z:"};
    const Case cases[] = {
        {"middle by Delete", three, 1, Qt::Key_Delete, Qt::NoModifier, {"C:", "Z:"}, 1},
        {"middle by Enter", three, 1, Qt::Key_Return, Qt::NoModifier, {"C:", "Z:"}, 1},
        {"middle by Enter with Ctrl", three, 1, Qt::Key_Return, Qt::ControlModifier, {"C:", "Z:"}, 1},
        {"first by Delete with Shift", three, 0, Qt::Key_Delete, Qt::ShiftModifier, {"D:", "Z:"}, 0},
        {"first by keypad Enter", three, 0, Qt::Key_Enter, Qt::KeypadModifier, {"D:", "Z:"}, 0},
        {"last by Delete with Shift", three, 2, Qt::Key_Delete, Qt::ShiftModifier, {"C:", "D:"}, 1},
        {"last by Enter with Ctrl", three, 2, Qt::Key_Enter, Qt::ControlModifier, {"C:", "D:"}, 1},
        {"the only one, Alt held", {"D:"}, 0, Qt::Key_Delete, Qt::AltModifier, {}, -1},
        {"Delete with no selection", three, -1, Qt::Key_Delete, Qt::NoModifier, three, -1},
        {"Enter with no selection", three, -1, Qt::Key_Return, Qt::NoModifier, three, -1},
        {"another key", three, 0, Qt::Key_Backspace, Qt::NoModifier, three, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SortedList list;
        // The list only reports the key; the removal under test runs in this slot.
        QObject::connect(&list, &SortedList::keyDown, &list, &SortedList::removeOnKey);
        for (const QString& text : c.entries) list.addSorted(text);
        // The table's entries are already in sorted order, so the index means the same entry after
        // addSorted; -1 stands for no selection.
        list.setSelectedIndex(c.selected);
        sendKey(&list, c.key, c.modifiers);
        EXPECT_EQ(list.entries(), c.after);
        // The index stays the same unless the last entry went: removing 2 of three leaves 1, and
        // removing the only entry leaves -1.
        EXPECT_EQ(list.selectedIndex(), c.selectedAfter);
    }
}

}  // namespace
}  // namespace kavrel::test
