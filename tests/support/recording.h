// SPDX-License-Identifier: GPL-3.0-or-later
// Recording and scripted forms of the engine's interfaces, for tests.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/interfaces.h"

namespace kavrel::test {

struct PromptCall {
    bool isInput = false;
    std::string text;  // message text or input prompt
    std::string title;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    int defaultButton = 1;
};

// Answers from queues; when a queue is empty a message takes its default button and an input box
// is cancelled (empty text). Every call is recorded.
class ScriptedPrompts : public UserPrompts {
public:
    std::deque<Answer> answers;
    std::deque<std::string> inputs;
    std::vector<PromptCall> calls;
    std::function<void()> onMessage;  // runs inside each message call, before it answers

    Answer message(const std::string& text, const std::string& title, Buttons buttons, Icon icon,
                   int defaultButton = 1) override;
    std::string input(const std::string& prompt, const std::string& title) override;

    // The messages only, in order.
    std::vector<PromptCall> messages() const;
};

// Every call as a word: "show", "folder C:\", "unload", "hourglass", "normal".
class RecordingProgress : public ProgressWindow, public MousePointer {
public:
    std::vector<std::string> events;
    void show() override { events.push_back("show"); }
    void setFolder(const std::string& folder) override { events.push_back("folder " + folder); }
    void unload() override { events.push_back("unload"); }
    void setHourglass() override { events.push_back("hourglass"); }
    void setNormal() override { events.push_back("normal"); }
};

// What a front end is told by the operations.
class RecordingListener : public OperationListener {
public:
    bool after = false;  // the last snapshotSetChanged: whether After Setup would be enabled
    int logEnds = 0;     // logFinished calls
    void snapshotSetChanged(bool complete) override { after = complete; }
    void logFinished() override { ++logEnds; }
};

class FixedClock : public Clock {
public:
    std::string date = "Thursday, December 21, 2000";
    std::string time = "14:05";
    std::string stamp = "2000-12-21T14:05:00+01:00";
    std::string longDate() override { return date; }
    std::string time24() override { return time; }
    std::string rfc3339() override { return stamp; }
};

class RecordingStarter : public ProcessStarter {
public:
    struct Start {
        std::string commandLine, argument;
        bool program = false;
    };
    std::vector<Start> starts;
    bool succeed = true;
    bool startWithArgument(const std::string& commandLine, const std::string& argument) override {
        starts.push_back({commandLine, argument, false});
        return succeed;
    }
    // A followed start is recorded as a start; its program has ended with followedStatus, or runs
    // on when that is empty.
    std::optional<int> followedStatus;
    std::shared_ptr<const FollowedProgram> startFollowed(const std::string& commandLine,
                                                         const std::string& argument) override {
        struct Ended : FollowedProgram {
            std::optional<int> status;
            std::optional<int> exitStatus() const override { return status; }
        };
        if (!startWithArgument(commandLine, argument)) return nullptr;
        auto program = std::make_shared<Ended>();
        program->status = followedStatus;
        return program;
    }
    bool startProgram(const std::string& path) override {
        starts.push_back({path, "", true});
        return succeed;
    }
};

class CountingPump : public EventPump {
public:
    int dispatches = 0;
    std::function<void()> onDispatch;
    void dispatchPending() override {
        ++dispatches;
        if (onDispatch) onDispatch();
    }
};

}  // namespace kavrel::test
