// SPDX-License-Identifier: GPL-3.0-or-later
// Process start with the Windows quoting rules, and the single-instance locks.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/process.h"
#include "platform/single_instance.h"
#include "windows/win_drive.h"

namespace kavrel::test {
namespace {

using ProcessTest = WinDriveTest;

// The helper program that writes its arguments into a file (built beside the tests).
std::string echoProgram() { return programBesideTests("kavrel_test_echo.exe"); }

// What the helper wrote, once it has: its arguments and its current folder, one per line.
std::string waitForEcho(const std::string& file) {
    // Polls up to 300 times with 50 ms between, so a helper that never writes holds the test for
    // about 15 seconds. The wait ends either way, and the caller's comparison decides the result.
    for (int i = 0; i < 300 && !WinDriveTest::exists(file); ++i) ::Sleep(50);
    return WinDriveTest::read(file);
}

TEST(CommandLine, IsSplitAsCommandLineToArgvWSplitsIt) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
    } cases[] = {
        {"notepad", {"notepad"}},
        {"  ", {}},
        {"\"C:\\Program Files\\Editor\\ed.exe\" -n", {"C:\\Program Files\\Editor\\ed.exe", "-n"}},
        {"ed a\\\\\"b c\"", {"ed", "a\\b c"}},
        {"ed a\\\"b", {"ed", "a\"b"}},
        {"ed C:\\dir\\ \"x y\"", {"ed", "C:\\dir\\", "x y"}},
        {"ed \xF0\x9F\x98\x80", {"ed", "\xF0\x9F\x98\x80"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::splitCommandLine(c.line).value_or(std::vector<std::string>{"<none>"}), c.words) << c.line;
}

TEST_F(ProcessTest, TheEditorsWordsAndTheLogNameArriveAsTheyWereMeant) {
    const std::string out = path("echo.txt", work());
    // The output path goes in unquoted, so it must hold no spaces to reach the helper as one word.
    // The last word ends in a backslash, which would escape a closing quote if it were quoted
    // without doubling.
    const std::string editor = "\"" + echoProgram() + "\" " + out + " \"two words\" back\\\\slash\\";
    const std::string log = "new app " + std::string("\xF0\x9F\x98\x80") + ".log";
    ASSERT_TRUE(platform::startWithArgument(editor, log));
    // The helper leaves out its first argument, the output file. The bare log name arrives as one
    // word despite its spaces, as a full path in the work folder, which is also the current
    // folder.
    EXPECT_EQ(waitForEcho(out), "two words\nback\\\\slash\\\n" + path(log, work()) + "\n" + path("", work()) + "\n");
    EXPECT_FALSE(platform::startWithArgument("no-such-program-anywhere", log));
    EXPECT_FALSE(platform::startWithArgument("", log));

    // A followed start tells the exit status: 0, and 1 where the helper cannot write its file.
    const auto wrote = platform::startFollowed("\"" + echoProgram() + "\" " + out, log);
    ASSERT_TRUE(wrote);
    // The output file is left from the first start, so only the exit status can speak for this
    // run.
    EXPECT_EQ(wrote->waitFor(std::chrono::seconds(20)), 0);
    const auto failed = platform::startFollowed("\"" + echoProgram() + "\" " + path("missing\\echo.txt", work()), log);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->waitFor(std::chrono::seconds(20)), 1);
    EXPECT_FALSE(platform::startFollowed("no-such-program-anywhere", log));
}

TEST_F(ProcessTest, RunPanelProgramsStartInTheirOwnFolder) {
    dir("SETUP");
    ASSERT_TRUE(::CopyFileW(platform::win::toWide(echoProgram()).c_str(),
                            platform::win::systemPath(path("SETUP\\echo.exe"))->c_str(), FALSE));
    file("SETUP\\README.TXT", "x");
    EXPECT_TRUE(platform::isExecutable(path("SETUP\\echo.exe")));
    EXPECT_FALSE(platform::isExecutable(path("SETUP\\README.TXT")));
    EXPECT_FALSE(platform::isExecutable(path("SETUP")));
    EXPECT_FALSE(platform::startProgram(path("SETUP\\README.TXT")));
    // Without arguments the helper writes its current folder into started.txt there.
    ASSERT_TRUE(platform::startProgram(path("SETUP\\echo.exe")));
    // The copy sits in SETUP, away from the test program, so both the place of started.txt and the
    // folder written in it show where the helper ran.
    EXPECT_EQ(waitForEcho(path("SETUP\\started.txt")), path("SETUP") + "\n");
}

TEST(SingleInstance, OneHolderAtATime) {
    {
        // The holder is the object, not the process: first may acquire again, while second is
        // refused in the same process.
        platform::SingleInstance first("kavrel-test"), second("kavrel-test");
        EXPECT_TRUE(first.acquire());
        EXPECT_TRUE(first.acquire());
        EXPECT_FALSE(second.acquire());
    }
    // Leaving the block destroyed the holder, which frees the name for a new object.
    platform::SingleInstance again("kavrel-test");
    EXPECT_TRUE(again.acquire());
}

TEST_F(ProcessTest, AFolderHasOneHolderWhateverPathNamesIt) {
    dir("WORK");
    {
        platform::FolderLock first(path("WORK"));
        EXPECT_FALSE(first.busy());
        // This spelling resolves to WORK again, so the lock must compare folders and not path
        // text. The parent folder below has a lock of its own.
        platform::FolderLock second(path("WORK\\..\\WORK"));
        EXPECT_TRUE(second.busy());
        platform::FolderLock other(path(""));
        EXPECT_FALSE(other.busy());
    }
    platform::FolderLock after(path("WORK"));
    EXPECT_FALSE(after.busy());
}

}  // namespace
}  // namespace kavrel::test
