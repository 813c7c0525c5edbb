// A recorder's rotated files as one timeline and a file still being written: every question
// answered as a pass over the rows of all files in their order answers it, the breaks between
// files, a growing ".part" followed and renamed, and the messages for what a folder may hold.
#include "device/frame.h"
#include "recording/indexbuilder.h"
#include "recording/indexreader.h"
#include "recording/recordingfiles.h"
#include "recording/recordingformat.h"
#include "recording/recordingindex.h"
#include "recording/recordingtimeline.h"
#include "recording/recordingview.h"

#include <algorithm>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace wavelo::device;
using namespace wavelo::recording;

namespace {

constexpr qint64 Start = 1767225600000; // 2026-01-01 00:00 UTC
constexpr qint64 StepMs = 10;

QByteArray header() {
    return QByteArray(recordingBom.data(), recordingBom.size()) + recordingHeader() + "\r\n";
}

// Rows at `stamps` with values that differ from row to row and from file to file.
QByteArray rowsAt(const std::vector<qint64>& stamps, int file) {
    QByteArray out;
    RecordingRowWriter rows(",");
    for (size_t i = 0; i < stamps.size(); ++i) {
        const int k = int(i) + file * 1000;
        rows.append(out, DeviceSample{stamps[i], (k * 7) % 256, (k * 13 + 50) % 256, 0, 0,
                                      ((k / 3) % 256) ^ file});
    }
    return out;
}

std::vector<qint64> steps(qint64 from, int count) {
    std::vector<qint64> out;
    for (int i = 0; i < count; ++i)
        out.push_back(from + i * StepMs);
    return out;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes, bool append = false) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate)));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The whole rows of a file as it holds them (without line ends), the header and any line that
// is no row left out: what a reader of every line finds.
QList<QByteArray> rowLines(const QString& path) {
    QList<QByteArray> lines = readAll(path).split('\n');
    lines.removeFirst();
    // The last piece has no line end: a torn row, or nothing.
    lines.removeLast();
    QList<QByteArray> rows;
    for (QByteArray& line : lines) {
        line.replace('\r', "");
        if (parseRecordingRow(line))
            rows << line;
    }
    return rows;
}

std::vector<RecordedFrame> rowsOf(const QStringList& paths) {
    std::vector<RecordedFrame> out;
    for (const QString& path : paths)
        for (const QByteArray& line : rowLines(path))
            out.push_back(*parseRecordingRow(line));
    return out;
}

// The sums of the rows with stamps in [from, to], taken in order, counted one by one.
IndexEntry passOver(const std::vector<RecordedFrame>& rows, qint64 from, qint64 to) {
    IndexEntry e;
    std::optional<quint8> before;
    for (const RecordedFrame& r : rows) {
        if (r.TimeStampMs < from || r.TimeStampMs > to)
            continue;
        const quint8 inputs = quint8(r.Inputs);
        if (e.count == 0) {
            e.firstStamp = e.lastStamp = r.TimeStampMs;
            e.a.min = e.a.max = r.CountA;
            e.b.min = e.b.max = r.CountB;
            e.firstInputs = inputs;
        }
        ++e.count;
        e.firstStamp = std::min(e.firstStamp, r.TimeStampMs);
        e.lastStamp = std::max(e.lastStamp, r.TimeStampMs);
        e.a.min = std::min(e.a.min, r.CountA);
        e.a.max = std::max(e.a.max, r.CountA);
        e.b.min = std::min(e.b.min, r.CountB);
        e.b.max = std::max(e.b.max, r.CountB);
        e.a.sum += r.CountA;
        e.b.sum += r.CountB;
        e.a.sumOfSquares += quint64(r.CountA) * quint64(r.CountA);
        e.b.sumOfSquares += quint64(r.CountB) * quint64(r.CountB);
        for (int i = 0; i < 8; ++i) {
            e.high[i] += (inputs >> i) & 1;
            if (before)
                e.edges[i] += ((inputs ^ *before) >> i) & 1;
        }
        e.lastInputs = inputs;
        before = inputs;
    }
    return e;
}

void compareSums(const IndexEntry& got, const IndexEntry& want) {
    QCOMPARE(got.count, want.count);
    if (want.count == 0)
        return;
    QCOMPARE(got.firstStamp, want.firstStamp);
    QCOMPARE(got.lastStamp, want.lastStamp);
    QCOMPARE(got.a, want.a);
    QCOMPARE(got.b, want.b);
    QCOMPARE(got.high, want.high);
    QCOMPARE(got.edges, want.edges);
    QCOMPARE(got.firstInputs, want.firstInputs);
    QCOMPARE(got.lastInputs, want.lastInputs);
}

void buildAll(RecordingView& view) {
    while (!view.buildStep(64 << 10)) {
    }
    QVERIFY2(view.ready(), qPrintable(view.message()));
}

} // namespace

class RecordingTimelineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void filesInTheOrderOfTheirStamps();
    void statisticsEqualAPassOverAllFiles_data();
    void statisticsEqualAPassOverAllFiles();
    void statisticsOfRowsAcrossFiles_data();
    void statisticsOfRowsAcrossFiles();
    void columnsAcrossAFileBreak();
    void recordNearAcrossABreak_data();
    void recordNearAcrossABreak();
    void savedRowsAcrossFilesUnderOneHeader();
    void snapshotOfAGrowingFileEqualsItsBuild();
    void growingPartIsFollowedAndRenamed();
    void lonePartGoesOnAsTheFinishedFile();
    void folderOfTwoRecorders();
    void whatAFolderMayHoldBesides();

private:
    QString makeFolder(const QString& name);

    QTemporaryDir m_dir;
    QString m_folder;
    QStringList m_files;
    std::vector<RecordedFrame> m_rows;
};

// Four files of "presse": the first with its clock stepping back 5 s after 20 s, the second
// touching it and holding a line that is no row, the third after a pause of 20 s, and the
// fourth (numbered, of the same second) starting 5 s before the third ends.
void RecordingTimelineTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    m_folder = makeFolder(QStringLiteral("woche"));
    const QDir dir(m_folder);
    for (const char* name : {"presse-20260101T000000Z.csv", "presse-20260101T000025Z.csv",
                             "presse-20260101T000110Z.csv", "presse-20260101T000110Z-2.csv"})
        m_files << dir.filePath(QString::fromLatin1(name));
    m_rows = rowsOf(m_files);
    QCOMPARE(m_rows.size(), size_t(3000 + 2500 + 2000 + 1500));
}

QString RecordingTimelineTest::makeFolder(const QString& name) {
    const QString folder = m_dir.filePath(name);
    QDir().mkpath(folder);
    const QDir dir(folder);
    std::vector<qint64> first = steps(Start, 2000);
    const std::vector<qint64> rerun = steps(Start + 15000, 1000);
    first.insert(first.end(), rerun.begin(), rerun.end());
    writeAll(dir.filePath("presse-20260101T000000Z.csv"), header() + rowsAt(first, 1));
    const QByteArray second = rowsAt(steps(Start + 25000, 2500), 2);
    const qsizetype middle = second.indexOf("\r\n", second.size() / 2) + 2;
    writeAll(dir.filePath("presse-20260101T000025Z.csv"),
             header() + second.left(middle) + "kaputt;1;2\r\n" + second.mid(middle));
    writeAll(dir.filePath("presse-20260101T000110Z.csv"),
             header() + rowsAt(steps(Start + 70000, 2000), 3));
    writeAll(dir.filePath("presse-20260101T000110Z-2.csv"),
             header() + rowsAt(steps(Start + 85000, 1500), 4));
    return folder;
}

void RecordingTimelineTest::filesInTheOrderOfTheirStamps() {
    RecordingView view;
    QCOMPARE(view.open(m_folder), RecordingView::OpenResult::NeedsIndex);
    buildAll(view);
    const RecordingTimeline& timeline = view.timeline();
    QCOMPARE(timeline.recorderName(), QStringLiteral("presse"));
    QCOMPARE(timeline.fileCount(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(timeline.parts()[size_t(i)].path, m_files[i]);
    QCOMPARE(view.rowCount(), quint64(m_rows.size()));
    QCOMPARE(view.firstMs(), Start);
    QCOMPARE(view.endMs(), Start + 99990 + 1);
    QCOMPARE(view.medianStepMs(), StepMs);
    QCOMPARE(view.journalPaths(), QStringList{QDir(m_folder).filePath("presse-events.jsonl")});
    // Each file kept its index beside it.
    for (const QString& file : m_files)
        QVERIFY(QFile::exists(indexPathBeside(file)));

    const std::vector<FileBreak> breaks = view.breaks();
    QCOMPARE(breaks.size(), size_t(3));
    QCOMPARE(breaks[0].endMs, Start + 24990);
    QCOMPARE(breaks[0].startMs, Start + 25000);
    QCOMPARE(breaks[0].file, 2);
    QCOMPARE(breaks[1].endMs, Start + 49990);
    QCOMPARE(breaks[1].startMs, Start + 70000);
    QCOMPARE(breaks[2].fileName, QStringLiteral("presse-20260101T000110Z-2.csv"));
    QCOMPARE(breaks[2].startMs, Start + 85000);
    // Touching files are no gap; the pause between the second and the third is one.
    QVERIFY(!view.isGap(breaks[0].endMs, breaks[0].startMs));
    QVERIFY(view.isGap(breaks[1].endMs, breaks[1].startMs));

    // The line that is no row and the clock that steps back, in a file and between files.
    const QString notice = view.notice();
    QVERIFY2(notice.contains("presse-20260101T000025Z.csv\" sind keine Aufzeichnungszeilen"),
             qPrintable(notice));
    QVERIFY2(notice.contains("springt in \"" + QDir::toNativeSeparators(m_files[0]) +
                             "\" 1-mal zurück, zuerst auf 2026-01-01T00:00:15.000Z"),
             qPrintable(notice));
    QVERIFY2(notice.contains("springt von \"presse-20260101T000110Z.csv\" (zuletzt "
                             "2026-01-01T00:01:29.990Z) zu \"presse-20260101T000110Z-2.csv\""),
             qPrintable(notice));

    // Opened again, every index is believed.
    RecordingView again;
    QCOMPARE(again.open(m_folder), RecordingView::OpenResult::Ready);
    QCOMPARE(again.rowCount(), quint64(m_rows.size()));
}

void RecordingTimelineTest::statisticsEqualAPassOverAllFiles_data() {
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::newRow("within a block") << Start + 1000 << Start + 3000;
    QTest::newRow("across blocks, with the clock stepping back") << Start + 5000 << Start + 18000;
    QTest::newRow("across files that touch") << Start + 24000 << Start + 26000;
    QTest::newRow("across the pause between files") << Start + 45000 << Start + 75000;
    QTest::newRow("clock stepping back across files") << Start + 86000 << Start + 88000;
    QTest::newRow("from one file to the end of the last") << Start + 30000 << Start + 99990;
    QTest::newRow("all, and beyond both ends") << Start - 1000 << Start + 200000;
    QTest::newRow("the first record alone") << Start - 1000 << Start;
    QTest::newRow("the last record alone") << Start + 99990 << Start + 105000;
    QTest::newRow("inside the pause") << Start + 55000 << Start + 65000;
    QTest::newRow("before everything") << Start - 5000 << Start - 1;
    QTest::newRow("one instant in two files") << Start + 86000 << Start + 86000;
}

void RecordingTimelineTest::statisticsEqualAPassOverAllFiles() {
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    RecordingView view;
    view.open(m_folder);
    buildAll(view);
    const auto got = view.statistics(from, to);
    QVERIFY2(got, qPrintable(view.message()));
    compareSums(got->sums, passOver(m_rows, from, to));
    QCOMPARE(got->count, passOver(m_rows, from, to).count);
}

void RecordingTimelineTest::statisticsOfRowsAcrossFiles_data() {
    QTest::addColumn<quint64>("first");
    QTest::addColumn<quint64>("last");
    QTest::newRow("within the first file") << quint64(10) << quint64(2500);
    QTest::newRow("from the first file into the third") << quint64(2900) << quint64(6000);
    QTest::newRow("the last row of one file and the first of the next")
        << quint64(2999) << quint64(3000);
    QTest::newRow("all") << quint64(0) << quint64(8999);
}

void RecordingTimelineTest::statisticsOfRowsAcrossFiles() {
    QFETCH(quint64, first);
    QFETCH(quint64, last);
    RecordingTimeline timeline;
    QVERIFY(timeline.open(m_folder));
    while (!timeline.buildStep()) {
    }
    const std::vector<RecordedFrame> span(m_rows.begin() + qsizetype(first),
                                          m_rows.begin() + qsizetype(last) + 1);
    const auto got = timeline.statistics(first, last);
    QVERIFY2(got, qPrintable(timeline.message()));
    compareSums(got->sums, passOver(span, Start - 1, Start + 1000000));
    QVERIFY(!timeline.statistics(0, m_rows.size()));
}

// Columns narrower than a block are read from the rows: each is exact, on both sides of the
// break between touching files.
void RecordingTimelineTest::columnsAcrossAFileBreak() {
    RecordingTimeline timeline;
    QVERIFY(timeline.open(m_folder));
    while (!timeline.buildStep()) {
    }
    const qint64 from = Start + 24000;
    const qint64 to = Start + 26000;
    constexpr int Columns = 400;
    const auto columns = timeline.columns(from, to, Columns);
    QVERIFY(columns);
    QCOMPARE(columns->size(), Columns);
    for (int c = 0; c < Columns; ++c) {
        const qint64 left = from + (to - from) * c / Columns;
        const qint64 right = from + (to - from) * (c + 1) / Columns;
        const IndexEntry want = passOver(m_rows, left, right - 1);
        const ColumnExtent& got = (*columns)[c];
        QCOMPARE(got.count, want.count);
        if (want.count > 0) {
            QCOMPARE(got.minA, want.a.min);
            QCOMPARE(got.maxB, want.b.max);
        }
    }

    // The whole span: every row in some column, none in the pause between the files.
    RecordingView view;
    view.open(m_folder);
    buildAll(view);
    view.setColumns(1000);
    const auto picture = view.picture();
    QVERIFY(picture);
    QCOMPARE(picture->kind, ViewPicture::Kind::Columns);
    quint64 rows = 0;
    for (int c = 0; c < picture->columns.size(); ++c) {
        rows += picture->columns[c].count;
        if (view.timeAt(c) > Start + 49990 && view.timeAt(c + 1) <= Start + 70000)
            QCOMPARE(picture->columns[c].count, quint64(0));
    }
    QCOMPARE(rows, quint64(m_rows.size()));

    // Zoomed in on the break of touching files, the records run on across it.
    view.setSpan(Start + 24900, Start + 25100);
    const auto records = view.picture();
    QVERIFY(records);
    QCOMPARE(records->kind, ViewPicture::Kind::Records);
    QCOMPARE(records->records.size(), size_t(20 + 2));
    for (size_t i = 1; i < records->records.size(); ++i)
        QVERIFY(!view.isGap(records->records[i - 1].TimeStampMs, records->records[i].TimeStampMs));
}

void RecordingTimelineTest::recordNearAcrossABreak_data() {
    QTest::addColumn<qint64>("at");
    QTest::addColumn<qint64>("stamp");
    QTest::addColumn<int>("file");
    QTest::newRow("midway in the pause: the earlier") << Start + 59995 << Start + 49990 << 2;
    QTest::newRow("nearer the next file") << Start + 60000 << Start + 70000 << 3;
    QTest::newRow("two files at one time: the earlier file's")
        << Start + 86005 << Start + 86000 << 3;
    QTest::newRow("before everything") << Start - 100 << Start << 1;
    QTest::newRow("after everything") << Start + 500000 << Start + 99990 << 4;
}

void RecordingTimelineTest::recordNearAcrossABreak() {
    QFETCH(qint64, at);
    QFETCH(qint64, stamp);
    QFETCH(int, file);
    RecordingView view;
    view.open(m_folder);
    buildAll(view);
    const auto near = view.recordNear(at);
    QVERIFY(near);
    QCOMPARE(near->TimeStampMs, stamp);
    const std::vector<RecordedFrame> rows = rowsOf({m_files[file - 1]});
    QVERIFY(std::find(rows.begin(), rows.end(), *near) != rows.end());
}

void RecordingTimelineTest::savedRowsAcrossFilesUnderOneHeader() {
    RecordingView view;
    view.open(m_folder);
    buildAll(view);
    const qint64 from = Start + 24000;
    const qint64 to = Start + 72000;
    const QString saved = m_dir.filePath(QStringLiteral("ausschnitt.csv"));
    QVERIFY2(view.saveRows(from, to, saved), qPrintable(view.message()));
    QByteArray want = header();
    for (const QString& file : m_files) {
        for (const QByteArray& line : rowLines(file)) {
            const qint64 stamp = parseRecordingRow(line)->TimeStampMs;
            if (stamp >= from && stamp <= to)
                want += line + "\r\n";
        }
    }
    QCOMPARE(readAll(saved), want);
    QCOMPARE(qsizetype(rowsOf({saved}).size()), qsizetype(passOver(m_rows, from, to).count));
}

// Indexed in slices as it grows, a file's index equals the one built over it when it is done.
void RecordingTimelineTest::snapshotOfAGrowingFileEqualsItsBuild() {
    const QString path = m_dir.filePath(QStringLiteral("wachsend.csv.part"));
    std::vector<qint64> stamps = steps(Start, 5000);
    // The clock steps back once, so a block ends early.
    for (size_t i = 3000; i < stamps.size(); ++i)
        stamps[i] -= 4000;
    const QByteArray rows = rowsAt(stamps, 1);
    writeAll(path, header());
    IndexFileBuild build(path);
    RecordingIndex snapshot;
    qsizetype written = 0;
    // Pieces of odd sizes, so rows are torn between them.
    for (const qsizetype piece : {qsizetype(5), qsizetype(70000), qsizetype(1), qsizetype(90000),
                                  qsizetype(123457), rows.size()}) {
        const QByteArray next = rows.mid(written, piece);
        writeAll(path, next, true);
        written += next.size();
        QVERIFY(build.follow());
        while (!build.step(4096)) {
        }
        build.snapshot(snapshot);
        QVERIFY(!snapshot.tornEnd);
        QCOMPARE(snapshot.rowsEnd,
                 qint64(header().size() + rows.left(written).lastIndexOf('\n') + 1));
    }
    const QString whole = m_dir.filePath(QStringLiteral("ganz.csv"));
    QVERIFY(QFile::copy(path, whole));
    IndexFileBuild fresh(whole);
    while (!fresh.step()) {
    }
    const RecordingIndex built = fresh.result();
    QCOMPARE(snapshot.levels.size(), built.levels.size());
    QVERIFY(snapshot.levels == built.levels);
    QCOMPARE(snapshot.file.lastBlockHash, built.file.lastBlockHash);

    // The snapshot is believed over the bytes it covers while the file grows and its time
    // changes, and refused once those bytes change.
    writeAll(path, rowsAt({Start + 90000}, 2) + "17672", true);
    QFile touched(path);
    QVERIFY(touched.open(QIODevice::ReadWrite));
    QVERIFY(touched.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600),
                                QFileDevice::FileModificationTime));
    touched.close();
    const auto same = [&snapshot](RecordingIndex& index) {
        index = snapshot;
    };
    IndexReader reader;
    QCOMPARE(reader.follow(path, same), IndexReader::Status::Ready);
    QCOMPARE(reader.rowCount(), quint64(5000));
    QVERIFY(reader.statisticsOfTimes(Start, Start + 100000));
    QVERIFY(touched.open(QIODevice::ReadWrite));
    QVERIFY(touched.seek(snapshot.rowsEnd - 10));
    QCOMPARE(touched.write("9"), 1);
    touched.close();
    QCOMPARE(reader.follow(path, same), IndexReader::Status::Stale);
    QVERIFY2(reader.message().contains("ihr letzter Block ist ein anderer"),
             qPrintable(reader.message()));
}

void RecordingTimelineTest::growingPartIsFollowedAndRenamed() {
    const QString folder = m_dir.filePath(QStringLiteral("laufend"));
    QVERIFY(QDir().mkpath(folder));
    const QDir dir(folder);
    const QString done = dir.filePath("linie-20260101T000000Z.csv");
    const QString part = dir.filePath("linie-20260101T000015Z.csv.part");
    writeAll(done, header() + rowsAt(steps(Start, 1500), 1));
    QCOMPARE(buildIndexFile(done), indexPathBeside(done));
    const QByteArray rows = rowsAt(steps(Start + 15000, 2000), 2);
    // 700 whole rows and the start of the next: a recorder killed, or one writing still.
    const qsizetype cut = [&rows] {
        qsizetype at = 0;
        for (int i = 0; i < 700; ++i)
            at = rows.indexOf('\n', at) + 1;
        return at;
    }();
    writeAll(part, header() + rows.left(cut + 20));

    RecordingView whole;
    QCOMPARE(whole.open(folder), RecordingView::OpenResult::NeedsIndex);
    buildAll(whole);
    QVERIFY(whole.following());
    QCOMPARE(whole.rowCount(), quint64(1500 + 700));
    QVERIFY2(whole.notice().contains("ist nicht abgeschlossen"), qPrintable(whole.notice()));
    QVERIFY(!QFile::exists(indexPathBeside(part)));
    whole.setColumns(1000);
    RecordingView tail;
    tail.open(folder);
    buildAll(tail);
    tail.zoom(0.1, 1.0);
    const qint64 tailSpan = tail.spanMs();
    RecordingView middle;
    middle.open(folder);
    buildAll(middle);
    middle.setSpan(Start + 5000, Start + 6000);
    QVERIFY(!whole.refresh());

    // The torn row finished and 800 more, again with a torn one after them.
    const qsizetype more = [&rows, cut] {
        qsizetype at = cut;
        for (int i = 0; i < 801; ++i)
            at = rows.indexOf('\n', at) + 1;
        return at;
    }();
    writeAll(part, rows.mid(cut + 20, more - cut - 20 + 7), true);
    for (RecordingView* view : {&whole, &tail, &middle})
        QVERIFY(view->refresh());
    QCOMPARE(whole.rowCount(), quint64(1500 + 1501));
    QCOMPARE(whole.endMs(), Start + 15000 + 1500 * StepMs + 1);
    QCOMPARE(whole.fromMs(), whole.firstMs());
    QCOMPARE(whole.toMs(), whole.endMs());
    QCOMPARE(tail.toMs(), tail.endMs());
    QCOMPARE(tail.spanMs(), tailSpan);
    QCOMPARE(middle.fromMs(), Start + 5000);
    QCOMPARE(middle.toMs(), Start + 6000);
    std::vector<RecordedFrame> all = rowsOf({done, part});
    QCOMPARE(all.size(), size_t(1500 + 1501));
    const auto stats = whole.statistics(Start, Start + 1000000);
    QVERIFY(stats);
    compareSums(stats->sums, passOver(all, Start, Start + 1000000));
    // The newest rows are there to be read one by one.
    const auto last = whole.recordNear(whole.endMs());
    QVERIFY(last);
    QCOMPARE(*last, all.back());

    // Stopped: the rest written, the file renamed. Its index is made from what was read.
    writeAll(part, rows.mid(more + 7), true);
    const QString finished = part.chopped(5);
    QVERIFY(QFile::rename(part, finished));
    QVERIFY(whole.refresh());
    QVERIFY(!whole.following());
    QCOMPARE(whole.rowCount(), quint64(1500 + 2000));
    QCOMPARE(whole.timeline().parts().back().path, finished);
    QVERIFY(!whole.notice().contains("ist nicht abgeschlossen"));
    IndexReader reader;
    QCOMPARE(reader.open(finished), IndexReader::Status::Ready);
    QCOMPARE(reader.rowCount(), quint64(2000));
    QVERIFY(!whole.refresh());

    // The next file of the recorder joins, once its header line is whole.
    const QString next = dir.filePath("linie-20260101T000040Z.csv.part");
    writeAll(next, header().left(10));
    whole.refresh();
    QCOMPARE(whole.rowCount(), quint64(3500));
    writeAll(next, header().mid(10) + rowsAt(steps(Start + 40000, 300), 3), true);
    QVERIFY(whole.refresh());
    QCOMPARE(whole.rowCount(), quint64(3800));
    QCOMPARE(whole.timeline().fileCount(), 3);
    QVERIFY(whole.following());
    QCOMPARE(whole.breaks().size(), size_t(2));
    QCOMPARE(whole.toMs(), Start + 40000 + 299 * StepMs + 1);
}

// A ".part" opened alone goes on as the finished file once renamed; a torn last line is no row.
void RecordingTimelineTest::lonePartGoesOnAsTheFinishedFile() {
    const QString part = m_dir.filePath(QStringLiteral("messung.csv.part"));
    writeAll(part, header() + rowsAt(steps(Start, 100), 1) + "1767225601000;2026-01-01T00");
    RecordingView view;
    QCOMPARE(view.open(part), RecordingView::OpenResult::NeedsIndex);
    buildAll(view);
    QCOMPARE(view.rowCount(), quint64(100));
    QVERIFY(view.following());
    QCOMPARE(view.journalPaths(), QStringList{m_dir.filePath("messung-events.jsonl")});
    writeAll(part, ":00:01.000Z;9;9;0;0;0;0,18;0,18\r\n", true);
    QVERIFY(view.refresh());
    QCOMPARE(view.rowCount(), quint64(101));
    QCOMPARE(view.recordNear(Start + 1000)->CountA, 9);
    // Cut below what was read (rewritten from its start): read anew, and told.
    writeAll(part, header() + rowsAt(steps(Start, 40), 2));
    QVERIFY(view.refresh());
    QVERIFY2(view.notice().contains("ist kürzer geworden"), qPrintable(view.notice()));
    QCOMPARE(view.rowCount(), quint64(40));
    QCOMPARE(view.recordNear(Start)->CountB, rowsOf({part}).front().CountB);
    writeAll(part, rowsAt(steps(Start + 400, 61), 3), true);
    QVERIFY(view.refresh());
    QCOMPARE(view.rowCount(), quint64(101));

    QVERIFY(QFile::rename(part, part.chopped(5)));
    QVERIFY(view.refresh());
    QVERIFY(!view.following());
    QCOMPARE(view.timeline().parts().front().path, part.chopped(5));
    QCOMPARE(view.rowCount(), quint64(101));

    // Removed unrenamed: nothing is left to show.
    const QString gone = m_dir.filePath(QStringLiteral("weg.csv.part"));
    writeAll(gone, header() + rowsAt(steps(Start, 10), 1));
    RecordingView removed;
    removed.open(gone);
    buildAll(removed);
    QVERIFY(QFile::remove(gone));
    QVERIFY(removed.refresh());
    QCOMPARE(removed.rowCount(), quint64(0));
    QVERIFY2(removed.notice().contains("gibt es nicht mehr"), qPrintable(removed.notice()));
}

void RecordingTimelineTest::folderOfTwoRecorders() {
    const QString folder = m_dir.filePath(QStringLiteral("zwei"));
    QVERIFY(QDir().mkpath(folder));
    const QDir dir(folder);
    writeAll(dir.filePath("a-20260101T000000Z.csv"), header() + rowsAt(steps(Start, 100), 1));
    writeAll(dir.filePath("a-20260101T010000Z.csv"),
             header() + rowsAt(steps(Start + 3600000, 100), 2));
    writeAll(dir.filePath("b-20260101T020000Z.csv"),
             header() + rowsAt(steps(Start + 7200000, 50), 3));

    // The folder shows the recorder that wrote last, and tells how to see the other.
    RecordingView folderView;
    folderView.open(folder);
    buildAll(folderView);
    QCOMPARE(folderView.timeline().recorderName(), QStringLiteral("b"));
    QCOMPARE(folderView.rowCount(), quint64(50));
    QVERIFY2(folderView.notice().contains("auch Aufzeichnungen von \"a\""),
             qPrintable(folderView.notice()));
    QVERIFY2(folderView.notice().contains("wavelo --view " +
                                          QDir::toNativeSeparators(dir.filePath("a"))),
             qPrintable(folderView.notice()));

    // FOLDER/NAME, or one of the recorder's files, opens that recorder's; a file shows its span.
    RecordingView named;
    named.open(dir.filePath("a"));
    buildAll(named);
    QCOMPARE(named.timeline().recorderName(), QStringLiteral("a"));
    QCOMPARE(named.rowCount(), quint64(200));
    QVERIFY2(named.notice().contains("auch Aufzeichnungen von \"b\""), qPrintable(named.notice()));
    RecordingView chosen;
    chosen.open(dir.filePath("a-20260101T010000Z.csv"));
    buildAll(chosen);
    QCOMPARE(chosen.rowCount(), quint64(200));
    QCOMPARE(chosen.fromMs(), Start + 3600000);
    QCOMPARE(chosen.toMs(), Start + 3600000 + 99 * StepMs + 1);
    chosen.showAll();
    QCOMPARE(chosen.fromMs(), Start);

    RecordingView nobody;
    QCOMPARE(nobody.open(dir.filePath("c")), RecordingView::OpenResult::NotRecording);
    QVERIFY2(nobody.message().contains("keine Dateien von \"c\""), qPrintable(nobody.message()));
}

// A file of the recorder that is no recording is left out with a message; a damaged or stale
// index is told and made anew; other files are named and left alone.
void RecordingTimelineTest::whatAFolderMayHoldBesides() {
    const QString folder = makeFolder(QStringLiteral("gemischt"));
    const QDir dir(folder);
    writeAll(dir.filePath("presse-20260101T000500Z.csv"), "Einkaufsliste\r\nBrot\r\n");
    writeAll(dir.filePath("notizen.csv"), "Messplatz 3\r\n");
    {
        RecordingView first;
        first.open(folder);
        buildAll(first);
    }
    // One index damaged, one that no longer fits its file (a row more).
    const QString damaged = indexPathBeside(dir.filePath("presse-20260101T000025Z.csv"));
    QByteArray bytes = readAll(damaged);
    bytes[bytes.size() - 100] = char(bytes[bytes.size() - 100] ^ 0x55);
    writeAll(damaged, bytes);
    writeAll(dir.filePath("presse-20260101T000110Z.csv"), rowsAt({Start + 90000}, 3), true);

    RecordingView view;
    QCOMPARE(view.open(folder), RecordingView::OpenResult::NeedsIndex);
    const QString building = view.notice();
    QVERIFY2(building.contains("ist beschädigt"), qPrintable(building));
    QVERIFY2(building.contains("die Datei ist gewachsen"), qPrintable(building));
    buildAll(view);
    QCOMPARE(view.timeline().fileCount(), 4);
    QCOMPARE(view.rowCount(), quint64(m_rows.size() + 1));
    const QString notice = view.notice();
    QVERIFY2(notice.contains("presse-20260101T000500Z.csv\" ist keine Aufzeichnung"),
             qPrintable(notice));
    QVERIFY2(notice.contains("übergangen"), qPrintable(notice));
    QVERIFY2(notice.contains("\"notizen.csv\""), qPrintable(notice));
    RecordingView again;
    QCOMPARE(again.open(folder), RecordingView::OpenResult::Ready);

    // A folder of nothing that can be shown is refused with why.
    const QString empty = m_dir.filePath(QStringLiteral("nichts"));
    QVERIFY(QDir().mkpath(empty));
    writeAll(QDir(empty).filePath("x-20260101T000000Z.csv"), "kein Kopf\r\n");
    RecordingView nothing;
    QCOMPARE(nothing.open(empty), RecordingView::OpenResult::NotRecording);
    QVERIFY2(nothing.message().contains("ist keine Aufzeichnung"), qPrintable(nothing.message()));
    RecordingView none;
    QCOMPARE(none.open(m_dir.filePath(QStringLiteral("fehlt"))),
             RecordingView::OpenResult::NotRecording);
    QVERIFY2(none.message().contains("gibt es nicht"), qPrintable(none.message()));
}

QTEST_GUILESS_MAIN(RecordingTimelineTest)
#include "tst_recordingtimeline.moc"
