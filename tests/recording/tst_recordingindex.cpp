// The recording's index: statistics of any span equal a pass over the rows, a spike shows in
// the view's columns, and an index that no longer fits its file or is damaged is refused.
#include "device/frame.h"
#include "recording/indexbuilder.h"
#include "recording/indexreader.h"
#include "recording/recordingformat.h"

#include <cmath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace wavelo::device;
using namespace wavelo::recording;

namespace {

// Writes a recording of `samples` as the writer does.
void writeRecording(const QString& path, const QList<DeviceSample>& samples,
                    const QByteArray& tail = {}) {
    QByteArray bytes(recordingBom.data(), recordingBom.size());
    bytes += recordingHeader() + "\r\n";
    RecordingRowWriter rows(",");
    for (const DeviceSample& s : samples)
        rows.append(bytes, s);
    bytes += tail;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Every row of the file that parses, the way a reader of the whole file finds them.
std::vector<RecordedFrame> everyRow(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.readAll().split('\n');
    std::vector<RecordedFrame> rows;
    // The last piece has no line end: a torn row, or nothing.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        if (const auto row = parseRecordingRow(QByteArray(lines[i]).replace('\r', "")))
            rows.push_back(*row);
    }
    return rows;
}

// A day's pattern in little: a slow wave, a ramp, inputs that toggle now and then, a gap of
// five seconds and a device clock that steps back three seconds.
QList<DeviceSample> fixtureSamples(int n) {
    QList<DeviceSample> samples;
    quint32 random = 12345;
    qint64 stamp = 1700000000000;
    qint32 inputs = 0;
    for (int i = 0; i < n; ++i) {
        random = random * 1103515245 + 12345;
        if (i == 15000)
            stamp += 5000;
        if (i == 25000)
            stamp -= 3000;
        if ((random >> 16) % 50 == 0)
            inputs ^= 1 << ((random >> 8) % 8);
        const qint32 a = qint32(127 + 120 * std::sin(i * 0.001)) + qint32((random >> 20) % 5);
        samples.append(DeviceSample{stamp, a, i % 256, 0, 0, inputs});
        ++stamp;
    }
    return samples;
}

void compareChannel(const SpanStatistics::Channel& got, const std::vector<double>& volts) {
    const double n = double(volts.size());
    double sum = 0;
    double squares = 0;
    for (const double v : volts) {
        sum += v;
        squares += v * v;
    }
    const double mean = sum / n;
    double deviations = 0;
    for (const double v : volts)
        deviations += (v - mean) * (v - mean);
    const auto [lo, hi] = std::minmax_element(volts.begin(), volts.end());
    QCOMPARE(got.min, *lo);
    QCOMPARE(got.max, *hi);
    QCOMPARE(got.peakToPeak, *hi - *lo);
    QVERIFY(std::abs(got.mean - mean) < 1e-9);
    QVERIFY(std::abs(got.rms - std::sqrt(squares / n)) < 1e-9);
    QVERIFY(std::abs(got.standardDeviation - std::sqrt(deviations / n)) < 1e-9);
}

// The statistics against a pass over `rows`, taken in their order.
void compareWithRows(const SpanStatistics& stats, const std::vector<RecordedFrame>& rows) {
    QCOMPARE(stats.count, quint64(rows.size()));
    if (rows.empty())
        return;
    std::vector<double> a;
    std::vector<double> b;
    std::array<quint64, 8> high{};
    std::array<quint64, 8> edges{};
    for (size_t i = 0; i < rows.size(); ++i) {
        a.push_back(rows[i].CountA / CountsPerVolt);
        b.push_back(rows[i].CountB / CountsPerVolt);
        for (int bit = 0; bit < 8; ++bit) {
            high[bit] += (rows[i].Inputs >> bit) & 1;
            if (i > 0)
                edges[bit] += ((rows[i].Inputs ^ rows[i - 1].Inputs) >> bit) & 1;
        }
    }
    compareChannel(stats.a, a);
    compareChannel(stats.b, b);
    for (int bit = 0; bit < 8; ++bit) {
        QCOMPARE(stats.shareHigh[bit], double(high[bit]) / double(stats.count));
        QCOMPARE(stats.edges[bit], edges[bit]);
    }
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class RecordingIndexTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void statisticsEqualAPassOverTheRows_data();
    void statisticsEqualAPassOverTheRows();
    void statisticsOfTimesEqualAPassOverTheRows_data();
    void statisticsOfTimesEqualAPassOverTheRows();
    void nearestRowAndCopiedRowsAreTheFilesOwn();
    void builderWhileWritingEqualsTheFileBuild();
    void spikeShowsInItsColumn();
    void finerColumnsThanBlocksAreTheRowsExactly_data();
    void finerColumnsThanBlocksAreTheRowsExactly();
    void staleOrDamagedIndexIsRefused_data();
    void staleOrDamagedIndexIsRefused();
    void brokenAndTornRowsAreLeftOutAndTold();
    void noRecordingIsRefused();
    void unwritableFolderPutsTheIndexInTheCache();

private:
    QTemporaryDir m_dir;
    QString m_fixture;
    std::vector<RecordedFrame> m_rows;
    IndexReader m_reader;
};

void RecordingIndexTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    m_fixture = m_dir.filePath(QStringLiteral("fixture.csv"));
    writeRecording(m_fixture, fixtureSamples(40000));
    m_rows = everyRow(m_fixture);
    QCOMPARE(m_rows.size(), size_t(40000));
    QCOMPARE(buildIndexFile(m_fixture), indexPathBeside(m_fixture));
    QCOMPARE(m_reader.open(m_fixture), IndexReader::Status::Ready);
    // Several levels, and blocks cut short where the clock steps back.
    QVERIFY(m_reader.index().levels.size() >= 3);
    QCOMPARE(m_reader.rowCount(), quint64(40000));
}

void RecordingIndexTest::statisticsEqualAPassOverTheRows_data() {
    QTest::addColumn<quint64>("first");
    QTest::addColumn<quint64>("last");
    QTest::newRow("one row") << quint64(100) << quint64(100);
    QTest::newRow("within a block") << quint64(10) << quint64(900);
    QTest::newRow("one whole block") << quint64(1024) << quint64(2047);
    QTest::newRow("across two blocks") << quint64(1000) << quint64(1100);
    QTest::newRow("across many blocks") << quint64(500) << quint64(30000);
    QTest::newRow("across the gap") << quint64(14990) << quint64(15010);
    QTest::newRow("across the clock's step back") << quint64(24000) << quint64(26000);
    QTest::newRow("whole file") << quint64(0) << quint64(39999);
    QTest::newRow("first row") << quint64(0) << quint64(0);
    QTest::newRow("last row") << quint64(39999) << quint64(39999);
    QTest::newRow("to the end") << quint64(33333) << quint64(39999);
}

void RecordingIndexTest::statisticsEqualAPassOverTheRows() {
    QFETCH(quint64, first);
    QFETCH(quint64, last);
    const auto stats = m_reader.statistics(first, last);
    QVERIFY2(stats, qPrintable(m_reader.message()));
    const std::vector<RecordedFrame> rows(m_rows.begin() + qsizetype(first),
                                          m_rows.begin() + qsizetype(last) + 1);
    compareWithRows(*stats, rows);
    QCOMPARE(stats->firstStamp, std::min_element(rows.begin(), rows.end(), [](auto& x, auto& y) {
                                    return x.TimeStampMs < y.TimeStampMs;
                                })->TimeStampMs);
}

// Spans of time, as the cursors give them: every row whose stamp lies between them, in the
// file's order, also where the clock stepped back and two rows share a stamp's range.
void RecordingIndexTest::statisticsOfTimesEqualAPassOverTheRows_data() {
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    const qint64 t0 = 1700000000000;
    QTest::newRow("one row") << t0 + 100 << t0 + 100;
    QTest::newRow("within a block") << t0 + 10 << t0 + 900;
    QTest::newRow("across many blocks") << t0 + 500 << t0 + 14000;
    QTest::newRow("across the gap") << t0 + 14990 << t0 + 20010;
    QTest::newRow("where the clock stepped back") << t0 + 26000 << t0 + 29000;
    QTest::newRow("whole file") << t0 - 1000 << t0 + 100000;
    QTest::newRow("in the gap only") << t0 + 15001 << t0 + 19999;
    QTest::newRow("the last row") << t0 + 44999 << t0 + 44999;
}

void RecordingIndexTest::statisticsOfTimesEqualAPassOverTheRows() {
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    const auto stats = m_reader.statisticsOfTimes(from, to);
    QVERIFY2(stats, qPrintable(m_reader.message()));
    std::vector<RecordedFrame> rows;
    std::copy_if(m_rows.begin(), m_rows.end(), std::back_inserter(rows),
                 [&](auto& row) { return row.TimeStampMs >= from && row.TimeStampMs <= to; });
    compareWithRows(*stats, rows);
}

// The cursors stand on stored rows, and a saved span holds the rows as the file has them.
void RecordingIndexTest::nearestRowAndCopiedRowsAreTheFilesOwn() {
    const qint64 t0 = 1700000000000;
    // In the gap [t0 + 15000, t0 + 20000): its two sides, and the earlier where both are near.
    QCOMPARE(m_reader.rowNear(t0 + 15100)->TimeStampMs, t0 + 14999);
    QCOMPARE(m_reader.rowNear(t0 + 19900)->TimeStampMs, t0 + 20000);
    QCOMPARE(m_reader.rowNear(t0 - 50)->TimeStampMs, t0);
    QCOMPARE(*m_reader.rowNear(t0 + 1234), m_rows[1234]);

    const QList<QByteArray> lines = readAll(m_fixture).split('\n');
    QList<QByteArray> copied;
    QVERIFY(m_reader.copyRows(t0 + 1000, t0 + 3000, [&copied](QByteArrayView row) {
        copied.append(row.toByteArray());
        return true;
    }));
    QCOMPARE(copied.size(), 2001);
    QCOMPARE(copied.front() + "\r", lines[1 + 1000]);
    QCOMPARE(copied.back() + "\r", lines[1 + 3000]);
}

// The rows as the recording session hands them over give the index a build from the file
// gives, block for block.
void RecordingIndexTest::builderWhileWritingEqualsTheFileBuild() {
    const QList<DeviceSample> samples = fixtureSamples(40000);
    QByteArray bytes(recordingBom.data(), recordingBom.size());
    bytes += recordingHeader() + "\r\n";
    IndexBuilder builder;
    builder.reset(bytes.size());
    RecordingRowWriter rows(",");
    for (const DeviceSample& s : samples) {
        builder.add(bytes.size(), s.TimeStampMs, s.CountA, s.CountB, s.Inputs);
        rows.append(bytes, s);
    }
    const RecordingIndex live = builder.finish(bytes.size());
    QVERIFY(live.levels == m_reader.index().levels);
    QCOMPARE(live.rowsStart, m_reader.index().rowsStart);
}

void RecordingIndexTest::spikeShowsInItsColumn() {
    const QString path = m_dir.filePath(QStringLiteral("spike.csv"));
    QList<DeviceSample> samples;
    const qint64 start = 1700000000000;
    const int spikeAt = 33333;
    for (int i = 0; i < 60000; ++i)
        samples.append(DeviceSample{start + i, i == spikeAt ? 255 : 0, 0, 0, 0, 0});
    writeRecording(path, samples);
    buildIndexFile(path);
    IndexReader reader;
    QCOMPARE(reader.open(path), IndexReader::Status::Ready);

    // The whole span in few columns, from whole entries; and a span of ten records in ten
    // columns, from the rows.
    for (const auto& [from, to, columns] :
         {std::tuple(start, start + 60000, 200),
          std::tuple(start + spikeAt - 5, start + spikeAt + 5, 10)}) {
        const auto extents = reader.columns(from, to, columns);
        QVERIFY2(extents, qPrintable(reader.message()));
        QCOMPARE(extents->size(), columns);
        quint64 count = 0;
        int spikes = 0;
        for (qsizetype c = 0; c < extents->size(); ++c) {
            const ColumnExtent& column = extents->at(c);
            count += column.count;
            QCOMPARE(column.minA, column.count == 1 ? column.maxA : 0);
            if (column.maxA == 255) {
                ++spikes;
                // Where the spike's stamp falls, within a block's width of rows.
                const qint64 spikeColumn = (start + spikeAt - from) * columns / (to - from);
                QVERIFY(std::abs(c - spikeColumn) <= 1024 * columns / (to - from) + 1);
            } else {
                QCOMPARE(column.maxA, 0);
            }
        }
        QCOMPARE(spikes, 1);
        QCOMPARE(count, quint64(to - from));
    }
}

// Where a column covers less than a block its extremes come from the rows: exactly those of
// the rows whose stamps fall in it, also where the clock stepped back and two runs overlap.
void RecordingIndexTest::finerColumnsThanBlocksAreTheRowsExactly_data() {
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<int>("columns");
    const qint64 t0 = 1700000000000;
    QTest::newRow("two rows a column") << t0 + 1000 << t0 + 3000 << 1000;
    QTest::newRow("seven rows a column") << t0 + 4000 << t0 + 11000 << 1000;
    QTest::newRow("where the clock stepped back") << t0 + 26000 << t0 + 29000 << 500;
}

void RecordingIndexTest::finerColumnsThanBlocksAreTheRowsExactly() {
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(int, columns);
    const auto extents = m_reader.columns(from, to, columns);
    QVERIFY2(extents, qPrintable(m_reader.message()));
    QList<ColumnExtent> expected(columns);
    for (const RecordedFrame& row : m_rows) {
        if (row.TimeStampMs < from || row.TimeStampMs >= to)
            continue;
        ColumnExtent& c = expected[(row.TimeStampMs - from) * columns / (to - from)];
        const quint8 inputs = quint8(row.Inputs);
        if (c.count++ == 0) {
            c.minA = c.maxA = row.CountA;
            c.minB = c.maxB = row.CountB;
        }
        c.minA = std::min(c.minA, row.CountA);
        c.maxA = std::max(c.maxA, row.CountA);
        c.minB = std::min(c.minB, row.CountB);
        c.maxB = std::max(c.maxB, row.CountB);
        c.inputsLow |= quint8(~inputs);
        c.inputsHigh |= inputs;
    }
    for (int i = 0; i < columns; ++i) {
        const ColumnExtent& got = extents->at(i);
        const ColumnExtent& want = expected[i];
        QVERIFY2(got.count == want.count && got.minA == want.minA && got.maxA == want.maxA &&
                     got.minB == want.minB && got.maxB == want.maxB &&
                     got.inputsLow == want.inputsLow && got.inputsHigh == want.inputsHigh,
                 qPrintable(QString::number(i)));
    }
}

void RecordingIndexTest::staleOrDamagedIndexIsRefused_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    const int stale = int(IndexReader::Status::Stale);
    const int damaged = int(IndexReader::Status::Damaged);
    QTest::newRow("file grew") << "grow" << stale << "die Datei ist gewachsen";
    QTest::newRow("file cut") << "cut" << stale << "die Datei ist kürzer geworden";
    QTest::newRow("row changed, time kept")
        << "row" << stale << "ihr letzter Block ist ein anderer";
    QTest::newRow("file touched") << "touch" << stale << "die Datei wurde geändert";
    QTest::newRow("header differs") << "header" << stale << "ihre Kopfzeile ist eine andere";
    QTest::newRow("index truncated") << "truncate" << damaged << "ist beschädigt";
    QTest::newRow("index byte flipped") << "flip" << damaged << "die Prüfsumme stimmt nicht";
    QTest::newRow("index of another version") << "version" << stale << "Version 7 statt 1";
    QTest::newRow("no index") << "remove" << int(IndexReader::Status::Missing)
                              << "gibt es noch keinen Index";
}

void RecordingIndexTest::staleOrDamagedIndexIsRefused() {
    QFETCH(QString, change);
    QFETCH(int, status);
    QFETCH(QString, message);
    const QString path = m_dir.filePath(QStringLiteral("stale.csv"));
    const QString index = indexPathBeside(path);
    QList<DeviceSample> samples = fixtureSamples(3000);
    writeRecording(path, samples);
    buildIndexFile(path);
    const QDateTime modified = QFileInfo(path).lastModified();
    QByteArray csv = readAll(path);
    QByteArray bytes = readAll(index);
    if (change == "grow") {
        writeRecording(path, samples + QList<DeviceSample>{samples.last()});
    } else if (change == "cut") {
        writeAll(path, csv.chopped(100));
    } else if (change == "row" || change == "header") {
        // Same size and time: only the header's or last block's bytes tell.
        const qsizetype at = change == "row" ? csv.lastIndexOf(';') - 1 : 4;
        csv[at] = csv[at] == '1' ? '2' : '1';
        writeAll(path, csv);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    } else if (change == "touch") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified.addSecs(-60), QFileDevice::FileModificationTime));
    } else if (change == "truncate") {
        writeAll(index, bytes.chopped(10));
    } else if (change == "flip") {
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x10);
        writeAll(index, bytes);
    } else if (change == "version") {
        bytes[8] = 7;
        writeAll(index, bytes);
    } else if (change == "remove") {
        QVERIFY(QFile::remove(index));
    }
    IndexReader reader;
    QCOMPARE(int(reader.open(path)), status);
    QVERIFY2(reader.message().contains(message), qPrintable(reader.message()));
    QVERIFY(!reader.statistics(0, 0));
    QVERIFY(!reader.columns(0, 1LL << 42, 10));

    // Built anew, it answers for the file as it is now; one with another header is no recording.
    if (change == "header") {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, buildIndexFile(path));
        return;
    }
    buildIndexFile(path);
    QCOMPARE(reader.open(path), IndexReader::Status::Ready);
    const std::vector<RecordedFrame> rows = everyRow(path);
    QCOMPARE(reader.rowCount(), quint64(rows.size()));
    const auto stats = reader.statistics(0, rows.size() - 1);
    QVERIFY(stats);
    qint64 sum = 0;
    for (const RecordedFrame& row : rows)
        sum += row.CountA;
    QCOMPARE(stats->sums.a.sum, sum);
}

// A line that is no row is passed over and told with its number; a last row cut off by a hard
// kill is not counted, even where what is left of it would parse.
void RecordingIndexTest::brokenAndTornRowsAreLeftOutAndTold() {
    const QString path = m_dir.filePath(QStringLiteral("broken.csv"));
    QByteArray bytes(recordingBom.data(), recordingBom.size());
    bytes += recordingHeader() + "\r\n";
    RecordingRowWriter rows(",");
    for (int i = 0; i < 3000; ++i) {
        rows.append(bytes, DeviceSample{1700000000000 + i, 10, 20, 0, 0, 1});
        if (i == 2)
            bytes += "kaputt;;\r\n";
    }
    bytes += "1700000009999;2026-01-01T00:00:00.000Z;99;98;0;0;2";
    writeAll(path, bytes);
    buildIndexFile(path);
    IndexReader reader;
    QCOMPARE(reader.open(path), IndexReader::Status::Ready);
    QCOMPARE(reader.rowCount(), quint64(3000));
    QVERIFY2(reader.fileNotes().contains("ist Zeile 5"), qPrintable(reader.fileNotes()));
    QVERIFY(reader.fileNotes().contains("unvollständig"));
    const auto stats = reader.statistics(0, 2999);
    QVERIFY(stats);
    QCOMPARE(stats->sums.a.max, 10);
    QCOMPARE(stats->shareHigh[0], 1.0);
    QCOMPARE(stats->shareHigh[1], 0.0);
    // Rows read back past the broken line are the rows indexed.
    const auto extents = reader.columns(1700000000000, 1700000000010, 10);
    QVERIFY(extents);
    for (const ColumnExtent& column : *extents)
        QCOMPARE(column.count, quint64(1));
}

void RecordingIndexTest::noRecordingIsRefused() {
    const QString path = m_dir.filePath(QStringLiteral("other.csv"));
    writeAll(path, "a;b;c\r\n1;2;3\r\n");
    try {
        buildIndexFile(path);
        QFAIL("a file of another kind was indexed");
    } catch (const std::runtime_error& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains("ist keine Aufzeichnung"), e.what());
    }
    QVERIFY(!QFile::exists(indexPathBeside(path)));
}

// Where nothing can be written beside the file (here a folder stands in the index's place, as
// even root cannot write over), the index goes to the cache and is found there.
void RecordingIndexTest::unwritableFolderPutsTheIndexInTheCache() {
    const QString path = m_dir.filePath(QStringLiteral("readonly.csv"));
    writeRecording(path, fixtureSamples(2000));
    QVERIFY(QDir().mkpath(indexPathBeside(path)));
    QCOMPARE(buildIndexFile(path), indexPathInCache(path));
    QVERIFY(indexPathInCache(path).startsWith(
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
    IndexReader reader;
    QCOMPARE(reader.open(path), IndexReader::Status::Ready);
    QCOMPARE(reader.rowCount(), quint64(2000));
}

QTEST_GUILESS_MAIN(RecordingIndexTest)
#include "tst_recordingindex.moc"
