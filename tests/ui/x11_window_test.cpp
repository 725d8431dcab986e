// SPDX-License-Identifier: GPL-3.0-or-later
// Kavrel's windows on a real X server (Xvfb) with a window manager (openbox): each stands centred
// with the frame that the window manager has put around it. The main window is the real kavrel
// program's; the others are shown one at a time by kavrel_window_probe.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

#include "support/programs.h"
#include "tests/ui/qt_app.h"

namespace kavrel::test {
namespace {

constexpr int kScreenWidth = 1280, kScreenHeight = 1024;

// A top-level window on the display: its client area and the frame around it.
struct Placed {
    QRect client;
    int left = 0, right = 0, top = 0, bottom = 0;  // the frame's extents
    QRect frame() const { return client.adjusted(-left, -top, right, bottom); }
};

// An X server of its own, a window manager on it, and programs started on that display.
class X11Display : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        for (const char* tool : {"Xvfb", "openbox", "xwininfo", "xprop"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << "needs Xvfb, openbox and x11-utils (" << tool << " is missing)";
        ASSERT_TRUE(m_root.isValid());
        for (const char* sub : {"home", "config", "runtime", "work"}) ASSERT_TRUE(QDir(m_root.path()).mkpath(sub));
        QFile::setPermissions(folder("runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // Xvfb picks a free display and writes its number to the descriptor given (its output).
        QProcess* server = start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                                          QStringLiteral("%1x%2x24").arg(kScreenWidth).arg(kScreenHeight)});
        ASSERT_TRUE(server->waitForReadyRead(kPatienceMs)) << "Xvfb did not start";
        m_display = QStringLiteral(":") + QString::fromLatin1(server->readAllStandardOutput()).trimmed();
        start("openbox", {});
        // The window manager is there once it has announced itself on the root window.
        ASSERT_TRUE(waitFor([&] {
            return run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
        })) << "openbox did not start on "
            << qPrintable(m_display);
    }
    void TearDown() override {
        for (auto it = m_started.rbegin(); it != m_started.rend(); ++it) {
            (*it)->terminate();
            if (!(*it)->waitForFinished(3000)) {
                (*it)->kill();
                (*it)->waitForFinished(3000);
            }
        }
    }

    QString folder(const char* sub) const { return m_root.path() + QLatin1Char('/') + QLatin1String(sub); }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("HOME", folder("home"));
        env.insert("XDG_CONFIG_HOME", folder("config"));
        env.insert("XDG_RUNTIME_DIR", folder("runtime"));
        env.remove("WAYLAND_DISPLAY");
        return env;
    }
    QProcess* start(const QString& program, const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        process->setWorkingDirectory(folder("work"));
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(10000)) << qPrintable(program);
        m_started.push_back(std::move(process));
        return m_started.back().get();
    }
    // The output of a short program run on the display.
    QString run(const QString& program, const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program, arguments);
        process.waitForFinished(10000);
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    }
    // A deadline that only a fault reaches: on two loaded cores under the sanitizers a window
    // manager has taken more than 10 s to frame a window.
    static constexpr int kPatienceMs = 60000;
    static bool waitFor(const std::function<bool()>& ready, int timeoutMs = kPatienceMs) {
        QElapsedTimer clock;
        clock.start();
        while (!ready()) {
            if (clock.elapsed() > timeoutMs) return false;
            QThread::msleep(50);
        }
        return true;
    }

    // Waits for the window of that title to stand centred on the screen with the frame that the
    // window manager has put around it: (screen - outer size) / 2.
    void expectCentredWithFrame(const QString& title) {
        SCOPED_TRACE(title.toStdString());
        // xwininfo -tree: 0x400006 "Kavrel": ("kavrel" "Kavrel")  457x223+1+20  +412+420
        const QRegularExpression line(QStringLiteral(R"((0x[0-9a-f]+) "%1": \("[^"]*" "[^"]*"\)\s+)"
                                                     R"((\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))")
                                          .arg(QRegularExpression::escape(title)));
        Placed placed;
        QString id;
        auto find = [&] {
            const QRegularExpressionMatch m = line.match(run("xwininfo", {"-root", "-tree"}));
            // A window of a real size: Qt's own 1 x 1 windows may carry the title too.
            if (!m.hasMatch() || m.captured(2).toInt() < 100) return false;
            id = m.captured(1);
            placed.client =
                QRect(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
            return true;
        };
        ASSERT_TRUE(waitFor(find)) << "no window appeared";
        // The frame is known once the window manager has put it there.
        const QRegularExpression extents(QStringLiteral(R"(= (\d+), (\d+), (\d+), (\d+))"));
        ASSERT_TRUE(waitFor([&] {
            const QRegularExpressionMatch m = extents.match(run("xprop", {"-id", id, "_NET_FRAME_EXTENTS"}));
            if (!m.hasMatch()) return false;
            placed.left = m.captured(1).toInt();
            placed.right = m.captured(2).toInt();
            placed.top = m.captured(3).toInt();
            placed.bottom = m.captured(4).toInt();
            return true;
        }));
        ASSERT_GT(placed.top, 0) << "the window manager drew no title bar";

        auto centred = [&] {
            if (!find()) return false;
            const QRect frame = placed.frame();
            return std::abs(frame.x() - (kScreenWidth - frame.width()) / 2) <= 1 &&
                   std::abs(frame.y() - (kScreenHeight - frame.height()) / 2) <= 1;
        };
        EXPECT_TRUE(waitFor(centred)) << "frame at " << placed.frame().x() << "," << placed.frame().y() << " size "
                                      << placed.frame().width() << "x" << placed.frame().height()
                                      << "; centred would be " << (kScreenWidth - placed.frame().width()) / 2 << ","
                                      << (kScreenHeight - placed.frame().height()) / 2;
    }

    // The client window of that title (the first of a real size) and where it stands; an empty id
    // when there is none.
    QString windowOf(const QString& title, QRect* client = nullptr) const {
        const QRegularExpression line(QStringLiteral(R"((0x[0-9a-f]+) "%1": \("[^"]*" "[^"]*"\)\s+)"
                                                     R"((\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))")
                                          .arg(QRegularExpression::escape(title)));
        QRegularExpressionMatchIterator it = line.globalMatch(run("xwininfo", {"-root", "-tree"}));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (m.captured(2).toInt() < 100) continue;  // Qt's own 1 x 1 windows may carry the title too
            if (client)
                *client =
                    QRect(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
            return m.captured(1);
        }
        return {};
    }
    // The client windows from the bottom of the stack to its top, as the window manager keeps them.
    std::vector<unsigned long> stacking() const {
        std::vector<unsigned long> ids;
        const QString out = run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
        QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("0x[0-9a-f]+")).globalMatch(out);
        while (it.hasNext()) ids.push_back(it.next().captured(0).toULong(nullptr, 16));
        return ids;
    }

    QTemporaryDir m_root;
    QString m_display;
    std::vector<std::unique_ptr<QProcess>> m_started;
};

TEST_F(X11Display, TheMainWindowIsCentredWithItsFrame) {
    start(QString::fromStdString(appProgramPath()), {});
    expectCentredWithFrame(QStringLiteral("Kavrel"));
}

// kavrel --view shows the log alone, in a window that names the file, centred, beside a running kavrel.
TEST_F(X11Display, ViewShowsTheLogAloneBesideARunningInstance) {
    start(QString::fromStdString(appProgramPath()), {});
    expectCentredWithFrame(QStringLiteral("Kavrel"));
    QFile log(folder("work") + QStringLiteral("/x.log"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("x.log created on Thursday, December 21, 2000 at 14:05\r\n");
    log.close();
    start(QString::fromStdString(appProgramPath()), {QStringLiteral("--view"), QStringLiteral("x.log")});
    expectCentredWithFrame(QStringLiteral("Changes in x.log - Kavrel"));
}

// Each other window, shown alone by a program of the tests over the real widgets: a window that
// the window manager frames without moving it is centred again all the same.
TEST_F(X11Display, EveryOtherWindowIsCentredWithItsFrame) {
    const struct {
        const char* window;
        const char* title;
    } windows[] = {
        {"help", "Kavrel Help"},       {"about", "About Kavrel"},          {"config", "Kavrel configuration"},
        {"options", "Kavrel options"}, {"files", "Include/exclude files"}, {"redubox", "Scanning disk structure..."},
    };
    const QString probe = QString::fromStdString(programPath("KAVREL_WINDOW_PROBE", "tests/kavrel_window_probe"));
    for (const auto& w : windows) {
        QProcess* shown = start(probe, {QString::fromLatin1(w.window)});
        expectCentredWithFrame(QString::fromLatin1(w.title));
        shown->terminate();
        shown->waitForFinished(3000);
    }
}

// While a drive is listed, a click on the main window leaves the progress window above it: the
// window manager keeps it over its owner.
TEST_F(X11Display, TheProgressWindowStaysAboveTheMainWindowAfterAClickOnIt) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs xdotool to click on the main window";
    const QString probe = QString::fromStdString(programPath("KAVREL_WINDOW_PROBE", "tests/kavrel_window_probe"));
    start(probe, {QStringLiteral("progress")});
    QRect main, box;
    QString mainId, boxId;
    ASSERT_TRUE(waitFor([&] {
        mainId = windowOf(QStringLiteral("Kavrel"), &main);
        boxId = windowOf(QStringLiteral("Scanning disk structure..."), &box);
        return !mainId.isEmpty() && !boxId.isEmpty();
    })) << "the windows did not appear";
    auto above = [&] {
        const std::vector<unsigned long> ids = stacking();
        const auto at = [&](const QString& id) {
            return std::find(ids.begin(), ids.end(), id.toULong(nullptr, 16)) - ids.begin();
        };
        return at(mainId) < std::ptrdiff_t(ids.size()) && at(boxId) < std::ptrdiff_t(ids.size()) &&
               at(boxId) > at(mainId);
    };
    ASSERT_TRUE(waitFor(above)) << "the progress window is not above the main window at first";
    // A corner of the main window that the progress window does not cover.
    const QPoint at = main.topLeft() + QPoint(12, 40);
    ASSERT_FALSE(box.contains(at));
    run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    QThread::msleep(500);
    EXPECT_TRUE(above()) << "the click raised the main window over the progress window";
}

// A second start of kavrel brings the running one's main window to the front and gives it the
// focus, from under another program's window, and ends.
TEST_F(X11Display, ASecondStartRaisesAndFocusesTheFirst) {
    const QString app = QString::fromStdString(appProgramPath());
    start(app, {});
    QString mainId;
    ASSERT_TRUE(waitFor([&] { return !(mainId = windowOf(QStringLiteral("Kavrel"))).isEmpty(); }));
    // Another program's window over it, with the focus.
    const QString probe = QString::fromStdString(programPath("KAVREL_WINDOW_PROBE", "tests/kavrel_window_probe"));
    start(probe, {QStringLiteral("help")});
    QString otherId;
    ASSERT_TRUE(waitFor([&] { return !(otherId = windowOf(QStringLiteral("Kavrel Help"))).isEmpty(); }));
    auto active = [&] {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("0x[0-9a-f]+")).match(run("xprop", {"-root", "_NET_ACTIVE_WINDOW"}));
        return m.hasMatch() ? m.captured(0).toULong(nullptr, 16) : 0ul;
    };
    ASSERT_TRUE(waitFor([&] { return active() == otherId.toULong(nullptr, 16); })) << "the other window has no focus";

    QProcess second;
    second.setProcessEnvironment(environment());
    second.setWorkingDirectory(folder("work"));
    second.start(app, {});
    ASSERT_TRUE(second.waitForFinished(kPatienceMs));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().isEmpty());
    EXPECT_TRUE(waitFor([&] { return active() == mainId.toULong(nullptr, 16); }))
        << "the running window did not get the focus";
    const std::vector<unsigned long> ids = stacking();
    const auto at = [&](const QString& id) { return std::find(ids.begin(), ids.end(), id.toULong(nullptr, 16)); };
    EXPECT_GT(at(mainId), at(otherId)) << "the running window was not raised";
}

}  // namespace
}  // namespace kavrel::test
