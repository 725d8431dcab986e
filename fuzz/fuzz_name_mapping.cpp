// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: host name -> Windows form -> host name is the identity, and the Windows form fits
// the text formats.
#include "fuzz/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fault = kavrel::fuzz::checkNameMapping(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "name mapping: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
