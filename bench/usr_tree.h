// SPDX-License-Identifier: GPL-3.0-or-later
// A generated tree shaped like /usr, for the benchmarks: deep package folders, thousands of small
// documentation folders, a few wide folders (one of 18,000 entries, as /usr/bin), links and hidden
// entries. Files are sparse (their lengths cost no disk space); the same seed gives the same tree.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

namespace kavrel::bench {

// Makes the entries under base, up to limit entries (0: no limit); entries past the limit are not
// made, so a tree can be cut to an exact size.
class TreeMaker {
public:
    explicit TreeMaker(std::string base, long limit = 0) : m_base(std::move(base)), m_limit(limit) {}

    long entries() const { return m_entries; }
    bool full() const { return m_limit > 0 && m_entries >= m_limit; }

    void dir(const std::string& path) {
        if (full()) return;
        if (::mkdir((m_base + "/" + path).c_str(), 0755) == 0) ++m_entries;
    }
    // A file of the given length (sparse: no data is written) and last-write time.
    void file(const std::string& path, off_t length, time_t time) {
        if (full()) return;
        const std::string host = m_base + "/" + path;
        const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) return;  // a name drawn twice
        if (length > 0 && ::ftruncate(fd, length) != 0) std::perror(host.c_str());
        const struct timespec times[2] = {{time, 0}, {time, 0}};
        ::futimens(fd, times);
        ::close(fd);
        ++m_entries;
    }
    void link(const std::string& path, const std::string& target, time_t time) {
        if (full()) return;
        const std::string host = m_base + "/" + path;
        if (::symlink(target.c_str(), host.c_str()) != 0) return;
        const struct timespec times[2] = {{time, 0}, {time, 0}};
        ::utimensat(AT_FDCWD, host.c_str(), times, AT_SYMLINK_NOFOLLOW);
        ++m_entries;
    }

    std::string name(int minLength, int maxLength) {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz-_.+ABCDEFGHIJ";
        const int length = minLength + static_cast<int>(m_rng() % static_cast<unsigned>(maxLength - minLength + 1));
        std::string n;
        for (int i = 0; i < length; ++i) n += letters[m_rng() % (sizeof letters - 1)];
        if (n[0] == '.') n[0] = 'x';
        return n;
    }
    off_t length() { return static_cast<off_t>(m_rng() % 4096) * static_cast<off_t>(1 + m_rng() % 64); }
    unsigned pick(unsigned n) { return static_cast<unsigned>(m_rng() % n); }
    // Files of one package share their time, as installed packages do.
    time_t packageTime() { return static_cast<time_t>(1500000000 + m_rng() % 200000000); }

private:
    std::string m_base;
    long m_limit;
    std::mt19937_64 m_rng{20000513};
    long m_entries = 0;
};

// SCALE 1 gives about 310,000 entries; every further step adds about 294,000 (the package, document,
// manual, translation, icon and header folders again, under names ending in "-1", "-2", ...).
inline void makeUsr(TreeMaker& t, int scale) {
    static const char* extensions[] = {".so", ".py", ".h", ".pm", ".gz", ".png", ".svg", ".mo", ".txt", ""};
    t.dir("bin");
    t.dir("lib");
    t.dir("include");
    t.dir("share");
    t.dir("share/doc");
    t.dir("share/man");
    t.dir("share/locale");
    t.dir("share/icons");
    t.dir("local");
    t.dir("local/bin");
    t.dir("local/share");

    // One wide folder of 18,000 entries, a fifth of them links, as /usr/bin.
    const time_t binTime = t.packageTime();
    for (int i = 0; i < 18000; ++i) {
        const std::string name = "bin/" + t.name(2, 18) + std::to_string(i);
        if (i % 5 == 4)
            t.link(name, "../lib/x86_64-linux-gnu/" + t.name(4, 12), binTime + i);
        else
            t.file(name, t.length(), binTime + (i % 300) * 86400);
    }

    for (int s = 0; s < scale && !t.full(); ++s) {
        const std::string suffix = scale > 1 ? "-" + std::to_string(s) : "";
        // Libraries: packages with folders down to six levels, as /usr/lib.
        const std::string lib = "lib/x86_64-linux-gnu" + suffix;
        t.dir(lib);
        for (int p = 0; p < 2500; ++p) {
            const time_t when = t.packageTime();
            std::string folder = lib + "/" + t.name(3, 14);
            t.dir(folder);
            const int depth = 1 + static_cast<int>(t.pick(6));
            for (int d = 0; d < depth; ++d) {
                const int files = 3 + static_cast<int>(t.pick(30));
                for (int f = 0; f < files; ++f)
                    t.file(folder + "/" + t.name(3, 20) + extensions[t.pick(10)], t.length(), when);
                for (int side = 0, n = static_cast<int>(t.pick(3)); side < n; ++side) {
                    const std::string sub = folder + "/" + t.name(2, 10);
                    t.dir(sub);
                    for (int f = 0, m = 2 + static_cast<int>(t.pick(8)); f < m; ++f)
                        t.file(sub + "/" + t.name(3, 16) + extensions[t.pick(10)], t.length(), when);
                }
                if (t.pick(4) == 0) t.link(folder + "/" + t.name(3, 12) + ".so", "libx.so.1", when);
                folder.append(1, '/').append(t.name(2, 12));
                t.dir(folder);
            }
        }
        // Documentation: thousands of small folders, as /usr/share/doc.
        const std::string doc = "share/doc" + suffix;
        t.dir(doc);
        for (int p = 0; p < 3000; ++p) {
            const time_t when = t.packageTime();
            const std::string folder = doc + "/" + t.name(3, 20);
            t.dir(folder);
            t.file(folder + "/copyright", t.length(), when);
            t.file(folder + "/changelog.Debian.gz", t.length(), when);
            if (t.pick(3) == 0) t.file(folder + "/README.md", t.length(), when);
            if (t.pick(5) == 0) t.link(folder + "/NEWS.gz", "../base/NEWS.gz", when);
            if (t.pick(6) == 0) {
                t.dir(folder + "/examples");
                for (int f = 0, m = 1 + static_cast<int>(t.pick(10)); f < m; ++f)
                    t.file(folder + "/examples/" + t.name(4, 14), t.length(), when);
            }
        }
        // Manual pages: a few wide folders.
        const std::string man = "share/man" + suffix;
        t.dir(man);
        for (int section = 1; section <= 8; ++section) {
            const std::string folder = man + "/man" + std::to_string(section);
            t.dir(folder);
            for (int f = 0, m = section == 1 ? 6000 : 900; f < m; ++f)
                t.file(folder + "/" + t.name(2, 16) + "." + std::to_string(section) + ".gz", t.length(),
                       t.packageTime());
        }
        // Translations: a folder per language, each with its messages.
        const std::string locale = "share/locale" + suffix;
        t.dir(locale);
        for (int l = 0; l < 180; ++l) {
            const std::string folder = locale + "/" + t.name(2, 5) + std::to_string(l);
            t.dir(folder);
            t.dir(folder + "/LC_MESSAGES");
            for (int f = 0, m = 20 + static_cast<int>(t.pick(80)); f < m; ++f)
                t.file(folder + "/LC_MESSAGES/" + t.name(3, 14) + ".mo", t.length(), t.packageTime());
        }
        // Icons: sizes times categories.
        const std::string icons = "share/icons/hicolor" + suffix;
        t.dir(icons);
        for (const char* size :
             {"16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256", "scalable"}) {
            t.dir(icons + "/" + size);
            for (const char* kind : {"apps", "actions", "devices", "mimetypes", "places", "status"}) {
                const std::string folder = icons + "/" + size + "/" + kind;
                t.dir(folder);
                for (int f = 0, m = 40 + static_cast<int>(t.pick(200)); f < m; ++f)
                    t.file(folder + "/" + t.name(4, 24) + ".png", t.length(), t.packageTime());
            }
        }
        // Headers: nested folders of many files.
        const std::string include = "include" + suffix;
        t.dir(include);
        for (int p = 0; p < 600; ++p) {
            const time_t when = t.packageTime();
            const std::string folder = include + "/" + t.name(3, 12);
            t.dir(folder);
            for (int f = 0, m = 5 + static_cast<int>(t.pick(60)); f < m; ++f)
                t.file(folder + "/" + t.name(3, 18) + ".h", t.length(), when);
            if (t.pick(3) == 0) {
                t.dir(folder + "/bits");
                for (int f = 0, m = 5 + static_cast<int>(t.pick(30)); f < m; ++f)
                    t.file(folder + "/bits/" + t.name(3, 18) + ".h", t.length(), when);
            }
        }
    }
    // Some hidden entries, which are not walked (folders) or listed (files).
    t.dir("share/.cache");
    for (int f = 0; f < 50; ++f) t.file("share/.cache/" + t.name(4, 10), t.length(), t.packageTime());
    t.file("local/.keep", 0, t.packageTime());
}

}  // namespace kavrel::bench
