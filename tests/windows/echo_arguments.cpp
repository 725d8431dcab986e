// SPDX-License-Identifier: GPL-3.0-or-later
// A helper of the process tests: writes its arguments after the first, one per line as UTF-8, into
// the file that the first names (started.txt in its current folder when it has no arguments), and
// its current folder as the last line. It ends with the exit status KAVREL_TEST_EXIT_STATUS gives,
// when that is set, once the file is written.
#include <windows.h>

#include <shellapi.h>

#include <string>

int main() {
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!argv) return 2;
    const std::wstring target = count >= 2 ? argv[1] : L"started.txt";
    std::wstring text;
    for (int i = 2; i < count; ++i) text += std::wstring(argv[i]) + L"\n";
    wchar_t folder[MAX_PATH];
    const DWORD n = ::GetCurrentDirectoryW(MAX_PATH, folder);
    text += std::wstring(folder, n < MAX_PATH ? n : 0) + L"\n";
    const int bytes =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), bytes, nullptr, nullptr);
    // Written under another name and renamed, so that the test never reads half a file.
    const std::wstring temp = target + L".part";
    HANDLE h = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    ::WriteFile(h, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    ::CloseHandle(h);
    if (!::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 1;
    wchar_t status[16];
    const DWORD length = ::GetEnvironmentVariableW(L"KAVREL_TEST_EXIT_STATUS", status, 16);
    return length > 0 && length < 16 ? _wtoi(status) : 0;
}
