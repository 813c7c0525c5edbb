// How a recorder that runs for days names, schedules and finishes its files.
#include "recording/recordingfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace wavelo::recording;

namespace {

constexpr qint64 MinuteMs = 60 * 1000;
constexpr qint64 HourMs = 60 * MinuteMs;
constexpr qint64 DayMs = 24 * HourMs;

// The QFile closes when the helper returns, so the bytes are on disk before a test looks for,
// renames or reads the file.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened gives the same empty array as an empty file, so existence needs a
// check of its own.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestRecordingFiles : public QObject {
    Q_OBJECT
private slots:
    void rotationTexts_data();
    void rotationTexts();
    void periodBoundaries_data();
    void periodBoundaries();
    void recorderNames_data();
    void recorderNames();
    void namesOfARecorder_data();
    void namesOfARecorder();
    void freePathCountsOnPastTakenNames();
    void leftoverPartIsCutToWholeRows_data();
    void leftoverPartIsCutToWholeRows();
    void leftoverPartNeverReplacesAFinishedFile_data();
    void leftoverPartNeverReplacesAFinishedFile();
};

void TestRecordingFiles::rotationTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("amount");
    const int period = int(Rotation::Kind::Period);
    const int size = int(Rotation::Kind::Size);
    const int none = -1;
    QTest::newRow("30s") << "30s" << period << 30000LL;
    QTest::newRow("5min") << "5min" << period << 5 * MinuteMs;
    QTest::newRow("1h") << "1h" << period << HourMs;
    QTest::newRow("1d") << "1d" << period << DayMs;
    QTest::newRow("366d at the bound") << "366d" << period << 366 * DayMs;
    QTest::newRow("100MB") << "100MB" << size << 100'000'000LL;
    QTest::newRow("64KiB") << "64KiB" << size << 65536LL;
    QTest::newRow("bytes") << "5000B" << size << 5000LL;
    QTest::newRow("bare number") << "5000" << none << 0LL;
    QTest::newRow("zero") << "0s" << none << 0LL;
    QTest::newRow("a year and a day") << "367d" << none << 0LL;
    QTest::newRow("minutes spelt m") << "5m" << none << 0LL;
    QTest::newRow("fraction") << "1.5h" << none << 0LL;
    QTest::newRow("negative") << "-1h" << none << 0LL;
    QTest::newRow("unit only") << "MB" << none << 0LL;
    QTest::newRow("unit first") << "h1" << none << 0LL;
    QTest::newRow("far too many digits") << "99999999999999999999MB" << none << 0LL;
    QTest::newRow("beyond an exabyte") << "2000000TB" << none << 0LL;
    QTest::newRow("empty") << "" << none << 0LL;
}

void TestRecordingFiles::rotationTexts() {
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(qint64, amount);
    const std::optional<Rotation> rotation = parseRotation(text);
    if (kind < 0) {
        QVERIFY2(!rotation, qPrintable(text));
        return;
    }
    QVERIFY(rotation);
    QCOMPARE(int(rotation->kind), kind);
    // Only the field that belongs to the kind is compared, as the amount column has one number for
    // both.
    QCOMPARE(kind == int(Rotation::Kind::Period) ? rotation->periodMs : rotation->bytes, amount);
    // The journal's text reads back as the same rotation.
    QCOMPARE(parseRotation(rotationText(*rotation)), rotation);
}

void TestRecordingFiles::periodBoundaries_data() {
    QTest::addColumn<qint64>("now");
    QTest::addColumn<qint64>("period");
    QTest::addColumn<qint64>("boundary");
    // Times are milliseconds since the epoch in UTC. Day 20000 is 2024-10-04, so noon is 12:00 on
    // that day.
    const qint64 noon = 20000 * DayMs + 12 * HourMs;
    QTest::newRow("1h on the hour") << noon + 17 * MinuteMs << HourMs << noon + HourMs;
    // The boundary is strictly later than now: 12:00:00.000 gives 13:00, not 12:00 again.
    QTest::newRow("exactly on the hour is the next") << noon << HourMs << noon + HourMs;
    QTest::newRow("1d at midnight UTC") << noon << DayMs << 20001 * DayMs;
    // 12:07:00.001 lies between the marks 12:05 and 12:10, so the later one is expected.
    QTest::newRow("5min") << noon + 7 * MinuteMs + 1 << 5 * MinuteMs << noon + 10 * MinuteMs;
    // Seven minutes do not divide an hour. Noon is 4 minutes past a multiple of 7 minutes since
    // the epoch, so the next boundary is 12:03 and not 12:07.
    QTest::newRow("7min from the epoch, not the hour")
        << noon << 7 * MinuteMs << (noon / (7 * MinuteMs) + 1) * 7 * MinuteMs;
    // Integer division in C++ rounds towards zero, so (-1 / HourMs + 1) * HourMs would give one
    // hour. The expected 0 needs rounding down for negative times.
    QTest::newRow("before the epoch") << -1LL << HourMs << 0LL;
}

void TestRecordingFiles::periodBoundaries() {
    QFETCH(qint64, now);
    QFETCH(qint64, period);
    QFETCH(qint64, boundary);
    QCOMPARE(nextPeriodBoundary(now, period), boundary);
}

void TestRecordingFiles::recorderNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "bench1" << true;
    QTest::newRow("dots, dashes, underscores") << "lab-3.bench_a" << true;
    // This row and the next pin the length limit from both sides: 64 is the last length allowed.
    QTest::newRow("64 characters") << QString(64, u'a') << true;
    QTest::newRow("65 characters") << QString(65, u'a') << false;
    QTest::newRow("empty") << "" << false;
    // The name becomes the start of a file name, so one that holds a path separator could lead out
    // of the recording folder.
    QTest::newRow("a folder up") << "../bench" << false;
    QTest::newRow("a slash") << "lab/bench" << false;
    QTest::newRow("hidden") << ".bench" << false;
    // A dash is fine inside a name, as in lab-3.bench_a, but not as its first character.
    QTest::newRow("an option") << "-bench" << false;
    QTest::newRow("a blank") << "bench 1" << false;
    QTest::newRow("an umlaut") << "Prüfstand" << false;
}

void TestRecordingFiles::recorderNames() {
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(isValidRecorderName(name), valid);
}

// The two flags answer two separate questions about the recorder "bench". Both false means that
// the file is not one of its recordings, finished or not.
void TestRecordingFiles::namesOfARecorder_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<bool>("part");
    QTest::newRow("finished") << "bench-20261218T100000Z.csv" << true << false;
    QTest::newRow("second in the same second") << "bench-20261218T100000Z-2.csv" << true << false;
    QTest::newRow("being written") << "bench-20261218T100000Z.csv.part" << false << true;
    // "bench" is also the start of this name, so matching the prefix is not enough: the time stamp
    // must follow right after "bench-".
    QTest::newRow("another recorder's") << "bench-other-20261218T100000Z.csv" << false << false;
    QTest::newRow("a longer name") << "bench2-20261218T100000Z.csv" << false << false;
    QTest::newRow("the journal") << "bench-events.jsonl" << false << false;
    QTest::newRow("the lock") << "bench.lock" << false << false;
    QTest::newRow("a copy") << "bench-20261218T100000Z.csv~" << false << false;
    QTest::newRow("renamed by a user") << "bench-20261218T100000Z (1).csv" << false << false;
    QTest::newRow("no zone") << "bench-20261218T100000.csv" << false << false;
    // Numbers start at 2, since the first file of a second carries none.
    QTest::newRow("number 0") << "bench-20261218T100000Z-0.csv" << false << false;
}

void TestRecordingFiles::namesOfARecorder() {
    QFETCH(QString, fileName);
    QFETCH(bool, finished);
    QFETCH(bool, part);
    QCOMPARE(isRecordingFileOf(QStringLiteral("bench"), fileName), finished);
    // With true as the third argument only names ending in .part match, so a finished file must
    // give false here.
    QCOMPARE(isRecordingFileOf(QStringLiteral("bench"), fileName, true), part);
}

void TestRecordingFiles::freePathCountsOnPastTakenNames() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // 10:00:30.999 on day 20000. The stem has whole seconds and drops the 999 ms instead of
    // rounding up to 31.
    const qint64 start = 20000 * DayMs + 10 * HourMs + 30 * 1000 + 999;
    const QString stem = recordingFileStem(QStringLiteral("bench"), start);
    QCOMPARE(stem, QStringLiteral("bench-20241004T100030Z"));
    // The folder is still empty, so the plain name without a number is free.
    QCOMPARE(freeRecordingPath(dir.path(), stem), dir.filePath(stem + ".csv"));
    writeFile(dir.filePath(stem + ".csv"), "x");
    QCOMPARE(freeRecordingPath(dir.path(), stem), dir.filePath(stem + "-2.csv"));
    // A file being written holds its name as well.
    writeFile(dir.filePath(stem + "-2.csv.part"), "x");
    // Now the plain name is taken by a finished file and -2 by a .part file, so the count goes on
    // to 3.
    QCOMPARE(freeRecordingPath(dir.path(), stem), dir.filePath(stem + "-3.csv"));
}

void TestRecordingFiles::leftoverPartIsCutToWholeRows_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("kept");
    const QByteArray header = "\xEF\xBB\xBFZeitstempel [ms];A\r\n";
    const QByteArray rows = "1;a\r\n2;b\r\n";
    QTest::newRow("whole rows") << header + rows << header + rows;
    QTest::newRow("half a row") << header + rows + "3;" << header + rows;
    QTest::newRow("a row without its LF") << header + rows + "3;c\r" << header + rows;
    // Without a row there is nothing to keep: removed.
    QTest::newRow("half the header") << header.left(10) << QByteArray();
    QTest::newRow("the header only") << header << QByteArray();
    QTest::newRow("the header and half a row") << header + "1;" << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("one row") << header + "1;a\r\n" << header + "1;a\r\n";
    // Beyond one block read back from the end.
    QByteArray long_ = header + rows + QByteArray(200000, 'x');
    QTest::newRow("a long broken tail") << long_ << header + rows;
}

void TestRecordingFiles::leftoverPartIsCutToWholeRows() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, kept);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString part = dir.filePath("bench-20261218T100000Z.csv.part");
    writeFile(part, content);
    const RecoveredPart done = recoverPartFile(part);
    QCOMPARE(done.bytesCut, content.size() - kept.size());
    QVERIFY(!QFile::exists(part));
    if (kept.isEmpty()) {
        QCOMPARE(done.finishedPath, QString());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        return;
    }
    QCOMPARE(done.finishedPath, dir.filePath("bench-20261218T100000Z.csv"));
    QCOMPARE(readAll(done.finishedPath), kept);
}

// The finished file stays as it is; the leftover takes the next free number, also past a
// number that is taken in turn.
void TestRecordingFiles::leftoverPartNeverReplacesAFinishedFile_data() {
    QTest::addColumn<QString>("leftover");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("renamed");
    QTest::newRow("first of its second")
        << "bench-20261218T100000Z.csv.part" << QStringList{"bench-20261218T100000Z.csv"}
        << "bench-20261218T100000Z-2.csv";
    QTest::newRow("numbered, the next number taken")
        << "bench-20261218T100000Z-2.csv.part"
        << QStringList{"bench-20261218T100000Z.csv", "bench-20261218T100000Z-2.csv",
                       "bench-20261218T100000Z-3.csv.part"}
        << "bench-20261218T100000Z-4.csv";
}

void TestRecordingFiles::leftoverPartNeverReplacesAFinishedFile() {
    QFETCH(QString, leftover);
    QFETCH(QStringList, taken);
    QFETCH(QString, renamed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray rows = "\xEF\xBB\xBFZeitstempel [ms];A\r\n1;a\r\n";
    for (const QString& name : taken)
        writeFile(dir.filePath(name), name.toUtf8());
    writeFile(dir.filePath(leftover), rows);
    const RecoveredPart done = recoverPartFile(dir.filePath(leftover));
    QCOMPARE(done.finishedPath, dir.filePath(renamed));
    QCOMPARE(readAll(done.finishedPath), rows);
    QVERIFY(!QFile::exists(dir.filePath(leftover)));
    for (const QString& name : taken)
        QCOMPARE(readAll(dir.filePath(name)), name.toUtf8());
}

QTEST_GUILESS_MAIN(TestRecordingFiles)
#include "tst_recordingfiles.moc"
