// SPDX-License-Identifier: GPL-3.0-or-later
// A whole cycle with kavrel-cli.exe on a drive of the system: Before Setup, the changes of a setup
// program, After Setup, with names outside the BMP and an unpaired surrogate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/file_system.h"
#include "platform/settings_store.h"
#include "windows/win_drive.h"

namespace kavrel::test {
namespace {

using platform::win::fromWide;
using platform::win::fromWideName;
using platform::win::toWide;

struct CliRun {
    DWORD status = ~0u;
    std::string output;       // standard output and standard error
    bool statusLine = false;  // a CR that no LF follows: a status line was drawn
};

// Runs kavrel-cli.exe with the arguments (UTF-16, so that any text can be passed) in the folder.
CliRun runCli(const std::vector<std::wstring>& arguments, const std::string& folder, const std::string& outputFile) {
    std::wstring line = L"\"" + toWide(programBesideTests("..\\kavrel-cli.exe")) + L"\"";
    // Quoted by the rules that CommandLineToArgvW reads them with: backslashes before a quote doubled.
    for (const std::wstring& a : arguments) {
        line += L" \"";
        std::size_t backslashes = 0;
        for (wchar_t c : a) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, L'\\');
        line += L'"';
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::wstring outPath = *platform::win::systemPath(outputFile);
    platform::win::Handle out(::CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out.get();
    startup.hStdError = out.get();
    PROCESS_INFORMATION process{};
    CliRun run;
    const std::wstring cwd = toWide(folder);
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, cwd.c_str(),
                          &startup, &process))
        return run;
    ::WaitForSingleObject(process.hProcess, 120000);
    ::GetExitCodeProcess(process.hProcess, &run.status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    out.reset();
    // Text written with "\n" reaches a file as CR LF, as every console program's does.
    const std::string raw = WinDriveTest::read(outputFile);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\r')
            run.output += raw[i];
        else if (i + 1 == raw.size() || raw[i + 1] != '\n')
            run.statusLine = true;
    }
    return run;
}

class CycleTest : public WinDriveTest {
protected:
    void SetUp() override {
        WinDriveTest::SetUp();
        if (IsSkipped()) return;
        EXPECT_TRUE(platform::SettingsStore().removeAll());
    }
    void TearDown() override {
        EXPECT_TRUE(platform::SettingsStore().removeAll());
        WinDriveTest::TearDown();
    }

    CliRun cli(const std::vector<std::wstring>& arguments) {
        return runCli(arguments, path("", work()), path("cli-output.txt", work()));
    }
};

const std::string kSmile = "\xF0\x9F\x98\x80";    // U+1F600
const std::string kDeseret = "\xF0\x90\x90\x80";  // U+10400

TEST_F(CycleTest, BeforeAndAfterSetupOnADriveOfTheSystem) {
    const std::wstring k(1, wchar_t(drive()));
    file("WINDOWS/WIN.INI", "[fonts]\r\n");
    file("APPS/" + kSmile + "/old.txt", "old");
    file("APPS/" + kDeseret + " keep/x.txt", "x");
    // A name holding a character of the mapping's own range (U+F001): in the engine's text each of
    // its three UTF-8 bytes is escaped, and the name on the disk is the one character.
    const std::string pua = fromWideName(L"\xF001");
    file("APPS/" + pua + " same.txt", "x");
    dir("HIDDEN");
    dir("SYSTEM");
    addAttributes("HIDDEN", FILE_ATTRIBUTE_HIDDEN);
    addAttributes("SYSTEM", FILE_ATTRIBUTE_SYSTEM);
    dir("APPS/real");
    dir(".config");  // a name that begins with ".": an ordinary folder here
    const bool linked = folderLink("APPS/link", "real");
    // Wine gives a host's link to a folder the time of the folder it leads to: the folder keeps one
    // time, so that a minute turning between the two listings does not make the link modified.
    constexpr long long kRealTime = 1700000000;
    setTime("APPS/real", kRealTime);
    // An ignored name with an unpaired surrogate, passed as UTF-16 and stored as it is.
    const std::wstring ignored = k + L":\\APPS\\lone\xD800.txt";
    const std::vector<std::vector<std::wstring>> settings = {
        {L"set", L"Options", L"Disks", k},
        {L"set", L"ScanFiles", L"Items", L"1"},
        {L"set", L"ScanFiles", L"1", k + L":\\WINDOWS\\WIN.INI"},
        {L"set", L"IgnoreFiles", L"Items", L"1"},
        {L"set", L"IgnoreFiles", L"1", ignored},
    };
    for (const auto& s : settings) ASSERT_EQ(cli(s).status, 0u);
    EXPECT_EQ(platform::SettingsStore().value("IgnoreFiles", "1"), fromWide(ignored));
    wchar_t raw[128];
    DWORD size = sizeof raw;
    ASSERT_EQ(
        ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Kavrel\\IgnoreFiles", L"1", RRF_RT_REG_SZ, nullptr, raw, &size),
        ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(raw), ignored);

    const CliRun before = cli({L"before"});
    ASSERT_EQ(before.status, 0u) << before.output;
    EXPECT_FALSE(before.statusLine) << "a status line drawn into a file";
    EXPECT_TRUE(exists(path(std::string(1, drive()) + ".~kv", work())));
    EXPECT_EQ(read(path("1.~kv", work())), "[fonts]\r\n");

    // The setup program.
    file("APPS/" + kSmile + "/new " + kDeseret + ".txt", "new");
    file("APPS/" + pua + " new.txt", "x");
    ASSERT_TRUE(::DeleteFileW(platform::win::systemPath(path("APPS/" + kSmile + "/old.txt"))->c_str()));
    dir("NEWDIR");
    file("HIDDEN/unseen.txt", "x");
    file("WINDOWS/WIN.INI", "[fonts]\r\n[extensions]\r\n");
    file("APPS/real/added.txt", "x");
    setTime("APPS/real", kRealTime);
    file(".config/app.ini", "x");

    const CliRun after = cli({L"after", L"newapp " + toWide(kSmile)});
    ASSERT_EQ(after.status, 0u) << after.output;
    // Undo is not had here: no record of it is written, and none is missed in a warning.
    EXPECT_EQ(after.output.find("undo"), std::string::npos) << after.output;
    const std::string log = read(path("newapp " + kSmile + ".log", work()));
    const std::string d(1, drive());
    for (const std::string& expected :
         std::vector<std::string>{"Created New Directory", d + ":\\NEWDIR", "Added New File",
                                  d + ":\\APPS\\" + kSmile + "\\new " + kDeseret + ".txt", "Removed File",
                                  d + ":\\APPS\\" + kSmile + "\\old.txt", "[extensions]",
                                  d + ":\\APPS\\real\\added.txt", d + ":\\.config\\app.ini"})
        EXPECT_NE(log.find(expected), std::string::npos) << expected << " in\n" << log;
    EXPECT_EQ(log.find("HIDDEN"), std::string::npos) << log;
    EXPECT_EQ(log.find("keep"), std::string::npos) << log;
    EXPECT_EQ(log.find("SYSTEM"), std::string::npos) << log;
    EXPECT_NE(log.find(d + ":\\APPS\\" + pua + " new.txt"), std::string::npos) << log;
    EXPECT_EQ(log.find(" same.txt"), std::string::npos) << log;
    // A link to a folder is never followed: what it points to is logged once, where it stands.
    if (linked) {
        EXPECT_EQ(log.find("link"), std::string::npos) << log;
    }
}

TEST_F(CycleTest, ANameWithAnUnpairedSurrogateIsListedAndLoggedWhereTheSystemAllowsIt) {
    const std::wstring name = L"lone\xD800.txt";
    const std::wstring full = *platform::win::systemPath(path("")) + name;
    ASSERT_EQ(cli({L"set", L"Options", L"Disks", std::wstring(1, wchar_t(drive()))}).status, 0u);
    const CliRun before = cli({L"before"});
    ASSERT_EQ(before.status, 0u) << before.output;
    platform::win::Handle h(
        ::CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) {
        // Wine keeps names in the host's file system as UTF-8, which cannot hold one.
        const std::string why = platform::win::lastErrorText();
        ASSERT_TRUE(underWine()) << "Windows refused a name with an unpaired surrogate: " << why;
        GTEST_SKIP() << "wine refuses a name with an unpaired surrogate: " << why;
    }
    h.reset();
    const CliRun after = cli({L"after", L"lone"});
    ASSERT_EQ(after.status, 0u) << after.output;
    const std::string log = read(path("lone.log", work()));
    EXPECT_NE(log.find(path(fromWide(name).c_str())), std::string::npos) << log;
}

// A watched drive that is not ready stops Before Setup with the reason, and nothing is written.
TEST_F(CycleTest, AWatchedDriveThatIsNotReadyStopsBeforeSetup) {
    const char* variable = std::getenv("KAVREL_TEST_NOT_READY");
    if (!variable || !variable[0])
        GTEST_SKIP() << "KAVREL_TEST_NOT_READY names no drive (scripts/test-windows.sh does)";
    file("A/one.txt", "1");
    const std::wstring disks = std::wstring(1, wchar_t(drive())) + wchar_t(variable[0]);
    ASSERT_EQ(cli({L"set", L"Options", L"Disks", disks}).status, 0u);
    const CliRun before = cli({L"--yes", L"before"});
    EXPECT_EQ(before.status, 1u);
    const std::string reason = std::string("Saving disk images: The drive ") + variable[0] + ": is not ready.\n";
    EXPECT_NE(before.output.find(reason), std::string::npos) << before.output;
    std::vector<std::string> left;
    for (const auto& e : platform::listFolder(path("", work())).value_or(std::vector<platform::FolderEntry>{}))
        if (e.name != "cli-output.txt") left.push_back(e.name);
    EXPECT_TRUE(left.empty()) << left.front();
}

// A log name that Windows takes for a device, or trims, is refused with the reason and writes
// nothing; the system's own reason is said once, with its own full stop.
TEST_F(CycleTest, ALogNameThatNamesADeviceIsRefused) {
    ASSERT_EQ(cli({L"set", L"Options", L"Disks", std::wstring(1, wchar_t(drive()))}).status, 0u);
    ASSERT_EQ(cli({L"before"}).status, 0u);
    const auto workFiles = [&] {
        std::vector<std::string> names;
        for (const auto& e : platform::listFolder(path("", work())).value_or(std::vector<platform::FolderEntry>{}))
            if (e.name != "cli-output.txt") names.push_back(e.name);
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> set = workFiles();
    for (const wchar_t* name : {L"con", L"nul", L"COM1", L"lpt1", L"aux.txt", L"sub.\\x"}) {
        const CliRun run = cli({L"after", name});
        EXPECT_EQ(run.status, 2u) << fromWide(name) << ": " << run.output;
        EXPECT_NE(run.output.find("The log name cannot be used: \""), std::string::npos) << run.output;
        EXPECT_EQ(workFiles(), set) << fromWide(name);
    }
    const CliRun invalid = cli({L"after", L"no such folder\\x"});
    EXPECT_EQ(invalid.status, 1u) << invalid.output;
    EXPECT_NE(invalid.output.find(" cannot be created: "), std::string::npos) << invalid.output;
    EXPECT_EQ(invalid.output.find("..\n"), std::string::npos) << invalid.output;
}

// With Options/HiddenFolders "enter" a folder with the hidden attribute (AppData, ProgramData) is
// listed and entered; one with the system attribute stays out.
TEST_F(CycleTest, HiddenFoldersEnterListsHiddenButNotSystemFolders) {
    dir("AppData/Local");
    dir("SYSTEM");
    addAttributes("AppData", FILE_ATTRIBUTE_HIDDEN);
    addAttributes("SYSTEM", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
    ASSERT_EQ(cli({L"set", L"Options", L"Disks", std::wstring(1, wchar_t(drive()))}).status, 0u);
    ASSERT_EQ(cli({L"set", L"Options", L"HiddenFolders", L"enter"}).status, 0u);
    ASSERT_EQ(cli({L"before"}).status, 0u);
    file("AppData/Local/Tool/tool.exe", "x");
    file("SYSTEM/unseen.txt", "x");
    const CliRun after = cli({L"after", L"hidden"});
    ASSERT_EQ(after.status, 0u) << after.output;
    const std::string log = read(path("hidden.log", work()));
    EXPECT_NE(log.find(path("AppData\\Local\\Tool")), std::string::npos) << log;
    EXPECT_EQ(log.find("SYSTEM"), std::string::npos) << log;
}

// An ignore entry given by a short name or in another letter case is stored as the listing names
// the folder, and keeps what is below it out of the log.
TEST_F(CycleTest, AnIgnoreEntryTakesTheNamesTheListingGives) {
    const std::string lower =
        "\xC3\xBCn\xC3\xAF"
        "c\xC3\xB6"
        "d\xC3\xA9";  // ünïcödé
    const std::string upper =
        "\xC3\x9CN\xC3\x8F"
        "C\xC3\x96"
        "D\xC3\x89";  // ÜNÏCÖDÉ
    dir("LevelEngage Temp");
    dir(lower);
    wchar_t shortName[MAX_PATH];
    const DWORD n =
        ::GetShortPathNameW(platform::win::systemPath(path("LevelEngage Temp"))->c_str(), shortName, MAX_PATH);
    ASSERT_GT(n, 4u);
    const std::wstring shortPath(shortName + 4, n - 4);  // without "\\?\"
    ASSERT_EQ(cli({L"set", L"Options", L"Disks", std::wstring(1, wchar_t(drive()))}).status, 0u);
    EXPECT_EQ(cli({L"ignore", L"add", shortPath}).output, "Added " + path("LevelEngage Temp\\") + "\n");
    EXPECT_EQ(cli({L"ignore", L"add", toWide(path(upper))}).output, "Added " + path(lower + "\\") + "\n");
    ASSERT_EQ(cli({L"before"}).status, 0u);
    file("LevelEngage Temp/t.tmp", "x");
    file(lower + "/u.txt", "x");
    file("seen.txt", "x");
    const CliRun after = cli({L"after", L"ignored"});
    ASSERT_EQ(after.status, 0u) << after.output;
    const std::string log = read(path("ignored.log", work()));
    EXPECT_NE(log.find(path("seen.txt")), std::string::npos) << log;
    EXPECT_EQ(log.find("t.tmp"), std::string::npos) << log;
    EXPECT_EQ(log.find("u.txt"), std::string::npos) << log;
    EXPECT_EQ(cli({L"ignore", L"remove", shortPath}).status, 0u);
    EXPECT_EQ(cli({L"ignore", L"list"}).output, path(lower + "\\") + "\t" + path(lower + "\\") + "\n");
}

// run: Before Setup, the program in the foreground, After Setup. The program's exit status is said
// and returned, the log holds what it made, and Before Setup says in one line that recording is not
// had here. A program that cannot be started is said, and After Setup still runs.
TEST_F(CycleTest, RunStartsTheProgramBetweenBeforeAndAfterSetup) {
    ASSERT_EQ(cli({L"set", L"Options", L"Disks", std::wstring(1, wchar_t(drive()))}).status, 0u);
    ASSERT_EQ(cli({L"set", L"Options", L"Record", L"1"}).status, 0u);
    const std::string recording =
        "Recording is not available: the Windows build has no recorder. After Setup compares the listings alone.\n";
    const std::string echo = programBesideTests("kavrel_test_echo.exe");
    ASSERT_TRUE(::SetEnvironmentVariableW(L"KAVREL_TEST_EXIT_STATUS", L"7"));
    const CliRun run = cli({L"run", L"setup", L"--", toWide(echo), toWide(path("made.txt")), L"one two"});
    ::SetEnvironmentVariableW(L"KAVREL_TEST_EXIT_STATUS", nullptr);
    EXPECT_EQ(run.status, 7u) << run.output;
    EXPECT_NE(run.output.find(echo + " ended with exit status 7.\n"), std::string::npos) << run.output;
    const std::size_t said = run.output.find(recording);
    EXPECT_NE(said, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(recording, said + 1), std::string::npos) << run.output;
    EXPECT_EQ(read(path("made.txt")).rfind("one two\n", 0), 0u);
    const std::string log = read(path("setup.log", work()));
    EXPECT_NE(log.find("\"" + path("made.txt") + "\""), std::string::npos) << log;

    const CliRun missing = cli({L"--yes", L"run", L"gone", L"--", toWide(path("no such setup.exe"))});
    EXPECT_EQ(missing.status, 1u) << missing.output;
    EXPECT_NE(missing.output.find("the program could not be started: " + path("no such setup.exe") + ": "),
              std::string::npos)
        << missing.output;
    EXPECT_TRUE(exists(path("gone.log", work()))) << missing.output;
}

// Each command of kavrel-cli.exe, and the texts that name the system: the registry, the console's
// stop requests, a log path given once.
TEST_F(CycleTest, EveryCommandOfTheCli) {
    const std::wstring k(1, wchar_t(drive()));
    const CliRun help = cli({L"--help"});
    EXPECT_EQ(help.status, 0u);
    EXPECT_NE(help.output.find("An interrupt (Ctrl-C, Ctrl-Break, closing the console window)"), std::string::npos)
        << help.output;
    EXPECT_EQ(cli({L"bogus"}).status, 2u);
    EXPECT_EQ(cli({L"set", L"Options", L"Threads", L"many"}).status, 2u);
    EXPECT_EQ(cli({L"set", L"A\\B", L"k", L"v"}).status, 2u);

    ASSERT_EQ(cli({L"set", L"Options", L"Disks", k}).status, 0u);
    // Names match without regard to case, as the registry's do: one value, as first spelt.
    ASSERT_EQ(cli({L"set", L"OPTIONS", L"disks", k}).status, 0u);
    ASSERT_EQ(cli({L"set", L"ScanFiles", L"Items", L"0"}).status, 0u);
    CliRun listed = cli({L"settings"});
    EXPECT_EQ(listed.status, 0u);
    EXPECT_EQ(listed.output, "Options/Disks=" + std::string(1, drive()) + "\nScanFiles/Items=0\n");
    EXPECT_EQ(cli({L"unset", L"scanfiles", L"ITEMS"}).status, 0u);
    EXPECT_EQ(cli({L"unset", L"ScanFiles", L"Items"}).status, 1u);  // no such setting
    ASSERT_EQ(cli({L"set", L"ScanFiles", L"Items", L"0"}).status, 0u);
    EXPECT_EQ(cli({L"unset", L"ScanFiles"}).status, 0u);
    EXPECT_EQ(cli({L"settings"}).output, "Options/Disks=" + std::string(1, drive()) + "\n");

    file("A/one.txt", "1");
    ASSERT_EQ(cli({L"--threads", L"2", L"before"}).status, 0u);
    // Without a console every question takes its default answer: the images stay.
    const CliRun again = cli({L"before"});
    EXPECT_EQ(again.status, 1u);
    EXPECT_NE(again.output.find("[y/N] n (no terminal: the default)"), std::string::npos) << again.output;
    file("A/two.txt", "2");
    const CliRun after = cli({L"--json", L"--exit-code", L"after", L"run"});
    EXPECT_EQ(after.status, 3u) << after.output;
    const std::string log = path("run.log", work());
    EXPECT_NE(after.output.find("Logfile saved as " + log + "\n"), std::string::npos) << after.output;
    EXPECT_NE(read(log).find(path("A\\two.txt")), std::string::npos);
    const std::string report = read(path("run.json", work()));
    EXPECT_NE(report.find("\"added_files\": 1"), std::string::npos) << report;
    EXPECT_NE(report.find("\"HiddenFolders\": \"skip\""), std::string::npos) << report;

    // The lists, by the system's own paths; the drives are the system's.
    const std::string d(1, drive());
    file("A/app.ini", "[a]\r\n");
    EXPECT_EQ(cli({L"watch", L"add", k + L":\\A\\app.ini"}).output.find("Added " + d + ":\\A\\app.ini\n"), 0u);
    EXPECT_EQ(cli({L"watch", L"list"}).output, "1\t" + d + ":\\A\\app.ini\t" + d + ":\\A\\app.ini\n");
    EXPECT_EQ(cli({L"ignore", L"add", k + L":\\A\\"}).output, "Added " + d + ":\\A\\\n");
    EXPECT_EQ(cli({L"ignore", L"list"}).output, d + ":\\A\\\t" + d + ":\\A\\\n");
    EXPECT_EQ(cli({L"ignore", L"remove", k + L":\\A\\"}).status, 0u);
    EXPECT_EQ(cli({L"watch", L"remove", k + L":\\A\\app.ini"}).status, 0u);
    EXPECT_EQ(cli({L"watch", L"list"}).output, "");
    const CliRun drives = cli({L"drive", L"list"});
    EXPECT_NE(drives.output.find(d + ": " + d + ":\\ (ready, watched)\n"), std::string::npos) << drives.output;
    EXPECT_EQ(drives.output.find("default"), std::string::npos) << drives.output;
    const CliRun bind = cli({L"drive", L"set", L"Q", L"C:\\"});
    EXPECT_EQ(bind.status, 1u);
    EXPECT_NE(bind.output.find("the drives of Windows are its own"), std::string::npos) << bind.output;

    const CliRun kept = cli({L"reset"});
    EXPECT_EQ(kept.status, 1u);
    EXPECT_NE(kept.output.find("saved by this program in the Windows Registry?"), std::string::npos) << kept.output;
    EXPECT_EQ(cli({L"--yes", L"reset"}).status, 0u);
    EXPECT_EQ(cli({L"settings"}).output, "");
}

}  // namespace
}  // namespace kavrel::test
