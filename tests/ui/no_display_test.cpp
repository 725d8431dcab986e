// SPDX-License-Identifier: GPL-3.0-or-later
// The real kavrel program started where no display can be opened: one line naming kavrel-cli, and
// status 1, never an abort inside Qt.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <ostream>
#include <utility>
#include <vector>

#include "support/programs.h"
#include "tests/ui/qt_app.h"

namespace kavrel::test {
namespace {

// Starts the real program as a child process that has no usable display, then checks how it ended,
// what it printed and what it left on the disk. Each case adds its own variables to a cleaned
// environment and gives the words that the error line must contain. A fresh temporary root serves
// as home, settings, runtime and work folder, so the checks for empty folders see only what this
// one run wrote.
struct NoDisplayCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env;  // set on top of an environment without any display
    const char* reason;                                    // in the line
};

// googletest calls this to show a case in its messages; without it the struct would appear as raw
// bytes.
void PrintTo(const NoDisplayCase& c, std::ostream* out) { *out << c.name; }

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplay, SaysSoInOneLineNamingTheCommandLineAndEndsWithStatusOne) {
    qtApp();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const char* sub : {"home", "config", "runtime", "work"}) ASSERT_TRUE(QDir(root.path()).mkpath(sub));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tests may themselves run with a display or a chosen platform. Either would be inherited
    // and could let the program start.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    env.insert("HOME", root.filePath("home"));
    env.insert("XDG_CONFIG_HOME", root.filePath("config"));
    // Wayland looks up a display name in this folder, and a new one holds no socket.
    env.insert("XDG_RUNTIME_DIR", root.filePath("runtime"));
    // This must follow the removal above, or a case's own DISPLAY would be taken out again.
    for (const auto& [name, value] : GetParam().env) env.insert(name, value);

    QProcess kavrel;
    kavrel.setProcessEnvironment(env);
    kavrel.setWorkingDirectory(root.filePath("work"));
    kavrel.start(QString::fromStdString(appProgramPath()), {});
    // The limit is 20 seconds, so a program that hangs fails the test instead of stopping it.
    ASSERT_TRUE(kavrel.waitForFinished(20000)) << "kavrel did not end";
    // Checked before the exit code, which means something only after a normal end.
    EXPECT_EQ(kavrel.exitStatus(), QProcess::NormalExit) << "kavrel crashed";
    EXPECT_EQ(kavrel.exitCode(), 1);
    EXPECT_TRUE(kavrel.readAllStandardOutput().isEmpty());
    const QString err = QString::fromLocal8Bit(kavrel.readAllStandardError());
    // One line break in all, and that one at the end, together mean exactly one complete line.
    EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << qPrintable(err);
    EXPECT_TRUE(err.endsWith(QLatin1Char('\n'))) << qPrintable(err);
    EXPECT_TRUE(err.contains(QStringLiteral("needs a display"))) << qPrintable(err);
    EXPECT_TRUE(err.contains(QLatin1String(GetParam().reason))) << qPrintable(err);
    EXPECT_TRUE(err.contains(QStringLiteral("kavrel-cli does the same work in a terminal"))) << qPrintable(err);
    // Nothing was written: no settings, nothing in the work folder.
    EXPECT_TRUE(QDir(root.filePath("config")).isEmpty());
    EXPECT_TRUE(QDir(root.filePath("work")).isEmpty());
}

// The name also becomes part of the test's name, so it must be unique and made of letters and
// digits. Where a case names a display, as with :987, the reason must repeat it.
INSTANTIATE_TEST_SUITE_P(
    Starts, NoDisplay,
    ::testing::Values(NoDisplayCase{"NoneSet", {}, "none is set"},
                      NoDisplayCase{"XDisplayNotThere", {{"DISPLAY", ":987"}}, "the display :987 could not be opened"},
                      NoDisplayCase{"WaylandDisplayNotThere",
                                    {{"WAYLAND_DISPLAY", "kavrel-none"}},
                                    "the display kavrel-none could not be opened"},
                      NoDisplayCase{
                          "PlatformNamedWithoutDisplay", {{"QT_QPA_PLATFORM", "xcb"}}, "none could be opened"}),
    [](const ::testing::TestParamInfo<NoDisplayCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kavrel::test
