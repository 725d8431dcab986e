// SPDX-License-Identifier: GPL-3.0-or-later
// The options dialog's decisions.
#include "ui_model/options_rules.h"

#include <algorithm>

#include "core/app_state.h"
#include "core/drive_bindings.h"
#include "core/paths.h"
#include "core/setting_rules.h"
#include "core/snapshot_set.h"
#include "platform/file_system.h"
#include "platform/recording_probe.h"
#include "ui_model/window_rules.h"

namespace kavrel::ui_model {

namespace {

constexpr char CR = '\r';

// A sentence of the engine ("cannot bind ...") as a message begins it.
std::string sentence(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text;
}

bool sameLetter(const DriveBinding& b, char letter) { return b.letter == letter; }

// Stores the bindings that changed; true when a watched drive's disk image was listed from another
// folder than its drive now has.
bool storeBindings(AppState& state, platform::SettingsStore& store, const OptionsValues& values,
                   std::vector<std::string>& said) {
    bool listedBefore = false;
    auto take = [&](const DriveBindingChange& change) {
        if (!change.done) said.push_back(sentence(change.refusal));
        for (const std::string& problem : change.problems) said.push_back(problem);
        for (const std::string& warning : change.warnings) said.push_back(sentence(warning));
        listedBefore = listedBefore || change.imageListedBefore;
    };
    for (const DriveBinding& old : values.stored) {
        const bool kept = std::any_of(values.bindings.begin(), values.bindings.end(),
                                      [&](const DriveBinding& b) { return sameLetter(b, old.letter); });
        if (!kept && !old.byDefault) take(RemoveDriveBinding(store, state, old.letter));
    }
    for (const DriveBinding& b : values.bindings) {
        if (b.byDefault) continue;
        const auto old = std::find_if(values.stored.begin(), values.stored.end(),
                                      [&](const DriveBinding& s) { return sameLetter(s, b.letter); });
        if (old != values.stored.end() && !old->byDefault && old->folder == b.folder) continue;
        take(SetDriveBinding(store, state, b.letter, b.folder));
    }
    return listedBefore;
}

// What After Setup makes of the snapshot set once Attributes is on (or off): a set taken the other
// way has no record of attributes to compare on one side. Empty when the set agrees.
std::string attributesNote(const AppState& state, bool on) {
    bool recorded = false;
    for (const char letter : state.Disks)
        recorded = recorded || platform::attributes(InWorkFolder(state, AttributesRecordName(DiskImageName(letter))));
    if (on && !recorded)
        return "The snapshot set was taken without a record of attributes: After Setup compares no permissions, "
               "owners or link targets of it. The next Before Setup records them.";
    if (!on && recorded)
        return "After Setup compares no permissions, owners or link targets now: the record of them in the "
               "snapshot set goes unused.";
    return {};
}

}  // namespace

std::string recordingUnavailable() {
    std::string why = platform::recordingRefusal();
    if (!why.empty()) why = sentence(why) + ".";
    return why;
}

std::vector<DriveBinding> loadBindings(const AppState& state, const platform::SettingsStore& store) {
    std::vector<DriveBinding> out;
    for (const DriveRow& row : DriveRows(state, store)) out.push_back({row.letter, row.folder, row.byDefault});
    return out;
}

std::string bindingRefusal(char letter, const std::string& hostFolder) {
    return sentence(DriveBindingRefusal(letter, hostFolder));
}

std::size_t bindPending(std::vector<DriveBinding>& bindings, char letter, const std::string& hostFolder) {
    auto at =
        std::find_if(bindings.begin(), bindings.end(), [&](const DriveBinding& b) { return sameLetter(b, letter); });
    if (at == bindings.end()) {
        at = bindings.insert(
            std::find_if(bindings.begin(), bindings.end(), [&](const DriveBinding& b) { return b.letter > letter; }),
            DriveBinding{letter, hostFolder, false});
    } else {
        at->folder = hostFolder;
    }
    const std::size_t position = std::size_t(at - bindings.begin());
    for (DriveBinding& b : bindings) b.byDefault = false;
    return position;
}

bool removePending(std::vector<DriveBinding>& bindings, int position, UserPrompts& prompts, const char* title) {
    if (position < 0 || position >= int(bindings.size())) return false;
    if (bindings[std::size_t(position)].byDefault) {
        prompts.message("C: is / by default while no drive is bound: bind the drives you want instead.", title,
                        Buttons::Ok, Icon::Information);
        return false;
    }
    bindings.erase(bindings.begin() + position);
    return true;
}

bool applyOptions(AppState& state, platform::SettingsStore& store, UserPrompts& prompts, OperationListener& listener,
                  const OptionsValues& values, const char* title) {
    if (const auto problem = CheckSetting("Options", "Threads", values.threads)) {
        prompts.message(problem->text(), title, Buttons::Ok, Icon::Warning);
        return false;
    }
    // An option left as it was keeps its spelling in the file.
    const std::string hidden = values.enterDotFolders == !state.SkipDotFolders ? state.HiddenFolders
                               : values.enterDotFolders                        ? "enter"
                                                                               : "skip";
    const int listCreated = values.listCreatedContents == (state.ListCreatedContents == 1)
                                ? state.ListCreatedContents
                                : (values.listCreatedContents ? 1 : 0);

    const auto changed = [](const std::optional<bool>& wanted, int now) {
        return wanted && *wanted != (now == 1) ? std::optional<int>(*wanted ? 1 : 0) : std::optional<int>();
    };
    const std::optional<int> attributes = changed(values.attributes, state.Attributes);
    const std::optional<int> record = changed(values.record, state.Record);
    const std::optional<int> skipIgnored = changed(values.skipIgnored, state.SkipIgnored);

    std::vector<std::string> said;
    bool setMisleads = storeBindings(state, store, values, said);
    // A change of what the listing enters makes the images list other folders than the next one.
    setMisleads = setMisleads || values.enterDotFolders == state.SkipDotFolders;
    const StoredSettings stored =
        SaveListingOptions(state, store, {hidden, listCreated, values.threads, attributes, record, skipIgnored});
    if (stored.refused) said.push_back(stored.refused->text());
    if (stored.stored && attributes && SnapshotsExist(state)) {
        if (const std::string note = attributesNote(state, *attributes == 1); !note.empty()) said.push_back(note);
    }
    if (!stored.refused && !stored.stored)
        warnNotSaved(prompts, store, "The options", "They are used until Kavrel ends.");
    if (!said.empty()) {
        std::string text;
        for (const std::string& line : said) text += (text.empty() ? "" : std::string(1, CR)) + line;
        prompts.message(text, title, Buttons::Ok, Icon::Warning);
    }
    if (setMisleads && SnapshotsExist(state) &&
        prompts.message("Keep existing disk image files?", "Configuration changes", Buttons::YesNo, Icon::Question,
                        1) != Answer::Yes) {
        DeleteSnapshotSet(state);
        listener.snapshotSetChanged(false);
    }
    return true;
}

}  // namespace kavrel::ui_model
