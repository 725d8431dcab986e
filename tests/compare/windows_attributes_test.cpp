// SPDX-License-Identifier: GPL-3.0-or-later
// What the records of attributes hold of a Windows entry (its attribute bits, owner SID, reparse tag
// and target) and what the comparison of two such records makes of them, a field that one side
// lacks included.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compare/attribute_compare.h"
#include "compare/ignore_lists.h"
#include "image/attribute_record.h"
#include "support/temp_drive.h"

namespace kavrel {
namespace {

using platform::EntryAttributes;

// A symbolic link's fields keep its Windows-form target as it is, backslashes and all, and read back
// the same.
TEST(WindowsAttributes, ALinksRecordKeepsItsTargetAndOwnerAsWindowsGivesThem) {
    EntryAttributes link;
    link.fields = EntryAttributes::WinAttributes | EntryAttributes::ReparseTag | EntryAttributes::OwnerSid |
                  EntryAttributes::LinkTarget;
    link.winAttributes = 0x420;
    link.reparseTag = 0xA000000C;
    link.ownerSid = "S-1-5-21-7-7-7-1001";
    link.linkTarget = "C:\\Program Files\\App \"1\"\\app.exe";
    std::string fields;
    appendAttributeFields(fields, link);
    EXPECT_EQ(fields,
              " a420 ra000000c sS-1-5-21-7-7-7-1001 l\"C:\\Program Files\\App \xEF\x80\xA2"
              "1\xEF\x80\xA2\\app.exe\"");
    EntryAttributes back;
    ASSERT_TRUE(parseAttributeFields(fields, back));
    EXPECT_EQ(back.fields, link.fields);
    EXPECT_EQ(back.ownerSid, link.ownerSid);
    EXPECT_EQ(back.reparseTag, link.reparseTag);
    EXPECT_EQ(back.linkTarget,
              "C:\\Program Files\\App \xEF\x80\xA2"
              "1\xEF\x80\xA2\\app.exe");
}

std::string crLf(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// An owner or a link target is reported changed when both records hold it and the two differ; one
// that a side could not read, or whose record was written without owners, is not made a change.
TEST(WindowsAttributes, OnlyOwnersAndTargetsThatBothSidesHoldAreCompared) {
    test::TempDrive drive;
    drive.workFile("old.attrs.~kv",
                   crLf("Kavrel attributes 1\n"
                        "Directory of \"C:\\\"\n"
                        "\"same.txt\" w9.000000100 c9.000000100 i1 a20 sS-1-5-21-1-1000\n"
                        "\"owned.txt\" w9.000000100 c9.000000100 i2 a20 sS-1-5-21-1-1000\n"
                        "\"unread.txt\" w9.000000100 c9.000000100 i3 a20 sS-1-5-21-1-1000\n"
                        "\"older.txt\" w9.000000100 c9.000000100 i4 a20\n"
                        "\"link\" w9.000000100 c9.000000100 i5 a420 ra000000c sS-1-5-32-544 l\"C:\\Data\\A\"\n"
                        "\"junction\" w9.000000100 c9.000000100 i6 a430 ra0000003 sS-1-5-32-544 l\"D:\\\"\n"
                        "\"unreadlink\" w9.000000100 c9.000000100 i7 a420 ra000000c l\"C:\\X\"\n"
                        "end 7\n"));
    drive.workFile("new.attrs.~kv",
                   crLf("Kavrel attributes 1\n"
                        "Directory of \"C:\\\"\n"
                        "\"same.txt\" w9.000000100 c9.000000100 i1 a20 sS-1-5-21-1-1000\n"
                        "\"owned.txt\" w9.000000100 c9.000000100 i2 a20 sS-1-5-32-544\n"
                        "\"unread.txt\" w9.000000100 c9.000000100 i3 a20\n"
                        "\"older.txt\" w9.000000100 c9.000000100 i4 a20 sS-1-5-21-1-1000\n"
                        "\"link\" w9.000000100 c9.000000100 i5 a420 ra000000c sS-1-5-32-544 l\"C:\\Data\\B\"\n"
                        "\"junction\" w9.000000100 c9.000000100 i6 a430 ra0000003 sS-1-5-32-544 l\"E:\\\"\n"
                        "\"unreadlink\" w9.000000100 c9.000000100 i7 a420 ra000000c\n"
                        "end 7\n"));
    AttributeChanges changes;
    const AttributeCompareResult compared =
        CompareAttributeRecords("old.attrs.~kv", "new.attrs.~kv", "", {}, 0, IgnoreLists(), {}, changes);
    ASSERT_TRUE(compared.ok) << compared.error;
    std::vector<std::string> found;
    for (const AttributeChange& c : changes.entries)
        found.push_back(std::string(AttributeSectionTitle(c.kind)) + " " + c.path + " " + c.before + " -> " + c.after);
    std::sort(found.begin(), found.end());  // the log sorts its sections; the comparison need not
    EXPECT_EQ(found, (std::vector<std::string>{
                         "Changed Link Target C:\\junction \"D:\\\" -> \"E:\\\"",
                         "Changed Link Target C:\\link \"C:\\Data\\A\" -> \"C:\\Data\\B\"",
                         "Changed Owner C:\\owned.txt S-1-5-21-1-1000 -> S-1-5-32-544",
                     }));
}

}  // namespace
}  // namespace kavrel
