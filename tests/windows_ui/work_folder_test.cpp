// SPDX-License-Identifier: GPL-3.0-or-later
// The folder kavrel.exe works in: the one it was started in, or the user's Documents\Kavrel, made
// on the first start that needs it, on real folders of the work drive.
#include <gtest/gtest.h>

#include "platform/drives.h"
#include "platform/file_system.h"
#include "ui_win32/work_folder.h"
#include "windows/win_drive.h"

namespace kavrel::test {
namespace {

using win32ui::StartPlace;

// Checks on real folders of the work drive which folder the program ends up working in. The first
// test rebuilds the folders for each row of a table, makes a start folder current, calls
// enterWorkFolder and compares the returned message, the current folder and what stands at
// Docs\Kavrel. The second asks keepsStartFolder directly, with a short name and with what
// startPlace reports for this process. The current folder belongs to the whole process, so each
// row first goes back to the root of the work drive.
class WindowsWorkFolder : public WinDriveTest {};

TEST_F(WindowsWorkFolder, AStartFolderOfTheProgramOrOfWindowsGivesDocumentsKavrel) {
    // The row with WINX beside the Windows folder WIN fails if folders are compared as plain text
    // prefixes. A null expectCurrent leaves the current folder unchecked.
    const struct {
        const char* what;
        const char* current;  // on the work drive; nullptr: gone
        const char* program;
        const char* windows;
        const char* inDocuments;  // what stands at Docs\Kavrel before: "", "folder", "file"
        const char* documents;
        const char* expectCurrent;
        const char* expectSaid;  // the start of the message, "" for none
    } cases[] = {
        {"the program's folder, in other letter case", "PROG", "prog", "WIN", "", "Docs", "Docs\\Kavrel", ""},
        {"below the Windows folder", "WIN\\SYSTEM32", "PROG", "WIN", "", "Docs", "Docs\\Kavrel", ""},
        {"a folder gone", nullptr, "PROG", "WIN", "", "Docs", "Docs\\Kavrel", ""},
        {"a folder of the user's", "Mine", "PROG", "WIN", "", "Docs", "Mine", ""},
        {"a folder whose name begins as the Windows folder's", "WINX", "PROG", "WIN", "", "Docs", "WINX", ""},
        {"Documents\\Kavrel there already", "PROG", "PROG", "WIN", "folder", "Docs", "Docs\\Kavrel", ""},
        {"a file in its place", "PROG", "PROG", "WIN", "file", "Docs", "PROG",
         "Kavrel's working folder W:\\Docs\\Kavrel cannot be made: a file of that name stands there.\rKavrel works "
         "in W:\\PROG\\, the folder it was started in, instead."},
        {"no Documents folder", "PROG", "PROG", "WIN", "", "NoDocs", "PROG",
         "Kavrel's working folder W:\\NoDocs\\Kavrel cannot be made: "},
        {"gone, and no Documents folder", nullptr, "PROG", "WIN", "", "NoDocs", nullptr,
         "Kavrel's working folder W:\\NoDocs\\Kavrel cannot be made: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder that the case before made current goes too.
        ASSERT_TRUE(platform::makeCurrent(path("", work())));
        clearFolder(platform::win::toWide(path("", work())));
        // NoDocs is not among these, so the rows that name it get a Documents folder that does not
        // exist.
        for (const char* folder : {"PROG", "WIN", "WIN\\SYSTEM32", "WINX", "Mine", "Docs"}) dir(folder, work());
        if (std::string(c.inDocuments) == "folder") file("Docs\\Kavrel\\old.log", "kept", work());
        if (std::string(c.inDocuments) == "file") file("Docs\\Kavrel", "", work());
        const std::string started = c.current ? path(c.current, work()) : std::string();
        // An empty start stands for a folder that is gone. The process must still stand somewhere,
        // so it stands in PROG then.
        ASSERT_TRUE(platform::makeCurrent(started.empty() ? path("PROG", work()) : started));
        const StartPlace start{started, path(c.program, work()), path(c.windows, work())};

        const std::string said = win32ui::enterWorkFolder(start, path(c.documents, work()));
        // Only the start is compared, since some rows give just the beginning of the message. An
        // expected "" would match any message this way, so the next line checks emptiness by
        // itself.
        EXPECT_EQ(said.substr(0, std::string(c.expectSaid).size()), c.expectSaid) << said;
        EXPECT_EQ(said.empty(), std::string(c.expectSaid).empty()) << said;
        if (c.expectCurrent) {
            EXPECT_EQ(platform::currentFolder(), path(c.expectCurrent, work()));
        }
        // The folder may exist only where the program moved into it or the row had made it before.
        // For "Mine" both are false, so nothing may have been created.
        EXPECT_EQ(platform::isFolder(path("Docs\\Kavrel", work())),
                  std::string(c.expectCurrent ? c.expectCurrent : "") == "Docs\\Kavrel" ||
                      std::string(c.inDocuments) == "folder");
        if (std::string(c.inDocuments) == "folder") {
            EXPECT_EQ(read(path("Docs\\Kavrel\\old.log", work())), "kept");
        }
    }
}

TEST_F(WindowsWorkFolder, TheProgramsFolderIsKnownByItsShortNameAndAsTheSystemGivesIt) {
    dir("LevelEngage Prog", work());
    const std::wstring longPath = *platform::win::systemPath(path("LevelEngage Prog", work()));
    wchar_t shortName[MAX_PATH];
    // On success the result is the length without the closing null, as the string view below needs
    // it.
    const DWORD n = ::GetShortPathNameW(longPath.c_str(), shortName, MAX_PATH);
    ASSERT_GT(n, 0u);
    const std::string shortPath = platform::win::fromWide(std::wstring_view(shortName, n)).substr(4);  // "\\?\"
    ASSERT_NE(shortPath, path("LevelEngage Prog", work())) << "the system gave no short name";
    // Both paths name one folder in two spellings. With the Windows folder left empty, only the
    // program's folder can be the reason to move.
    EXPECT_FALSE(win32ui::keepsStartFolder({path("LevelEngage Prog", work()), shortPath, ""}));

    // This process: started in the test program's folder, it would move; on the work drive not.
    const StartPlace here = win32ui::startPlace();
    EXPECT_EQ(here.current, path("", work()));
    EXPECT_FALSE(here.windows.empty());
    EXPECT_TRUE(win32ui::keepsStartFolder(here));
    EXPECT_FALSE(win32ui::keepsStartFolder({here.program, here.program, here.windows}));
    EXPECT_FALSE(win32ui::documentsFolder().empty());
}

}  // namespace
}  // namespace kavrel::test
