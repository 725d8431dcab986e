// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the comparison of a watched text file with its copy, against the search from slot 1.
#include "fuzz/fuzz_checks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kavrel::fuzz::enterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fault = kavrel::fuzz::checkTextCompare(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "text compare: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
