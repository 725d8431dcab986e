// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the platform layer: the hidden temporary file beside a target that copies and rewritten
// text files are written to before they are renamed into place, the opening of the files they are
// read from, and the small host-path and descriptor pieces that both need.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace kavrel::platform {

// The reason given for a path that maps to no host path (its drive is not in the map).
inline constexpr const char* kNoDrive = "The drive does not exist.";

// Creates a new file "." + name + ".XXXXXX.part~" in the target's folder, open for writing.
// Returns the descriptor, or -1 with errno set.
[[nodiscard]] int createTemporaryBeside(const std::string& targetHostPath, mode_t mode, std::string& tempHostPath);

// Opens a regular file (links followed) for reading, without waiting on a named pipe; a pipe, a
// device or a folder is refused, and with Reach::OwnFile a link and another user's file too (as
// isOwnFile). Returns the descriptor with st filled, or -1 with why set to the reason ("No such
// file or directory", "Not a regular file", "Is a symbolic link").
[[nodiscard]] int openRegularFile(const std::string& hostPath, struct stat& st, std::string& why,
                                  Reach reach = Reach::AnyFile);

// Writes all of data, again after an interruption. False (errno set) when a write failed.
[[nodiscard]] bool writeAll(int fd, const char* data, std::size_t size);

// The last name of a host path, trailing '/' ignored ("a/b/" -> "b").
std::string_view baseName(std::string_view hostPath);
// The folder a host path stands in: "." for a bare name, "/" for one at the root.
std::string folderOf(const std::string& hostPath);

inline FileIdentity identityOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace kavrel::platform
