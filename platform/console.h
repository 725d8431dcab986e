// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal (console) a command-line program runs in: stop requests, whether a stream is a
// terminal and how wide it is, the columns a character takes, lines typed by the user, and the
// program's arguments as UTF-8.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kavrel::platform {

// Notes stop requests from now on instead of ending the program: SIGINT, SIGTERM and SIGHUP on
// Linux (a signal that the caller ignores stays ignored), Ctrl-C and Ctrl-Break on Windows. A
// request does not restart what it interrupts: a line being read is given up.
void catchStopRequests();
// The stop requests as the usage text names them ("Ctrl-C, SIGTERM, SIGHUP").
const char* stopRequestNames();
// The request received (the number of its signal: SIGINT for Ctrl-C, SIGBREAK for Ctrl-Break), 0
// when none.
int stopRequest();
// Ends the program as the request would have ended it, had it not been caught.
[[noreturn]] void endByStopRequest();

// Makes the program's output reach the terminal as UTF-8 and its character widths known.
void prepareConsole();
bool isTerminal(std::FILE* stream);
bool inputIsTerminal();
// Columns of the terminal that stream writes to; 80 when it cannot be told.
int terminalColumns(std::FILE* stream);
// Columns that a character takes on a terminal (0, 1 or 2); 1 for one that cannot be told.
int characterColumns(char32_t character);
// One line from standard input, without its line end, as UTF-8. False at the end of the input or
// when a stop request cut it off.
[[nodiscard]] bool readInputLine(std::string& line);

// Whether the program is alone on a console made for it: on Windows, started from Explorer rather
// than from a command prompt, so that the console's window goes as soon as the program ends. False
// on Linux.
bool consoleMadeForProgram();
// Waits for a key pressed on the console; returns at once when there is none to read.
void waitForKey();

// The program's arguments (without the program's name) as UTF-8.
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace kavrel::platform
