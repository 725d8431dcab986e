// SPDX-License-Identifier: GPL-3.0-or-later
// What the progress window costs the folder scanner: one drive scanned with no window, with the
// progress window ReduBox (drawn at most once per 1/60 s), and with a window that draws every folder.
//   bench_scan_window [TREE] [ROUNDS]   scans TREE as drive C (default: a generated tree of 20,000
//                                       folders and 100,000 files in a temporary folder); prints the
//                                       median seconds of ROUNDS (default 3) scans of each kind,
//                                       then the line "scan window: ..." that sums them up
#include <QApplication>
#include <QLabel>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/interfaces.h"
#include "image/folder_scanner.h"
#include "platform/drives.h"
#include "ui/progress_window.h"

using namespace kavrel;

namespace {

// The window drawn for every folder, as a scanner without the frame limit would draw it.
class EveryFolderWindow : public ProgressWindow {
public:
    void show() override { m_box.show(); }
    void setFolder(const std::string& folder) override {
        m_box.label()->setText(QString::fromStdString(folder));
        m_box.label()->repaint();
    }
    void unload() override { m_box.unload(); }

private:
    ui::ReduBox m_box;
};

std::string makeTree() {
    std::string base = (std::filesystem::temp_directory_path() / "kavrel-bench-XXXXXX").string();
    if (!::mkdtemp(base.data())) return {};
    // 20 top folders, each with 50 folders of 20 folders; five small files in each folder.
    int folders = 0;
    for (int a = 0; a < 20; ++a)
        for (int b = 0; b < 50; ++b)
            for (int c = 0; c < 20; ++c) {
                const std::string dir =
                    base + "/Top" + std::to_string(a) + "/Mid" + std::to_string(b) + "/Leaf" + std::to_string(c);
                std::filesystem::create_directories(dir);
                ++folders;
                for (int f = 0; f < 5; ++f) std::ofstream(dir + "/file" + std::to_string(f) + ".txt") << "x";
            }
    std::fprintf(stderr, "generated %d folders under %s\n", folders, base.c_str());
    return base;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeScan(ProgressWindow& progress, MousePointer& pointer, const std::string& image) {
    const auto start = std::chrono::steady_clock::now();
    const ScanResult result = WriteDiskImage("C:\\", image, progress, pointer);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.ok) {
        std::fprintf(stderr, "bench_scan_window: %s\n", result.error.c_str());
        std::exit(1);
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::string tree = argc > 1 ? argv[1] : "";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const bool generated = tree.empty();
    if (generated && (tree = makeTree()).empty()) return 1;
    tree = std::filesystem::absolute(tree).lexically_normal().string();
    while (tree.size() > 1 && tree.back() == '/') tree.pop_back();

    std::string work = (std::filesystem::temp_directory_path() / "kavrel-bench-image-XXXXXX").string();
    if (!::mkdtemp(work.data())) return 1;
    platform::setDriveMap({{'C', tree}, {'W', work}});
    const std::string image = "W:\\bench.~kv";

    NoProgressWindow none;
    ui::ReduBox box;
    EveryFolderWindow every;
    NoMousePointer noPointer;
    ui::QtMousePointer hourglass;
    struct Kind {
        const char* name;
        ProgressWindow& window;
        MousePointer& pointer;
        std::vector<double> times;
    };
    Kind kinds[] = {{"no window", none, noPointer, {}},
                    {"ReduBox, one drawing per 1/60 s", box, hourglass, {}},
                    {"a drawing per folder", every, hourglass, {}}};
    timeScan(none, noPointer, image);  // warms the cache
    for (int r = 0; r < rounds; ++r)
        for (Kind& k : kinds) k.times.push_back(timeScan(k.window, k.pointer, image));
    std::printf("platform %s, %d rounds, median seconds:\n", qPrintable(QGuiApplication::platformName()), rounds);
    for (Kind& k : kinds) std::printf("  %-34s %8.3f\n", k.name, median(k.times));
    // The summary, last: the scan without a window and with the progress window.
    const double bare = median(kinds[0].times), windowed = median(kinds[1].times);
    std::printf(
        "scan window: no window %.3f s, progress window %.3f s (%d drawings in the last scan), ratio %.2f; "
        "a drawing per folder %.3f s\n",
        bare, windowed, box.drawCount(), bare > 0 ? windowed / bare : 0.0, median(kinds[2].times));

    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    if (generated) std::filesystem::remove_all(tree, ec);
    return 0;
}
