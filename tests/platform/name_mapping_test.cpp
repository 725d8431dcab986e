// SPDX-License-Identifier: GPL-3.0-or-later
// The mapping of names between host bytes and the text the formats carry: every byte string
// round-trips.
#include "platform/name_mapping.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/utf8.h"

namespace kavrel::platform {
namespace {

// Builds the three UTF-8 bytes of U+F000 + b, the form these tests expect for a byte that cannot
// be carried. The lead byte 0xEF is fixed, the second byte holds the top two bits of b and the
// third its low six: '"' (0x22) gives EF 80 A2, and 0xFF gives EF 83 BF, which is U+F0FF.
std::string esc(unsigned char b) {
    return {static_cast<char>(0xEF), static_cast<char>(0x80 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
}

// Strict UTF-8 check, written independently of the mapping.
bool isValidUtf8(const std::string& s) {
    // The loop header has no step of its own: i moves on by n at the end of a pass, so a pass
    // starts where a character should start.
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        std::uint32_t cp;
        if (c < 0x80) {
            n = 1;
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            n = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 4;
            cp = c & 0x07;
        } else
            return false;
        // This must come before the loop below, which reads up to s[i + n - 1]. A sequence cut off
        // by the end of the string is refused here.
        if (i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            // A continuation byte has 10 as its top two bits; its other six bits are shifted into
            // the code point.
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Indexed by n: the smallest code point that needs that many bytes. C0 AF decodes to 0x2F,
        // below minimum[2] = 0x80, so it is refused as overlong.
        static const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

// Checks that a mapped name is valid UTF-8 and free of control bytes, the double quote, the
// backslash and DEL. The host name serves just to label a failure.
void expectCarriable(const std::string& windowsName, const std::string& host) {
    EXPECT_TRUE(isValidUtf8(windowsName)) << host;
    for (const char c : windowsName) {
        // Plain char may be signed; without the cast, a byte such as 0xC3 could be negative and
        // count as below 0x20.
        const auto b = static_cast<unsigned char>(c);
        EXPECT_FALSE(b < 0x20 || b == '"' || b == '\\' || b == 0x7F || b == 0xFF) << host;
    }
}

TEST(Utf8Sequence, TakesEveryValidFormAndNoOther) {
    struct Case {
        std::string bytes;
        std::size_t length;
        std::uint32_t codePoint;
    };
    // A length of 0 stands for "no valid sequence here". The valid rows sit on the edges of the
    // forms: C2 80 is the lowest two-byte character, F4 8F BF BF the highest code point of all,
    // U+10FFFF.
    for (const Case& c : std::vector<Case>{{"\xC2\x80", 2, 0x80},
                                           {"\xDF\xBF", 2, 0x7FF},
                                           {"\xE0\xA0\x80", 3, 0x800},
                                           {"\xED\x9F\xBF", 3, 0xD7FF},
                                           {"\xEF\xBF\xBF", 3, 0xFFFF},
                                           {"\xF0\x90\x80\x80", 4, 0x10000},
                                           {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
                                           {"\xC0\xAF", 0, 0},          // overlong '/'
                                           {"\xC1\xBF", 0, 0},          // overlong
                                           {"\xE0\x9F\xBF", 0, 0},      // overlong
                                           {"\xF0\x8F\xBF\xBF", 0, 0},  // overlong
                                           {"\xED\xA0\x80", 0, 0},      // a surrogate
                                           {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
                                           {"\xF5\x80\x80\x80", 0, 0},
                                           {"\x80", 0, 0},             // a continuation alone
                                           {"\xE2\x82", 0, 0},         // cut off by the end
                                           {"\xE2\x28\xA1", 0, 0}}) {  // a second byte that continues nothing
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        std::uint32_t codePoint = 0;
        EXPECT_EQ(utf8Sequence(c.bytes, 0, codePoint), c.length);
        // For a refused sequence the test makes no demand on what codePoint holds.
        if (c.length != 0) {
            EXPECT_EQ(codePoint, c.codePoint);
        }
    }
}

TEST(NameMapping, MapsEachByteTheFormatsCannotCarry) {
    struct Case {
        std::string host, windows;
    };
    // A host name that already holds a character from U+F000 to U+F0FF has its three bytes escaped
    // one by one; left alone, EF 83 BF would come back from toHostName as the single byte 0xFF.
    // The literal "\xE2\x82" "A" is split because a hex escape would otherwise take the A as a
    // further digit.
    const Case cases[] = {
        {"AUTOEXEC.BAT", "AUTOEXEC.BAT"},
        {"name with spaces & 'quotes'", "name with spaces & 'quotes'"},
        {"a\"b", "a" + esc('"') + "b"},
        {"a\\b", "a" + esc('\\') + "b"},
        {"line\r\nend", "line" + esc('\r') + esc('\n') + "end"},
        {"\x01\x1f\x7f", esc(1) + esc(0x1F) + esc(0x7F)},
        {"caf\xC3\xA9", "caf\xC3\xA9"},            // valid two-byte character
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // valid four-byte character
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},          // euro sign
        {"x\xC3", "x" + esc(0xC3)},                // truncated at the end
        {"\xE2\x82"
         "A",
         esc(0xE2) + esc(0x82) + "A"},                                        // truncated before ASCII
        {"\xC0\x80", esc(0xC0) + esc(0x80)},                                  // overlong NUL
        {"\xE0\x9F\xBF", esc(0xE0) + esc(0x9F) + esc(0xBF)},                  // overlong three-byte
        {"\xF0\x8F\xBF\xBF", esc(0xF0) + esc(0x8F) + esc(0xBF) + esc(0xBF)},  // overlong four-byte
        {"\xED\xA0\x80", esc(0xED) + esc(0xA0) + esc(0x80)},                  // surrogate
        {"\xF4\x90\x80\x80", esc(0xF4) + esc(0x90) + esc(0x80) + esc(0x80)},  // above U+10FFFF
        {"\xFF\xFE", esc(0xFF) + esc(0xFE)},
        {"\x80", esc(0x80)},                                  // lone continuation
        {"\xEF\x80\x80", esc(0xEF) + esc(0x80) + esc(0x80)},  // U+F000 in a host name
        {"\xEF\x83\xBF", esc(0xEF) + esc(0x83) + esc(0xBF)},  // U+F0FF
        {"\xEF\x84\x80", "\xEF\x84\x80"},                     // U+F100 is left alone
        {"\xEE\x80\x80", "\xEE\x80\x80"},                     // U+E000 is left alone
        {"\xC3\xA9\xC3", "\xC3\xA9" + esc(0xC3)},
    };
    // Both directions are checked, so a row fails if the escape is wrong even when the two
    // functions agree with each other.
    for (const Case& c : cases) {
        EXPECT_EQ(toWindowsName(c.host), c.windows) << "host name " << testing::PrintToString(c.host);
        EXPECT_EQ(toHostName(c.windows), c.host) << "host name " << testing::PrintToString(c.host);
        expectCarriable(c.windows, c.host);
    }
}

TEST(NameMapping, EveryByteStringRoundTrips) {
    std::string name;
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            // Assigning from a list sets the length to two whatever the values are, so names with
            // a zero byte are covered too.
            name.assign({static_cast<char>(a), static_cast<char>(b)});
            const std::string w = toWindowsName(name);
            // ASSERT stops at the first bad pair, where EXPECT could report up to 65536 of them.
            ASSERT_EQ(toHostName(w), name);
            ASSERT_TRUE(isValidUtf8(w)) << testing::PrintToString(name);
        }
    }
    // Random strings over bytes that make and break multi-byte sequences, escapes included.
    const unsigned char alphabet[] = {'a',  '"',  '\\', '\r', 0x7F, 0x80, 0x83, 0x9F, 0xA0, 0xBF,
                                      0xC2, 0xC3, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    // The fixed seed gives the same names on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    for (int i = 0; i < 200000; ++i) {
        name.clear();
        // Lengths run from 0 to 8: the empty name is included, and there is room for two four-byte
        // sequences in a row.
        const int length = static_cast<int>(random() % 9);
        // The elements are single bytes, so sizeof is also their count, 19.
        for (int k = 0; k < length; ++k) name.push_back(static_cast<char>(alphabet[random() % sizeof alphabet]));
        const std::string w = toWindowsName(name);
        ASSERT_EQ(toHostName(w), name) << testing::PrintToString(name);
        ASSERT_TRUE(isValidUtf8(w)) << testing::PrintToString(name);
    }
}

TEST(NameMapping, AppendingReusesTheTarget) {
    std::string out = "C:\\";
    // The text already in the target stays as it is. Mapping the whole result instead would escape
    // the backslash of the drive prefix.
    appendWindowsName(out, "a\"b");
    EXPECT_EQ(out, "C:\\a" + esc('"') + "b");
    std::string host = "/";
    appendHostName(host, "a" + esc('"') + "b");
    EXPECT_EQ(host, "/a\"b");
}

}  // namespace
}  // namespace kavrel::platform
