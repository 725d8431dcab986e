// SPDX-License-Identifier: GPL-3.0-or-later
// kavrel-cli.exe at a console: the code pages that it finds are the ones it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/settings_store.h"
#include "windows/win_drive.h"

namespace kavrel::test {
namespace {

using platform::win::toWide;

// Runs kavrel-cli.exe with the arguments on this program's console (its output to a file); its exit
// status.
DWORD runOnThisConsole(const std::wstring& arguments, const std::string& folder) {
    std::wstring line = L"\"" + toWide(programBesideTests("..\\kavrel-cli.exe")) + L"\" " + arguments;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::wstring outPath = *platform::win::systemPath(folder + "\\console-output.txt");
    platform::win::Handle out(::CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out.get();
    startup.hStdError = out.get();
    PROCESS_INFORMATION process{};
    const std::wstring cwd = toWide(folder);
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, cwd.c_str(), &startup, &process))
        return ~0u;
    ::WaitForSingleObject(process.hProcess, 120000);
    DWORD status = ~0u;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return status;
}

class ConsoleTest : public WinDriveTest {
protected:
    void SetUp() override {
        WinDriveTest::SetUp();
        if (!IsSkipped()) {
            EXPECT_TRUE(platform::SettingsStore().removeAll());
        }
    }
    void TearDown() override {
        EXPECT_TRUE(platform::SettingsStore().removeAll());
        WinDriveTest::TearDown();
    }
};

// The console outlives the program: however kavrel-cli.exe ends (done, refused, stopped by a usage
// error), the console is left with the output code page it had, not with UTF-8.
TEST_F(ConsoleTest, TheCodePagesFoundAreTheCodePagesLeft) {
    if (::GetConsoleOutputCP() == 0 && !::AllocConsole()) GTEST_SKIP() << "no console to be had";
    const UINT outputPage = ::GetConsoleOutputCP(), inputPage = ::GetConsoleCP();
    ASSERT_TRUE(::SetConsoleOutputCP(850) && ::SetConsoleCP(437));
    file("A/one.txt", "1");
    const std::wstring k(1, wchar_t(drive()));
    for (const std::wstring& arguments : std::vector<std::wstring>{L"--version", L"bogus", L"set Options Disks " + k,
                                                                   L"before", L"--yes after run", L"after con"}) {
        const DWORD status = runOnThisConsole(arguments, path("", work()));
        EXPECT_NE(status, ~0u) << platform::win::fromWide(arguments);
        EXPECT_EQ(::GetConsoleOutputCP(), 850u) << platform::win::fromWide(arguments);
        EXPECT_EQ(::GetConsoleCP(), 437u) << platform::win::fromWide(arguments);
    }
    ::SetConsoleOutputCP(outputPage);
    ::SetConsoleCP(inputPage);
}

}  // namespace
}  // namespace kavrel::test
