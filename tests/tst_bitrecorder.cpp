#include "controls/diagram.h"
#include "pixels.h"
#include "recorderchart.h"
#include "recorders/bitrecorder.h"
#include "recorders/timebase.h"

#include <memory>
#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr qint64 T0 = 1'700'000'000'000;

DeviceSample inputsAt(qint64 ms, qint32 inputs) {
    DeviceSample s;
    s.TimeStampMs = ms;
    s.Inputs = inputs;
    return s;
}

} // namespace

// A bit chart as the main window lays it out (414 x 404, 0..10 s, 0..8 with grid step 1),
// shown so that an invalidated chart repaints from the event loop.
class TestBitRecorder : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void timeBaseAndStartInterval_data();
    void timeBaseAndStartInterval();
    void steppedTraces();
    void levelsOfInputValues_data();
    void levelsOfInputValues();
    void sweepEnd_data();
    void sweepEnd();
    void continuousRestart();
    void clockStepsBack_data();
    void clockStepsBack();
    void oneRecordPerSlot();
    void fastSweepFitsTheBuffer_data();
    void fastSweepFitsTheBuffer();
    void penChangeRedraws();

private:
    QRgb at(double seconds, double level, int dy = 0) const {
        return m_chart->image().pixel(m_chart->MapX(seconds), m_chart->MapY(level) + dy);
    }
    QRgb pen() const { return rgbOf(m_rec->ddpen()); }
    void add(qint64 ms, qint32 inputs, bool continuous = false) {
        m_rec->BitAddSample(inputsAt(ms, inputs), continuous);
    }

    std::unique_ptr<TDefDiagram> m_chart;
    std::unique_ptr<BitRecorder> m_rec;
};

void TestBitRecorder::init() {
    m_chart = makeRecorderChart();
    m_chart->setXmax(10);
    m_chart->setYmax(8);
    m_chart->setYdiv(1);
    m_rec = std::make_unique<BitRecorder>(m_chart.get());
    m_chart->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_chart.get()));
}

void TestBitRecorder::cleanup() {
    m_rec.reset();
    m_chart.reset();
}

void TestBitRecorder::timeBaseAndStartInterval_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("xmax");
    QTest::addColumn<int>("trackBar");
    QTest::addColumn<int>("interval");
    QTest::newRow("1 s") << 0 << 1.0 << 20 << 20;
    QTest::newRow("10 s") << 3 << 10.0 << 20 << 20;
    QTest::newRow("20 min") << 11 << 1200.0 << 800 << 800;
    QTest::newRow("24 h") << 22 << 86400.0 << 5000 << 57600;
}

// The time base moves the track bar (limited to 5000 ms); Start asks for one sample per point
// of the sweep, unlimited.
void TestBitRecorder::timeBaseAndStartInterval() {
    QFETCH(int, index);
    QFETCH(double, xmax);
    QFETCH(int, trackBar);
    QFETCH(int, interval);
    QCOMPARE(m_rec->applyTimeBase(index), trackBar);
    QCOMPARE(m_chart->Xmax(), xmax);
    QCOMPARE(m_chart->Xdiv(), double(TimeBaseAt(index).Xdiv));

    QSignalSpy changed(m_rec.get(), &BitRecorder::recordingChanged);
    QCOMPARE(m_rec->start(index), interval);
    QVERIFY(m_rec->recording());
    QCOMPARE(changed.count(), 1);
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, m_rec->applyTimeBase(23));
}

// Input 0 low, then high: the level at 0 up to the second sample, the edge at its time, then
// the trace at 0.5. Lines are one pixel wide, as the paint cycle leaves the pen.
void TestBitRecorder::steppedTraces() {
    m_rec->start(3);
    add(T0, 0);
    add(T0 + 4500, 1);
    QCOMPARE(at(2.3, 0), pen());
    QCOMPARE_NE(at(2.3, 0.5), pen());
    const int edgeX = m_chart->MapX(4.5);
    const int edgeMid = (m_chart->MapY(0) + m_chart->MapY(0.5)) / 2;
    QCOMPARE(m_chart->image().pixel(edgeX, edgeMid), pen());
    QCOMPARE_NE(m_chart->image().pixel(edgeX + 1, edgeMid), pen());
    QCOMPARE_NE(at(6.3, 0.5), pen());

    add(T0 + 7000, 1);
    QCOMPARE(at(6.3, 0.5), pen());
    QCOMPARE_NE(at(6.3, 0), pen());
    for (int n = 1; n < 8; ++n)
        QCOMPARE(at(2.3, n), pen());

    // The repaint draws the same traces.
    const QImage live = m_chart->image().copy();
    m_chart->Paint();
    QCOMPARE(m_chart->image(), live);
    QCOMPARE_NE(at(2.3, 0.5, -1), pen());
    QCOMPARE_NE(at(2.3, 0.5, 1), pen());
}

void TestBitRecorder::levelsOfInputValues_data() {
    QTest::addColumn<qint32>("inputs");
    QTest::newRow("all low") << 0;
    QTest::newRow("all high") << 255;
    QTest::newRow("5") << 5;
    QTest::newRow("9999 draws its low byte 15") << 9999;
}

// Input n runs at n while low and at n + 0.5 while high; the value is stored as received.
void TestBitRecorder::levelsOfInputValues() {
    QFETCH(qint32, inputs);
    m_rec->start(3);
    add(T0, inputs);
    add(T0 + 5000, inputs);
    QCOMPARE(m_rec->records()[1], (BitPoint{inputs, 5000}));
    for (int n = 0; n < 8; ++n) {
        const bool high = (inputs >> n) & 1;
        QCOMPARE(at(2.3, n + 0.5 * high), pen());
        QCOMPARE_NE(at(2.3, n + 0.5 * !high), pen());
    }
}

void TestBitRecorder::sweepEnd_data() {
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<bool>("stored");
    QTest::newRow("one ms before") << qint64(9999) << true;
    QTest::newRow("at the end") << qint64(10000) << false;
}

void TestBitRecorder::sweepEnd() {
    QFETCH(qint64, elapsed);
    QFETCH(bool, stored);
    m_rec->start(3);
    add(T0, 0);
    add(T0 + 2000, 3);
    QSignalSpy changed(m_rec.get(), &BitRecorder::recordingChanged);
    add(T0 + elapsed, 1);
    QCOMPARE(m_rec->ddcount(), stored ? 3 : 2);
    QCOMPARE(m_rec->recording(), stored);
    QCOMPARE(changed.count(), stored ? 0 : 1);
    QCOMPARE(m_rec->records()[1], (BitPoint{3, 2000}));
    add(T0 + elapsed + 1, 1);
    QCOMPARE(m_rec->ddcount(), stored ? 3 : 2);
}

void TestBitRecorder::continuousRestart() {
    m_rec->start(3);
    add(T0, 255, true);
    add(T0 + 5000, 255, true);
    QVERIFY(countOf(m_chart->image(), pen()) > 0);

    add(T0 + 10000, 255, true);
    QVERIFY(m_rec->recording());
    QCOMPARE(m_rec->ddcount(), 0);
    QTRY_COMPARE(countOf(m_chart->image(), pen()), 0);

    add(T0 + 10500, 7, true);
    QCOMPARE(m_rec->ddstarttime(), T0 + 10500);
    QCOMPARE(m_rec->records().back(), (BitPoint{7, 0}));
}

void TestBitRecorder::clockStepsBack_data() {
    QTest::addColumn<qint64>("stepBack");
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<bool>("endsSweep");
    // A 10 s sweep has slots of 6 2/3 ms.
    QTest::newRow("6 ms, within a slot") << qint64(6) << true << false;
    QTest::newRow("7 ms, continuous") << qint64(7) << true << true;
    QTest::newRow("a reset, continuous") << T0 + 4000 << true << true;
    QTest::newRow("a reset, stops") << T0 + 4000 << false << true;
}

// A device clock that goes back by more than a slot (a reset) ends the sweep, which would never
// reach its end otherwise: a continuous one starts afresh, any other stops with its records.
void TestBitRecorder::clockStepsBack() {
    QFETCH(qint64, stepBack);
    QFETCH(bool, continuous);
    QFETCH(bool, endsSweep);
    QSignalSpy stepped(m_rec.get(), &BitRecorder::clockSteppedBack);
    m_rec->start(3);
    add(T0, 1, continuous);
    add(T0 + 4000, 3, continuous);
    add(T0 + 4000 - stepBack, 7, continuous);
    QCOMPARE(stepped.count(), endsSweep ? 1 : 0);
    if (endsSweep)
        QCOMPARE(stepped.first(), (QList<QVariant>{stepBack, continuous}));
    QCOMPARE(m_rec->recording(), continuous || !endsSweep);
    QCOMPARE(m_rec->ddcount(), endsSweep && continuous ? 0 : 2);
    if (!m_rec->recording())
        return;
    add(T0 + 5000 - stepBack, 15, continuous);
    QCOMPARE(m_rec->records().back(), (BitPoint{15, endsSweep ? 0 : qint32(5000 - stepBack)}));
}

// A 10 s sweep keeps one record per 6 2/3 ms slot: an input change within the slot of the last
// record is neither stored nor drawn, the first sample of the next slot is both.
void TestBitRecorder::oneRecordPerSlot() {
    m_rec->start(3);
    QCOMPARE(m_rec->ddduration(), 10000);
    m_chart->Paint();
    add(T0, 0);
    const QImage before = m_chart->image().copy();
    add(T0 + 6, 255);
    QCOMPARE(m_rec->ddcount(), 1);
    QCOMPARE(m_chart->image(), before);

    add(T0 + 7, 1);
    QCOMPARE(m_rec->ddcount(), 2);
    QCOMPARE(m_rec->records().back(), (BitPoint{1, 7}));
    QVERIFY(m_chart->image() != before);
    add(T0 + 13, 0);
    QCOMPARE(m_rec->ddcount(), 2);
    add(T0 + 14, 0);
    QCOMPARE(m_rec->records().back(), (BitPoint{0, 14}));
}

void TestBitRecorder::fastSweepFitsTheBuffer_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("interval");
    QTest::addColumn<int>("count");
    QTest::addColumn<qint32>("lastElapsed");
    QTest::newRow("24 h at the track bar's 5000 ms") << 22 << qint64(5000) << 1500 << 86345000;
    QTest::newRow("10 s at 3 ms") << 3 << qint64(3) << 1500 << 9996;
    QTest::newRow("10 s at its own 20 ms, every sample") << 3 << qint64(20) << 500 << 9980;
}

// A sweep polled at any rate keeps records over its whole span, at most one per slot of
// Sweep / 1500, and the chart drawn sample by sample is exactly what a repaint draws.
void TestBitRecorder::fastSweepFitsTheBuffer() {
    QFETCH(int, index);
    QFETCH(qint64, interval);
    QFETCH(int, count);
    QFETCH(qint32, lastElapsed);
    const qint64 sweep = TimeBaseAt(index).SweepMs;
    m_rec->applyTimeBase(index);
    m_rec->start(index);
    m_chart->Paint();
    qint64 samples = 0;
    for (qint64 t = 0; t < sweep; t += interval, ++samples)
        add(T0 + t, qint32(samples * 37 % 256));
    QVERIFY(m_rec->recording());
    QCOMPARE(m_rec->ddcount(), count);
    QCOMPARE(m_rec->records().back().elapsed, lastElapsed);
    if (count == SweepCapacity) {
        // Record k is the first sample in [k * Sweep / 1500, (k + 1) * Sweep / 1500).
        for (int k = 0; k < count; ++k) {
            const qint64 e = m_rec->records()[std::size_t(k)].elapsed;
            QVERIFY2(e * SweepCapacity >= k * sweep && e * SweepCapacity < (k + 1) * sweep &&
                         (e - interval) * SweepCapacity < k * sweep,
                     qPrintable(QStringLiteral("record %1 at %2 ms").arg(k).arg(e)));
        }
    } else {
        QCOMPARE(qint64(count), samples);
    }
    const QImage live = m_chart->image().copy();
    m_chart->Paint();
    QCOMPARE(m_chart->image(), live);
}

void TestBitRecorder::penChangeRedraws() {
    QCOMPARE(m_rec->ddpen(), clYellow);
    m_rec->start(3);
    add(T0, 0);
    add(T0 + 5000, 0);
    m_rec->setPen(clWhite);
    QCOMPARE(m_rec->ddpen(), clWhite);
    QTRY_COMPARE(at(2.3, 3), rgbOf(clWhite));
}

QTEST_MAIN(TestBitRecorder)
#include "tst_bitrecorder.moc"
