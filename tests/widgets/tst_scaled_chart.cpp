#include "pixels.h"
#include "widgets/canvas.h"
#include "widgets/chartwidget.h"
#include "widgets/devicepixels.h"

#include <QtTest>

using namespace wavelo::colours;
using namespace wavelo::widgets;

// Runs once per screen scale (the factor comes from the environment of each run): the canvas and
// the chart draw at device pixels, by the one rounding rule from logical to device pixels.

namespace {

constexpr QRgb kWhite = 0xFFFFFFFFu;

qreal screenScale() {
    return qApp->devicePixelRatio();
}

int edge(int logical) {
    return deviceEdge(logical, screenScale());
}

QRect devicePixels(const QRect& logical) {
    return deviceRect(logical, screenScale());
}

// The device pixels of the image that are not white.
QRegion inkOf(const QImage& img) {
    QRegion ink;
    for (int y = 0; y < img.height(); ++y) {
        int x = 0;
        while (x < img.width()) {
            if (img.pixel(x, y) == kWhite) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < img.width() && img.pixel(x, y) != kWhite)
                ++x;
            ink += QRect(start, y, x - start, 1);
        }
    }
    return ink;
}

// The topmost inked device row of every device column in [from, to).
QList<int> topEdge(const QImage& img, int from, int to) {
    QList<int> rows;
    for (int x = from; x < to; ++x) {
        int y = 0;
        while (y < img.height() && img.pixel(x, y) == kWhite)
            ++y;
        rows << y;
    }
    return rows;
}

} // namespace

class TestScaledChart : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void imageIsMadeAtDeviceSize();
    void copyOfTheImageKeepsItsPixels();
    void axisLinesCoverTheirLogicalPixels_data();
    void axisLinesCoverTheirLogicalPixels();
    void boxesCoverTheirLogicalPixels();
    void closedShapesSetEachPixelOnce_data();
    void closedShapesSetEachPixelOnce();
    void slopedLineStepsByOneDevicePixel();
    void textIsSetAtDeviceResolution_data();
    void textIsSetAtDeviceResolution();
    void textMeasuresStayLogical();
    void chartShowsItsDevicePixels();
    void yCaptionKeepsItsGapToTheLabels();
};

void TestScaledChart::initTestCase() {
    qInfo("screen scale %g", screenScale());
    QVERIFY(screenScale() > 0);
}

void TestScaledChart::imageIsMadeAtDeviceSize() {
    Canvas canvas(QSize(301, 203), screenScale());
    QCOMPARE(canvas.size(), QSize(301, 203));
    QCOMPARE(canvas.image().size(), QSize(edge(301), edge(203)));
    QCOMPARE(canvas.image().devicePixelRatio(), screenScale());
    canvas.resize(QSize(40, 30));
    QCOMPARE(canvas.image().size(), QSize(edge(40), edge(30)));
}

// A copy taken before further drawing is what the image was then (the clipboard's picture and
// the tests compare such copies).
void TestScaledChart::copyOfTheImageKeepsItsPixels() {
    Canvas canvas(QSize(30, 30), screenScale());
    const QImage before = canvas.image();
    canvas.setBrushColor(clRed);
    canvas.fillRect(0, 0, 30, 30);
    canvas.textOut(2, 2, QStringLiteral("W"));
    QCOMPARE(countOf(before, kWhite), before.width() * before.height());
    QCOMPARE(countOf(canvas.image(), kWhite), 0);
}

void TestScaledChart::axisLinesCoverTheirLogicalPixels_data() {
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<int>("penWidth");
    QTest::addColumn<QRect>("logicalPixels");
    // Starts at every rounding phase of 1.25 and 1.5, both ways, thin and wide pens.
    for (int y : {20, 21, 22, 23}) {
        QTest::addRow("east at row %d", y)
            << QPoint(7, y) << QPoint(53, y) << 1 << QRect(7, y, 46, 1);
        QTest::addRow("west at row %d", y)
            << QPoint(53, y) << QPoint(7, y) << 1 << QRect(8, y, 46, 1);
        QTest::addRow("south at column %d", y)
            << QPoint(y, 5) << QPoint(y, 41) << 1 << QRect(y, 5, 1, 36);
        QTest::addRow("north at column %d", y)
            << QPoint(y, 41) << QPoint(y, 5) << 1 << QRect(y, 6, 1, 36);
        QTest::addRow("east at row %d, pen 3", y)
            << QPoint(7, y) << QPoint(53, y) << 3 << QRect(7, y - 1, 46, 3);
        QTest::addRow("north at column %d, pen 2", y)
            << QPoint(y, 41) << QPoint(y, 5) << 2 << QRect(y, 6, 2, 36);
    }
}

// A grid line is exactly as wide and as long as its logical pixels, its end pixel left unset.
void TestScaledChart::axisLinesCoverTheirLogicalPixels() {
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(int, penWidth);
    QFETCH(QRect, logicalPixels);
    Canvas canvas(QSize(60, 60), screenScale());
    canvas.setPenWidth(penWidth);
    canvas.moveTo(from.x(), from.y());
    canvas.lineTo(to.x(), to.y());
    QCOMPARE(inkOf(canvas.image()), QRegion(devicePixels(logicalPixels)));
}

void TestScaledChart::boxesCoverTheirLogicalPixels() {
    Canvas canvas(QSize(40, 40), screenScale());
    canvas.setBrushColor(clBlue);
    canvas.fillRect(3, 5, 17, 11);
    QCOMPARE(inkOf(canvas.image()), QRegion(devicePixels(QRect(3, 5, 14, 6))));

    Canvas framed(QSize(40, 40), screenScale());
    framed.setPenColor(clRed);
    framed.setBrushColor(clBlue);
    framed.rectangle(5, 6, 21, 13);
    const QImage img = framed.image();
    const QRegion outline =
        QRegion(devicePixels(QRect(5, 6, 16, 7))) - QRegion(devicePixels(QRect(6, 7, 14, 5)));
    int outlinePixels = 0;
    for (const QRect& r : outline) {
        outlinePixels += r.width() * r.height();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                QCOMPARE(img.pixel(x, y), rgbOf(clRed));
    }
    QCOMPARE(countOf(img, rgbOf(clRed)), outlinePixels);
    QCOMPARE(countOf(img, rgbOf(clBlue)),
             devicePixels(QRect(6, 7, 14, 5)).width() * devicePixels(QRect(6, 7, 14, 5)).height());
}

void TestScaledChart::closedShapesSetEachPixelOnce_data() {
    QTest::addColumn<QList<QPoint>>("corners");
    QTest::addColumn<bool>("everyPixelOnce");
    // Sides along the axes and diagonals keep to their logical pixels' device pixels, so their
    // shapes set each device pixel once; other slopes may share a device pixel at a corner.
    QTest::newRow("square") << QList<QPoint>{{5, 6}, {30, 6}, {30, 27}, {5, 27}} << true;
    QTest::newRow("diamond") << QList<QPoint>{{20, 16}, {24, 20}, {20, 24}, {16, 20}} << true;
    QTest::newRow("marker diamond") << QList<QPoint>{{20, 5}, {29, 14}, {20, 23}, {11, 14}} << true;
    QTest::newRow("octagon") << QList<QPoint>{{10, 6},  {20, 6},  {26, 12}, {26, 22},
                                              {20, 28}, {10, 28}, {4, 22},  {4, 12}}
                             << true;
    QTest::newRow("triangle") << QList<QPoint>{{20, 8}, {28, 24}, {12, 24}} << false;
}

// Drawn once under exclusive-or, a closed shape looks as it does drawn by copying: no device
// pixel was set twice (that would cancel out). Drawn twice, any shape is gone without a trace.
void TestScaledChart::closedShapesSetEachPixelOnce() {
    QFETCH(QList<QPoint>, corners);
    QFETCH(bool, everyPixelOnce);
    const auto drawShape = [&](Canvas& canvas) {
        canvas.setPenColor(clYellow);
        for (qsizetype i = 0; i < corners.size(); ++i)
            canvas.polyline(corners[i], corners[(i + 1) % corners.size()]);
    };
    Canvas copied(QSize(40, 40), screenScale());
    copied.setBrushColor(clBlack);
    copied.fillRect(0, 0, 40, 40);
    drawShape(copied);

    Canvas xored(QSize(40, 40), screenScale());
    xored.setBrushColor(clBlack);
    xored.fillRect(0, 0, 40, 40);
    const QImage before = xored.snapshot();
    xored.setPenMode(PenMode::Xor);
    drawShape(xored);
    if (everyPixelOnce || screenScale() == 1.0)
        QCOMPARE(xored.snapshot(), copied.snapshot());
    drawShape(xored);
    QCOMPARE(xored.snapshot(), before);
}

// At a scale above 1 a sloped line is rasterised between device pixels: its edge climbs one
// device row at a time, where an enlarged logical line would climb in steps of whole logical
// pixels.
void TestScaledChart::slopedLineStepsByOneDevicePixel() {
    Canvas canvas(QSize(80, 60), screenScale());
    canvas.moveTo(10, 50);
    canvas.lineTo(70, 20);
    const QImage img = canvas.image();
    const QRegion ink = inkOf(img);
    QCOMPARE(ink.boundingRect().left(), edge(10));
    QCOMPARE(ink.boundingRect().right(), edge(70) - 1);
    QCOMPARE(ink.boundingRect().bottom(), edge(51) - 1);
    const QList<int> top = topEdge(img, edge(10), edge(70));
    int climbs = 0;
    for (qsizetype i = 1; i < top.size(); ++i) {
        QVERIFY2(top[i - 1] - top[i] == 0 || top[i - 1] - top[i] == 1,
                 qPrintable(QString("column %1").arg(edge(10) + i)));
        climbs += top[i - 1] - top[i];
    }
    // From the device row of logical row 50 to that of logical row 21: every row is climbed.
    QCOMPARE(climbs, top.first() - top.last());
    QVERIFY(climbs >= edge(50) - edge(21) - 1);
}

void TestScaledChart::textIsSetAtDeviceResolution_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("label") << QStringLiteral("-12.5") << QPoint(13, 17);
    QTest::newRow("caption") << QStringLiteral("Spannung / V") << QPoint(10, 21);
}

// The canvas's text is the font at its size times the scale, set on the device pixels at the
// mapped reference point: the same pixels as a painter drawing there directly.
void TestScaledChart::textIsSetAtDeviceResolution() {
    QFETCH(QString, text);
    QFETCH(QPoint, at);
    const qreal s = screenScale();
    Canvas canvas(QSize(160, 60), s);
    QFont font = canvas.font();
    font.setPointSizeF(11);
    canvas.setFont(font);
    canvas.setBrushColor(clYellow);
    canvas.setFontColor(clBlack);
    canvas.setTextAnchor(TextAnchor::LeftTop);
    canvas.textOut(at.x(), at.y(), text);

    QImage direct(canvas.image().size(), QImage::Format_RGB32);
    direct.fill(Qt::white);
    {
        QFont deviceFont = canvas.font();
        deviceFont.setPointSizeF(11 * s);
        const QFontMetrics metrics(deviceFont, &direct);
        QPainter painter(&direct);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setFont(deviceFont);
        const QRect box(edge(at.x()), edge(at.y()), metrics.horizontalAdvance(text),
                        metrics.height());
        painter.fillRect(box, toQColor(clYellow));
        painter.setPen(Qt::black);
        painter.drawText(QPoint(box.left(), box.top() + metrics.ascent()), text);
    }
    QImage drawn = canvas.snapshot();
    drawn.setDevicePixelRatio(1);
    QCOMPARE(drawn, direct);
    QVERIFY(countOf(drawn, 0xFF000000u) > 0);
}

// Layouts measure texts in logical pixels, so a chart's layout is the same at every scale.
void TestScaledChart::textMeasuresStayLogical() {
    Canvas scaled(QSize(50, 50), screenScale());
    Canvas plain(QSize(50, 50), 1.0);
    QFont font = plain.font();
    font.setFamily(QStringLiteral("ARIAL"));
    scaled.setFont(font);
    plain.setFont(font);
    for (const QString& text :
         {QStringLiteral("W"), QStringLiteral("0.001"), QStringLiteral("Zeit / s")}) {
        QCOMPARE(scaled.textWidth(text), plain.textWidth(text));
        QCOMPARE(scaled.textHeight(text), plain.textHeight(text));
    }
}

// The shown chart paints at its screen's ratio, and the screen gets exactly its device pixels.
void TestScaledChart::chartShowsItsDevicePixels() {
    ChartWidget chart;
    chart.resize(401, 303);
    chart.setColour(clNavy);
    chart.setGridColour(clSilver);
    chart.setLineColour(clYellow);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    QTRY_COMPARE(chart.image().devicePixelRatio(), chart.devicePixelRatioF());
    QCOMPARE(chart.image().size(), QSize(edge(401), edge(303)));

    // The bottom axis: the device rows of its logical row, across the plot.
    const PlotContext& plot = chart.plotContext();
    const int bottom = plot.PlotTop + plot.PlotHeight;
    const QImage& img = chart.image();
    for (int y = edge(bottom - 1); y < edge(bottom + 2); ++y) {
        const bool axisRow = y >= edge(bottom) && y < edge(bottom + 1);
        const QRgb expected = axisRow ? rgbOf(clSilver) : rgbOf(clNavy);
        for (int x = edge(plot.PlotLeft + 1); x < edge(plot.PlotLeft + 9); ++x)
            QCOMPARE(img.pixel(x, y), expected);
    }

    chart.drawLine(10, 10, 90, 60);
    QImage shown = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
    shown.setDevicePixelRatio(img.devicePixelRatio());
    QCOMPARE(shown, chart.image());
}

// The rotated y caption and the widest labels keep the gap they have at 100 %, in logical
// pixels: a text set at device resolution is not exactly the scale times its logical measure.
void TestScaledChart::yCaptionKeepsItsGapToTheLabels() {
    ChartWidget chart;
    chart.resize(600, 400);
    chart.setColour(clWhite);
    chart.setGridColour(clSilver);
    chart.setTextColour(clBlack);
    chart.setYCaption(QStringLiteral("U in V"));
    chart.setYMax(5);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    QTRY_COMPARE(chart.image().devicePixelRatio(), chart.devicePixelRatioF());
    const QImage& img = chart.image();
    // Columns left of the plot with ink of the text colour: the caption's, a gap, the labels'.
    QList<bool> inked;
    for (int x = 0; x < edge(chart.plotContext().PlotLeft); ++x) {
        bool ink = false;
        for (int y = 0; y < img.height() && !ink; ++y)
            ink = img.pixel(x, y) != rgbOf(clWhite);
        inked << ink;
    }
    const int first = int(inked.indexOf(true));
    const int last = int(inked.lastIndexOf(true));
    QVERIFY(first >= 0);
    int gap = 0;
    for (int x = first, run = 0; x <= last; ++x) {
        run = inked[x] ? 0 : run + 1;
        gap = std::max(gap, run);
    }
    QVERIFY2(gap >= int(4 * screenScale()), qPrintable(QString::number(gap)));
}

QTEST_MAIN(TestScaledChart)
#include "tst_scaled_chart.moc"
