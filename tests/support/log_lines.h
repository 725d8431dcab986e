// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests read of a log: its body, its banners, the lines of one section; and whether this
// machine can record a setup.
#pragma once

#include <fcntl.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace kavrel::test {

// The log's lines after its first (the name and the date), without the empty ones.
inline std::vector<std::string> bodyOf(const std::string& log) {
    std::vector<std::string> lines;
    std::size_t from = log.find("\r\n");
    if (from == std::string::npos) return lines;
    from += 2;
    for (std::size_t end; (end = log.find("\r\n", from)) != std::string::npos; from = end + 2)
        if (end > from) lines.push_back(log.substr(from, end - from));
    return lines;
}

// A section's banner: the title between runs of "=", 66 characters in all.
inline std::string banner(const std::string& title) {
    const std::size_t s = (64 - title.size()) / 2;
    return std::string(s, '=') + " " + title + " " + std::string(s, '=') + (title.size() % 2 ? "=" : "");
}

// The lines of a log section, without its banner; empty when the log has none of that title.
inline std::vector<std::string> section(const std::string& log, const std::string& title) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("==", 0) == 0) {
            inside = line.find(" " + title + " ") != std::string::npos;
            continue;
        }
        if (inside && !line.empty()) lines.push_back(line);
    }
    return lines;
}

// Why this machine cannot record, empty when it can: fanotify with names needs CAP_SYS_ADMIN and
// Linux 5.17 (renames).
inline std::string fanotifyMissing() {
    if (::geteuid() != 0) return "recording needs root: fanotify marks whole file systems only with CAP_SYS_ADMIN";
    const int fd = ::fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_DFID_NAME, O_RDONLY);
    if (fd < 0) return std::string("fanotify with file names cannot be had here: ") + std::strerror(errno);
    ::close(fd);
    return {};
}

}  // namespace kavrel::test
