// SPDX-License-Identifier: GPL-3.0-or-later
// Temporary drives (the work folder is Z:\), a state over them, and recording forms of every
// interface an operation uses, joined in one operation context. Header-only: it needs the
// operations, which the support library does not link.
#pragma once

#include <string>

#include "core/app_state.h"
#include "ops/operations.h"
#include "support/recording.h"
#include "support/temp_drive.h"

namespace kavrel::test {

struct OperationRig {
    // Drives for the letters; the state watches the drives named in disks.
    OperationRig(const std::string& letters, const std::string& disks) : drive(letters) {
        state.WorkFolder = drive.workFolder();
        state.Disks = disks;
    }

    OperationResult before() { return TakeSnapshot(ctx); }

    std::string work(const std::string& name) const { return TempDrive::read(drive.workHost(name)); }
    bool inWork(const std::string& name) const { return TempDrive::exists(drive.workHost(name)); }

    TempDrive drive;
    AppState state;
    ScriptedPrompts prompts;
    RecordingProgress progress;
    RecordingListener window;
    CountingPump pump;
    RecordingStarter starter;
    FixedClock clock;
    OperationContext ctx{{prompts, progress, progress, pump, starter, clock}, state, window};
};

}  // namespace kavrel::test
