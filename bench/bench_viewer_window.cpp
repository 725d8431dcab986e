// SPDX-License-Identifier: GPL-3.0-or-later
// What the change viewer costs on a large log: a generated log of ENTRIES changes (default 100,000)
// in a temporary folder, opened in the viewer (read, tree built, window shown and drawn), then a
// filter typed into it one key at a time, each key timed until the tree is drawn again.
//   bench_viewer_window [ENTRIES] [ROUNDS]   prints the median seconds of ROUNDS (default 5) openings,
//                                            the slowest key of the typing, and the two lines
//                                            "viewer: open N entries S s" and "viewer: filter S s"
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeView>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "log/change_log.h"
#include "platform/drives.h"
#include "ui/change_viewer.h"

using namespace kavrel;

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A log as a large package install writes it: new folders in a few trees (usr\lib, usr\share,
// opt), many files in each, some modified and removed files, and one watched file's lines.
void writeLog(const std::string& path, int entries) {
    std::ofstream out(path, std::ios::binary);
    out << "big.log created on Thursday, December 21, 2000 at 14:05\r\n";
    const int folders = std::max(1, entries / 25);
    const int modified = entries / 20, removed = entries / 20;
    const int added = std::max(0, entries - folders - modified - removed);
    const char* trees[] = {"usr\\lib\\x86_64-linux-gnu", "usr\\share\\doc", "usr\\share\\locale", "opt\\app"};
    auto folder = [&](int n) {
        return std::string("C:\\") + trees[n % 4] + "\\pkg" + std::to_string(n / 40) + "\\sub" + std::to_string(n % 40);
    };
    out << Banner("Created New Directory");
    for (int n = 0; n < folders; ++n) out << "\r\n\"" << folder(n) << "\\\"";
    out << "\r\n" << Banner("Modified File");
    for (int n = 0; n < modified; ++n) out << "\r\n\"C:\\etc\\conf" << n / 50 << "\\file" << n << ".conf\"";
    out << "\r\n" << Banner("Added New File");
    for (int n = 0; n < added; ++n) out << "\r\n\"" << folder(n % folders) << "\\lib" << n << ".so.1\"";
    out << "\r\n" << Banner("Removed File");
    for (int n = 0; n < removed; ++n) out << "\r\n\"C:\\var\\cache\\old" << n / 100 << "\\entry" << n << ".bin\"";
    out << "\r\n" << Banner("Removed Line from C:\\etc\\conf0\\file0.conf");
    for (int n = 1; n <= 200; ++n) out << "\r\n" << NumberedLine(n, "option" + std::to_string(n) + "=old");
    out << "\r\n" << Banner("Added Line to C:\\etc\\conf0\\file0.conf");
    for (int n = 1; n <= 200; ++n) out << "\r\n" << NumberedLine(n, "option" + std::to_string(n) + "=new");
    out << "\r\n";
}

// No message is asked for and no program started in the bench: the viewer is only opened and filtered.
class QuietPrompts : public UserPrompts {
public:
    Answer message(const std::string&, const std::string&, Buttons, Icon, int) override { return Answer::Ok; }
    std::string input(const std::string&, const std::string&) override { return {}; }
};
class NoStarts : public ProcessStarter {
public:
    bool startWithArgument(const std::string&, const std::string&) override { return false; }
    bool startProgram(const std::string&) override { return false; }
};

void typeKey(QWidget* to, QChar c) {
    QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(to, &down);
    QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(to, &up);
}

// Draws what is pending: the window as the user would see it after the step.
void drawn(QWidget* window) {
    QApplication::processEvents();
    window->repaint();
    QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    std::string base = (std::filesystem::temp_directory_path() / "kavrel-bench-XXXXXX").string();
    if (!::mkdtemp(base.data())) return 1;
    platform::setDriveMap({{'C', base}});
    const std::string log = base + "/big.log";
    writeLog(log, entries);

    QuietPrompts prompts;
    NoStarts starter;
    const ui::ViewerServices services{prompts, starter, "true", nullptr};
    std::vector<double> opens;
    ui::ChangeViewer* viewer = nullptr;
    for (int round = 0; round < rounds; ++round) {
        if (viewer) {
            viewer->close();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        viewer = ui::ChangeViewer::open("C:\\big.log", services, error);
        if (!viewer) {
            std::fprintf(stderr, "bench_viewer_window: %s\n", error.c_str());
            return 1;
        }
        drawn(viewer);
        opens.push_back(seconds(start));
    }

    // The slowest key: each key of a word that narrows from most entries to a few, then back.
    const QString word = QStringLiteral("lib12");
    std::vector<double> keys;
    for (int round = 0; round < rounds; ++round) {
        viewer->filterField()->clear();
        drawn(viewer);
        for (QChar c : word) {
            const auto start = std::chrono::steady_clock::now();
            typeKey(viewer->filterField(), c);
            drawn(viewer);
            keys.push_back(seconds(start));
        }
        const auto start = std::chrono::steady_clock::now();
        viewer->filterField()->clear();
        drawn(viewer);
        keys.push_back(seconds(start));
    }
    const std::size_t shown = viewer->model()->view().size();
    viewer->close();
    std::filesystem::remove_all(base);

    std::printf("platform %s, %d entries, %d rounds\n", qPrintable(QGuiApplication::platformName()), entries, rounds);
    std::printf("  open (median)                 %8.3f s\n", median(opens));
    std::printf("  slowest key of \"%s\" and clear %8.3f s (%zu entries shown at the end)\n", qPrintable(word),
                *std::max_element(keys.begin(), keys.end()), shown);
    std::printf("viewer: open %d entries %.3f s\n", entries, median(opens));
    std::printf("viewer: filter %.3f s\n", *std::max_element(keys.begin(), keys.end()));
    return 0;
}
