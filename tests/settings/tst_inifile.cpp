/*
 * Checks how IniFile reads and changes single keys of a settings file, down to the exact bytes.
 * Before each test or table row, init() leaves one path in a shared temporary folder without a
 * file. A test puts bytes there or lets IniFile create the file, then compares returned values or
 * the bytes on disk. Reads fall back to the caller's default, while writes that cannot be done
 * throw. Bytes that do not belong to the changed entry must survive a write, so the write tests
 * compare whole files.
 */
#include "ordinaryuser.h"
#include "settings/inifile.h"

#include <limits>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace wavelo::settings;

namespace {

// A file that cannot be opened comes back as a null array, which QCOMPARE treats as equal to an
// empty one.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Opening with WriteOnly truncates, so the bytes replace whatever the file held before.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestIniFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void readInteger_data();
    void readInteger();
    void readNamesWithoutCase();
    void readRawValues();
    void readLimit();
    void readOldEightBitFile();
    void write_data();
    void write();
    void writeReadRoundTrip();
    void seesOtherProgramsEdits();
    void failedWrite_data();
    void failedWrite();
    void writableFileInReadOnlyFolder();
    void unstorableNames();
    void hugeFile();
    void filePaths_data();
    void filePaths();

private:
    // The folder lives as long as the test object, so the _data functions can use it as well.
    QTemporaryDir m_dir;
    QString m_path;
};

// QtTest calls this before every test function and every table row. The result of remove() is
// ignored, since a missing file is what is wanted.
void TestIniFile::init() {
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(u"wavelo.ini"_qs);
    QFile::remove(m_path);
}

void TestIniFile::readInteger_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");
    // The same number as the default passed in readInteger(). Rows that expect def hold values
    // that must be refused as a whole, not read up to the first bad character.
    const int def = 11;
    QTest::newRow("decimal") << QByteArray("42") << 42;
    QTest::newRow("0x prefix") << QByteArray("0x0B") << 11;
    QTest::newRow("0X prefix") << QByteArray("0X1f") << 31;
    QTest::newRow("dollar") << QByteArray("$B") << 11;
    QTest::newRow("x") << QByteArray("x1F") << 31;
    QTest::newRow("X") << QByteArray("X1f") << 31;
    QTest::newRow("blanks and minus") << QByteArray(" -5") << -5;
    QTest::newRow("plus") << QByteArray("+7") << 7;
    // The order is blanks, sign, prefix, digits: a tab, then minus, then $10 for 16, which gives
    // -16.
    QTest::newRow("tab and hex with sign") << QByteArray("\t-$10") << -16;
    QTest::newRow("minus one") << QByteArray("-1") << -1;
    QTest::newRow("largest") << QByteArray("2147483647") << std::numeric_limits<int>::max();
    QTest::newRow("smallest") << QByteArray("-2147483648") << std::numeric_limits<int>::min();
    QTest::newRow("largest hex") << QByteArray("0x7FFFFFFF") << std::numeric_limits<int>::max();
    QTest::newRow("smallest hex") << QByteArray("-0x80000000") << std::numeric_limits<int>::min();
    QTest::newRow("digits then letters") << QByteArray("12abc") << def;
    QTest::newRow("empty") << QByteArray("") << def;
    QTest::newRow("word") << QByteArray("Yellow") << def;
    // Blanks are skipped in front of a number, as in " -5", but not after it.
    QTest::newRow("blank after digits") << QByteArray("5 ") << def;
    QTest::newRow("prefix only") << QByteArray("0x") << def;
    QTest::newRow("dollar only") << QByteArray("$") << def;
    QTest::newRow("sign only") << QByteArray("-") << def;
    // The sign belongs in front of the prefix: "-0x80000000" is a number, "0x-5" is not.
    QTest::newRow("sign after 0x") << QByteArray("0x-5") << def;
    QTest::newRow("hex digit without prefix") << QByteArray("1F") << def;
    QTest::newRow("decimal point") << QByteArray("1.5") << def;
    QTest::newRow("above 32 bits") << QByteArray("2147483648") << def;
    QTest::newRow("below 32 bits") << QByteArray("-2147483649") << def;
    // Hex is a plain magnitude, not a bit pattern: 0x80000000 is 2147483648, one above the largest
    // int, and must not wrap to the smallest one. With a minus in front it fits.
    QTest::newRow("hex above 32 bits") << QByteArray("0x80000000") << def;
    QTest::newRow("twenty digits") << QByteArray("99999999999999999999") << def;
    // These bytes are the full-width digits 1 and 2 in UTF-8. Unicode calls them digits, but only
    // 0 to 9 in ASCII count here.
    QTest::newRow("full-width digits") << QByteArray("\xEF\xBC\x91\xEF\xBC\x92") << def;
}

void TestIniFile::readInteger() {
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    QVERIFY(writeBytes(m_path, "[YT]\r\nPEN1=" + value + "\r\nPEN2=3\r\n"));
    QCOMPARE(IniFile(m_path).readInteger(u"YT"_qs, u"PEN1"_qs, 11), expected);
    // GRID is not in the file, so the caller's default comes back.
    QCOMPARE(IniFile(m_path).readInteger(u"YT"_qs, u"GRID"_qs, 8), 8);
}

void TestIniFile::readNamesWithoutCase() {
    // Blanks around section names and keys do not count, nor does case: "  [ Net ]  " is found as
    // NET and "  ip " as IP.
    QVERIFY(writeBytes(m_path, "[yt]\nPen1=9\n  [ Net ]  \n  ip =10.0.0.7\nPORT=\n"));
    const IniFile ini(m_path);
    QCOMPARE(ini.readInteger(u"YT"_qs, u"PEN1"_qs, 11), 9);
    QCOMPARE(ini.readString(u"NET"_qs, u"IP"_qs, u"x"_qs), u"10.0.0.7"_qs);
    // A key that is there but empty is empty, not the default.
    QCOMPARE(ini.readString(u"Net"_qs, u"port"_qs, u"1080"_qs), QString());
    QCOMPARE(ini.readString(u"XY"_qs, u"PEN"_qs, u"none"_qs), u"none"_qs);
    // A key outside its section does not count.
    QCOMPARE(ini.readString(u"Net"_qs, u"Pen1"_qs, u"none"_qs), u"none"_qs);
    // A missing file is no error for a reader, which simply gets the default.
    QCOMPARE(IniFile(m_dir.filePath(u"missing.ini"_qs)).readString(u"Net"_qs, u"IP"_qs, u"d"_qs),
             u"d"_qs);
}

// What follows the "=" comes back as it stands: no lists, no escapes, no unquoting.
void TestIniFile::readRawValues() {
    // The first "=" splits the line, so the second one belongs to the value. The blank right after
    // the first is kept too, and only the CR LF is dropped.
    QVERIFY(writeBytes(m_path, "[Net]\r\nIP= a,b;c %PATH% \"q\" 'x' = y \\n\r\n"));
    QCOMPARE(IniFile(m_path).readString(u"Net"_qs, u"IP"_qs, QString()),
             u" a,b;c %PATH% \"q\" 'x' = y \\n"_qs);
}

void TestIniFile::readLimit() {
    // Three lengths around the limit of 2047: exactly at it, well above it, and 3000 characters
    // that take two bytes each.
    QVERIFY(writeBytes(m_path, "[Net]\nIP=" + QByteArray(2047, 'a') +
                                   "\nPORT=" + QByteArray(5000, 'b') +
                                   "\nX=" + QString(3000, QChar(0x00E4)).toUtf8() + "\n"));
    const IniFile ini(m_path);
    QCOMPARE(ini.readString(u"Net"_qs, u"IP"_qs, QString()), QString(2047, u'a'));
    QCOMPARE(ini.readString(u"Net"_qs, u"PORT"_qs, QString()), QString(2047, u'b'));
    // The limit counts characters and not bytes: all 2047 umlauts come back, although they fill
    // 4094 bytes in the file.
    QCOMPARE(ini.readString(u"Net"_qs, u"X"_qs, QString()), QString(2047, QChar(0x00E4)));
}

void TestIniFile::readOldEightBitFile() {
    // In UTF-8 the byte E4 must be followed by continuation bytes, and "t" is none. The line is
    // therefore not valid UTF-8 and is read as one byte per character, where E4 is ä.
    QVERIFY(writeBytes(m_path, "[Net]\r\nIP=Ger\xE4t\r\n"));
    QCOMPARE(IniFile(m_path).readString(u"Net"_qs, u"IP"_qs, QString()),
             QString::fromUtf8("Ger\xC3\xA4t"));
}

void TestIniFile::write_data() {
    QTest::addColumn<QByteArray>("before"); // null: no file
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // Shared by several rows. The blank line before [Other] shows where a new key of [Net] goes,
    // and the [Other] entry must come through unchanged.
    const QByteArray file = "; Wavelo\r\n[Net]\r\nIP=10.0.0.1\r\nPORT=1080\r\n\r\n"
                            "[Other]\r\nKey=keep,me %x%\r\n";
    QTest::newRow("new file in CRLF") << QByteArray() << "YT"
                                      << "PEN1"
                                      << "11" << QByteArray("[YT]\r\nPEN1=11\r\n");
    // "net" and "port" find [Net] and PORT, and the file keeps its own spelling.
    QTest::newRow("replace in place")
        << file << "net"
        << "port"
        << "4000" << QByteArray(file).replace("PORT=1080", "PORT=4000");
    // The new key goes right after the section's last entry, before the blank line that sets off
    // [Other].
    QTest::newRow("add key to its section")
        << file << "Net"
        << "TIMEOUT"
        << "5" << QByteArray(file).replace("PORT=1080\r\n", "PORT=1080\r\nTIMEOUT=5\r\n");
    QTest::newRow("add section at the end") << file << "DD"
                                            << "PEN"
                                            << "15" << file + "[DD]\r\nPEN=15\r\n";
    // New lines take the line end the file already uses. CR LF is only the choice for a new file.
    QTest::newRow("LF file stays LF") << QByteArray("[Net]\nIP=a\n") << "YT"
                                      << "PEN1"
                                      << "-1" << QByteArray("[Net]\nIP=a\n[YT]\nPEN1=-1\n");
    // The unfinished last line gets its line end first, otherwise the new key would be glued to
    // the value "a".
    QTest::newRow("no line end at the end") << QByteArray("[Net]\r\nIP=a") << "Net"
                                            << "PORT"
                                            << "1" << QByteArray("[Net]\r\nIP=a\r\nPORT=1\r\n");
    QTest::newRow("no line end, new section") << QByteArray("[Net]\nIP=a") << "YT"
                                              << "PEN1"
                                              << "1" << QByteArray("[Net]\nIP=a\n[YT]\nPEN1=1\n");
    // The reader takes a CR at the very end for the line's end; the value must keep its text.
    QTest::newRow("CR alone at the end, new key")
        << QByteArray("[Net]\r\nIP=a\r") << "Net"
        << "PORT"
        << "1" << QByteArray("[Net]\r\nIP=a\r\nPORT=1\r\n");
    QTest::newRow("CR alone at the end, new section")
        << QByteArray("[Net]\r\nIP=a\r") << "YT"
        << "PEN1"
        << "1" << QByteArray("[Net]\r\nIP=a\r\n[YT]\r\nPEN1=1\r\n");
    QTest::newRow("section header only") << QByteArray("[YT]\r\n[XY]\r\n") << "yt"
                                         << "PEN1"
                                         << "2" << QByteArray("[YT]\r\nPEN1=2\r\n[XY]\r\n");
    // Everything up to and including the "=" stays as it is. The blank after it belongs to the old
    // value and goes with it.
    QTest::newRow("key spelling and blanks kept") << QByteArray("[net]\r\n  ip = old\r\n") << "Net"
                                                  << "IP"
                                                  << "new" << QByteArray("[net]\r\n  ip =new\r\n");
    // The key stands in the second [Net]. It must be replaced there, not added to the first, or
    // the file would hold it twice.
    QTest::newRow("key in a repeated section")
        << QByteArray("[Net]\nA=1\n[XY]\nB=2\n[Net]\nIP=old\n") << "Net"
        << "IP"
        << "new" << QByteArray("[Net]\nA=1\n[XY]\nB=2\n[Net]\nIP=new\n");
    QTest::newRow("key before any section is not the key")
        << QByteArray("IP=x\r\n[Net]\r\n") << "Net"
        << "IP"
        << "y" << QByteArray("IP=x\r\n[Net]\r\nIP=y\r\n");
    // A comment is not an entry, so the section counts as empty and the new key goes straight
    // below its header.
    QTest::newRow("commented key is not the key")
        << QByteArray("[Net]\r\n;IP=old\r\n") << "Net"
        << "IP"
        << "y" << QByteArray("[Net]\r\nIP=y\r\n;IP=old\r\n");
    // The mark stands before the "[" and must not hide the header from the search. It stays the
    // first thing in the file.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[Net]\r\nIP=x\r\n") << "Net"
                                     << "IP"
                                     << "y" << QByteArray("\xEF\xBB\xBF[Net]\r\nIP=y\r\n");
    // The length is given because the text starts with a NUL byte, at which the constructor would
    // otherwise stop. The 23 bytes are 9 of junk line, 7 of header, 6 of entry and the last \xfe.
    QTest::newRow("junk bytes kept")
        << QByteArray("\0\xff\x01junk\r\n[Net]\r\nIP=x\r\n\xfe", 23) << "Net"
        << "IP"
        << "y" << QByteArray("\0\xff\x01junk\r\n[Net]\r\nIP=y\r\n\xfe", 23);
    // Each CR and each LF turns into one blank, hence two blanks before [YT] and one after it.
    // Written raw, the value would open a section of its own and set PEN1 there.
    QTest::newRow("line break in a value")
        << QByteArray() << "Net"
        << "IP"
        << "a\r\n[YT]\nPEN1=0" << QByteArray("[Net]\r\nIP=a  [YT] PEN1=0\r\n");
    QTest::newRow("non-ASCII text as UTF-8")
        << QByteArray() << "Net"
        << "IP" << QString::fromUtf8("Ger\xC3\xA4t") << QByteArray("[Net]\r\nIP=Ger\xC3\xA4t\r\n");
}

void TestIniFile::write() {
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    // Only a null array means no file; an empty one would create an empty file.
    if (!before.isNull())
        QVERIFY(writeBytes(m_path, before));
    IniFile(m_path).writeString(section, key, value);
    QCOMPARE(readBytes(m_path), after);
}

void TestIniFile::writeReadRoundTrip() {
    const IniFile ini(m_path);
    // A leading U+FEFF is text like any other, not a byte order mark to drop.
    const QString texts[] = {u"192.168.0.10"_qs, u" a,b %x% \"q\" "_qs, QString(),
                             QString::fromUtf8("Ger\xC3\xA4t"), u"\uFEFF\uFEFFx"_qs};
    // The same key is overwritten each time and looked up in other letter case. For the empty
    // QString an empty text must come back, not "default".
    for (const QString& text : texts) {
        ini.writeString(u"Net"_qs, u"IP"_qs, text);
        QCOMPARE(ini.readString(u"net"_qs, u"ip"_qs, u"default"_qs), text);
    }
    // A key that starts with U+FEFF is a different key from plain IP, so IP still holds the last
    // text of the loop.
    ini.writeString(u"Net"_qs, u"\uFEFFIP"_qs, u"other"_qs);
    QCOMPARE(ini.readString(u"Net"_qs, u"\uFEFFIP"_qs, QString()), u"other"_qs);
    QCOMPARE(ini.readString(u"Net"_qs, u"IP"_qs, QString()), u"\uFEFF\uFEFFx"_qs);
    ini.writeInteger(u"YT"_qs, u"DIAGRAM"_qs, -1);
    ini.writeInteger(u"YT"_qs, u"PEN1"_qs, 11);
    QCOMPARE(ini.readInteger(u"YT"_qs, u"DIAGRAM"_qs, 2), -1);
    QCOMPARE(ini.readInteger(u"YT"_qs, u"PEN1"_qs, 0), 11);
    // Integers are stored as decimal text, so they can be read as strings too.
    QCOMPARE(ini.readString(u"YT"_qs, u"DIAGRAM"_qs, QString()), u"-1"_qs);
}

void TestIniFile::seesOtherProgramsEdits() {
    const IniFile ini(m_path);
    ini.writeString(u"Net"_qs, u"PORT"_qs, u"1080"_qs);
    // The file changes behind the back of an object that has already written to it. Both the read
    // and the write that follow must start from what is on disk now: a remembered copy would bring
    // back PORT=1080.
    QVERIFY(writeBytes(m_path, "[Net]\r\nPORT=2000\r\n"));
    QCOMPARE(ini.readString(u"Net"_qs, u"PORT"_qs, QString()), u"2000"_qs);
    ini.writeString(u"Net"_qs, u"IP"_qs, u"h"_qs);
    QCOMPARE(readBytes(m_path), QByteArray("[Net]\r\nPORT=2000\r\nIP=h\r\n"));
}

void TestIniFile::failedWrite_data() {
    QTest::addColumn<QString>("path");
    // No parent folder of this path exists, and a write does not create one.
    QTest::newRow("folder missing") << m_dir.filePath(u"no/such/folder/wavelo.ini"_qs);
    QTest::newRow("path is a folder") << m_dir.path();
}

void TestIniFile::failedWrite() {
    QFETCH(QString, path);
    const IniFile ini(path);
    const QString expected = u"Unable to write to "_qs + QDir::toNativeSeparators(path);
    try {
        ini.writeInteger(u"YT"_qs, u"PEN1"_qs, 11);
        // Reached only if no exception came.
        QFAIL("the write did not fail");
    } catch (const SettingsWriteError& e) {
        QCOMPARE(e.message(), expected);
        QCOMPARE(QString::fromUtf8(e.what()), expected);
    }
    // A failed write leaves nothing behind in the object either: the 11 is not remembered, and the
    // default 7 comes back.
    QCOMPARE(ini.readInteger(u"YT"_qs, u"PEN1"_qs, 7), 7);
    // The path that is a folder must still be one after the attempt to write a file there.
    QVERIFY(QFileInfo(m_dir.path()).isDir());
}

// A user who may write the settings file but not its folder (the program installed by someone
// else): the file is written in place.
void TestIniFile::writableFileInReadOnlyFolder() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"wavelo.ini"_qs);
    QVERIFY(writeBytes(path, "[Net]\r\nIP=a\r\n"));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
    // The folder is locked only after the file is in it. Mode 0555 still lets others enter and
    // read, so the ordinary user can reach the file.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0555) == 0);
    // Without write permission on the folder, QTemporaryDir could not delete the file in it. This
    // object is destroyed before dir and also after a failed check.
    const struct Restore {
        QString dir;
        ~Restore() { ::chmod(QFile::encodeName(dir).constData(), 0700); }
    } restore{dir.path()};

    // 0 means written, 1 means that the write threw, and 2 that the folder let a new file in.
    const int result = asOrdinaryUser([&] {
        // The folder must really refuse a new file, or this would not test the fallback.
        if (QFile probe(dir.filePath(u"probe"_qs)); probe.open(QIODevice::WriteOnly))
            return 2;
        try {
            IniFile(path).writeString(u"Net"_qs, u"IP"_qs, u"b"_qs);
        } catch (const SettingsWriteError&) {
            return 1;
        }
        return 0;
    });
    QCOMPARE(result, 0);
    QCOMPARE(readBytes(path), QByteArray("[Net]\r\nIP=b\r\n"));
}

// Each of these names would read back as something else: "]" ends a section name, "=" ends a key,
// a line break starts a new line, and an empty key names nothing.
void TestIniFile::unstorableNames() {
    const IniFile ini(m_path);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ini.writeString(u"Net]"_qs, u"IP"_qs, u"x"_qs));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ini.writeString(u"Net"_qs, u"I=P"_qs, u"x"_qs));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ini.writeString(u"Net"_qs, QString(), u"x"_qs));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             ini.writeString(u"Net\n[YT"_qs, u"IP"_qs, u"x"_qs));
    // The names are checked before the file is touched, so not even an empty file may appear.
    QVERIFY(!QFile::exists(m_path));
}

// Megabytes of junk and a line far longer than any value: reads stay correct and a write
// changes only its own line.
void TestIniFile::hugeFile() {
    QByteArray junk;
    // The "[x]" stands in the middle of each line and must not be taken for a section header.
    for (int i = 0; i < 100000; ++i)
        junk += "noise" + QByteArray::number(i) + "=\x01\xff[x]\r\n";
    const QByteArray longLine = "[Net]\r\nIP=" + QByteArray(4 * 1024 * 1024, 'z') + "\r\n";
    const QByteArray tail = "[YT]\r\nPEN1=5\r\n";
    QVERIFY(writeBytes(m_path, junk + longLine + tail));

    const IniFile ini(m_path);
    // Reading cuts the 4 MiB value to its first 2047 characters, and the section after it must
    // still be found.
    QCOMPARE(ini.readString(u"Net"_qs, u"IP"_qs, QString()), QString(2047, u'z'));
    QCOMPARE(ini.readInteger(u"YT"_qs, u"PEN1"_qs, 0), 5);
    ini.writeInteger(u"YT"_qs, u"PEN1"_qs, 6);
    // The cut applies to reading only. The long value must still be there in full after another
    // key is written.
    QCOMPARE(readBytes(m_path), junk + longLine + "[YT]\r\nPEN1=6\r\n");
}

// Only the text of the path matters: none of these programs has to exist.
void TestIniFile::filePaths_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("log");
    QTest::newRow("no extension") << "/opt/wavelo/wavelo"
                                  << "/opt/wavelo/wavelo.ini"
                                  << "/opt/wavelo/wavelo.log";
    QTest::newRow("extension replaced") << "/opt/w/wavelo.exe"
                                        << "/opt/w/wavelo.ini"
                                        << "/opt/w/wavelo.log";
    // Only what follows the last dot goes, so "wavelo.v2.bin" keeps its ".v2".
    QTest::newRow("last dot only") << "/opt/w/wavelo.v2.bin"
                                   << "/opt/w/wavelo.v2.ini"
                                   << "/opt/w/wavelo.v2.log";
    // The dot belongs to the folder, so the file name has no extension to replace and gets one
    // added.
    QTest::newRow("dot in folder") << "/opt/w.v1/wavelo"
                                   << "/opt/w.v1/wavelo.ini"
                                   << "/opt/w.v1/wavelo.log";
    // A dot with nothing after it counts as an empty extension and does not lead to "wavelo..ini".
    QTest::newRow("trailing dot") << "/opt/w/wavelo."
                                  << "/opt/w/wavelo.ini"
                                  << "/opt/w/wavelo.log";
    // A relative path is resolved against the current folder, so the expected paths are built from
    // it at run time.
    QTest::newRow("relative") << "bin/wavelo"
                              << QDir::current().absoluteFilePath(u"bin/wavelo.ini"_qs)
                              << QDir::current().absoluteFilePath(u"bin/wavelo.log"_qs);
}

void TestIniFile::filePaths() {
    QFETCH(QString, program);
    QFETCH(QString, ini);
    QFETCH(QString, log);
    QCOMPARE(settingsFilePath(program), ini);
    QCOMPARE(logFilePath(program), log);
}

// Sets up a QCoreApplication without a user interface, so the test needs no display.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
