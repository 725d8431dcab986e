// SPDX-License-Identifier: GPL-3.0-or-later
// Loading the configuration from the settings store, and writing it back.
#include "core/app_state.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string_view>

#include "core/strings.h"
#include "platform/drives.h"
#include "platform/settings_store.h"

namespace kavrel {

namespace {

constexpr const char* kOptions = "Options";
constexpr const char* kItems = "Items";
// The section that binds drive letters to host folders: it describes the machine, not this tool's
// configuration, so removing the settings leaves it.
constexpr const char* kDrivesSection = "Drives";

// The highest count that the list keys are read for one by one, as stored.
constexpr long long kPlainCountLimit = 32767;
// A list longer than this cannot be meant; its stored entries are kept, in key order, without gaps.
constexpr std::size_t kLongestList = std::size_t{1} << 20;

// The index of a list key ("1", "2", ... "10"): plain decimal without sign, space or leading zero.
// 0 for any other key.
std::uint64_t listIndex(std::string_view key) {
    if (key.empty() || key.size() > 18 || key[0] == '0') return 0;
    std::uint64_t n = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

// A count above the 16-bit range comes from a damaged store: the list is cut to the entries that
// are there (up to the highest stored key, gaps empty), so that none of them is lost and loading
// takes time in proportion to what is stored, not to the count.
std::vector<std::string> loadLongList(const platform::SettingsStore& store, const std::string& section,
                                      long long count) {
    std::map<std::uint64_t, std::string> stored;
    for (const std::string& key : store.keys(section)) {
        const std::uint64_t n = listIndex(key);
        if (n != 0 && n <= static_cast<std::uint64_t>(count)) stored.emplace(n, store.value(section, key));
    }
    std::vector<std::string> list;
    if (stored.empty()) return list;
    const std::uint64_t highest = stored.rbegin()->first;
    if (highest <= kLongestList) {
        list.resize(static_cast<std::size_t>(highest));
        for (auto& [n, value] : stored) list[static_cast<std::size_t>(n - 1)] = std::move(value);
    } else {
        list.reserve(stored.size());
        for (auto& entry : stored) list.push_back(std::move(entry.second));
    }
    return list;
}

std::vector<std::string> loadList(const platform::SettingsStore& store, const std::string& section, long long count) {
    if (count <= 0) return {};
    if (count > kPlainCountLimit) return loadLongList(store, section, count);
    std::vector<std::string> list(static_cast<std::size_t>(count));
    for (long long i = 1; i <= count; ++i)
        list[static_cast<std::size_t>(i - 1)] = store.value(section, std::to_string(i), "");
    return list;
}

// A list as the store holds it: entry n under the key "n", and the count under "Items".
std::vector<std::pair<std::string, std::string>> listValues(const std::vector<std::string>& list) {
    std::vector<std::pair<std::string, std::string>> values;
    values.reserve(list.size() + 1);
    for (std::size_t n = 1; n <= list.size(); ++n) values.emplace_back(std::to_string(n), list[n - 1]);
    values.emplace_back(kItems, std::to_string(list.size()));
    return values;
}

// The stored value of section/key, or fallback (which its rule takes) when there is none; a value
// that its rule refuses is noted in the state's problems.
std::string checkedValue(AppState& state, const platform::SettingsStore& store, const std::string& section,
                         const char* key, const char* fallback) {
    std::string value = store.value(section, key, fallback);
    if (auto problem = CheckSetting(section, key, value)) state.SettingProblems.push_back(std::move(*problem));
    return value;
}

long long storedCount(AppState& state, const platform::SettingsStore& store, const std::string& section) {
    return leadingNumber(checkedValue(state, store, section, kItems, "0"));
}

// Drops the problems noted of the keys of a section, which have been written anew.
void forgetProblems(AppState& state, std::string_view section, std::initializer_list<std::string_view> keys) {
    auto& problems = state.SettingProblems;
    problems.erase(std::remove_if(problems.begin(), problems.end(),
                                  [&](const SettingProblem& p) {
                                      return p.section == section &&
                                             std::find(keys.begin(), keys.end(), p.key) != keys.end();
                                  }),
                   problems.end());
}

// The typed forms of the listing options' texts; a value that is not understood takes the default.
void parseListingOptions(AppState& state) {
    state.SkipDotFolders = SkipDotFoldersSetting(state.HiddenFolders)
                               .value_or(std::string_view(platform::hiddenFoldersDefault()) == "skip");
    state.ScanThreads = ScanThreadsSetting(state.Threads).value_or(0);
}

}  // namespace

void LoadAppState(AppState& state, const platform::SettingsStore& store) {
    // A folder removed while the process stood in it is no work folder: nothing may be written in
    // its place (the last folder known, or the root).
    state.WorkFolder = platform::currentFolderExists() ? platform::currentFolder() : std::string();
    state.SettingProblems.clear();
    state.RunDrive = checkedValue(state, store, kOptions, "RunDrive", "A:");
    state.Editor = store.value(kOptions, "Editor", platform::defaultEditor());
    state.LogsInEditor = LogsInEditorSetting(checkedValue(state, store, kOptions, "Viewer", "viewer")).value_or(false);
    // Only a 0 as stored deletes the snapshot set: a value that is not understood keeps it.
    state.KeepFiles = checkedValue(state, store, kOptions, "KeepFiles", "1") == "0" ? 0 : 1;
    state.Disks = checkedValue(state, store, kOptions, "Disks", "C");
    state.HiddenFolders = checkedValue(state, store, kOptions, "HiddenFolders", platform::hiddenFoldersDefault());
    state.ListCreatedContents = checkedValue(state, store, kOptions, "ListCreatedContents", "0") == "1" ? 1 : 0;
    state.Attributes = checkedValue(state, store, kOptions, "Attributes", "0") == "1" ? 1 : 0;
    state.SkipIgnored = checkedValue(state, store, kOptions, "SkipIgnored", "0") == "1" ? 1 : 0;
    state.Threads = checkedValue(state, store, kOptions, "Threads", "");
    parseListingOptions(state);
    state.Record = checkedValue(state, store, kOptions, "Record", "0") == "1" ? 1 : 0;

    const long long folders = storedCount(state, store, "IgnoreFolders");
    const long long files = storedCount(state, store, "IgnoreFiles");
    const long long scans = storedCount(state, store, "ScanFiles");
    const long long newFiles = storedCount(state, store, "NewFiles");
    state.IgnoreFolders = loadList(store, "IgnoreFolders", folders);
    state.IgnoreFiles = loadList(store, "IgnoreFiles", files);
    state.ScanFiles = loadList(store, "ScanFiles", scans);
    state.NewFiles = loadList(store, "NewFiles", newFiles);
}

bool SaveOptions(AppState& state, platform::SettingsStore& store) {
    const std::vector<std::pair<std::string, std::string>> values = {{"RunDrive", state.RunDrive},
                                                                     {"Editor", state.Editor},
                                                                     {"KeepFiles", std::to_string(state.KeepFiles)},
                                                                     {"Disks", state.Disks}};
    if (!store.setValues(kOptions, values)) return false;
    forgetProblems(state, kOptions, {"RunDrive", "KeepFiles", "Disks"});
    for (const auto& [key, value] : values)
        if (auto problem = CheckSetting(kOptions, key, value)) state.SettingProblems.push_back(std::move(*problem));
    return true;
}

StoredSettings StoreSettings(platform::SettingsStore& store, const std::string& section,
                             const std::vector<std::pair<std::string, std::string>>& values) {
    StoredSettings result;
    for (const auto& [key, value] : values) {
        if (auto problem = CheckSetting(section, key, value)) {
            result.refused = std::move(problem);
            return result;
        }
    }
    result.stored = values.empty() || store.setValues(section, values);
    return result;
}

StoredSettings SaveListingOptions(AppState& state, platform::SettingsStore& store, const ListingOptions& options) {
    std::vector<std::pair<std::string, std::string>> values;
    if (options.hiddenFolders != state.HiddenFolders) values.emplace_back("HiddenFolders", options.hiddenFolders);
    if (options.listCreatedContents != state.ListCreatedContents)
        values.emplace_back("ListCreatedContents", std::to_string(options.listCreatedContents));
    if (options.threads != state.Threads) values.emplace_back("Threads", options.threads);
    if (options.attributes && *options.attributes != state.Attributes)
        values.emplace_back("Attributes", std::to_string(*options.attributes));
    if (options.record && *options.record != state.Record)
        values.emplace_back("Record", std::to_string(*options.record));
    if (options.skipIgnored && *options.skipIgnored != state.SkipIgnored)
        values.emplace_back("SkipIgnored", std::to_string(*options.skipIgnored));
    StoredSettings result = StoreSettings(store, kOptions, values);
    if (!result.stored) return result;
    state.HiddenFolders = options.hiddenFolders;
    state.ListCreatedContents = options.listCreatedContents;
    state.Threads = options.threads;
    state.Attributes = options.attributes.value_or(state.Attributes);
    state.Record = options.record.value_or(state.Record);
    state.SkipIgnored = options.skipIgnored.value_or(state.SkipIgnored);
    parseListingOptions(state);
    // Only a value written anew is rid of its problem: one left as it was stays as stored.
    for (const auto& [key, value] : values) forgetProblems(state, kOptions, {key});
    return result;
}

void OverrideThreads(AppState& state, const std::string& threads) {
    state.Threads = threads;
    parseListingOptions(state);
    forgetProblems(state, kOptions, {"Threads"});
}

bool SaveFileLists(AppState& state, platform::SettingsStore& store, const std::vector<std::string>& watched,
                   const std::vector<std::string>& ignored) {
    // A section that is not there is nothing to delete.
    for (const char* section : {"IgnoreFolders", "IgnoreFiles", "ScanFiles", "NewFiles"})
        (void)store.removeSection(section);

    state.ScanFiles = watched;
    auto notWatched = [&](const std::string& path) {
        return std::find(watched.begin(), watched.end(), path) == watched.end();
    };
    state.NewFiles.erase(std::remove_if(state.NewFiles.begin(), state.NewFiles.end(), notWatched),
                         state.NewFiles.end());
    state.IgnoreFolders.clear();
    state.IgnoreFiles.clear();
    for (const std::string& entry : ignored) {
        const bool isFolder = !entry.empty() && entry.back() == '\\';
        (isFolder ? state.IgnoreFolders : state.IgnoreFiles).push_back(entry);
    }
    // One write per section: a write reaches the disk before it returns, so one per entry would
    // make saving a long list take seconds.
    bool ok = store.setValues("ScanFiles", listValues(state.ScanFiles));
    ok = store.setValues("IgnoreFolders", listValues(state.IgnoreFolders)) && ok;
    ok = store.setValues("IgnoreFiles", listValues(state.IgnoreFiles)) && ok;
    // Without new files the section is left out, as the settings of an older version have it.
    if (!state.NewFiles.empty()) ok = store.setValues("NewFiles", listValues(state.NewFiles)) && ok;
    if (ok)
        for (const char* section : {"ScanFiles", "IgnoreFolders", "IgnoreFiles", "NewFiles"})
            forgetProblems(state, section, {kItems});
    return ok;
}

bool RemoveAllSettings(platform::SettingsStore& store) {
    if (store.sections().empty()) return true;
    if (store.keys(kDrivesSection).empty()) return store.removeAll();
    bool removed = true;
    for (const std::string& section : store.sections())
        if (compareLowered(section, kDrivesSection) != 0 && !store.removeSection(section)) removed = false;
    return removed;
}

}  // namespace kavrel
