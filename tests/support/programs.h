// SPDX-License-Identifier: GPL-3.0-or-later
// Where the tests find the programs they start as processes.
#pragma once

#include <cstdlib>
#include <string>

namespace kavrel::test {

// The program named by the environment variable envName when it is set (to test an installed
// build), else the one of this build folder.
inline std::string programPath(const char* envName, const char* fileName) {
    if (const char* env = std::getenv(envName); env && *env) return env;
    return std::string(KAVREL_BUILD_DIR) + "/" + fileName;
}

inline std::string cliProgramPath() { return programPath("KAVREL_CLI", "kavrel-cli"); }
inline std::string appProgramPath() { return programPath("KAVREL_APP", "kavrel"); }

}  // namespace kavrel::test
