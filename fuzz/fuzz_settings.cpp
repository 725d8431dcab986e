// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the settings store reader and LoadAppState, on a settings file of any bytes.
#include "fuzz/fuzz_checks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kavrel::fuzz::enterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A new name each run: the store may keep what it read of a file it has seen before.
    static unsigned long run = 0;
    const std::string file = kavrel::fuzz::enterScratchFolder() + "/settings-" + std::to_string(++run) + ".conf";
    const std::string fault = kavrel::fuzz::checkSettings(data, size, file);
    std::remove(file.c_str());
    if (!fault.empty()) {
        std::fprintf(stderr, "settings: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
