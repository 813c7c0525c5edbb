#pragma once

#include "settings/inifile.h"

#include <QString>

namespace wavelo::settings {

// The one settings file of a run, and the only holder of its path. It keeps no values: a read
// looks at the file as it is now, and each write changes its one key in the file as it is on
// disk at that moment, atomically, so that what another program or the user changed meanwhile
// survives.
class SettingsStore {
public:
    explicit SettingsStore(QString path) : m_file(std::move(path)) {}
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // For showing the user where the settings are kept.
    const QString& path() const { return m_file.path(); }
    IniSnapshot snapshot() const { return m_file.snapshot(); }
    // Throw SettingsWriteError when the file cannot be read or written.
    void writeString(const QString& section, const QString& key, const QString& text) const {
        m_file.writeString(section, key, text);
    }
    void writeInteger(const QString& section, const QString& key, int value) const {
        m_file.writeInteger(section, key, value);
    }

private:
    IniFile m_file;
};

} // namespace wavelo::settings
