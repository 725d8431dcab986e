// SPDX-License-Identifier: GPL-3.0-or-later
// The privilege the recorder's marks need, and its first step, fanotify_init, tried and undone.
#include "platform/recording_probe.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/fanotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kavrel::platform {

namespace {

constexpr const char* kNoPrivilege = "recording needs the privilege CAP_SYS_ADMIN, which this process does not have";

// A kernel that lets any user begin fanotify still marks a whole file system only for this.
bool maySysAdmin() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_TO_INDEX(CAP_SYS_ADMIN)].effective & CAP_TO_MASK(CAP_SYS_ADMIN)) != 0;
}

}  // namespace

std::string recordingRefusal() {
    if (!maySysAdmin()) return kNoPrivilege;
    const int fd = ::fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_DFID_NAME | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    // The texts of kavrel-record, which meets the same refusals.
    if (errno == EPERM) return kNoPrivilege;
    if (errno == ENOSYS) return "this kernel has no fanotify";
    if (errno == EINVAL) return "this kernel does not report file names through fanotify (Linux 5.9 and later do)";
    return std::string("fanotify cannot be started: ") + std::strerror(errno);
}

}  // namespace kavrel::platform
