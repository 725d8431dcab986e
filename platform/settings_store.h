// SPDX-License-Identifier: GPL-3.0-or-later
// The per-user settings store: string values by section and key, in an INI file
// ($XDG_CONFIG_HOME/Kavrel/Kavrel.conf). A damaged file is read as far as it can be.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kavrel::platform {

class SettingsStore {
public:
    // The store of the current user ($XDG_CONFIG_HOME, else ~/.config, + "/Kavrel/Kavrel.conf").
    SettingsStore();
    // A store in the given host file (the tests and the fuzz checks).
    explicit SettingsStore(const std::string& hostFile);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    static std::string defaultFile();
    const std::string& file() const;
    // What the user knows the store as, for the messages: "settings file" (Linux), "Windows
    // Registry" (Windows).
    static const char* storeName();

    // Section and key names are matched without regard to letter case; a write keeps the spelling
    // that is stored. A file that is no regular file (a folder, a pipe, a device) or cannot be read
    // is never read or written: the store is empty, every write fails, and error() says why.

    // The stored value, or fallback when the key is absent.
    std::string value(const std::string& section, const std::string& key, const std::string& fallback = {}) const;
    bool contains(const std::string& section, const std::string& key) const;
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(const std::string& section) const;

    // Each write reaches the disk before it returns; false (with error()) when it did not.
    [[nodiscard]] bool setValue(const std::string& section, const std::string& key, const std::string& value);
    // Several values of one section (key, value), in one write.
    [[nodiscard]] bool setValues(const std::string& section,
                                 const std::vector<std::pair<std::string, std::string>>& values);
    [[nodiscard]] bool removeKey(const std::string& section, const std::string& key);
    [[nodiscard]] bool removeSection(const std::string& section);
    [[nodiscard]] bool removeAll();

    // False when the file is there but is no regular file or cannot be read, so nothing of it could
    // be read.
    bool usable() const;

    // Re-reads the file (another process may have changed it).
    void reload();
    const std::string& error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kavrel::platform
