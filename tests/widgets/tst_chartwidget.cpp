/*
 * Drives a chart widget through its public calls and judges it by the pixels it leaves in its
 * image, by its plot context and by its painted signal. Most tests get a painted chart from one
 * helper, copy its image, draw or change something, and compare single pixels or whole images. The
 * expected pixels follow from the margins: a 414 by 404 chart has a plot area from (60, 30) to
 * (384, 354), 324 pixels each way, and values map linearly or logarithmically into it.
 * Table-driven tests take their rows from the matching _data slot.
 */
#include "pixels.h"
#include "widgets/chartwidget.h"
#include "widgets/qtcolour.h"

#include <functional>
#include <limits>
#include <memory>
#include <QSignalSpy>
#include <QtTest>

using namespace wavelo::colours;
using namespace wavelo::widgets;

namespace {

struct Ranges {
    double xmin, xmax, xdiv, ymin, ymax, ydiv;
};

// A chart set up as the main window sets up its three charts, painted once.
std::unique_ptr<ChartWidget> mainWindowChart(QSize size, Ranges r, AxisScales type = XLinYLin,
                                             YLabelMode mode = OnGridLines) {
    auto d = std::make_unique<ChartWidget>();
    d->resize(size);
    d->setColour(clNavy);
    d->setGridColour(clSilver);
    d->setTextColour(clSilver);
    d->setPointColour(clYellow);
    d->setLineColour(clYellow);
    d->setYLabelMode(mode);
    // Ranges before the type, so that a logarithmic type finds positive minima.
    d->setXMin(r.xmin);
    d->setXMax(r.xmax);
    d->setXDiv(r.xdiv);
    d->setYMin(r.ymin);
    d->setYMax(r.ymax);
    d->setYDiv(r.ydiv);
    d->setAxisScales(type);
    // Some setters above do not repaint, and the others do so only for a changed value, so this
    // call is what guarantees an image that reflects all of them.
    d->paint();
    return d;
}

// Counts over the size of a, so b must be at least as large. Callers pass two images of the same
// chart at an unchanged size.
int countDifferent(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

// Returns the matching columns in ascending order, so the result can be compared directly with a
// sorted list. Starting at the given column keeps label text to the left of it out of the scan.
QList<int> columnsOf(const QImage& img, int row, int from, QRgb value) {
    QList<int> cols;
    for (int x = from; x < img.width(); ++x)
        if (img.pixel(x, row) == value)
            cols << x;
    return cols;
}

// The last row is inclusive here: the X axis lies on the bottom row of the plot area and has to be
// found too.
QList<int> rowsOf(const QImage& img, int column, int to, QRgb value) {
    QList<int> rows;
    for (int y = 0; y <= to; ++y)
        if (img.pixel(column, y) == value)
            rows << y;
    return rows;
}

using Setter = std::function<void(ChartWidget&)>;

} // namespace

// Lets a Setter travel through a test data column and QFETCH. The macro specialises a Qt template,
// so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Setter)

class ChartWidgetTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order they are declared. A slot ending in _data is not
    // a test itself: it fills the table for the slot of the same name, which then runs once per
    // row.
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

void ChartWidgetTest::defaults() {
    ChartWidget d;
    QCOMPARE(d.size(), QSize(300, 200));
    QCOMPARE(d.colour(), clWindow);
    QCOMPARE(d.textColour(), clBlack);
    QCOMPARE(d.lineColour(), clGreen);
    QCOMPARE(d.gridColour(), clGray);
    QCOMPARE(d.gridWidth(), 1);
    QCOMPARE(d.pointColour(), clMaroon);
    QCOMPARE(d.sample(), false);
    QCOMPARE(d.yLabelMode(), OnGridLines);
    QCOMPARE(d.axisScales(), XLinYLin);
    QCOMPARE(d.marginLeft(), 60);
    QCOMPARE(d.marginRight(), 30);
    QCOMPARE(d.marginTop(), 30);
    QCOMPARE(d.marginBottom(), 50);
    QCOMPARE(d.markerShapes(), 2);
    QCOMPARE(d.markerSize(), 4);
    QCOMPARE(d.xCaption(), QString("X-Achse"));
    QCOMPARE(d.yCaption(), QString("Y-Achse"));
    QCOMPARE(d.caption(), QString("Titel"));
    QCOMPARE(d.xMin(), 0.0);
    QCOMPARE(d.xMax(), 100.0);
    // Zero is the automatic step, so a new chart picks its own grid spacing.
    QCOMPARE(d.xDiv(), 0.0);
    QCOMPARE(d.yMin(), 0.0);
    QCOMPARE(d.yMax(), 100.0);
    QCOMPARE(d.yDiv(), 0.0);
    QCOMPARE(d.xTable().TickCount, 0);
    // One element from inside the table stands in for the check that a new chart starts with
    // zeroed tables.
    QCOMPARE(d.yTable().ValueTable[17], 0);
    QCOMPARE(d.canvas().font().family(), QString("ARIAL"));
    QCOMPARE(d.canvas().font().pointSizeF(), QGuiApplication::font().pointSizeF());
}

void ChartWidgetTest::plotRectangleFollowsSize_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("plot");
    QTest::newRow("414x404") << QSize(414, 404) << QRect(60, 30, 324, 324);
    QTest::newRow("414x380") << QSize(414, 380) << QRect(60, 30, 324, 300);
    // The margins take 90 pixels across and 80 down, so 80 by 70 leaves -10 both ways. The size is
    // expected to go negative, not to be clamped to zero.
    QTest::newRow("too small") << QSize(80, 70) << QRect(60, 30, -10, -10);
}

void ChartWidgetTest::plotRectangleFollowsSize() {
    QFETCH(QSize, size);
    QFETCH(QRect, plot);
    ChartWidget d;
    d.resize(size);
    // The chart is not shown, so the resize before this does not paint, and the one signal counted
    // comes from the explicit paint.
    QSignalSpy painted(&d, &ChartWidget::painted);
    d.paint();
    QCOMPARE(painted.count(), 1);
    const PlotContext& c = d.plotContext();
    QCOMPARE(QRect(c.PlotLeft, c.PlotTop, c.PlotWidth, c.PlotHeight), plot);
    QCOMPARE(d.image().size(), size);
}

void ChartWidgetTest::gridLines_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<double>>("ranges");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<QList<int>>("rows");

    // Step 2 in 0..30 is 21.6 pixels: 60, 81.6, 103.2 and 124.8 round to 60, 82, 103 and 125. The
    // positions are rounded from the exact value each time, so the error does not add up over the
    // 15 steps.
    const QList<int> cols30 = {60,  82,  103, 125, 146, 168, 190, 211,
                               233, 254, 276, 298, 319, 341, 362, 384};
    // Step 0.5 in 0..5 is 32.4 pixels, counted upwards from row 354: 321.6 gives 322 and 289.2
    // gives 289. The list itself runs from top to bottom, as the scan finds the rows.
    const QList<int> rows5 = {30, 62, 95, 127, 160, 192, 224, 257, 289, 322, 354};
    const QList<int> cols10 = {60, 92, 125, 157, 190, 222, 254, 287, 319, 352, 384};
    QTest::newRow("TY 0..30 s / 0..5 V") << QSize(414, 404) << int(XLinYLin) << int(OnGridLines)
                                         << QList<double>{0, 30, 2, 0, 5, 0} << cols30 << rows5;
    QTest::newRow("XY 0..5 / 0..5")
        << QSize(414, 380) << int(XLinYLin) << int(OnGridLines) << QList<double>{0, 5, 0, 0, 5, 0}
        << cols10 << QList<int>{30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330};
    // Step 1 in 0..8 is 40.5 pixels, so every second line falls on a half. The expected rows round
    // halves to the even number: 313.5 becomes 314, 232.5 becomes 232, 151.5 becomes 152 and 70.5
    // becomes 70. Rounding halves always up or always down would fail here.
    QTest::newRow("bits 0..10 / 0..8")
        << QSize(414, 404) << int(XLinYLin) << int(OnGridLines) << QList<double>{0, 10, 0, 0, 8, 1}
        << cols10 << QList<int>{30, 70, 111, 152, 192, 232, 273, 314, 354};
    // 0.7 has no exact binary form, so ten steps need not add up to exactly 7. The last line, at
    // column 384, must appear all the same.
    QTest::newRow("0..7 step 0.7 keeps 7") << QSize(414, 404) << int(XLinYLin) << int(OnGridLines)
                                           << QList<double>{0, 7, 0, 0, 5, 0} << cols10 << rows5;
    QTest::newRow("md05 drops the top line")
        << QSize(414, 404) << int(XLinYLin) << int(BetweenGridLines)
        << QList<double>{0, 30, 2, 0, 5, 1} << cols30 << QList<int>{30, 95, 160, 224, 289, 354};
    // Three decades share 324 pixels, 108 each, so 1, 10, 100 and 1000 fall on 60, 168, 276 and
    // 384. Between them come the multiples 2 to 9: 2 lies 32.5 pixels into its decade, at column
    // 93. That makes 28 columns.
    QTest::newRow("X log 1..1000")
        << QSize(414, 404) << int(XLogYLin) << int(OnGridLines)
        << QList<double>{1, 1000, 0, 1, 5, 1}
        << QList<int>{60,  93,  112, 125, 135, 144, 151, 158, 163, 168, 201, 220, 233, 243,
                      252, 259, 266, 271, 276, 309, 328, 341, 351, 360, 367, 374, 379, 384}
        << QList<int>{30, 111, 192, 273, 354};
    // The logarithmic lines are multiples of the minimum, not of a power of ten: 2, 4, 6 up to 20,
    // then 40, 60 up to 200. A decade is 162 pixels, so 20 falls on row 192, and 4 lies 48.8
    // pixels above the bottom, on row 305. There is no line for 3.
    QTest::newRow("Y log 2..200") << QSize(414, 404) << int(XLinYLog) << int(OnGridLines)
                                  << QList<double>{1, 31, 2, 2, 200, 0} << cols30
                                  << QList<int>{30,  37,  46,  55,  66,  79,  94,  115, 143, 192,
                                                199, 208, 217, 228, 241, 256, 277, 305, 354};
    // With a table scale on X no inner columns are expected. The right-hand column is 383 here,
    // one less than the 384 at which a linear grid line for the range end falls.
    QTest::newRow("X def: axis and border only")
        << QSize(414, 404) << int(XTableYLin) << int(OnGridLines)
        << QList<double>{0, 30, 2, 0, 5, 0} << QList<int>{60, 383} << rows5;
    QTest::newRow("Y def: axis and border only")
        << QSize(414, 404) << int(XLinYTable) << int(OnGridLines)
        << QList<double>{0, 30, 2, 0, 5, 0} << cols30 << QList<int>{30, 354};
}

// Scans one row and one column inside the plot area that no grid line runs along: every
// grid-coloured pixel there belongs to a line across it.
void ChartWidgetTest::gridLines() {
    QFETCH(QSize, size);
    QFETCH(int, type);
    QFETCH(int, mode);
    QFETCH(QList<double>, ranges);
    QFETCH(QList<int>, columns);
    QFETCH(QList<int>, rows);
    const auto d =
        mainWindowChart(size, {ranges[0], ranges[1], ranges[2], ranges[3], ranges[4], ranges[5]},
                        AxisScales(type), YLabelMode(mode));
    const PlotContext& c = d->plotContext();
    const int bottom = c.PlotTop + c.PlotHeight;
    // Row 31 is the first candidate. A scan along a grid line would match in every column, so the
    // loop moves on past the expected rows, and the one for the column does the same.
    int scanRow = c.PlotTop + 1;
    while (rows.contains(scanRow))
        ++scanRow;
    int scanColumn = c.PlotLeft + 1;
    while (columns.contains(scanColumn))
        ++scanColumn;
    const QImage img = d->image();
    // The helper paints text in the same silver as the grid. The scans therefore start at the left
    // edge of the plot area and end at its bottom row, which leaves the labels beyond them out.
    const QRgb grid = rgbOf(clSilver);
    QCOMPARE(columnsOf(img, scanRow, c.PlotLeft, grid), columns);
    QCOMPARE(rowsOf(img, scanColumn, bottom, grid), rows);
}

// Where the glyphs of the captions land: the X caption centred under the labels, the Y caption
// running upwards left of the labels, or in BetweenGridLines upright above them.
void ChartWidgetTest::captionPlacement() {
    for (const YLabelMode mode : {OnGridLines, BetweenGridLines}) {
        const auto d = mainWindowChart({414, 404}, {0, 10, 0, 0, 8, 1}, XLinYLin, mode);
        // Red occurs nowhere else in this chart, so a red pixel belongs to a text. The tick labels
        // turn red as well and have to be told apart from the captions by position.
        d->setTextColour(clRed);
        d->setXCaption("Zeit in s");
        d->setYCaption("Eingänge");
        // Caption setters do not repaint, so without this call the image would still show the
        // earlier captions.
        d->paint();
        // The limits below are given in units of the canvas font, so they follow whatever font
        // size the platform supplies.
        const int w = d->canvas().textWidth("W");
        const int h = d->canvas().textHeight("W");
        const QImage img = d->image();
        // Both start as null rectangles. Uniting a null rectangle with a pixel gives just that
        // pixel, so each grows into the bounding box of the glyph pixels found.
        QRect xCaption;
        QRect yCaption;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                if (img.pixel(x, y) != rgbOf(clRed))
                    continue;
                // Two text heights below the bottom axis at row 354 is past the row of X labels,
                // so what is red from there on is the X caption.
                if (y >= 354 + 2 * h)
                    xCaption |= QRect(x, y, 1, 1);
                // Left of the one-digit Y labels, or above the plot area.
                else if ((mode == OnGridLines && x < 60 - w - w) ||
                         (mode == BetweenGridLines && y < 30))
                    yCaption |= QRect(x, y, 1, 1);
            }
        // 222 is the middle of the plot area, 60 + 324 / 2, and 192 below is the same for the
        // rows, 30 + 324 / 2. The small tolerance allows for glyphs that do not fill their text
        // box evenly.
        QVERIFY(std::abs(xCaption.center().x() - 222) <= 1);
        QVERIFY(!yCaption.isEmpty());
        if (mode == OnGridLines) {
            // Text that runs upwards has a box taller than it is wide; the upright caption in the
            // other mode is the reverse.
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

void ChartWidgetTest::drawLineLeavesEndPixel() {
    const auto d = mainWindowChart({414, 404}, {0, 30, 2, 0, 5, 0});
    // A deep copy keeps the pixels as they are now, whatever is later drawn on the chart.
    const QImage before = d->image().copy();
    d->drawLine(0, 0, 30, 5);
    const QImage after = d->image();
    const QRgb line = rgbOf(clYellow);
    QCOMPARE(after.pixel(60, 354), line);
    // The value line runs from pixel (60, 354) to (384, 30), an exact diagonal. The end pixel
    // itself is left out, so the last one drawn is (383, 31) and 324 pixels change instead of 325.
    // The pen position still moves to the end point.
    QCOMPARE(after.pixel(383, 31), line);
    QCOMPARE(after.pixel(384, 30), before.pixel(384, 30));
    QCOMPARE(countDifferent(before, after), 324);
    QCOMPARE(d->canvas().penColor(), clYellow);
    QCOMPARE(d->canvas().penPos(), QPoint(384, 30));
}

void ChartWidgetTest::drawPointDrawsDiamond() {
    const auto d = mainWindowChart({414, 404}, {0, 30, 2, 0, 5, 0});
    d->setPointColour(clRed);
    // The pen width belongs to the canvas and the marker uses it as it finds it, so the pixel
    // count below needs it set to 1.
    d->canvas().setPenWidth(1);
    const QImage before = d->image().copy();
    d->drawPoint(15, 2.5);
    const QImage after = d->image();
    const QRgb red = rgbOf(clRed);
    // The value (15, 2.5) maps to (222, 192), and marker size 4 puts the corners four pixels away
    // from it. The last two points lie halfway along two of the edges.
    for (const QPoint corner : {QPoint(222, 188), QPoint(226, 192), QPoint(222, 196),
                                QPoint(218, 192), QPoint(224, 190), QPoint(220, 194)})
        QCOMPARE(after.pixel(corner), red);
    // The centre lies on the grid line for 2.5, row 192. It keeps its colour because the diamond
    // is an outline only: four edges of four pixels make the 16 changed ones.
    QCOMPARE(after.pixel(222, 192), before.pixel(222, 192));
    QCOMPARE(countDifferent(before, after), 16);
    QCOMPARE(d->canvas().penColor(), clRed);
}

void ChartWidgetTest::xorMarkerTwiceRestores() {
    const auto d = mainWindowChart({414, 380}, {0, 5, 0, 0, 5, 0});
    Canvas& canvas = d->canvas();
    canvas.setPenWidth(3);
    d->drawLine(0.3, 0.2, 4.1, 3.9);
    canvas.setPenWidth(1);
    canvas.setPenMode(PenMode::Xor);
    // Taken after the pen has been set to xor, so that the two markers are the only difference.
    // They are centred on (222, 180), where two grid lines cross, and so cover grid and background
    // alike.
    const QImage before = d->image().copy();
    d->drawPoint(2.5, 2.5);
    QVERIFY(d->image() != before);
    d->drawPoint(2.5, 2.5);
    QCOMPARE(d->image(), before);
    // The control leaves the pen as its owner set it.
    QCOMPARE(canvas.penMode(), PenMode::Xor);
    QCOMPARE(canvas.penWidth(), 1);
}

void ChartWidgetTest::sampleDrawsLineAndMarker() {
    ChartWidget d;
    d.resize(414, 404);
    d.setColour(clWhite);
    // Changing this value repaints, so no separate paint is needed before the image is read.
    d.setSample(true);
    const QImage img = d.image();
    // Default ranges 0..100: the line from (10, 10) starts at (92, 322), the diamond sits at
    // (141, 273).
    QCOMPARE(img.pixel(92, 322), rgbOf(clGreen));
    QCOMPARE(img.pixel(141, 269), rgbOf(clMaroon));
    QCOMPARE(img.pixel(145, 273), rgbOf(clMaroon));
    // The pen keeps the colour of what was drawn last, which shows that the marker comes after the
    // line.
    QCOMPARE(d.canvas().penColor(), clMaroon);
    QCOMPARE(d.canvas().brushColor(), clWhite);
}

void ChartWidgetTest::settersRepaintOnlyOnChange_data() {
    QTest::addColumn<Setter>("set");
    QTest::addColumn<int>("paints");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("Xmax same") << Setter([](ChartWidget& d) { d.setXMax(100); }) << 0;
    QTest::newRow("Xmax new") << Setter([](ChartWidget& d) { d.setXMax(30); }) << 1;
    // NaN is unequal to itself, so a plain test for a changed value would let it through. The
    // setter has to refuse it and keep the old maximum.
    QTest::newRow("Xmax NaN") << Setter([nan](ChartWidget& d) { d.setXMax(nan); }) << 0;
    // Negative zero compares equal to the default 0, so it counts as no change.
    QTest::newRow("Xdiv -0") << Setter([](ChartWidget& d) { d.setXDiv(-0.0); }) << 0;
    QTest::newRow("Xmin new") << Setter([](ChartWidget& d) { d.setXMin(-5); }) << 1;
    QTest::newRow("Ymin new") << Setter([](ChartWidget& d) { d.setYMin(1); }) << 1;
    QTest::newRow("Ymax new") << Setter([](ChartWidget& d) { d.setYMax(5); }) << 1;
    QTest::newRow("Ydiv new") << Setter([](ChartWidget& d) { d.setYDiv(1); }) << 1;
    QTest::newRow("Color same") << Setter([](ChartWidget& d) { d.setColour(clWindow); }) << 0;
    QTest::newRow("Color new") << Setter([](ChartWidget& d) { d.setColour(clNavy); }) << 1;
    QTest::newRow("ColorGrid new") << Setter([](ChartWidget& d) { d.setGridColour(clRed); }) << 1;
    QTest::newRow("ColorText new") << Setter([](ChartWidget& d) { d.setTextColour(clRed); }) << 1;
    QTest::newRow("Sample same") << Setter([](ChartWidget& d) { d.setSample(false); }) << 0;
    QTest::newRow("Sample new") << Setter([](ChartWidget& d) { d.setSample(true); }) << 1;
    QTest::newRow("DiaMode new") << Setter([](ChartWidget& d) {
        d.setYLabelMode(BetweenGridLines);
    }) << 1;
    QTest::newRow("DiaType new") << Setter([](ChartWidget& d) { d.setAxisScales(AxisScales(9)); })
                                 << 1;
    // From here on the setters only store their value. The line and point colours take effect at
    // the next drawing call, the captions at the next paint.
    QTest::newRow("ColorLine") << Setter([](ChartWidget& d) { d.setLineColour(clRed); }) << 0;
    QTest::newRow("ColorPoint") << Setter([](ChartWidget& d) { d.setPointColour(clRed); }) << 0;
    QTest::newRow("CaptionX") << Setter([](ChartWidget& d) { d.setXCaption("t / s"); }) << 0;
    QTest::newRow("CaptionY") << Setter([](ChartWidget& d) { d.setYCaption("U / V"); }) << 0;
    QTest::newRow("Caption") << Setter([](ChartWidget& d) { d.setCaption("Kurve"); }) << 0;
}

// A repainting setter has run the whole cycle, painted included, when it returns.
void ChartWidgetTest::settersRepaintOnlyOnChange() {
    QFETCH(Setter, set);
    QFETCH(int, paints);
    ChartWidget d;
    d.resize(414, 404);
    // Brings the image to the new size before it is copied, so that a difference found later comes
    // from the setter alone.
    d.paint();
    const QImage before = d.image().copy();
    QSignalSpy painted(&d, &ChartWidget::painted);
    ChartWidget* sender = nullptr;
    connect(&d, &ChartWidget::painted, this, [&sender](ChartWidget* s) { sender = s; });
    set(d);
    QCOMPARE(painted.count(), paints);
    if (paints > 0) {
        QCOMPARE(sender, &d);
        QVERIFY(d.image() != before);
    } else {
        QCOMPARE(d.image(), before);
    }
    QVERIFY(!std::isnan(d.xMax()));
}

void ChartWidgetTest::rejectedRangesKeepEarlierOnes() {
    const auto d = mainWindowChart({414, 404}, {0, 30, 2, 0, 5, 0});
    QSignalSpy painted(d.get(), &ChartWidget::painted);
    // Minimum and maximum are now both 0, an empty range. The paint still runs and signals, but
    // the plot context keeps 30 as its maximum, so drawing afterwards maps as before.
    d->setXMax(0);
    QCOMPARE(painted.count(), 1);
    QCOMPARE(d->plotContext().ScaleXmax, 30.0);
    // No axes: the whole image is background.
    const QImage img = d->image();
    QCOMPARE(img.pixel(60, 200), rgbOf(clNavy));
    QCOMPARE(img.pixel(200, 354), rgbOf(clNavy));
    d->drawLine(0, 0, 30, 5);
    QCOMPARE(d->image().pixel(60, 354), rgbOf(clYellow));
    QCOMPARE(d->image().pixel(383, 31), rgbOf(clYellow));
}

void ChartWidgetTest::typeAboveEightDrawsNoAxes() {
    const auto d = mainWindowChart({414, 404}, {0, 30, 2, 0, 5, 0}, AxisScales(9));
    // The ranges are still taken over, but there is no mapping for this type: pixelX and pixelY
    // give the bottom left corner of the plot area whatever the value.
    QCOMPARE(d->plotContext().ScaleXmax, 30.0);
    QCOMPARE(d->pixelX(22), 60);
    QCOMPARE(d->pixelY(4), 354);
    const QImage img = d->image();
    QImage navy(img.size(), img.format());
    navy.fill(toQColor(clNavy));
    QCOMPARE(img, navy);
}

// An infinite range end makes an infinite step whose second grid line has no pixel: the X axis
// stops after its first line, the Y axis is skipped, and the owner still gets its paint.
void ChartWidgetTest::failingAxisStillFiresOnPainted() {
    const auto d = mainWindowChart({414, 404}, {0, 30, 0, 0, 5, 0});
    QSignalSpy painted(d.get(), &ChartWidget::painted);
    d->setXMax(std::numeric_limits<double>::infinity());
    QCOMPARE(painted.count(), 1);
    const QImage img = d->image();
    const QRgb grid = rgbOf(clSilver);
    // Row 200 and column 200 lie between the grid lines of the earlier chart, so a line found
    // there would be one crossing the scan.
    QCOMPARE(columnsOf(img, 200, 60, grid), QList<int>{60});
    QCOMPARE(rowsOf(img, 200, 354, grid), QList<int>{});
}

void ChartWidgetTest::tinyStepsDoNotHang_data() {
    QTest::addColumn<QList<double>>("ranges");
    // These steps would ask for 3e13 lines across, and far more upwards.
    QTest::newRow("tiny step") << QList<double>{0, 30, 1e-12, 0, 5, 1e-300};
    // Near 1e20 neighbouring doubles are 16384 apart, so adding 1 gives the same number again. A
    // loop that waits for the value to pass the maximum would never end.
    QTest::newRow("step lost in rounding") << QList<double>{1e20, 1e20 + 1e6, 1, 0, 5, 0};
}

void ChartWidgetTest::tinyStepsDoNotHang() {
    QFETCH(QList<double>, ranges);
    ChartWidget d;
    d.resize(414, 404);
    QSignalSpy painted(&d, &ChartWidget::painted);
    d.setXDiv(ranges[2]);
    d.setYDiv(ranges[5]);
    // The maximum goes first because the new minimum of 1e20 lies far above the default maximum of
    // 100. These setters repaint as well, so the spy is cleared before the paint that counts.
    d.setXMax(ranges[1]);
    d.setXMin(ranges[0]);
    painted.clear();
    d.paint();
    QCOMPARE(painted.count(), 1);
    // The step is kept as given; it is not widened to one that could be drawn.
    QCOMPARE(d.plotContext().ScaleXstep, ranges[2]);
}

// Painting another chart in between must not change how the first one maps its values.
void ChartWidgetTest::eachChartMapsWithItsOwnRanges() {
    const auto a = mainWindowChart({414, 404}, {0, 30, 2, 0, 5, 0});
    const auto b = mainWindowChart({414, 380}, {0, 5, 0, 0, 5, 0});
    a->drawLine(0, 0, 30, 5);
    QCOMPARE(a->canvas().penPos(), QPoint(384, 30));
    // 15 of 30 and 2.5 of 5 are both half the range, so both charts give column 222. Had the
    // second chart's ranges replaced the first's, 15 would land far outside the plot area.
    QCOMPARE(a->pixelX(15), 222);
    QCOMPARE(b->pixelX(2.5), 222);
    QCOMPARE(b->pixelY(0), 330);
}

void ChartWidgetTest::drawingWithoutRangesDrawsNothing() {
    ChartWidget d;
    d.resize(100, 100);
    d.setLineColour(clRed);
    // Resizing a chart that is not shown does not paint it, so no ranges have been taken over yet,
    // although xMax() already reports 100.
    QCOMPARE(d.plotContext().ScaleXmax, 0.0);
    const QImage before = d.image().copy();
    d.drawLine(0, 0, 50, 50);
    d.drawPoint(10, 10);
    QCOMPARE(d.image(), before);
    // The point call sets the pen to the default point colour even though it draws nothing.
    QCOMPARE(d.canvas().penColor(), clMaroon);
}

void ChartWidgetTest::unmappableValueThrowsAndDrawsNothing() {
    const auto d = mainWindowChart({414, 404}, {1, 1000, 0, 1, 5, 1}, XLogYLin);
    const QImage before = d->image().copy();
    // Zero has no logarithm. The first end point is valid, so an unchanged image shows that both
    // ends are mapped before the line is begun.
    QVERIFY_THROWS_EXCEPTION(MappingError, d->drawLine(10, 1, 0, 2));
    QVERIFY_THROWS_EXCEPTION(MappingError, d->drawPoint(-1, 2));
    QCOMPARE(d->image(), before);
    // A failed call leaves the chart usable. 10 is one decade above 1, hence column 60 + 108 =
    // 168.
    d->drawLine(10, 1, 1000, 5);
    QCOMPARE(d->image().pixel(168, 354), rgbOf(clYellow));
}

// A handler that fails inside a paint the window system asked for must not unwind through Qt's
// painting; its failure comes back from the event loop instead, once.
void ChartWidgetTest::failingHandlerInPlatformPaintIsRaisedLater() {
    ChartWidget d;
    int calls = 0;
    connect(&d, &ChartWidget::painted, this, [&calls](ChartWidget*) {
        // Only the first call throws, so paints that follow while the window is being exposed
        // succeed.
        if (++calls == 1)
            throw MappingError();
    });
    d.show();
    QCOMPARE(calls, 1);
    bool raised = false;
    try {
        // Delivers just the queued calls for this chart, so the stored failure comes out here,
        // inside the try block, and not in some later event loop.
        QCoreApplication::sendPostedEvents(&d, QEvent::MetaCall);
    } catch (const MappingError&) {
        raised = true;
    }
    QVERIFY(raised);
    // This wait runs the event loop again; a failure raised a second time would escape from it and
    // end the test.
    QVERIFY(QTest::qWaitForWindowExposed(&d));
}

void ChartWidgetTest::invalidateRepaintsAtNextPaintEvent() {
    ChartWidget d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QSignalSpy painted(&d, &ChartWidget::painted);
    d.setLineColour(clRed);
    d.invalidate();
    // Invalidating only asks for a paint event; nothing is painted before the event loop runs. The
    // extra round of events at the end shows that one request gives one paint.
    QCOMPARE(painted.count(), 0);
    QTRY_COMPARE(painted.count(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(painted.count(), 1);
}

void ChartWidgetTest::showingAndResizingRunTheCycle() {
    ChartWidget d;
    QSignalSpy painted(&d, &ChartWidget::painted);
    d.show();
    QVERIFY(painted.count() >= 1);
    const int afterShow = int(painted.count());
    d.resize(414, 404);
    // On a visible chart the resize has finished its paint when it returns, so no event loop is
    // needed before the checks.
    QCOMPARE(painted.count(), afterShow + 1);
    QCOMPARE(d.plotContext().PlotWidth, 324);
    QCOMPARE(d.image().size(), QSize(414, 404));
}

// Supplies a main that creates the application object before the tests run. The moc file has to be
// included after the class because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ChartWidgetTest)
#include "tst_chartwidget.moc"
