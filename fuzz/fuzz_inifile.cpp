// The settings file reader and writer on arbitrary file contents.
//
// Input: the file's bytes. Its last byte also steers the write: bits 0-5 pick the name to write
// (one of the program's keys or a name found in the file), bits 6-7 the value (a line of the
// file as text, that line made longer than any value read back, a text with line breaks, or an
// integer read from the file). Every name the program uses and every name found in the file is
// read before and after the write: the written key reads back what was written, every other key
// keeps its value, and a name the format cannot hold leaves the file untouched.
#include "settings/inifile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <stdexcept>

using namespace wavelo::settings;

namespace {

[[noreturn]] void fail(const char* what, const QString& section, const QString& key) {
    fprintf(stderr, "fuzz_inifile: %s ([%s] %s)\n", what, section.toUtf8().constData(),
            key.toUtf8().constData());
    abort();
}

struct Name {
    QString section;
    QString key;
};

constexpr const char* ProgramKeys[][2] = {
    {"Net", "IP"},  {"Net", "PORT"}, {"YT", "PEN1"},   {"YT", "PEN2"},    {"YT", "PEN3"},
    {"YT", "PEN4"}, {"YT", "GRID"},  {"YT", "TEXT"},   {"YT", "DIAGRAM"}, {"XY", "POINT"},
    {"XY", "PEN"},  {"XY", "GRID"},  {"XY", "TEXT"},   {"XY", "DIAGRAM"}, {"DD", "PEN"},
    {"DD", "GRID"}, {"DD", "TEXT"},  {"DD", "DIAGRAM"}};

constexpr qsizetype MaxNames = 16;

QList<QByteArray> linesOf(const QByteArray& file) {
    QList<QByteArray> lines = file.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

// A rough scan of our own, only to find names worth asking for; the reader decides what they mean.
QList<Name> namesIn(const QList<QByteArray>& lines) {
    QList<Name> names;
    QString section;
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            section = QString::fromUtf8(line.mid(1, close < 0 ? -1 : close - 1)).trimmed();
        } else if (const qsizetype eq = line.indexOf('='); eq > 0) {
            names.append({section, QString::fromUtf8(line.left(eq)).trimmed()});
        }
        if (names.size() == MaxNames)
            break;
    }
    return names;
}

bool sameName(const Name& a, const Name& b) {
    return QString::compare(a.section, b.section, Qt::CaseInsensitive) == 0 &&
           QString::compare(a.key, b.key, Qt::CaseInsensitive) == 0;
}

// A default no file can hold, so a missing key shows as such.
const QString Missing = QStringLiteral("\x01missing\x01");

QList<QString> readAll(const IniFile& ini, const QList<Name>& names) {
    QList<QString> values;
    for (const Name& n : names) {
        values.append(ini.readString(n.section, n.key, Missing));
        const QString text = values.back() == Missing ? QString() : values.back();
        if (ini.readInteger(n.section, n.key, -7) != parseProfileInteger(text).value_or(-7))
            fail("ReadInteger disagrees with the text it read", n.section, n.key);
        if (values.back().size() > IniFile::MaxValueLength)
            fail("value longer than the limit", n.section, n.key);
    }
    return values;
}

// What reading gives back after writing text: line breaks became blanks, and the reader's limit
// cuts long values without splitting a character.
QString expectedReadBack(QString text) {
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    if (text.size() > IniFile::MaxValueLength) {
        text.truncate(IniFile::MaxValueLength);
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QTemporaryDir dir;
    if (!dir.isValid())
        abort();
    const QString path = dir.filePath(QStringLiteral("wavelo.ini"));

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            abort();
    }
    const uint8_t steer = size > 0 ? data[size - 1] : 0;
    const QList<QByteArray> lines = linesOf(bytes);

    QList<Name> names;
    for (const auto& k : ProgramKeys)
        names.append({QString::fromLatin1(k[0]), QString::fromLatin1(k[1])});
    names += namesIn(lines);

    const IniFile ini(path);
    const QList<QString> before = readAll(ini, names);

    const Name target = names[(steer & 0x3f) % names.size()];
    const QByteArray line = lines[steer % lines.size()];
    bool asInteger = false;
    int number = 0;
    QString value;
    switch (steer >> 6) {
    case 0:
        value = QString::fromUtf8(line);
        break;
    case 1:
        value =
            QString::fromUtf8(line.repeated(IniFile::MaxValueLength / qMax(line.size(), 1) + 2));
        break;
    case 2:
        value = QString::fromUtf8("\r" + line + "\n[" + line + "]\r\n" + line + "=1\n");
        break;
    default:
        asInteger = true;
        number = int(qChecksum(line));
        if (const auto parsed = parseProfileInteger(QString::fromUtf8(line)))
            number = *parsed;
        break;
    }

    try {
        if (asInteger)
            ini.writeInteger(target.section, target.key, number);
        else
            ini.writeString(target.section, target.key, value);
    } catch (const std::invalid_argument&) {
        if (fileBytes(path) != bytes)
            fail("a refused name changed the file", target.section, target.key);
        return 0;
    }

    if (asInteger) {
        if (ini.readInteger(target.section, target.key, number ^ 1) != number)
            fail("integer did not read back", target.section, target.key);
    } else if (ini.readString(target.section, target.key, Missing) != expectedReadBack(value)) {
        fail("text did not read back", target.section, target.key);
    }

    const QList<QString> after = readAll(ini, names);
    for (qsizetype i = 0; i < names.size(); ++i)
        if (!sameName(names[i], target) && after[i] != before[i])
            fail("another key changed", names[i].section, names[i].key);
    return 0;
}
