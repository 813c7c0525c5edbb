#include "formfixture.h"
#include "pixels.h"
#include "recorderchart.h"
#include "traces/xytrace.h"
#include "ui/xychartview.h"
#include "widgets/chartwidget.h"

#include <memory>
#include <QProgressBar>
#include <QSignalSpy>
#include <QtTest>

using namespace wavelo::colours;
using namespace wavelo::traces;
using namespace wavelo::ui;
using namespace wavelo::widgets;

namespace {

int differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

} // namespace

// An XY chart as the main window lays it out (414 x 404, 0..5 V on both axes), shown so that an
// invalidated chart repaints from the event loop, and the view drawing a trace on it.
class TestXyChartView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void setAxes_data();
    void setAxes();
    void stoppedMarkerFollowsWithoutStoring();
    void unmovedPointStoresAndDrawsNothing();
    void firstStoredPointSetsGaugeSecondDrawsLine();
    void markerErasureKeepsLineBeneath();
    void repaintStoresNoDuplicate_data();
    void repaintStoresNoDuplicate();
    void startStoresTheStandingPoint();
    void negativeLivePointLeavesNoMarker_data();
    void negativeLivePointLeavesNoMarker();
    void penChangeRedraws();
    void fillingTheStore();
    void pageGaugeCountsTheRoomLeft();

private:
    // Draws the marker at a point as the recorder does; over the recorder's own marker it
    // restores what lay beneath.
    void xorMarker(qint32 x, qint32 y);
    // A sample whose channels A and B, the trace's axes at first, are x and y.
    void add(qint32 x, qint32 y) { m_trace->take({m_stamp += 10, x, y, 0, 0, 0}); }

    std::unique_ptr<ChartWidget> m_chart;
    std::unique_ptr<XyTrace> m_trace;
    std::unique_ptr<XyChartView> m_view;
    qint64 m_stamp = 0;
};

void TestXyChartView::init() {
    m_chart = makeRecorderChart();
    m_chart->setXMax(5);
    m_chart->setYMax(5);
    m_trace = std::make_unique<XyTrace>();
    m_view = std::make_unique<XyChartView>(m_trace.get(), m_chart.get());
    m_chart->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_chart.get()));
}

void TestXyChartView::cleanup() {
    m_view.reset();
    m_trace.reset();
    m_chart.reset();
}

void TestXyChartView::xorMarker(qint32 x, qint32 y) {
    m_chart->canvas().setPenMode(PenMode::Xor);
    m_chart->drawPoint(x / 51.0, y / 51.0);
    m_chart->canvas().setPenMode(PenMode::Copy);
}

void TestXyChartView::setAxes_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QString>("captionX");
    QTest::addColumn<QString>("captionY");
    QTest::newRow("A, B") << 0 << 1 << "U1 in Volt"
                          << "U2 in Volt";
    QTest::newRow("A, C") << 0 << 2 << "U1 in Volt"
                          << "U3 in Volt";
    QTest::newRow("D, A") << 3 << 0 << "U4 in Volt"
                          << "U1 in Volt";
}

void TestXyChartView::setAxes() {
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QString, captionX);
    QFETCH(QString, captionY);
    m_trace->start();
    add(51, 51);
    add(102, 153);
    m_chart->setXMax(10);
    m_chart->setYMax(10);
    m_chart->setAxisScales(XLinYTable);

    m_trace->setAxes(x, y);
    QCOMPARE(m_chart->xCaption(), captionX);
    QCOMPARE(m_chart->yCaption(), captionY);
    QCOMPARE(m_chart->xMax(), 5.0);
    QCOMPARE(m_chart->yMax(), 5.0);
    QCOMPARE(m_chart->axisScales(), XLinYLin);
    QCOMPARE(m_trace->count(), 2);
    QVERIFY(m_trace->recording());
}

void TestXyChartView::stoppedMarkerFollowsWithoutStoring() {
    QSignalSpy appended(m_trace.get(), &XyTrace::appended);
    const QImage empty = m_chart->image().copy();

    add(100, 100);
    const QImage first = m_chart->image().copy();
    QVERIFY(differing(first, empty) > 0);
    xorMarker(100, 100);
    QCOMPARE(m_chart->image(), empty);
    xorMarker(100, 100);

    add(200, 50);
    xorMarker(200, 50);
    QCOMPARE(m_chart->image(), empty);
    xorMarker(200, 50);
    add(100, 100);
    QCOMPARE(m_chart->image(), first);

    QCOMPARE(m_trace->count(), 0);
    QCOMPARE(appended.count(), 0);
    QCOMPARE(countOf(m_chart->image(), rgbOf(m_view->pen())), 0);
    QCOMPARE(m_chart->canvas().penMode(), PenMode::Copy);
}

void TestXyChartView::unmovedPointStoresAndDrawsNothing() {
    m_trace->start();
    add(100, 100);
    add(150, 120);
    QCOMPARE(m_trace->count(), 2);
    const QImage drawn = m_chart->image().copy();
    QSignalSpy appended(m_trace.get(), &XyTrace::appended);

    add(150, 120);
    QCOMPARE(m_trace->count(), 2);
    QCOMPARE(m_chart->image(), drawn);
    QCOMPARE(appended.count(), 0);
    QCOMPARE(m_chart->canvas().penMode(), PenMode::Copy);
}

void TestXyChartView::firstStoredPointSetsGaugeSecondDrawsLine() {
    QSignalSpy appended(m_trace.get(), &XyTrace::appended);
    QSignalSpy painted(m_chart.get(), &ChartWidget::painted);
    m_trace->start();
    QVERIFY(painted.wait());
    const QImage empty = m_chart->image().copy();

    add(51, 51);
    QCOMPARE(m_trace->count(), 1);
    QCOMPARE(appended.at(0), (QVariantList{0}));
    xorMarker(51, 51);
    QCOMPARE(m_chart->image(), empty);
    xorMarker(51, 51);

    add(204, 51);
    QCOMPARE(m_trace->count(), 2);
    QCOMPARE(appended.at(1), (QVariantList{1}));
    const int x = m_chart->pixelX(2.5);
    const int y = m_chart->pixelY(1.0);
    for (int dy : {-1, 0, 1})
        QCOMPARE(m_chart->image().pixel(x, y + dy), rgbOf(clYellow));
    QCOMPARE_NE(m_chart->image().pixel(x, y - 2), rgbOf(clYellow));
    QCOMPARE_NE(m_chart->image().pixel(x, y + 2), rgbOf(clYellow));
    QCOMPARE(m_chart->canvas().penWidth(), 1);
    QCOMPARE(m_chart->canvas().penMode(), PenMode::Copy);
    QCOMPARE(m_trace->records()[1], (XyPoint{204, 51}));
}

// Removing a marker that stood on the line restores the line; the new marker is drawn on top.
// The result is the full redraw plus the marker at the newest point.
void TestXyChartView::markerErasureKeepsLineBeneath() {
    m_trace->start();
    add(51, 51);
    add(153, 102);
    add(204, 204);
    const QImage live = m_chart->image().copy();

    m_chart->paint();
    xorMarker(204, 204);
    QCOMPARE(m_chart->image(), live);
}

enum class Repaint { Paint, TabSwitch, Resize, PenColour };
Q_DECLARE_METATYPE(Repaint)

void TestXyChartView::repaintStoresNoDuplicate_data() {
    QTest::addColumn<Repaint>("repaint");
    QTest::newRow("paint cycle (picture copy)") << Repaint::Paint;
    QTest::newRow("tab switch") << Repaint::TabSwitch;
    QTest::newRow("resize") << Repaint::Resize;
    QTest::newRow("colour change") << Repaint::PenColour;
}

// A repaint wipes the marker: the next frame draws it again at the unmoved point, but the
// point is not stored a second time.
void TestXyChartView::repaintStoresNoDuplicate() {
    QFETCH(Repaint, repaint);
    m_trace->start();
    add(100, 100);
    add(150, 120);
    QVERIFY(m_view->markerShown());
    QSignalSpy painted(m_chart.get(), &ChartWidget::painted);
    switch (repaint) {
    case Repaint::Paint:
        m_chart->paint();
        break;
    case Repaint::TabSwitch:
        m_chart->hide();
        m_chart->show();
        break;
    case Repaint::Resize:
        m_chart->resize(420, 400);
        break;
    case Repaint::PenColour:
        m_view->setPen(clRed);
        break;
    }
    QVERIFY(!painted.isEmpty() || painted.wait());
    QVERIFY(!m_view->markerShown());
    QCOMPARE(m_trace->live(), (XyPoint{150, 120}));
    const QImage repainted = m_chart->image().copy();

    add(150, 120);
    QVERIFY(m_view->markerShown());
    QCOMPARE(m_trace->count(), 2);
    xorMarker(150, 120);
    QCOMPARE(m_chart->image(), repainted);
    xorMarker(150, 120);

    // Moving on stores again, joined to the last stored point.
    add(100, 100);
    QCOMPARE(m_trace->count(), 3);
    QCOMPARE(m_trace->records()[2], (XyPoint{100, 100}));
}

// After Start the store is empty, so the point standing still is its first record, whether or
// not the chart has repainted yet.
void TestXyChartView::startStoresTheStandingPoint() {
    add(100, 100);
    m_trace->start();
    add(100, 100);
    QCOMPARE(m_trace->count(), 1);
    QCOMPARE(m_trace->records()[0], (XyPoint{100, 100}));
}

void TestXyChartView::negativeLivePointLeavesNoMarker_data() {
    QTest::addColumn<qint32>("x");
    QTest::addColumn<qint32>("y");
    QTest::newRow("X count -1") << -1 << 100;
    QTest::newRow("Y count -1") << 100 << -1;
    QTest::newRow("both -1") << -1 << -1;
}

// A count field such as "-001" puts the live point left of or below the origin; its marker is
// erased like any other when the point moves on.
void TestXyChartView::negativeLivePointLeavesNoMarker() {
    QFETCH(qint32, x);
    QFETCH(qint32, y);
    const QImage empty = m_chart->image().copy();
    add(x, y);
    QVERIFY(m_view->markerShown());
    QVERIFY(differing(m_chart->image(), empty) > 0);

    add(100, 100);
    xorMarker(100, 100);
    QCOMPARE(m_chart->image(), empty);
}

void TestXyChartView::penChangeRedraws() {
    m_trace->start();
    add(51, 51);
    add(204, 51);
    m_view->setPen(clRed);
    QCOMPARE(m_view->pen(), clRed);
    QTRY_COMPARE(m_chart->image().pixel(m_chart->pixelX(2.5), m_chart->pixelY(1.0)), rgbOf(clRed));
}

// The point that fills the store is stored with its line, and the recorder stops itself: a
// repaint shows exactly what was drawn.
void TestXyChartView::fillingTheStore() {
    m_trace->start();
    QSignalSpy changed(m_trace.get(), &XyTrace::recordingChanged);
    QSignalSpy appended(m_trace.get(), &XyTrace::appended);
    auto pointOf = [](int i) {
        return XyPoint{i % 256, (i / 256) % 256};
    };
    for (int i = 0; i < XyCapacity - 1; ++i)
        add(pointOf(i).x, pointOf(i).y);
    QCOMPARE(m_trace->count(), 8190);
    QCOMPARE(appended.count(), 8190);
    QVERIFY(m_trace->recording());
    QCOMPARE(changed.count(), 0);

    const XyPoint last = pointOf(XyCapacity - 1);
    const QImage before = m_chart->image().copy();
    add(last.x, last.y);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), false);
    QCOMPARE(m_trace->count(), XyCapacity);
    QCOMPARE(m_trace->records().back(), last);
    QCOMPARE(m_trace->records()[8189], pointOf(8189));
    QCOMPARE(appended.count(), XyCapacity);
    QVERIFY(differing(before, m_chart->image()) > 0);

    // The repaint draws every line that was drawn live; only the marker is not part of it.
    const QImage live = m_chart->image().copy();
    m_chart->paint();
    xorMarker(last.x, last.y);
    QCOMPARE(m_chart->image(), live);

    // Stopped: further points are not stored.
    add(7, 7);
    QCOMPARE(m_trace->count(), XyCapacity);
    QCOMPARE(m_trace->buffer()[std::size_t(XyCapacity)], XyPoint{});
}

// The page's store gauge: as laid out before the first Start, empty at Start, and each stored
// point takes one place of 8192; an unmoved point takes none.
void TestXyChartView::pageGaugeCountsTheRoomLeft() {
    FormFixture f;
    XyTrace& trace = *f.xy();
    const QProgressBar* bar = f.fillBar();
    QCOMPARE(bar->maximum(), 200);
    QCOMPARE(bar->value(), 200);
    trace.take({1, 10, 10, 0, 0, 0});
    QCOMPARE(bar->value(), 200);

    trace.start();
    QCOMPARE(bar->maximum(), 8192);
    QCOMPARE(bar->value(), 0);
    trace.take({2, 10, 10, 0, 0, 0});
    QCOMPARE(bar->value(), 8192);
    trace.take({3, 20, 10, 0, 0, 0});
    QCOMPARE(bar->value(), 8191);
    trace.take({4, 20, 10, 0, 0, 0});
    QCOMPARE(bar->value(), 8191);

    trace.start();
    QCOMPARE(bar->value(), 0);
    for (int i = 0; i < XyCapacity - 1; ++i)
        trace.take({5 + i, i % 256, (i / 256) % 256, 0, 0, 0});
    QCOMPARE(bar->value(), 3);
    trace.take({9000, 7, 200, 0, 0, 0});
    QVERIFY(!trace.recording());
    QCOMPARE(bar->value(), 2);
    QCOMPARE(bar->maximum(), 8192);
    trace.take({9001, 8, 200, 0, 0, 0});
    QCOMPARE(bar->value(), 2);
}

QTEST_MAIN(TestXyChartView)
#include "tst_xychartview.moc"
