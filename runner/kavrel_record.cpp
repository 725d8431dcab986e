// SPDX-License-Identifier: GPL-3.0-or-later
// kavrel-record: watches the file systems of the drives through fanotify and writes every change
// under a drive's folder (created, removed, renamed, written, attributes changed), with the process
// that made it, to a journal, until it is asked to stop (SIGTERM, SIGINT) or its journal is deleted.
//
//   kavrel-record [--ready-fd N] JOURNAL LETTER=FOLDER...
//
// The journal is created here (never an existing file, never through a link), readable by its
// owner alone. Its lines, each ending in CR LF:
//   Kavrel journal 1 PID START        the recorder's process id and start time (clock ticks)
//   S SECONDS                          when recording began (seconds since 1970)
//   P PID PPID START "COMMAND" "EXE"   a process, before the first change it made; its parents
//                                      follow it on their own lines
//   E K PID "PATH"                     a change: K is C (created), D (removed), F (renamed away),
//                                      T (renamed here), W (written), A (attributes changed), in
//                                      lower case for a folder; PATH in Windows form ("C:\A\B")
//   L overflow COUNT | L unwritten COUNT   events that were lost: the kernel's queue overflowed,
//                                      or lines could not be written (the disk is full)
//   Z SECONDS                          the recording was stopped; nothing follows
// With --ready-fd, "ready" or the reason it cannot record is written to descriptor N, which is
// then closed: the starter learns whether recording began.
//
// The kernel gives an event's folder by handle, which names the folder where it is when the event
// is read: the events are read in batches, and one that waited while its folder was renamed gets
// back the path it was made under (a rename in a later batch than the event is not seen so).
#include <fcntl.h>
#include <limits.h>
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/name_mapping.h"
#include "platform/posix/proc_stat.h"

namespace {

struct Drive {
    char letter = 0;
    std::string root;  // without a trailing "/" ("" for "/")
    int fd = -1;
    fsid_t fsid{};
};

int g_ready = -1;

// The pause between reads while changes keep coming (nanoseconds). The kernel's queue holds 16384
// events by default: they would have to come faster than 16 million a second to overflow it.
constexpr long kBusyPause = 1000000;

// Tells the starter and ends: recording cannot begin.
[[noreturn]] void refuse(const std::string& why) {
    if (g_ready >= 0) (void)!::write(g_ready, why.data(), why.size());
    _exit(1);
}

bool sameFsid(const fsid_t& a, const void* b) { return std::memcmp(&a, b, sizeof a) == 0; }

// The escaped text of host bytes: as names are in Kavrel's text files ('"', '\', control bytes and
// invalid UTF-8 as U+F0xx), '/' kept.
std::string escaped(std::string_view bytes) { return kavrel::platform::toWindowsName(bytes); }

class Journal {
public:
    bool open(const std::string& path) {
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        return m_fd >= 0;
    }
    void line(std::string_view text) {
        m_buffer.append(text);
        end();
    }
    // A line written in place: what is appended to begin() until end().
    std::string& begin() { return m_buffer; }
    void end() {
        m_buffer.append("\r\n");
        if (m_buffer.size() >= kFlushAt) flush();
    }
    // Writes what is held. Lines that cannot be written are counted, and said at the end when they
    // can be.
    void flush() {
        std::size_t done = 0;
        while (done < m_buffer.size()) {
            const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                for (std::size_t i = done; i < m_buffer.size(); ++i) m_unwritten += m_buffer[i] == '\n';
                break;
            }
            done += std::size_t(n);
        }
        m_buffer.clear();
    }
    std::uint64_t unwritten() const { return m_unwritten; }
    // False once the journal has been deleted: nobody will read what is written.
    bool stillNamed() const {
        struct stat st {};
        return ::fstat(m_fd, &st) == 0 && st.st_nlink > 0;
    }
    void close() {
        flush();
        (void)::fsync(m_fd);
        ::close(m_fd);
    }

private:
    static constexpr std::size_t kFlushAt = 128 * 1024;
    int m_fd = -1;
    std::string m_buffer;
    std::uint64_t m_unwritten = 0;
};

// What the recorder keeps of a process's stat.
struct ProcStat {
    long ppid = 0;
    unsigned long long start = 0;
    std::string command;
};

bool readStat(long pid, ProcStat& out) {
    const auto stat = kavrel::platform::ReadProcStat(pid);
    if (!stat) return false;
    out = {stat->parent, stat->start, stat->command};
    return true;
}

std::string readLink(const std::string& path) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
}

// The processes as the kernel tells of their forks and execs when they happen (the process
// connector, root's alone): a process that has ended when its first change is read keeps its
// parent, and its name and program when they could be read at its exec.
class Births {
public:
    struct Born {
        long ppid = 0;
        unsigned long long start = 0;  // when it started (as its stat gives it); 0: not known
        std::string command, exe;      // empty: not known
    };

    // False when the kernel does not tell (no privilege, another pid namespace): the recorder reads
    // /proc alone then.
    bool open() {
        m_fd = ::socket(PF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_CONNECTOR);
        if (m_fd < 0) return false;
        // Room for the births of a busy moment while the recorder reads a batch of changes.
        const int room = 4 << 20;
        (void)::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room);
        sockaddr_nl self{};
        self.nl_family = AF_NETLINK;
        self.nl_groups = CN_IDX_PROC;
        self.nl_pid = 0;
        // The request: a netlink header, a connector message, and the operation as its data.
        alignas(nlmsghdr) char listen[NLMSG_LENGTH(sizeof(cn_msg) + sizeof(proc_cn_mcast_op))] = {};
        auto* header = reinterpret_cast<nlmsghdr*>(listen);
        header->nlmsg_len = sizeof listen;
        header->nlmsg_type = NLMSG_DONE;
        cn_msg message{};
        message.id = {CN_IDX_PROC, CN_VAL_PROC};
        message.len = sizeof(proc_cn_mcast_op);
        std::memcpy(listen + NLMSG_HDRLEN, &message, sizeof message);
        const proc_cn_mcast_op op = PROC_CN_MCAST_LISTEN;
        std::memcpy(listen + NLMSG_HDRLEN + sizeof message, &op, sizeof op);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0 ||
            ::send(m_fd, &listen, sizeof listen, 0) != ssize_t(sizeof listen)) {
            ::close(m_fd);
            m_fd = -1;
            return false;
        }
        return true;
    }

    // Reads every message waiting; an exec is looked up in /proc at once.
    void drain() {
        if (m_fd < 0) return;
        alignas(nlmsghdr) char buffer[16384];
        for (;;) {
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got < 0 && errno == ENOBUFS) continue;  // some were lost: those processes are read from /proc
            if (got <= 0) return;
            std::size_t n = std::size_t(got);
            for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, n);
                 header = NLMSG_NEXT(header, n)) {
                if (header->nlmsg_len < NLMSG_LENGTH(sizeof(cn_msg) + sizeof(proc_event))) continue;
                proc_event event;
                std::memcpy(&event, static_cast<const char*>(NLMSG_DATA(header)) + sizeof(cn_msg), sizeof event);
                note(event);
            }
        }
    }

    int fd() const { return m_fd; }
    const Born* find(long pid) const {
        const auto found = m_born.find(pid);
        return found == m_born.end() ? nullptr : &found->second;
    }

private:
    void note(const proc_event& event) {
        if (event.what == proc_event::PROC_EVENT_FORK) {
            const auto& fork = event.event_data.fork;
            if (fork.child_pid != fork.child_tgid) return;  // a thread
            if (m_born.size() >= kBorn || m_bytes >= kBornBytes) {
                m_born.clear();
                m_bytes = 0;
            }
            Born born;
            born.ppid = fork.parent_tgid;
            // Its start, which a setup's own process is known by, while it can still be read.
            if (ProcStat stat; readStat(fork.child_tgid, stat)) born.start = stat.start;
            // Until it execs, a child runs its parent's program under its parent's name.
            if (const Born* parent = find(fork.parent_tgid)) {
                born.command = parent->command;
                born.exe = parent->exe;
            }
            m_bytes += born.command.size() + born.exe.size() + kEntryOverhead;
            m_born[fork.child_tgid] = std::move(born);
        } else if (event.what == proc_event::PROC_EVENT_EXEC) {
            const long pid = event.event_data.exec.process_tgid;
            const auto found = m_born.find(pid);
            if (found == m_born.end()) return;  // born before recording began: /proc tells
            Born& born = found->second;
            ProcStat stat;
            const bool read = readStat(pid, stat);
            born.command = read ? stat.command : std::string();
            if (read) born.start = stat.start;
            born.exe = readLink("/proc/" + std::to_string(pid) + "/exe");
            m_bytes += born.command.size() + born.exe.size();
        } else if (event.what == proc_event::PROC_EVENT_COMM) {
            const auto& comm = event.event_data.comm;
            if (comm.process_pid != comm.process_tgid) return;
            const auto found = m_born.find(comm.process_tgid);
            if (found != m_born.end()) found->second.command.assign(comm.comm, strnlen(comm.comm, sizeof comm.comm));
        }
    }

    static constexpr std::size_t kBorn = 65536;
    static constexpr std::size_t kBornBytes = 4 << 20;
    static constexpr std::size_t kEntryOverhead = 64;
    int m_fd = -1;
    std::unordered_map<long, Born> m_born;
    std::size_t m_bytes = 0;
};

class Recorder {
public:
    Recorder(std::vector<Drive> drives, Journal& journal, const Births& births)
        : m_drives(std::move(drives)), m_journal(journal), m_births(births) {}

    // Reads an event: its paths are looked up now, in the order the kernel gave the events; what it
    // tells is written by flush(), with the rest of its batch.
    void handle(const fanotify_event_metadata* event) {
        if (event->fd >= 0) ::close(event->fd);
        if (!(event->mask & FAN_Q_OVERFLOW) && event->pid == m_self) return;
        if (m_count == m_pending.size()) m_pending.emplace_back();
        Pending& pending = m_pending[m_count++];
        pending = Pending{};
        pending.mask = event->mask;
        pending.pid = event->pid;
        if (event->mask & FAN_Q_OVERFLOW) return;
        lookEarly(event->pid);
        const bool folder = event->mask & FAN_ONDIR;
        bool target = false;  // m_target holds the handle of the folder made
        const char* info = reinterpret_cast<const char*>(event + 1);
        const char* end = reinterpret_cast<const char*>(event) + event->event_len;
        while (info + sizeof(fanotify_event_info_header) <= end) {
            // The kernel packs the records without padding: each is read from a copy of its own
            // that its structures may be aligned in.
            fanotify_event_info_header header;
            std::memcpy(&header, info, sizeof header);
            if (header.len == 0 || info + header.len > end) break;
            const unsigned type = header.info_type;
            if ((type == FAN_EVENT_INFO_TYPE_DFID_NAME || type == FAN_EVENT_INFO_TYPE_OLD_DFID_NAME ||
                 type == FAN_EVENT_INFO_TYPE_NEW_DFID_NAME) &&
                header.len > sizeof(fanotify_event_info_fid) + sizeof(file_handle) && header.len < sizeof m_record) {
                std::memcpy(m_record, info, header.len);
                m_record[header.len] = 0;  // the name ends within the record
                const auto* fid = reinterpret_cast<const fanotify_event_info_fid*>(m_record);
                const auto* handle = reinterpret_cast<const file_handle*>(fid->handle);
                if (sizeof(fanotify_event_info_fid) + sizeof(file_handle) + handle->handle_bytes < header.len &&
                    resolve(fid, m_scratch))
                    keep(type == FAN_EVENT_INFO_TYPE_NEW_DFID_NAME ? pending.to : pending.from, m_scratch);
            } else if (type == FAN_EVENT_INFO_TYPE_FID && folder && (event->mask & FAN_CREATE) &&
                       header.len > sizeof(fanotify_event_info_fid) + sizeof(file_handle) &&
                       header.len <= sizeof m_target) {
                std::memcpy(m_target, info, header.len);
                const auto* fid = reinterpret_cast<const fanotify_event_info_fid*>(m_target);
                const auto* handle = reinterpret_cast<const file_handle*>(fid->handle);
                target = sizeof(fanotify_event_info_fid) + sizeof(file_handle) + handle->handle_bytes <= header.len;
            }
            info += header.len;
        }
        // A folder made is known by its handle from here on: the changes in it are named even when
        // they are read after it was removed, when its handle leads nowhere.
        if (target && pending.from.kept)
            learnFolder(reinterpret_cast<const fanotify_event_info_fid*>(m_target), path(pending.from));
        // Every path cached below a folder that was renamed or removed changed.
        if (folder && (event->mask & (FAN_RENAME | FAN_DELETE))) clearFolders();
        if (m_count >= kPendingEvents || m_paths.size() >= kPendingBytes) flush();
    }

    // Writes the events read since the last flush. An event that waited in the kernel's queue
    // while its folder was renamed was looked up under the folder's new path: it is given the path
    // it was made under, back to the event before it that named the new path itself (before that,
    // the path was another entry's).
    void flush() {
        for (std::size_t k = m_count; k-- > 0;) {
            const Pending& rename = m_pending[k];
            if (!(rename.mask & FAN_RENAME) || !(rename.mask & FAN_ONDIR) || !rename.from.kept || !rename.to.kept)
                continue;
            const std::string from(path(rename.from)), to(path(rename.to));
            for (std::size_t i = k; i-- > 0;) {
                Pending& earlier = m_pending[i];
                if ((earlier.from.kept && path(earlier.from) == to) || (earlier.to.kept && path(earlier.to) == to))
                    break;
                for (Span* span : {&earlier.from, &earlier.to}) {
                    const std::string_view was = path(*span);
                    if (!span->kept || was.size() <= to.size() || was.compare(0, to.size(), to) != 0 ||
                        was[to.size()] != '\\')
                        continue;
                    m_scratch = from;
                    m_scratch.append(was.substr(to.size()));
                    keep(*span, m_scratch);
                }
            }
        }
        for (std::size_t i = 0; i < m_count; ++i) write(m_pending[i]);
        m_count = 0;
        m_early.clear();
        m_paths.clear();
        if (m_paths.capacity() > 2 * kPendingBytes) m_paths.shrink_to_fit();
    }

    std::uint64_t overflows() const { return m_overflows; }

private:
    alignas(fanotify_event_info_fid) char m_record[4096];
    alignas(fanotify_event_info_fid) char m_target[256];

    // A path of an event read and not yet written: where it stands in m_paths.
    struct Span {
        bool kept = false;
        std::uint32_t at = 0, size = 0;
    };
    struct Pending {
        std::uint64_t mask = 0;
        long pid = 0;
        Span from, to;
    };

    std::string_view path(const Span& span) const { return std::string_view(m_paths).substr(span.at, span.size); }
    void keep(Span& span, const std::string& path) {
        span = {true, std::uint32_t(m_paths.size()), std::uint32_t(path.size())};
        m_paths += path;
    }

    void write(const Pending& event) {
        if (event.mask & FAN_Q_OVERFLOW) {
            ++m_overflows;
            m_journal.line("L overflow " + std::to_string(m_overflows));
            return;
        }
        const bool folder = event.mask & FAN_ONDIR;
        const long pid = event.pid;
        if (event.mask & FAN_RENAME) {
            if (event.from.kept) emit(folder ? 'f' : 'F', pid, path(event.from));
            if (event.to.kept) emit(folder ? 't' : 'T', pid, path(event.to));
            return;
        }
        if (!event.from.kept) return;
        const std::string_view at = path(event.from);
        if (event.mask & FAN_CREATE) emit(folder ? 'c' : 'C', pid, at);
        // The kernel reports some folders written (tar extracting into one does): what changed in
        // a folder is told by the events of its entries, and a folder is no file written.
        if ((event.mask & FAN_MODIFY) && !folder) emitOnce('W', pid, at);
        if (event.mask & FAN_ATTRIB) emitOnce(folder ? 'a' : 'A', pid, at);
        if (event.mask & FAN_DELETE) emit(folder ? 'd' : 'D', pid, at);
    }

    // A folder by its handle: its path in Windows form, empty when it lies on no drive.
    struct Folder {
        std::string windows;
    };

    // Sets path to the Windows form of the entry an info record names: its folder's (from the
    // handle) and its name. False when the folder is gone or lies on no drive.
    bool resolve(const fanotify_event_info_fid* fid, std::string& path) {
        const auto* handle = reinterpret_cast<const file_handle*>(fid->handle);
        // The name follows the handle; the record holding both ends in a zero byte.
        const char* name = reinterpret_cast<const char*>(fid) + sizeof(fanotify_event_info_fid) + sizeof(file_handle) +
                           handle->handle_bytes;
        m_key.assign(reinterpret_cast<const char*>(&fid->fsid), sizeof fid->fsid);
        m_key.append(reinterpret_cast<const char*>(&handle->handle_type), sizeof handle->handle_type);
        m_key.append(reinterpret_cast<const char*>(handle->f_handle), handle->handle_bytes);
        auto found = m_folders.find(m_key);
        if (found == m_folders.end()) {
            std::string host;
            if (!openFolder(fid, handle, host)) return false;
            Folder folder{windowsPath(host)};
            const std::size_t bytes = m_key.size() + folder.windows.size() + kEntryOverhead;
            if (m_folders.size() >= kFolderCache || m_folderBytes + bytes > kFolderBytes) clearFolders();
            m_folderBytes += bytes;
            found = m_folders.emplace(m_key, std::move(folder)).first;
        }
        const std::string& windows = found->second.windows;
        if (windows.empty()) return false;
        path = windows;
        if (std::strcmp(name, ".") == 0 || *name == 0) return true;
        if (path.back() != '\\') path += '\\';
        kavrel::platform::appendWindowsName(path, name);
        return true;
    }

    void learnFolder(const fanotify_event_info_fid* fid, std::string_view windows) {
        const auto* handle = reinterpret_cast<const file_handle*>(fid->handle);
        m_key.assign(reinterpret_cast<const char*>(&fid->fsid), sizeof fid->fsid);
        m_key.append(reinterpret_cast<const char*>(&handle->handle_type), sizeof handle->handle_type);
        m_key.append(reinterpret_cast<const char*>(handle->f_handle), handle->handle_bytes);
        const std::size_t bytes = m_key.size() + windows.size() + kEntryOverhead;
        if (m_folders.size() >= kFolderCache || m_folderBytes + bytes > kFolderBytes) clearFolders();
        m_folderBytes += bytes;
        m_folders[m_key] = Folder{std::string(windows)};
    }

    void clearFolders() {
        m_folders.clear();
        m_folderBytes = 0;
    }

    bool openFolder(const fanotify_event_info_fid* fid, const file_handle* handle, std::string& path) {
        for (const Drive& drive : m_drives) {
            if (!sameFsid(drive.fsid, &fid->fsid)) continue;
            const int fd = ::open_by_handle_at(drive.fd, const_cast<file_handle*>(handle), O_PATH | O_CLOEXEC);
            if (fd < 0) return false;
            struct stat st {};
            if (::fstat(fd, &st) == 0 && st.st_nlink > 0) path = readLink("/proc/self/fd/" + std::to_string(fd));
            ::close(fd);
            return !path.empty() && path[0] == '/';
        }
        return false;
    }

    // The path in Windows form on the first drive whose folder holds it; empty for none.
    std::string windowsPath(const std::string& host) const {
        for (const Drive& drive : m_drives) {
            if (host.compare(0, drive.root.size(), drive.root) != 0) continue;
            if (host.size() > drive.root.size() && host[drive.root.size()] != '/') continue;
            std::string out(1, drive.letter);
            out += ":\\";
            std::size_t at = drive.root.size() + 1;
            while (at < host.size()) {
                std::size_t slash = host.find('/', at);
                if (slash == std::string::npos) slash = host.size();
                if (out.back() != '\\') out += '\\';
                kavrel::platform::appendWindowsName(out, std::string_view(host).substr(at, slash - at));
                at = slash + 1;
            }
            return out;
        }
        return {};
    }

    void emit(char kind, long pid, std::string_view path) {
        noteProcess(pid);
        std::string& line = m_journal.begin();
        line += "E ";
        line += kind;
        line += ' ';
        char number[24];
        line.append(number, std::size_t(std::snprintf(number, sizeof number, "%ld", pid)));
        line += " \"";
        line += path;
        line += '"';
        m_journal.end();
    }

    // A write or an attribute change tells nothing new the second time.
    void emitOnce(char kind, long pid, std::string_view path) {
        m_key.assign(path);
        m_key += kind;
        m_key.append(reinterpret_cast<const char*>(&pid), sizeof pid);
        if (m_seen.count(m_key)) return;
        const std::size_t bytes = m_key.size() + kEntryOverhead;
        if (m_seen.size() >= kSeenCache || m_seenBytes + bytes > kSeenBytes) {
            m_seen.clear();
            m_seenBytes = 0;
        }
        m_seenBytes += bytes;
        m_seen.insert(m_key);
        emit(kind, pid, path);
    }

    // A process at its first event of a batch, before the event's paths are looked up: the sooner
    // /proc is read, the likelier a short-lived process still runs to be named.
    void lookEarly(long pid) {
        if (m_processes.count(pid) || m_early.count(pid)) return;
        Seen& seen = m_early[pid];
        seen.known = readStat(pid, seen.stat);
        seen.exe = readLink("/proc/" + std::to_string(pid) + "/exe");
    }

    // The process and its parents up to one already written (or the first process), each once.
    void noteProcess(long pid) {
        for (int depth = 0; pid > 0 && depth < 64; ++depth) {
            if (m_processes.count(pid)) return;
            if (m_processes.size() >= kProcessCache) m_processes.clear();
            ProcStat stat;
            bool known = false;
            std::string exe;
            if (const auto early = m_early.find(pid); early != m_early.end()) {
                stat = std::move(early->second.stat);
                known = early->second.known;
                exe = std::move(early->second.exe);
                m_early.erase(early);
            } else {
                known = readStat(pid, stat);
                exe = readLink("/proc/" + std::to_string(pid) + "/exe");
            }
            m_processes.insert(pid);
            // Ended (or a zombie, which has no program): as its birth told, when it was seen.
            if (const Births::Born* born = m_births.find(pid); born && (!known || exe.empty())) {
                if (!known) {
                    stat.ppid = born->ppid;
                    stat.start = born->start;
                    stat.command = born->command;
                    known = true;
                }
                if (exe.empty()) exe = born->exe;
            }
            // Windows form on a drive (its names mapped already), else the host path escaped.
            const std::string shown = windowsPath(exe);
            exe = shown.empty() ? escaped(exe) : shown;
            m_journal.line("P " + std::to_string(pid) + " " + std::to_string(known ? stat.ppid : 0) + " " +
                           std::to_string(known ? stat.start : 0) + " \"" + escaped(stat.command) + "\" \"" + exe +
                           "\"");
            if (!known) return;
            pid = stat.ppid;
        }
    }

    // The caches are bounded in entries and in bytes (long paths make large entries): the
    // recorder's memory stays small however long it runs. A cache that is full starts again.
    static constexpr std::size_t kFolderCache = 16384;
    static constexpr std::size_t kFolderBytes = 4 << 20;
    static constexpr std::size_t kSeenCache = 65536;
    static constexpr std::size_t kSeenBytes = 6 << 20;
    static constexpr std::size_t kProcessCache = 65536;
    // What a hash table spends on an entry beside its strings' bytes, about.
    static constexpr std::size_t kEntryOverhead = 64;
    const long m_self = ::getpid();
    std::vector<Drive> m_drives;
    Journal& m_journal;
    const Births& m_births;
    std::unordered_map<std::string, Folder> m_folders;
    std::size_t m_folderBytes = 0;
    std::unordered_set<std::string> m_seen;
    std::size_t m_seenBytes = 0;
    std::unordered_set<long> m_processes;
    struct Seen {
        ProcStat stat;
        bool known = false;
        std::string exe;
    };
    std::unordered_map<long, Seen> m_early;  // processes of the batch being read, as lookEarly found them
    std::uint64_t m_overflows = 0;
    std::string m_key, m_scratch;  // reused: their memory is kept between events
    // The events read and not yet written, and their paths one after another. A batch is at most
    // kPendingEvents events (the kernel's queue holds 16384 by default) or kPendingBytes of paths.
    static constexpr std::size_t kPendingEvents = 16384;
    static constexpr std::size_t kPendingBytes = 2 << 20;
    std::vector<Pending> m_pending;
    std::size_t m_count = 0;
    std::string m_paths;
};

std::string markRefusal(const Drive& drive, int error) {
    if (error == EPERM) return "recording needs the privilege CAP_SYS_ADMIN, which this process does not have";
    std::string why = "the file system of drive " + std::string(1, drive.letter) + ": (" +
                      (drive.root.empty() ? std::string("/") : drive.root) + ") cannot be watched: ";
    why += error == EXDEV || error == EOPNOTSUPP || error == ENODEV ? "it does not report changes by file handle"
                                                                    : std::strerror(error);
    return why;
}

}  // namespace

int main(int argc, char** argv) {
    int argi = 1;
    if (argi + 1 < argc && std::strcmp(argv[argi], "--ready-fd") == 0) {
        g_ready = std::atoi(argv[argi + 1]);
        argi += 2;
    }
    if (argc - argi < 2) {
        std::fputs("usage: kavrel-record [--ready-fd N] JOURNAL LETTER=FOLDER...\n", stderr);
        return 2;
    }
    const std::string journalPath = argv[argi++];
    std::vector<Drive> drives;
    for (; argi < argc; ++argi) {
        const std::string arg = argv[argi];
        if (arg.size() < 3 || arg[1] != '=' || arg[2] != '/' || arg[0] < 'A' || arg[0] > 'Z')
            refuse("kavrel-record: " + arg + " is no drive binding (LETTER=/FOLDER)");
        Drive drive;
        drive.letter = arg[0];
        drive.root = arg.substr(2);
        while (!drive.root.empty() && drive.root.back() == '/') drive.root.pop_back();
        drives.push_back(drive);
    }

    // With the handle of each folder made (Linux 5.17), where the kernel gives it.
    int fan = ::fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_DFID_NAME_TARGET | FAN_CLOEXEC | FAN_NONBLOCK,
                              O_RDONLY | O_LARGEFILE | O_CLOEXEC);
    if (fan < 0 && errno == EINVAL)
        fan = ::fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_DFID_NAME | FAN_CLOEXEC | FAN_NONBLOCK,
                              O_RDONLY | O_LARGEFILE | O_CLOEXEC);
    if (fan < 0) {
        if (errno == EPERM) refuse("recording needs the privilege CAP_SYS_ADMIN, which this process does not have");
        if (errno == ENOSYS) refuse("this kernel has no fanotify");
        if (errno == EINVAL) refuse("this kernel does not report file names through fanotify (Linux 5.9 and later do)");
        refuse(std::string("fanotify cannot be started: ") + std::strerror(errno));
    }
    const std::uint64_t mask = FAN_CREATE | FAN_DELETE | FAN_RENAME | FAN_MODIFY | FAN_ATTRIB | FAN_ONDIR;
    for (Drive& drive : drives) {
        const std::string root = drive.root.empty() ? "/" : drive.root;
        drive.fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct statfs fs {};
        if (drive.fd < 0 || ::fstatfs(drive.fd, &fs) != 0) refuse(markRefusal(drive, errno));
        drive.fsid = fs.f_fsid;
        if (::fanotify_mark(fan, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, mask, drive.fd, nullptr) != 0) {
            if (errno == EINVAL)
                refuse("this kernel does not report renames through fanotify (Linux 5.17 and later do)");
            refuse(markRefusal(drive, errno));
        }
    }

    sigset_t stops;
    sigemptyset(&stops);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, s);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    const int signals = ::signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK);

    Births births;
    (void)births.open();

    Journal journal;
    if (!journal.open(journalPath)) refuse("the journal " + journalPath + " cannot be made: " + std::strerror(errno));
    ProcStat self;
    (void)readStat(::getpid(), self);
    journal.line("Kavrel journal 1 " + std::to_string(::getpid()) + " " + std::to_string(self.start));
    journal.line("S " + std::to_string(std::time(nullptr)));
    journal.flush();
    // Nothing holds a watched file system but the marks: it can be unmounted once the recorder ends.
    (void)!::chdir("/");
    if (g_ready >= 0) {
        (void)!::write(g_ready, "ready", 5);
        ::close(g_ready);
    }

    Recorder recorder(drives, journal, births);
    alignas(fanotify_event_metadata) static char buffer[256 * 1024];
    bool stopping = false;
    while (!stopping) {
        pollfd fds[3] = {{fan, POLLIN, 0}, {signals, POLLIN, 0}, {births.fd(), POLLIN, 0}};
        const int ready = ::poll(fds, births.fd() >= 0 ? 3 : 2, 200);
        if (ready < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) stopping = true;
        births.drain();
        // Drained whole at a stop: what happened before the stop is all in the journal.
        std::size_t events = 0;
        for (;;) {
            const ssize_t n = ::read(fan, buffer, sizeof buffer);
            if (n <= 0) break;
            // Every process that made these changes was born before they were read.
            births.drain();
            // Events of FAN_REPORT_DFID_NAME have lengths of any size, so an event after the
            // first may stand at any address: each is handled from an aligned copy.
            alignas(fanotify_event_metadata) static char one[8192];
            const char* at = buffer;
            ssize_t left = n;
            while (left >= ssize_t(sizeof(fanotify_event_metadata))) {
                fanotify_event_metadata head;
                std::memcpy(&head, at, sizeof head);
                if (head.event_len < sizeof head || head.event_len > std::size_t(left)) break;
                if (head.vers != FANOTIFY_METADATA_VERSION) break;
                ++events;
                if (head.event_len <= sizeof one) {
                    std::memcpy(one, at, head.event_len);
                    recorder.handle(reinterpret_cast<const fanotify_event_metadata*>(one));
                } else if (head.fd >= 0) {
                    ::close(head.fd);
                }
                at += head.event_len;
                left -= ssize_t(head.event_len);
            }
            if (!stopping && std::size_t(n) < sizeof buffer / 2) break;
        }
        // While changes come in a stream, the kernel wakes a waiting reader for each one, at a
        // cost to the program that makes them: a short pause lets them gather, to be read many
        // at once. A single change (a quiet machine) is read at once, while its process still
        // runs to be named.
        recorder.flush();
        if (events > 1 && !stopping) {
            const timespec pause{0, kBusyPause};
            ::nanosleep(&pause, nullptr);
        }
        if (ready == 0 || stopping) {
            journal.flush();
            if (!journal.stillNamed()) return 0;
        }
    }
    journal.flush();
    if (journal.unwritten()) journal.line("L unwritten " + std::to_string(journal.unwritten()));
    journal.line("Z " + std::to_string(std::time(nullptr)));
    journal.close();
    return 0;
}
