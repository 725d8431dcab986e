// SPDX-License-Identifier: GPL-3.0-or-later
// The ignore lists: folder prefixes at every level, exact file paths, ASCII case ignored.
#include <gtest/gtest.h>

#include "compare/ignore_lists.h"
#include "core/app_state.h"

namespace kavrel {
namespace {

struct FolderCase {
    std::vector<std::string> folders;
    std::string path;
    bool ignored;
};

#ifdef _WIN32
constexpr bool kFoldsBeyondAscii = true;
#else
constexpr bool kFoldsBeyondAscii = false;
#endif

TEST(IgnoreLists, Folders) {
    const std::vector<FolderCase> cases = {
        {{}, "C:\\", false},
        {{"C:\\TEMP\\"}, "c:\\temp\\", true},
        {{"C:\\TEMP\\"}, "C:\\TEMP\\SUB\\", true},
        {{"C:\\TEMP\\"}, "C:\\TEMP\\SUB\\DEEP\\", true},
        {{"C:\\TEMP\\"}, "C:\\TEMPLATE\\", false},
        {{"C:\\TEMP\\"}, "C:\\", false},
        {{"C:\\TEMP\\"}, "D:\\TEMP\\", false},
        // Another entry sorting between the ignored folder and the path hides nothing.
        {{"C:\\A\\", "C:\\A\\M\\", "C:\\B\\"}, "C:\\A\\Z\\", true},
        {{"C:\\A\\", "C:\\A\\M\\", "C:\\B\\"}, "C:\\A\\C\\", true},
        {{"C:\\A\\", "C:\\A\\M\\", "C:\\B\\"}, "C:\\AB\\", false},
        {{"C:\\A\\M\\", "C:\\A\\N\\", "C:\\A\\O\\"}, "C:\\A\\N\\X\\Y\\", true},
        {{"C:\\A\\M\\", "C:\\A\\N\\", "C:\\A\\O\\"}, "C:\\A\\", false},
        // Given unsorted and in mixed case, as a hand-edited store may hold them.
        {{"c:\\z\\", "C:\\Program Files\\"}, "C:\\PROGRAM FILES\\App\\", true},
        // A folder entry without its closing "\" still names a folder, not a prefix of names.
        {{"C:\\TEMP"}, "C:\\TEMP\\", true},
        {{"C:\\TEMP"}, "C:\\TEMPLATE\\", false},
        {{""}, "C:\\", false},
        // Letters beyond ASCII are folded as the file system folds them: NTFS does, Linux does not.
        {{"C:\\\xC3\x84\\"}, "C:\\\xC3\xA4\\", kFoldsBeyondAscii},
        {{"C:\\\xC3\x84\\"}, "C:\\\xC3\x84\\SUB\\", true},
    };
    for (const FolderCase& c : cases) {
        const IgnoreLists lists(c.folders, {});
        EXPECT_EQ(lists.IsIgnoredFolder(c.path), c.ignored) << c.path;
        EXPECT_FALSE(lists.IsIgnoredFile(c.path)) << c.path;
    }
}

TEST(IgnoreLists, Files) {
    const IgnoreLists lists({"C:\\TEMP\\"}, {"C:\\WIN.INI", "D:\\A\\b.txt", "C:\\CONFIG.SYS"});
    EXPECT_TRUE(lists.IsIgnoredFile("c:\\win.ini"));
    EXPECT_TRUE(lists.IsIgnoredFile("C:\\WIN.INI"));
    EXPECT_TRUE(lists.IsIgnoredFile("d:\\a\\B.TXT"));
    EXPECT_TRUE(lists.IsIgnoredFile("C:\\CONFIG.SYS"));
    EXPECT_FALSE(lists.IsIgnoredFile("C:\\WIN.INI.BAK"));
    EXPECT_FALSE(lists.IsIgnoredFile("C:\\WIN.IN"));
    EXPECT_FALSE(lists.IsIgnoredFile("C:\\TEMP\\"));
    EXPECT_FALSE(lists.IsIgnoredFolder("C:\\WIN.INI\\"));
    EXPECT_FALSE(IgnoreLists().IsIgnoredFile("C:\\WIN.INI"));
}

TEST(IgnoreLists, FromState) {
    AppState state;
    state.IgnoreFolders = {"C:\\TMP\\"};
    state.IgnoreFiles = {"C:\\X.INI"};
    const IgnoreLists lists = IgnoreLists::fromState(state);
    EXPECT_TRUE(lists.IsIgnoredFolder("C:\\TMP\\A\\"));
    EXPECT_TRUE(lists.IsIgnoredFile("c:\\x.ini"));
}

}  // namespace
}  // namespace kavrel
