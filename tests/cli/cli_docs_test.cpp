// SPDX-License-Identifier: GPL-3.0-or-later
// The manual page and the bash completion of kavrel-cli against what the program says of itself:
// every command, option and exit status of --help, and every setting of the README's table, is in
// the manual page and (but the exit statuses) in the completion; and the completion completes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_rig.h"
#include "support/programs.h"
#include "support/temp_drive.h"

namespace kavrel::test {
namespace {

const std::string kSource = KAVREL_SOURCE_DIR;

// The manual page's text without its markup: escapes and font changes gone, macro names cut,
// quotes dropped, every run of blanks one blank.
std::string plainManual(const std::string& roff) {
    std::string text = std::regex_replace(roff, std::regex(R"(\\f[BIRP])"), "");
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    text = std::regex_replace(text, std::regex(R"(\\e)"), "\\");
    text = std::regex_replace(text, std::regex(R"((^|\n)\.[A-Za-z]+ ?)"), "$1");
    text = std::regex_replace(text, std::regex("\""), "");
    return std::regex_replace(text, std::regex(R"(\s+)"), " ");
}

// True when word stands in text as a word of its own (not as a piece of a longer name).
bool hasWord(const std::string& text, const std::string& word) {
    const std::string escaped = std::regex_replace(word, std::regex(R"([.^$|()\[\]{}*+?\\-])"), R"(\$&)");
    return std::regex_search(text, std::regex("(^|[^-\\w])" + escaped + "($|[^-\\w])"));
}

std::vector<std::string> matches(const std::string& text, const std::string& pattern, int group = 1) {
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[group].str());
    return found;
}

TEST_F(Cli, ManualPageAndCompletionFollowHelp) {
    const std::string help = cli({"--help"}).out;
    const std::string roff = TempDrive::read(kSource + "/man/kavrel-cli.1");
    const std::string manual = plainManual(roff);
    const std::string completion = TempDrive::read(kSource + "/completion/kavrel-cli");
    ASSERT_FALSE(help.empty());
    ASSERT_FALSE(manual.empty());
    ASSERT_FALSE(completion.empty());

    // Commands: "  before", "  watch add|remove PATH...", "  drive set LETTER FOLDER".
    std::set<std::string> commands;
    const std::regex commandLine(R"(^  ([a-z]+)(?: ([a-z|]+)(?= |$))?)");
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, commandLine)) continue;
        if (!m[2].matched) {
            commands.insert(m[1]);
            continue;
        }
        for (const std::string& verb : matches(m[2].str() + "|", "([a-z]+)\\|"))
            commands.insert(m[1].str() + " " + verb);
    }
    for (const char* command : {"before", "after", "reset", "watch add", "watch list", "ignore remove", "drive set"})
        EXPECT_TRUE(commands.count(command)) << "not read from --help: " << command;
    for (const std::string& command : commands) {
        EXPECT_TRUE(hasWord(manual, command)) << "the manual page lacks the command " << command;
        for (const std::string& word : matches(command, "([a-z]+)"))
            EXPECT_TRUE(hasWord(completion, word)) << "the completion lacks " << word << " (" << command << ")";
    }

    // Options: "  -y, --yes", "  --threads N", "  --".
    std::set<std::string> options;
    for (const std::string& option : matches(help, R"((^|\n)  (-[a-z]), )", 2)) options.insert(option);
    for (const std::string& option : matches(help, R"((^|\n)(  |  -[a-z], )(--[a-z-]*)(?= |\n))", 3))
        options.insert(option);
    for (const char* option : {"-y", "--yes", "--threads", "--version", "--exit-code", "--"})
        EXPECT_TRUE(options.count(option)) << "not read from --help: " << option;
    for (const std::string& option : options) {
        EXPECT_TRUE(hasWord(manual, option)) << "the manual page lacks the option " << option;
        if (option.rfind("--", 0) == 0) {
            EXPECT_TRUE(hasWord(completion, option)) << "the completion lacks the option " << option;
        }
    }

    // Exit statuses: each one --help names is an entry of EXIT STATUS.
    const std::size_t exitText = help.find("Exit status:");
    ASSERT_NE(exitText, std::string::npos);
    const std::size_t exitSection = roff.find(".SH EXIT STATUS\n");
    ASSERT_NE(exitSection, std::string::npos);
    const std::vector<std::string> statuses = matches(help.substr(exitText), R"((^|[ \n])([0-9]) )", 2);
    EXPECT_EQ(statuses.size(), 4u);
    for (const std::string& status : statuses)
        EXPECT_NE(roff.find(".TP\n.B " + status + "\n", exitSection), std::string::npos) << "exit status " << status;

    // Settings: every Section/Key of the README's table ("N" and "L" stand for a number, a letter).
    const std::string readme = TempDrive::read(kSource + "/README.md");
    const std::size_t from = readme.find("### The settings"), to = readme.find("\n#", from + 1);
    ASSERT_NE(from, std::string::npos);
    std::set<std::string> settings;
    for (const std::string& row : matches(readme.substr(from, to - from), R"((^|\n)(\| `[^\n]*))", 2))
        for (const std::string& setting :
             matches(row.substr(0, row.find(" | ", 2)), "`([A-Z][A-Za-z]*/[A-Z][A-Za-z]*)`"))
            settings.insert(setting);
    for (const char* setting : {"Options/KeepFiles", "Options/Editor", "IgnoreFiles/Items", "Drives/L"})
        EXPECT_TRUE(settings.count(setting)) << "not read from the README: " << setting;
    for (const std::string& setting : settings) {
        const std::string section = setting.substr(0, setting.find('/')), key = setting.substr(setting.find('/') + 1);
        const bool placeholder = key == "N" || key == "L";
        EXPECT_TRUE(placeholder ? hasWord(manual, section + "/") : hasWord(manual, setting))
            << "the manual page lacks the setting " << setting;
        EXPECT_TRUE(hasWord(completion, section)) << "the completion lacks the section " << section;
        if (!placeholder) {
            EXPECT_TRUE(hasWord(completion, key)) << "the completion lacks the key " << setting;
        }
    }
}

// What bash completes for the words, the last one being completed, in the working folder; one
// candidate a line, sorted.
std::string complete(const TempDrive& drive, const std::vector<std::string>& words) {
    const std::string driver = drive.base() + "/complete.sh";
    std::ofstream(driver)
        << (". \"$1\" && shift && COMP_WORDS=(\"$@\") && COMP_CWORD=$(($# - 1)) && { _kavrel_cli; true; } && "
            "printf '%s\\n' \"${COMPREPLY[@]}\" | sort\n");
    std::string script = "cd '" + drive.workHost() + "' && HOME='" + drive.base() + "' bash '" + driver + "' '" +
                         kSource + "/completion/kavrel-cli'";
    for (const std::string& word : words) script += " '" + word + "'";
    std::string out;
    if (FILE* pipe = ::popen(script.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
        EXPECT_EQ(::pclose(pipe), 0) << script;
    }
    return out;
}

TEST_F(Cli, CompletionCompletes) {
    for (const char* name : {"new app.log", "other.log", "notes.txt"}) std::ofstream(drive.workHost(name)) << "x\n";
    std::filesystem::create_directory(drive.workHost("logs.log"));
    ASSERT_EQ(cli({"set", "Extra", "Stored", "1"}).status, 0);
    const std::string program = cliProgramPath();

    const struct {
        std::vector<std::string> words;
        std::string candidates;
    } cases[] = {
        {{program, "wa"}, "watch\n"},
        {{program, "--yes", "a"}, "after\n"},
        {{program, "--threads", "4", "be"}, "before\n"},
        {{program, "--ex"}, "--exit-code\n"},
        {{program, "after", ""}, "new app\nother\n"},  // log files only: not logs.log/, not notes.txt
        {{program, "--json", "after", "o"}, "other\n"},
        {{program, "after", "x", ""}, "\n"},
        {{program, "watch", ""}, "add\nlist\nremove\n"},
        {{program, "drive", "set", "d"}, "D\n"},
        {{program, "set", "Opt"}, "Options\n"},
        {{program, "set", "Options", "Ke"}, "KeepFiles\n"},
        {{program, "set", "Options", "HiddenFolders", ""}, "enter\nskip\n"},
        {{program, "unset", "Ex"}, "Extra\n"},  // a stored section and key
        {{program, "unset", "Extra", ""}, "Stored\n"},
        {{program, "--", "--json"}, "\n"},  // after "--" no option
    };
    for (const auto& c : cases) EXPECT_EQ(complete(drive, c.words), c.candidates) << c.words[c.words.size() - 1];
}

}  // namespace
}  // namespace kavrel::test
