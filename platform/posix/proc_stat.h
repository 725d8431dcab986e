// SPDX-License-Identifier: GPL-3.0-or-later
// What the kernel's /proc/PID/stat tells of a process: its command, state, parent and start. The
// standard library and POSIX only, so that the small helper programs take it without the platform
// library.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace kavrel::platform {

struct ProcStat {
    std::string command;  // field 2, without its parentheses (it may hold blanks and ")")
    char state = 0;       // field 3: R, S, D, Z, X, ...
    long parent = 0;      // field 4
    // Field 22: when the process started, in clock ticks since boot; an exec leaves it as it is.
    unsigned long long start = 0;
};

// The fields of a stat file's text; nothing when the text is not one (cut before field 22).
inline std::optional<ProcStat> ParseProcStat(std::string_view text) {
    const std::size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    ProcStat out;
    out.command = std::string(text.substr(open + 1, close - open - 1));
    // After ") ": the state (field 3), the parent, then fields 5 to 21 before the start.
    std::size_t at = close + 2;
    for (int field = 3; field <= 22; ++field) {
        if (at >= text.size()) return std::nullopt;
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string word(text.substr(at, end - at));
        if (field == 3) out.state = word.empty() ? 0 : word[0];
        if (field == 4) out.parent = std::strtol(word.c_str(), nullptr, 10);
        if (field == 22) out.start = std::strtoull(word.c_str(), nullptr, 10);
        at = end + 1;
    }
    return out;
}

// The stat of process pid; nothing when it cannot be read (the process has gone).
inline std::optional<ProcStat> ReadProcStat(long pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0) return std::nullopt;
    return ParseProcStat(std::string_view(buffer, std::size_t(n)));
}

}  // namespace kavrel::platform
