// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-16 names and texts <-> the engine's UTF-8, without loss.
#include <gtest/gtest.h>

#include <random>

#include "platform/windows/wide.h"

namespace kavrel::platform::win {
namespace {

struct NameCase {
    std::wstring utf16;
    std::string name;  // as fromWideName gives it
    std::string text;  // as fromWide gives it
};

TEST(WideNames, MapEachUnitAsTheTableSays) {
    const NameCase cases[] = {
        {L"AUTOEXEC.BAT", "AUTOEXEC.BAT", "AUTOEXEC.BAT"},
        {L"caf\u00E9", "caf\xC3\xA9", "caf\xC3\xA9"},
        // A pair outside the BMP is one four-byte character.
        {L"\xD83D\xDE00.txt", "\xF0\x9F\x98\x80.txt", "\xF0\x9F\x98\x80.txt"},
        {L"\xD801\xDC00", "\xF0\x90\x90\x80", "\xF0\x90\x90\x80"},
        // An unpaired surrogate: its three UTF-8-scheme bytes ED A0 80, each as U+F000 + byte.
        {L"a\xD800"
         L"b",
         "a\xEF\x83\xAD\xEF\x82\xA0\xEF\x82\x80"
         "b",
         "a\xEF\x83\xAD\xEF\x82\xA0\xEF\x82\x80"
         "b"},
        {L"\xDC00", "\xEF\x83\xAD\xEF\x82\xB0\xEF\x82\x80", "\xEF\x83\xAD\xEF\x82\xB0\xEF\x82\x80"},
        // A low surrogate before a high one pairs with nothing.
        {L"\xDC00\xD800", "\xEF\x83\xAD\xEF\x82\xB0\xEF\x82\x80\xEF\x83\xAD\xEF\x82\xA0\xEF\x82\x80",
         "\xEF\x83\xAD\xEF\x82\xB0\xEF\x82\x80\xEF\x83\xAD\xEF\x82\xA0\xEF\x82\x80"},
        // A character of the escape range itself: its bytes EF 80 A2 are escaped one by one.
        {L"\xF022", "\xEF\x83\xAF\xEF\x82\x80\xEF\x82\xA2", "\xEF\x83\xAF\xEF\x82\x80\xEF\x82\xA2"},
        // Only a name escapes what a line of the text formats cannot carry.
        {L"a\"b\\c\td",
         "a\xEF\x80\xA2"
         "b\xEF\x81\x9C"
         "c\xEF\x80\x89"
         "d",
         "a\"b\\c\td"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(fromWideName(c.utf16), c.name);
        EXPECT_EQ(fromWide(c.utf16), c.text);
        EXPECT_EQ(toWide(c.name), c.utf16);
        EXPECT_EQ(toWide(c.text), c.utf16);
    }
}

TEST(WideNames, AnyUtf16TextComesBackUnchanged) {
    // Units drawn mostly from the awkward places: surrogates, the escape range, controls, quotes.
    const wchar_t pool[] = {L'a',   L'"',   L'\\',  L'\t',  0x7F,   0xE9,   0xD800, 0xDBFF,
                            0xDC00, 0xDFFF, 0xF000, 0xF0FF, 0xF100, 0xFFFD, 0xFFFF, 0x3042};
    std::mt19937 random(14);
    for (int round = 0; round < 2000; ++round) {
        std::wstring text;
        const int length = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i) text += pool[random() % (sizeof pool / sizeof pool[0])];
        ASSERT_EQ(toWide(fromWideName(text)), text) << "round " << round;
        ASSERT_EQ(toWide(fromWide(text)), text) << "round " << round;
    }
}

TEST(WideNames, EngineTextThatIsNoUtf8StillConverts) {
    // A stray byte stands for itself rather than being refused.
    EXPECT_EQ(toWide("a\xFF"
                     "b"),
              std::wstring(L"a\u00FF"
                           L"b"));
}

}  // namespace
}  // namespace kavrel::platform::win
