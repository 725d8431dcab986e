// SPDX-License-Identifier: GPL-3.0-or-later
// What the options dialog decides, without a toolkit: the drive bindings as the dialog holds them
// until OK, and its OK, which stores them and the listing options through the engine functions of
// kavrel-cli drive and set and asks about a snapshot set that no longer describes the drives.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/interfaces.h"

namespace kavrel {
struct AppState;
namespace platform {
class SettingsStore;
}
}  // namespace kavrel

namespace kavrel::ui_model {

struct DriveBinding {
    char letter = 0;
    std::string folder;      // the host folder
    bool byDefault = false;  // C: = / while no drive is bound
};

// The drive map as it stands, in letter order.
std::vector<DriveBinding> loadBindings(const AppState& state, const platform::SettingsStore& store);

// Why a host folder (absolute) cannot be bound to letter, as a message begins it ("Cannot bind D:
// to /x: it is a file, not a folder; nothing was stored."); empty when it can.
std::string bindingRefusal(char letter, const std::string& hostFolder);

// Binds letter to hostFolder among the dialog's bindings: a letter bound already takes the new
// folder, as kavrel-cli drive set does, and the default C: becomes a binding of its own. The
// binding's position.
std::size_t bindPending(std::vector<DriveBinding>& bindings, char letter, const std::string& hostFolder);

// Removes the binding at position; the default C: stays, and that is said. False when nothing was
// removed.
bool removePending(std::vector<DriveBinding>& bindings, int position, UserPrompts& prompts, const char* title);

struct OptionsValues {
    std::vector<DriveBinding> stored;    // as loaded
    std::vector<DriveBinding> bindings;  // as the dialog has them
    bool enterDotFolders = true;
    bool listCreatedContents = false;
    std::string threads;
    // Options/Attributes and Options/Record as checked; empty: left as they are.
    std::optional<bool> attributes = {};
    std::optional<bool> record = {};
    std::optional<bool> skipIgnored = {};  // Options/SkipIgnored
};

// Why this process cannot record a setup, as a line of the options dialog ("Recording needs the
// privilege CAP_SYS_ADMIN, ..."); empty when it can.
std::string recordingUnavailable();

// The options dialog's OK. A thread count that its rule refuses is said and nothing is stored
// (false: the dialog stays open). Otherwise the bindings that changed and the listing options that
// changed are stored, what the engine says of them is said in one message, and when the change
// makes the snapshot set describe other folders than the next listing sees (a watched drive bound
// to another folder, HiddenFolders changed), the user is asked whether to keep it; No deletes it.
// Attributes turned on over a set taken without its record (or off over one with it) keeps the set,
// as kavrel-cli set does, and says that After Setup compares no attributes of it.
bool applyOptions(AppState& state, platform::SettingsStore& store, UserPrompts& prompts, OperationListener& listener,
                  const OptionsValues& values, const char* title);

}  // namespace kavrel::ui_model
