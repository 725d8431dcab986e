// SPDX-License-Identifier: GPL-3.0-or-later
// The drives of the Windows tests: the letter that the test runner bound to an empty temporary
// folder (KAVREL_TEST_DRIVE, listed by the scans) and one for the work folder (KAVREL_TEST_WORK),
// both emptied before each test, built one entry per call. Paths are relative, with '/' or '\'.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/windows/wide.h"

namespace kavrel::test {

// A program of the build: a name beside the test program, or "..\\" + name for one above it.
std::string programBesideTests(const std::string& name);

// True when the tests run under wine rather than on Windows.
bool underWine();

class WinDriveTest : public ::testing::Test {
public:
    static std::string read(const std::string& windowsPath);
    static bool exists(const std::string& windowsPath);
    // Empties a folder (attributes cleared first, so that read-only entries go too).
    static void clearFolder(const std::wstring& folder);
    // Under wine: removes an entry by the host's rm, as a program of the host would (one that
    // Windows itself would not let go, such as a process's current folder). False elsewhere, or
    // when it is still there.
    static bool removeByHost(const std::string& windowsPath);

protected:
    void SetUp() override;
    void TearDown() override;

    // The scanned drive ('K') and the work drive ('W').
    char drive() const { return m_drive; }
    char work() const { return m_work; }
    // "K:\" + relative (backslashes).
    std::string path(const std::string& relative, char letter = 0) const;

    void dir(const std::string& relative, char letter = 0) const;
    void file(const std::string& relative, const std::string& content = "", char letter = 0) const;
    // Adds attribute bits (FILE_ATTRIBUTE_HIDDEN, ...) to an entry.
    void addAttributes(const std::string& relative, DWORD bits, char letter = 0) const;
    // Sets the last-write time, in seconds since 1970 (UTC).
    void setTime(const std::string& relative, long long epochSeconds, char letter = 0) const;
    // Makes a symbolic link to a folder beside it (target: a name in the link's folder): under
    // wine a link of the host's file system, which wine shows as a reparse point; on Windows one
    // made by CreateSymbolicLinkW. False when the system refused (no right to make links).
    bool folderLink(const std::string& relative, const std::string& target) const;
    // The same, to a file.
    bool fileLink(const std::string& relative, const std::string& target) const;

private:
    bool link(const std::string& relative, const std::string& target, DWORD flags) const;

    char m_drive = 0;
    char m_work = 0;
    std::wstring m_oldCurrent;
};

}  // namespace kavrel::test
