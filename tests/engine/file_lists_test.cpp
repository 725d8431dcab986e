// SPDX-License-Identifier: GPL-3.0-or-later
// The sorted file lists that the include/exclude dialog and kavrel-cli edit: places, duplicates,
// removal, and the lists as loaded from the state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/file_lists.h"

namespace kavrel {
namespace {

using Strings = std::vector<std::string>;

TEST(FileLists, EachEntryGoesToItsPlaceByLowercasedTextAfterEqualOnes) {
    struct Case {
        Strings added;  // in this order
        Strings list;   // afterwards
        std::vector<std::size_t> places;
    };
    const Case cases[] = {
        {{"C:\\B.INI", "C:\\A.INI"}, {"C:\\A.INI", "C:\\B.INI"}, {0, 0}},
        // Equal but for letter case: in the order they came, whichever byte order they have.
        {{"c:\\a.ini", "C:\\A.INI", "C:\\a.INI"}, {"c:\\a.ini", "C:\\A.INI", "C:\\a.INI"}, {0, 1, 2}},
        // '_' (95) lies between 'Z' and 'a': only the lowercased order puts "C:\_" before "C:\Z".
        {{"C:\\Z", "C:\\_"}, {"C:\\_", "C:\\Z"}, {0, 0}},
        // A folder's entry before the entries below it; "C:\TEMPLATE" after "C:\TEMP\".
        {{"C:\\TEMP\\X", "C:\\TEMPLATE", "C:\\TEMP\\"}, {"C:\\TEMP\\", "C:\\TEMP\\X", "C:\\TEMPLATE"}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        Strings list;
        std::vector<std::size_t> places;
        for (const std::string& entry : c.added) places.push_back(AddSorted(list, entry));
        EXPECT_EQ(list, c.list);
        EXPECT_EQ(places, c.places);

        // Loaded from the state, the lists hold what adding the stored entries one by one gives.
        AppState state;
        state.ScanFiles = c.added;
        EXPECT_EQ(WatchedList(state), c.list);
    }
}

TEST(FileLists, DuplicatesRemovalAndTheMixedIgnoreList) {
    Strings list;
    EXPECT_TRUE(AddUnique(list, "C:\\A.TXT"));
    EXPECT_FALSE(AddUnique(list, "C:\\A.TXT"));
    EXPECT_TRUE(AddUnique(list, "c:\\a.txt"));  // the comparison is exact
    EXPECT_EQ(list, (Strings{"C:\\A.TXT", "c:\\a.txt"}));

    list = {"C:\\A", "C:\\B", "C:\\A", "c:\\a"};
    EXPECT_EQ(RemoveExact(list, "C:\\A"), 2u);
    EXPECT_EQ(list, (Strings{"C:\\B", "c:\\a"}));
    EXPECT_EQ(RemoveExact(list, "C:\\X"), 0u);

    // Folders then files, mixed in one sorted list; a stored duplicate stays.
    AppState state;
    state.IgnoreFolders = {"C:\\Z\\", "C:\\TEMP\\", "C:\\Z\\"};
    state.IgnoreFiles = {"C:\\ZZ.TXT", "C:\\A.TXT", "c:\\z\\"};
    EXPECT_EQ(IgnoredList(state), (Strings{"C:\\A.TXT", "C:\\TEMP\\", "C:\\Z\\", "C:\\Z\\", "c:\\z\\", "C:\\ZZ.TXT"}));
}

}  // namespace
}  // namespace kavrel
