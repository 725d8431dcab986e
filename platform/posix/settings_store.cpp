// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store over QSettings in INI format, with an explicit file so that no
// QCoreApplication is needed and tests can point it anywhere.
#include "platform/settings_store.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace kavrel::platform {
namespace {

QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string s(const QString& q) { return q.toUtf8().toStdString(); }

// The file holds UTF-8 text: a text that is not valid UTF-8 would be stored as other text (each
// bad byte as U+FFFD), a folder of the drive map as another folder.
bool storable(const std::string& text) { return s(q(text)) == text; }

std::string statusText(QSettings::Status status, const std::string& file) {
    switch (status) {
    case QSettings::NoError: return {};
    case QSettings::AccessError: return "The settings file " + file + " cannot be written.";
    case QSettings::FormatError: return "The settings file " + file + " is damaged.";
    }
    return "The settings file " + file + " cannot be used.";
}

bool hasLetter(const QString& text) {
    for (QChar c : text)
        if (c.isLetter()) return true;
    return false;
}

// Why the file cannot serve as the store: it is no regular file (a folder, or a pipe or a device,
// whose reading could wait or go on for ever), or it cannot be read (no permission to it or to its
// folder), so that what it holds is not known. Empty when it can, and when it is missing.
std::string unusableReason(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return "The settings file " + file + " cannot be read: " + std::strerror(errno) + ".";
    }
    if (!S_ISREG(st.st_mode)) return "The settings file " + file + " is not a regular file.";
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return {};
        return "The settings file " + file + " cannot be read: " + std::strerror(errno) + ".";
    }
    ::close(fd);
    return {};
}

}  // namespace

struct SettingsStore::Impl {
    std::string file;
    std::string error;
    std::unique_ptr<QSettings> settings;
    bool unusable = false;                      // the file is no regular file: nothing is read from it or written to it
    mutable std::optional<QStringList> groups;  // the sections as stored, until the next change

    explicit Impl(const std::string& path) : file(path) {
        open();
        // A damaged file is read as far as it goes; what is missing takes its defaults.
        if (!unusable && settings->status() == QSettings::FormatError) error = statusText(QSettings::FormatError, file);
    }

    void open() {
        groups.reset();
        const std::string why = unusableReason(file);
        unusable = !why.empty();
        if (unusable) error = why;
        // An unusable file is never opened: the settings live in memory only, and no write is made.
        settings = std::make_unique<QSettings>(unusable ? QString() : q(file), QSettings::IniFormat);
    }

    // Section and key names are matched without regard to letter case, as the Windows store does:
    // a name is used as it is stored when it is stored in another case.
    QString group(const std::string& section) const {
        const QString wanted = q(section);
        if (!groups) groups = settings->childGroups();
        if (groups->contains(wanted)) return wanted;
        for (const QString& stored : *groups)
            if (stored.compare(wanted, Qt::CaseInsensitive) == 0) return stored;
        return wanted;
    }
    QStringList keysOf(const QString& group) const {
        settings->beginGroup(group);
        QStringList list = settings->childKeys();
        settings->endGroup();
        return list;
    }
    // The key as stored in group; keys holds the group's keys when the caller has them.
    QString key(const QString& group, const std::string& name, const QStringList* keys = nullptr) const {
        const QString wanted = q(name);
        if (!hasLetter(wanted) || settings->contains(group + QLatin1Char('/') + wanted)) return wanted;
        const QStringList list = keys ? *keys : keysOf(group);
        for (const QString& stored : list)
            if (stored.compare(wanted, Qt::CaseInsensitive) == 0) return stored;
        return wanted;
    }
    QString path(const std::string& section, const std::string& name) const {
        const QString g = group(section);
        return g + QLatin1Char('/') + key(g, name);
    }

    // QSettings keeps the first error it met, so a store that failed once (or read a damaged file)
    // is opened afresh before the next write; its pending changes live on in Qt's cache of the file.
    void prepareWrite() {
        groups.reset();
        if (unusable || settings->status() != QSettings::NoError) open();
    }

    bool finishWrite() {
        groups.reset();
        if (unusable) return false;
        struct stat before {};
        const bool existed = ::stat(file.c_str(), &before) == 0;
        settings->sync();
        QSettings::Status status = settings->status();
        if (status == QSettings::FormatError) {
            // The damaged file hides the write's own status: the file is written anew (a new
            // inode, renamed into place) exactly when the write succeeded.
            struct stat after {};
            const bool written = ::stat(file.c_str(), &after) == 0 &&
                                 (!existed || after.st_ino != before.st_ino || after.st_dev != before.st_dev);
            status = written ? QSettings::NoError : QSettings::AccessError;
        }
        if (status != QSettings::NoError) {
            error = statusText(QSettings::AccessError, file);
            return false;
        }
        error.clear();
        return true;
    }
};

SettingsStore::SettingsStore() : SettingsStore(defaultFile()) {}

SettingsStore::SettingsStore(const std::string& hostFile) : m_impl(std::make_unique<Impl>(hostFile)) {}

SettingsStore::~SettingsStore() = default;

const char* SettingsStore::storeName() { return "settings file"; }

std::string SettingsStore::defaultFile() {
    std::string base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        base = config;
    } else if (const char* home = std::getenv("HOME"); home && home[0]) {
        base = std::string(home) + "/.config";
    } else {
        base = "/tmp";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/Kavrel/Kavrel.conf";
}

const std::string& SettingsStore::file() const { return m_impl->file; }

std::string SettingsStore::value(const std::string& section, const std::string& key,
                                 const std::string& fallback) const {
    const QVariant v = m_impl->settings->value(m_impl->path(section, key));
    if (!v.isValid()) return fallback;
    // A hand-edited value with unquoted commas is read as a list; it stands for its text.
    if (v.typeId() == QMetaType::QStringList) return s(v.toStringList().join(QStringLiteral(", ")));
    return s(v.toString());
}

bool SettingsStore::contains(const std::string& section, const std::string& key) const {
    return m_impl->settings->contains(m_impl->path(section, key));
}

std::vector<std::string> SettingsStore::sections() const {
    std::vector<std::string> out;
    for (const QString& group : m_impl->settings->childGroups()) out.push_back(s(group));
    return out;
}

std::vector<std::string> SettingsStore::keys(const std::string& section) const {
    std::vector<std::string> out;
    for (const QString& key : m_impl->keysOf(m_impl->group(section))) out.push_back(s(key));
    return out;
}

bool SettingsStore::setValue(const std::string& section, const std::string& key, const std::string& value) {
    return setValues(section, {{key, value}});
}

bool SettingsStore::setValues(const std::string& section,
                              const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [key, value] : values) {
        if (storable(section) && storable(key) && storable(value)) continue;
        m_impl->error = "The value of " + (storable(section) && storable(key) ? section + "/" + key : "a setting") +
                        " is not UTF-8 text, which the settings file cannot hold; nothing was stored.";
        return false;
    }
    m_impl->prepareWrite();
    const QString group = m_impl->group(section);
    const QStringList keys = m_impl->keysOf(group);
    for (const auto& [key, value] : values)
        m_impl->settings->setValue(group + QLatin1Char('/') + m_impl->key(group, key, &keys), q(value));
    return m_impl->finishWrite();
}

bool SettingsStore::removeKey(const std::string& section, const std::string& key) {
    m_impl->prepareWrite();
    const QString group = m_impl->group(section);
    const QString wanted = q(key);
    for (const QString& stored : m_impl->keysOf(group))
        if (stored.compare(wanted, Qt::CaseInsensitive) == 0)
            m_impl->settings->remove(group + QLatin1Char('/') + stored);
    return m_impl->finishWrite();
}

bool SettingsStore::removeSection(const std::string& section) {
    m_impl->prepareWrite();
    const QString wanted = q(section);
    for (const QString& stored : m_impl->settings->childGroups())
        if (stored.compare(wanted, Qt::CaseInsensitive) == 0) m_impl->settings->remove(stored);
    return m_impl->finishWrite();
}

bool SettingsStore::removeAll() {
    m_impl->prepareWrite();
    m_impl->settings->clear();
    return m_impl->finishWrite();
}

void SettingsStore::reload() {
    m_impl->prepareWrite();
    if (!m_impl->unusable) m_impl->settings->sync();
}

bool SettingsStore::usable() const { return !m_impl->unusable; }

const std::string& SettingsStore::error() const { return m_impl->error; }

}  // namespace kavrel::platform
