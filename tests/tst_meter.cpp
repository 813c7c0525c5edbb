#include "controls/meter.h"

#include <QtTest>

namespace {
// A meter as the window has it, with colours that tell the parts apart on pixels.
struct MainMeter {
    TAnal meter;
    MainMeter() {
        meter.resize(189, 124);
        meter.setBKColor(clWhite);
        meter.setBBColor(clSilver);
        meter.setNeedleColor(clRed);
        meter.Paint();
    }
    QColor at(int x, int y) const { return meter.image().pixelColor(x, y); }
    // Whether a pixel of that colour lies at p or next to it: a point computed on a tick's
    // direction may round one pixel off the rasterised line.
    bool near(QPoint p, const QColor& c) const {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (at(p.x() + dx, p.y() + dy) == c)
                    return true;
        return false;
    }
};

const QColor white(255, 255, 255), red(255, 0, 0), black(0, 0, 0), silver(192, 192, 192);
} // namespace

class MeterTest : public QObject {
    Q_OBJECT
private slots:
    void geometry();
    void points_data();
    void points();
    void needleEnds_data();
    void needleEnds();
    void parkedNeedleHidden();
    void ticksAndLabels();
    void singleLabelScale();
    void settersRepaintOnlyOnAcceptedChange();
};

void MeterTest::geometry() {
    const MeterGeometry g = MeterGeometry::forSize(189, 124);
    QCOMPARE(g.S, 156);
    QCOMPARE(g.D, 86);
    QCOMPARE(g.c, 35);
    QCOMPARE(QPoint(g.cx, g.cy), QPoint(94, 121));
    QCOMPARE(g.R, -105);
}

void MeterTest::points_data() {
    QTest::addColumn<double>("degrees");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QPoint>("point");
    QTest::newRow("45 tick inner") << 45.0 << 0.86 << QPoint(30, 57);
    QTest::newRow("45 tick outer") << 45.0 << 1.0 << QPoint(20, 47);
    QTest::newRow("label 0") << 45.0 << 1.1 << QPoint(12, 39);
    QTest::newRow("label 5") << 135.0 << 1.1 << QPoint(176, 39);
    QTest::newRow("needle 128") << 128 * 90.0 / 255 + 45 << 1.0 << QPoint(94, 16);
    QTest::newRow("needle 255") << 135.0 << 1.0 << QPoint(168, 47);
    QTest::newRow("needle 512") << 512 * 90.0 / 255 + 45 << 1.0 << QPoint(167, 196);
}

void MeterTest::points() {
    QFETCH(double, degrees);
    QFETCH(double, factor);
    QFETCH(QPoint, point);
    QCOMPARE(MeterGeometry::forSize(189, 124).at(degrees, factor), point);
}

void MeterTest::needleEnds_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<QPoint>("beforeEnd");
    QTest::newRow("0") << 0 << QPoint(20, 47) << QPoint(21, 48);
    QTest::newRow("128") << 128 << QPoint(94, 16) << QPoint(94, 17);
    QTest::newRow("255") << 255 << QPoint(168, 47) << QPoint(167, 48);
}

void MeterTest::needleEnds() {
    QFETCH(int, value);
    QFETCH(QPoint, end);
    QFETCH(QPoint, beforeEnd);
    MainMeter m;
    m.meter.setValue(value);
    QCOMPARE(m.at(beforeEnd.x(), beforeEnd.y()), red);
    // A line leaves its end pixel unset: the dial shows there, not the needle.
    QVERIFY(m.at(end.x(), end.y()) != red);
    // The panel hides the needle below the dial face.
    QCOMPARE(m.at(94, 100), silver);
}

void MeterTest::parkedNeedleHidden() {
    MainMeter m;
    m.meter.setValue(512);
    for (int y = 0; y < 86; ++y)
        for (int x = 0; x < 189; ++x)
            QVERIFY2(m.at(x, y) != red,
                     qPrintable(QStringLiteral("needle at %1,%2").arg(x).arg(y)));
    // The number shows 512 in the panel: some text pixels around its top centre.
    bool text = false;
    for (int y = 106; y < 124 && !text; ++y)
        for (int x = 80; x < 110 && !text; ++x)
            text = m.at(x, y) != silver;
    QVERIFY(text);
}

void MeterTest::ticksAndLabels() {
    MainMeter m;
    m.meter.setValue(-1000); // needle out of the way
    const MeterGeometry g = MeterGeometry::forSize(189, 124);
    // Major ticks at 45, 63, ..., 135 and minor ticks halfway between.
    for (double deg : {45.0, 63.0, 81.0, 99.0, 117.0, 135.0}) {
        QVERIFY(m.near(g.at(deg, 0.93), black));
    }
    for (double deg : {54.0, 72.0, 90.0, 108.0, 126.0}) {
        QVERIFY(m.near(g.at(deg, 0.88), black));
        QVERIFY(!m.near(g.at(deg, 0.97), black));
    }
    // No minor tick after the last major one.
    QVERIFY(!m.near(g.at(144.0, 0.88), black));
    // The label "0" stands below its top-centre point (12, 39), none of it above.
    bool below = false;
    for (int y = 39; y < 55; ++y)
        for (int x = 6; x < 19; ++x)
            below = below || m.at(x, y) == black;
    QVERIFY(below);
    for (int x = 6; x < 19; ++x)
        QCOMPARE(m.at(x, 38), white);
}

void MeterTest::singleLabelScale() {
    MainMeter m;
    m.meter.setValue(-1000);
    m.meter.setScale(QStringLiteral("abc"));
    const MeterGeometry g = MeterGeometry::forSize(189, 124);
    QVERIFY(m.near(g.at(45.0, 0.93), black));
    QVERIFY(m.near(g.at(135.0, 0.93), black));
    QVERIFY(!m.near(g.at(81.0, 0.93), black));
    // One minor tick halfway.
    QVERIFY(m.near(g.at(90.0, 0.88), black));
}

void MeterTest::settersRepaintOnlyOnAcceptedChange() {
    TAnal meter;
    meter.resize(189, 124);
    const int base = meter.paintCount();
    meter.setValue(0);
    meter.setScale(QStringLiteral("05"));
    meter.setMax(1);
    meter.setMinor(11);
    meter.setMinor(-1);
    meter.setCaption(QStringLiteral("Volt"));
    QCOMPARE(meter.paintCount(), base);
    QCOMPARE(meter.Scale(), QStringLiteral("0;1;2;3;4;5"));
    QCOMPARE(meter.Max(), 255);
    QCOMPARE(meter.Minor(), 1);

    meter.setValue(7);
    QCOMPARE(meter.paintCount(), base + 1);
    meter.setMax(2);
    meter.setMinor(10);
    meter.setScale(QStringLiteral("0;;2"));
    meter.setBKColor(clRed);
    QCOMPARE(meter.paintCount(), base + 5);
}

QTEST_MAIN(MeterTest)
#include "tst_meter.moc"
