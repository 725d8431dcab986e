// SPDX-License-Identifier: GPL-3.0-or-later
// The merge of two disk images: one table of {old image, new image, ignore lists, entries}.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "compare/ignore_lists.h"
#include "compare/tree_compare.h"
#include "image/disk_image.h"
#include "platform/text_file.h"
#include "support/image_sections.h"
#include "support/temp_drive.h"

namespace kavrel {
namespace {

// Image text is written in the tests with LF line ends; the files get CR LF, as the scanner
// writes them.
std::string withCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Every LF gains a CR, so the text passed in must have LF alone: CR LF would become CR CR
        // LF, which reads as an additional empty line. Text without any LF, such as a run of zero
        // bytes, comes out unchanged.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Binary mode keeps the line ends exactly as given, which the tests on line ends rely on, and
// trunc replaces what an earlier case wrote. ASSERT_TRUE needs a function returning void and
// leaves only this helper: the calling test goes on after a failure.
void writeFile(const std::string& hostPath, const std::string& bytes) {
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << hostPath;
}

struct MergeCase {
    const char* name;
    std::string oldImage, newImage;
    std::vector<std::string> ignoreFolders, ignoreFiles;
    // Each entry is a two-letter code and the path. MD is a created folder, RD a removed one; NF,
    // MF and RF are an added, a modified and a removed file. Folder paths end in "\". The order
    // counts, since the lists are compared as a whole.
    ChangeList expected;
};

const std::string kBase = R"(
Directory of "C:\"
"DOS" <DIR>
"WIN" <DIR>
"AUTOEXEC.BAT" 412 2000/05/13 08:43
"CONFIG.SYS" 200 2000/05/13 08:43

Directory of "C:\DOS\"
"EDIT.COM" 413 2000/05/13 06:22

Directory of "C:\WIN\"
"WIN.INI" 90 2000/05/13 06:22
)";

// Several tests share this table: the plain merge, the merge with the files of created folders,
// and the one with other line ends. Another takes cases()[1] by its position, so new cases belong
// at the end, or that index must follow.
const std::vector<MergeCase>& cases() {
    static const std::vector<MergeCase> table = {
        {"identical", kBase, kBase, {}, {}, {}},
        {"created empty folder between two others",
         kBase,
         R"(
Directory of "C:\"
"DOS" <DIR>
"NEW" <DIR>
"WIN" <DIR>
"AUTOEXEC.BAT" 412 2000/05/13 08:43
"CONFIG.SYS" 200 2000/05/13 08:43

Directory of "C:\DOS\"
"EDIT.COM" 413 2000/05/13 06:22

Directory of "C:\NEW\"

Directory of "C:\WIN\"
"WIN.INI" 90 2000/05/13 06:22
)",
         {},
         {},
         {"MDC:\\NEW\\"}},
        {"created folders are reported without their files",
         R"(
Directory of "C:\"
)",
         R"(
Directory of "C:\"
"APP" <DIR>

Directory of "C:\APP\"
"SUB" <DIR>
"APP.EXE" 1000 2000/05/13 08:43

Directory of "C:\APP\SUB\"
"DATA.BIN" 10 2000/05/13 08:43
)",
         {},
         {},
         {"MDC:\\APP\\", "MDC:\\APP\\SUB\\"}},
        {"removed folder with its files and subfolders",
         R"(
Directory of "C:\"
"OLD" <DIR>
"Z.TXT" 1 2000/05/13 08:43

Directory of "C:\OLD\"
"SUB" <DIR>
"a.txt" 1 2000/05/13 08:43
"b.txt" 2 2000/05/13 08:43

Directory of "C:\OLD\SUB\"
"c.txt" 3 2000/05/13 08:43
)",
         R"(
Directory of "C:\"
"Z.TXT" 1 2000/05/13 08:43
)",
         {},
         {},
         {"RDC:\\OLD\\", "RFC:\\OLD\\a.txt", "RFC:\\OLD\\b.txt", "RDC:\\OLD\\SUB\\", "RFC:\\OLD\\SUB\\c.txt"}},
        {"modified, added and removed files",
         kBase,
         R"(
Directory of "C:\"
"DOS" <DIR>
"WIN" <DIR>
"AUTOEXEC.BAT" 412 2000/05/14 09:00
"CONFIG.SYS" 210 2000/05/13 08:43
"NEWAPP.INI" 5 2000/05/14 09:00

Directory of "C:\DOS\"
"ADD.COM" 413 2000/05/13 06:22

Directory of "C:\WIN\"
"WIN.INI" 90 2000/05/13 06:22
)",
         {},
         {},
         {"MFC:\\AUTOEXEC.BAT", "MFC:\\CONFIG.SYS", "NFC:\\NEWAPP.INI", "NFC:\\DOS\\ADD.COM", "RFC:\\DOS\\EDIT.COM"}},
        {"an ignored file is not reported modified, whatever its letter case",
         kBase,
         R"(
Directory of "C:\"
"DOS" <DIR>
"WIN" <DIR>
"AUTOEXEC.BAT" 412 2000/05/14 09:00
"CONFIG.SYS" 210 2000/05/13 08:43

Directory of "C:\DOS\"
"EDIT.COM" 413 2000/05/13 06:22

Directory of "C:\WIN\"
"WIN.INI" 90 2000/05/13 06:22
"WIN.NEW" 90 2000/05/13 06:22
)",
         {},
         {"c:\\config.sys", "C:\\WIN\\WIN.NEW"},
         {"MFC:\\AUTOEXEC.BAT", "NFC:\\WIN\\WIN.NEW"}},
        {"last file removed and a file added after it",
         R"(
Directory of "C:\"
"A.TXT" 1 2000/05/13 08:43
"B.TXT" 1 2000/05/13 08:43
)",
         R"(
Directory of "C:\"
"A.TXT" 1 2000/05/13 08:43
"C.TXT" 1 2000/05/13 08:43
)",
         {},
         {},
         {"RFC:\\B.TXT", "NFC:\\C.TXT"}},
        {"nothing inside an ignored folder is reported, nor the folder itself",
         R"(
Directory of "C:\"
"A" <DIR>
"TMP" <DIR>

Directory of "C:\A\"
"Z" <DIR>

Directory of "C:\A\Z\"
"X.TXT" 1 2000/05/13 08:43

Directory of "C:\TMP\"
"OLD" <DIR>
"T1.TMP" 1 2000/05/13 08:43

Directory of "C:\TMP\OLD\"
"T2.TMP" 1 2000/05/13 08:43
)",
         R"(
Directory of "C:\"
"A" <DIR>

Directory of "C:\A\"
"Z" <DIR>

Directory of "C:\A\Z\"
"NEW" <DIR>
"Y.TXT" 1 2000/05/13 08:43

Directory of "C:\A\Z\NEW\"
)",
         {"C:\\A\\", "C:\\A\\M\\", "c:\\tmp\\"},
         {},
         {}},
        {"sibling named as a folder followed by a blank (folder order)",
         R"(
Directory of "C:\"
"A" <DIR>
"A B" <DIR>

Directory of "C:\A\"
"X" <DIR>

Directory of "C:\A\X\"

Directory of "C:\A B\"
"F.TXT" 1 2000/05/13 08:43
)",
         R"(
Directory of "C:\"
"A" <DIR>
"A B" <DIR>

Directory of "C:\A\"
"X" <DIR>
"Y" <DIR>

Directory of "C:\A\X\"

Directory of "C:\A\Y\"

Directory of "C:\A B\"
"F.TXT" 1 2000/05/13 08:43
)",
         {},
         {},
         {"MDC:\\A\\Y\\"}},
        {"deeper folders beside names with dots and digits",
         R"(
Directory of "C:\"
"A" <DIR>
"A-1" <DIR>
"A.B" <DIR>

Directory of "C:\A\"

Directory of "C:\A-1\"

Directory of "C:\A.B\"
)",
         R"(
Directory of "C:\"
"A" <DIR>
"A-1" <DIR>
"A.B" <DIR>

Directory of "C:\A\"
"S" <DIR>

Directory of "C:\A\S\"
"S" <DIR>

Directory of "C:\A\S\S\"

Directory of "C:\A-1\"

Directory of "C:\A.B\"
)",
         {},
         {},
         {"MDC:\\A\\S\\", "MDC:\\A\\S\\S\\"}},
        {"file named as another followed by a blank (file order)",
         R"(
Directory of "C:\"
"A" 1 2000/05/13 08:43
"A-" 1 2000/05/13 08:43
)",
         R"(
Directory of "C:\"
"A B" 1 2000/05/13 08:43
"A!" 1 2000/05/13 08:43
"A" 2 2000/05/13 08:43
"A-" 1 2000/05/13 08:43
)",
         {},
         {},
         {"NFC:\\A B", "NFC:\\A!", "MFC:\\A"}},
        {"case twins are never paired",
         R"(
Directory of "C:\"
"A.TXT" 1 2000/05/13 08:43
"a.txt" 2 2000/05/13 08:43
)",
         R"(
Directory of "C:\"
"A.TXT" 1 2000/05/13 08:43
"a.txt" 3 2000/05/13 08:43
)",
         {},
         {},
         {"MFC:\\a.txt"}},
        {"a rename of letter case alone is a removal and an addition",
         R"(
Directory of "C:\"
"readme.txt" 1 2000/05/13 08:43
)",
         R"(
Directory of "C:\"
"README.TXT" 1 2000/05/13 08:43
)",
         {},
         {},
         {"NFC:\\README.TXT", "RFC:\\readme.txt"}},
        {"folder case twins and a folder renamed in letter case",
         R"(
Directory of "C:\"
"X" <DIR>
"x" <DIR>
"y" <DIR>

Directory of "C:\X\"
"F" 1 2000/05/13 08:43

Directory of "C:\x\"
"F" 1 2000/05/13 08:43

Directory of "C:\y\"
"G" 1 2000/05/13 08:43
)",
         R"(
Directory of "C:\"
"X" <DIR>
"x" <DIR>
"Y" <DIR>

Directory of "C:\X\"
"F" 1 2000/05/13 08:43

Directory of "C:\x\"
"F" 2 2000/05/13 08:43

Directory of "C:\Y\"
"G" 1 2000/05/13 08:43
)",
         {},
         {},
         {"MFC:\\x\\F", "MDC:\\Y\\", "RDC:\\y\\", "RFC:\\y\\G"}},
    };
    return table;
}

class Merge : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so tests never see each other's files. The
    // cases of one loop do share this drive, and each must overwrite or remove what the one before
    // it left.
    test::TempDrive drive;

    // The images are written through host paths, but CompareTrees gets their bare names, which it
    // finds in the work folder. Entries are added to the list passed in, so a caller that wants
    // those of this merge alone must pass an empty one.
    CompareResult run(const MergeCase& c, ChangeList& changes) {
        writeFile(drive.workHost("old.~kv"), withCrLf(c.oldImage));
        writeFile(drive.workHost("new.~kv"), withCrLf(c.newImage));
        return CompareTrees("old.~kv", "new.~kv", changes, IgnoreLists(c.ignoreFolders, c.ignoreFiles));
    }
};

TEST_F(Merge, Table) {
    for (const MergeCase& c : cases()) {
        // The list is made anew for each case, because the merge appends to it.
        ChangeList changes;
        const CompareResult result = run(c, changes);
        EXPECT_TRUE(result.ok) << c.name << ": " << result.error;
        EXPECT_EQ(changes, c.expected) << c.name;
    }
}

TEST_F(Merge, CreatedFoldersWithTheirFilesWhenAsked) {
    // The first member of CompareOptions asks for the files of created folders as well. Without it
    // a created folder is reported by its own entry alone.
    const CompareOptions withContents{true};
    // The cases of the table that create no folder come out the same.
    for (const MergeCase& c : cases()) {
        // rfind with position 0 can match only at the start, so this tests for the prefix MD. Any
        // case with a created folder is skipped, even where the folder is empty and its entries
        // would be the same.
        if (std::any_of(c.expected.begin(), c.expected.end(),
                        [](const std::string& e) { return e.rfind("MD", 0) == 0; }))
            continue;
        writeFile(drive.workHost("old.~kv"), withCrLf(c.oldImage));
        writeFile(drive.workHost("new.~kv"), withCrLf(c.newImage));
        ChangeList changes;
        EXPECT_TRUE(
            CompareTrees("old.~kv", "new.~kv", changes, IgnoreLists(c.ignoreFolders, c.ignoreFiles), withContents).ok);
        EXPECT_EQ(changes, c.expected) << c.name;
    }

    // Compared with an old image that holds only the root and A.TXT, every folder here is new. ZED
    // and its subfolder come when the old image has no section left, so the merge must go on to
    // the end of the new image by itself.
    const std::string created = R"(
Directory of "C:\"
"APP" <DIR>
"ZED" <DIR>
"A.TXT" 1 2000/05/13 08:43

Directory of "C:\APP\"
"SUB" <DIR>
"TMP" <DIR>
"APP.EXE" 1000 2000/05/13 08:43
"app.ini" 10 2000/05/13 08:43

Directory of "C:\APP\SUB\"
"DATA.BIN" 10 2000/05/13 08:43

Directory of "C:\APP\TMP\"
"T.TMP" 10 2000/05/13 08:43

Directory of "C:\ZED\"
"EMPTY" <DIR>
"last.txt" 3 2000/05/13 08:43

Directory of "C:\ZED\EMPTY\"
)";
    // A created folder is followed by its files, then by its subfolders in the same manner:
    // APP.EXE and app.ini come before C:\APP\SUB\. The second case shows that an ignored folder
    // drops out with all it holds, while an ignored file inside a created folder is still
    // reported, as the file list holds back modifications and not additions.
    const std::vector<MergeCase> table = {
        {"nested created folders, each with its files; the last one after every old folder",
         "\nDirectory of \"C:\\\"\n\"A.TXT\" 1 2000/05/13 08:43\n",
         created,
         {},
         {},
         {"MDC:\\APP\\", "NFC:\\APP\\APP.EXE", "NFC:\\APP\\app.ini", "MDC:\\APP\\SUB\\", "NFC:\\APP\\SUB\\DATA.BIN",
          "MDC:\\APP\\TMP\\", "NFC:\\APP\\TMP\\T.TMP", "MDC:\\ZED\\", "NFC:\\ZED\\last.txt", "MDC:\\ZED\\EMPTY\\"}},
        {"an ignored folder inside a created one, and an ignored file, which is still added",
         "\nDirectory of \"C:\\\"\n\"A.TXT\" 1 2000/05/13 08:43\n",
         created,
         {"C:\\APP\\TMP\\", "C:\\ZED\\"},
         {"C:\\APP\\APP.EXE"},
         {"MDC:\\APP\\", "NFC:\\APP\\APP.EXE", "NFC:\\APP\\app.ini", "MDC:\\APP\\SUB\\", "NFC:\\APP\\SUB\\DATA.BIN"}},
    };
    for (const MergeCase& c : table) {
        writeFile(drive.workHost("old.~kv"), withCrLf(c.oldImage));
        writeFile(drive.workHost("new.~kv"), withCrLf(c.newImage));
        ChangeList changes;
        EXPECT_TRUE(
            CompareTrees("old.~kv", "new.~kv", changes, IgnoreLists(c.ignoreFolders, c.ignoreFiles), withContents).ok);
        EXPECT_EQ(changes, c.expected) << c.name;
        // Without the option, the same merge gives the folders alone.
        ChangeList folders;
        for (const std::string& e : c.expected)
            if (e.rfind("MD", 0) == 0) folders.push_back(e);
        // The list still holds the entries of the first merge, and the second would be appended to
        // them.
        changes.clear();
        EXPECT_TRUE(CompareTrees("old.~kv", "new.~kv", changes, IgnoreLists(c.ignoreFolders, c.ignoreFiles)).ok);
        EXPECT_EQ(changes, folders) << c.name;
    }
}

// ---- Folders that could not be listed into one of the images ----

struct UnlistedCase {
    const char* name;
    std::string oldImage, newImage;
    // An empty text stands for no record file at all, not for an empty one: the loop below then
    // writes none.
    std::string oldRecord, newRecord;  // the records beside the images, one folder a line
    ChangeList expected;
    // These are the folders that the result must name as not listed, for each image apart. They
    // are no changes and do not appear among the expected entries.
    std::vector<std::string> unlistedOld, unlistedNew;
};

// C:\S\ holds a.txt, b.txt and T\U\ (with u.txt); C:\SZ\ and C:\x.txt stand beside it.
const std::string kWhole = R"(
Directory of "C:\"
"S" <DIR>
"SZ" <DIR>
"x.txt" 1 2000/05/13 08:43

Directory of "C:\S\"
"T" <DIR>
"a.txt" 1 2000/05/13 08:43
"b.txt" 2 2000/05/13 08:43

Directory of "C:\S\T\"
"U" <DIR>

Directory of "C:\S\T\U\"
"u.txt" 3 2000/05/13 08:43

Directory of "C:\SZ\"
)";
// The same tree with C:\S\ not listed: its section is empty, nothing below it.
const std::string kSUnlisted = R"(
Directory of "C:\"
"S" <DIR>
"SZ" <DIR>
"x.txt" 1 2000/05/13 08:43

Directory of "C:\S\"

Directory of "C:\SZ\"
)";

// A folder named in a record has an incomplete section, so an entry missing from it proves nothing
// and no removal or addition is drawn from it. What both images list is still compared. The last
// row runs the images of the first without a record and gets four entries, which shows that the
// record alone holds them back.
TEST_F(Merge, AFolderNotListedInEitherImageHidesItsContentsOnly) {
    const std::string changedBeside = R"(
Directory of "C:\"
"S" <DIR>
"SZ" <DIR>
"x.txt" 9 2000/05/13 08:43

Directory of "C:\S\"

Directory of "C:\SZ\"
"NEW" <DIR>

Directory of "C:\SZ\NEW\"
)";
    const std::string partlyListed = R"(
Directory of "C:\"
"S" <DIR>
"SZ" <DIR>
"x.txt" 1 2000/05/13 08:43

Directory of "C:\S\"
"a.txt" 5 2000/05/13 08:43

Directory of "C:\SZ\"
)";
    const std::string sGone = R"(
Directory of "C:\"
"SZ" <DIR>
"x.txt" 1 2000/05/13 08:43

Directory of "C:\SZ\"
)";
    // In the row with C:\S\T\, the folder above was listed in full, so the missing b.txt counts as
    // removed, but U and u.txt, which lie below the unlisted folder, do not.
    const std::vector<UnlistedCase> table = {
        {"not listed at Before Setup", kSUnlisted, kWhole, "C:\\S\\\n", "", {}, {"C:\\S\\"}, {}},
        {"not listed at After Setup", kWhole, kSUnlisted, "", "C:\\S\\\n", {}, {}, {"C:\\S\\"}},
        {"not listed in either", kSUnlisted, kSUnlisted, "C:\\S\\\n", "C:\\S\\\n", {}, {"C:\\S\\"}, {"C:\\S\\"}},
        {"changes beside it are reported",
         kWhole,
         changedBeside,
         "",
         "C:\\S\\\n",
         {"MFC:\\x.txt", "MDC:\\SZ\\NEW\\"},
         {},
         {"C:\\S\\"}},
        {"a listing cut short keeps what both sides list",
         kWhole,
         partlyListed,
         "",
         "C:\\S\\\n",
         {"MFC:\\S\\a.txt"},
         {},
         {"C:\\S\\"}},
        {"the folder itself removed is still reported",
         kSUnlisted,
         sGone,
         "C:\\S\\\n",
         "",
         {"RDC:\\S\\"},
         {"C:\\S\\"},
         {}},
        {"a folder below is not listed: the folders around it are compared",
         kWhole,
         R"(
Directory of "C:\"
"S" <DIR>
"SZ" <DIR>
"x.txt" 1 2000/05/13 08:43

Directory of "C:\S\"
"T" <DIR>
"a.txt" 1 2000/05/13 08:43

Directory of "C:\S\T\"

Directory of "C:\SZ\"
)",
         "",
         "C:\\S\\T\\\n",
         {"RFC:\\S\\b.txt"},
         {},
         {"C:\\S\\T\\"}},
        {"no record: every difference counts",
         kSUnlisted,
         kWhole,
         "",
         "",
         {"NFC:\\S\\a.txt", "NFC:\\S\\b.txt", "MDC:\\S\\T\\", "MDC:\\S\\T\\U\\"},
         {},
         {}},
    };
    for (const UnlistedCase& c : table) {
        SCOPED_TRACE(c.name);
        // All rows use the same drive, so a record left by one row would hide differences in the
        // next. Removing a file that does not exist is no error for std::filesystem::remove, which
        // covers the first row.
        std::filesystem::remove(drive.workHost("old.unlisted.~kv"));
        std::filesystem::remove(drive.workHost("new.unlisted.~kv"));
        // CompareTrees is not told of the records. It finds them by name beside the image:
        // old.unlisted.~kv belongs to old.~kv.
        if (!c.oldRecord.empty()) writeFile(drive.workHost("old.unlisted.~kv"), withCrLf(c.oldRecord));
        if (!c.newRecord.empty()) writeFile(drive.workHost("new.unlisted.~kv"), withCrLf(c.newRecord));
        ChangeList changes;
        const CompareResult result = run({c.name, c.oldImage, c.newImage, {}, {}, {}}, changes);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(changes, c.expected);
        EXPECT_EQ(result.unlistedOld, c.unlistedOld);
        EXPECT_EQ(result.unlistedNew, c.unlistedNew);
    }
}

TEST_F(Merge, AnIgnoredFolderThatWasNotListedIsNotNamed) {
    writeFile(drive.workHost("new.unlisted.~kv"), withCrLf("C:\\S\\\nC:\\SZ\\\n"));
    ChangeList changes;
    writeFile(drive.workHost("old.~kv"), withCrLf(kWhole));
    writeFile(drive.workHost("new.~kv"), withCrLf(kSUnlisted));
    const CompareResult result = CompareTrees("old.~kv", "new.~kv", changes, IgnoreLists({"C:\\S"}, {}));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.unlistedNew, (std::vector<std::string>{"C:\\SZ\\"}));
    // The images differ only inside C:\S\, which is ignored, so nothing is left to report.
    EXPECT_EQ(changes, ChangeList{});
}

TEST_F(Merge, ADamagedImageIsRefusedAndNamed) {
    // The raw string closes in the middle of a name, so the file ends without a line end. That
    // missing line end is how a cut inside a line is recognised.
    const std::string cutInName = R"(
Directory of "C:\"
"DOS" <DIR>
"WIN" <DIR>
"AUTOEXEC.BAT" 412 2000/05/13 08:43
"CONFIG.SYS" 200 2000/05/13 08:43

Directory of "C:\DOS\"
"EDIT.C)";
    const std::string cutInHeader = R"(
Directory of "C:\"
"DOS" <DIR>

Directory of "C:\WI)";
    const std::string junkLine = R"(
Directory of "C:\"
"DOS" <DIR>
garbage in the middle

Directory of "C:\DOS\"
)";
    const std::string noEmptyLine = R"(
Directory of "C:\"
Directory of "C:\DOS\"
)";
    const std::string notARoot = R"(
Directory of "C:\DOS\"
"EDIT.COM" 413 2000/05/13 06:22
)";
    const std::string otherDrive = R"(
Directory of "D:\"
)";
    const std::string unlistedSection = R"(
Directory of "C:\"
"DOS" <DIR>

Directory of "C:\DOS\"

Directory of "C:\WIN\"
)";
    struct Case {
        const char* name;
        std::string oldImage, newImage;
        std::string error;
    };
    // The two cases of zero bytes are separated by the longest line allowed. 1 MiB without a line
    // end is read and found cut short; 16 MiB and one byte more is given up as too long before any
    // line end is met. Both are built by count, since a string literal would stop at its first
    // zero byte.
    const std::vector<Case> table = {
        {"empty", "", kBase, "The disk image old.~kv is damaged: it holds no folder."},
        {"cut inside a file name", kBase, cutInName, "The disk image new.~kv is damaged: its last line is cut short."},
        {"cut inside a header", cutInHeader, kBase, "The disk image old.~kv is damaged: its last line is cut short."},
        {"a line of no kind", junkLine, kBase, "The disk image old.~kv is damaged: line 4 is no line of a disk image."},
        {"a header without its empty line", noEmptyLine, kBase,
         "The disk image old.~kv is damaged: line 3 is no line of a disk image."},
        {"a first header that is no root", notARoot, kBase,
         "The disk image old.~kv is damaged: line 2 is no line of a disk image."},
        {"zero bytes", std::string(1 << 20, '\0'), kBase,
         "The disk image old.~kv is damaged: its last line is cut short."},
        {"zero bytes beyond the longest line", std::string((16u << 20) + 1, '\0'), kBase,
         "The disk image old.~kv is damaged: line 1 is longer than any line of a disk image."},
        {"another drive's image", otherDrive, kBase, "The disk image old.~kv is of drive D:, not of C:."},
        {"a section of a folder that no line lists", kBase, unlistedSection,
         "The disk image new.~kv is damaged: line 7 is the section of a folder that no line lists."},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        writeFile(drive.workHost("old.~kv"), withCrLf(c.oldImage));
        writeFile(drive.workHost("new.~kv"), withCrLf(c.newImage));
        // The list starts with an entry of another drive. A refused image must leave it there and
        // add nothing, even if the damage is only found after some differences were seen.
        ChangeList changes = {"MDD:\\EARLIER\\"};
        const CompareResult result = CompareTrees("old.~kv", "new.~kv", changes, IgnoreLists({}, {}));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(changes, ChangeList{"MDD:\\EARLIER\\"}) << "nothing of a damaged image is reported";
    }
}

// Images that the scanner cannot have written, each one line away from kBase: refused whole and
// named by the line, with the sections of C:\DOS\ and C:\WIN\ ignored or not (the ignore lists leave
// sections out of the merge, not out of the check).
TEST_F(Merge, AnImageOutOfTheScannersFormIsRefused) {
    const auto edited = [](const std::string& from, const std::string& to) {
        std::string image = kBase;
        const std::size_t at = image.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return image.replace(at, from.size(), to);
    };
    // These pieces include their line end, so joining them in another order moves or repeats whole
    // lines. They must match kBase to the byte, or edited does not find them.
    const std::string autoexec = "\"AUTOEXEC.BAT\" 412 2000/05/13 08:43\n";
    const std::string config = "\"CONFIG.SYS\" 200 2000/05/13 08:43\n";
    const std::string edit = "\"EDIT.COM\" 413 2000/05/13 06:22\n";
    const std::string dosSection = "\nDirectory of \"C:\\DOS\\\"\n" + edit;
    struct Case {
        const char* name;
        std::string image;
        std::string damage;
    };
    const std::vector<Case> table = {
        {"file lines out of order", edited(autoexec + config, config + autoexec), "line 6 is out of order"},
        {"subfolder lines out of order", edited("\"DOS\" <DIR>\n\"WIN\" <DIR>\n", "\"WIN\" <DIR>\n\"DOS\" <DIR>\n"),
         "line 4 is out of order"},
        {"a subfolder line after a file line", edited("\"WIN\" <DIR>\n" + autoexec, autoexec + "\"WIN\" <DIR>\n"),
         "line 5 is out of order"},
        {"a file listed twice", edited(edit, edit + edit), "line 10 repeats a name"},
        {"a subfolder listed twice", edited("\"DOS\" <DIR>\n", "\"DOS\" <DIR>\n\"DOS\" <DIR>\n"),
         "line 4 repeats a name"},
        {"a file named as a subfolder", edited(config, config + "\"DOS\" 1 2000/05/13 08:43\n"),
         "line 7 repeats a name"},
        {"sections out of order",
         "\nDirectory of \"C:\\\"\n\"DOS\" <DIR>\n\"WIN\" <DIR>\n"
         "\nDirectory of \"C:\\WIN\\\"\n\nDirectory of \"C:\\DOS\\\"\n",
         "line 6 is a section out of order"},
        {"a section twice", edited(dosSection, dosSection + dosSection), "line 11 is a section out of order"},
        {"a section of another root", edited("C:\\WIN\\", "Q:\\zzz\\"), "line 11 is a section outside C:\\"},
        {"a section of another root after the last", kBase + "\nDirectory of \"Q:\\zzz\\\"\n",
         "line 14 is a section outside C:\\"},
        {"a subfolder named ..", edited("\"DOS\" <DIR>", "\"..\" <DIR>"),
         "line 3 holds a name that no file or folder can have"},
        {"a subfolder named .", edited("\"DOS\" <DIR>", "\".\" <DIR>"),
         "line 3 holds a name that no file or folder can have"},
        {"a subfolder of no name", edited("\"DOS\" <DIR>", "\"\" <DIR>"),
         "line 3 holds a name that no file or folder can have"},
        {"a file named ..", edited(edit, "\"..\" 1 2000/05/13 06:22\n"),
         "line 9 holds a name that no file or folder can have"},
        {"a file name holding \\", edited(autoexec, "\"..\\..\\etc\\passwd\" 1 2000/05/13 06:22\n"),
         "line 5 holds a name that no file or folder can have"},
        {"a subfolder name holding /", edited("\"WIN\" <DIR>", "\"W/N\" <DIR>"),
         "line 4 holds a name that no file or folder can have"},
        {"a file named as the end mark", edited(config, config + "\"\xFF\" 1 2000/05/13 08:43\n"),
         "line 7 holds a name that no file or folder can have"},
        {"a negative length", edited(" 412 ", " -412 "), "line 5 holds a length that is no number of bytes"},
        {"a length with a leading zero", edited(" 412 ", " 0412 "), "line 5 holds a length that is no number of bytes"},
        {"a length beyond 64 bits", edited(" 412 ", " 18446744073709551616 "),
         "line 5 holds a length that is no number of bytes"},
    };
    for (const Case& c : table) {
        for (const bool ignoring : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (ignoring ? ", its folders ignored" : ""));
            writeFile(drive.workHost("old.~kv"), withCrLf(c.image));
            writeFile(drive.workHost("new.~kv"), withCrLf(kBase));
            ChangeList changes;
            // Both branches of ?: must have one type and can't be bare braces, so the vector type
            // is written out for each.
            const IgnoreLists ignore(
                ignoring ? std::vector<std::string>{"C:\\DOS\\", "C:\\WIN\\"} : std::vector<std::string>{}, {});
            const CompareResult result = CompareTrees("old.~kv", "new.~kv", changes, ignore);
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error, "The disk image old.~kv is damaged: " + c.damage + ".");
            EXPECT_EQ(changes, ChangeList{});
        }
    }
    // The bounds of a length are lengths.
    ChangeList changes;
    // Zero is accepted although 0412 is not, and 18446744073709551615 is the largest value of 64
    // bits. The two images differ in this length alone, so a single MF entry shows that both ends
    // were read as different numbers.
    writeFile(drive.workHost("old.~kv"), withCrLf(edited(" 412 ", " 0 ")));
    writeFile(drive.workHost("new.~kv"), withCrLf(edited(" 412 ", " 18446744073709551615 ")));
    const CompareResult result = CompareTrees("old.~kv", "new.~kv", changes, IgnoreLists({}, {}));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(changes, ChangeList{"MFC:\\AUTOEXEC.BAT"});
}

// An image cut at the end of a line is short of the sections of folders that it lists, wherever the
// cut: it is refused, never read as a drive whose folders were removed or created. (Two cuts lose no
// section, and nothing short of the whole bytes tells them: one right after the root's header, which
// is the image of an empty drive, and one among the entries of the last section.)
TEST_F(Merge, AnImageCutAtALineEndIsRefused) {
    const std::string whole = withCrLf(kBase);
    const std::size_t lastHeader = whole.rfind("Directory of");
    for (std::size_t end = whole.find('\n', whole.find("<DIR>")); end + 1 < lastHeader;
         end = whole.find('\n', end + 1)) {
        const std::string cut = whole.substr(0, end + 1);
        SCOPED_TRACE(cut);
        // Both sides are tried because the harm would differ: a short old image would make folders
        // look created, a short new one would make them look removed.
        for (const bool cutOld : {true, false}) {
            writeFile(drive.workHost("old.~kv"), cutOld ? cut : whole);
            writeFile(drive.workHost("new.~kv"), cutOld ? whole : cut);
            ChangeList changes;
            const CompareResult result = CompareTrees("old.~kv", "new.~kv", changes, IgnoreLists({}, {}));
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(
                result.error.rfind(std::string("The disk image ") + (cutOld ? "old" : "new") + ".~kv is damaged: ", 0),
                0u)
                << result.error;
            EXPECT_TRUE(changes.empty());
        }
    }
    ChangeList changes;
    // Cutting before CONFIG.SYS leaves the subfolder lines of DOS and WIN without either section,
    // hence the count of 2 in the message.
    writeFile(drive.workHost("old.~kv"), whole.substr(0, whole.find("\"CONFIG.SYS\"")));
    writeFile(drive.workHost("new.~kv"), whole);
    EXPECT_EQ(CompareTrees("old.~kv", "new.~kv", changes, IgnoreLists({}, {})).error,
              "The disk image old.~kv is damaged: it ends before the sections of 2 folders it lists.");
}

TEST_F(Merge, LineEndsOfEveryKindAreRead) {
    // Images with LF or lone CR line ends are merged like those with CR LF.
    for (const MergeCase& c : cases()) {
        // The old image gets lone CR and the new one keeps LF, so one merge reads two kinds side
        // by side. An empty line then is two CR in a row, which must count as two line ends.
        std::string oldCr = c.oldImage, newLf = c.newImage;
        for (char& ch : oldCr)
            if (ch == '\n') ch = '\r';
        // The bytes are written without withCrLf, which would turn the LF of the new image into CR
        // LF and leave that kind untested.
        writeFile(drive.workHost("old.~kv"), oldCr);
        writeFile(drive.workHost("new.~kv"), newLf);
        ChangeList changes;
        EXPECT_TRUE(CompareTrees("old.~kv", "new.~kv", changes, IgnoreLists(c.ignoreFolders, c.ignoreFiles)).ok);
        EXPECT_EQ(changes, c.expected) << c.name;
    }
}

// The log and report being written are left out of both images in their folder, and there alone.
TEST_F(Merge, KavrelsOwnFilesAreLeftOutOfBothImages) {
    const std::string oldImage = R"(
Directory of "C:\"
"W" <DIR>
"x.log" 1 2000/05/13 08:43

Directory of "C:\W\"
"keep.txt" 1 2000/05/13 08:43
"x.json" 1 2000/05/13 08:43
"x.log" 1 2000/05/13 08:43
)";
    const std::string newImage = R"(
Directory of "C:\"
"W" <DIR>

Directory of "C:\W\"
"keep.txt" 2 2000/05/13 08:43
"x.json" 2 2000/05/13 08:43
"y.log" 1 2000/05/13 08:43
)";
    writeFile(drive.workHost("old.~kv"), withCrLf(oldImage));
    writeFile(drive.workHost("new.~kv"), withCrLf(newImage));
    struct Case {
        CompareOptions options;
        ChangeList expected;
    };
    // Without options, x.json is modified (length 1 to 2) and C:\W\x.log removed. Naming both with
    // their folder takes out just these two entries. y.log lies in the same folder but is not
    // named, and stays reported.
    for (const Case& c : {
             Case{{}, {"RFC:\\x.log", "MFC:\\W\\keep.txt", "MFC:\\W\\x.json", "RFC:\\W\\x.log", "NFC:\\W\\y.log"}},
             Case{{false, "C:\\W\\", {"x.log", "x.json"}}, {"RFC:\\x.log", "MFC:\\W\\keep.txt", "NFC:\\W\\y.log"}},
         }) {
        ChangeList changes;
        ASSERT_TRUE(CompareTrees("old.~kv", "new.~kv", changes, IgnoreLists({}, {}), c.options).ok);
        EXPECT_EQ(changes, c.expected) << c.options.ownFolder;
    }
}

TEST_F(Merge, AppendsToTheEntriesOfEarlierDrives) {
    ChangeList changes = {"MDD:\\X\\"};
    // The second case of the table yields a single entry, which must come after the one of drive
    // D: already in the list.
    ASSERT_TRUE(run(cases()[1], changes).ok);
    EXPECT_EQ(changes, (ChangeList{"MDD:\\X\\", "MDC:\\NEW\\"}));
}

TEST_F(Merge, AnImageThatCannotBeOpenedIsNamed) {
    writeFile(drive.workHost("old.~kv"), withCrLf(kBase));
    ChangeList changes = {"MDD:\\X\\"};
    // The missing image is passed once as the new and once as the old one. The error must hold the
    // name of the file that failed, so that the two can be told apart.
    CompareResult result = CompareTrees("old.~kv", "missing.~kv", changes, IgnoreLists());
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("missing.~kv"), std::string::npos) << result.error;
    result = CompareTrees("gone.~kv", "old.~kv", changes, IgnoreLists());
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("gone.~kv"), std::string::npos) << result.error;
    EXPECT_EQ(changes, ChangeList{"MDD:\\X\\"});
}

TEST_F(Merge, AnImageThatCannotBeReadLeavesTheListAsItWas) {
    // Reading a process's own memory at offset 0 fails with an I/O error.
    EXPECT_TRUE(drive.store().setValue("Drives", "P", "/proc/self"));
    // The folder for P: is put in the store first and remap follows, so that P:\mem leads to
    // /proc/self/mem when the merge opens it. Unlike a missing file, this one can be opened and
    // fails on the first read, which tests the other way an image can fail.
    drive.remap();
    writeFile(drive.workHost("old.~kv"), withCrLf(kBase));
    ChangeList changes = {"MDD:\\X\\"};
    const CompareResult result = CompareTrees("old.~kv", "P:\\mem", changes, IgnoreLists());
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("P:\\mem"), std::string::npos) << result.error;
    EXPECT_EQ(changes, ChangeList{"MDD:\\X\\"});
}

TEST_F(Merge, ReadersStepThroughSectionsAndFileLines) {
    writeFile(drive.workHost("img.~kv"), withCrLf(kBase));
    platform::TextReader image;
    ASSERT_TRUE(image.open("img.~kv"));
    // The ignored section lies between two others, so the reader has to step over its header and
    // its file line to reach C:\WIN\.
    const IgnoreLists ignoreDos({"C:\\DOS\\"}, {});
    EXPECT_EQ(test::NextDirHeader(image, ignoreDos), "C:\\");
    // The first call passes over the subfolder lines of DOS and WIN, as only file lines are given
    // back.
    EXPECT_EQ(test::NextFileLine(image), "\"AUTOEXEC.BAT\" 412 2000/05/13 08:43");
    EXPECT_EQ(test::NextFileLine(image), "\"CONFIG.SYS\" 200 2000/05/13 08:43");
    // The end mark closes each section's files, and asking for files does not run on into the next
    // section: the caller moves on with NextDirHeader.
    EXPECT_EQ(test::NextFileLine(image), EndMark);
    EXPECT_EQ(test::NextDirHeader(image, ignoreDos), "C:\\WIN\\");
    EXPECT_EQ(test::NextFileLine(image), "\"WIN.INI\" 90 2000/05/13 06:22");
    EXPECT_EQ(test::NextFileLine(image), EndMark);
    EXPECT_EQ(test::NextDirHeader(image, ignoreDos), EndMark);
    // At the end of the image both readers give the end mark, and asking again is allowed. A merge
    // can therefore keep asking the side that has finished while the other still has entries.
    EXPECT_EQ(test::NextFileLine(image), EndMark);
}

TEST_F(Merge, ManyEntriesBeyondSixteenBitCounts) {
    std::string oldImage = "\nDirectory of \"C:\\\"\n", newImage = oldImage;
    for (int i = 0; i < 40000; ++i) {
        char line[64];
        // Six digits with leading zeros make the byte order of the names the same as the order of
        // i, so the lines are sorted as an image requires.
        std::snprintf(line, sizeof line, "\"F%06d\" %d 2000/05/13 08:43\n", i, i % 3 == 0 ? 2 : 1);
        newImage += line;
        // The old image has just the numbers divisible by 3, with length 1 instead of 2. These
        // 13,334 files are modified and the other 26,666 added, so each of the 40,000 gives one
        // entry, a count beyond the 32,767 of a signed 16-bit number.
        if (i % 3 == 0) oldImage += std::string(line).replace(std::string(line).find(" 2 "), 3, " 1 ");
    }
    ChangeList changes;
    ASSERT_TRUE(run({"big", oldImage, newImage, {}, {}, {}}, changes).ok);
    // The size is asserted first, because front and changes[1] may not be used on a list that is
    // too short.
    ASSERT_EQ(changes.size(), 40000u);
    EXPECT_EQ(changes.front(), "MFC:\\F000000");
    EXPECT_EQ(changes[1], "NFC:\\F000001");
}

}  // namespace
}  // namespace kavrel
