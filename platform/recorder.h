// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder (kavrel-record): a process of its own that writes every change the kernel reports
// on the file systems of the drives into a journal, from Before Setup until After Setup.
#pragma once

#include <string>
#include <string_view>

namespace kavrel::platform {

// A process, told apart from a later one of the same number by the time it started (clock ticks
// since boot on Linux).
struct ProcessMark {
    long pid = 0;
    unsigned long long start = 0;
};

struct RecorderStart {
    bool ok = false;
    std::string error;  // why recording did not begin, as a clause ("recording needs ...")
};

// Starts the recorder, detached (no child of this process), over the file systems of the drives
// (letters) to write the journal (Windows form; a file that must not exist yet). Returns once the
// recorder has marked every file system and written the journal's first lines, or has said why it
// cannot. On Windows recording is not available.
[[nodiscard]] RecorderStart startRecorder(std::string_view journal, std::string_view drives);

enum class RecorderStop {
    NotRunning,  // no recorder runs as that process: it ended before (or was killed)
    Stopped,     // it was asked to stop and wrote the end of its journal
    Killed,      // it did not stop in time and was killed
};

// Asks the recorder that is the process mark to stop, and waits until it has (a few seconds at
// most, then it is killed). A process of that number that is not that recorder is never signalled.
RecorderStop stopRecorder(const ProcessMark& recorder);

// This process, as the journal marks processes.
ProcessMark thisProcess();

// The kavrel-record that startRecorder uses instead of the one beside the running program (or in
// ../libexec/kavrel from there); empty: that one again. For tests.
void setRecorderProgram(const std::string& hostPath);

}  // namespace kavrel::platform
