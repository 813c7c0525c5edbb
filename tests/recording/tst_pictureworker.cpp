// The pictures made in the worker's thread are the view's own, newest questions win, and a
// recording without an index gets one there.
#include "device/frame.h"
#include "recording/pictureworker.h"
#include "recording/recordingformat.h"
#include "recording/recordingview.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace wavelo::device;
using namespace wavelo::recording;

namespace {

constexpr qint64 Start = 1767225600000; // 2026-01-01 00:00 UTC
constexpr int Rows = 30000;

void writeRecording(const QString& path) {
    QByteArray bytes(recordingBom.data(), recordingBom.size());
    bytes += recordingHeader() + "\r\n";
    RecordingRowWriter rows(",");
    for (int i = 0; i < Rows; ++i)
        rows.append(bytes, DeviceSample{Start + i, (i * 7) % 256, i % 200, 0, 0, (i / 3) % 256});
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

bool samePicture(const ViewPicture& x, const ViewPicture& y) {
    if (x.kind != y.kind || x.fromMs != y.fromMs || x.toMs != y.toMs ||
        x.columns.size() != y.columns.size() || x.records != y.records)
        return false;
    for (qsizetype i = 0; i < x.columns.size(); ++i) {
        const ColumnExtent& a = x.columns[i];
        const ColumnExtent& b = y.columns[i];
        if (a.count != b.count || a.minA != b.minA || a.maxA != b.maxA || a.minB != b.minB ||
            a.maxB != b.maxB || a.inputsLow != b.inputsLow || a.inputsHigh != b.inputsHigh)
            return false;
    }
    return true;
}

} // namespace

class PictureWorkerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void answersAreTheViewsPictures_data();
    void answersAreTheViewsPictures();
    void newestQuestionWins();
    void unreadableRecordingIsAnsweredWithWhy();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

void PictureWorkerTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("messung.csv"));
    writeRecording(m_path);
}

void PictureWorkerTest::answersAreTheViewsPictures_data() {
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<int>("columns");
    QTest::newRow("whole span") << Start << Start + Rows << 1000;
    QTest::newRow("columns narrower than a block") << Start + 5000 << Start + 9000 << 1900;
    QTest::newRow("single records") << Start + 20000 << Start + 20040 << 800;
}

// The first worker opens a file without an index and builds one in its thread.
void PictureWorkerTest::answersAreTheViewsPictures() {
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(int, columns);
    PictureWorker worker;
    worker.open(m_path);
    QSignalSpy answers(&worker, &PictureWorker::pictureReady);
    const quint64 asked = worker.request(from, to, columns);
    QVERIFY(answers.wait(20000));
    const auto answer = answers.takeFirst().at(0).value<PictureAnswer>();
    QCOMPARE(answer.request, asked);
    QVERIFY2(answer.picture, qPrintable(answer.failure));

    RecordingView view;
    QCOMPARE(view.open(m_path), RecordingView::OpenResult::Ready);
    view.setColumns(columns);
    view.setSpan(from, to);
    const auto expected = view.picture();
    QVERIFY(expected);
    QVERIFY(expected->kind != ViewPicture::Kind::Empty);
    QVERIFY(samePicture(*answer.picture, *expected));
}

// Questions asked faster than they are answered: the last is answered, and every answer
// carries the span it was asked for.
void PictureWorkerTest::newestQuestionWins() {
    PictureWorker worker;
    worker.open(m_path);
    QSignalSpy answers(&worker, &PictureWorker::pictureReady);
    quint64 last = 0;
    for (int i = 0; i < 200; ++i)
        last = worker.request(Start + i * 10, Start + 10000 + i * 10, 1500);
    QTRY_VERIFY_WITH_TIMEOUT(
        !answers.isEmpty() && answers.last().at(0).value<PictureAnswer>().request == last, 20000);
    for (const QList<QVariant>& signal : answers) {
        const auto answer = signal.at(0).value<PictureAnswer>();
        const qint64 i = qint64(answer.request - 1);
        QCOMPARE(answer.fromMs, Start + i * 10);
        QVERIFY(answer.picture);
        QCOMPARE(answer.picture->fromMs, Start + i * 10);
    }
}

void PictureWorkerTest::unreadableRecordingIsAnsweredWithWhy() {
    const QString path = m_dir.filePath(QStringLiteral("keine.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("das ist keine Aufzeichnung\n");
    file.close();
    PictureWorker worker;
    worker.open(path);
    QSignalSpy answers(&worker, &PictureWorker::pictureReady);
    worker.request(0, 1000, 100);
    QVERIFY(answers.wait(20000));
    const auto answer = answers.takeFirst().at(0).value<PictureAnswer>();
    QVERIFY(!answer.picture);
    QVERIFY(!answer.failure.isEmpty());
}

QTEST_GUILESS_MAIN(PictureWorkerTest)
#include "tst_pictureworker.moc"
