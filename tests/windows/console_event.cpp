// SPDX-License-Identifier: GPL-3.0-or-later
// A helper of the console tests: delivers a console event to every running process of a program, as
// the console does when its window is closed: a thread of the process runs the system's control
// routine with the event. Usage: kavrel_test_console_event EVENT PROGRAM (2: the window closed).
#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

#include <cwchar>
#include <string>

int main() {
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!argv || count != 3) return 2;
    const DWORD event = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
    const std::wstring program = argv[2];
    // The system's libraries stand at one address in every process.
    const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
    if (!routine) return 3;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 3;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    int delivered = 0;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        if (::_wcsicmp(entry.szExeFile, program.c_str()) != 0) continue;
        HANDLE process = ::OpenProcess(PROCESS_ALL_ACCESS, FALSE, entry.th32ProcessID);
        if (!process) continue;
        HANDLE thread = ::CreateRemoteThread(process, nullptr, 0, routine,
                                             reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
        if (thread) {
            ++delivered;
            ::CloseHandle(thread);
        }
        ::CloseHandle(process);
    }
    ::CloseHandle(snapshot);
    ::LocalFree(argv);
    return delivered ? 0 : 1;
}
