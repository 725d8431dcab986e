// SPDX-License-Identifier: GPL-3.0-or-later
// The include/exclude files dialog beyond browsing: entries of the ignore half in the form the file
// system keeps, and the usual noise added at one press.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/noise_list.h"
#include "platform/file_system.h"
#include "ui_win32/files_dialog.h"
#include "windows_ui/window_rig.h"

namespace kavrel::test {
namespace {

using win32ui::FilesDialog;
using F = FilesDialog;

// Works the files dialog through its real controls and reads back the rows of its lists. One test
// adds the same folder under its short name and in lower case and expects the long, stored
// spelling; the other presses the noise button and compares the ignore list with what
// NoiseOnWatchedDrives() gives. The dialogs are built straight on the fixture's m_state with the
// main window as owner, so whatever an OK stores there is what the next dialog starts from.
std::vector<std::string> listed(HWND list) {
    std::vector<std::string> out;
    const int n = int(::SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) out.push_back(win32ui::ListBox(list).textAt(i));
    return out;
}

class WindowsFiles : public WindowTest {};

TEST_F(WindowsFiles, AnIgnoreEntryTakesItsLongNamesAndStoredCase) {
    dir("LevelEngage Temp/Sub");
    file("LevelEngage Temp/Setup.TMP");
    const std::wstring longPath = *platform::win::systemPath(path("LevelEngage Temp"));
    wchar_t shortName[MAX_PATH];
    const DWORD n = ::GetShortPathNameW(longPath.c_str(), shortName, MAX_PATH);
    ASSERT_GT(n, 0u);
    // On success n does not count the closing null, so the view is just the name; substr(4) cuts
    // the four-character prefix, which the paths compared below do not carry.
    const std::string shortPath = platform::win::fromWide(std::wstring_view(shortName, n)).substr(4);  // "\\?\"
    // A volume can be set to make no short names; both spellings are then the same and the first
    // two cases would prove nothing.
    ASSERT_NE(shortPath, path("LevelEngage Temp")) << "the system gave no short name";
    const std::string lowered = path("levelengage temp");

    mainWindow();
    const struct {
        std::string opened;  // as the file list shows its folder
        bool wholeFolder;
        std::string expect;
    } cases[] = {
        {shortPath, false, path("LevelEngage Temp\\Setup.TMP")},
        {shortPath, true, path("LevelEngage Temp\\")},
        {lowered, false, path("LevelEngage Temp\\Setup.TMP")},
        {lowered, true, path("LevelEngage Temp\\")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opened);
        FilesDialog files(m_state, *m_store, m_prompts);
        ASSERT_TRUE(files.build(mainWindow().hwnd()));
        ASSERT_TRUE(files.addFile(1).setPath(c.opened));
        // The field still holds the spelling it was given, so the change seen in the list comes
        // from adding.
        ASSERT_EQ(files.addFile(1).path(), c.opened);
        if (c.wholeFolder) {
            click(files.item(F::kEntireDir));
        } else {
            win32ui::ListBox(files.item(F::id(1, F::kAddFile))).select(0);
        }
        click(files.item(F::id(1, F::kAdd)));
        // Each case has a fresh dialog and none is closed with OK, so the list holds this one
        // entry.
        EXPECT_EQ(listed(files.item(F::id(1, F::kFileList))), std::vector<std::string>{c.expect});
        ::DestroyWindow(files.hwnd());
    }
}

TEST_F(WindowsFiles, AddUsualNoisePutsTheNoiseOfTheWatchedDrivesInTheIgnoreListOnce) {
    mainWindow();
    // Watched: the work drive, the current one, where the list's paths fall on this system.
    m_state.Disks = std::string(1, work());
    const NoiseEntries noise = NoiseOnWatchedDrives(m_state);
    ASSERT_FALSE(noise.entries.empty());
    std::vector<std::string> expected;
    // The list shows names as the file system keeps them, so the expected entries go through
    // storedPath() too.
    for (const std::string& entry : noise.entries) expected.push_back(platform::storedPath(entry));
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return platform::nameCaseKey(a) < platform::nameCaseKey(b);
    });

    FilesDialog files(m_state, *m_store, m_prompts);
    ASSERT_TRUE(files.build(mainWindow().hwnd()));
    ::ShowWindow(files.hwnd(), SW_SHOW);
    EXPECT_EQ(textOf(files.item(F::kNoise)), "Add usual\r\n&noise");
    Script script;
    script.always(FilesDialog::kCaption, IDOK);  // what lies on no watched drive, if any
    // The second press finds the entries already listed, so the count must stay the same.
    for (int press = 0; press < 2; ++press) {
        pressKey(files.item(F::kNoise), VK_SPACE);
        pumpFor(100);
        EXPECT_EQ(listed(files.item(F::id(1, F::kFileList))).size(), expected.size());
    }
    EXPECT_TRUE(listed(files.item(F::id(0, F::kFileList))).empty());
    // The ignore list in Kavrel's order; stored by OK only.
    std::vector<std::string> shown = listed(files.item(F::id(1, F::kFileList)));
    EXPECT_TRUE(std::is_permutation(shown.begin(), shown.end(), expected.begin(), expected.end()));
    EXPECT_TRUE(m_state.IgnoreFolders.empty());
    click(files.item(F::kOk));
    EXPECT_EQ(m_state.IgnoreFolders.size() + m_state.IgnoreFiles.size(), expected.size());
    // One message for each press when something was left out, none otherwise.
    EXPECT_EQ(script.seen.size(), noise.leftOut.empty() ? 0u : 2u);

    // Nothing of it on the watched drives: nothing added, and that is said with the paths.
    m_state.Disks = std::string(1, drive());
    // The OK above stored the first dialog's entries; left in, they would fill the second dialog's
    // list.
    m_state.IgnoreFolders.clear();
    m_state.IgnoreFiles.clear();
    FilesDialog other(m_state, *m_store, m_prompts);
    ASSERT_TRUE(other.build(mainWindow().hwnd()));
    Script said;
    said.answer(FilesDialog::kCaption, IDOK);
    click(other.item(F::kNoise));
    EXPECT_TRUE(said.done());
    EXPECT_TRUE(listed(other.item(F::id(1, F::kFileList))).empty());
    ASSERT_EQ(said.seen.size(), 1u);
    // rfind from position 0 can match only at the start, so further text may follow.
    EXPECT_EQ(said.seen[0].text.rfind("Left out of the noise list, on no watched drive: /tmp/ /var/tmp/", 0), 0u)
        << said.seen[0].text;
    ::DestroyWindow(other.hwnd());
}

}  // namespace
}  // namespace kavrel::test
