#include "pixels.h"
#include "recorderchart.h"
#include "traces/timebase.h"
#include "traces/timetrace.h"
#include "ui/tychartview.h"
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

DeviceSample sampleAt(qint64 ms, qint32 a = 112, qint32 b = 200, qint32 c = 112, qint32 d = 200) {
    DeviceSample s;
    s.TimeStampMs = ms;
    s.CountA = a;
    s.CountB = b;
    s.CountC = c;
    s.CountD = d;
    return s;
}

QRgb pixelAt(const ChartWidget& chart, double seconds, double volts, int dy = 0) {
    return chart.image().pixel(chart.pixelX(seconds), chart.pixelY(volts) + dy);
}

int tracePixels(const ChartWidget& chart, const TyChartView& view) {
    int n = 0;
    for (StoredColour pen : view.pens())
        n += countOf(chart.image(), rgbOf(pen));
    return n;
}

} // namespace

// A TY chart as the main window lays it out (414 x 404, 0..30 s with grid step 2, 0..5 V),
// shown so that an invalidated chart repaints from the event loop.
// A TY chart as the main window lays it out (414 x 404, 0..30 s with grid step 2, 0..5 V),
// shown so that an invalidated chart repaints from the event loop, and the view drawing a
// trace on it. What the trace stores is tst_traces' business.
class TestTyChartView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void viewRangeFollowsTheTrace_data();
    void viewRangeFollowsTheTrace();
    void startClearsTheChart();
    void stopAtSweepEndKeepsRecords();
    void continuousRestartClearsTheChart();
    void firstSampleDrawsNothingSecondDrawsSegment();
    void channelSets_data();
    void channelSets();
    void penChangeRedraws();
    void rampComesBeforeTheLines();
    void sampleInAFilledSlotDrawsNothing_data();
    void sampleInAFilledSlotDrawsNothing();
    void liveDrawingIsTheRepaint_data();
    void liveDrawingIsTheRepaint();

private:
    void add(qint64 ms, bool continuous = false) { take(sampleAt(ms), continuous); }
    void take(const DeviceSample& s, bool continuous = false) {
        m_trace->setContinuous(continuous);
        m_trace->take(s);
    }

    std::unique_ptr<ChartWidget> m_chart;
    std::unique_ptr<TimeTrace> m_trace;
    std::unique_ptr<TyChartView> m_view;
};

void TestTyChartView::init() {
    m_chart = makeRecorderChart();
    m_chart->setXMax(30);
    m_chart->setXDiv(2);
    m_chart->setYMax(5);
    m_trace = std::make_unique<TimeTrace>();
    m_view = std::make_unique<TyChartView>(m_trace.get(), m_chart.get());
    m_chart->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_chart.get()));
}

void TestTyChartView::cleanup() {
    m_view.reset();
    m_trace.reset();
    m_chart.reset();
}

void TestTyChartView::viewRangeFollowsTheTrace_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("xmax");
    QTest::addColumn<double>("xdiv");
    // Where the stored line from 0 to 5 s stands clear of the axis.
    QTest::addColumn<double>("lineAt");
    QTest::newRow("1 s") << 0 << 1.0 << 0.0 << 0.5;
    QTest::newRow("5 s") << 2 << 5.0 << 0.0 << 2.5;
    QTest::newRow("30 s") << 5 << 30.0 << 2.0 << 2.5;
    QTest::newRow("60 min") << 14 << 3600.0 << 600.0 << -1.0;
}

// The chart shows the trace's view range, also for a stopped sweep of another time base.
void TestTyChartView::viewRangeFollowsTheTrace() {
    QFETCH(int, index);
    QFETCH(double, xmax);
    QFETCH(double, xdiv);
    QFETCH(double, lineAt);
    m_trace->start(3);
    add(T0);
    add(T0 + 5000);
    m_trace->stop();
    m_trace->applyTimeBase(index);
    QCOMPARE(m_chart->xMax(), xmax);
    QCOMPARE(m_chart->xDiv(), xdiv);
    m_chart->paint();
    QCOMPARE(m_trace->count(), 2);
    if (lineAt > 0)
        QCOMPARE(pixelAt(*m_chart, lineAt, 112 / 51.0), rgbOf(clYellow));
}

void TestTyChartView::startClearsTheChart() {
    m_trace->start(5);
    add(T0);
    add(T0 + 15000);
    QVERIFY(tracePixels(*m_chart, *m_view) > 0);
    m_trace->stop();
    QVERIFY(tracePixels(*m_chart, *m_view) > 0);

    // Start empties the buffer and the chart's next paint shows no traces.
    m_trace->start(5);
    QTRY_COMPARE(tracePixels(*m_chart, *m_view), 0);
}

void TestTyChartView::stopAtSweepEndKeepsRecords() {
    m_trace->start(5);
    add(T0);
    add(T0 + 10000);
    add(T0 + 20000);
    const QImage drawn = m_chart->image().copy();
    QSignalSpy changed(m_trace.get(), &SweptTrace::recordingChanged);

    add(T0 + 30000);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), false);
    QCOMPARE(m_trace->count(), 3);
    QCOMPARE(m_trace->records()[2], (TyPoint{112, 200, 112, 200, 20000}));
    QCOMPARE(m_chart->image(), drawn);
    // A repaint still shows the sweep.
    m_chart->paint();
    QCOMPARE(pixelAt(*m_chart, 15, 112 / 51.0), rgbOf(clYellow));
}

// A continuous sweep that starts again, at its end or after the device's clock went back,
// leaves an empty chart that paints.
void TestTyChartView::continuousRestartClearsTheChart() {
    m_trace->applyTimeBase(0);
    m_trace->start(0);
    add(T0, true);
    add(T0 + 500, true);
    QVERIFY(tracePixels(*m_chart, *m_view) > 0);
    add(T0 + 1000, true);
    QTRY_COMPARE(tracePixels(*m_chart, *m_view), 0);

    add(T0 + 1200, true);
    add(T0 + 1700, true);
    QVERIFY(tracePixels(*m_chart, *m_view) > 0);
    add(T0 - 3600000, true);
    QTRY_COMPARE(tracePixels(*m_chart, *m_view), 0);
    m_chart->paint();
    add(T0 - 3599500, true);
    add(T0 - 3599000, true);
    QVERIFY(tracePixels(*m_chart, *m_view) > 0);
}

void TestTyChartView::firstSampleDrawsNothingSecondDrawsSegment() {
    m_trace->start(5);
    QTRY_COMPARE(tracePixels(*m_chart, *m_view), 0);
    const QImage empty = m_chart->image().copy();
    add(T0);
    QCOMPARE(m_chart->image(), empty);

    add(T0 + 15000);
    const double a = 112 / 51.0;
    const double b = 200 / 51.0;
    // Three pixels wide, as the last repaint left the pen.
    for (int dy : {-1, 0, 1}) {
        QCOMPARE(pixelAt(*m_chart, 7.5, a, dy), rgbOf(clYellow));
        QCOMPARE(pixelAt(*m_chart, 7.5, b, dy), rgbOf(clLime));
    }
    QCOMPARE_NE(pixelAt(*m_chart, 7.5, a, -2), rgbOf(clYellow));
    QCOMPARE_NE(pixelAt(*m_chart, 7.5, a, 2), rgbOf(clYellow));
    // Nothing beyond the newest sample.
    QCOMPARE_NE(pixelAt(*m_chart, 16, a), rgbOf(clYellow));
}

void TestTyChartView::channelSets_data() {
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("drawn"); // bits A 1, B 2, C 4, D 8
    QTest::newRow("A-Eingang") << 0 << 1;
    QTest::newRow("B-Eingang") << 1 << 2;
    QTest::newRow("A/B-Eingang") << 2 << 3;
    QTest::newRow("C-Eingang") << 3 << 4;
    QTest::newRow("D-Eingang") << 4 << 8;
    QTest::newRow("C/D-Eingang") << 5 << 12;
    QTest::newRow("ABCD-Eingang") << 6 << 15;
    QTest::newRow("nothing selected") << -1 << 0;
}

// A recorded sweep redrawn with each channel set: every channel at its own level in its pen.
void TestTyChartView::channelSets() {
    QFETCH(int, set);
    QFETCH(int, drawn);
    QCOMPARE(m_trace->channelSet(), 2);
    m_trace->start(5);
    take(sampleAt(T0, 51, 102, 153, 204));
    take(sampleAt(T0 + 20000, 51, 102, 153, 204));
    m_trace->stop();

    m_chart->setYMax(8);
    m_chart->setAxisScales(XLinYTable);
    m_trace->setChannelSet(set);
    QCOMPARE(m_trace->channelSet(), set);
    QCOMPARE(m_chart->yMax(), 5.0);
    QCOMPARE(m_chart->axisScales(), XLinYLin);
    QCOMPARE(m_trace->count(), 2);
    m_chart->paint();
    for (int channel = 0; channel < TyChannels; ++channel) {
        const bool shown = (drawn >> channel) & 1;
        const QRgb pen = rgbOf(m_view->pens()[std::size_t(channel)]);
        QCOMPARE(pixelAt(*m_chart, 10, channel + 1.0) == pen, shown);
    }
}

void TestTyChartView::penChangeRedraws() {
    m_trace->start(5);
    add(T0);
    add(T0 + 20000);
    m_view->setPen(0, clAqua);
    m_view->setPen(4, clRed);
    QCOMPARE(m_view->pens()[0], clAqua);
    QTRY_COMPARE(pixelAt(*m_chart, 10, 112 / 51.0), rgbOf(clAqua));
    QCOMPARE(pixelAt(*m_chart, 10, 200 / 51.0), rgbOf(clLime));
}

// The outputs follow the ramp before the new lines are drawn, as they did before the chart had
// a view of its own.
void TestTyChartView::rampComesBeforeTheLines() {
    m_trace->applyTimeBase(3);
    m_trace->start(3);
    QImage before;
    int ramps = 0;
    bool orderKept = true;
    connect(m_trace.get(), &TimeTrace::rampValue, this, [&] {
        ++ramps;
        orderKept = orderKept && m_chart->image() == before;
    });
    for (qint64 ms : {0, 1000, 3000, 5000, 9999}) {
        before = m_chart->image().copy();
        add(T0 + ms, true);
    }
    QCOMPARE(ramps, 5);
    QVERIFY(orderKept);
    QVERIFY(m_chart->image() != before);
}

void TestTyChartView::sampleInAFilledSlotDrawsNothing_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("previous");
    QTest::addColumn<qint64>("next");
    QTest::addColumn<bool>("stored");
    QTest::newRow("30 s, same slot") << 5 << qint64(20) << qint64(39) << false;
    QTest::newRow("30 s, next slot") << 5 << qint64(20) << qint64(40) << true;
    QTest::newRow("20 s, 26 ms still in slot 1") << 4 << qint64(14) << qint64(26) << false;
    QTest::newRow("20 s, 27 ms opens slot 2") << 4 << qint64(14) << qint64(27) << true;
    QTest::newRow("24 h, same slot") << 22 << qint64(57600) << qint64(115199) << false;
    QTest::newRow("24 h, next slot") << 22 << qint64(57600) << qint64(115200) << true;
    QTest::newRow("clock went back within a slot") << 5 << qint64(20) << qint64(5) << false;
}

// A sample that reaches no new slot is shown nowhere on the chart, so the chart never shows
// what a repaint or the export would not.
void TestTyChartView::sampleInAFilledSlotDrawsNothing() {
    QFETCH(int, index);
    QFETCH(qint64, previous);
    QFETCH(qint64, next);
    QFETCH(bool, stored);
    m_trace->applyTimeBase(index);
    m_trace->start(index);
    m_chart->paint();
    take(sampleAt(T0, 0, 255), true);
    take(sampleAt(T0 + previous, 0, 255), true);
    const QImage before = m_chart->image().copy();

    take(sampleAt(T0 + next, 255, 0), true);
    QCOMPARE(m_trace->count(), stored ? 3 : 2);
    QCOMPARE(m_chart->image() == before, !stored);
}

void TestTyChartView::liveDrawingIsTheRepaint_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("interval");
    QTest::newRow("24 h at the track bar's 5000 ms") << 22 << qint64(5000);
    QTest::newRow("20 s at the XY speed of 10 ms") << 4 << qint64(10);
    QTest::newRow("10 s at 3 ms") << 3 << qint64(3);
    QTest::newRow("20 min at its 800 ms, one per slot") << 11 << qint64(800);
    QTest::newRow("30 s at 30 ms, every sample") << 5 << qint64(30);
    QTest::newRow("1 s at 1 ms, every sample") << 0 << qint64(1);
}

// The chart drawn sample by sample is exactly what a repaint draws.
void TestTyChartView::liveDrawingIsTheRepaint() {
    QFETCH(int, index);
    QFETCH(qint64, interval);
    const qint64 sweep = timeBaseAt(index).SweepMs;
    m_trace->setChannelSet(0);
    m_trace->applyTimeBase(index);
    m_trace->start(index);
    m_chart->paint();
    qint64 samples = 0;
    for (qint64 t = 0; t < sweep; t += interval, ++samples)
        take(sampleAt(T0 + t, qint32(samples * 7 % 256)));
    QVERIFY(m_trace->count() > 500);
    const QImage live = m_chart->image().copy();
    QVERIFY(tracePixels(*m_chart, *m_view) > 0);
    m_chart->paint();
    QCOMPARE(m_chart->image(), live);
}

QTEST_MAIN(TestTyChartView)
#include "tst_tychartview.moc"
