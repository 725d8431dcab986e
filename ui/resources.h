// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures compiled into the program: the window icon and the about picture.
#pragma once

#include <QIcon>

namespace kavrel::ui {

// Registers the resources of the windows library (":/kavrel.png", ":/about.png"). A static library's
// resources are not registered by themselves; every user of them calls this first. Cheap to repeat.
void ensureResources();

// The 32x32 window icon.
QIcon kavrelIcon();

}  // namespace kavrel::ui
