// SPDX-License-Identifier: GPL-3.0-or-later
// A temporary folder tree mapped as drives through a real settings store, built one entry per call.
#pragma once

#include <memory>
#include <string>

#include "platform/settings_store.h"

namespace kavrel::test {

// Makes $TMPDIR/kavrel-test-XXXXXX holding: config/ (XDG_CONFIG_HOME, set for this process, with
// Kavrel/Kavrel.conf), one folder per drive letter (drive-C, ...), and work/, mapped as drive Z and
// made the current folder. The tree is removed when the test passed and kept, with its path
// printed, when it failed.
class TempDrive {
public:
    explicit TempDrive(const std::string& letters = "C");
    ~TempDrive();
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    // Host paths.
    const std::string& base() const { return m_base; }
    std::string root(char drive = 'C') const;
    std::string host(const std::string& relative, char drive = 'C') const;  // "A/B" under the drive
    std::string workHost(const std::string& name = "") const;               // under work/

    // The work folder in Windows form ("Z:\").
    std::string workFolder() const { return "Z:\\"; }

    // One call per entry; relative paths use '/', parents are made as needed.
    void dir(const std::string& relative, char drive = 'C');
    void file(const std::string& relative, const std::string& content = "", char drive = 'C');
    void link(const std::string& relative, const std::string& target, char drive = 'C');
    // Sets the last-write time (seconds since the epoch) of an entry.
    void touch(const std::string& relative, long long epochSeconds, char drive = 'C');
    void remove(const std::string& relative, char drive = 'C');
    // A file of the work folder (drive Z), written anew.
    void workFile(const std::string& name, const std::string& content = "") const;

    // Whole file contents (host path).
    static std::string read(const std::string& hostPath);
    static bool exists(const std::string& hostPath);

    platform::SettingsStore& store() { return *m_store; }
    // Re-reads the drive map from the store after a test changed its "Drives" section.
    void remap();

private:
    std::string m_base;
    std::string m_letters;
    std::string m_oldCwd;
    std::string m_oldConfig;
    bool m_hadConfig = false;
    std::unique_ptr<platform::SettingsStore> m_store;
};

}  // namespace kavrel::test
