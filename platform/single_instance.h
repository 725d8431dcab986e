// SPDX-License-Identifier: GPL-3.0-or-later
// One instance per user and display, and one operation per folder: locks the system releases
// when the process ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kavrel::platform {

class SingleInstance {
public:
    // lockName tells the instances of one program apart ("kavrel").
    explicit SingleInstance(std::string lockName = "kavrel");
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process now holds the lock; false when another instance holds it.
    [[nodiscard]] bool acquire();

    // Where the instance that holds the lock listens for a later start of the same program (the
    // path of a local socket beside the lock, in the user's own runtime folder; on Windows the
    // name of a pipe of the session); empty when there is no lock to go with.
    std::string peerName() const;

private:
    std::string m_path;
    std::intptr_t m_lock = -1;  // the descriptor (Linux) or handle (Windows) that holds it
};

// An exclusive hold on a folder (Windows form) for as long as the object lives, so that two
// processes, or two holders in one process, never work in one folder at the same time. The system
// releases it when the process ends, however it ends. Where no hold can be taken (a folder that
// cannot be opened, a file system without locks) busy() is false: there is no telling, and the
// holder goes ahead.
class FolderLock {
public:
    explicit FolderLock(std::string_view windowsFolder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // True when another holder has the folder.
    bool busy() const { return m_busy; }

private:
    std::intptr_t m_lock = -1;
    bool m_busy = false;
};

}  // namespace kavrel::platform
