// SPDX-License-Identifier: GPL-3.0-or-later
// Recording a setup (Options/Record 1) through kavrel-cli, as root, on a tmpfs of the test's own
// mounted as drive C, so that nothing else the machine does enters the journal.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "cli_rig.h"
#include "support/log_lines.h"

namespace kavrel::test {
namespace {

using json = nlohmann::json;

bool running(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

bool matchesOne(const std::vector<std::string>& lines, const std::string& pattern) {
    const std::regex re(pattern);
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return std::regex_match(l, re); });
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

class RecordCli : public Cli {
protected:
    void SetUp() override {
        if (const std::string why = fanotifyMissing(); !why.empty()) GTEST_SKIP() << why;
        if (::mount("kavrel-test", drive.root().c_str(), "tmpfs", 0, "size=64m") != 0)
            GTEST_SKIP() << "no tmpfs can be mounted for the drive: " << std::strerror(errno);
        m_mounted = true;
        ASSERT_TRUE(drive.store().setValue("Options", "Record", "1"));
    }
    void TearDown() override {
        if (inWork("Journal.~kv")) {
            const long pid = recorderPid();
            if (pid > 0 && running(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        if (m_mounted) ::umount2(drive.root().c_str(), MNT_DETACH);
    }
    // The recorder the journal names.
    long recorderPid() const {
        std::istringstream header(work("Journal.~kv"));
        std::string kavrel, journal, version;
        long pid = 0;
        header >> kavrel >> journal >> version >> pid;
        return pid;
    }
    void shell(const std::string& script) {
        ASSERT_EQ(std::system(("cd '" + drive.root() + "' && " + script).c_str()), 0) << script;
    }

    bool m_mounted = false;
};

// One cycle shows what two listings cannot: what was made and removed, the names a file went by on
// its way, a rewrite that leaves length and time, a change of mode, and who did each.
TEST_F(RecordCli, LogNamesWhatTheListingsCannotShowAndWhoMadeIt) {
    drive.file("etc/same", "abcd");
    drive.file("etc/mode", "m");
    drive.touch("etc/same", 1700000000);
    ASSERT_EQ(cli({"-y", "before"}).status, 0);
    ASSERT_TRUE(inWork("Journal.~kv"));
    const long recorder = recorderPid();
    ASSERT_TRUE(running(recorder));

    shell("echo t > etc/tmp && rm etc/tmp");
    shell("mkdir etc/unpacked && echo x > etc/unpacked/x && rm -r etc/unpacked");
    // tar extracting into a folder: the kernel reports the folder itself written.
    shell(
        "mkdir -p ../src && echo i > ../src/inside && tar -C ../src -cf ../x.tar . && mkdir etc/x && "
        "tar -C etc/x -xf ../x.tar && rm -r etc/x");
    shell("echo a > etc/a.tmp && mv etc/a.tmp etc/b.tmp && mv etc/b.tmp etc/final");
    shell("printf wxyz > etc/same && touch -d @1700000000 etc/same");
    shell("chmod 600 etc/mode");

    const CliRun r = cli({"-y", "--json", "after", "L"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(running(recorder));
    const std::string journal = work("Journal.~kv");
    EXPECT_TRUE(std::regex_search(journal, std::regex("\r\nZ \\d+\r\n$"))) << "the journal was not closed";

    const std::string log = work("L.log");
    EXPECT_EQ(section(log, "Added New File"), std::vector<std::string>{"\"C:\\etc\\final\""});
    EXPECT_TRUE(section(log, "Modified File").empty()) << log;
    const std::vector<std::string> transient = section(log, "Created and Removed During Setup");
    for (const char* path :
         {"C:\\\\etc\\\\tmp", "C:\\\\etc\\\\unpacked\\\\", "C:\\\\etc\\\\unpacked\\\\x", "C:\\\\etc\\\\x\\\\",
          "C:\\\\etc\\\\x\\\\inside", "C:\\\\etc\\\\a\\.tmp", "C:\\\\etc\\\\b\\.tmp"})
        EXPECT_TRUE(matchesOne(transient, "\"" + std::string(path) + "\" \\(by .+ \\d+\\)")) << path << "\n"
                                                                                             << joined(transient);
    EXPECT_EQ(transient.size(), 7u) << joined(transient);
    const std::vector<std::string> written = section(log, "Written Without a Change of Length or Time");
    EXPECT_TRUE(matchesOne(written, R"("C:\\etc\\same" \(written, attributes changed by .+\))")) << joined(written);
    EXPECT_TRUE(matchesOne(written, R"("C:\\etc\\mode" \(attributes changed by (chmod|process) \d+\))"))
        << joined(written);
    const std::vector<std::string> programs = section(log, "Programs");
    EXPECT_TRUE(matchesOne(programs, R"(sh \d+ \(/usr/bin/(da)?sh\).*: \d+ changes?)")) << joined(programs);
    // The sections come last, after those of the comparison.
    EXPECT_LT(log.find("Added New File"), log.find("Created and Removed During Setup"));

    const json report = json::parse(work("L.json"));
    ASSERT_EQ(report["changes"].size(), 1u);
    EXPECT_FALSE(report["changes"][0]["by"].empty());
    EXPECT_EQ(report["transient"].size(), 7u);
    ASSERT_EQ(report["written"].size(), 2u);
    EXPECT_EQ(report["written"][0]["windows"], "C:\\etc\\mode");
    EXPECT_EQ(report["written"][0]["what"], "attributes changed");
    EXPECT_FALSE(report["processes"].empty());
    EXPECT_FALSE(report.contains("other_sections"));
}

// With the record of attributes too, a chmod and a rewrite at the same length and minute are named
// once, in the sections of attributes, with who made them; "written" keeps what neither shows.
TEST_F(RecordCli, ChangesTheAttributesNameAreNotWrittenAgain) {
    ASSERT_TRUE(drive.store().setValue("Options", "Attributes", "1"));
    drive.file("etc/same", "abcd");
    drive.file("etc/mode", "m");
    drive.touch("etc/same", 1700000000);
    ASSERT_EQ(cli({"-y", "before"}).status, 0);
    shell("printf wxyz > etc/same && touch -d @1700000000 etc/same");
    shell("chmod 600 etc/mode");

    const CliRun r = cli({"-y", "--json", "after", "L"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = work("L.log");
    EXPECT_EQ(section(log, "Changed Permissions"), std::vector<std::string>{"\"C:\\etc\\mode\" 0644 -> 0600"}) << log;
    const std::vector<std::string> content = section(log, "Changed Content, Same Length and Minute");
    EXPECT_TRUE(matchesOne(content, R"("C:\\etc\\same".*)")) << log;
    const std::vector<std::string> written = section(log, "Written Without a Change of Length or Time");
    EXPECT_FALSE(matchesOne(written, R"re("C:\\etc\\(mode|same)".*)re")) << joined(written);

    const json report = json::parse(work("L.json"));
    std::size_t attributed = 0;
    for (const json& entry : report["changes"]) {
        if (entry["kind"] != "changed_permissions" && entry["kind"] != "changed_content") continue;
        ++attributed;
        EXPECT_FALSE(entry["by"].empty()) << entry.dump();
    }
    EXPECT_GE(attributed, 2u) << report["changes"].dump();
    for (const json& entry : report["written"]) EXPECT_NE(entry["windows"], "C:\\etc\\mode") << entry.dump();
}

// run: the changes of PROGRAM's tree (a file made by a child of its child) and of another program
// are told apart, and run exits with PROGRAM's status.
TEST_F(RecordCli, RunTellsTheSetupsProcessTreeFromAnotherProgram) {
    const std::string setup = drive.workHost("setup.sh");
    {
        std::ofstream script(setup);
        script << "#!/bin/sh\n"
                  "sh -c 'sh -c \"echo g > \\\"$GRANDCHILD\\\"; sleep 0.3\"; true'\n"
                  "sleep 0.8\n"
                  "exit 7\n";
    }
    ::chmod(setup.c_str(), 0755);
    ::setenv("GRANDCHILD", drive.host("grand").c_str(), 1);
    // Another program: no child of the setup, it writes while the setup runs.
    const std::string other = drive.host("other");
    const pid_t unrelated = ::fork();
    if (unrelated == 0) {
        ::setsid();
        // Once the setup runs, and while it does.
        for (int i = 0; i < 1000 && !TempDrive::exists(drive.host("grand")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int fd = ::open(other.c_str(), O_WRONLY | O_CREAT, 0644);
        (void)!::write(fd, "o", 1);
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::_exit(0);
    }

    const CliRun r = cli({"-y", "--json", "run", "R", "--", setup});
    ::waitpid(unrelated, nullptr, 0);
    EXPECT_EQ(r.status, 7) << r.err;
    EXPECT_TRUE(has(r.out, "setup.sh ended with exit status 7.")) << r.out;
    const std::string log = work("R.log");
    EXPECT_EQ(section(log, "Added New File"), (std::vector<std::string>{"\"C:\\grand\"", "\"C:\\other\""}));
    EXPECT_EQ(section(log, "Changed by Other Programs").size(), 1u) << log;
    EXPECT_TRUE(matchesOne(section(log, "Changed by Other Programs"), R"("C:\\other" \(added file, by test_cli \d+\))"))
        << log;
    const std::vector<std::string> programs = section(log, "Programs");
    EXPECT_TRUE(
        matchesOne(programs, R"((sh|sleep) \d+ .*started by sh \d+ < setup\.sh \d+: 1 change; the setup's own)"))
        << joined(programs);
    EXPECT_TRUE(matchesOne(programs, R"(test_cli \d+ .*: 1 change; another program)")) << joined(programs);

    const json report = json::parse(work("R.json"));
    ASSERT_EQ(report["changes"].size(), 2u);
    EXPECT_EQ(report["changes"][0]["by"][0]["tree"], "setup");
    EXPECT_EQ(report["changes"][1]["by"][0]["tree"], "other");
    EXPECT_EQ(report["changes"][1]["by"][0]["command"], "test_cli");
}

// A process that has ended before the recorder reads its change (the recorder is held still while
// it runs) is still known by its parents, told by the kernel at its birth: its change is the setup's.
TEST_F(RecordCli, AProcessGoneBeforeItsChangeIsReadKeepsItsParents) {
    const std::string setup = drive.workHost("setup.sh");
    {
        std::ofstream script(setup);
        script << "#!/bin/sh\n"
                  "recorder=$(head -n 1 \"$JOURNAL\" | cut -d ' ' -f 4)\n"
                  "kill -STOP \"$recorder\"\n"
                  "sh -c 'sh -c \"echo s > \\\"$SHORT\\\"\"'\n"
                  "sleep 0.2\n"
                  "kill -CONT \"$recorder\"\n";
    }
    ::chmod(setup.c_str(), 0755);
    ::setenv("JOURNAL", drive.workHost("Journal.~kv").c_str(), 1);
    ::setenv("SHORT", drive.host("short").c_str(), 1);
    const CliRun r = cli({"-y", "--json", "run", "R", "--", setup});
    EXPECT_EQ(r.status, 0) << r.err;
    const json report = json::parse(work("R.json"));
    ASSERT_EQ(report["changes"].size(), 1u) << report.dump();
    EXPECT_EQ(report["changes"][0]["windows"], "C:\\short");
    EXPECT_EQ(report["changes"][0]["by"][0]["tree"], "setup") << report["processes"].dump();
    const std::vector<std::string> programs = section(work("R.log"), "Programs");
    EXPECT_TRUE(matchesOne(programs, R"((sh|process) \d+, started by .*setup\.sh \d+: 1 change; the setup's own)"))
        << joined(programs);
}

// Changes that wait in the kernel's queue while their folder is renamed (the recorder is held still)
// keep the paths they were made under.
TEST_F(RecordCli, ChangesQueuedBeforeAFolderRenameKeepTheirPaths) {
    ASSERT_EQ(cli({"-y", "before"}).status, 0);
    const long recorder = recorderPid();
    ::kill(static_cast<pid_t>(recorder), SIGSTOP);
    shell("mkdir unpack && echo f > unpack/f && echo t > unpack/t && rm unpack/t && mv unpack app");
    ::kill(static_cast<pid_t>(recorder), SIGCONT);
    ASSERT_EQ(cli({"-y", "--json", "after", "L"}).status, 0);
    const std::vector<std::string> transient = section(work("L.log"), "Created and Removed During Setup");
    ASSERT_EQ(transient.size(), 2u) << joined(transient);
    EXPECT_TRUE(matchesOne(transient, R"("C:\\unpack\\" \(by .+\))")) << joined(transient);
    EXPECT_TRUE(matchesOne(transient, R"("C:\\unpack\\t" \(by .+\))")) << joined(transient);
    const json report = json::parse(work("L.json"));
    ASSERT_EQ(report["changes"].size(), 1u) << report["changes"].dump();
    EXPECT_EQ(report["changes"][0]["windows"], "C:\\app\\");
    EXPECT_FALSE(report["changes"][0]["by"].empty());
}

// Changes that wait in the kernel's queue until their folder, made meanwhile, is removed (the
// recorder is held still) are named all the same, however deep.
TEST_F(RecordCli, ChangesQueuedInAFolderSinceRemovedAreNamed) {
    ASSERT_EQ(cli({"-y", "before"}).status, 0);
    const long recorder = recorderPid();
    ::kill(static_cast<pid_t>(recorder), SIGSTOP);
    shell("mkdir unpack && mkdir unpack/deeper && echo x > unpack/deeper/x && rm -r unpack");
    ::kill(static_cast<pid_t>(recorder), SIGCONT);
    ASSERT_EQ(cli({"-y", "after", "L"}).status, 0);
    const std::vector<std::string> transient = section(work("L.log"), "Created and Removed During Setup");
    EXPECT_EQ(transient.size(), 3u) << joined(transient);
    for (const char* path : {R"(C:\\unpack\\)", R"(C:\\unpack\\deeper\\)", R"(C:\\unpack\\deeper\\x)"})
        EXPECT_TRUE(matchesOne(transient, "\"" + std::string(path) + "\" \\(by .+\\)")) << path << "\n"
                                                                                        << joined(transient);
}

// What the journal lacks is named under "Not Compared", and the listings still give the log.
TEST_F(RecordCli, AJournalThatLostEventsIsNamedUnderNotCompared) {
    struct Case {
        const char* name;
        void (*lose)(long recorder, const std::string& root);
        const char* reason;
    };
    const Case cases[] = {
        {"a recorder killed with kill -9",
         [](long recorder, const std::string&) {
             ::kill(static_cast<pid_t>(recorder), SIGKILL);
             while (running(recorder)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
         },
         "the recorder ended before After Setup (it was killed or failed)"},
        // The kernel's queue holds 16384 events (fs.fanotify.max_queued_events, which is the whole
        // system's): a recorder held still while 40000 happen loses some of them.
        {"an overflow of the kernel's queue",
         [](long recorder, const std::string& root) {
             ::kill(static_cast<pid_t>(recorder), SIGSTOP);
             for (int i = 0; i < 20000; ++i) {
                 const std::string path = root + "/flood" + std::to_string(i);
                 ::close(::open(path.c_str(), O_WRONLY | O_CREAT, 0644));
                 ::unlink(path.c_str());
             }
             ::kill(static_cast<pid_t>(recorder), SIGCONT);
         },
         "the kernel's queue of events overflowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive.remove("kept");
        ASSERT_EQ(cli({"-y", "before"}).status, 0);
        const long recorder = recorderPid();
        drive.file("kept", "k");
        c.lose(recorder, drive.root());
        const CliRun r = cli({"-y", "after", "L"});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string log = work("L.log");
        EXPECT_EQ(section(log, "Added New File"), std::vector<std::string>{"\"C:\\kept\""});
        const std::vector<std::string> lacks = section(log, "Not Compared");
        ASSERT_EQ(lacks.size(), 1u) << log;
        EXPECT_EQ(lacks[0].rfind("\"" + drive.workFolder() + "Journal.~kv\" (" + c.reason, 0), 0u) << lacks[0];
    }
}

// A recorder whose After Setup never came is ended by the next Before Setup, which starts its own.
TEST_F(RecordCli, TheNextBeforeSetupEndsALeftoverRecorder) {
    ASSERT_EQ(cli({"-y", "before"}).status, 0);
    const long first = recorderPid();
    ASSERT_TRUE(running(first));
    ASSERT_EQ(cli({"-y", "before"}).status, 0);
    EXPECT_FALSE(running(first));
    const long second = recorderPid();
    EXPECT_NE(second, first);
    EXPECT_TRUE(running(second));
    ASSERT_EQ(cli({"-y", "after", "L"}).status, 0);
    EXPECT_FALSE(running(second));
}

void dropSysAdmin() { (void)::prctl(PR_CAPBSET_DROP, CAP_SYS_ADMIN, 0, 0, 0); }

// Without CAP_SYS_ADMIN Before Setup says in one line why it does not record, and goes on.
TEST_F(Cli, BeforeSetupSaysWhyItCannotRecord) {
    ASSERT_TRUE(drive.store().setValue("Options", "Record", "1"));
    Options options;
    if (::geteuid() == 0) options.beforeExec = dropSysAdmin;
    const CliRun r = cli({"-y", "before"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err,
                    "Recording is not available: recording needs the privilege CAP_SYS_ADMIN, which this "
                    "process does not have. After Setup compares the listings alone.\n"))
        << r.err;
    EXPECT_FALSE(inWork("Journal.~kv"));
}

}  // namespace
}  // namespace kavrel::test
