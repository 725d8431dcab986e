// SPDX-License-Identifier: GPL-3.0-or-later
// What the reliability tests share: the operation rig (support/operation_rig.h) and the findings
// of a child with mounts of its own (support/isolation.h).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/isolation.h"
#include "support/operation_rig.h"
#include "support/text_lines.h"

namespace kavrel::test {

// The operation rig with the state watching every drive it has.
struct Rig : OperationRig {
    explicit Rig(const std::string& letters = "C") : OperationRig(letters, letters) {}

    // After Setup with the log name typed, without the last question.
    OperationResult after(const std::string& name) {
        prompts.inputs.push_back(name);
        return MakeLogFile(ctx, AfterSetupOptions{false});
    }
    // The texts of the message boxes shown since the last call.
    std::vector<std::string> takeMessages() {
        std::vector<std::string> out;
        for (const auto& c : prompts.messages()) out.push_back(c.text);
        prompts.calls.clear();
        return out;
    }
};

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
    static std::string show(const T&) {
        return "?";
    }
    std::string m_text;
};

}  // namespace kavrel::test
