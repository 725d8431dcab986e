// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store in the current user's registry.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/app_state.h"
#include "platform/settings_store.h"
#include "platform/windows/wide.h"

namespace kavrel::platform {
namespace {

class RegistryStore : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_key = std::string("Software\\KavrelTest\\") + info->name();
        // Removed here as well as in TearDown: a run that was killed midway leaves its key behind,
        // and the next one would find those values instead of defaults.
        EXPECT_TRUE(SettingsStore(m_key).removeAll());
    }
    void TearDown() override { EXPECT_TRUE(SettingsStore(m_key).removeAll()); }

    // The raw registry value, as another program would read it.
    std::wstring raw(const std::string& section, const std::string& key) const {
        wchar_t buffer[512];
        DWORD size = sizeof buffer;
        const std::wstring path = win::toWide(m_key + "\\" + section);
        // RRF_RT_REG_SZ admits only plain strings, so a matching result proves the type as well as
        // the text. A value of another type, or one too long for the 1024 bytes of the buffer,
        // gives the same <absent> as none at all.
        if (::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), win::toWide(key).c_str(), RRF_RT_REG_SZ, nullptr, buffer,
                           &size) != ERROR_SUCCESS)
            return L"<absent>";
        return buffer;
    }

    std::string m_key;
};

TEST_F(RegistryStore, TheUsersStoreIsTheKeyKavrelOfTheSoftwareKey) {
    EXPECT_EQ(SettingsStore::defaultFile(), "HKEY_CURRENT_USER\\Software\\Kavrel");
    EXPECT_EQ(SettingsStore().file(), "HKEY_CURRENT_USER\\Software\\Kavrel");
    EXPECT_EQ(SettingsStore(m_key).file(), "HKEY_CURRENT_USER\\" + m_key);
}

TEST_F(RegistryStore, SectionsAreSubkeysAndKeysAreStringValues) {
    SettingsStore store(m_key);
    EXPECT_EQ(store.value("Options", "Disks", "C"), "C");
    EXPECT_FALSE(store.contains("Options", "Disks"));
    ASSERT_TRUE(store.setValue("Options", "Disks", "CD")) << store.error();
    ASSERT_TRUE(
        store.setValues("ScanFiles", {{"Items", "2"}, {"1", "C:\\AUTOEXEC.BAT"}, {"2", "K:\\\xF0\x9F\x98\x80.ini"}}));
    EXPECT_EQ(raw("Options", "Disks"), L"CD");
    EXPECT_EQ(raw("ScanFiles", "2"), L"K:\\\xD83D\xDE00.ini");
    // A fresh store on the same key, so the value has to come from the registry and not from
    // anything the first object holds.
    EXPECT_EQ(SettingsStore(m_key).value("ScanFiles", "1"), "C:\\AUTOEXEC.BAT");
    std::vector<std::string> sections = store.sections();
    std::sort(sections.begin(), sections.end());
    EXPECT_EQ(sections, (std::vector<std::string>{"Options", "ScanFiles"}));
    std::vector<std::string> keys = store.keys("ScanFiles");
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"1", "2", "Items"}));
}

TEST_F(RegistryStore, NamesMatchWithoutRegardToCaseAsTheRegistryDoes) {
    SettingsStore store(m_key);
    ASSERT_TRUE(store.setValue("Options", "KeepFiles", "0"));
    EXPECT_EQ(store.value("OPTIONS", "keepfiles"), "0");
    ASSERT_TRUE(store.setValue("options", "KEEPFILES", "1"));
    // The second write hit the existing value: one name is left, in the spelling of the first
    // write, with the new text.
    EXPECT_EQ(store.keys("Options"), std::vector<std::string>{"KeepFiles"});
    EXPECT_EQ(store.value("Options", "KeepFiles"), "1");
}

TEST_F(RegistryStore, AnUnpairedSurrogateInAValueRoundTrips) {
    SettingsStore store(m_key);
    // The literal is split after \xD800 because a hex escape takes every hex digit that follows,
    // and b is one.
    const std::string path = win::fromWide(
        L"K:\\a\xD800"
        L"b.txt");
    // path holds the lone unit D800 as three escape characters, one for each of ED A0 80; the
    // store has to turn them back into the single unit.
    ASSERT_TRUE(store.setValue("IgnoreFiles", "1", path));
    EXPECT_EQ(raw("IgnoreFiles", "1"), std::wstring(L"K:\\a\xD800"
                                                    L"b.txt"));
    EXPECT_EQ(store.value("IgnoreFiles", "1"), path);
}

TEST_F(RegistryStore, RemovesKeysSectionsAndTheWholeApplication) {
    SettingsStore store(m_key);
    ASSERT_TRUE(store.setValues("Options", {{"Disks", "C"}, {"Editor", "notepad"}}));
    ASSERT_TRUE(store.setValue("IgnoreFolders", "Items", "0"));
    ASSERT_TRUE(store.removeKey("Options", "Editor"));
    EXPECT_FALSE(store.contains("Options", "Editor"));
    EXPECT_TRUE(store.contains("Options", "Disks"));
    ASSERT_TRUE(store.removeSection("IgnoreFolders"));
    EXPECT_EQ(store.sections(), std::vector<std::string>{"Options"});
    // Removing what is not there is no failure.
    EXPECT_TRUE(store.removeSection("IgnoreFolders"));
    EXPECT_TRUE(store.removeKey("Nothing", "Here"));
    ASSERT_TRUE(store.removeAll());
    EXPECT_TRUE(store.sections().empty());
    HKEY key = nullptr;
    // An empty list of sections could also come from a key that is still there, so the key itself
    // is looked for.
    EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, win::toWide(m_key).c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // SetUp and TearDown rely on this: they remove a key that may not exist.
    EXPECT_TRUE(store.removeAll());
}

TEST_F(RegistryStore, ANumberEnteredByHandStandsForItsText) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, win::toWide(m_key + "\\Options").c_str(), 0, nullptr, 0,
                                KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD zero = 0;
    ::RegSetValueExW(key, L"KeepFiles", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
    const BYTE bytes[] = {1, 2, 3};
    ::RegSetValueExW(key, L"Disks", 0, REG_BINARY, bytes, sizeof bytes);
    ::RegCloseKey(key);
    SettingsStore store(m_key);
    // The default passed is 1, so the 0 can only come from the DWORD.
    EXPECT_EQ(store.value("Options", "KeepFiles", "1"), "0");
    EXPECT_EQ(store.value("Options", "Disks", "C"), "C");  // no text at all: the default
    AppState state;
    LoadAppState(state, store);
    EXPECT_EQ(state.KeepFiles, 0);
    EXPECT_EQ(state.Disks, "C");
}

// A value entered by hand as REG_EXPAND_SZ (as an installer writes paths) is read as the system reads
// it: its %NAME% references expanded; REG_SZ text stays as it is.
TEST_F(RegistryStore, AnExpandableStringIsReadExpanded) {
    SettingsStore store(m_key);
    ASSERT_TRUE(store.setValue("Options", "Editor", "%SystemRoot%\\notepad.exe")) << store.error();
    EXPECT_EQ(store.value("Options", "Editor", ""), "%SystemRoot%\\notepad.exe");
    const std::wstring section = win::toWide(m_key + "\\Options");
    // Expansion leaves a reference to an unset variable as it stands, so the second one must come
    // through unchanged.
    const std::wstring text = L"%SystemRoot%\\notepad.exe %KAVREL_NOT_SET_ANYWHERE%";
    // This replaces the REG_SZ value written above, type included. The size is in bytes and counts
    // the closing null.
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, section.c_str(), L"Editor", REG_EXPAND_SZ, text.c_str(),
                                static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    wchar_t root[MAX_PATH];
    const DWORD n = ::GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(store.value("Options", "Editor", ""),
              win::fromWide(std::wstring_view(root, n)) + "\\notepad.exe %KAVREL_NOT_SET_ANYWHERE%");
    AppState state;
    LoadAppState(state, store);
    EXPECT_EQ(state.Editor, win::fromWide(std::wstring_view(root, n)) + "\\notepad.exe %KAVREL_NOT_SET_ANYWHERE%");
}

TEST_F(RegistryStore, AFirstStartHasTheDefaultsAndNotepadAsEditor) {
    AppState state;
    LoadAppState(state, SettingsStore(m_key));
    EXPECT_EQ(state.Editor, "notepad");
    EXPECT_EQ(state.RunDrive, "A:");
    EXPECT_EQ(state.Disks, "C");
    EXPECT_EQ(state.KeepFiles, 1);
    EXPECT_TRUE(state.ScanFiles.empty());
}

}  // namespace
}  // namespace kavrel::platform
