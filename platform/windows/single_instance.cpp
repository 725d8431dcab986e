// SPDX-License-Identifier: GPL-3.0-or-later
// One instance per user session through a named mutex; one operation per folder through a named
// object that carries the folder's volume and file ID. The system removes both with the last
// handle, so with the process, however it ends.
#include "platform/single_instance.h"

#include <cstdio>

#include "platform/windows/wide.h"

namespace kavrel::platform {
namespace {

// Creates the named object; false (and nothing held) when it was there already.
bool createOnly(const std::wstring& name, std::intptr_t& held) {
    HANDLE h = ::CreateMutexW(nullptr, FALSE, name.c_str());
    if (!h) return true;  // no telling: go ahead
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(h);
        return false;
    }
    held = reinterpret_cast<std::intptr_t>(h);
    return true;
}

void release(std::intptr_t held) {
    if (held != -1) ::CloseHandle(reinterpret_cast<HANDLE>(held));
}

}  // namespace

SingleInstance::SingleInstance(std::string lockName) : m_path("Local\\Kavrel-" + lockName) {}

SingleInstance::~SingleInstance() { release(m_lock); }

std::string SingleInstance::peerName() const {
    // "Local\Kavrel-kavrel": the pipe "Kavrel-kavrel-<session>" of this session.
    DWORD session = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    const std::size_t slash = m_path.find('\\');
    return m_path.substr(slash == std::string::npos ? 0 : slash + 1) + "-" + std::to_string(session);
}

bool SingleInstance::acquire() {
    if (m_lock != -1) return true;
    return createOnly(win::toWide(m_path), m_lock);
}

FolderLock::FolderLock(std::string_view windowsFolder) {
    const auto system = win::systemPath(windowsFolder);
    if (!system) return;
    win::Handle folder(::CreateFileW(system->c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const auto identity = folder.valid() ? win::identityOf(folder.get()) : std::nullopt;
    if (!identity) return;
    // Every path to the folder (another drive letter, a junction) names the same object.
    wchar_t name[96];
    std::swprintf(name, 96, L"Local\\Kavrel-folder-%016llx-%016llx", static_cast<unsigned long long>(identity->device),
                  static_cast<unsigned long long>(identity->inode));
    m_busy = !createOnly(name, m_lock);
}

FolderLock::~FolderLock() { release(m_lock); }

}  // namespace kavrel::platform
