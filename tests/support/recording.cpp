// SPDX-License-Identifier: GPL-3.0-or-later
// Scripted prompts for tests.
#include "support/recording.h"

namespace kavrel::test {

// Each call is recorded before anything else happens, and queued answers go out in order, one per
// message, without being checked against the buttons shown.
Answer ScriptedPrompts::message(const std::string& text, const std::string& title, Buttons buttons, Icon icon,
                                int defaultButton) {
    calls.push_back({false, text, title, buttons, icon, defaultButton});
    // The hook runs before the queue is looked at, so it can still push the answer to this very
    // message.
    if (onMessage) onMessage();
    if (!answers.empty()) {
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    // With nothing queued, YesNo with defaultButton 2 gives No, and with any other value Yes.
    switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::OkCancel: return defaultButton == 2 ? Answer::Cancel : Answer::Ok;
    case Buttons::YesNo: return defaultButton == 2 ? Answer::No : Answer::Yes;
    }
    return Answer::Ok;
}

std::string ScriptedPrompts::input(const std::string& prompt, const std::string& title) {
    calls.push_back({true, prompt, title, Buttons::OkCancel, Icon::None, 1});
    // A queued empty string looks the same to the caller as this cancelled box.
    if (inputs.empty()) return {};
    std::string s = inputs.front();
    inputs.pop_front();
    return s;
}

std::vector<PromptCall> ScriptedPrompts::messages() const {
    std::vector<PromptCall> out;
    for (const auto& c : calls)
        if (!c.isInput) out.push_back(c);
    return out;
}

}  // namespace kavrel::test
