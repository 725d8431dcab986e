// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of a folder walk: the least a walker must do to learn what a disk image holds, getdents64
// per folder and fstatat per entry, spread over threads, with no sorting, formatting or output.
//   bench_scan_floor TREE [THREADS]   walks TREE on THREADS threads (default 1); prints its seconds,
//                                     peak KiB and the number of entries seen
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Threads share one stack of folder paths under a mutex: each takes a path, lists that folder
// without holding the lock, then pushes the subfolders it found. The walk ends when the stack is
// empty and no thread is still listing, since a listing in progress may yet add folders. Each
// thread keeps its own count and adds it to the total as it ends, so entries() is complete only
// after run() has returned.
class FloorWalk {
public:
    explicit FloorWalk(std::string root) { m_folders.push_back(std::move(root)); }

    void run(unsigned threads) {
        std::vector<std::thread> pool;
        for (unsigned i = 0; i < threads; ++i) pool.emplace_back([this] { work(); });
        for (std::thread& t : pool) t.join();
    }
    long entries() const { return m_entries.load(); }

private:
    void work() {
        std::unique_ptr<char[]> buffer(new char[64 * 1024]);
        std::vector<std::string> found;
        long seen = 0;
        for (;;) {
            std::string folder;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [&] { return !m_folders.empty() || m_busy == 0; });
                if (m_folders.empty()) break;
                folder = std::move(m_folders.back());
                m_folders.pop_back();
                ++m_busy;
            }
            list(folder, buffer.get(), found, seen);
            {
                // The push and the decrement share one lock: were m_busy to reach 0 before the new
                // folders were in, a waiting thread would see an empty stack and leave early.
                std::lock_guard lock(m_mutex);
                for (std::string& f : found) m_folders.push_back(std::move(f));
                --m_busy;
            }
            found.clear();
            // Needed even when nothing was found, as m_busy may just have reached 0 and the
            // sleepers must wake to end.
            m_ready.notify_all();
        }
        m_entries += seen;
        m_ready.notify_all();
    }

    static void list(const std::string& folder, char* buffer, std::vector<std::string>& found, long& seen) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        for (;;) {
            const ssize_t n = ::getdents64(fd, buffer, 64 * 1024);
            if (n <= 0) break;
            for (ssize_t offset = 0; offset < n;) {
                const auto* d = reinterpret_cast<const struct dirent64*>(buffer + offset);
                // Advanced before the checks below, so that a continue cannot read the same record
                // again.
                offset += d->d_reclen;
                const char* name = d->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                struct stat st {};
                // Looked up relative to the open folder, without resolving the full path again. A
                // link to a folder is counted as an entry but not entered, so links cannot make
                // the walk loop.
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                ++seen;
                if (S_ISDIR(st.st_mode)) found.push_back(folder + "/" + name);
            }
        }
        ::close(fd);
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<std::string> m_folders;
    int m_busy = 0;
    std::atomic<long> m_entries{0};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: bench_scan_floor TREE [THREADS]\n");
        return 2;
    }
    // atoi gives 0 for text that is no number, so "x", "0" and "-3" all become 1 thread.
    const unsigned threads = argc == 3 ? static_cast<unsigned>(std::max(1, std::atoi(argv[2]))) : 1u;
    FloorWalk walk(argv[1]);
    const auto start = std::chrono::steady_clock::now();
    walk.run(threads);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("seconds %.3f peak_kib %ld entries %ld\n", seconds, usage.ru_maxrss, walk.entries());
    return 0;
}
