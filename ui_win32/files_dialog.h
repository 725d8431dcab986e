// SPDX-License-Identifier: GPL-3.0-or-later
// The include/exclude files dialog "Include/exclude files": the watched text files (half 0) and
// the ignored folders and files (half 1), each chosen by browsing drives, folders and files, and
// the usual noise added to the ignored ones at one press.
#pragma once

#include "core/interfaces.h"
#include "ui_win32/controls.h"
#include "ui_win32/window.h"

namespace kavrel {
struct AppState;
namespace platform {
class SettingsStore;
}
}  // namespace kavrel

namespace kavrel::win32ui {

// Loaded from the state when it is built. OK replaces the three file lists in the state and the
// store (IDOK); Cancel, Esc and the close box store nothing (IDCANCEL). No default button.
class FilesDialog : public Window {
public:
    static constexpr const char* kCaption = "Include/exclude files";
    // The controls of half i are kHalf + 100 * i + one of these.
    static constexpr int kHalf = 2000;
    enum Part { kFrame = 0, kAddDrive, kAddDir, kAddFile, kAdd, kRemove, kFileList };
    static constexpr int kEntireDir = 2110;
    static constexpr int kOk = 2200;
    static constexpr int kNoise = 2201;
    static constexpr int kCancel = IDCANCEL;
    static constexpr int id(int half, Part part) { return kHalf + 100 * half + part; }

    FilesDialog(AppState& state, platform::SettingsStore& store, UserPrompts& prompts)
        : m_state(state), m_store(store), m_prompts(prompts) {}
    bool build(HWND owner);

    DriveCombo& addDrive(int half) { return m_halves[half].drive; }
    FolderListBox& addDir(int half) { return m_halves[half].dir; }
    FileListBox& addFile(int half) { return m_halves[half].file; }
    ListBox& fileList(int half) { return m_halves[half].list; }

    // The handlers, as the controls' events run them, for half 0 or 1.
    void driveChange(int half);
    void add(int half);
    void remove(int half);
    void addNoise();
    void ok();

protected:
    using Window::add;
    void command(int id, int code, HWND control) override;
    void listKey(HWND list, int keyCode) override;
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    HWND firstFocus() const override { return item(id(0, kAddDrive)); }

private:
    struct Half {
        DriveCombo drive;
        FolderListBox dir;
        FileListBox file;
        ListBox list;
    };
    void buildHalf(int half, const wchar_t* caption, Frame frame);
    void load();

    AppState& m_state;
    platform::SettingsStore& m_store;
    UserPrompts& m_prompts;
    Half m_halves[2];
};

}  // namespace kavrel::win32ui
