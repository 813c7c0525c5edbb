#include "controls/diagram.h"
#include "pixels.h"
#include "recorderchart.h"
#include "recorders/xyrecorder.h"

#include <memory>
#include <QSignalSpy>
#include <QtTest>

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
// invalidated chart repaints from the event loop.
class TestXyRecorder : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void speedInterval_data();
    void speedInterval();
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

private:
    // Draws the marker at a point as the recorder does; over the recorder's own marker it
    // restores what lay beneath.
    void xorMarker(qint32 x, qint32 y);

    std::unique_ptr<TDefDiagram> m_chart;
    std::unique_ptr<XyRecorder> m_rec;
};

void TestXyRecorder::init() {
    m_chart = makeRecorderChart();
    m_chart->setXmax(5);
    m_chart->setYmax(5);
    m_rec = std::make_unique<XyRecorder>(m_chart.get());
    m_chart->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_chart.get()));
}

void TestXyRecorder::cleanup() {
    m_rec.reset();
    m_chart.reset();
}

void TestXyRecorder::xorMarker(qint32 x, qint32 y) {
    m_chart->GetCanvas().setPenMode(PenMode::Xor);
    m_chart->DrawPoint(x / 51.0, y / 51.0);
    m_chart->GetCanvas().setPenMode(PenMode::Copy);
}

void TestXyRecorder::speedInterval_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("interval");
    QTest::newRow("Sehr Schnell") << 0 << 10;
    QTest::newRow("Schnell") << 1 << 100;
    QTest::newRow("Mittel") << 2 << 1000;
    QTest::newRow("Langsam") << 3 << 5000;
    QTest::newRow("Sehr Langsam") << 4 << 60000;
    QTest::newRow("nothing selected") << -1 << 100;
    QTest::newRow("past the list") << 5 << 100;
}

void TestXyRecorder::speedInterval() {
    QFETCH(int, index);
    QFETCH(int, interval);
    QCOMPARE(XySpeedInterval(index), interval);
}

void TestXyRecorder::setAxes_data() {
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

void TestXyRecorder::setAxes() {
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QString, captionX);
    QFETCH(QString, captionY);
    m_rec->start();
    m_rec->XyAddSample(51, 51);
    m_rec->XyAddSample(102, 153);
    m_chart->setXmax(10);
    m_chart->setYmax(10);
    m_chart->setDiaType(ltXLINYDEF);

    m_rec->setAxes(x, y);
    QCOMPARE(m_chart->CaptionX(), captionX);
    QCOMPARE(m_chart->CaptionY(), captionY);
    QCOMPARE(m_chart->Xmax(), 5.0);
    QCOMPARE(m_chart->Ymax(), 5.0);
    QCOMPARE(m_chart->DiaType(), ltXLINYLIN);
    QCOMPARE(m_rec->xycount(), 2);
    QVERIFY(m_rec->recording());
}

void TestXyRecorder::stoppedMarkerFollowsWithoutStoring() {
    QCOMPARE(m_rec->gaugeMaximum(), 200);
    QCOMPARE(m_rec->gaugePosition(), 200);
    QSignalSpy gauge(m_rec.get(), &XyRecorder::gaugeChanged);
    const QImage empty = m_chart->image().copy();

    m_rec->XyAddSample(100, 100);
    const QImage first = m_chart->image().copy();
    QVERIFY(differing(first, empty) > 0);
    xorMarker(100, 100);
    QCOMPARE(m_chart->image(), empty);
    xorMarker(100, 100);

    m_rec->XyAddSample(200, 50);
    xorMarker(200, 50);
    QCOMPARE(m_chart->image(), empty);
    xorMarker(200, 50);
    m_rec->XyAddSample(100, 100);
    QCOMPARE(m_chart->image(), first);

    QCOMPARE(m_rec->xycount(), 0);
    QCOMPARE(gauge.count(), 0);
    QCOMPARE(countOf(m_chart->image(), rgbOf(m_rec->xypen())), 0);
    QCOMPARE(m_chart->GetCanvas().penMode(), PenMode::Copy);
}

void TestXyRecorder::unmovedPointStoresAndDrawsNothing() {
    m_rec->start();
    m_rec->XyAddSample(100, 100);
    m_rec->XyAddSample(150, 120);
    QCOMPARE(m_rec->xycount(), 2);
    const QImage drawn = m_chart->image().copy();
    QSignalSpy gauge(m_rec.get(), &XyRecorder::gaugeChanged);

    m_rec->XyAddSample(150, 120);
    QCOMPARE(m_rec->xycount(), 2);
    QCOMPARE(m_chart->image(), drawn);
    QCOMPARE(gauge.count(), 0);
    QCOMPARE(m_chart->GetCanvas().penMode(), PenMode::Copy);
}

void TestXyRecorder::firstStoredPointSetsGaugeSecondDrawsLine() {
    QSignalSpy gauge(m_rec.get(), &XyRecorder::gaugeChanged);
    QSignalSpy painted(m_chart.get(), &TDefDiagram::OnPainted);
    m_rec->start();
    QCOMPARE(gauge.count(), 1);
    QCOMPARE(gauge.at(0), (QVariantList{8192, 0}));
    QVERIFY(painted.wait());
    const QImage empty = m_chart->image().copy();

    m_rec->XyAddSample(51, 51);
    QCOMPARE(m_rec->xycount(), 1);
    QCOMPARE(m_rec->gaugePosition(), 8192);
    QCOMPARE(gauge.at(1), (QVariantList{8192, 8192}));
    xorMarker(51, 51);
    QCOMPARE(m_chart->image(), empty);
    xorMarker(51, 51);

    m_rec->XyAddSample(204, 51);
    QCOMPARE(m_rec->xycount(), 2);
    QCOMPARE(gauge.at(2), (QVariantList{8192, 8191}));
    const int x = m_chart->MapX(2.5);
    const int y = m_chart->MapY(1.0);
    for (int dy : {-1, 0, 1})
        QCOMPARE(m_chart->image().pixel(x, y + dy), rgbOf(clYellow));
    QCOMPARE_NE(m_chart->image().pixel(x, y - 2), rgbOf(clYellow));
    QCOMPARE_NE(m_chart->image().pixel(x, y + 2), rgbOf(clYellow));
    QCOMPARE(m_chart->GetCanvas().penWidth(), 1);
    QCOMPARE(m_chart->GetCanvas().penMode(), PenMode::Copy);
    QCOMPARE(m_rec->records()[1], (XyPoint{204, 51}));
}

// Removing a marker that stood on the line restores the line; the new marker is drawn on top.
// The result is the full redraw plus the marker at the newest point.
void TestXyRecorder::markerErasureKeepsLineBeneath() {
    m_rec->start();
    m_rec->XyAddSample(51, 51);
    m_rec->XyAddSample(153, 102);
    m_rec->XyAddSample(204, 204);
    const QImage live = m_chart->image().copy();

    m_chart->Paint();
    xorMarker(204, 204);
    QCOMPARE(m_chart->image(), live);
}

enum class Repaint { Paint, TabSwitch, Resize, PenColour };
Q_DECLARE_METATYPE(Repaint)

void TestXyRecorder::repaintStoresNoDuplicate_data() {
    QTest::addColumn<Repaint>("repaint");
    QTest::newRow("paint cycle (picture copy)") << Repaint::Paint;
    QTest::newRow("tab switch") << Repaint::TabSwitch;
    QTest::newRow("resize") << Repaint::Resize;
    QTest::newRow("colour change") << Repaint::PenColour;
}

// A repaint wipes the marker: the next frame draws it again at the unmoved point, but the
// point is not stored a second time.
void TestXyRecorder::repaintStoresNoDuplicate() {
    QFETCH(Repaint, repaint);
    m_rec->start();
    m_rec->XyAddSample(100, 100);
    m_rec->XyAddSample(150, 120);
    QVERIFY(m_rec->markerShown());
    QSignalSpy painted(m_chart.get(), &TDefDiagram::OnPainted);
    switch (repaint) {
    case Repaint::Paint:
        m_chart->Paint();
        break;
    case Repaint::TabSwitch:
        m_chart->hide();
        m_chart->show();
        break;
    case Repaint::Resize:
        m_chart->resize(420, 400);
        break;
    case Repaint::PenColour:
        m_rec->setPen(clRed);
        break;
    }
    QVERIFY(!painted.isEmpty() || painted.wait());
    QVERIFY(!m_rec->markerShown());
    QCOMPARE(m_rec->xylastx(), 150 / 51.0);
    const QImage repainted = m_chart->image().copy();

    m_rec->XyAddSample(150, 120);
    QVERIFY(m_rec->markerShown());
    QCOMPARE(m_rec->xycount(), 2);
    xorMarker(150, 120);
    QCOMPARE(m_chart->image(), repainted);
    xorMarker(150, 120);

    // Moving on stores again, joined to the last stored point.
    m_rec->XyAddSample(100, 100);
    QCOMPARE(m_rec->xycount(), 3);
    QCOMPARE(m_rec->records()[2], (XyPoint{100, 100}));
}

// After Start the store is empty, so the point standing still is its first record, whether or
// not the chart has repainted yet.
void TestXyRecorder::startStoresTheStandingPoint() {
    m_rec->XyAddSample(100, 100);
    m_rec->start();
    m_rec->XyAddSample(100, 100);
    QCOMPARE(m_rec->xycount(), 1);
    QCOMPARE(m_rec->records()[0], (XyPoint{100, 100}));
}

void TestXyRecorder::negativeLivePointLeavesNoMarker_data() {
    QTest::addColumn<qint32>("x");
    QTest::addColumn<qint32>("y");
    QTest::newRow("X count -1") << -1 << 100;
    QTest::newRow("Y count -1") << 100 << -1;
    QTest::newRow("both -1") << -1 << -1;
}

// A count field such as "-001" puts the live point left of or below the origin; its marker is
// erased like any other when the point moves on.
void TestXyRecorder::negativeLivePointLeavesNoMarker() {
    QFETCH(qint32, x);
    QFETCH(qint32, y);
    const QImage empty = m_chart->image().copy();
    m_rec->XyAddSample(x, y);
    QVERIFY(m_rec->markerShown());
    QVERIFY(differing(m_chart->image(), empty) > 0);

    m_rec->XyAddSample(100, 100);
    xorMarker(100, 100);
    QCOMPARE(m_chart->image(), empty);
}

void TestXyRecorder::penChangeRedraws() {
    m_rec->start();
    m_rec->XyAddSample(51, 51);
    m_rec->XyAddSample(204, 51);
    m_rec->setPen(clRed);
    QCOMPARE(m_rec->xypen(), clRed);
    QTRY_COMPARE(m_chart->image().pixel(m_chart->MapX(2.5), m_chart->MapY(1.0)), rgbOf(clRed));
}

// The point that fills the store is stored with its line, and the recorder stops itself: a
// repaint shows exactly what was drawn.
void TestXyRecorder::fillingTheStore() {
    m_rec->start();
    QSignalSpy changed(m_rec.get(), &XyRecorder::recordingChanged);
    QSignalSpy gauge(m_rec.get(), &XyRecorder::gaugeChanged);
    auto pointOf = [](int i) {
        return XyPoint{i % 256, (i / 256) % 256};
    };
    for (int i = 0; i < XyCapacity - 1; ++i)
        m_rec->XyAddSample(pointOf(i).x, pointOf(i).y);
    QCOMPARE(m_rec->xycount(), 8190);
    QCOMPARE(m_rec->gaugePosition(), 3);
    QCOMPARE(gauge.count(), 8190);
    QVERIFY(m_rec->recording());
    QCOMPARE(changed.count(), 0);

    const XyPoint last = pointOf(XyCapacity - 1);
    const QImage before = m_chart->image().copy();
    m_rec->XyAddSample(last.x, last.y);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), false);
    QCOMPARE(m_rec->xycount(), XyCapacity);
    QCOMPARE(m_rec->records().back(), last);
    QCOMPARE(m_rec->records()[8189], pointOf(8189));
    QCOMPARE(m_rec->gaugePosition(), 2);
    QCOMPARE(gauge.count(), XyCapacity);
    QVERIFY(differing(before, m_chart->image()) > 0);

    // The repaint draws every line that was drawn live; only the marker is not part of it.
    const QImage live = m_chart->image().copy();
    m_chart->Paint();
    xorMarker(last.x, last.y);
    QCOMPARE(m_chart->image(), live);

    // Stopped: further points are not stored.
    m_rec->XyAddSample(7, 7);
    QCOMPARE(m_rec->xycount(), XyCapacity);
    QCOMPARE(m_rec->xybuffer()[std::size_t(XyCapacity)], XyPoint{});
}

QTEST_MAIN(TestXyRecorder)
#include "tst_xyrecorder.moc"
