// SPDX-License-Identifier: GPL-3.0-or-later
// The window tests' program: the windows' process set-up (DPI awareness, the common controls)
// before any test.
#include <gtest/gtest.h>

#include "ui_win32/window.h"

int main(int argc, char** argv) {
    kavrel::win32ui::initialiseWindows();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
