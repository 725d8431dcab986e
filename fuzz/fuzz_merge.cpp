// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the disk image reader and the merge, on two images and an ignore list.
#include "fuzz/fuzz_checks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kavrel::fuzz::enterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fault = kavrel::fuzz::checkMerge(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "merge: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
