// SPDX-License-Identifier: GPL-3.0-or-later
// The real kavrel program as a process: one instance per user and display, a second start ending
// at once and silently, and the lock given back however the first instance ends.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "support/programs.h"
#include "tests/ui/qt_app.h"

namespace kavrel::test {
namespace {

// A home, a configuration folder, a runtime folder (where the instance lock lies) and a work
// folder of their own, so that the program meets no other instance and no stored settings.
class AppProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        m_program = QString::fromStdString(appProgramPath());
        ASSERT_TRUE(QFileInfo(m_program).isExecutable()) << qPrintable(m_program) << " is not there";
        ASSERT_TRUE(m_root.isValid());
        for (const char* sub : {"home", "config", "runtime", "work"}) ASSERT_TRUE(QDir(m_root.path()).mkpath(sub));
        QFile::setPermissions(folder("runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void TearDown() override {
        for (auto& p : m_started) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    QString folder(const char* sub) const { return m_root.path() + QLatin1Char('/') + QLatin1String(sub); }
    QString lockFile() const { return folder("runtime") + QStringLiteral("/kavrel.lock"); }

    QProcess* start(const QStringList& arguments = {}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", folder("home"));
        env.insert("XDG_CONFIG_HOME", folder("config"));
        env.insert("XDG_RUNTIME_DIR", folder("runtime"));
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(folder("work"));
        process->start(m_program, arguments);
        EXPECT_TRUE(process->waitForStarted(10000)) << qPrintable(process->errorString());
        m_started.push_back(std::move(process));
        return m_started.back().get();
    }

    // True once some process holds the instance lock (this test process cannot take it).
    bool lockHeld() const {
        const int fd = ::open(lockFile().toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return false;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (!held) ::flock(fd, LOCK_UN);
        ::close(fd);
        return held;
    }
    bool waitForLock(bool held, int timeoutMs = 10000) const {
        QElapsedTimer clock;
        clock.start();
        while (lockHeld() != held) {
            if (clock.elapsed() > timeoutMs) return false;
            QThread::msleep(20);
        }
        return true;
    }

    QTemporaryDir m_root;
    QString m_program;
    std::vector<std::unique_ptr<QProcess>> m_started;
};

TEST_F(AppProcesses, SecondStartEndsAtOnceAndSilentlyWhileTheFirstRuns) {
    QProcess* first = start();
    ASSERT_TRUE(waitForLock(true)) << "the first instance never took the lock";
    ASSERT_EQ(first->state(), QProcess::Running);

    QProcess* second = start();
    ASSERT_TRUE(second->waitForFinished(10000)) << "the second instance did not end";
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAllStandardOutput().isEmpty());
    EXPECT_TRUE(second->readAllStandardError().isEmpty());

    // The first goes on undisturbed.
    EXPECT_FALSE(first->waitForFinished(300));
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(lockHeld());
}

TEST_F(AppProcesses, ViewWithoutAFileSaysSoAndEnds) {
    QProcess* view = start({QStringLiteral("--view")});
    ASSERT_TRUE(view->waitForFinished(10000));
    EXPECT_EQ(view->exitCode(), 2);
    EXPECT_EQ(view->readAllStandardError(), "kavrel: --view needs the log file to show (kavrel --view FILE.log).\n");
    EXPECT_FALSE(lockHeld());
}

TEST_F(AppProcesses, LockIsGivenBackWhenTheFirstIsKilled) {
    QProcess* first = start();
    ASSERT_TRUE(waitForLock(true));
    first->kill();  // SIGKILL: no clean-up of its own runs
    ASSERT_TRUE(first->waitForFinished(10000));
    ASSERT_TRUE(waitForLock(false));

    // A new start is the one instance again: it runs and holds the lock.
    QProcess* next = start();
    ASSERT_TRUE(waitForLock(true));
    EXPECT_FALSE(next->waitForFinished(300));
    EXPECT_EQ(next->state(), QProcess::Running);
}

}  // namespace
}  // namespace kavrel::test
