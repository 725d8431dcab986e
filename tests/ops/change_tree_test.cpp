// SPDX-License-Identifier: GPL-3.0-or-later
// The log of a real Before/After cycle as a tree: its nodes and counts, the filtered looks at it,
// the diff of a watched file, and the summary line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "log/change_tree.h"
#include "log/log_reader.h"
#include "ops_rig.h"

namespace kavrel::test {
namespace {

using Lines = std::vector<std::string>;

// One line per shown node, depth first: indent, letter (or "."), name, what is shown below it,
// "?" and the reason when it was not compared, "~" when it is shown only as the way to a match.
void render(const ChangeTree& tree, const ChangeView& view, int parent, int depth, Lines& out) {
    // The recursion keeps the order in which the view gives the children, so the expected lists
    // below check the sort order as well as the nodes.
    for (int child : view.children(parent)) {
        const ChangeTree::Node& n = tree.node(child);
        const std::string_view letter = KindLetter(n.kind);
        std::string line = std::string(2 * static_cast<std::size_t>(depth), ' ') +
                           (letter.empty() ? "." : std::string(letter)) + " " + n.name;
        // The counts leave out the node itself: OLD shows "[2 removed files]" for a.txt and B.TXT,
        // and its own removal is told by the letter D. A node with nothing counted below it gets
        // no brackets.
        if (!view.below(child).empty()) line += " [" + CountsText(view.below(child)) + "]";
        if (n.hasNotCompared) line += " ? " + n.notCompared;
        if (!view.matches(child)) line += " ~";
        out.push_back(line);
        render(tree, view, child, depth + 1, out);
    }
}

// The parent -1 stands for the top level, where the drives are, along with an entry that has no
// drive, such as NOFOLDER in the last test.
Lines render(const ChangeTree& tree, const ChangeFilter& filter) {
    const ChangeView view(tree, filter);
    Lines out;
    render(tree, view, -1, 0, out);
    return out;
}

// A cycle on drives C and D, C with a watched file: a setup creates folders with files in them,
// changes the watched file, adds and removes files, and drive D is gone by After Setup.
struct CycleLog {
    // The order matters: settings, first files, snapshot, changes, log. The checks are EXPECT_
    // because the ASSERT_ macros return from their function and cannot be used in a constructor; a
    // failed step is reported and the rest still runs.
    CycleLog() {
        TempDrive& d = rig.drive;
        platform::SettingsStore& store = d.store();
        // OpsRig starts with a state that watches C only. This setting, taken over by
        // LoadAppState, brings D in, so that the loss of D can show up in the log.
        EXPECT_TRUE(store.setValue("Options", "Disks", "CD"));
        // Without this option the log names the new folders but not the files in them, and tool
        // and README would be missing from the tree.
        EXPECT_TRUE(store.setValue("Options", "ListCreatedContents", "1"));
        EXPECT_TRUE(store.setValue("ScanFiles", "Items", "1"));
        EXPECT_TRUE(store.setValue("ScanFiles", "1", "C:\\etc\\hosts"));
        store.reload();
        LoadAppState(rig.state, store);
        d.file("etc/hosts", "127.0.0.1 localhost\r\n::1 localhost\r\n");
        d.file("OLD/a.txt", "a");
        d.file("OLD/B.TXT", "b");
        d.file("usr/lib/libold.so", "o");
        d.file("usr/lib/libkept.so", "k");
        d.file("data.txt", "x", 'D');

        Operations operations(rig.ctx);
        EXPECT_EQ(operations.takeSnapshot().outcome, Outcome::Done);
        d.file("opt/newapp/bin/tool", "t");
        d.file("opt/newapp/share/doc/README", "r");
        d.file("usr/lib/libnew.so", "n");
        d.file("usr/lib/libkept.so", "kept, but changed");
        d.remove("usr/lib/libold.so");
        // The folder goes with both its files; together with libold.so that makes the 1 removed
        // folder and 3 removed files counted below.
        d.remove("OLD");
        d.file("etc/hosts", "127.0.0.1 localhost newapp\r\n::1 localhost\r\n10.0.0.1 newapp\r\n");
        std::filesystem::remove_all(d.root('D'));

        rig.prompts = {};
        rig.prompts.inputs = {"newapp"};
        rig.prompts.answers = {Answer::Ok, Answer::No};
        const OperationResult result = operations.makeLogFile();
        EXPECT_EQ(result.logName, "newapp.log") << result.error;
        LogReadResult read = ReadLogFile("newapp.log");
        EXPECT_TRUE(read.ok) << read.error;
        log = std::move(read.contents);
    }
    OpsRig rig{"CD"};
    LogContents log;
};

TEST(ChangeTree, ACycleLogAsTreeWithCounts) {
    CycleLog cycle;
    const ChangeTree tree(cycle.log);
    // The 5 created folders are opt, newapp, bin, share and doc; opt itself shows 4 because it
    // does not count itself. Names sort without regard to letter case: etc, OLD, opt, usr. D: has
    // no "~" since an entry that was not compared is a match of its own.
    EXPECT_EQ(render(tree, ChangeFilter{}),
              (Lines{". C: [5 created folders, 2 modified files, 3 added files, 1 removed folder, 3 removed files] ~",
                     "  . etc [1 modified file] ~", "    M hosts", "  D OLD [2 removed files]", "    R a.txt",
                     "    R B.TXT", "  N opt [4 created folders, 2 added files]",
                     "    N newapp [3 created folders, 2 added files]", "      N bin [1 added file]", "        A tool",
                     "      N share [1 created folder, 1 added file]", "        N doc [1 added file]",
                     "          A README", "  . usr [1 modified file, 1 added file, 1 removed file] ~",
                     "    . lib [1 modified file, 1 added file, 1 removed file] ~", "      M libkept.so",
                     "      A libnew.so", "      R libold.so", ". D: ? not listed: The drive D: is not ready."}));
    // The summary adds the line counts of the watched file to the file counts, so hosts is in it
    // twice: as a modified file and through its 3 changed lines.
    EXPECT_EQ(SummaryLine(tree),
              "Changes: 5 created folders, 2 modified files, 3 added files, 1 removed folder, "
              "3 removed files, 1 removed line, 2 added lines; not compared: 1");
    // find gives -1 for an unknown path, so the index is asserted before it is used to fetch a
    // node.
    const int hosts = tree.find("C:\\etc\\hosts");
    ASSERT_GE(hosts, 0);
    // This is an index into the log's list of watched files, not a flag: hosts is the first and
    // only one there.
    EXPECT_EQ(tree.node(hosts).watched, 0);
    EXPECT_EQ(tree.find("C:\\OLD\\"), tree.find("C:\\OLD"));
    // The log writes a folder with a closing backslash; the node's path has none.
    EXPECT_EQ(tree.node(tree.find("C:\\opt\\newapp\\share\\doc")).path, "C:\\opt\\newapp\\share\\doc");
    EXPECT_EQ(tree.find("C:\\nothing"), -1);
}

TEST(ChangeTree, FiltersShowMatchesAndTheWayToThem) {
    CycleLog cycle;
    const ChangeTree tree(cycle.log);
    auto only = [](ChangeKind kind) {
        ChangeFilter filter;
        // A default filter lets the kinds through, so they are all switched off before the wanted
        // one is set.
        filter.kinds.fill(false);
        filter.kinds[static_cast<std::size_t>(kind)] = true;
        return filter;
    };
    ChangeFilter text;
    // The text spans a backslash, so it can match only against the path, not against a single
    // name. That makes newapp just a step on the way, while share and what lies below it match.
    text.text = "NEWAPP\\share";
    ChangeFilter so;
    so.text = ".SO";
    ChangeFilter soAdded = only(ChangeKind::Added);
    // Text and kind must both hold: of the three .so files only libnew.so was added.
    soAdded.text = ".so";
    ChangeFilter notCompared;
    notCompared.onlyNotCompared = true;
    ChangeFilter nothing;
    nothing.text = "no such entry";
    // Counts follow the filter too: with removed files only, OLD turns into a step on the way,
    // because a removed folder is another kind. A filter by kind keeps the entry for D:, whereas a
    // text that does not occur in it hides it.
    const struct {
        const char* name;
        ChangeFilter filter;
        Lines shown;
    } cases[] = {
        {"removed files only",
         only(ChangeKind::Removed),
         {". C: [3 removed files] ~", "  D OLD [2 removed files] ~", "    R a.txt", "    R B.TXT",
          "  . usr [1 removed file] ~", "    . lib [1 removed file] ~", "      R libold.so",
          ". D: ? not listed: The drive D: is not ready."}},
        {"created folders only",
         only(ChangeKind::CreatedFolder),
         {". C: [5 created folders] ~", "  N opt [4 created folders]", "    N newapp [3 created folders]",
          "      N bin", "      N share [1 created folder]", "        N doc",
          ". D: ? not listed: The drive D: is not ready."}},
        {"text in any letter case, a folder on the way",
         text,
         {". C: [2 created folders, 1 added file] ~", "  N opt [2 created folders, 1 added file] ~",
          "    N newapp [2 created folders, 1 added file] ~", "      N share [1 created folder, 1 added file]",
          "        N doc [1 added file]", "          A README"}},
        {"text",
         so,
         {". C: [1 modified file, 1 added file, 1 removed file] ~",
          "  . usr [1 modified file, 1 added file, 1 removed file] ~",
          "    . lib [1 modified file, 1 added file, 1 removed file] ~", "      M libkept.so", "      A libnew.so",
          "      R libold.so"}},
        {"text and kind",
         soAdded,
         {". C: [1 added file] ~", "  . usr [1 added file] ~", "    . lib [1 added file] ~", "      A libnew.so"}},
        {"only what was not compared", notCompared, {". D: ? not listed: The drive D: is not ready."}},
        {"no match", nothing, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(render(tree, c.filter), c.shown) << c.name;

    // The view's totals are what it shows; its rows are the places among the shown children.
    const ChangeView view(tree, so);
    EXPECT_EQ(CountsText(view.totals()), "1 modified file, 1 added file, 1 removed file");
    // The steps on the way count as well: C:, usr, lib and the three .so files make 6, though the
    // totals cover only 3.
    EXPECT_EQ(view.size(), 6u);
    const int libnew = tree.find("C:\\usr\\lib\\libnew.so");
    // Rows start at 0 within the parent: libkept.so is 0, libnew.so is 1.
    EXPECT_EQ(view.row(libnew), 1);
    EXPECT_FALSE(view.shown(tree.find("C:\\OLD")));
}

TEST(ChangeTree, WatchedFileDiffInLineOrder) {
    CycleLog cycle;
    const ChangeTree tree(cycle.log);
    ASSERT_EQ(tree.log().watched.size(), 1u);
    Lines diff;
    for (const DiffLine& line : DiffOf(tree.log().watched[0]))
        diff.push_back(std::string(1, line.sign) + std::to_string(line.number) + " " + line.text);
    EXPECT_EQ(diff, (Lines{"-1 127.0.0.1 localhost", "+1 127.0.0.1 localhost newapp", "+3 10.0.0.1 newapp"}));
}

// Input that no cycle writes: a log is read as it stands, and nothing of it is dropped.
TEST(ChangeTree, OddLogsKeepEveryEntry) {
    LogContents log;
    log.changes = {{"MD", "C:\\A\\"}, {"RD", "C:\\A\\"}, {"NF", "NOFOLDER"}, {"RF", "C:\\x"}, {"NF", "C:\\x"}};
    // No change entry names this file; being watched with a changed line is enough to make it a
    // modified file, and its folder is put in as a step on the way.
    log.watched = {{"E:\\only\\watched.ini", {}, {{1, "new"}}}};
    // Two reasons for one path are joined with "; " and count once. An empty reason still marks
    // the node, with the text "not compared".
    log.notCompared = {{"C:\\A\\", "Permission denied"}, {"C:\\A\\", "again"}, {"F:\\f.txt", ""}};
    const ChangeTree tree(std::move(log));
    EXPECT_EQ(render(tree, ChangeFilter{}),
              (Lines{". C: [1 added file, 1 removed folder, 1 removed file, 1 not compared] ~",
                     "  D A ? Permission denied; again", "  R x", "  A x", ". E: [1 modified file] ~",
                     "  . only [1 modified file] ~", "    M watched.ini", ". F: [1 not compared] ~",
                     "  . f.txt ? not compared", "A NOFOLDER"}));
}

}  // namespace
}  // namespace kavrel::test
