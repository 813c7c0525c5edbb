// The recording browser's windowless view: which columns and records it shows, where the gaps
// are, the arithmetic of zooming and panning, and opening a file whose index is missing,
// damaged or being built.
#include "device/frame.h"
#include "recording/indexreader.h"
#include "recording/recordingformat.h"
#include "recording/recordingindex.h"
#include "recording/recordingview.h"

#include <algorithm>
#include <cmath>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace wavelo::device;
using namespace wavelo::recording;

namespace {

constexpr qint64 Start = 1767225600000; // 2026-01-01 00:00 UTC
constexpr qint64 StepMs = 10;
constexpr int Rows = 20000;
// No records from 100 s to 130 s: the row at 100 s is the last before the gap.
constexpr qint64 GapFrom = Start + 100000;
constexpr qint64 GapTo = Start + 130000;
constexpr int Columns = 1000;

qint64 stampOf(int row) {
    const qint64 t = Start + qint64(row) * StepMs;
    return t > GapFrom ? t + (GapTo - GapFrom - StepMs) : t;
}

void writeRecording(const QString& path) {
    QByteArray bytes(recordingBom.data(), recordingBom.size());
    bytes += recordingHeader() + "\r\n";
    RecordingRowWriter rows(",");
    for (int i = 0; i < Rows; ++i)
        rows.append(bytes, DeviceSample{stampOf(i), i % 256, 0, 0, 0, i % 2});
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

void openBuilt(RecordingView& view, const QString& path) {
    QVERIFY(view.open(path) != RecordingView::OpenResult::NotRecording);
    while (!view.buildStep(64 << 10)) {
    }
    QVERIFY2(view.ready(), qPrintable(view.message()));
    view.setColumns(Columns);
}

} // namespace

class RecordingViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void zoomAndPan_data();
    void zoomAndPan();
    void wholeSpanShowsColumnsWithTheGapEmpty();
    void narrowSpanShowsRecordsBeyondBothEdges();
    void clockSteppingBackLosesNoRecord();
    void indexIsBuiltOrRebuiltAndCancelLeavesNone();
    void filesWithoutRows_data();
    void filesWithoutRows();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

void RecordingViewTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("messung.csv"));
    writeRecording(m_path);
}

void RecordingViewTest::zoomAndPan_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    const qint64 end = stampOf(Rows - 1) + 1;
    const qint64 whole = end - Start;
    // Widths round to the nearest millisecond, halves away from zero.
    const auto width = [whole](double factor) {
        return qint64(std::llround(whole * factor));
    };
    const qint64 half = width(0.5);
    QTest::newRow("whole span") << "" << Start << end;
    QTest::newRow("zoom in at the centre")
        << "z0.5@0.5" << Start + std::llround(whole / 2.0 - half / 2.0)
        << Start + std::llround(whole / 2.0 - half / 2.0) + half;
    QTest::newRow("zoom in at the left edge keeps it") << "z0.1@0" << Start << Start + width(0.1);
    QTest::newRow("zoom in at the right edge keeps it") << "z0.1@1" << end - width(0.1) << end;
    QTest::newRow("zoom out beyond the whole stops there") << "z0.5@0.3 z8@0.9" << Start << end;
    QTest::newRow("zoom stops at 10 ms") << "z0.000001@0" << Start << Start + 10;
    QTest::newRow("zoom in by a hair still moves") << "z0.9999999@0" << Start << end - 1;
    const qint64 quarter = std::llround(half * 0.25);
    QTest::newRow("pan later by a quarter")
        << "z0.5@0 p0.25" << Start + quarter << Start + quarter + half;
    QTest::newRow("pan beyond the end stops there") << "z0.5@0 p3" << end - half << end;
    QTest::newRow("pan before the start stops there") << "z0.5@1 p-3" << Start << Start + half;
    QTest::newRow("jump centres the span") << "z0.000001@0 j" << GapTo - 5 << GapTo + 5;
    QTest::newRow("jump before the start stops there")
        << "z0.01@1 s" << Start << Start + width(0.01);
    QTest::newRow("all after zooming") << "z0.001@0.3 a" << Start << end;
}

// Steps: zF@A zooms by F at A, pN pans by N widths, j jumps to the gap's end, s to before the
// start, a shows all.
void RecordingViewTest::zoomAndPan() {
    QFETCH(QString, steps);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    RecordingView view;
    openBuilt(view, m_path);
    for (const QString& step : steps.split(u' ', Qt::SkipEmptyParts)) {
        if (step.startsWith(u'z')) {
            const QStringList parts = step.mid(1).split(u'@');
            view.zoom(parts[0].toDouble(), parts[1].toDouble());
        } else if (step.startsWith(u'p')) {
            view.pan(step.mid(1).toDouble());
        } else if (step == u"j") {
            view.jumpTo(GapTo);
        } else if (step == u"s") {
            view.jumpTo(Start - 86400000);
        } else if (step == u"a") {
            view.showAll();
        }
    }
    QCOMPARE(view.fromMs(), from);
    QCOMPARE(view.toMs(), to);
}

void RecordingViewTest::wholeSpanShowsColumnsWithTheGapEmpty() {
    RecordingView view;
    openBuilt(view, m_path);
    QCOMPARE(view.medianStepMs(), StepMs);
    QCOMPARE(view.rowCount(), quint64(Rows));
    QVERIFY(!view.showsRecords());
    const auto picture = view.picture();
    QVERIFY(picture);
    QCOMPARE(picture->kind, ViewPicture::Kind::Columns);
    QCOMPARE(picture->columns.size(), Columns);
    quint64 rows = 0;
    for (int c = 0; c < Columns; ++c) {
        const qint64 left = view.timeAt(c);
        const qint64 right = view.timeAt(c + 1);
        const bool inGap = left > GapFrom && right <= GapTo;
        QVERIFY2((picture->columns[c].count == 0) == inGap, qPrintable(QString::number(c)));
        rows += picture->columns[c].count;
    }
    QCOMPARE(rows, quint64(Rows));
    QCOMPARE(picture->columns.first().minA, 0);
    QCOMPARE(picture->columns.first().inputsHigh, quint8(1));
}

void RecordingViewTest::narrowSpanShowsRecordsBeyondBothEdges() {
    RecordingView view;
    openBuilt(view, m_path);
    // 1 s across the gap's start: 10 ms steps in 1 ms columns are single records.
    view.setSpan(GapFrom - 500 + 5, GapFrom + 500 + 5);
    QVERIFY(view.showsRecords());
    const auto picture = view.picture();
    QVERIFY(picture);
    QCOMPARE(picture->kind, ViewPicture::Kind::Records);
    const std::vector<RecordedFrame>& records = picture->records;
    // 50 records in the span, the one before it and the first after the gap.
    QCOMPARE(records.size(), size_t(52));
    QCOMPARE(records.front().TimeStampMs, GapFrom - 500);
    QCOMPARE(records.back().TimeStampMs, GapTo);
    int gaps = 0;
    for (size_t i = 1; i < records.size(); ++i)
        gaps += view.isGap(records[i - 1].TimeStampMs, records[i].TimeStampMs);
    QCOMPARE(gaps, 1);
    QVERIFY(view.isGap(GapFrom, GapTo));
    QVERIFY(!view.isGap(GapFrom, GapFrom + 3 * StepMs));

    // A span inside the gap: only the records on either side, which are not joined.
    view.setSpan(GapFrom + 10000, GapFrom + 11000);
    const auto inGap = view.picture();
    QVERIFY(inGap);
    QCOMPARE(inGap->kind, ViewPicture::Kind::Records);
    QCOMPARE(inGap->records.size(), size_t(2));
    QCOMPARE(inGap->records.front().TimeStampMs, GapFrom);
    QCOMPARE(inGap->records.back().TimeStampMs, GapTo);
}

// The device clock set back 30 s after 3,000 records: the span holds records of both runs.
void RecordingViewTest::clockSteppingBackLosesNoRecord() {
    const QString path = m_dir.filePath(QStringLiteral("zurueck.csv"));
    QByteArray bytes(recordingBom.data(), recordingBom.size());
    bytes += recordingHeader() + "\r\n";
    RecordingRowWriter rows(",");
    for (int i = 0; i < 6000; ++i)
        rows.append(
            bytes, DeviceSample{Start + qint64(i % 3000) * StepMs + (i / 3000) * 5, 0, 0, 0, 0, 0});
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    RecordingView view;
    openBuilt(view, path);
    view.setSpan(Start + 1000, Start + 2000);
    const auto picture = view.picture();
    QVERIFY(picture);
    QCOMPARE(picture->kind, ViewPicture::Kind::Records);
    // 100 of each run, in time order, and one on either side.
    QCOMPARE(picture->records.size(), size_t(202));
    QVERIFY(std::is_sorted(picture->records.begin(), picture->records.end(),
                           [](const RecordedFrame& x, const RecordedFrame& y) {
                               return x.TimeStampMs < y.TimeStampMs;
                           }));
    QCOMPARE(picture->records.front().TimeStampMs, Start + 995);
    QCOMPARE(picture->records.back().TimeStampMs, Start + 2000);
}

void RecordingViewTest::indexIsBuiltOrRebuiltAndCancelLeavesNone() {
    const QString path = m_dir.filePath(QStringLiteral("kopie.csv"));
    QFile::remove(indexPathBeside(m_path));
    QVERIFY(QFile::copy(m_path, path));
    const QString indexPath = indexPathBeside(path);

    RecordingView cancelled;
    QCOMPARE(cancelled.open(path), RecordingView::OpenResult::NeedsIndex);
    QVERIFY(cancelled.notice().isEmpty());
    QVERIFY(!cancelled.buildStep(4096));
    QVERIFY(cancelled.buildProgress() > 0 && cancelled.buildProgress() < 1);
    cancelled.cancelBuild();
    QVERIFY(!cancelled.building());
    QVERIFY(!cancelled.ready());
    QVERIFY(!QFile::exists(indexPath));

    RecordingView built;
    openBuilt(built, path);
    QVERIFY(QFile::exists(indexPath));
    RecordingView again;
    QCOMPARE(again.open(path), RecordingView::OpenResult::Ready);
    QCOMPARE(again.rowCount(), quint64(Rows));

    // One byte of a block flipped: refused with the reader's message, built again, believed.
    QFile index(indexPath);
    QVERIFY(index.open(QIODevice::ReadWrite));
    QVERIFY(index.seek(index.size() - 100));
    QVERIFY(index.write("\x7F", 1) == 1);
    index.close();
    RecordingView damaged;
    QCOMPARE(damaged.open(path), RecordingView::OpenResult::NeedsIndex);
    QVERIFY2(damaged.notice().contains(QStringLiteral("ist beschädigt")),
             qPrintable(damaged.notice()));
    while (!damaged.buildStep()) {
    }
    QVERIFY(damaged.ready());
    RecordingView rebuilt;
    QCOMPARE(rebuilt.open(path), RecordingView::OpenResult::Ready);
}

void RecordingViewTest::filesWithoutRows_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("recording");
    QByteArray header(recordingBom.data(), recordingBom.size());
    header += recordingHeader() + "\r\n";
    QTest::newRow("header only") << header << true;
    QTest::newRow("header and a torn row") << header + "1767225600000;2026" << true;
    QTest::newRow("no recording") << QByteArray("Einkaufsliste\r\nBrot\r\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

// A recording without rows shows an empty span; anything else is refused with a message.
void RecordingViewTest::filesWithoutRows() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, recording);
    const QString path = m_dir.filePath(QStringLiteral("leer.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QFile::remove(indexPathBeside(path));
    RecordingView view;
    const RecordingView::OpenResult opened = view.open(path);
    if (!recording) {
        QCOMPARE(opened, RecordingView::OpenResult::NotRecording);
        QVERIFY2(view.message().contains(QStringLiteral("ist keine Aufzeichnung")),
                 qPrintable(view.message()));
        QVERIFY(!QFile::exists(indexPathBeside(path)));
        return;
    }
    QCOMPARE(opened, RecordingView::OpenResult::NeedsIndex);
    while (!view.buildStep()) {
    }
    QVERIFY2(view.ready(), qPrintable(view.message()));
    QCOMPARE(view.rowCount(), quint64(0));
    view.setColumns(Columns);
    view.zoom(0.5);
    view.pan(1);
    const auto picture = view.picture();
    QVERIFY(picture);
    QCOMPARE(picture->kind, ViewPicture::Kind::Empty);
}

QTEST_GUILESS_MAIN(RecordingViewTest)
#include "tst_recordingview.moc"
