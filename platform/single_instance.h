// SPDX-License-Identifier: GPL-3.0-or-later
// One instance per user and display: a lock the system releases when the process ends.
#pragma once

#include <string>

namespace kavrel::platform {

class SingleInstance {
public:
    // lockName tells the instances of one program apart ("kavrel").
    explicit SingleInstance(std::string lockName = "kavrel");
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process now holds the lock; false when another instance holds it.
    bool acquire();

private:
    std::string m_path;
    int m_fd = -1;
};

}  // namespace kavrel::platform
