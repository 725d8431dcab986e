// SPDX-License-Identifier: GPL-3.0-or-later
// kavrel-cli run as root in a working folder where another user planted files: a commit record that
// names paths outside the folder, links, pipes and files of theirs under the names of the set, a
// folder that others may write to. Each time exit status 1, a message that says why, and nothing
// read, renamed, replaced or deleted anywhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli_rig.h"

namespace kavrel::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 65534;  // the user nobody
const std::string kNobody = "nobody (uid 65534)";

// Every entry below a folder: its kind, owner and mode, and its bytes or where a link leads.
std::map<std::string, std::string> treeOf(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::string& entry = out[e.path().string()];
        entry = std::to_string(st.st_uid) + " " + std::to_string(st.st_mode) + " ";
        if (e.is_symlink())
            entry += "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            entry += TempDrive::read(e.path().string());
    }
    return out;
}

void giveTo(const std::string& host, uid_t owner) { ASSERT_EQ(::lchown(host.c_str(), owner, owner), 0); }

// The working folder Z:\shared\ beside the victim's folder Z:\victim\, with a snapshot set of drive
// C and of one watched file made in it while it was the user's own.
class Trust : public Cli {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant files and folders as the user nobody";
        drive.file("W.INI", "w=1\r\n");
        ASSERT_EQ(cli({"set", "Options", "Disks", "C"}).status, 0);
        ASSERT_EQ(cli({"set", "ScanFiles", "Items", "1"}).status, 0);
        ASSERT_EQ(cli({"set", "ScanFiles", "1", "C:\\W.INI"}).status, 0);
        fs::create_directories(victim);
        drive.workFile("victim/target.txt", "the victim's file\n");
        drive.workFile("victim/delete-me", "the victim's other file\n");
    }

    // A fresh working folder holding a whole set.
    void freshSet() {
        fs::remove_all(shared);
        fs::create_directory(shared);
        ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
        const CliRun before = runCli(drive, {"before"}, {}, shared);
        ASSERT_EQ(before.status, 0) << before.err;
    }

    // Runs Before Setup and After Setup there, each of which must refuse with says (or, for After
    // Setup, afterSays) and change nothing at all.
    void bothRefuse(const std::string& says, const std::string& afterSays = "") {
        const auto earlier = treeOf(drive.base());
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--yes", "before"}, std::vector<std::string>{"--yes", "after", "x"}}) {
            SCOPED_TRACE(args[1]);
            const CliRun r = runCli(drive, args, {}, shared);
            EXPECT_EQ(r.status, 1);
            const std::string& expected = args[1] == "after" && !afterSays.empty() ? afterSays : says;
            EXPECT_TRUE(has(r.err, expected)) << r.err;
            EXPECT_EQ(r.out, "");
        }
        EXPECT_EQ(treeOf(drive.base()), earlier) << "nothing was written, renamed or deleted";
    }

    const std::string shared = drive.workHost("shared");
    const std::string victim = drive.workHost("victim");
};

// The record of a Before Setup cut off, planted: "new-..\victim\target.txt" is a folder "new-.." in
// the working folder. Carried out, it would put the planted file in the place of the victim's and
// delete another.
TEST_F(Trust, APlantedCommitRecordIsNeverCarriedOut) {
    const std::string kAttack = "R ..\\victim\\target.txt\r\nD ..\\victim\\delete-me\r\n";
    const std::string folderRule =
        ", and a file put there by another user could make Kavrel replace or delete any "
        "file. Run Kavrel in a folder of your own that no other user can write to.";
    const auto notYours = [&](const std::string& why) {
        return "The working folder Z:\\shared\\ is not yours alone: " + why + folderRule;
    };
    const auto namesNoFile = [](const std::string& line) {
        return "The commit record Commit.~kv in Z:\\shared\\ holds the line \"" + line +
               "\", which names no file of the snapshot set: Kavrel did not write it, and nothing of it was carried "
               "out. Look at it, delete it, and run Before Setup again.";
    };
    std::string hostVictim = "\\\\localhost" + victim + "/delete-me";
    for (char& c : hostVictim)
        if (c == '/') c = '\\';
    struct Case {
        std::string name;
        mode_t folderMode;
        uid_t folderOwner, plantedBy;
        std::string record;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"in a folder that everyone may write to", 01777, 0, kOther, kAttack,
         notYours("other users may write to it (mode 1777)")},
        {"in a folder without the sticky bit", 0777, 0, kOther, kAttack,
         notYours("other users may write to it (mode 0777)")},
        {"in a folder that its group may write to", 0775, 0, kOther, kAttack,
         notYours("other users may write to it (mode 0775)")},
        {"in a folder of another user", 0755, kOther, kOther, kAttack,
         notYours("it belongs to another user, " + kNobody)},
        {"by another user in a folder of the user's own", 0755, 0, kOther, kAttack,
         "Kavrel acts only on files of its own, and the working folder Z:\\shared\\ holds others under the names it "
         "uses: Commit.~kv is owned by another user, " +
             kNobody + "; new-C.~kv is owned by another user, " + kNobody +
             ". Nothing was read, replaced or deleted. Remove them, or work in a folder of your own."},
        // A record of the user's own (damaged, or written by hand) that names anything but the set.
        {"a path above the folder", 0755, 0, 0, kAttack, namesNoFile("R ..\\victim\\target.txt")},
        {"a good line before a bad one", 0755, 0, 0, "R C.~kv\r\nD ..\\victim\\delete-me\r\n",
         namesNoFile("D ..\\victim\\delete-me")},
        {"a path of a drive", 0755, 0, 0, "D Z:\\victim\\delete-me\r\n", namesNoFile("D Z:\\victim\\delete-me")},
        {"a path from the drive's root", 0755, 0, 0, "D \\victim\\delete-me\r\n", namesNoFile("D \\victim\\delete-me")},
        {"a host path", 0755, 0, 0, "D " + hostVictim + "\r\n", namesNoFile("D " + hostVictim)},
        {"a name of the set in another letter case", 0755, 0, 0, "D c.~kv\r\n", namesNoFile("D c.~kv")},
        {"a line of another form", 0755, 0, 0, "R  C.~kv\r\n", namesNoFile("R  C.~kv")},
        // Shown, the line cannot steer the terminal.
        {"a line with a terminal's control codes", 0755, 0, 0, "D \x1b]0;owned\x07\xc3\xa9\r\n",
         namesNoFile("D ?]0;owned???")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshSet();
        fs::create_directories(shared + "/new-../victim");
        drive.workFile("shared/new-../victim/target.txt", "planted\n");
        drive.workFile("shared/new-C.~kv", "a staged image\r\n");
        drive.workFile("shared/Commit.~kv", c.record);
        for (const char* planted : {"new-..", "new-../victim", "new-../victim/target.txt", "new-C.~kv", "Commit.~kv"})
            giveTo(shared + "/" + planted, c.plantedBy);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        giveTo(shared, c.folderOwner);
        bothRefuse(c.says);
        EXPECT_EQ(TempDrive::read(victim + "/target.txt"), "the victim's file\n");
        EXPECT_EQ(TempDrive::read(victim + "/delete-me"), "the victim's other file\n");
    }
}

// The commands that only read the settings still work in a folder that the operations refuse.
TEST_F(Trust, TheReadingCommandsWorkInAFolderThatOthersMayWriteTo) {
    freshSet();
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"settings"}, {"watch", "list"}, {"ignore", "list"}, {"drive", "list"}}) {
        SCOPED_TRACE(args[0]);
        const CliRun r = runCli(drive, args, {}, shared);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
}

// A link, another user's pipe or another user's file under any name that the set uses stops both
// operations before anything in the folder is touched, and is named; what a link leads to is left.
TEST_F(Trust, LinksAndOtherUsersEntriesUnderTheNamesOfTheSetAreNamedAndLeftAlone) {
    enum Kind { Link, Pipe, File };
    const std::vector<std::string> names = {"C.~kv",
                                            "C.unlisted.~kv",
                                            "C.mounts.~kv",
                                            "C.zone.~kv",
                                            "1.~kv",
                                            "Copies.~kv",
                                            "Uses.~kv",
                                            "Commit.~kv",
                                            "new-C.~kv",
                                            "new-1.~kv",
                                            "new-Copies.~kv",
                                            "new-Uses.~kv",
                                            "Disktmp.~kv",
                                            "Disktmp.unlisted.~kv",
                                            "Disktmp.mounts.~kv",
                                            ".C.~kv.a1B2c3.part~",
                                            ".x.log.a1B2c3.part~"};
    for (const Kind kind : {Link, Pipe, File}) {
        for (const std::string& name : names) {
            SCOPED_TRACE(name + (kind == Link ? " (a link)" : kind == Pipe ? " (a pipe)" : " (a file)"));
            freshSet();
            const std::string host = shared + "/" + name;
            fs::remove(host);
            if (kind == Link) {
                fs::create_symlink(victim + "/target.txt", host);
            } else if (kind == Pipe) {
                ASSERT_EQ(::mkfifo(host.c_str(), 0666), 0);
                giveTo(host, kOther);
            } else {
                drive.workFile("shared/" + name, "planted\r\n");
                giveTo(host, kOther);
            }
            const std::string says = "holds others under the names it uses: " + name +
                                     (kind == Link ? " is a symbolic link" : " is owned by another user, " + kNobody) +
                                     ". Nothing was read, replaced or deleted.";
            // After Setup's first test, of a whole set, already fails on these: the record of the copies
            // is used only when it is the user's own, an image or a copy only when it is a file.
            const bool incomplete = name == "Copies.~kv" || (kind == Pipe && (name == "C.~kv" || name == "1.~kv"));
            bothRefuse(says, incomplete ? "The snapshot set in Z:\\shared\\ is incomplete" : says);
            EXPECT_EQ(TempDrive::read(victim + "/target.txt"), "the victim's file\n");
        }
    }
}

}  // namespace
}  // namespace kavrel::test
