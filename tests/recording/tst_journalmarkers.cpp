// The journal beside a recording as markers on its time axis: which events become markers, at
// which time (the device's stamp where the line has one), with which text; broken lines are
// skipped, a missing journal is none; which journal belongs to a file; close markers merge.
#include "recording/journalmarkers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace wavelo::recording;

namespace {

constexpr qint64 Noon = 1767268800000; // 2026-01-01 12:00 UTC
const QByteArray NoonText = "2026-01-01T12:00:00.000Z";

QByteArray line(const QByteArray& fields) {
    return "{" + fields + ",\"time\":\"" + NoonText + "\"}\n";
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class JournalMarkersTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void eventsAsMarkers_data();
    void eventsAsMarkers();
    void connectionComesBack();
    void brokenLinesAreSkipped();
    void missingJournalIsNone();
    void journalOfAFile_data();
    void journalOfAFile();
    void closeMarkersMerge();

private:
    QTemporaryDir m_dir;
};

void JournalMarkersTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    // The durations are told with the user's decimal separator.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void JournalMarkersTest::eventsAsMarkers_data() {
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QString>("text");
    const QByteArray stamp = QByteArray::number(Noon - 1500);
    QTest::newRow("mark at the device's stamp")
        << QByteArray("\"event\":\"mark\",\"name\":\"Schwelle\",\"stamp\":" + stamp) << Noon - 1500
        << "Markierung: Schwelle";
    QTest::newRow("alarm at the device's stamp")
        << QByteArray("\"event\":\"alarm\",\"name\":\"Spitze A\",\"alarm\":\"Spitze A: A > 4 V\","
                      "\"stamp\":" +
                      stamp + ",\"received\":\"" + NoonText + "\"")
        << Noon - 1500 << "Alarm: Spitze A";
    QTest::newRow("alarm without a name")
        << QByteArray("\"event\":\"alarm\",\"alarm\":\"A > 4 V\",\"stamp\":" + stamp) << Noon - 1500
        << "Alarm: A > 4 V";
    QTest::newRow("closed by the device") << QByteArray("\"event\":\"lost\",\"reason\":\"closed\"")
                                          << Noon << "Verbindung verloren: vom Gerät geschlossen";
    QTest::newRow("silent device") << QByteArray("\"event\":\"lost\",\"reason\":\"silent\","
                                                 "\"seconds\":5")
                                   << Noon << "Verbindung verloren: 5,0 s ohne Antwort";
    QTest::newRow("link error") << QByteArray("\"event\":\"lost\",\"reason\":\"error\","
                                              "\"message\":\"Connection reset\"")
                                << Noon << "Verbindung verloren: Connection reset";
    QTest::newRow("gap at its start")
        << QByteArray("\"event\":\"gap\",\"gaps\":1,\"fromMs\":" + QByteArray::number(Noon - 9000) +
                      ",\"toMs\":" + QByteArray::number(Noon - 7500) + ",\"widestMs\":1500")
        << Noon - 9000 << "Lücke: 1,5 s";
    QTest::newRow("clock set back")
        << QByteArray("\"event\":\"gap\",\"gaps\":1,\"fromMs\":" + QByteArray::number(Noon - 9000) +
                      ",\"toMs\":" + QByteArray::number(Noon - 11000) + ",\"widestMs\":-2000")
        << Noon - 9000 << "Zeit zurückgesprungen um 2,0 s";
    QTest::newRow("several gaps")
        << QByteArray("\"event\":\"gap\",\"gaps\":3,\"fromMs\":" + QByteArray::number(Noon - 900) +
                      ",\"toMs\":" + QByteArray::number(Noon - 850) + ",\"widestMs\":90000")
        << Noon - 900 << "3 Lücken, die größte 1,5 min";
    QTest::newRow("file opened")
        << QByteArray("\"event\":\"file-opened\",\"file\":\"rec-20260101T120000Z.csv\"") << Noon
        << "Datei geöffnet: rec-20260101T120000Z.csv";
    QTest::newRow("recording started by an alarm")
        << QByteArray("\"event\":\"recording-started\",\"by\":\"alarm\",\"skippedRows\":4") << Noon
        << "Aufzeichnung gestartet (Alarm)";
    QTest::newRow("recording stopped")
        << QByteArray("\"event\":\"recording-stopped\",\"rows\":10,\"by\":\"user\"") << Noon
        << "Aufzeichnung beendet";
    QTest::newRow("a try is no marker")
        << QByteArray("\"event\":\"reconnect-try\",\"try\":2,\"inSeconds\":5") << qint64(0)
        << QString();
    QTest::newRow("the disk is no marker")
        << QByteArray("\"event\":\"disk-low\",\"freeBytes\":5") << qint64(0) << QString();
}

void JournalMarkersTest::eventsAsMarkers() {
    QFETCH(QByteArray, fields);
    QFETCH(qint64, time);
    QFETCH(QString, text);
    const JournalMarkers read = journalMarkersOf(line(fields));
    QCOMPARE(read.skippedLines, quint64(0));
    if (text.isEmpty()) {
        QVERIFY(read.markers.empty());
        return;
    }
    QCOMPARE(read.markers.size(), size_t(1));
    QCOMPARE(read.markers.front().timeMs, time);
    QCOMPARE(read.markers.front().text, text);
}

void JournalMarkersTest::connectionComesBack() {
    // Back after a loss only; a connect after our own close, or after a new start, is none.
    const QByteArray connected = line("\"event\":\"connected\",\"port\":1080");
    const JournalMarkers read = journalMarkersOf(
        line("\"event\":\"start\",\"pid\":1") + connected +
        line("\"event\":\"lost\",\"reason\":\"closed\"") +
        line("\"event\":\"connect-failed\",\"reason\":\"error\"") + connected + connected +
        line("\"event\":\"lost\"") + line("\"event\":\"start\",\"pid\":2") + connected);
    QStringList texts;
    for (const JournalMarker& m : read.markers)
        texts.append(m.text);
    QCOMPARE(texts,
             (QStringList{"Verbindung hergestellt", "Verbindung verloren: vom Gerät geschlossen",
                          "Verbindung wieder da", "Verbindung hergestellt", "Verbindung verloren",
                          "Verbindung hergestellt"}));
}

void JournalMarkersTest::brokenLinesAreSkipped() {
    const QString path = m_dir.filePath(QStringLiteral("kaputt-events.jsonl"));
    // A mark written after a loss may carry an earlier device stamp: the markers go by time.
    writeFile(path, line("\"event\":\"lost\",\"reason\":\"closed\"") + "kein JSON\n" + "[1,2]\n" +
                        "{\"event\":\"mark\",\"stamp\":5}\n" +
                        "{\"event\":\"mark\",\"time\":\"gestern\"}\n" + "{\"time\":\"" + NoonText +
                        "\"}\n" + "\n" + "{\"event\":\"mark\",\"time\":\"2026-01-01T12:0\n" +
                        line("\"event\":\"mark\",\"name\":\"früh\",\"stamp\":" +
                             QByteArray::number(Noon - 60000))
                            .chopped(1));
    const JournalMarkers read = readJournalMarkers(path);
    QVERIFY(read.message.isEmpty());
    QCOMPARE(read.skippedLines, quint64(6));
    QCOMPARE(read.markers.size(), size_t(2));
    QCOMPARE(read.markers[0], (JournalMarker{Noon - 60000, "mark", "Markierung: früh"}));
    QCOMPARE(read.markers[1].event, QStringLiteral("lost"));
    QCOMPARE(read.markers[1].timeMs, Noon);
}

void JournalMarkersTest::missingJournalIsNone() {
    const JournalMarkers read = readJournalMarkers(m_dir.filePath("fehlt-events.jsonl"));
    QVERIFY(read.markers.empty());
    QCOMPARE(read.skippedLines, quint64(0));
    QVERIFY(read.message.isEmpty());
}

void JournalMarkersTest::journalOfAFile_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("present");
    QTest::addColumn<QString>("journal");
    QTest::newRow("the window's recording") << "messung.csv"
                                            << ""
                                            << "messung-events.jsonl";
    QTest::newRow("a rotated file") << "rec-20260101T120000Z.csv"
                                    << ""
                                    << "rec-events.jsonl";
    QTest::newRow("a rotated file of a taken second") << "rec-20260101T120000Z-2.csv"
                                                      << ""
                                                      << "rec-events.jsonl";
    QTest::newRow("a file being written") << "rec-20260101T120000Z.csv.part"
                                          << ""
                                          << "rec-events.jsonl";
    QTest::newRow("a name with dashes") << "rec-a-20260101T120000Z.csv"
                                        << ""
                                        << "rec-a-events.jsonl";
    QTest::newRow("the file's own journal first") << "rec-20260101T120000Z.csv"
                                                  << "rec-20260101T120000Z-events.jsonl"
                                                  << "rec-20260101T120000Z-events.jsonl";
    QTest::newRow("a stamp that is no recorder's") << "messung-20260101.csv"
                                                   << ""
                                                   << "messung-20260101-events.jsonl";
}

void JournalMarkersTest::journalOfAFile() {
    QFETCH(QString, file);
    QFETCH(QString, present);
    QFETCH(QString, journal);
    const QTemporaryDir dir;
    if (!present.isEmpty())
        writeFile(QDir(dir.path()).filePath(present), QByteArray());
    QCOMPARE(journalPathOf(QDir(dir.path()).filePath(file)), QDir(dir.path()).filePath(journal));
}

void JournalMarkersTest::closeMarkersMerge() {
    // One column per 10 ms from Noon.
    const auto columnOf = [](qint64 ms) {
        return double(ms - Noon) / 10.0;
    };
    std::vector<JournalMarker> markers;
    for (const qint64 ms : {-30, 0, 20, 59, 60, 200, 1000})
        markers.push_back({Noon + ms, "mark", QStringLiteral("m%1").arg(ms)});
    const std::vector<MarkerGroup> groups = groupMarkers(markers, Noon, Noon + 1000, columnOf, 6);
    QCOMPARE(groups.size(), size_t(3));
    QCOMPARE(groups[0].texts, (QStringList{"m0", "m20", "m59"}));
    QCOMPARE(groups[0].timeMs, Noon);
    QCOMPARE(groups[1].texts, QStringList{"m60"});
    QCOMPARE(groups[1].column, 6.0);
    QCOMPARE(groups[2].texts, QStringList{"m200"});
}

QTEST_GUILESS_MAIN(JournalMarkersTest)
#include "tst_journalmarkers.moc"
