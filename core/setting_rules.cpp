// SPDX-License-Identifier: GPL-3.0-or-later
// The rule of each stored setting that the program reads.
#include "core/setting_rules.h"

#include <algorithm>

#include "core/strings.h"
#include "platform/drives.h"

namespace kavrel {

namespace {

// Decides whether a stored text is usable for its setting and words the complaint when it is not.
// CheckSetting sends drive bindings to the platform's test and looks everything else up in one
// table, whose rows pair a test with the clause that SettingProblem::text puts into its message.
// The parsers at the end serve as tests for their rows too, so a text passes the check exactly
// when its parser can turn it into a value.
bool isDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isZeroOrOne(std::string_view text) { return text == "0" || text == "1"; }

bool isRunDrive(std::string_view text) {
    // The length is tested first, which keeps both index accesses inside the text.
    return text.size() == 2 && text[1] == ':' && platform::isAsciiLetter(text[0]);
}

// Each letter one watched drive, in the upper case of the drive roots that the images name.
bool isDriveLetters(std::string_view text) {
    // find gives the first place of a letter, so a repeat shows as a mismatch: in "CDC" the last C
    // is at 2 but found at 0. An empty text skips the loop and passes.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] < 'A' || text[i] > 'Z' || text.find(text[i]) != i) return false;
    return true;
}

struct Rule {
    const char* section;
    const char* key;
    bool (*accepts)(std::string_view);
    // A clause without a final period, since text() adds one.
    const char* allowed;
    bool blocksOperations;
};

constexpr const char* kCount = "it must be a whole number, the count of the list's entries";

// The rows that call a parser ask has_value() and not the value: "enter" parses to false and an
// empty Threads to 0, and both are valid.
const Rule kRules[] = {
    {"Options", "RunDrive", isRunDrive, "it must be a drive letter and a colon (\"C:\")", false},
    {"Options", "KeepFiles", isZeroOrOne,
     "it must be 0 (the snapshot set is deleted after After Setup) or 1 (it is kept)", true},
    {"Options", "Disks", isDriveLetters,
     "it must be drive letters A to Z in upper case, each at most once (\"CD\"), or empty for none", true},
    {"Options", "HiddenFolders", [](std::string_view v) { return SkipDotFoldersSetting(v).has_value(); },
     "it must be enter or skip (any letter case)", true},
    {"Options", "ListCreatedContents", isZeroOrOne,
     "it must be 0 (a created folder is named alone) or 1 (the files in it are listed too)", true},
    {"Options", "Attributes", isZeroOrOne,
     "it must be 0 (no record of attributes) or 1 (modes, owners and link targets are compared)", false},
    {"Options", "SkipIgnored", isZeroOrOne,
     "it must be 0 (ignored folders are listed, and left out of the log) or 1 (they are not listed at all)", false},
    {"Options", "Threads", [](std::string_view v) { return ScanThreadsSetting(v).has_value(); },
     "it must be the number of threads, a whole number from 1 to 64, or empty for one per core", false},
    {"Options", "Viewer", [](std::string_view v) { return LogsInEditorSetting(v).has_value(); },
     "it must be viewer (logs open in the change viewer) or editor (in the editor)", false},
    {"Options", "Record", isZeroOrOne,
     "it must be 0 (the listings alone) or 1 (Before Setup starts the recorder, which After Setup stops)", false},
    {"ScanFiles", "Items", isDigits, kCount, true},
    {"IgnoreFolders", "Items", isDigits, kCount, true},
    {"IgnoreFiles", "Items", isDigits, kCount, true},
    {"NewFiles", "Items", isDigits, kCount, true},
};

const char* bindingRule(platform::BindingFault fault) {
    switch (fault) {
    case platform::BindingFault::NotALetter: return "its key must be one letter A to Z";
    case platform::BindingFault::NotAbsolute: return "it must be an absolute folder (\"/home\")";
    case platform::BindingFault::NotAFolder: return "it is a file, not a folder";
    case platform::BindingFault::None: break;
    }
    // CheckSetting returns before asking for the rule of None, so this only completes the
    // function.
    return "";
}

}  // namespace

std::string SettingProblem::text() const {
    return section + "/" + key + " is \"" + value + "\", which Kavrel cannot use: " + allowed + ".";
}

std::optional<SettingProblem> CheckSetting(std::string_view section, std::string_view key, std::string_view value) {
    // The keys of this section are drive letters and not fixed names, so no table row could match
    // them. A faulty binding always blocks the operations.
    if (compareLowered(section, "Drives") == 0) {
        const platform::BindingFault fault = platform::driveBindingFault(key, value);
        if (fault == platform::BindingFault::None) return std::nullopt;
        return SettingProblem{"Drives", std::string(key), std::string(value), bindingRule(fault), true};
    }
    for (const Rule& rule : kRules) {
        if (compareLowered(section, rule.section) != 0 || compareLowered(key, rule.key) != 0) continue;
        if (rule.accepts(value)) return std::nullopt;
        // Section and key come from the rule, so "options/keepfiles" is reported as
        // Options/KeepFiles.
        return SettingProblem{rule.section, rule.key, std::string(value), rule.allowed, rule.blocksOperations};
    }
    // No rule matched: the setting counts as usable, the same answer as for a value that passed.
    return std::nullopt;
}

std::optional<unsigned> ScanThreadsSetting(std::string_view text) {
    const std::string value = trimSpaces(text);
    if (value.empty()) return 0u;
    // At most three digits reach stoul, so it can neither throw nor overflow; a sign, as in "+8",
    // is refused here.
    if (value.size() > 3 || !isDigits(value)) return std::nullopt;
    const unsigned n = static_cast<unsigned>(std::stoul(value));
    // A written "0" is refused although an empty text returns 0; "064" gives 64, and "065" is too
    // many.
    if (n < 1 || n > kMaxScanThreads) return std::nullopt;
    return n;
}

std::optional<bool> LogsInEditorSetting(std::string_view text) {
    const std::string value = toLower(trimSpaces(text));
    if (value == "editor") return true;
    if (value == "viewer") return false;
    return std::nullopt;
}

std::optional<bool> SkipDotFoldersSetting(std::string_view text) {
    const std::string value = toLower(trimSpaces(text));
    if (value == "skip") return true;
    if (value == "enter") return false;
    // An empty text ends here as well, unlike in ScanThreadsSetting, where it asks for the
    // default.
    return std::nullopt;
}

}  // namespace kavrel
