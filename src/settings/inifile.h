#pragma once

#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <stdexcept>

namespace wavelo::settings {

// A failed write of the settings file; the message names the file as the user knows it.
class SettingsWriteError : public std::runtime_error {
public:
    explicit SettingsWriteError(const QString& fileName);

    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// One line of the file that says something: a section's header, a key, or text that is
// neither (the profile reader passes over it).
struct IniLine {
    enum class Kind { Section, Key, Other };
    Kind kind;
    // From 1.
    int number;
    // The section it stands in (its own name for a header); empty before the first header.
    QString section;
    // The key's name, or the whole text of an Other line.
    QString name;
};

// The settings file's text as it was read at one moment, answering reads as IniFile does: for
// reading many keys with one look at the file.
class IniSnapshot {
public:
    QString readString(const QString& section, const QString& key,
                       const QString& defaultText) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // Every line but blanks and comments, in file order: for a reader that refuses what it does
    // not know.
    QList<IniLine> lines() const;
    // Why the file could not be read (the system's text); empty when it could.
    const QString& readError() const { return m_readError; }

private:
    friend class IniFile;
    IniSnapshot(QByteArray data, QString readError)
        : m_data(std::move(data)), m_readError(std::move(readError)) {}

    QByteArray m_data;
    // The file exists but could not be read: every read gives its default.
    QString m_readError;
};

// The settings file in the profile dialect: "[Section]" lines and "Key=value" lines, names
// matched without regard to case, values kept as raw text to the line end. Every call opens
// the file anew and keeps nothing, so another program's edits are seen at the next call.
class IniFile {
public:
    explicit IniFile(QString path) : m_path(std::move(path)) {}

    const QString& path() const { return m_path; }

    // At most MaxValueLength characters of the stored text; the default when the file, the
    // section or the key is missing.
    QString readString(const QString& section, const QString& key,
                       const QString& defaultText) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // The file as it is now.
    IniSnapshot snapshot() const;

    // Throw SettingsWriteError when the file cannot be read or written; the old file then stays
    // as it was. A name the format cannot hold throws std::invalid_argument.
    void writeString(const QString& section, const QString& key, const QString& text) const;
    void writeInteger(const QString& section, const QString& key, int value) const;

    static constexpr qsizetype MaxValueLength = 2047;

private:
    QString m_path;
};

// The integer rules of the profile reader: optional blanks and sign, then decimal digits or hex
// digits after "$", "x", "X", "0x" or "0X", nothing after them, within 32 bits.
std::optional<int> parseProfileInteger(QStringView text);

// The program file's full path with the extension of its file name replaced (or appended).
QString settingsFilePath(const QString& programPath);
QString logFilePath(const QString& programPath);

} // namespace wavelo::settings
