// SPDX-License-Identifier: GPL-3.0-or-later
// Large blocks on Linux: the C library maps them apart and unmaps them once freed, from a fixed bound.
#include "platform/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <atomic>

namespace kavrel::platform {

void giveLargeBlocksBack() {
#if defined(__GLIBC__)
    static std::atomic<bool> done{false};
    // A fixed bound also keeps the C library from raising it after a large block is freed.
    if (!done.exchange(true)) ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockBytes));
#endif
}

}  // namespace kavrel::platform
