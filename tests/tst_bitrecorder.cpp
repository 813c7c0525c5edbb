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

int countOf(const QImage& img, QRgb value) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) == value ? 1 : 0;
    return n;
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
    void capacity();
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

// 1500 records fill the buffer; a further sample draws from the last record and is dropped.
void TestBitRecorder::capacity() {
    m_rec->start(3);
    for (int k = 0; k < SweepCapacity; ++k)
        add(T0 + k, 1);
    QCOMPARE(m_rec->ddcount(), SweepCapacity);
    QCOMPARE_NE(at(5.3, 0.5), pen());

    add(T0 + 8000, 1);
    QCOMPARE(m_rec->ddcount(), SweepCapacity);
    QCOMPARE(m_rec->records().back(), (BitPoint{1, SweepCapacity - 1}));
    QCOMPARE(at(5.3, 0.5), pen());

    m_chart->Paint();
    QCOMPARE_NE(at(5.3, 0.5), pen());
    QCOMPARE(at(1.0, 0.5), pen());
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
