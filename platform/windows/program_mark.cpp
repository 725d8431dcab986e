// SPDX-License-Identifier: GPL-3.0-or-later
// Run panel programs marked as the setup: nothing to mark on Windows, which has no recorder.
#include "platform/process.h"

namespace kavrel::platform {

ProgramMark::ProgramMark(int) {}

std::optional<ProgramMark::Root> ProgramMark::root() const { return std::nullopt; }

std::optional<ProgramMark> startProgramMarked(std::string_view windowsProgramPath) {
    if (!startProgram(windowsProgramPath)) return std::nullopt;
    return ProgramMark();
}

}  // namespace kavrel::platform
