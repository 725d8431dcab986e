// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed texts of the small windows, with their places in twips, for both front ends.
#pragma once

#include <cstdint>
#include <string>

namespace kavrel::ui_model {

struct PlacedText {
    const char* name;
    const char* text;
    int top, height;
};

// The help window's five paragraphs, each 6372 twips wide at left 240.
inline constexpr PlacedText kHelpParagraphs[] = {
    {"Label1_0", "Kavrel lets you know what setup programs do in your hard disk.", 240, 372},
    {"Label1_1",
     "Click on Before Setup, then run the setup program you want (you can browse and click the "
     "Run file list on the right).",
     600, 492},
    {"Label1_3",
     "Clicking on After Setup you'll be prompted for a file name. Kavrel creates a log file where "
     "all the changes made in disk structure - and specifically changes in some ASCII file you "
     "selected - are written.",
     1080, 672},
    {"Label1_6",
     "In the Configuration dialog box you can specify which files and disks you want to be "
     "watched and the drive where the Run file list defaults on.",
     1800, 492},
    {"Label2",
     "Please note: from configuration menu, exclude Kavrel directory itself to avoid cluttering "
     "the log file.",
     2280, 492},
};

// The about window's lines over its picture, each 3735 x 255 twips at left 960; the version line's
// text is "Version " + the build's version + kAboutCredit.
inline constexpr const char* kAboutTitleLine = "Kavrel";
inline constexpr const char* kAboutMotto = "The perfect companion for install pranoids.";
inline constexpr const char* kAboutCredit = " - Kavrel developers";
inline constexpr int kAboutLineTops[] = {1020, 1320, 1620};

// The main window closed while a drive is listed.
inline constexpr const char* kStopToClose = "An operation is listing the drives. Stop it and end Kavrel?";

// The progress window's count: "2,001 folders, 1 entry listed" (English digit groups, as the
// texts are English).
std::string progressCountText(std::uint64_t folders, std::uint64_t entries);

}  // namespace kavrel::ui_model
