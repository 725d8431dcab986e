// SPDX-License-Identifier: GPL-3.0-or-later
// An editor that fails at once is said, and the change viewer shows the log instead; one that runs,
// or ends well, is left alone. With a real program, as the timer of the window follows it.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPointer>

#include <sys/stat.h>

#include "log/change_log.h"
#include "platform/process.h"
#include "tests/ui/window_rig.h"
#include "ui/change_viewer.h"
#include "ui/followed_open.h"
#include "ui/fs_lists.h"

namespace kavrel::test {
namespace {

using ui::ChangeViewer;

// Checks what follows the start of an editor for a log: an early end with a non-zero status brings
// a warning and the fallback, while status 0 or a program still running brings neither. The first
// two tests go through the main window with a scripted starter, whose followedStatus stands for
// the editor's end, and look at the recorded starts, the messages and the change viewer. The last
// test calls ui::openFollowed directly on shell scripts started through the platform layer, so
// real exit statuses and real time decide there.
const std::string kLog = "x.log created on Thursday, December 21, 2000 at 14:05\r\n\r\n" +
                         Banner("Added New File").substr(2) + "\r\n\"C:\\A.TXT\"\r\n";

TEST(FollowedOpen, AnEditorThatFailsAtOnceIsSaidAndTheViewerShowsTheLog) {
    const struct {
        std::optional<int> status;  // how the editor ends; nullopt: it runs on
        bool said;
    } cases[] = {{4, true}, {0, false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status ? std::to_string(*c.status) : std::string("runs on"));
        WindowRig rig;
        rig.option("Viewer", "editor");
        rig.workFile("x.log", kLog);
        rig.start();
        // Must be set before Return is sent, since that key starts the editor and the starter then
        // hands out this status.
        rig.starter.followedStatus = c.status;
        rig.window->logList()->setSelectedIndex(0);
        sendKey(rig.window->logList(), Qt::Key_Return);
        ASSERT_EQ(rig.starter.starts.size(), 1u);
        EXPECT_EQ(rig.starter.starts[0].commandLine, "xdg-open");
        EXPECT_EQ(rig.starter.starts[0].argument, "x.log");
        // Null is a valid result here, as two of the three cases expect no viewer. QPointer also
        // turns null by itself if the window is destroyed.
        QPointer<ChangeViewer> viewer = findTopLevel<ChangeViewer>(QStringLiteral("ChangeViewer"));
        EXPECT_EQ(!viewer.isNull(), c.said);
        if (c.said) {
            ASSERT_EQ(rig.scripted.messages().size(), 1u);
            EXPECT_EQ(rig.scripted.messages()[0].text, "Unable to open x.log with xdg-open (exit status 4).");
            EXPECT_EQ(rig.scripted.messages()[0].icon, Icon::Warning);
        } else {
            EXPECT_TRUE(rig.scripted.messages().empty());
        }
        // A viewer left open after the case with status 4 could be found by the next case, which
        // expects none.
        if (viewer) viewer->close();
    }
}

TEST(FollowedOpen, AfterSetupsEditorThatFailsLeavesTheLogToTheViewer) {
    WindowRig rig;
    rig.option("Viewer", "editor");
    rig.start();
    click(rig.window->btnBefore());
    rig.drive.file("NEWAPP/SETUP.INI", "x");
    rig.scripted.inputs = {"newapp"};
    // Yes answers the question whether to read the log now; without it no editor would be started.
    rig.scripted.answers = {Answer::Yes};
    rig.starter.followedStatus = 3;
    click(rig.window->btnAfter());
    ASSERT_EQ(rig.starter.starts.size(), 1u);
    EXPECT_EQ(rig.starter.starts[0].argument, "newapp.log");
    // The question about reading the log was recorded earlier, so the failure is looked for as the
    // last message.
    EXPECT_EQ(rig.scripted.messages().back().text, "Unable to open newapp.log with xdg-open (exit status 3).");
    ChangeViewer* viewer = findTopLevel<ChangeViewer>(QStringLiteral("ChangeViewer"));
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->logPath(), "Z:\\newapp.log");
    viewer->close();
}

// Starts programs through the platform layer, as the tool does.
class PlatformStarter : public ProcessStarter {
public:
    bool startWithArgument(const std::string& commandLine, const std::string& argument) override {
        return platform::startWithArgument(commandLine, argument);
    }
    std::shared_ptr<const FollowedProgram> startFollowed(const std::string& commandLine,
                                                         const std::string& argument) override {
        // Holds the started program by value, so it lives exactly as long as the shared pointer
        // given to the caller.
        struct Followed : FollowedProgram {
            explicit Followed(platform::StartedProgram p) : program(std::move(p)) {}
            std::optional<int> exitStatus() const override { return program.exitStatus(); }
            platform::StartedProgram program;
        };
        auto started = platform::startFollowed(commandLine, argument);
        // A start that fails becomes a null pointer, which the last part of the real-program test
        // meets with an editor that does not exist.
        return started ? std::make_shared<Followed>(std::move(*started)) : nullptr;
    }
    bool startProgram(const std::string&) override { return false; }
};

TEST(FollowedOpen, ARealProgramIsFollowedForAMoment) {
    qtApp();
    TempDrive drive;
    drive.file("x.log", "log");
    const struct {
        const char* body;
        bool said;
    } cases[] = {{"sleep 0.3; exit 4", true}, {"sleep 0.3; exit 0", false}, {"sleep 3; exit 4", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string editor = drive.base() + "/editor.sh";
        // The path climbs out of the drive's folder into drive.base(), where the variable editor
        // points. Each case overwrites the same script.
        drive.file("../editor.sh", std::string("#!/bin/sh\n") + c.body + "\n");
        ASSERT_EQ(::chmod(editor.c_str(), 0755), 0);
        ScriptedPrompts prompts;
        PlatformStarter starter;
        QObject context;
        bool fellBack = false;
        ASSERT_TRUE(ui::openFollowed(starter, prompts, editor, "C:\\x.log", "x.log", "not started", &context,
                                     [&] { fellBack = true; }));
        QElapsedTimer clock;
        clock.start();
        // The follow-up needs the event loop to run. A fallback ends the wait early, but its
        // absence is proved only once the whole moment has passed, with 500 ms to spare.
        while (clock.elapsed() < ui::kOpenMomentMs + 500 && !fellBack)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(fellBack, c.said);
        if (c.said) {
            ASSERT_EQ(prompts.messages().size(), 1u);
            EXPECT_EQ(prompts.messages()[0].text, "Unable to open x.log with " + editor + " (exit status 4).");
        } else {
            EXPECT_TRUE(prompts.messages().empty());
        }
    }
    ScriptedPrompts prompts;
    PlatformStarter starter;
    EXPECT_FALSE(ui::openFollowed(starter, prompts, "no-such-editor-kavrel", "C:\\x.log", "x.log",
                                  "Unable to start no-such-editor-kavrel.", nullptr));
    // A failed start is reported before openFollowed returns, so no events are processed here, and
    // the text passed in is shown as it is.
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].text, "Unable to start no-such-editor-kavrel.");
}

}  // namespace
}  // namespace kavrel::test
