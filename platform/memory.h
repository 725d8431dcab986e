// SPDX-License-Identifier: GPL-3.0-or-later
// How the process's allocator treats large blocks.
#pragma once

#include <cstddef>

namespace kavrel::platform {

// The size from which a block is kept apart from the allocator's heaps.
inline constexpr std::size_t kLargeBlockBytes = 128 * 1024;

// Makes every block of kLargeBlockBytes or more go back to the system as soon as it is freed, as
// the allocator does until it raises the bound after the first such block freed: a walk on many
// threads whose folders are now and then large would otherwise keep a large folder's worth of
// memory in each thread's heap. Called again, it does nothing more.
void giveLargeBlocksBack();

}  // namespace kavrel::platform
