// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the platform layer: the name of the hidden temporary file beside a target that copies and
// rewritten text files are written to before they replace it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavrel::platform {

// A temporary file is "." + target name + "." + kTemporaryRandomLength random characters +
// kTemporaryEnd, the target name cut in its middle where the whole would not fit the limit of a
// name.
inline constexpr std::size_t kTemporaryRandomLength = 6;
inline constexpr std::string_view kTemporaryEnd = ".part~";

std::string temporaryName(std::string_view targetName, std::string_view random);

}  // namespace kavrel::platform
