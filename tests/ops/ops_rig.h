// SPDX-License-Identifier: GPL-3.0-or-later
// What the operation tests share: the operation rig (support/operation_rig.h), the message form,
// and a way to fill a small working folder (mounted in an isolated child, support/isolation.h).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/isolation.h"
#include "support/operation_rig.h"

namespace kavrel::test {

// A message box or input box as one line of text, so that a mismatch shows every field.
inline std::string show(const PromptCall& c) {
    std::string text;
    for (char ch : c.text) text += ch == '\r' ? std::string("<CR>") : std::string(1, ch);
    const char* buttons = c.buttons == Buttons::Ok ? "OK" : c.buttons == Buttons::OkCancel ? "OK/Cancel" : "Yes/No";
    const char* icon = c.icon == Icon::None          ? "none"
                       : c.icon == Icon::Information ? "information"
                       : c.icon == Icon::Question    ? "question"
                                                     : "warning";
    if (c.isInput) return "input [" + text + "] title [" + c.title + "]";
    return "[" + text + "] title [" + c.title + "] " + buttons + " " + icon + " default " +
           std::to_string(c.defaultButton);
}

inline std::string box(const std::string& text, const std::string& title, Buttons buttons, Icon icon,
                       int defaultButton = 1) {
    return show({false, text, title, buttons, icon, defaultButton});
}

inline std::vector<std::string> shownMessages(const ScriptedPrompts& prompts) {
    std::vector<std::string> out;
    for (const PromptCall& c : prompts.messages()) out.push_back(show(c));
    return out;
}

inline const std::string kNameInput =
    show({true, "Type the name - without extension - to save the Logfile with:", "Save Logfile as...",
          Buttons::OkCancel, Icon::None, 1});

// The operation rig with the state watching drive C only, whatever drives there are.
struct OpsRig : OperationRig {
    explicit OpsRig(const std::string& letters = "C") : OperationRig(letters, "C") {}

    OperationResult after() { return MakeLogFile(ctx); }

    // The names in the work folder, sorted.
    std::vector<std::string> workFiles() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(drive.workHost()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void writeWork(const std::string& name, const std::string& content) const { drive.workFile(name, content); }
    // A folder that stands where a file is to be written: it cannot be replaced by a rename.
    void blockWork(const std::string& name) const {
        std::filesystem::create_directories(drive.workHost(name) + "/keep");
    }
};

// Fills the file system that holds the folder, until a write fails.
inline void fillUp(const std::string& hostFolder) {
    std::FILE* f = std::fopen((hostFolder + "/filler").c_str(), "wb");
    if (!f) return;
    std::setvbuf(f, nullptr, _IONBF, 0);
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    std::fclose(f);
}

}  // namespace kavrel::test
