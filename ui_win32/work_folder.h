// SPDX-License-Identifier: GPL-3.0-or-later
// The folder kavrel.exe works in. Like kavrel-cli.exe it works in the folder it is started in, but
// a start from Explorer (the program's own folder, perhaps under Program Files), from the Start
// menu's search (the Windows folder) or in a folder that is gone gives it no place for the user's
// disk images and logs: it then works in "Kavrel" in the user's Documents, made on the first such
// start.
#pragma once

#include <string>

namespace kavrel::win32ui {

// Where the program was started, in Windows form.
struct StartPlace {
    std::string current;  // the folder started in; empty when it no longer exists
    std::string program;  // the folder that holds the program
    std::string windows;  // the Windows folder
};

// The start of this process as the system gives it.
StartPlace startPlace();

// The user's Documents folder; empty when the system names none.
std::string documentsFolder();

// True when the folder started in is one to keep the user's files in: it exists, and it is neither
// the program's folder nor the Windows folder or a folder below it (names compared as the file
// system compares them, a short name as the long one it stands for).
bool keepsStartFolder(const StartPlace& start);

// The working folder kept where documents is: documents + "\Kavrel".
std::string userWorkFolder(const std::string& documents);

// Makes the folder to work in current: the one started in when keepsStartFolder(), else
// userWorkFolder(documents), made when it is missing (it inherits the access of the user's
// Documents). What is to be said: empty when all went well, else why that folder could not be made
// or entered and where the tool works instead.
std::string enterWorkFolder(const StartPlace& start, const std::string& documents);

}  // namespace kavrel::win32ui
