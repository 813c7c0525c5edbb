/*
 * Checks a chart widget by painting it off screen or in a window and comparing single pixels,
 * mapped coordinates and paint counts with values worked out by hand. Most tests build a chart
 * with fixed colours and ranges, let it paint, then read the finished image or draw into it with
 * DrawLine and DrawPoint. Painting fills the plot context that later mapping and drawing use, so a
 * chart has to be painted before values can be drawn. OnPainted tells the tests how often the
 * paint cycle ran. The expected pixels rest on the default margins of 60, 30, 30 and 50.
 */
#include "pixels.h"
#include "widgets/diagram.h"
#include "widgets/qtcolour.h"

#include <functional>
#include <limits>
#include <memory>
#include <QSignalSpy>
#include <QtTest>

using namespace wavelo::colours;
using namespace wavelo::widgets;

namespace {

// Filled by position in braces, so the order of the fields matters to each caller. A step of 0
// leaves the spacing to the chart: 0 to 5 with step 0 gives eleven grid lines, one per 0.5.
struct Ranges {
    double xmin, xmax, xdiv, ymin, ymax, ydiv;
};

// A chart set up as the main window sets up its three charts, painted once.
std::unique_ptr<TDefDiagram> mainWindowChart(QSize size, Ranges r, TDiaType type = ltXLINYLIN,
                                             TDiaMode mode = mdNormal) {
    auto d = std::make_unique<TDefDiagram>();
    d->resize(size);
    d->setColor(clNavy);
    d->setColorGrid(clSilver);
    d->setColorText(clSilver);
    d->setColorPoint(clYellow);
    d->setColorLine(clYellow);
    d->setDiaMode(mode);
    // Ranges before the type, so that a logarithmic type finds positive minima.
    d->setXmin(r.xmin);
    // The minima come first and the maxima after them. The minima used in these tests are 0, 1 or
    // 2, below the default maximum of 100, so the range is not reversed between the two calls.
    d->setXmax(r.xmax);
    d->setXdiv(r.xdiv);
    d->setYmin(r.ymin);
    d->setYmax(r.ymax);
    d->setYdiv(r.ydiv);
    d->setDiaType(type);
    // Setters for the line and point colours do not repaint, and the others do so only on a
    // change. This call makes the image match the final settings whichever of them took effect.
    d->Paint();
    return d;
}

// Walks the width and height of the first image, so the second must be at least as large. Colours
// are compared as pixel values.
int countDifferent(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

// Reports each matching pixel and does not merge neighbours, so a line two pixels wide gives two
// columns and fails a comparison with an exact list. It scans on to the right edge of the image,
// past the plot area.
QList<int> columnsOf(const QImage& img, int row, int from, QRgb value) {
    QList<int> cols;
    for (int x = from; x < img.width(); ++x)
        if (img.pixel(x, row) == value)
            cols << x;
    return cols;
}

// The end row is included, because the X axis itself lies on the bottom row of the plot, 354 in a
// chart 404 high. Starting at row 0 also catches a line that strays into the top margin.
QList<int> rowsOf(const QImage& img, int column, int to, QRgb value) {
    QList<int> rows;
    for (int y = 0; y <= to; ++y)
        if (img.pixel(column, y) == value)
            rows << y;
    return rows;
}

using Setter = std::function<void(TDefDiagram&)>;

} // namespace

// Lets a std::function travel through a QtTest data column. The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Setter)

class TestDiagram : public QObject {
    Q_OBJECT

private slots:
    void defaults();
    void plotRectangleFollowsSize_data();
    void plotRectangleFollowsSize();
    void gridLines_data();
    void gridLines();
    void captionPlacement();
    void drawLineLeavesEndPixel();
    void drawPointDrawsDiamond();
    void xorMarkerTwiceRestores();
    void sampleDrawsLineAndMarker();
    void settersRepaintOnlyOnChange_data();
    void settersRepaintOnlyOnChange();
    void rejectedRangesKeepEarlierOnes();
    void typeAboveEightDrawsNoAxes();
    void failingAxisStillFiresOnPainted();
    void tinyStepsDoNotHang_data();
    void tinyStepsDoNotHang();
    void eachChartMapsWithItsOwnRanges();
    void drawingWithoutRangesDrawsNothing();
    void unmappableValueThrowsAndDrawsNothing();
    void failingHandlerInPlatformPaintIsRaisedLater();
    void invalidateRepaintsAtNextPaintEvent();
    void showingAndResizingRunTheCycle();
};

void TestDiagram::defaults() {
    TDefDiagram d;
    QCOMPARE(d.size(), QSize(300, 200));
    QCOMPARE(d.Color(), clWindow);
    QCOMPARE(d.ColorText(), clBlack);
    QCOMPARE(d.ColorLine(), clGreen);
    QCOMPARE(d.ColorGrid(), clGray);
    QCOMPARE(d.GridWidth(), 1);
    QCOMPARE(d.ColorPoint(), clMaroon);
    QCOMPARE(d.Sample(), false);
    QCOMPARE(d.DiaMode(), mdNormal);
    QCOMPARE(d.DiaType(), ltXLINYLIN);
    QCOMPARE(d.MarginLeft(), 60);
    QCOMPARE(d.MarginRight(), 30);
    QCOMPARE(d.MarginTop(), 30);
    QCOMPARE(d.MarginBottom(), 50);
    QCOMPARE(d.MarkerShapes(), 2);
    QCOMPARE(d.MarkerSize(), 4);
    QCOMPARE(d.CaptionX(), QString("X-Achse"));
    QCOMPARE(d.CaptionY(), QString("Y-Achse"));
    QCOMPARE(d.Caption(), QString("Titel"));
    QCOMPARE(d.Xmin(), 0.0);
    QCOMPARE(d.Xmax(), 100.0);
    QCOMPARE(d.Xdiv(), 0.0);
    QCOMPARE(d.Ymin(), 0.0);
    QCOMPARE(d.Ymax(), 100.0);
    QCOMPARE(d.Ydiv(), 0.0);
    // The tables of a chart that has not been told of any ticks start out zeroed.
    QCOMPARE(d.DefX().TickCount, 0);
    QCOMPARE(d.DefY().ValueTable[17], 0);
    // QFont gives back the family that was asked for, not the one the system substitutes, so this
    // holds where that font is not installed. The size follows the application font.
    QCOMPARE(d.GetCanvas().font().family(), QString("ARIAL"));
    QCOMPARE(d.GetCanvas().font().pointSizeF(), QGuiApplication::font().pointSizeF());
}

// The plot area is the size less the margins: 414 - 60 - 30 = 324 and 404 - 30 - 50 = 324. The
// last row shows that nothing is clamped: 80 - 90 and 70 - 80 both give -10.
void TestDiagram::plotRectangleFollowsSize_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("plot");
    QTest::newRow("414x404") << QSize(414, 404) << QRect(60, 30, 324, 324);
    QTest::newRow("414x380") << QSize(414, 380) << QRect(60, 30, 324, 300);
    QTest::newRow("too small") << QSize(80, 70) << QRect(60, 30, -10, -10);
}

void TestDiagram::plotRectangleFollowsSize() {
    QFETCH(QSize, size);
    QFETCH(QRect, plot);
    TDefDiagram d;
    d.resize(size);
    // Attached after the resize so that it counts the explicit Paint alone. The signal is expected
    // even when the plot area has a negative size.
    QSignalSpy painted(&d, &TDefDiagram::OnPainted);
    d.Paint();
    QCOMPARE(painted.count(), 1);
    const PlotContext& c = d.plotContext();
    QCOMPARE(QRect(c.PlotLeft, c.PlotTop, c.PlotWidth, c.PlotHeight), plot);
    QCOMPARE(d.image().size(), size);
}

void TestDiagram::gridLines_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<double>>("ranges");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<QList<int>>("rows");

    // One line per 2 units at 324 / 30 = 10.8 pixels a unit: 2 lands on 81.6 and rounds to 82, 4
    // on 103.2 and rounds to 103. The last line is at 60 + 324 = 384, one column past the plot
    // width.
    const QList<int> cols30 = {60,  82,  103, 125, 146, 168, 190, 211,
                               233, 254, 276, 298, 319, 341, 362, 384};
    // Ten steps of 32.4 pixels measured up from row 354: 0.5 lands on 321.6, so 322, and 5 on row
    // 30.
    const QList<int> rows5 = {30, 62, 95, 127, 160, 192, 224, 257, 289, 322, 354};
    // Ten equal steps across 324 pixels, whatever the units. That is why 0 to 5 by 0.5, 0 to 10 by
    // 1 and 0 to 7 by 0.7 can share this list.
    const QList<int> cols10 = {60, 92, 125, 157, 190, 222, 254, 287, 319, 352, 384};
    QTest::newRow("TY 0..30 s / 0..5 V") << QSize(414, 404) << int(ltXLINYLIN) << int(mdNormal)
                                         << QList<double>{0, 30, 2, 0, 5, 0} << cols30 << rows5;
    QTest::newRow("XY 0..5 / 0..5")
        << QSize(414, 380) << int(ltXLINYLIN) << int(mdNormal) << QList<double>{0, 5, 0, 0, 5, 0}
        << cols10 << QList<int>{30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330};
    // A bit is 40.5 pixels high, so each odd value falls halfway between two rows and goes to the
    // even one: 1 gives 313.5 and row 314, 3 gives 232.5 and row 232. Rounding halves upwards
    // would break this row.
    QTest::newRow("bits 0..10 / 0..8")
        << QSize(414, 404) << int(ltXLINYLIN) << int(mdNormal) << QList<double>{0, 10, 0, 0, 8, 1}
        << cols10 << QList<int>{30, 70, 111, 152, 192, 232, 273, 314, 354};
    // 0.7 has no exact binary form, so the tenth step may land a hair beside 7. The expected
    // column 384 demands that the last line is drawn all the same.
    QTest::newRow("0..7 step 0.7 keeps 7") << QSize(414, 404) << int(ltXLINYLIN) << int(mdNormal)
                                           << QList<double>{0, 7, 0, 0, 5, 0} << cols10 << rows5;
    // Whole units are 64.8 pixels apart here. The scan still expects a grid-coloured pixel in row
    // 30, the top edge of the plot area.
    QTest::newRow("md05 drops the top line")
        << QSize(414, 404) << int(ltXLINYLIN) << int(md05) << QList<double>{0, 30, 2, 0, 5, 1}
        << cols30 << QList<int>{30, 95, 160, 224, 289, 354};
    // Three decades of 108 pixels each, so 10, 100 and 1000 fall on 168, 276 and 384. Within a
    // decade there is a line per multiple: 2 is at 60 + 108 * 0.301 = 92.5, which gives 93.
    QTest::newRow("X log 1..1000")
        << QSize(414, 404) << int(ltXLOGYLIN) << int(mdNormal) << QList<double>{1, 1000, 0, 1, 5, 1}
        << QList<int>{60,  93,  112, 125, 135, 144, 151, 158, 163, 168, 201, 220, 233, 243,
                      252, 259, 266, 271, 276, 309, 328, 341, 351, 360, 367, 374, 379, 384}
        << QList<int>{30, 111, 192, 273, 354};
    // The decades count from the minimum, not from powers of ten: lines stand at 2, 4, 6 up to 18,
    // then 20, 40 up to 200. A decade takes 162 pixels, so 20 is at 192 and 4 at 354 - 48.8, row
    // 305.
    QTest::newRow("Y log 2..200") << QSize(414, 404) << int(ltXLINYLOG) << int(mdNormal)
                                  << QList<double>{1, 31, 2, 2, 200, 0} << cols30
                                  << QList<int>{30,  37,  46,  55,  66,  79,  94,  115, 143, 192,
                                                199, 208, 217, 228, 241, 256, 277, 305, 354};
    // The border's right side is at 60 + 324 - 1 = 383, whereas the last line of a linear axis
    // falls on 384. The Y axis keeps its usual lines.
    QTest::newRow("X def: axis and border only")
        << QSize(414, 404) << int(ltXDEFYLIN) << int(mdNormal) << QList<double>{0, 30, 2, 0, 5, 0}
        << QList<int>{60, 383} << rows5;
    QTest::newRow("Y def: axis and border only")
        << QSize(414, 404) << int(ltXLINYDEF) << int(mdNormal) << QList<double>{0, 30, 2, 0, 5, 0}
        << cols30 << QList<int>{30, 354};
}

// Scans one row and one column inside the plot area that no grid line runs along: every
// grid-coloured pixel there belongs to a line across it.
void TestDiagram::gridLines() {
    QFETCH(QSize, size);
    QFETCH(int, type);
    QFETCH(int, mode);
    QFETCH(QList<double>, ranges);
    QFETCH(QList<int>, columns);
    QFETCH(QList<int>, rows);
    const auto d =
        mainWindowChart(size, {ranges[0], ranges[1], ranges[2], ranges[3], ranges[4], ranges[5]},
                        TDiaType(type), TDiaMode(mode));
    const PlotContext& c = d->plotContext();
    const int bottom = c.PlotTop + c.PlotHeight;
    // A row that carries a grid line would be grid-coloured along its whole length, so the search
    // moves on until it finds a free one. With the usual rows it stays at 31.
    int scanRow = c.PlotTop + 1;
    while (rows.contains(scanRow))
        ++scanRow;
    int scanColumn = c.PlotLeft + 1;
    while (columns.contains(scanColumn))
        ++scanColumn;
    const QImage img = d->image();
    const QRgb grid = rgbOf(clSilver);
    // Labels are drawn in the same silver as the grid. Starting at the left edge of the plot keeps
    // the Y labels out of the result, and ending the other scan at the bottom row keeps out the X
    // labels.
    QCOMPARE(columnsOf(img, scanRow, c.PlotLeft, grid), columns);
    QCOMPARE(rowsOf(img, scanColumn, bottom, grid), rows);
}

// Where the glyphs of the captions land: the X caption centred under the labels, the Y caption
// running upwards left of the labels, or in md05 upright above them.
void TestDiagram::captionPlacement() {
    for (const TDiaMode mode : {mdNormal, md05}) {
        const auto d = mainWindowChart({414, 404}, {0, 10, 0, 0, 8, 1}, ltXLINYLIN, mode);
        // Red sets the text apart from the silver grid. The caption setters do not repaint, so the
        // Paint below is needed before the captions show.
        d->setColorText(clRed);
        d->setCaptionX("Zeit in s");
        d->setCaptionY("Eingänge");
        d->Paint();
        // The font differs between systems, so the limits below are given in letter sizes instead
        // of fixed pixels.
        const int w = d->GetCanvas().textWidth("W");
        const int h = d->GetCanvas().textHeight("W");
        const QImage img = d->image();
        QRect xCaption;
        QRect yCaption;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                // Takes pure red alone. Softened edge pixels of a glyph are passed over, which is
                // one reason for the small tolerances below.
                if (img.pixel(x, y) != rgbOf(clRed))
                    continue;
                if (y >= 354 + 2 * h)
                    xCaption |= QRect(x, y, 1, 1);
                // Left of the one-digit Y labels, or above the plot area.
                else if ((mode == mdNormal && x < 60 - w - w) || (mode == md05 && y < 30))
                    yCaption |= QRect(x, y, 1, 1);
            }
        // The middle of the plot is 60 + 324 / 2 = 222. Had no red pixel been found, the empty
        // rectangle would have its centre near 0 and the check would fail too.
        QVERIFY(std::abs(xCaption.center().x() - 222) <= 1);
        QVERIFY(!yCaption.isEmpty());
        if (mode == mdNormal) {
            // Text that runs upwards is taller than it is wide. Its middle should be at 30 + 324 /
            // 2 = 192.
            QVERIFY(yCaption.height() > yCaption.width());
            QVERIFY(yCaption.right() < 60 - 2 * h);
            QVERIFY(std::abs(yCaption.center().y() - 192) <= 2);
        } else {
            QVERIFY(yCaption.width() > yCaption.height());
            QVERIFY(yCaption.right() < 60 - w);
            QVERIFY(yCaption.bottom() < 30);
        }
    }
}

// The line runs from (60, 354) to (384, 30), an exact diagonal of 324 steps. With the end pixel
// left out, 324 pixels change and the last one painted is (383, 31).
void TestDiagram::drawLineLeavesEndPixel() {
    const auto d = mainWindowChart({414, 404}, {0, 30, 2, 0, 5, 0});
    const QImage before = d->image().copy();
    d->DrawLine(0, 0, 30, 5);
    const QImage after = d->image();
    const QRgb line = rgbOf(clYellow);
    QCOMPARE(after.pixel(60, 354), line);
    QCOMPARE(after.pixel(383, 31), line);
    QCOMPARE(after.pixel(384, 30), before.pixel(384, 30));
    QCOMPARE(countDifferent(before, after), 324);
    QCOMPARE(d->GetCanvas().penColor(), clYellow);
    // The pen position still moves to the end pixel, so a segment that continues from there paints
    // it.
    QCOMPARE(d->GetCanvas().penPos(), QPoint(384, 30));
}

// The value (15, 2.5) maps to (222, 192), and marker size 4 puts the corners 4 pixels away. Four
// sides of 4 pixels make the 16 changed pixels. The centre keeps its grid line, since the diamond
// is not filled.
void TestDiagram::drawPointDrawsDiamond() {
    const auto d = mainWindowChart({414, 404}, {0, 30, 2, 0, 5, 0});
    d->setColorPoint(clRed);
    // A wider pen would thicken the outline and break the pixel count.
    d->GetCanvas().setPenWidth(1);
    const QImage before = d->image().copy();
    d->DrawPoint(15, 2.5);
    const QImage after = d->image();
    const QRgb red = rgbOf(clRed);
    for (const QPoint corner : {QPoint(222, 188), QPoint(226, 192), QPoint(222, 196),
                                QPoint(218, 192), QPoint(224, 190), QPoint(220, 194)})
        QCOMPARE(after.pixel(corner), red);
    QCOMPARE(after.pixel(222, 192), before.pixel(222, 192));
    QCOMPARE(countDifferent(before, after), 16);
    QCOMPARE(d->GetCanvas().penColor(), clRed);
}

void TestDiagram::xorMarkerTwiceRestores() {
    const auto d = mainWindowChart({414, 380}, {0, 5, 0, 0, 5, 0});
    Canvas& canvas = d->GetCanvas();
    canvas.setPenWidth(3);
    d->DrawLine(0.3, 0.2, 4.1, 3.9);
    canvas.setPenWidth(1);
    canvas.setPenMode(PenMode::Xor);
    const QImage before = d->image().copy();
    // The point maps to (222, 180), where two grid lines cross. The marker therefore lies over
    // both background and grid, and the second drawing has to bring both back.
    d->DrawPoint(2.5, 2.5);
    // Without this check a marker that drew nothing would pass the test.
    QVERIFY(d->image() != before);
    d->DrawPoint(2.5, 2.5);
    QCOMPARE(d->image(), before);
    // The control leaves the pen as its owner set it.
    QCOMPARE(canvas.penMode(), PenMode::Xor);
    QCOMPARE(canvas.penWidth(), 1);
}

void TestDiagram::sampleDrawsLineAndMarker() {
    TDefDiagram d;
    d.resize(414, 404);
    d.setColor(clWhite);
    d.setSample(true);
    // No Paint is called: switching the sample on has already repainted. The diamond's top and
    // right corners are 4 pixels from its centre, at (141, 269) and (145, 273).
    const QImage img = d.image();
    // Default ranges 0..100: the line from (10, 10) starts at (92, 322), the diamond sits at
    // (141, 273).
    QCOMPARE(img.pixel(92, 322), rgbOf(clGreen));
    QCOMPARE(img.pixel(141, 269), rgbOf(clMaroon));
    QCOMPARE(img.pixel(145, 273), rgbOf(clMaroon));
    QCOMPARE(d.GetCanvas().penColor(), clMaroon);
    QCOMPARE(d.GetCanvas().brushColor(), clWhite);
}

void TestDiagram::settersRepaintOnlyOnChange_data() {
    QTest::addColumn<Setter>("set");
    QTest::addColumn<int>("paints");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("Xmax same") << Setter([](TDefDiagram& d) { d.setXmax(100); }) << 0;
    QTest::newRow("Xmax new") << Setter([](TDefDiagram& d) { d.setXmax(30); }) << 1;
    // NaN is refused: no paint takes place and the old maximum stays. A plain comparison with the
    // old value would take NaN for a change, since NaN is unequal to everything.
    QTest::newRow("Xmax NaN") << Setter([nan](TDefDiagram& d) { d.setXmax(nan); }) << 0;
    // Negative zero equals zero, so it does not count as a new step.
    QTest::newRow("Xdiv -0") << Setter([](TDefDiagram& d) { d.setXdiv(-0.0); }) << 0;
    QTest::newRow("Xmin new") << Setter([](TDefDiagram& d) { d.setXmin(-5); }) << 1;
    QTest::newRow("Ymin new") << Setter([](TDefDiagram& d) { d.setYmin(1); }) << 1;
    QTest::newRow("Ymax new") << Setter([](TDefDiagram& d) { d.setYmax(5); }) << 1;
    QTest::newRow("Ydiv new") << Setter([](TDefDiagram& d) { d.setYdiv(1); }) << 1;
    QTest::newRow("Color same") << Setter([](TDefDiagram& d) { d.setColor(clWindow); }) << 0;
    QTest::newRow("Color new") << Setter([](TDefDiagram& d) { d.setColor(clNavy); }) << 1;
    QTest::newRow("ColorGrid new") << Setter([](TDefDiagram& d) { d.setColorGrid(clRed); }) << 1;
    QTest::newRow("ColorText new") << Setter([](TDefDiagram& d) { d.setColorText(clRed); }) << 1;
    QTest::newRow("Sample same") << Setter([](TDefDiagram& d) { d.setSample(false); }) << 0;
    QTest::newRow("Sample new") << Setter([](TDefDiagram& d) { d.setSample(true); }) << 1;
    QTest::newRow("DiaMode new") << Setter([](TDefDiagram& d) { d.setDiaMode(md05); }) << 1;
    QTest::newRow("DiaType new") << Setter([](TDefDiagram& d) { d.setDiaType(TDiaType(9)); }) << 1;
    // This setter and the four after it store their value without repainting. The image stays as
    // it was until the next paint or drawing call.
    QTest::newRow("ColorLine") << Setter([](TDefDiagram& d) { d.setColorLine(clRed); }) << 0;
    QTest::newRow("ColorPoint") << Setter([](TDefDiagram& d) { d.setColorPoint(clRed); }) << 0;
    QTest::newRow("CaptionX") << Setter([](TDefDiagram& d) { d.setCaptionX("t / s"); }) << 0;
    QTest::newRow("CaptionY") << Setter([](TDefDiagram& d) { d.setCaptionY("U / V"); }) << 0;
    QTest::newRow("Caption") << Setter([](TDefDiagram& d) { d.setCaption("Kurve"); }) << 0;
}

// A repainting setter has run the whole cycle, OnPainted included, when it returns.
void TestDiagram::settersRepaintOnlyOnChange() {
    QFETCH(Setter, set);
    QFETCH(int, paints);
    TDefDiagram d;
    d.resize(414, 404);
    // Gives the image to compare with. Without a first paint, the picture could differ for reasons
    // other than the setter.
    d.Paint();
    const QImage before = d.image().copy();
    QSignalSpy painted(&d, &TDefDiagram::OnPainted);
    TDefDiagram* sender = nullptr;
    connect(&d, &TDefDiagram::OnPainted, this, [&sender](TDefDiagram* s) { sender = s; });
    set(d);
    QCOMPARE(painted.count(), paints);
    if (paints > 0) {
        QCOMPARE(sender, &d);
        // A repaint alone is not enough: each setting in the table that repaints must also be
        // visible in the image.
        QVERIFY(d.image() != before);
    } else {
        QCOMPARE(d.image(), before);
    }
    QVERIFY(!std::isnan(d.Xmax()));
}

void TestDiagram::rejectedRangesKeepEarlierOnes() {
    const auto d = mainWindowChart({414, 404}, {0, 30, 2, 0, 5, 0});
    QSignalSpy painted(d.get(), &TDefDiagram::OnPainted);
    // Minimum and maximum are now both 0, an empty range that cannot be mapped. The paint still
    // runs and fires its signal, but the context keeps the range from the paint before.
    d->setXmax(0);
    QCOMPARE(painted.count(), 1);
    QCOMPARE(d->plotContext().ScaleXmax, 30.0);
    // No axes: the whole image is background.
    const QImage img = d->image();
    // These two points lie on the Y axis and the X axis of a normally drawn chart, so background
    // there means neither axis was drawn.
    QCOMPARE(img.pixel(60, 200), rgbOf(clNavy));
    QCOMPARE(img.pixel(200, 354), rgbOf(clNavy));
    // Mapping still uses 0 to 30, so the line takes the same path as before the rejected range.
    d->DrawLine(0, 0, 30, 5);
    QCOMPARE(d->image().pixel(60, 354), rgbOf(clYellow));
    QCOMPARE(d->image().pixel(383, 31), rgbOf(clYellow));
}

// The ranges still reach the context, but the values tried map to the left edge, 60, and the
// bottom edge, 354. The image has no captions either, just the background.
void TestDiagram::typeAboveEightDrawsNoAxes() {
    const auto d = mainWindowChart({414, 404}, {0, 30, 2, 0, 5, 0}, TDiaType(9));
    QCOMPARE(d->plotContext().ScaleXmax, 30.0);
    QCOMPARE(d->MapX(22), 60);
    QCOMPARE(d->MapY(4), 354);
    const QImage img = d->image();
    QImage navy(img.size(), img.format());
    navy.fill(toQColor(clNavy));
    QCOMPARE(img, navy);
}

// An infinite range end makes an infinite step whose second grid line has no pixel: the X axis
// stops after its first line, the Y axis is skipped, and the owner still gets its paint.
void TestDiagram::failingAxisStillFiresOnPainted() {
    const auto d = mainWindowChart({414, 404}, {0, 30, 0, 0, 5, 0});
    QSignalSpy painted(d.get(), &TDefDiagram::OnPainted);
    d->setXmax(std::numeric_limits<double>::infinity());
    QCOMPARE(painted.count(), 1);
    const QImage img = d->image();
    const QRgb grid = rgbOf(clSilver);
    // Row 200 lies between the rows 192 and 224 of the usual Y grid, and column 200 is away from
    // the Y axis. What the two scans find therefore comes from grid lines across them.
    QCOMPARE(columnsOf(img, 200, 60, grid), QList<int>{60});
    QCOMPARE(rowsOf(img, 200, 354, grid), QList<int>{});
}

void TestDiagram::tinyStepsDoNotHang_data() {
    QTest::addColumn<QList<double>>("ranges");
    // 30 / 1e-12 would be 3e13 grid lines, far too many to draw one by one.
    QTest::newRow("tiny step") << QList<double>{0, 30, 1e-12, 0, 5, 1e-300};
    // Near 1e20 neighbouring doubles are 16384 apart, so adding 1 gives the same number again. A
    // loop that waits for the sum to reach the maximum would never end.
    QTest::newRow("step lost in rounding") << QList<double>{1e20, 1e20 + 1e6, 1, 0, 5, 0};
}

void TestDiagram::tinyStepsDoNotHang() {
    QFETCH(QList<double>, ranges);
    TDefDiagram d;
    d.resize(414, 404);
    QSignalSpy painted(&d, &TDefDiagram::OnPainted);
    d.setXdiv(ranges[2]);
    d.setYdiv(ranges[5]);
    // The maximum goes first because a minimum of 1e20 would lie above the default maximum of 100.
    d.setXmax(ranges[1]);
    d.setXmin(ranges[0]);
    // Drops the paints made by the setters, so that the count covers the one call below.
    painted.clear();
    d.Paint();
    QCOMPARE(painted.count(), 1);
    // The step is kept as given. Protection against endless axes must not replace it with a
    // coarser one.
    QCOMPARE(d.plotContext().ScaleXstep, ranges[2]);
}

// Painting another chart in between must not change how the first one maps its values.
void TestDiagram::eachChartMapsWithItsOwnRanges() {
    const auto a = mainWindowChart({414, 404}, {0, 30, 2, 0, 5, 0});
    const auto b = mainWindowChart({414, 380}, {0, 5, 0, 0, 5, 0});
    // Drawn after the second chart has painted. Had the charts shared a context, the value 30
    // would be scaled by a range that ends at 5 and land far outside the plot.
    a->DrawLine(0, 0, 30, 5);
    QCOMPARE(a->GetCanvas().penPos(), QPoint(384, 30));
    QCOMPARE(a->MapX(15), 222);
    // 2.5 of 5 and 15 of 30 are both the middle of the X range, hence the same column. Value 0 is
    // at 30 + 300 = 330 because this chart is 24 pixels lower.
    QCOMPARE(b->MapX(2.5), 222);
    QCOMPARE(b->MapY(0), 330);
}

void TestDiagram::drawingWithoutRangesDrawsNothing() {
    TDefDiagram d;
    d.resize(100, 100);
    d.setColorLine(clRed);
    // Neither resizing a chart that is not shown nor setting the line colour runs a paint, so the
    // context is still empty.
    QCOMPARE(d.plotContext().ScaleXmax, 0.0);
    const QImage before = d.image().copy();
    d.DrawLine(0, 0, 50, 50);
    d.DrawPoint(10, 10);
    QCOMPARE(d.image(), before);
    // The pen takes the point colour even though no point was drawn. Drawing without ranges is
    // silent and does not throw.
    QCOMPARE(d.GetCanvas().penColor(), clMaroon);
}

void TestDiagram::unmappableValueThrowsAndDrawsNothing() {
    const auto d = mainWindowChart({414, 404}, {1, 1000, 0, 1, 5, 1}, ltXLOGYLIN);
    const QImage before = d->image().copy();
    // The start at 10 can be mapped, but the end at 0 has no logarithm. Both ends must be mapped
    // before the first pixel is set, or a part of the line would remain.
    QVERIFY_THROWS_EXCEPTION(MappingError, d->DrawLine(10, 1, 0, 2));
    QVERIFY_THROWS_EXCEPTION(MappingError, d->DrawPoint(-1, 2));
    QCOMPARE(d->image(), before);
    // The chart stays usable after the errors: 10 is one decade in, at column 168, and 1 is on the
    // bottom row.
    d->DrawLine(10, 1, 1000, 5);
    QCOMPARE(d->image().pixel(168, 354), rgbOf(clYellow));
}

// A handler that fails inside a paint the window system asked for must not unwind through Qt's
// painting; its failure comes back from the event loop instead, once.
void TestDiagram::failingHandlerInPlatformPaintIsRaisedLater() {
    TDefDiagram d;
    int calls = 0;
    connect(&d, &TDefDiagram::OnPainted, this, [&calls](TDefDiagram*) {
        // Throws on the first call alone, so the paints that come once the window is exposed go
        // through.
        if (++calls == 1)
            throw MappingError();
    });
    d.show();
    QCOMPARE(calls, 1);
    bool raised = false;
    try {
        // Delivers just the queued calls for this widget. The stored failure leaves through this
        // call with its type intact, where the caller can catch it.
        QCoreApplication::sendPostedEvents(&d, QEvent::MetaCall);
    } catch (const MappingError&) {
        raised = true;
    }
    QVERIFY(raised);
    QVERIFY(QTest::qWaitForWindowExposed(&d));
}

void TestDiagram::invalidateRepaintsAtNextPaintEvent() {
    TDefDiagram d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QSignalSpy painted(&d, &TDefDiagram::OnPainted);
    d.setColorLine(clRed);
    d.Invalidate();
    // Invalidate returns before painting, unlike the repainting setters, so nothing has been
    // counted yet.
    QCOMPARE(painted.count(), 0);
    QTRY_COMPARE(painted.count(), 1);
    // Gives a second paint the chance to arrive. One Invalidate must lead to exactly one cycle.
    QCoreApplication::processEvents();
    QCOMPARE(painted.count(), 1);
}

void TestDiagram::showingAndResizingRunTheCycle() {
    TDefDiagram d;
    QSignalSpy painted(&d, &TDefDiagram::OnPainted);
    d.show();
    // At least one, since showing a window may cause more than one paint. The number is stored so
    // that the resize can be counted apart from it.
    QVERIFY(painted.count() >= 1);
    const int afterShow = int(painted.count());
    d.resize(414, 404);
    // A visible widget handles its resize before the call returns, so the cycle has already run
    // here, once, and the context and image have the new size.
    QCOMPARE(painted.count(), afterShow + 1);
    QCOMPARE(d.plotContext().PlotWidth, 324);
    QCOMPARE(d.image().size(), QSize(414, 404));
}

QTEST_MAIN(TestDiagram)
#include "tst_diagram.moc"
