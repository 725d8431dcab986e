// SPDX-License-Identifier: GPL-3.0-or-later
// Large blocks on Windows: the heap already gives blocks of that size back to the system when freed.
#include "platform/memory.h"

namespace kavrel::platform {

void giveLargeBlocksBack() {}

}  // namespace kavrel::platform
