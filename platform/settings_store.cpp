// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store over QSettings in INI format, with an explicit file so that no
// QCoreApplication is needed and tests can point it anywhere.
#include "platform/settings_store.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <sys/stat.h>

#include <cstdlib>

namespace kavrel::platform {
namespace {

QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string s(const QString& q) { return q.toUtf8().toStdString(); }

QString fullKey(const std::string& section, const std::string& key) { return q(section) + QLatin1Char('/') + q(key); }

std::string statusText(QSettings::Status status, const std::string& file) {
    switch (status) {
    case QSettings::NoError: return {};
    case QSettings::AccessError: return "The settings file " + file + " cannot be written.";
    case QSettings::FormatError: return "The settings file " + file + " is damaged.";
    }
    return "The settings file " + file + " cannot be used.";
}

}  // namespace

struct SettingsStore::Impl {
    std::string file;
    std::string error;
    std::unique_ptr<QSettings> settings;

    explicit Impl(const std::string& path) : file(path) {
        open();
        // A damaged file is read as far as it goes; what is missing takes its defaults.
        if (settings->status() == QSettings::FormatError) error = statusText(QSettings::FormatError, file);
    }

    void open() { settings = std::make_unique<QSettings>(q(file), QSettings::IniFormat); }

    // QSettings keeps the first error it met, so a store that failed once (or read a damaged file)
    // is opened afresh before the next write; its pending changes live on in Qt's cache of the file.
    void prepareWrite() {
        if (settings->status() != QSettings::NoError) open();
    }

    bool finishWrite() {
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
    const QVariant v = m_impl->settings->value(fullKey(section, key));
    if (!v.isValid()) return fallback;
    // A hand-edited value with unquoted commas is read as a list; it stands for its text.
    if (v.typeId() == QMetaType::QStringList) return s(v.toStringList().join(QStringLiteral(", ")));
    return s(v.toString());
}

bool SettingsStore::contains(const std::string& section, const std::string& key) const {
    return m_impl->settings->contains(fullKey(section, key));
}

std::vector<std::string> SettingsStore::sections() const {
    std::vector<std::string> out;
    for (const QString& group : m_impl->settings->childGroups()) out.push_back(s(group));
    return out;
}

std::vector<std::string> SettingsStore::keys(const std::string& section) const {
    QSettings& settings = *m_impl->settings;
    settings.beginGroup(q(section));
    const QStringList list = settings.childKeys();
    settings.endGroup();
    std::vector<std::string> out;
    for (const QString& key : list) out.push_back(s(key));
    return out;
}

bool SettingsStore::setValue(const std::string& section, const std::string& key, const std::string& value) {
    m_impl->prepareWrite();
    m_impl->settings->setValue(fullKey(section, key), q(value));
    return m_impl->finishWrite();
}

bool SettingsStore::setValues(const std::string& section,
                              const std::vector<std::pair<std::string, std::string>>& values) {
    m_impl->prepareWrite();
    for (const auto& [key, value] : values) m_impl->settings->setValue(fullKey(section, key), q(value));
    return m_impl->finishWrite();
}

bool SettingsStore::removeKey(const std::string& section, const std::string& key) {
    m_impl->prepareWrite();
    m_impl->settings->remove(fullKey(section, key));
    return m_impl->finishWrite();
}

bool SettingsStore::removeSection(const std::string& section) {
    m_impl->prepareWrite();
    m_impl->settings->remove(q(section));
    return m_impl->finishWrite();
}

bool SettingsStore::removeAll() {
    m_impl->prepareWrite();
    m_impl->settings->clear();
    return m_impl->finishWrite();
}

void SettingsStore::reload() {
    m_impl->prepareWrite();
    m_impl->settings->sync();
}

const std::string& SettingsStore::error() const { return m_impl->error; }

}  // namespace kavrel::platform
