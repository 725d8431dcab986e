// SPDX-License-Identifier: GPL-3.0-or-later
// The change viewer's rules that both front ends take: the kept size read back, and the diff's
// lines with their numbers aligned.
#include <gtest/gtest.h>

#include "ui_model/viewer_rules.h"

namespace kavrel::test {
namespace {

using namespace ui_model;

TEST(UiModelViewer, AKeptSizeIsTakenOnlyWhenItIsOne) {
    const struct {
        const char* kept;
        std::optional<Size> size;
    } cases[] = {
        {"960x700", Size{960, 700}}, {" 960x700\n", Size{960, 700}},
        {"200x150", Size{200, 150}}, {"10000x10000", Size{10000, 10000}},
        {"199x700", std::nullopt},   {"960x149", std::nullopt},
        {"10001x700", std::nullopt}, {"960 x 700", std::nullopt},
        {"-960x700", std::nullopt},  {"960x", std::nullopt},
        {"", std::nullopt},          {"960x700x2", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(keptViewerSize(c.kept), c.size) << '"' << c.kept << '"';
}

TEST(UiModelViewer, DiffLinesAlignTheirNumbersToTheWidest) {
    const std::vector<DiffLine> lines = {{'-', 9, "old"}, {'+', 9, "new"}, {'+', 10, ""}, {'+', 100, "a\tb"}};
    EXPECT_EQ(diffTexts(lines), (std::vector<std::string>{"-   9  old", "+   9  new", "+  10  ", "+ 100  a\tb"}));
    EXPECT_EQ(diffTexts({}), std::vector<std::string>{});
}

}  // namespace
}  // namespace kavrel::test
