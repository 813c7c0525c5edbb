#include "settings/inifile.h"

#include <limits>
#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace wavelo::settings {

namespace {

constexpr QByteArrayView Utf8Bom("\xEF\xBB\xBF");

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArrayView trimBlanks(QByteArrayView v) {
    while (!v.isEmpty() && isBlank(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && isBlank(v.back()))
        v.chop(1);
    return v;
}

bool isAscii(QByteArrayView v) {
    for (const char c : v)
        if (uchar(c) >= 0x80)
            return false;
    return true;
}

// UTF-8 where the bytes are valid UTF-8, else the 8-bit code page that older files were
// written in, so that no byte of a stored text is lost. A U+FEFF that begins a value or name is
// its first character (the file's own byte order mark is skipped elsewhere), so it is kept.
QString decode(QByteArrayView bytes) {
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

bool namesEqual(QByteArrayView raw, const QString& wanted) {
    if (isAscii(raw))
        return QString::compare(QLatin1StringView(raw), wanted, Qt::CaseInsensitive) == 0;
    return QString::compare(decode(raw), wanted, Qt::CaseInsensitive) == 0;
}

// One line of the file: [begin, contentEnd) is its text, [contentEnd, end) its line end.
struct Line {
    qsizetype begin;
    qsizetype contentEnd;
    qsizetype end;
};

Line lineAt(QByteArrayView data, qsizetype begin) {
    const qsizetype nl = data.indexOf('\n', begin);
    qsizetype end = nl < 0 ? data.size() : nl + 1;
    qsizetype contentEnd = nl < 0 ? data.size() : nl;
    if (contentEnd > begin && data[contentEnd - 1] == '\r')
        --contentEnd;
    return {begin, contentEnd, end};
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QByteArrayView name;
    qsizetype valueOffset = 0; // from the start of the line's text
};

ParsedLine parseLine(QByteArrayView text) {
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i == text.size() || text[i] == ';')
        return {};
    if (text[i] == '[') {
        const qsizetype close = text.indexOf(']', i + 1);
        const qsizetype nameEnd = close < 0 ? text.size() : close;
        return {LineKind::Section, trimBlanks(text.sliced(i + 1, nameEnd - i - 1)), 0};
    }
    const qsizetype eq = text.indexOf('=', i);
    if (eq < 0)
        return {};
    const QByteArrayView name = trimBlanks(text.sliced(i, eq - i));
    if (name.isEmpty())
        return {};
    return {LineKind::Key, name, eq + 1};
}

// Where a key stands in the file, or where it would go.
struct Lookup {
    bool sectionFound = false;
    bool keyFound = false;
    qsizetype valueBegin = 0;
    qsizetype valueEnd = 0;
    // After the last key line (or the header) of the first section of that name.
    qsizetype insertAt = 0;
};

// Sections of the same name count as one, in file order; the first occurrence of the key
// wins, so reading and writing always agree on which line holds it.
Lookup lookUp(QByteArrayView data, const QString& section, const QString& key) {
    Lookup found;
    bool inSection = false;
    bool inFirstSection = false;
    const auto markInsertionAfter = [&](const Line& line) {
        found.insertAt = line.end;
    };
    for (qsizetype pos = 0; pos < data.size();) {
        const Line line = lineAt(data, pos);
        pos = line.end;
        qsizetype textBegin = line.begin;
        if (textBegin == 0 && data.startsWith(Utf8Bom))
            textBegin = qMin(Utf8Bom.size(), line.contentEnd);
        const ParsedLine parsed = parseLine(data.sliced(textBegin, line.contentEnd - textBegin));
        if (parsed.kind == LineKind::Section) {
            inSection = namesEqual(parsed.name, section);
            inFirstSection = inSection && !found.sectionFound;
            if (inFirstSection) {
                found.sectionFound = true;
                markInsertionAfter(line);
            }
        } else if (parsed.kind == LineKind::Key && inSection) {
            if (namesEqual(parsed.name, key)) {
                found.keyFound = true;
                found.valueBegin = textBegin + parsed.valueOffset;
                found.valueEnd = line.contentEnd;
                return found;
            }
            if (inFirstSection)
                markInsertionAfter(line);
        }
    }
    return found;
}

// A name that the file could not give back as it was written.
bool isStorableName(const QString& name, QChar forbidden) {
    if (name.isEmpty() || name != name.trimmed())
        return false;
    for (const QChar c : name)
        if (c == u'\r' || c == u'\n' || c == forbidden)
            return false;
    return true;
}

QByteArray readWholeFile(const QString& path, bool* failed, QString* reason = nullptr) {
    QFile file(path);
    *failed = false;
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        *failed = true;
        if (reason)
            *reason = file.errorString();
        return {};
    }
    QByteArray data = file.readAll();
    *failed = file.error() != QFileDevice::NoError;
    if (*failed && reason)
        *reason = file.errorString();
    return data;
}

QByteArray lineEndOf(QByteArrayView data) {
    const qsizetype nl = data.indexOf('\n');
    if (nl > 0 && data[nl - 1] == '\r')
        return "\r\n";
    if (nl >= 0)
        return "\n";
    return "\r\n";
}

// Before more lines follow the last one. A CR without an LF at the end of the file already ends
// its line for the reader; a second line end after it would become part of that line's value.
void endLastLine(QByteArray& out, const QByteArray& eol) {
    if (out.isEmpty() || out.endsWith('\n'))
        return;
    out += out.endsWith('\r') ? QByteArray("\n") : eol;
}

QString fullName(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

QString replaceExtension(const QString& programPath, const QString& extension) {
    const QString full = QFileInfo(programPath).absoluteFilePath();
    const qsizetype slash = full.lastIndexOf(u'/');
    const qsizetype dot = full.lastIndexOf(u'.');
    if (dot > slash)
        return full.left(dot) + extension;
    return full + extension;
}

} // namespace

SettingsWriteError::SettingsWriteError(const QString& fileName)
    : std::runtime_error(QString(QStringLiteral("Unable to write to ") + fileName).toStdString()),
      m_message(QStringLiteral("Unable to write to ") + fileName) {
}

IniSnapshot IniFile::snapshot() const {
    bool failed = false;
    QString reason;
    QByteArray data = readWholeFile(m_path, &failed, &reason);
    if (failed && reason.isEmpty())
        reason = QStringLiteral("Lesefehler");
    return IniSnapshot(std::move(data), failed ? reason : QString());
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultText) const {
    return snapshot().readString(section, key, defaultText);
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    return snapshot().readInteger(section, key, defaultValue);
}

QString IniSnapshot::readString(const QString& section, const QString& key,
                                const QString& defaultText) const {
    if (!m_readError.isEmpty())
        return defaultText;
    const QByteArray& data = m_data;
    const Lookup found = lookUp(data, section, key);
    if (!found.keyFound)
        return defaultText;

    // Three bytes of UTF-8 per character at most, cut back to a whole character.
    QByteArrayView value(data.constData() + found.valueBegin, found.valueEnd - found.valueBegin);
    if (value.size() > IniFile::MaxValueLength * 3) {
        qsizetype cut = IniFile::MaxValueLength * 3;
        while (cut > 0 && (uchar(value[cut]) & 0xC0) == 0x80)
            --cut;
        value = value.first(cut);
    }
    QString text = decode(value);
    if (text.size() > IniFile::MaxValueLength) {
        text.truncate(IniFile::MaxValueLength);
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

QList<IniLine> IniSnapshot::lines() const {
    QList<IniLine> found;
    const QByteArrayView data = m_data;
    QString section;
    int number = 0;
    for (qsizetype pos = 0; pos < data.size();) {
        const Line line = lineAt(data, pos);
        pos = line.end;
        ++number;
        qsizetype textBegin = line.begin;
        if (textBegin == 0 && data.startsWith(Utf8Bom))
            textBegin = qMin(Utf8Bom.size(), line.contentEnd);
        const QByteArrayView text = data.sliced(textBegin, line.contentEnd - textBegin);
        const ParsedLine parsed = parseLine(text);
        switch (parsed.kind) {
        case LineKind::Section:
            section = decode(parsed.name);
            found.append({IniLine::Kind::Section, number, section, section});
            break;
        case LineKind::Key:
            found.append({IniLine::Kind::Key, number, section, decode(parsed.name)});
            break;
        case LineKind::Other:
            if (!trimBlanks(text).isEmpty() && trimBlanks(text).front() != ';')
                found.append({IniLine::Kind::Other, number, section, decode(trimBlanks(text))});
            break;
        }
    }
    return found;
}

int IniSnapshot::readInteger(const QString& section, const QString& key, int defaultValue) const {
    return parseProfileInteger(readString(section, key, QString())).value_or(defaultValue);
}

void IniFile::writeString(const QString& section, const QString& key, const QString& text) const {
    if (!isStorableName(section, u']') || !isStorableName(key, u'=') || key.startsWith(u'[') ||
        key.startsWith(u';'))
        throw std::invalid_argument("settings file: section or key name cannot be stored");

    bool failed = false;
    const QByteArray data = readWholeFile(m_path, &failed);
    if (failed)
        throw SettingsWriteError(fullName(m_path));

    // A line break in a value would end its line and could forge keys or sections.
    QString oneLine = text;
    oneLine.replace(u'\r', u' ').replace(u'\n', u' ');
    const QByteArray value = oneLine.toUtf8();

    const Lookup found = lookUp(data, section, key);
    const QByteArray eol = lineEndOf(data);
    const QByteArray keyLine = key.toUtf8() + '=' + value;
    QByteArray out;
    if (found.keyFound) {
        out = data.left(found.valueBegin) + value + data.mid(found.valueEnd);
    } else if (found.sectionFound) {
        out = data.left(found.insertAt);
        endLastLine(out, eol);
        out += keyLine + eol + data.mid(found.insertAt);
    } else {
        out = data;
        endLastLine(out, eol);
        out += '[' + section.toUtf8() + ']' + eol + keyLine + eol;
    }

    QSaveFile file(m_path);
    // Atomic where the folder lets us make the temporary file; a writable file in a folder we
    // cannot write to is written in place instead of never.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        throw SettingsWriteError(fullName(m_path));
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) const {
    writeString(section, key, QString::number(value));
}

std::optional<int> parseProfileInteger(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        i += 1;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i == n)
        return std::nullopt;

    // The magnitude may reach 2^31 only for a negative number.
    const quint64 limit = quint64(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    quint64 magnitude = 0;
    for (; i < n; ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        magnitude = magnitude * quint64(base) + quint64(digit);
        if (magnitude > limit)
            return std::nullopt;
    }
    return negative ? int(-qint64(magnitude)) : int(magnitude);
}

QString settingsFilePath(const QString& programPath) {
    return replaceExtension(programPath, QStringLiteral(".ini"));
}

QString logFilePath(const QString& programPath) {
    return replaceExtension(programPath, QStringLiteral(".log"));
}

} // namespace wavelo::settings
