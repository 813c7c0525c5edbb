#include "widgets/consoleview.h"
#include "widgets/devicepixels.h"
#include "widgets/indicatorled.h"
#include "widgets/livelabel.h"
#include "widgets/needlemeter.h"
#include "widgets/qtcolour.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScreen>
#include <QtTest>

using namespace wavelo::widgets;
using namespace wavelo::colours;

class ScaledMetersTest : public QObject {
    Q_OBJECT
private slots:
    void consoleScreenMatchesAWholeRepaint_data();
    void consoleScreenMatchesAWholeRepaint();
    void consoleTextAtDeviceResolution_data();
    void consoleTextAtDeviceResolution();
    void meterLayeredPictureEqualsWhole_data();
    void meterLayeredPictureEqualsWhole();
    void meterPictureReachesTheScreen();
    void needleStepsByOneDevicePixel();
    void meterTextAtDeviceResolution_data();
    void meterTextAtDeviceResolution();
    void ledBoxesCoverTheirDevicePixels_data();
    void ledBoxesCoverTheirDevicePixels();
    void liveLabelLooksLikeALabel_data();
    void liveLabelLooksLikeALabel();
};

namespace {
// A window twice the control's size, the control in its top left corner: the offscreen screen
// hands over a window's top left device pixels, as many as the window has logical ones.
struct Shown {
    QWidget window;
    QWidget& control;
    explicit Shown(QWidget& shownControl) : control(shownControl) {
        control.setParent(&window);
        control.move(0, 0);
        window.resize(2 * control.size());
        window.show();
    }
    ~Shown() { control.setParent(nullptr); } // the control is the test's own
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;
    // The control's device pixels as the screen has them.
    QImage shot() {
        QImage all = window.screen()->grabWindow(window.winId()).toImage();
        all.setDevicePixelRatio(1);
        return all.copy(deviceRect(control.geometry(), control.devicePixelRatioF()))
            .convertToFormat(QImage::Format_RGB32);
    }
};
} // namespace

void ScaledMetersTest::consoleScreenMatchesAWholeRepaint_data() {
    QTest::addColumn<QString>("family");
    QTest::newRow("fixed pitch") << QStringLiteral("DejaVu Sans Mono");
    QTest::newRow("proportional") << QStringLiteral("DejaVu Sans");
}

// A refresh repaints only what differs from the lines before; at any scale what reaches the
// screen must equal a repaint of the whole view: no glyph left over, none cut.
void ScaledMetersTest::consoleScreenMatchesAWholeRepaint() {
    QFETCH(QString, family);
    ConsoleView view;
    view.setFrameShape(QFrame::NoFrame);
    view.setFont(QFont(family, 12));
    view.resize(600, 200);
    Shown shown(view);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    const auto stamp = [](int n) {
        return QStringLiteral("][17975239030%1;%2;0219;0000")
            .arg(n, 2, 10, QLatin1Char('0'))
            .arg(n * 37 % 256, 4, 10, QLatin1Char('0'));
    };
    for (int n = 0; n < 30; ++n) {
        view.setLines({stamp(n), stamp(n + 1), QStringLiteral("D")});
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(&view, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
    const QImage changed = shown.shot();
    view.viewport()->repaint();
    QCoreApplication::processEvents();
    QCOMPARE(changed, shown.shot());
}

void ScaledMetersTest::consoleTextAtDeviceResolution_data() {
    consoleScreenMatchesAWholeRepaint_data();
}

// The text is drawn from the font at the screen's resolution, not drawn at 100 % and enlarged:
// it equals a painter's rendering at device resolution. A fixed-pitch line is built from cells
// whose width is the font's advance in whole device pixels, so there each character is compared
// with the same rendering at its cell.
void ScaledMetersTest::consoleTextAtDeviceResolution() {
    QFETCH(QString, family);
    ConsoleView view;
    view.setFrameShape(QFrame::NoFrame);
    const QFont font(family, 12);
    view.setFont(font);
    view.resize(400, 100);
    Shown shown(view);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    const QString line = QStringLiteral("][1797523903072;0219;0000");
    view.setLines({line});
    QCoreApplication::sendPostedEvents(&view, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
    const qreal s = view.devicePixelRatioF();
    QCOMPARE(s, qApp->devicePixelRatio());
    const QImage screen = shown.shot();

    const QFontMetricsF metrics(font);
    const bool fixedPitch = family.endsWith(QStringLiteral("Mono"));
    const int margin = ConsoleView::TextMargin;
    const QRect band(0, deviceEdge(margin, s), deviceEdge(400, s),
                     deviceEdge(margin + QFontMetrics(font).lineSpacing(), s) -
                         deviceEdge(margin, s));
    QImage expected(screen.size(), QImage::Format_RGB32);
    expected.fill(view.palette().base().color());
    expected.setDevicePixelRatio(s);
    {
        QPainter painter(&expected);
        painter.setFont(font);
        painter.setPen(view.palette().text().color());
        if (fixedPitch) {
            const int cell = qRound(metrics.horizontalAdvance(QLatin1Char('0')) * s);
            const int baseline = band.top() + qRound(QFontMetrics(font).ascent() * s);
            for (int i = 0; i < line.size(); ++i)
                painter.drawText(QPointF((deviceEdge(margin, s) + i * cell) / s, baseline / s),
                                 QString(line[i]));
        } else {
            painter.drawText(QPoint(margin, margin + QFontMetrics(font).ascent()), line);
        }
    }
    expected.setDevicePixelRatio(1);
    QCOMPARE(screen.copy(band), expected.copy(band));
}

void ScaledMetersTest::meterLayeredPictureEqualsWhole_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("window meter") << QSize(189, 124);
    QTest::newRow("odd sizes") << QSize(203, 151);
    // Dial taller than the control: no panel, the needle runs to the bottom edge.
    QTest::newRow("wide and flat") << QSize(400, 60);
}

// The picture kept in layers (dial, numbers, needle pixels) equals a one-pass rendering at
// device resolution after every change, and covers the meter's device pixels.
void ScaledMetersTest::meterLayeredPictureEqualsWhole() {
    QFETCH(QSize, size);
    const qreal s = qApp->devicePixelRatio();
    NeedleMeter meter;
    meter.resize(size);
    meter.setNeedleColour(clRed);
    Canvas whole;
    const auto sameAsWhole = [&] {
        meter.renderWhole(whole);
        return meter.image() == whole.image();
    };
    meter.paint();
    QCOMPARE(meter.image().size(),
             QSize(deviceEdge(size.width(), s), deviceEdge(size.height(), s)));
    for (int v = -40; v <= 300; v += 7) {
        meter.setValue(v);
        QVERIFY2(sameAsWhole(), qPrintable(QStringLiteral("value %1").arg(v)));
    }
    meter.setPanelColour(clYellow);
    QVERIFY(sameAsWhole());
    meter.setCaption(QStringLiteral("Ampere"));
    meter.setValue(17);
    QVERIFY(sameAsWhole());
}

// What the screen shows is the picture, device pixel for device pixel, also after a value
// change that repaints only where the needle and the number changed.
void ScaledMetersTest::meterPictureReachesTheScreen() {
    NeedleMeter meter;
    meter.resize(189, 124);
    meter.setNeedleColour(clRed);
    Shown shown(meter);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    for (int v = 0; v < 256; v += 37) {
        meter.setValue(v);
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(&meter, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
    QCOMPARE(shown.shot(), meter.image());
}

// At 100 % a sloped needle moves a pixel sideways every few rows; at a higher scale it is drawn
// at device resolution, so it still moves one device pixel at a time, not a scaled-up pixel, and
// each row holds a run as wide as a pixel is in whole device pixels.
void ScaledMetersTest::needleStepsByOneDevicePixel() {
    const qreal s = qApp->devicePixelRatio();
    NeedleMeter meter;
    meter.resize(189, 124);
    meter.setNeedleColour(clRed);
    meter.setValue(100); // about 80 degrees: steep, with a step every few rows
    meter.paint();
    const QImage& image = meter.image();
    const QRgb red = qRgb(255, 0, 0);
    const MeterGeometry g = MeterGeometry::forSize(meter.width(), meter.height());
    std::vector<int> firstColumn;
    for (int y = 0; y < deviceEdge(g.D, s); ++y) {
        int first = -1;
        int count = 0;
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != red)
                continue;
            if (first < 0)
                first = x;
            ++count;
        }
        if (first < 0)
            continue;
        QCOMPARE(count, std::max(1, qRound(s)));
        firstColumn.push_back(first);
    }
    QVERIFY(firstColumn.size() > 20);
    int steps = 0;
    for (std::size_t i = 1; i < firstColumn.size(); ++i) {
        const int step = std::abs(firstColumn[i] - firstColumn[i - 1]);
        QVERIFY2(step <= 1, qPrintable(QStringLiteral("row %1 steps by %2").arg(i).arg(step)));
        steps += step;
    }
    QVERIFY(steps > 3);
}

void ScaledMetersTest::meterTextAtDeviceResolution_data() {
    QTest::addColumn<QString>("caption");
    QTest::newRow("slanted strokes") << QStringLiteral("V");
    QTest::newRow("round strokes") << QStringLiteral("8");
}

// The caption is drawn from the font at the screen's resolution: its ink equals a painter's
// rendering of the same glyph at device resolution, not an enlarged 100 % rendering. (One
// glyph: how a painter spreads a word's fractional advances is not the meter's to copy.)
void ScaledMetersTest::meterTextAtDeviceResolution() {
    QFETCH(QString, caption);
    const qreal s = qApp->devicePixelRatio();
    NeedleMeter meter;
    meter.resize(189, 124);
    meter.setFaceColour(clWhite);
    meter.setNeedleColour(clWhite); // only the caption's ink on the face
    meter.setCaption(caption);
    meter.paint();
    const QRgb face = qRgb(255, 255, 255);
    const MeterGeometry g = MeterGeometry::forSize(meter.width(), meter.height());
    // The caption stands centred at row D - 20, well inside the scale's arc.
    const QRect captionBox(deviceEdge(g.cx - 40, s), deviceEdge(g.D - 20, s), deviceEdge(80, s),
                           deviceEdge(20, s));
    const auto ink = [&](const QImage& image, const QRect& within) {
        QRect box;
        for (int y = within.top(); y <= within.bottom(); ++y)
            for (int x = within.left(); x <= within.right(); ++x)
                if (image.pixel(x, y) != face)
                    box |= QRect(x, y, 1, 1);
        return image.copy(box);
    };
    QImage direct(deviceEdge(200, s), deviceEdge(60, s), QImage::Format_RGB32);
    direct.fill(face);
    direct.setDevicePixelRatio(s);
    {
        QPainter painter(&direct);
        // The meter draws aliased text, as at 100 %.
        QFont font = meter.font();
        font.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(font);
        painter.setPen(toQColor(clWindowText));
        painter.drawText(QPointF(20 / s, 40 / s), meter.caption());
    }
    direct.setDevicePixelRatio(1);
    const QImage expected = ink(direct, direct.rect());
    QVERIFY(!expected.isNull());
    // The glyph drawn from the font at the device size and one drawn through the painter's
    // scaling are rasterised apart by a pixel here and there; an enlarged copy of the 100 %
    // glyph differs along every edge.
    const QImage shown = ink(meter.image(), captionBox);
    QCOMPARE(shown.size(), expected.size());
    int differ = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            differ += (shown.pixel(x, y) == face) != (expected.pixel(x, y) == face);
    QVERIFY2(differ * 20 <= shown.width() * shown.height(),
             qPrintable(QStringLiteral("%1 pixels differ").arg(differ)));
}

void ScaledMetersTest::ledBoxesCoverTheirDevicePixels_data() {
    QTest::addColumn<int>("shape");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("body"); // in the lamp's pixels
    QTest::newRow("wide") << int(IndicatorLed::WideRectangle) << QSize(13, 13)
                          << QRect(0, 3, 13, 6);
    QTest::newRow("tall") << int(IndicatorLed::TallRectangle) << QSize(13, 13)
                          << QRect(3, 0, 6, 13);
    QTest::newRow("wide, odd") << int(IndicatorLed::WideRectangle) << QSize(21, 11)
                               << QRect(0, 3, 21, 5);
}

// A lamp's frame is one pixel wide and its face fills the rest: at any scale each covers the
// device pixels of its pixels, no more and no less.
void ScaledMetersTest::ledBoxesCoverTheirDevicePixels() {
    QFETCH(int, shape);
    QFETCH(QSize, size);
    QFETCH(QRect, body);
    const qreal s = qApp->devicePixelRatio();
    IndicatorLed led;
    led.setShape(IndicatorLed::Shape(shape));
    led.setOnColour(clRed);
    led.setActive(true);
    led.resize(size);
    QImage image = led.grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1);
    QCOMPARE(image.size(), QSize(deviceEdge(size.width(), s), deviceEdge(size.height(), s)));
    const QRect outer = deviceRect(body, s);
    const QRect inner = deviceRect(body.adjusted(1, 1, -1, -1), s);
    const QRgb frame = qRgb(64, 64, 64);
    const QRgb face = qRgb(255, 0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb expected = inner.contains(x, y) ? face : outer.contains(x, y) ? frame : 0;
            const QRgb pixel = image.pixel(x, y);
            if (expected ? pixel != expected : pixel == frame || pixel == face)
                QFAIL(qPrintable(
                    QStringLiteral("device pixel %1,%2 is %3").arg(x).arg(y).arg(pixel, 8, 16)));
        }
    }
}

void ScaledMetersTest::liveLabelLooksLikeALabel_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pointSize");
    QTest::newRow("time of measurement") << QStringLiteral("17.12.2026 13:45:12.345") << 8;
    QTest::newRow("month named") << QStringLiteral("17 Dec 2026 14:07:38.556") << 8;
    QTest::newRow("read-out") << QStringLiteral("-005") << 18;
}

// The live label draws its glyphs itself; at any scale they are as sharp as a label's, pixel for
// pixel at device resolution.
void ScaledMetersTest::liveLabelLooksLikeALabel() {
    QFETCH(QString, text);
    QFETCH(int, pointSize);
    QLabel plain;
    LiveLabel live(QString{});
    for (QLabel* label : {&plain, static_cast<QLabel*>(&live)}) {
        label->setTextFormat(Qt::PlainText);
        label->setFont(QFont(QStringLiteral("DejaVu Sans"), pointSize));
        label->setFixedSize(220, 32);
        label->setText(text);
    }
    const QImage shown = live.grab().toImage();
    QCOMPARE(shown.size(), QSize(deviceEdge(220, live.devicePixelRatioF()),
                                 deviceEdge(32, live.devicePixelRatioF())));
    QCOMPARE(shown, plain.grab().toImage());
}

QTEST_MAIN(ScaledMetersTest)
#include "tst_scaled_meters.moc"
