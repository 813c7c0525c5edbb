#include "widgets/needlemeter.h"
#include "windowdriver.h"

#include <functional>
#include <QtTest>

using namespace wavelo::colours;
using namespace wavelo::ui;
using namespace wavelo::widgets;

namespace {
// A meter as the window has it, with colours that tell the parts apart on pixels.
struct MainMeter {
    NeedleMeter meter;
    MainMeter() {
        meter.resize(189, 124);
        meter.setFaceColour(clWhite);
        meter.setPanelColour(clSilver);
        meter.setNeedleColour(clRed);
        meter.paint();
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

// The window's meter with its system colours, so that a palette change reaches dial and panel.
void setUpWindowMeter(NeedleMeter& meter) {
    WindowDriver::styleAsWindowMeter(meter);
    meter.paint();
}

// Where the meter's picture first differs from its whole render on cv; empty when they are equal.
QByteArray differenceFromWhole(const NeedleMeter& meter, Canvas& cv) {
    meter.renderWhole(cv);
    const QImage& a = meter.image();
    const QImage& b = cv.image();
    if (a == b)
        return {};
    if (a.size() != b.size() || a.format() != b.format())
        return "sizes or formats differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("first difference at %1,%2").arg(x).arg(y).toLatin1();
    return "pictures differ";
}

#define COMPARE_WITH_WHOLE(meter, cv)                                                              \
    do {                                                                                           \
        const QByteArray difference = differenceFromWhole(meter, cv);                              \
        QVERIFY2(difference.isEmpty(), difference.constData());                                    \
    } while (false)

using MeterChange = std::function<void(NeedleMeter&)>;

// A meter that records the areas it was asked to copy to the screen.
class RecordingMeter : public NeedleMeter {
public:
    QRegion painted;

protected:
    void paintEvent(QPaintEvent* event) override {
        painted += event->region();
        NeedleMeter::paintEvent(event);
    }
};
} // namespace

Q_DECLARE_METATYPE(MeterChange)

class NeedleMeterTest : public QObject {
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
    void layeredPictureEqualsWhole_data();
    void layeredPictureEqualsWhole();
    void needleSweepEqualsWhole_data();
    void needleSweepEqualsWhole();
    void propertyChangeRenewsBackdrop_data();
    void propertyChangeRenewsBackdrop();
    void paletteChangeRenewsBackdrop();
    void valueChangeCopiesOnlyChangedAreas();
};

void NeedleMeterTest::geometry() {
    const MeterGeometry g = MeterGeometry::forSize(189, 124);
    QCOMPARE(g.S, 156);
    QCOMPARE(g.D, 86);
    QCOMPARE(g.c, 35);
    QCOMPARE(QPoint(g.cx, g.cy), QPoint(94, 121));
    QCOMPARE(g.R, -105);
}

void NeedleMeterTest::points_data() {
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

void NeedleMeterTest::points() {
    QFETCH(double, degrees);
    QFETCH(double, factor);
    QFETCH(QPoint, point);
    QCOMPARE(MeterGeometry::forSize(189, 124).at(degrees, factor), point);
}

void NeedleMeterTest::needleEnds_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<QPoint>("beforeEnd");
    QTest::newRow("0") << 0 << QPoint(20, 47) << QPoint(21, 48);
    QTest::newRow("128") << 128 << QPoint(94, 16) << QPoint(94, 17);
    QTest::newRow("255") << 255 << QPoint(168, 47) << QPoint(167, 48);
}

void NeedleMeterTest::needleEnds() {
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

void NeedleMeterTest::parkedNeedleHidden() {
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

void NeedleMeterTest::ticksAndLabels() {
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

void NeedleMeterTest::singleLabelScale() {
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

void NeedleMeterTest::settersRepaintOnlyOnAcceptedChange() {
    NeedleMeter meter;
    meter.resize(189, 124);
    const int base = meter.paintCount();
    meter.setValue(0);
    meter.setScale(QStringLiteral("05"));
    meter.setMaximum(1);
    meter.setMinor(11);
    meter.setMinor(-1);
    meter.setCaption(QStringLiteral("Volt"));
    QCOMPARE(meter.paintCount(), base);
    QCOMPARE(meter.scale(), QStringLiteral("0;1;2;3;4;5"));
    QCOMPARE(meter.maximum(), 255);
    QCOMPARE(meter.minor(), 1);

    meter.setValue(7);
    QCOMPARE(meter.paintCount(), base + 1);
    meter.setMaximum(2);
    meter.setMinor(10);
    meter.setScale(QStringLiteral("0;;2"));
    meter.setFaceColour(clRed);
    QCOMPARE(meter.paintCount(), base + 5);
}

void NeedleMeterTest::layeredPictureEqualsWhole_data() {
    QTest::addColumn<int>("value");
    for (int v : {0, 128, 255, 512, -1000, 9999})
        QTest::newRow(qPrintable(QString::number(v))) << v;
}

// From a needle in mid-scale to the value and back: the old needle and number must vanish.
void NeedleMeterTest::layeredPictureEqualsWhole() {
    Canvas whole;
    QFETCH(int, value);
    NeedleMeter meter;
    setUpWindowMeter(meter);
    meter.setValue(37);
    COMPARE_WITH_WHOLE(meter, whole);
    meter.setValue(value);
    COMPARE_WITH_WHOLE(meter, whole);
    meter.setValue(37);
    COMPARE_WITH_WHOLE(meter, whole);
}

void NeedleMeterTest::needleSweepEqualsWhole_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("italicFamily"); // empty: the default font
    QTest::newRow("window meter") << QSize(189, 124) << QString();
    // Its italic 7 reaches beyond its advance: the number's old ink must still be cleared.
    QTest::newRow("italic number") << QSize(190, 145) << QStringLiteral("Liberation Serif");
    QTest::newRow("large") << QSize(420, 330) << QString();
    // Dial taller than the control: no panel, the needle runs to the bottom edge.
    QTest::newRow("wide and flat") << QSize(400, 60) << QString();
    QTest::newRow("narrow and tall") << QSize(31, 200) << QStringLiteral("Caladea");
}

// Needles at every kind of slope, numbers of every width, each after the one before.
void NeedleMeterTest::needleSweepEqualsWhole() {
    Canvas whole;
    QFETCH(QSize, size);
    QFETCH(QString, italicFamily);
    NeedleMeter meter;
    if (!italicFamily.isEmpty()) {
        QFont f(italicFamily);
        f.setItalic(true);
        f.setPixelSize(30);
        meter.setFont(f);
    }
    meter.resize(size);
    meter.setNeedleColour(clRed);
    // Up in small steps, more numbers than are kept; down again over numbers kept and not.
    for (int v = -400; v <= 900; v += 3) {
        meter.setValue(v);
        COMPARE_WITH_WHOLE(meter, whole);
    }
    for (int v = 899; v >= -400; v -= 5) {
        meter.setValue(v);
        COMPARE_WITH_WHOLE(meter, whole);
    }
    for (int v : {-1000000, 5, 99999, -7, 2147483647, 0})
        meter.setValue(v);
    COMPARE_WITH_WHOLE(meter, whole);
}

void NeedleMeterTest::propertyChangeRenewsBackdrop_data() {
    QTest::addColumn<MeterChange>("change");
    auto row = [](const char* name, MeterChange change) {
        QTest::newRow(name) << change;
    };
    row("BKColor", [](NeedleMeter& m) { m.setFaceColour(clYellow); });
    row("BBColor", [](NeedleMeter& m) { m.setPanelColour(clTeal); });
    row("NeedleColor", [](NeedleMeter& m) { m.setNeedleColour(clRed); });
    row("Scale", [](NeedleMeter& m) { m.setScale(QStringLiteral("0;;2")); });
    row("Minor", [](NeedleMeter& m) { m.setMinor(4); });
    row("Max", [](NeedleMeter& m) { m.setMaximum(1000); });
    row("Caption", [](NeedleMeter& m) { m.setCaption(QStringLiteral("Kanal A")); });
    // A hidden control gets its resize event when shown; the platform's paint stands in for it.
    row("size", [](NeedleMeter& m) {
        m.resize(230, 170);
        m.paint();
    });
    row("font", [](NeedleMeter& m) {
        QFont f = m.font();
        f.setPixelSize(16);
        f.setBold(true);
        m.setFont(f);
    });
}

// After each change the picture is the whole render, both at once and for the values after it;
// the change must show, or the row would prove nothing.
void NeedleMeterTest::propertyChangeRenewsBackdrop() {
    Canvas whole;
    QFETCH(MeterChange, change);
    NeedleMeter meter;
    setUpWindowMeter(meter);
    // Numbers shown before the change must not come back as they were drawn then.
    for (int v : {60, 61, 300, 200})
        meter.setValue(v);
    const QImage before = meter.image().copy();
    change(meter);
    QVERIFY(meter.image() != before);
    COMPARE_WITH_WHOLE(meter, whole);
    for (int v : {60, 61, 300}) {
        meter.setValue(v);
        COMPARE_WITH_WHOLE(meter, whole);
    }
}

void NeedleMeterTest::valueChangeCopiesOnlyChangedAreas() {
    Canvas whole;
    RecordingMeter meter;
    setUpWindowMeter(meter);
    meter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&meter));
    QTRY_VERIFY(!meter.painted.isEmpty());
    meter.painted = QRegion();

    meter.setValue(10);
    QTRY_VERIFY(!meter.painted.isEmpty());
    QVERIFY(meter.painted.contains(QPoint(21, 48)));  // old needle, value 0
    QVERIFY(meter.painted.contains(QPoint(31, 50)));  // new needle, value 10
    QVERIFY(meter.painted.contains(QPoint(94, 112))); // number
    // Scale end and caption side stay as they are on the screen.
    QVERIFY(!meter.painted.contains(QPoint(168, 47)));
    QVERIFY(!meter.painted.contains(QPoint(120, 70)));
    COMPARE_WITH_WHOLE(meter, whole);
    QCOMPARE(meter.grab().toImage().convertToFormat(QImage::Format_RGB32), meter.image());
}

// The system colours of dial, text and panel follow a new application palette at once.
void NeedleMeterTest::paletteChangeRenewsBackdrop() {
    Canvas whole;
    NeedleMeter meter;
    setUpWindowMeter(meter);
    meter.setValue(60);
    meter.setValue(200);
    const QImage before = meter.image().copy();
    const QPalette saved = QApplication::palette();
    const auto restore = qScopeGuard([&saved] { QApplication::setPalette(saved); });
    QPalette changed = saved;
    changed.setColor(QPalette::HighlightedText, Qt::darkGreen);
    changed.setColor(QPalette::Text, Qt::blue);
    changed.setColor(QPalette::Button, Qt::magenta);
    QApplication::setPalette(changed);
    QTRY_VERIFY(meter.image() != before);
    COMPARE_WITH_WHOLE(meter, whole);
    meter.setValue(60);
    COMPARE_WITH_WHOLE(meter, whole);
}

QTEST_MAIN(NeedleMeterTest)
#include "tst_needlemeter.moc"
