#include "pixels.h"
#include "recorderchart.h"
#include "traces/bittrace.h"
#include "traces/timebase.h"
#include "ui/bitchartview.h"
#include "widgets/chartwidget.h"

#include <memory>
#include <QSignalSpy>
#include <QtTest>

using namespace wavelo::colours;
using namespace wavelo::device;
using namespace wavelo::traces;
using namespace wavelo::ui;
using namespace wavelo::widgets;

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
// shown so that an invalidated chart repaints from the event loop, and the view drawing a
// trace on it. What the trace stores is tst_traces' business.
class TestBitChartView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void viewRangeFollowsTheTrace();
    void steppedTraces();
    void levelsOfInputValues_data();
    void levelsOfInputValues();
    void continuousRestartClearsTheChart();
    void oneRecordPerSlot();
    void liveDrawingIsTheRepaint_data();
    void liveDrawingIsTheRepaint();
    void penChangeRedraws();

private:
    QRgb at(double seconds, double level, int dy = 0) const {
        return m_chart->image().pixel(m_chart->pixelX(seconds), m_chart->pixelY(level) + dy);
    }
    QRgb pen() const { return rgbOf(m_view->pen()); }
    void add(qint64 ms, qint32 inputs, bool continuous = false) {
        m_trace->setContinuous(continuous);
        m_trace->take(inputsAt(ms, inputs));
    }

    std::unique_ptr<ChartWidget> m_chart;
    std::unique_ptr<BitTrace> m_trace;
    std::unique_ptr<BitChartView> m_view;
};

void TestBitChartView::init() {
    m_chart = makeRecorderChart();
    m_chart->setXMax(10);
    m_chart->setYMax(8);
    m_chart->setYDiv(1);
    m_trace = std::make_unique<BitTrace>();
    m_view = std::make_unique<BitChartView>(m_trace.get(), m_chart.get());
    m_chart->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_chart.get()));
}

void TestBitChartView::cleanup() {
    m_view.reset();
    m_trace.reset();
    m_chart.reset();
}

void TestBitChartView::viewRangeFollowsTheTrace() {
    QCOMPARE(m_chart->xMax(), 10.0);
    m_trace->applyTimeBase(11);
    QCOMPARE(m_chart->xMax(), 1200.0);
    QCOMPARE(m_chart->xDiv(), 100.0);
    m_trace->applyTimeBase(1);
    QCOMPARE(m_chart->xMax(), 2.0);
    QCOMPARE(m_chart->xDiv(), 0.0);
}

// Input 0 low, then high: the level at 0 up to the second sample, the edge at its time, then
// the trace at 0.5. Lines are one pixel wide, as the paint cycle leaves the pen.
void TestBitChartView::steppedTraces() {
    m_trace->start(3);
    add(T0, 0);
    add(T0 + 4500, 1);
    QCOMPARE(at(2.3, 0), pen());
    QCOMPARE_NE(at(2.3, 0.5), pen());
    const int edgeX = m_chart->pixelX(4.5);
    const int edgeMid = (m_chart->pixelY(0) + m_chart->pixelY(0.5)) / 2;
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
    m_chart->paint();
    QCOMPARE(m_chart->image(), live);
    QCOMPARE_NE(at(2.3, 0.5, -1), pen());
    QCOMPARE_NE(at(2.3, 0.5, 1), pen());
}

void TestBitChartView::levelsOfInputValues_data() {
    QTest::addColumn<qint32>("inputs");
    QTest::newRow("all low") << 0;
    QTest::newRow("all high") << 255;
    QTest::newRow("5") << 5;
    QTest::newRow("9999 draws its low byte 15") << 9999;
}

// Input n runs at n while low and at n + 0.5 while high; the value is stored as received.
void TestBitChartView::levelsOfInputValues() {
    QFETCH(qint32, inputs);
    m_trace->start(3);
    add(T0, inputs);
    add(T0 + 5000, inputs);
    QCOMPARE(m_trace->records()[1], (BitPoint{inputs, 5000}));
    for (int n = 0; n < 8; ++n) {
        const bool high = (inputs >> n) & 1;
        QCOMPARE(at(2.3, n + 0.5 * high), pen());
        QCOMPARE_NE(at(2.3, n + 0.5 * !high), pen());
    }
}

void TestBitChartView::continuousRestartClearsTheChart() {
    m_trace->start(3);
    add(T0, 255, true);
    add(T0 + 5000, 255, true);
    QVERIFY(countOf(m_chart->image(), pen()) > 0);

    // The sample at the end is the new sweep's first record: a point, no line yet.
    add(T0 + 10000, 255, true);
    QVERIFY(m_trace->recording());
    QCOMPARE(m_trace->count(), 1);
    QTRY_COMPARE(countOf(m_chart->image(), pen()), 0);

    add(T0 + 10500, 7, true);
    QCOMPARE(m_trace->startTime(), T0 + 10000);
    QCOMPARE(m_trace->records().back(), (BitPoint{7, 500}));
}

// A 10 s sweep keeps one record per 6 2/3 ms slot: an input change within the slot of the last
// record is neither stored nor drawn, the first sample of the next slot is both.
void TestBitChartView::oneRecordPerSlot() {
    m_trace->start(3);
    QCOMPARE(m_trace->sweepMs(), 10000);
    m_chart->paint();
    add(T0, 0);
    const QImage before = m_chart->image().copy();
    add(T0 + 6, 255);
    QCOMPARE(m_trace->count(), 1);
    QCOMPARE(m_chart->image(), before);

    add(T0 + 7, 1);
    QCOMPARE(m_trace->count(), 2);
    QCOMPARE(m_trace->records().back(), (BitPoint{1, 7}));
    QVERIFY(m_chart->image() != before);
    add(T0 + 13, 0);
    QCOMPARE(m_trace->count(), 2);
    add(T0 + 14, 0);
    QCOMPARE(m_trace->records().back(), (BitPoint{0, 14}));
}

void TestBitChartView::liveDrawingIsTheRepaint_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("interval");
    QTest::newRow("24 h at the track bar's 5000 ms") << 22 << qint64(5000);
    QTest::newRow("10 s at 3 ms") << 3 << qint64(3);
    QTest::newRow("10 s at its own 20 ms, every sample") << 3 << qint64(20);
}

// The chart drawn sample by sample is exactly what a repaint draws.
void TestBitChartView::liveDrawingIsTheRepaint() {
    QFETCH(int, index);
    QFETCH(qint64, interval);
    const qint64 sweep = timeBaseAt(index).SweepMs;
    m_trace->applyTimeBase(index);
    m_trace->start(index);
    m_chart->paint();
    qint64 samples = 0;
    for (qint64 t = 0; t < sweep; t += interval, ++samples)
        add(T0 + t, qint32(samples * 37 % 256));
    QVERIFY(m_trace->count() >= 500);
    QVERIFY(countOf(m_chart->image(), pen()) > 0);
    const QImage live = m_chart->image().copy();
    m_chart->paint();
    QCOMPARE(m_chart->image(), live);
}

void TestBitChartView::penChangeRedraws() {
    QCOMPARE(m_view->pen(), clYellow);
    m_trace->start(3);
    add(T0, 0);
    add(T0 + 5000, 0);
    m_view->setPen(clWhite);
    QCOMPARE(m_view->pen(), clWhite);
    QTRY_COMPARE(at(2.3, 3), rgbOf(clWhite));
}

QTEST_MAIN(TestBitChartView)
#include "tst_bitchartview.moc"
