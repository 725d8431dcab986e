// SPDX-License-Identifier: GPL-3.0-or-later
// What the reliability tests share: a temporary drive with a state over it and recording forms of
// every interface an operation uses, and the findings of a child with mounts of its own
// (support/isolation.h).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app_state.h"
#include "ops/operations.h"
#include "support/isolation.h"
#include "support/recording.h"
#include "support/temp_drive.h"

namespace kavrel::test {

struct Rig {
    explicit Rig(const std::string& letters = "C") : drive(letters) {
        state.WorkFolder = drive.workFolder();
        state.Disks = letters;
    }
    OperationResult before() { return TakeSnapshot(ctx); }
    // After Setup with the log name typed, without the last question.
    OperationResult after(const std::string& name) {
        prompts.inputs.push_back(name);
        return MakeLogFile(ctx, AfterSetupOptions{false});
    }
    std::string work(const std::string& name) const { return TempDrive::read(drive.workHost(name)); }
    bool inWork(const std::string& name) const { return TempDrive::exists(drive.workHost(name)); }
    // The texts of the message boxes shown since the last call.
    std::vector<std::string> takeMessages() {
        std::vector<std::string> out;
        for (const auto& c : prompts.messages()) out.push_back(c.text);
        prompts.calls.clear();
        return out;
    }

    TempDrive drive;
    AppState state;
    ScriptedPrompts prompts;
    RecordingProgress progress;
    RecordingWindow window;
    CountingPump pump;
    RecordingStarter starter;
    FixedClock clock;
    OperationContext ctx{state, prompts, progress, progress, window, pump, starter, clock};
};

// The lines of a text, split at CR LF; a stray CR or LF shows as a line of its own with a mark.
inline std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find("\r\n", start);
        if (end == std::string::npos) {
            out.push_back("<no line end> " + text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

// Collects what a child's checks found wrong, one line each.
class Findings {
public:
    void expect(bool ok, const std::string& what) {
        if (!ok) m_text += what + "\n";
    }
    template <typename A, typename B>
    void expectEq(const A& got, const B& want, const std::string& what) {
        if (!(got == want)) m_text += what + ": got [" + show(got) + "], want [" + show(want) + "]\n";
    }
    const std::string& text() const { return m_text; }

private:
    static std::string show(const std::string& s) { return s; }
    static std::string show(const char* s) { return s; }
    static std::string show(bool b) { return b ? "true" : "false"; }
    static std::string show(int i) { return std::to_string(i); }
    static std::string show(const std::vector<std::string>& v) {
        std::string out;
        for (const auto& s : v) out += (out.empty() ? "" : " | ") + s;
        return out;
    }
    template <typename T>
    static std::string show(const T&) { return "?"; }
    std::string m_text;
};

}  // namespace kavrel::test
