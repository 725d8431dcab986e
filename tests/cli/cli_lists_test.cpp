// SPDX-License-Identifier: GPL-3.0-or-later
// kavrel-cli watch, ignore and drive run as processes over a real settings file and temporary drives:
// host and Windows-form paths, paths under no drive, duplicates, removal, the noise list, the drive
// bindings, and an ignore entry made from a host path at work in a whole cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli_rig.h"
#include "support/isolation.h"
#include "support/temp_drive.h"

namespace kavrel::test {
namespace {

using Strings = std::vector<std::string>;

class CliLists : public Cli {
protected:
    // A stored list in key order, with its count first: {"3", "C:\A", "C:\B", "C:\C"}.
    Strings stored(const std::string& section) {
        drive.store().reload();
        Strings out{drive.store().value(section, "Items", "<absent>")};
        for (int n = 1; drive.store().contains(section, std::to_string(n)); ++n)
            out.push_back(drive.store().value(section, std::to_string(n)));
        return out;
    }
    void storeList(const std::string& section, const Strings& entries) {
        EXPECT_TRUE(drive.store().setValue(section, "Items", std::to_string(entries.size())));
        for (std::size_t i = 0; i < entries.size(); ++i)
            EXPECT_TRUE(drive.store().setValue(section, std::to_string(i + 1), entries[i]));
    }
    std::map<std::string, std::string> section(const std::string& name) {
        drive.store().reload();
        std::map<std::string, std::string> out;
        for (const std::string& key : drive.store().keys(name)) out[key] = drive.store().value(name, key);
        return out;
    }
};

// Both forms of a path must end as the same stored entry, so each case mixes them and then
// compares the complete list, not just the new entry.
TEST_F(CliLists, HostAndWindowsFormPathsAreStoredInWindowsForm) {
    drive.file("etc/motd", "hi\n");
    drive.file("etc/nginx/nginx.conf");
    drive.file("d.ini", "", 'D');
    ASSERT_EQ(cli({"drive", "set", "D", drive.root('D')}).status, 0);
    // D has to be watched as well as bound: an ignore entry on a drive that is not watched brings
    // a warning, and every case below expects an empty stderr.
    ASSERT_EQ(cli({"set", "Options", "Disks", "CD"}).status, 0);
    struct Case {
        Strings args;
        std::string section;  // where the entries go
        Strings list;         // the whole stored list afterwards, count first
    };
    // The order matters, since the cases run on one store. The third removes two of the three
    // entries that the first two added, once by a host path and once by a relative one, and leaves
    // the nginx entry alone.
    const Case cases[] = {
        {{"watch", "add", drive.host("etc/motd")}, "ScanFiles", {"1", "C:\\etc\\motd"}},
        {{"watch", "add", "c:/etc/nginx/nginx.conf", "D:\\d.ini"},
         "ScanFiles",
         {"3", "C:\\etc\\motd", "C:\\etc\\nginx\\nginx.conf", "D:\\d.ini"}},
        // A host path with "." and "..", and one relative to the current folder (the work folder).
        {{"watch", "remove", drive.host("etc/./nginx/../motd"), "../drive-D/d.ini"},
         "ScanFiles",
         {"1", "C:\\etc\\nginx\\nginx.conf"}},
        // Folders: a trailing "/" or "\", or a folder that exists; the root of a drive.
        {{"ignore", "add", drive.host("etc/nginx"), drive.host("var/cache") + "/", "C:\\TMP\\", "D:\\"},
         "IgnoreFolders",
         {"4", "C:\\etc\\nginx\\", "C:\\TMP\\", "C:\\var\\cache\\", "D:\\"}},
        // A file that need not exist yet.
        {{"ignore", "add", drive.host("var/lib/random-seed")}, "IgnoreFiles", {"1", "C:\\var\\lib\\random-seed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        EXPECT_EQ(stored(c.section), c.list);
    }
    // No separator at the end and an existing file, so this becomes a file entry. The reply gives
    // the stored form first and the host path in parentheses.
    const CliRun added = cli({"ignore", "add", drive.host("etc/motd")});
    EXPECT_EQ(added.out, "Added C:\\etc\\motd (" + drive.host("etc/motd") + ")\n");

    const CliRun watched = cli({"watch", "list"});
    // The entry was number 3's neighbour in a list of three and held key 2; after the removals it
    // is number 1, so the keys are closed up again without a gap.
    EXPECT_EQ(watched.out, "1\tC:\\etc\\nginx\\nginx.conf\t" + drive.host("etc/nginx/nginx.conf") + "\n");
    const CliRun ignored = cli({"ignore", "list"});
    // The two stored sections come out as one list, files and folders mixed, in an order that
    // ignores case: TMP stands between etc and var, where a comparison by bytes would put it
    // first. Folder entries end with a separator in both forms.
    EXPECT_EQ(ignored.out, "C:\\etc\\motd\t" + drive.host("etc/motd") + "\n" +           //
                               "C:\\etc\\nginx\\\t" + drive.host("etc/nginx") + "/\n" +  //
                               "C:\\TMP\\\t" + drive.host("TMP") + "/\n" +               //
                               "C:\\var\\cache\\\t" + drive.host("var/cache") + "/\n" +  //
                               "C:\\var\\lib\\random-seed\t" + drive.host("var/lib/random-seed") + "\n" + "D:\\\t" +
                               drive.root('D') + "/\n");
}

// Each command here is well formed but has at least one path that cannot be accepted. The whole
// command must then fail, so both lists are seeded first and compared after every case.
TEST_F(CliLists, WhatIsRefusedChangesNothing) {
    drive.file("etc/motd");
    drive.dir("etc/nginx");
    storeList("ScanFiles", {"C:\\etc\\motd"});
    storeList("IgnoreFolders", {"C:\\tmp\\"});
    const auto before = section("ScanFiles");
    struct Case {
        Strings args;
        std::string says;
    };
    // The case that removes motd together with an unlisted path is the sharpest test of all or
    // nothing: motd is in the list and would go on its own, yet it must still be there afterwards.
    const Case cases[] = {
        // One good PATH beside the refused one: nothing is stored.
        {{"watch", "add", drive.host("etc/motd"), "/no/drive/here"}, "/no/drive/here lies under no drive"},
        {{"ignore", "add", "/no/drive/here/"}, "lies under no drive"},
        {{"ignore", "add", "Q:\\TMP\\"}, "Q:\\TMP\\ is on no drive of the drive map"},
        {{"watch", "add", "\\\\localhost\\etc\\motd"}, "lies under no drive"},
        {{"watch", "add", ""}, "an empty path"},
        {{"watch", "add", drive.host("etc/nginx")}, "is a folder: a watched entry is a text file"},
        {{"watch", "add", drive.host("etc/missing.conf")}, "there is no file C:\\etc\\missing.conf"},
        {{"watch", "remove", "C:\\etc\\motd", "C:\\etc\\other"}, "C:\\etc\\other ("},
        {{"ignore", "remove", drive.host("var") + "/"}, "is not in the ignore list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[2]);
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(has(r.err, c.says)) << r.err;
        EXPECT_TRUE(has(r.err, "nothing was changed")) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        // Both lists are checked whichever command ran, so a refused watch command that touched
        // the ignore list would be noticed too.
        EXPECT_EQ(section("ScanFiles"), before);
        EXPECT_EQ(stored("IgnoreFolders"), (Strings{"1", "C:\\tmp\\"}));
    }
    const CliRun help = cli({"--help"});
    for (const char* words : {"watch add|remove PATH...", "ignore add --noise", "drive set LETTER FOLDER",
                              "drive remove LETTER", "drive list", "--noise"})
        EXPECT_TRUE(has(help.out, words)) << words;
    // Wrong usage.
    for (const Strings& args : std::vector<Strings>{{"watch"},
                                                    {"watch", "add"},
                                                    {"watch", "frob", "x"},
                                                    {"watch", "list", "x"},
                                                    {"--noise", "watch", "add", "x"},
                                                    {"--noise", "ignore", "list"},
                                                    {"drive", "set", "D"},
                                                    {"drive", "set", "DD", "/"},
                                                    {"drive", "remove", "1"},
                                                    {"drive"}}) {
        // Status 2 marks a command line that does not form a command, against 1 for the refusals
        // above. A drive named by two letters or by a digit belongs here, and so does --noise with
        // anything but ignore add or remove.
        const CliRun r = cli(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_TRUE(has(r.err, "Usage: kavrel-cli"));
    }
}

TEST_F(CliLists, DuplicatesAreListedOnceAndRemoveTakesEveryCopy) {
    drive.file("A.INI");
    drive.dir("TEMP");
    // One file is named twice in a single command, in its two forms. The second must be recognised
    // against the entry that the same run has just added, not only against what was stored before.
    const CliRun first = cli({"watch", "add", "C:\\A.INI", drive.host("A.INI")});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, "Added C:\\A.INI (" + drive.host("A.INI") + ")\nAlready listed: C:\\A.INI (" +
                             drive.host("A.INI") + ")\n");
    EXPECT_EQ(stored("ScanFiles"), (Strings{"1", "C:\\A.INI"}));
    const CliRun again = cli({"watch", "add", "C:\\A.INI"});
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(has(again.out, "Already listed"));
    EXPECT_EQ(stored("ScanFiles"), (Strings{"1", "C:\\A.INI"}));

    // Duplicates that the store holds stay until removed, as the dialog keeps them; then all go.
    storeList("IgnoreFolders", {"C:\\TEMP\\", "C:\\X\\", "C:\\TEMP\\"});
    // This path has no separator and no such folder exists, so it goes to the file list. The
    // folder list is nevertheless saved again: its entries come back sorted, with both copies of
    // TEMP kept.
    ASSERT_EQ(cli({"ignore", "add", "C:\\B"}).status, 0);
    EXPECT_EQ(stored("IgnoreFolders"), (Strings{"3", "C:\\TEMP\\", "C:\\TEMP\\", "C:\\X\\"}));
    // A folder's entry goes by the folder's path with or without the separator, as host path too.
    const CliRun removed = cli({"ignore", "remove", drive.host("TEMP"), "C:\\X", "C:\\B"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    // Three entries went for two folder arguments, as TEMP was there twice. The emptied list keeps
    // its count of "0".
    EXPECT_EQ(stored("IgnoreFolders"), (Strings{"0"}));
    EXPECT_EQ(stored("IgnoreFiles"), (Strings{"0"}));
}

// A warning is not a refusal: the status stays 0 and the entry is stored, so each case checks the
// message and the lists after it.
TEST_F(CliLists, EntriesThatCanNeverMatchAreAddedWithAWarning) {
    drive.dir("real/sub");
    drive.link("lnk", "real");
    drive.file("d.txt", "", 'D');
    ASSERT_EQ(cli({"drive", "set", "D", drive.root('D')}).status, 0);
    // The first and third path reach the same folder, once through the link and once directly.
    // Only the direct one may pass without a warning; the second path is on a drive that is bound
    // but not watched.
    const CliRun r = cli({"ignore", "add", drive.host("lnk/sub/"), "D:\\d.txt", drive.host("real/sub")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "warning: C:\\lnk\\sub\\ (" + drive.host("lnk/sub") + "/) lies under the link C:\\lnk ("))
        << r.err;
    EXPECT_TRUE(has(r.err, "warning: D:\\d.txt (" + drive.host("d.txt", 'D') +
                               ") is on drive D:, which is not watched (Options/Disks is \"C\")"))
        << r.err;
    EXPECT_FALSE(has(r.err, "C:\\real\\sub\\")) << r.err;
    // The link itself gets a wording of its own, different from that for an entry below a link.
    const CliRun link = cli({"ignore", "add", drive.host("lnk") + "/"});
    EXPECT_TRUE(has(link.err, "warning: C:\\lnk\\ (" + drive.host("lnk") + "/) is a link to a folder")) << link.err;
    EXPECT_EQ(stored("IgnoreFolders"), (Strings{"3", "C:\\lnk\\", "C:\\lnk\\sub\\", "C:\\real\\sub\\"}));
    EXPECT_EQ(stored("IgnoreFiles"), (Strings{"1", "D:\\d.txt"}));

    // Dot-folders are listed unless Options/HiddenFolders says "skip"; a file named ".x" is listed.
    EXPECT_TRUE(cli({"ignore", "add", "C:\\.cache\\"}).err.empty());
    ASSERT_EQ(cli({"set", "Options", "HiddenFolders", "Skip"}).status, 0);
    // The folder entry lies below a dot-folder that is now skipped, and the warning names that
    // parent, .config, rather than app. The second path is a file entry directly in home, so its
    // leading dot brings no warning.
    const CliRun skipped = cli({"ignore", "add", "C:\\home\\.config\\app\\", "C:\\home\\.profile"});
    EXPECT_TRUE(has(skipped.err, "warning: C:\\home\\.config\\app\\ (" + drive.host("home/.config/app") +
                                     "/) lies in C:\\home\\.config ("))
        << skipped.err;
    EXPECT_FALSE(has(skipped.err, ".profile")) << skipped.err;
}

// Drive D lies inside drive C, so one host folder has two Windows-form names and one argument may
// have to store two entries.
TEST_F(CliLists, AHostPathIsIgnoredOnEveryWatchedDriveThatHoldsIt) {
    // D is drive C's folder "home": C's listing reaches /home too, so both need the entry.
    drive.dir("home/me/.cache");
    ASSERT_EQ(cli({"drive", "set", "D", drive.host("home")}).status, 0);
    ASSERT_EQ(cli({"set", "Options", "Disks", "CD"}).status, 0);
    // The host path home/me/.cache is \home\me\.cache counted from C and \me\.cache counted from
    // D. The folder was created above, so it is taken as a folder without a trailing "/".
    const CliRun r = cli({"ignore", "add", drive.host("home/me/.cache")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(stored("IgnoreFolders"), (Strings{"2", "C:\\home\\me\\.cache\\", "D:\\me\\.cache\\"}));
    // A drive that is not watched gets no entry; a Windows-form path names one drive alone.
    ASSERT_EQ(cli({"set", "Options", "Disks", "C"}).status, 0);
    // The folder .local does not exist, hence the trailing "/" that makes it a folder entry. Only
    // C is watched now, so it gets one entry, while the path that names D itself is stored there
    // all the same.
    ASSERT_EQ(cli({"ignore", "add", drive.host("home/me/.local/"), "D:\\me\\.config\\"}).status, 0);
    EXPECT_EQ(stored("IgnoreFolders"), (Strings{"4", "C:\\home\\me\\.cache\\", "C:\\home\\me\\.local\\",
                                                "D:\\me\\.cache\\", "D:\\me\\.config\\"}));
    // Removal by host path takes the entries of every drive.
    ASSERT_EQ(cli({"ignore", "remove", drive.host("home/me/.cache")}).status, 0);
    // D is still not watched, yet its .cache entry is gone: adding by host path looks at the
    // watched drives, removing does not stop at them.
    EXPECT_EQ(stored("IgnoreFolders"), (Strings{"2", "C:\\home\\me\\.local\\", "D:\\me\\.config\\"}));
}

TEST_F(CliLists, TheNoiseListGoesOnTheWatchedDrivesThatHoldIt) {
    // R is the whole machine, H the home folder that kavrel-cli runs with (the test's base folder).
    ASSERT_EQ(cli({"drive", "set", "R", "/"}).status, 0);
    ASSERT_EQ(cli({"drive", "set", "H", drive.base()}).status, 0);
    storeList("IgnoreFolders", {"C:\\MINE\\"});

    ASSERT_EQ(cli({"set", "Options", "Disks", "CH"}).status, 0);
    const CliRun home = cli({"ignore", "add", "--noise"});
    EXPECT_EQ(home.status, 0) << home.err;
    EXPECT_EQ(stored("IgnoreFolders"), (Strings{"3", "C:\\MINE\\", "H:\\.cache\\", "H:\\.npm\\_logs\\"}));
    EXPECT_TRUE(has(home.out, "Left out of the noise list, on no watched drive: /tmp/ /var/tmp/ /var/log/"))
        << home.out;

    ASSERT_EQ(cli({"set", "Options", "Disks", "R"}).status, 0);
    const CliRun all = cli({"ignore", "add", "--noise", "/srv/"});
    EXPECT_EQ(all.status, 0) << all.err;
    // The home's cache below R:\ (the test's base folder has plain names).
    std::string cache = "R:" + drive.base() + "/.cache/";
    std::string npmLogs = "R:" + drive.base() + "/.npm/_logs/";
    for (std::string* s : {&cache, &npmLogs}) std::replace(s->begin(), s->end(), '/', '\\');
    Strings folders{"C:\\MINE\\",
                    "H:\\.cache\\",
                    "H:\\.npm\\_logs\\",
                    "R:\\var\\lib\\dpkg\\updates\\",
                    npmLogs,
                    "R:\\srv\\",
                    "R:\\tmp\\",
                    "R:\\var\\cache\\apt\\",
                    "R:\\var\\cache\\man\\",
                    "R:\\var\\lib\\apt\\lists\\",
                    "R:\\var\\log\\",
                    "R:\\var\\tmp\\",
                    cache};
    std::sort(folders.begin(), folders.end(), [](std::string a, std::string b) {
        for (std::string* s : {&a, &b})
            std::transform(s->begin(), s->end(), s->begin(), [](unsigned char c) { return std::tolower(c); });
        return a < b;
    });
    folders.insert(folders.begin(), std::to_string(folders.size()));
    EXPECT_EQ(stored("IgnoreFolders"), folders);
    EXPECT_TRUE(has(all.out, "Added " + cache + " (" + drive.base() + "/.cache/)")) << all.out;
    EXPECT_EQ(
        stored("IgnoreFiles"),
        (Strings{"9", "R:\\var\\cache\\debconf\\config.dat-old", "R:\\var\\cache\\debconf\\passwords.dat-old",
                 "R:\\var\\cache\\debconf\\templates.dat-old", "R:\\var\\cache\\ldconfig\\aux-cache",
                 "R:\\var\\lib\\dpkg\\available-old", "R:\\var\\lib\\dpkg\\lock", "R:\\var\\lib\\dpkg\\lock-frontend",
                 "R:\\var\\lib\\dpkg\\status-old", "R:\\var\\lib\\dpkg\\triggers\\Lock"}));

    // Twice is once; removing the noise list leaves the user's own entries.
    const auto withNoise = section("IgnoreFolders");
    const CliRun twice = cli({"ignore", "add", "--noise"});
    EXPECT_EQ(twice.status, 0);
    EXPECT_FALSE(has(twice.out, "Added")) << twice.out;
    EXPECT_EQ(section("IgnoreFolders"), withNoise);
    ASSERT_EQ(cli({"ignore", "remove", "--noise"}).status, 0);
    EXPECT_EQ(stored("IgnoreFolders"), (Strings{"2", "C:\\MINE\\", "R:\\srv\\"}));
    EXPECT_EQ(stored("IgnoreFiles"), (Strings{"0"}));
}

TEST_F(CliLists, DriveSetRemoveList) {
    drive.dir("home");
    CliRun listed = cli({"drive", "list"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "C: " + drive.root('C') + " (ready, watched)\nZ: " + drive.workHost() + " (ready)\n");

    // Relative to the current folder (the work folder), with a trailing "/"; a folder that is missing.
    const CliRun set = cli({"drive", "set", "d:", "../drive-C/home/"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "D: " + drive.host("home") + " (ready)\n");
    const CliRun missing = cli({"drive", "set", "e", "/no/such/folder"});
    EXPECT_EQ(missing.status, 0);
    EXPECT_TRUE(has(missing.err, "warning: E: is not ready: /no/such/folder is missing")) << missing.err;
    EXPECT_EQ(
        section("Drives"),
        (std::map<std::string, std::string>{
            {"C", drive.root('C')}, {"D", drive.host("home")}, {"E", "/no/such/folder"}, {"Z", drive.workHost()}}));
    listed = cli({"drive", "list"});
    EXPECT_TRUE(has(listed.out, "D: " + drive.host("home") + " (ready)\nE: /no/such/folder (not ready)\n"))
        << listed.out;

    // Removing a drive that the lists or Options/Disks use says so.
    ASSERT_EQ(cli({"set", "Options", "Disks", "CE"}).status, 0);
    storeList("IgnoreFolders", {"E:\\TMP\\"});
    const CliRun removed = cli({"drive", "remove", "E"});
    EXPECT_EQ(removed.status, 0);
    EXPECT_EQ(removed.out, "Removed E:\n");
    EXPECT_TRUE(has(removed.err, "1 entry of the watched files and the ignore list is on E:")) << removed.err;
    EXPECT_TRUE(has(removed.err, "drive E: is still watched")) << removed.err;
    EXPECT_FALSE(drive.store().contains("Drives", "E"));
    const CliRun again = cli({"drive", "remove", "E"});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(has(again.err, "drive E: is not bound (see \"kavrel-cli drive list\")."));

    // A watched drive bound anew while its disk image is there: the image no longer fits.
    ASSERT_EQ(cli({"set", "Options", "Disks", "C"}).status, 0);
    ASSERT_EQ(cli({"before"}).status, 0);
    const CliRun rebound = cli({"drive", "set", "C", drive.host("home")});
    EXPECT_EQ(rebound.status, 0);
    EXPECT_TRUE(has(rebound.err, "warning: the disk image C.~kv in Z:\\ was listed before this change")) << rebound.err;

    // With no binding stored C: is "/"; binding another drive keeps it so.
    ASSERT_EQ(cli({"unset", "Drives"}).status, 0);
    listed = cli({"drive", "list"});
    EXPECT_EQ(listed.out, "C: / (ready, watched, the default while no drive is bound)\n");
    EXPECT_EQ(cli({"drive", "remove", "C"}).status, 1);
    ASSERT_EQ(cli({"drive", "set", "Z", drive.workHost()}).status, 0);
    EXPECT_EQ(section("Drives"), (std::map<std::string, std::string>{{"C", "/"}, {"Z", drive.workHost()}}));
    ASSERT_EQ(cli({"drive", "remove", "C"}).status, 0);
    ASSERT_EQ(cli({"drive", "remove", "Z"}).status, 0);
    EXPECT_TRUE(drive.store().keys("Drives").empty());
}

// A drive is bound to a folder, which may be missing (not ready), never to a file: drive set and
// set refuse one, and one written by hand is a wrong drive map, which no list change maps through.
// A path on a drive that is not ready is stored as a file, saying that its kind could not be told.
TEST_F(CliLists, ADriveIsBoundToAFolderNeverToAFile) {
    drive.file("FILE", "x");
    const std::string file = drive.host("FILE");
    const std::string before = TempDrive::read(drive.store().file());
    const CliRun refused = cli({"drive", "set", "D", file});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "kavrel-cli: cannot bind D: to " + file + ": it is a file, not a folder; nothing was stored.\n");
    EXPECT_TRUE(refused.out.empty()) << refused.out;
    EXPECT_EQ(TempDrive::read(drive.store().file()), before);

    ASSERT_EQ(cli({"drive", "set", "E", drive.base() + "/missing"}).status, 0);
    ASSERT_EQ(cli({"set", "Options", "Disks", "CE"}).status, 0);
    const CliRun notReady = cli({"ignore", "add", drive.base() + "/missing/x", drive.base() + "/missing/y/"});
    EXPECT_EQ(notReady.status, 0) << notReady.err;
    EXPECT_EQ(stored("IgnoreFiles"), (Strings{"1", "E:\\x"}));
    EXPECT_EQ(stored("IgnoreFolders"), (Strings{"1", "E:\\y\\"}));
    EXPECT_EQ(notReady.err, "kavrel-cli: warning: E:\\x (" + drive.base() +
                                "/missing/x) is on drive E:, which is not ready, so whether it names a folder cannot "
                                "be told: it is stored as a file (a PATH that ends in \"/\" or \"\\\" is a folder).\n");

    // Written by hand: named, and no list change is made through the map.
    ASSERT_TRUE(drive.store().setValue("Drives", "D", file));
    const std::string problem = "kavrel-cli: The drive D=" + file + " is bound to a file, not to a folder.\n";
    const CliRun listed = cli({"drive", "list"});
    EXPECT_TRUE(has(listed.err, problem)) << listed.err;
    EXPECT_FALSE(has(listed.out, "D:")) << listed.out;
    const std::string now = TempDrive::read(drive.store().file());
    const CliRun add = cli({"ignore", "add", file});
    EXPECT_EQ(add.status, 1);
    EXPECT_TRUE(has(add.err, problem)) << add.err;
    EXPECT_EQ(TempDrive::read(drive.store().file()), now);
}

// With no drive and no file watched, no snapshot set is there to warn of; once one is taken, a
// file watched since is said to have no copy in it.
TEST_F(CliLists, WatchAddWithNoDriveWatchedWarnsOnlyOfASetThatIsThere) {
    drive.file("A.INI", "a\r\n");
    drive.file("B.INI", "b\r\n");
    ASSERT_EQ(cli({"set", "Options", "Disks", ""}).status, 0);
    const CliRun first = cli({"watch", "add", "C:\\A.INI"});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.err, "");
    ASSERT_EQ(cli({"before"}).status, 0);
    const CliRun second = cli({"watch", "add", "C:\\B.INI"});
    EXPECT_EQ(second.status, 0);
    EXPECT_TRUE(has(second.err, "warning: the snapshot set in Z:\\ holds no copy of C:\\B.INI")) << second.err;
}

TEST_F(CliLists, ListsThatCannotBeStoredAreNotSaidToBeChanged) {
    drive.file("etc/motd", "hi\n");
    ASSERT_EQ(cli({"ignore", "add", "C:\\old"}).status, 0);
    const std::string folder = drive.base() + "/config/Kavrel";
    const std::string before = TempDrive::read(folder + "/Kavrel.conf");
    KAVREL_CHILD_PASSES(checkIsolated(Isolation::OwnMounts, [&] {
        mountReadOnly(folder);
        std::string found;
        for (const Strings& args :
             {Strings{"watch", "add", drive.host("etc/motd")}, Strings{"ignore", "remove", "C:\\old"}}) {
            const CliRun r = runCli(drive, args);
            if (r.status != 1) found += args[0] + ": status " + std::to_string(r.status) + "\n";
            if (!r.out.empty()) found += args[0] + " said on stdout: " + r.out;
            if (!has(r.err, "cannot store the lists") || !has(r.err, "nothing was changed"))
                found += args[0] + " said: " + r.err;
        }
        if (TempDrive::read(folder + "/Kavrel.conf") != before) found += "the settings file changed\n";
        return found;
    }));
}

TEST_F(CliLists, CommandsRunAtOnceEachKeepTheirChange) {
    // Each reads the lists and saves them whole: without a hold, the last to save wins.
    constexpr int kRuns = 8;
    drive.file("keep.txt", "k");
    // This watched file is there to be lost: the commands below only add ignore entries, but each
    // saves both lists, so one working from an old state could drop it.
    ASSERT_EQ(cli({"watch", "add", drive.host("keep.txt")}).status, 0);
    std::vector<std::thread> runs;
    std::vector<int> statuses(kRuns, -1);
    // Each thread gets its own copy of i, as the loop goes on changing the variable, and writes
    // only its own element of a vector that already has its full size. No lock is needed, and a
    // run that set nothing would leave -1.
    for (int i = 0; i < kRuns; ++i)
        runs.emplace_back([&, i] {
            const std::string path = "C:\\f" + std::to_string(i);
            statuses[static_cast<std::size_t>(i)] = runCli(drive, {"ignore", "add", path}).status;
        });
    for (std::thread& t : runs) t.join();
    EXPECT_EQ(statuses, std::vector<int>(kRuns, 0));
    Strings want{std::to_string(kRuns)};
    // The list is kept sorted, so the expected order does not depend on which run finished first.
    // It matches the counting order only while the numbers have one digit: f10 would sort before
    // f2.
    for (int i = 0; i < kRuns; ++i) want.push_back("C:\\f" + std::to_string(i));
    EXPECT_EQ(stored("IgnoreFiles"), want);
    EXPECT_EQ(stored("ScanFiles"), (Strings{"1", "C:\\keep.txt"}));
}

// The snapshot set records of which file each copy was taken: a watched file removed between
// before and after takes nothing from the others; one added has no copy, which is said, and
// "after" refuses the set, unchanged, until "before" has run again.
TEST_F(CliLists, WatchedFilesChangedBetweenBeforeAndAfter) {
    const auto lines = [&](const char* name, int count) {
        std::string text;
        for (int i = 1; i <= count; ++i) text += std::string(name) + std::to_string(i) + "\r\n";
        return text;
    };
    const auto addedLine = [](const std::string& path, const std::string& line) {
        return "\r\n" + std::string((64 - 14 - path.size()) / 2, '=') + " Added Line to " + path + " " +
               std::string((64 - 14 - path.size()) / 2 + (path.size() % 2), '=') + "\r\n" + line + "\r\n";
    };
    struct Case {
        const char* what;
        std::vector<Strings> changes;  // kavrel-cli commands between before and after
        std::string warning;           // what the last of them says ("" nothing)
        Strings compared;              // the watched files whose added line the log holds
    };
    const Case cases[] = {
        {"C removed", {{"watch", "remove", "C:\\C.INI"}}, "", {"B", "D"}},
        {"A added", {{"watch", "add", "C:\\A.INI"}}, "holds no copy of C:\\A.INI", {}},
        {"C replaced by CC",
         {{"watch", "remove", "C:\\C.INI"}, {"watch", "add", "C:\\CC.INI"}},
         "holds no copy of C:\\CC.INI",
         {}},
        {"C removed and watched again",
         {{"watch", "remove", "C:\\C.INI"}, {"watch", "add", "C:\\C.INI"}},
         "",
         {"B", "C", "D"}},
    };
    ASSERT_EQ(cli({"set", "Options", "Disks", ""}).status, 0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (const char* name : {"A", "B", "C", "CC", "D"}) drive.file(std::string(name) + ".INI", lines(name, 1));
        (void)cli({"unset", "ScanFiles"});  // there from the case before, if any
        ASSERT_EQ(cli({"watch", "add", "C:\\B.INI", "C:\\C.INI", "C:\\D.INI"}).status, 0);
        ASSERT_EQ(cli({"--yes", "before"}).status, 0);
        for (const char* name : {"A", "B", "C", "CC", "D"}) drive.file(std::string(name) + ".INI", lines(name, 2));
        const std::string set = work("1.~kv") + work("2.~kv") + work("3.~kv") + work("Copies.~kv");
        CliRun changed;
        for (const Strings& change : k.changes) changed = cli(change);
        EXPECT_EQ(changed.status, 0) << changed.err;
        if (k.warning.empty()) {
            EXPECT_EQ(changed.err, "") << changed.err;
        } else {
            EXPECT_TRUE(has(changed.err, "warning: the snapshot set in Z:\\ " + k.warning)) << changed.err;
            EXPECT_TRUE(has(changed.err, "run \"kavrel-cli before\" again")) << changed.err;
        }
        const std::string log = "x" + std::to_string(&k - cases);
        const CliRun after = cli({"after", log});
        if (k.compared.empty()) {
            EXPECT_EQ(after.status, 1);
            EXPECT_TRUE(has(after.err, "is incomplete")) << after.err;
            EXPECT_TRUE(
                has(after.err, "It holds no copy of C:\\" + std::string(k.what[0] == 'A' ? "A" : "CC") + ".INI."))
                << after.err;
            EXPECT_FALSE(TempDrive::exists(drive.workHost(log + ".log")));
        } else {
            EXPECT_EQ(after.status, 0) << after.err;
            std::string blocks;
            for (const std::string& name : k.compared)
                blocks += addedLine("C:\\" + name + ".INI", "  2  " + name + "2");
            const std::string text = work(log + ".log");
            EXPECT_EQ(text.substr(text.find("\r\n") + 2), blocks);
        }
        // Nothing of the set was lost or changed.
        EXPECT_EQ(work("1.~kv") + work("2.~kv") + work("3.~kv") + work("Copies.~kv"), set);
    }
}

TEST_F(CliLists, AFileWatchedBeforeItExistsIsComparedWithAnEmptyCopy) {
    const auto addedLines = [](const std::string& path, const std::string& lines) {
        return "\r\n" + std::string((64 - 14 - path.size()) / 2, '=') + " Added Line to " + path + " " +
               std::string((64 - 14 - path.size()) / 2 + (path.size() % 2), '=') + "\r\n" + lines;
    };
    struct Case {
        const char* what;
        Strings watch;       // how NEW.INI is watched
        const char* before;  // what it holds at before; null: it is not there
        const char* after;   // at after; null: not there
        std::string log;     // the log after its first line; "incomplete": after refuses the set
    };
    const Case cases[] = {
        {"created",
         {"watch", "add", "--new", "C:\\NEW.INI"},
         nullptr,
         "a\r\nb\r\n",
         addedLines("C:\\NEW.INI", "  1  a\r\n  2  b\r\n")},
        {"still missing", {"watch", "add", "--new", "C:\\NEW.INI"}, nullptr, nullptr, ""},
        {"there before",
         {"watch", "add", "--new", "C:\\NEW.INI"},
         "a\r\n",
         "a\r\nb\r\n",
         addedLines("C:\\NEW.INI", "  2  b\r\n")},
        {"watched plainly", {"watch", "add", "C:\\NEW.INI"}, nullptr, "a\r\n", "incomplete"},
    };
    ASSERT_EQ(cli({"set", "Options", "Disks", ""}).status, 0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        (void)cli({"unset", "ScanFiles"});
        (void)cli({"unset", "NewFiles"});
        for (const char* name : {"NEW.INI", "Copies.~kv", "1.~kv"}) (void)std::remove(drive.workHost(name).c_str());
        std::remove(drive.host("NEW.INI").c_str());
        if (k.before || k.watch.size() == 3) drive.file("NEW.INI", k.before ? k.before : "a\r\n");
        const CliRun watched = cli(k.watch);
        ASSERT_EQ(watched.status, 0) << watched.err;
        if (!k.before) std::remove(drive.host("NEW.INI").c_str());
        // A plainly watched file that is missing leaves the set incomplete, which before says.
        ASSERT_EQ(cli({"--yes", "before"}).status, k.log == "incomplete" ? 1 : 0);
        if (!k.before) {
            EXPECT_EQ(work("Copies.~kv"), "0 C:\\NEW.INI\r\n");
        }
        std::remove(drive.host("NEW.INI").c_str());
        if (k.after) drive.file("NEW.INI", k.after);
        const std::string log = "n" + std::to_string(&k - cases);
        const CliRun after = cli({"after", log});
        if (k.log == "incomplete") {
            EXPECT_EQ(after.status, 1);
            EXPECT_TRUE(has(after.err, "is incomplete")) << after.err;
            continue;
        }
        EXPECT_EQ(after.status, 0) << after.err;
        const std::string text = work(log + ".log");
        EXPECT_EQ(text.substr(text.find("\r\n") + 2), k.log);
    }
}

TEST_F(CliLists, WatchAddNewStoresTheFileUntilItIsNoLongerWatched) {
    drive.dir("etc/nginx");
    const CliRun added = cli({"watch", "add", "--new", drive.host("etc/later.conf")});
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_TRUE(has(added.out, "Added C:\\etc\\later.conf")) << added.out;
    EXPECT_EQ(stored("ScanFiles"), (Strings{"1", "C:\\etc\\later.conf"}));
    EXPECT_EQ(stored("NewFiles"), (Strings{"1", "C:\\etc\\later.conf"}));
    // A file watched already is marked, and the mark goes with the file.
    drive.file("etc/motd");
    ASSERT_EQ(cli({"watch", "add", drive.host("etc/motd")}).status, 0);
    const CliRun marked = cli({"watch", "add", "--new", drive.host("etc/motd")});
    EXPECT_TRUE(has(marked.out, "Watched before it exists: C:\\etc\\motd")) << marked.out;
    EXPECT_EQ(stored("NewFiles"), (Strings{"2", "C:\\etc\\later.conf", "C:\\etc\\motd"}));
    ASSERT_EQ(cli({"watch", "remove", "C:\\etc\\later.conf"}).status, 0);
    EXPECT_EQ(stored("NewFiles"), (Strings{"1", "C:\\etc\\motd"}));
    ASSERT_EQ(cli({"watch", "remove", "C:\\etc\\motd"}).status, 0);
    EXPECT_EQ(stored("NewFiles"), (Strings{"<absent>"}));
    // A folder is no file, with --new or not; --new goes with watch add alone.
    const CliRun folder = cli({"watch", "add", "--new", drive.host("etc/nginx")});
    EXPECT_EQ(folder.status, 1);
    EXPECT_TRUE(has(folder.err, "is a folder")) << folder.err;
    for (const Strings& args : std::vector<Strings>{
             {"--new", "ignore", "add", "C:\\x"}, {"--new", "watch", "remove", "C:\\x"}, {"--new", "before"}}) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.status, 2) << args[1];
        EXPECT_TRUE(has(r.err, "--new goes with watch add only")) << r.err;
    }
}

TEST_F(CliLists, AHostPathIgnoredFromTheCommandLineLeavesItsChangesOutOfTheLog) {
    drive.file("etc/app.conf", "a");
    drive.file("var/log/app.log", "x");
    // The entries are made before the first listing, so both the image and the later comparison
    // run with them in place.
    ASSERT_EQ(cli({"ignore", "add", drive.host("var/log"), drive.host("etc/app.conf")}).status, 0);
    ASSERT_EQ(cli({"before"}).status, 0);
    drive.file("var/log/app.log", "xx");
    drive.file("var/log/new.log", "y");
    drive.file("etc/app.conf", "ab");
    // The one change outside the ignored paths. Finding it in the log shows that the comparison
    // did run, so the absence of the others means something.
    drive.file("etc/new.conf", "c");
    const CliRun after = cli({"after", "x"});
    ASSERT_EQ(after.status, 0) << after.err;
    const std::string log = work("x.log");
    EXPECT_TRUE(has(log, "\"C:\\etc\\new.conf\"")) << log;
    EXPECT_FALSE(has(log, "var\\log")) << log;
    EXPECT_FALSE(has(log, "app.conf")) << log;  // an ignored file's modification
}

}  // namespace
}  // namespace kavrel::test
