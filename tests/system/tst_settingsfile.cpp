// The settings file a start and an end of the window leave behind, byte for byte: its sections,
// keys and values and the order in which they were written, which other tools and older files
// rely on.
#include "settings/inifile.h"
#include "testmain.h"
#include "ui/mainwindow.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace wavelo::ui;

namespace {

// A file that cannot be opened gives a text of its own, so a failed comparison tells a missing
// file from an empty one.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

} // namespace

class SettingsFileTest : public QObject {
    Q_OBJECT
private slots:
    void startAndEnd_data();
    void startAndEnd();
};

// The second row works through the rules for rewriting a file. $1 and 0x0D are read as hexadecimal
// and written back as 1 and 13, and TEXT=51 becomes -1. Keys that were absent go to the end of
// their own section, so PORT follows reconnect, and the absent [DD] section goes to the end of the
// file. Line ends follow the file too: CR LF in a new one, a bare LF where the old one had it.
void SettingsFileTest::startAndEnd_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // An empty "before" means that no file exists at all, so these are the window's own defaults.
    QTest::newRow("first start") << QByteArray()
                                 << QByteArray("[YT]\r\n"
                                               "PEN1=11\r\n"
                                               "PEN2=10\r\n"
                                               "PEN3=9\r\n"
                                               "PEN4=15\r\n"
                                               "GRID=8\r\n"
                                               "TEXT=8\r\n"
                                               "DIAGRAM=2\r\n"
                                               "[XY]\r\n"
                                               "POINT=11\r\n"
                                               "PEN=11\r\n"
                                               "GRID=8\r\n"
                                               "TEXT=8\r\n"
                                               "DIAGRAM=4\r\n"
                                               "[DD]\r\n"
                                               "PEN=15\r\n"
                                               "GRID=8\r\n"
                                               "TEXT=8\r\n"
                                               "DIAGRAM=2\r\n"
                                               "[Net]\r\n"
                                               "IP=192.168.4.1\r\n"
                                               "PORT=1080\r\n"
                                               "RECONNECT=0\r\n");
    // Names in another case keep their spelling, values the list does not hold are stored as
    // "no entry", foreign sections stay where they are, and the stored server comes back.
    QTest::newRow("older file") << QByteArray("[net]\nip=bench-7\nreconnect=$1\n"
                                              "[yt]\npen1=0x0D\nDIAGRAM=-1\n"
                                              "[Other]\nx=1\n"
                                              "[XY]\nTEXT=51\n")
                                << QByteArray("[net]\nip=bench-7\nreconnect=1\n"
                                              "PORT=1080\n"
                                              "[yt]\npen1=13\nDIAGRAM=-1\n"
                                              "PEN2=10\nPEN3=9\nPEN4=15\nGRID=8\nTEXT=8\n"
                                              "[Other]\nx=1\n"
                                              "[XY]\nTEXT=-1\n"
                                              "POINT=11\nPEN=11\nGRID=8\nDIAGRAM=4\n"
                                              "[DD]\nPEN=15\nGRID=8\nTEXT=8\nDIAGRAM=2\n");
}

void SettingsFileTest::startAndEnd() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The settings path is derived from the program's path, so a name inside the temporary
    // directory keeps the test away from the user's settings.
    const QString program = dir.filePath(QStringLiteral("wavelo"));
    if (!before.isEmpty()) {
        // The file object lives only in this block; leaving it closes and flushes the file before
        // the window reads it.
        QFile f(wavelo::settings::settingsFilePath(program));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(before), before.size());
    }
    {
        // The window is destroyed at the end of this scope, so anything written on its way out is
        // part of the comparison as well.
        MainWindow form(program);
        // Reading has to come before saving: pen1=0x0D can only come out as 13, and not as the
        // default 11, once the window has taken it in.
        form.restoreSettings();
        form.saveSettings();
    }
    QCOMPARE(readBytes(wavelo::settings::settingsFilePath(program)), after);
}

WAVELO_TEST_MAIN(SettingsFileTest)
#include "tst_settingsfile.moc"
