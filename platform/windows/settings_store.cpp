// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store in the current user's registry: the application is the key
// HKEY_CURRENT_USER\Software\Kavrel, a section is a subkey of it, a key is a string value
// (REG_SZ) of the section's subkey; one stored by hand as REG_EXPAND_SZ is read expanded. The
// registry writes every change to its hive itself; each write is flushed before it returns.
#include "platform/settings_store.h"

#include <cstring>

#include "platform/ascii.h"
#include "platform/windows/wide.h"

namespace kavrel::platform {
namespace {

// The root that names carry for display. The registry calls get the predefined handle
// HKEY_CURRENT_USER instead, so this prefix has to come off a name before it can serve as a subkey
// path.
constexpr std::string_view kUserRoot = "HKEY_CURRENT_USER\\";
constexpr const char* kApplicationKey = "Software\\Kavrel";

// Subkey of HKEY_CURRENT_USER that a store's name stands for ("HKEY_CURRENT_USER\Software\X" or
// "Software\X").
std::wstring subkeyOf(std::string_view name) {
    // The length test keeps the loop inside the name. Letter case is ignored for ASCII, so
    // "hkey_current_user\Software\X" and "Software\X" both give the subkey "Software\X"; a name
    // without the prefix passes unchanged.
    if (name.size() >= kUserRoot.size()) {
        bool same = true;
        for (std::size_t i = 0; i < kUserRoot.size() && same; ++i)
            same = lowerAscii(name[i]) == lowerAscii(kUserRoot[i]);
        if (same) name.remove_prefix(kUserRoot.size());
    }
    return win::toWide(name);
}

// Sole owner of one registry handle, closed when it goes out of scope. That is what lets the
// methods below return early from any step; copying is deleted because two owners would close the
// same handle twice.
class Key {
public:
    Key() = default;
    ~Key() {
        if (m_key) ::RegCloseKey(m_key);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Meant for a Key that holds nothing yet: a handle already in it would be overwritten without
    // being closed.
    HKEY* out() { return &m_key; }
    HKEY get() const { return m_key; }
    explicit operator bool() const { return m_key != nullptr; }

private:
    HKEY m_key = nullptr;
};

// A value stored as REG_EXPAND_SZ with its %NAME% references to environment variables replaced, as
// the system reads such values ("%ProgramFiles%\\Editor\\edit.exe"); a name that is not set stays as
// it is. The text as stored when the system cannot expand it.
std::wstring expanded(const std::wstring& text) {
    std::wstring out(text.size() + 1, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD n = ::ExpandEnvironmentStringsW(text.c_str(), out.data(), static_cast<DWORD>(out.size()));
        if (n == 0) return text;
        if (n <= out.size()) {
            out.resize(n - 1);  // n counts the terminating zero
            return out;
        }
        out.assign(n, L'\0');
    }
    return text;
}

// Registry functions return their error code instead of setting the thread's last error, so the
// status itself has to be carried to this point.
std::string reasonOf(LSTATUS status) { return win::errorText(static_cast<DWORD>(status)); }

}  // namespace

struct SettingsStore::Impl {
    std::string name;     // as file() gives it
    std::wstring subkey;  // under HKEY_CURRENT_USER
    // Belongs to the latest change: fail() fills it and done() empties it. The reading methods
    // leave it alone.
    std::string error;

    bool openApplication(Key& key, REGSAM access) const {
        return ::RegOpenKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, access, key.out()) == ERROR_SUCCESS;
    }

    // The section name is joined into the path as it stands, so a backslash in it would lead to a
    // deeper key, while sections() lists direct subkeys only.
    bool openSection(Key& key, const std::string& section, REGSAM access) const {
        const std::wstring path = subkey + L"\\" + win::toWide(section);
        return ::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, access, key.out()) == ERROR_SUCCESS;
    }

    // Returns false so that a caller can report and leave in one statement. The word in "what"
    // completes the sentence, as in "cannot be written".
    bool fail(const std::string& what, LSTATUS status) {
        error = "The settings in " + name + " cannot be " + what + ": " + reasonOf(status);
        return false;
    }

    bool done() {
        error.clear();
        return true;
    }

    // Writes the pairs in order into one section, then flushes once. There is no rollback: if the
    // third value fails, the first two stay in the registry. With a name given twice the later
    // pair wins, and an empty list still creates the section.
    bool write(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values) {
        Key key;
        const std::wstring path = subkey + L"\\" + win::toWide(section);
        // Opens the section's key or creates it, together with missing keys above it, so the first
        // write needs no setup and a write after removeAll() works too.
        LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                           key.out(), nullptr);
        if (status != ERROR_SUCCESS) return fail("written", status);
        for (const auto& [k, v] : values) {
            const std::wstring name = win::toWide(k);
            const std::wstring text = win::toWide(v);
            // The size of a REG_SZ value is counted in bytes and includes the terminating null:
            // "ab" is passed as (2 + 1) * 2 = 6 bytes.
            status = ::RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                      static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
            if (status != ERROR_SUCCESS) return fail("written", status);
        }
        status = ::RegFlushKey(key.get());
        if (status != ERROR_SUCCESS) return fail("written", status);
        return done();
    }
};

SettingsStore::SettingsStore() : SettingsStore(defaultFile()) {}

SettingsStore::SettingsStore(const std::string& hostFile) : m_impl(std::make_unique<Impl>()) {
    m_impl->subkey = subkeyOf(hostFile);
    // Built from the stripped subkey, not from the argument, so file() gives the same full form
    // whether or not the caller wrote the root. The subkey must therefore be set first.
    m_impl->name = std::string(kUserRoot) + win::fromWide(m_impl->subkey);
}

SettingsStore::~SettingsStore() = default;

std::string SettingsStore::defaultFile() { return std::string(kUserRoot) + kApplicationKey; }

const std::string& SettingsStore::file() const { return m_impl->name; }

const char* SettingsStore::storeName() { return "Windows Registry"; }

std::string SettingsStore::value(const std::string& section, const std::string& key,
                                 const std::string& fallback) const {
    Key k;
    if (!m_impl->openSection(k, section, KEY_QUERY_VALUE)) return fallback;
    const std::wstring name = win::toWide(key);
    DWORD type = 0, size = 0;
    if (::RegQueryValueExW(k.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return fallback;
    std::wstring data((size + sizeof(wchar_t) - 1) / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    if (::RegQueryValueExW(k.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got) !=
        ERROR_SUCCESS)
        return fallback;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        data.resize(got / sizeof(wchar_t));
        while (!data.empty() && data.back() == L'\0') data.pop_back();
        return win::fromWide(type == REG_EXPAND_SZ ? expanded(data) : data);
    }
    // A number entered by hand in the registry stands for its decimal text.
    case REG_DWORD: {
        DWORD number = 0;
        std::memcpy(&number, data.data(), sizeof number);
        return std::to_string(number);
    }
    case REG_QWORD: {
        unsigned long long number = 0;
        std::memcpy(&number, data.data(), sizeof number);
        return std::to_string(number);
    }
    default: return fallback;  // a value of another type cannot stand for a setting
    }
}

// Looks for the name only, whatever the type, so it can be true for a value that value() answers
// with the fallback.
bool SettingsStore::contains(const std::string& section, const std::string& key) const {
    Key k;
    if (!m_impl->openSection(k, section, KEY_QUERY_VALUE)) return false;
    return ::RegQueryValueExW(k.get(), win::toWide(key).c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::vector<std::string> SettingsStore::sections() const {
    std::vector<std::string> out;
    Key k;
    if (!m_impl->openApplication(k, KEY_ENUMERATE_SUB_KEYS)) return out;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        // Goes in as the room in the buffer, null included, and comes out as the name's length
        // without it, so it must be set again on each round. Key names have at most 255
        // characters.
        DWORD length = 256;
        const LSTATUS status = ::RegEnumKeyExW(k.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status == ERROR_SUCCESS) out.push_back(win::fromWide(std::wstring_view(name, length)));
    }
    return out;
}

std::vector<std::string> SettingsStore::keys(const std::string& section) const {
    std::vector<std::string> out;
    Key k;
    if (!m_impl->openSection(k, section, KEY_QUERY_VALUE)) return out;
    std::wstring name(16384, L'\0');  // the longest value name the registry allows
    for (DWORD i = 0;; ++i) {
        // Reset on each round for the same reason as in sections(); the call overwrites it with
        // the length of the name found.
        DWORD length = static_cast<DWORD>(name.size());
        const LSTATUS status = ::RegEnumValueW(k.get(), i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        // The unnamed default value of the section's key is no setting.
        if (status == ERROR_SUCCESS && length > 0) out.push_back(win::fromWide(std::wstring_view(name.data(), length)));
    }
    return out;
}

bool SettingsStore::setValue(const std::string& section, const std::string& key, const std::string& value) {
    return m_impl->write(section, {{key, value}});
}

bool SettingsStore::setValues(const std::string& section,
                              const std::vector<std::pair<std::string, std::string>>& values) {
    return m_impl->write(section, values);
}

// Removing what is not there succeeds. The section's key stays even when its last value goes, so
// sections() still lists it.
bool SettingsStore::removeKey(const std::string& section, const std::string& key) {
    Key k;
    if (!m_impl->openSection(k, section, KEY_SET_VALUE)) return m_impl->done();
    const LSTATUS status = ::RegDeleteValueW(k.get(), win::toWide(key).c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return m_impl->fail("changed", status);
    ::RegFlushKey(k.get());
    return m_impl->done();
}

bool SettingsStore::removeSection(const std::string& section) {
    Key k;
    if (!m_impl->openApplication(k, KEY_ALL_ACCESS)) return m_impl->done();
    const std::wstring name = win::toWide(section);
    LSTATUS status = ::RegDeleteTreeW(k.get(), name.c_str());
    // A key that still has subkeys cannot be deleted by this call, so the tree is emptied first.
    // ERROR_FILE_NOT_FOUND from either call means the key is already gone and counts as success
    // below.
    if (status == ERROR_SUCCESS) status = ::RegDeleteKeyW(k.get(), name.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return m_impl->fail("changed", status);
    ::RegFlushKey(k.get());
    return m_impl->done();
}

bool SettingsStore::removeAll() {
    LSTATUS status = ::RegDeleteTreeW(HKEY_CURRENT_USER, m_impl->subkey.c_str());
    if (status == ERROR_SUCCESS) status = ::RegDeleteKeyW(HKEY_CURRENT_USER, m_impl->subkey.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return m_impl->fail("removed", status);
    ::RegFlushKey(HKEY_CURRENT_USER);
    // The object remains usable: reads give fallbacks until the next write creates the keys again.
    return m_impl->done();
}

// Nothing to do, since no value is cached: each read opens the registry afresh.
void SettingsStore::reload() {}

// The registry is always there to read: no file of the user can stand in its place.
bool SettingsStore::usable() const { return true; }

const std::string& SettingsStore::error() const { return m_impl->error; }

}  // namespace kavrel::platform
