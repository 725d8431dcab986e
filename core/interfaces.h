// SPDX-License-Identifier: GPL-3.0-or-later
// The small interfaces through which the engine reaches the user and the world: prompts, the
// progress window, the mouse pointer, the operations' listener, the event pump, process start and
// the clock, and the bundle of them that a front end provides.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "core/texts.h"

namespace kavrel {

enum class Buttons { Ok, OkCancel, YesNo };
enum class Icon { None, Information, Question, Warning };
enum class Answer { Ok, Cancel, Yes, No };

// The application title, shown by a message box that is given no title.
inline constexpr const char* kAppTitle = "Kavrel";

// Why After Setup refused an answer of its name prompt (the prompt is then asked again).
struct LogNameRefusal {
    enum class Why {
        BadName,      // the answer can name no log; reason: why, as a sentence (LogNameProblem)
        NotReplaced,  // a file of that name is there, and the user chose to keep it
        CannotCreate  // the file system refuses the file; reason: why, empty when it does not say
    };
    Why why = Why::BadName;
    std::string answer;  // as typed
    std::string path;    // the log's whole path; empty for BadName
    std::string reason;
};

class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    // A modal message box. An empty title shows kAppTitle. defaultButton is 1 or 2 (the second
    // button of OkCancel or YesNo). A CR (13) in text breaks the line.
    virtual Answer message(const std::string& text, const std::string& title, Buttons buttons, Icon icon,
                           int defaultButton = 1) = 0;
    // A modal input box with an empty text field, OK and Cancel. The typed text; empty on Cancel.
    virtual std::string input(const std::string& prompt, const std::string& title) = 0;
    // After Setup refused the answer of its name prompt, which it asks again next. By default a
    // name that can name no log is said with the reason in a warning; the other refusals are not
    // said (the user kept the file, or the prompt asks again).
    virtual void logNameRefused(const LogNameRefusal& refusal) {
        if (refusal.why == LogNameRefusal::Why::BadName)
            message(refusal.reason, texts::kNameTitle, Buttons::Ok, Icon::Warning);
    }
};

// How a scan shows its progress (the windows: the progress window "Scanning disk structure...";
// kavrel-cli: its status line), and how the user asks it to stop.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    virtual void show() = 0;
    // The folder being listed; drawn at once (or, on a fast walk, at the screen's pace).
    virtual void setFolder(const std::string& folder) = 0;
    // A folder's section was written, with that many entries (subfolder and file lines).
    virtual void folderListed(std::size_t entries) { (void)entries; }
    virtual void unload() = 0;
    // True once the user asked to stop: the walk ends at the next folder and the operation
    // reports Outcome::Cancelled. A progress window without a way to stop never asks.
    virtual bool stopRequested() { return false; }
};

class MousePointer {
public:
    virtual ~MousePointer() = default;
    virtual void setHourglass() = 0;
    virtual void setNormal() = 0;
};

// What an operation tells its front end, as it happens.
class OperationListener {
public:
    virtual ~OperationListener() = default;
    // Whether the snapshot set is now complete, so that "After Setup" can compare against it:
    // after Before Setup, and after After Setup deleted the set.
    virtual void snapshotSetChanged(bool complete) = 0;
    // After Setup is done with the working folder: the log was written (or could not be), the
    // temporary image is gone. Told before its closing messages.
    virtual void logFinished() = 0;
    // The user asked to read the log just written: logPath is its absolute Windows-form path,
    // editorArgument the path as the editor is given it. True when the front end opened it itself;
    // false, and the operation starts the editor.
    virtual bool openLog(const std::string& logPath, const std::string& editorArgument) {
        (void)logPath;
        (void)editorArgument;
        return false;
    }
};

// One dispatch of the window system's pending events, from inside an operation.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void dispatchPending() = 0;
};

// A program started by ProcessStarter::startFollowed.
class FollowedProgram {
public:
    virtual ~FollowedProgram() = default;
    // Its exit status once it has ended (128 + the signal's number for one a signal ended); nullopt
    // while it runs. Any thread may ask.
    virtual std::optional<int> exitStatus() const = 0;
};

// The process a Run panel program started as the setup runs under, as the recorder's journal names
// processes: its number and the time it started.
struct SetupRoot {
    long pid = 0;
    unsigned long long start = 0;
};

// A Run panel program started as the setup of a recording (ProcessStarter::startSetup).
class StartedSetup {
public:
    virtual ~StartedSetup() = default;
    // The process its tree grows from, once that has begun; nullopt before, and where it is not told.
    virtual std::optional<SetupRoot> root() const = 0;
};

class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    // Starts commandLine (split into words, no shell) with argument appended as one word.
    // False when it could not be started.
    [[nodiscard]] virtual bool startWithArgument(const std::string& commandLine, const std::string& argument) = 0;
    // The same start, and the program followed: nullptr when it could not be started. This form
    // starts it unfollowed: its end is never told.
    [[nodiscard]] virtual std::shared_ptr<const FollowedProgram> startFollowed(const std::string& commandLine,
                                                                               const std::string& argument) {
        struct Unfollowed : FollowedProgram {
            std::optional<int> exitStatus() const override { return std::nullopt; }
        };
        if (!startWithArgument(commandLine, argument)) return nullptr;
        return std::make_shared<Unfollowed>();
    }
    // Starts a program of the Run panel with its own folder as current folder.
    [[nodiscard]] virtual bool startProgram(const std::string& programPath) = 0;
    // The same start, as the setup: what it returns tells the root of the program's process tree,
    // so that a recording tells the setup's changes from other programs'. nullptr when it could not
    // be started. This form starts it unmarked.
    [[nodiscard]] virtual std::shared_ptr<const StartedSetup> startSetup(const std::string& programPath) {
        struct Unmarked : StartedSetup {
            std::optional<SetupRoot> root() const override { return std::nullopt; }
        };
        if (!startProgram(programPath)) return nullptr;
        return std::make_shared<Unmarked>();
    }
};

class Clock {
public:
    virtual ~Clock() = default;
    // The current date in the locale's long form ("Thursday, December 21, 2000").
    virtual std::string longDate() = 0;
    // The current time as hours and minutes on the 24-hour clock ("14:05").
    virtual std::string time24() = 0;
    // The current local time to the second with the offset in force, RFC 3339
    // ("2026-12-22T09:05:00+01:00").
    virtual std::string rfc3339() = 0;
};

// The interfaces through which the engine reaches the user and the world, as a front end (the
// windows, the command line, a test) provides them. Every reference outlives the bundle.
struct Services {
    UserPrompts& prompts;
    ProgressWindow& progress;
    MousePointer& pointer;
    EventPump& events;
    ProcessStarter& processes;
    Clock& clock;
};

// Do-nothing forms, for callers without windows.
class NoProgressWindow : public ProgressWindow {
public:
    void show() override {}
    void setFolder(const std::string&) override {}
    void unload() override {}
};
class NoMousePointer : public MousePointer {
public:
    void setHourglass() override {}
    void setNormal() override {}
};
class NoEventPump : public EventPump {
public:
    void dispatchPending() override {}
};

}  // namespace kavrel
