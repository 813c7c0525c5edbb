/*
 * Checks the canvas by reading pixels back: each test draws on a fresh Canvas, takes a snapshot
 * and compares pixel counts, ink boxes or single pixels with expected values or with a second
 * drawing. Two conventions recur: a line leaves its end pixel unset, and a shape's right and
 * bottom edges are exclusive. Xor drawing builds on the first, since a repeated pass has to undo
 * the one before it. Slots ending in _data fill a table whose rows Qt Test feeds one by one to the
 * slot of the same name without the suffix.
 */
#include "pixels.h"
#include "widgets/canvas.h"

#include <QFontMetrics>
#include <QtTest>

using namespace wavelo::colours;
using namespace wavelo::widgets;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr QRgb kBlackPx = 0xFF000000u;

// The smallest rectangle holding every pixel that is not white.
QRect inkBox(const QImage& img) {
    // A null rectangle united with another gives the other, so the first ink pixel starts the box
    // and an all-white image returns a null rectangle.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != kWhite)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class TestCanvas : public QObject {
    Q_OBJECT

private slots:
    void lineLeavesEndPixelUnset_data();
    void lineLeavesEndPixelUnset();
    void widePenSetsRunAcrossLine();
    void clippedLineMatchesUnclipped_data();
    void clippedLineMatchesUnclipped();
    void hugeCoordinatesAreBounded();
    void closedShapeSetsEachPixelOnceAndXorRestores();
    void ellipseStaysInsideBoxAndXorRestores();
    void rectangleOutlinesAndFills();
    void textAnchors_data();
    void textAnchors();
    void upwardsTextRunsBottomToTop();
    void textCopiesEvenInXorMode();
};

void TestCanvas::lineLeavesEndPixelUnset_data() {
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    // Every row needs an end that differs from its start, because the check divides by the
    // distance along the major axis.
    const QPoint c(50, 50);
    QTest::newRow("east") << c << QPoint(80, 50);
    QTest::newRow("west") << c << QPoint(20, 50);
    QTest::newRow("south") << c << QPoint(50, 90);
    QTest::newRow("north") << c << QPoint(50, 10);
    QTest::newRow("shallow ne") << c << QPoint(90, 37);
    QTest::newRow("steep sw") << c << QPoint(41, 95);
    QTest::newRow("diagonal nw") << c << QPoint(20, 20);
    QTest::newRow("diagonal se") << c << QPoint(77, 77);
    QTest::newRow("one step") << c << QPoint(51, 51);
    QTest::newRow("knight") << c << QPoint(48, 49);
}

// One pixel per step along the major axis, 8-connected, from the start up to but not including
// the end, and each pixel lies within half a pixel of the mathematical line.
void TestCanvas::lineLeavesEndPixelUnset() {
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    Canvas canvas(QSize(100, 100));
    canvas.setPenColor(clBlack);
    canvas.moveTo(from.x(), from.y());
    canvas.lineTo(to.x(), to.y());
    QCOMPARE(canvas.penPos(), to);

    const QImage img = canvas.snapshot();
    const int dx = to.x() - from.x();
    const int dy = to.y() - from.y();
    // The major-axis distance equals the pixel count because the end is left out: from (50,50) to
    // (90,37) it is 40, so 40 pixels are expected, not 41.
    const int steps = std::max(std::abs(dx), std::abs(dy));
    QCOMPARE(countOf(img, kBlackPx), steps);
    QCOMPARE(img.pixel(from), kBlackPx);
    QCOMPARE(img.pixel(to), kWhite);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            if (img.pixel(x, y) != kBlackPx)
                continue;
            // Distance along the minor axis from the ideal line at this major coordinate.
            if (std::abs(dx) >= std::abs(dy)) {
                // Exactly 0.5 is accepted so that a tie may go either way: on the line to (48,49),
                // column 49 has the ideal row 49.5, and both 49 and 50 pass.
                const double ideal = from.y() + double(dy) * (x - from.x()) / dx;
                QVERIFY2(std::abs(y - ideal) <= 0.5, qPrintable(QString("(%1,%2)").arg(x).arg(y)));
            } else {
                const double ideal = from.x() + double(dx) * (y - from.y()) / dy;
                QVERIFY2(std::abs(x - ideal) <= 0.5, qPrintable(QString("(%1,%2)").arg(x).arg(y)));
            }
        }
}

void TestCanvas::widePenSetsRunAcrossLine() {
    Canvas canvas(QSize(60, 60));
    canvas.setPenColor(clRed);
    canvas.setPenWidth(3);
    canvas.polyline(QPoint(10, 20), QPoint(40, 20));
    const QImage img = canvas.snapshot();
    // End column 40 stays unset, and the pen adds one row on either side of row 20, giving 30
    // columns of 3 pixels.
    QCOMPARE(inkBox(img), QRect(QPoint(10, 19), QPoint(39, 21)));
    QCOMPARE(countOf(img, rgbOf(clRed)), 30 * 3);
    QCOMPARE(canvas.penPos(), QPoint(0, 0)); // a polyline leaves the position alone

    Canvas steep(QSize(60, 60));
    steep.setPenWidth(3);
    steep.polyline(QPoint(30, 50), QPoint(30, 10));
    QCOMPARE(inkBox(steep.snapshot()), QRect(QPoint(29, 11), QPoint(31, 50)));
}

void TestCanvas::clippedLineMatchesUnclipped_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    // Lines that cross the small image in every direction, for odd and even pens (an even pen
    // reaches one pixel further on one side than on the other).
    const QList<std::pair<QPoint, QPoint>> lines{{{-150, -37}, {90, 61}}, {{90, 61}, {-150, -37}},
                                                 {{-150, 61}, {90, -37}}, {{90, -37}, {-150, 61}},
                                                 {{-7, -90}, {41, 80}},   {{41, 80}, {-7, -90}},
                                                 {{45, -90}, {-9, 80}},   {{-9, 80}, {45, -90}},
                                                 {{60, 1}, {-60, -1}},    {{1, 60}, {-1, -60}}};
    for (int width : {1, 2, 3, 4}) {
        for (const auto& [from, to] : lines) {
            QTest::addRow("width %d, (%d,%d) to (%d,%d)", width, from.x(), from.y(), to.x(), to.y())
                << width << from << to;
        }
    }
}

void TestCanvas::clippedLineMatchesUnclipped() {
    QFETCH(int, width);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    // The shift puts every line wholly inside the big image, so it serves as the uncut reference:
    // x from -150 to 90 becomes 50 to 290.
    const QPoint off(200, 200);
    Canvas small(QSize(40, 30));
    Canvas big(QSize(440, 430));
    small.setPenWidth(width);
    big.setPenWidth(width);
    small.moveTo(from.x(), from.y());
    small.lineTo(to.x(), to.y());
    big.moveTo(from.x() + off.x(), from.y() + off.y());
    big.lineTo(to.x() + off.x(), to.y() + off.y());
    // Clipping must not restart the line at the image border with fresh rounding, or its steps
    // would fall in other places than in the reference.
    QCOMPARE(small.snapshot(), big.snapshot().copy(off.x(), off.y(), 40, 30));
}

void TestCanvas::hugeCoordinatesAreBounded() {
    Canvas canvas(QSize(50, 50));
    canvas.setPenWidth(3);
    // The distance between these ends overflows an int, so coordinates have to be limited before
    // any subtraction. The stored position shows the limit, while the visible part still crosses
    // all 50 columns.
    canvas.moveTo(std::numeric_limits<int>::min(), 25);
    canvas.lineTo(std::numeric_limits<int>::max(), 25);
    QCOMPARE(canvas.penPos(), QPoint(Canvas::kCoordLimit, 25));
    QCOMPARE(inkBox(canvas.snapshot()), QRect(0, 24, 50, 3));
}

// The diamond's four segments meet end to start, so each of its pixels is set once.
void TestCanvas::closedShapeSetsEachPixelOnceAndXorRestores() {
    Canvas canvas(QSize(40, 40));
    canvas.setBrushColor(clNavy);
    canvas.fillRect(0, 0, 40, 40);
    const QImage before = canvas.snapshot();
    canvas.setPenColor(clYellow);
    canvas.setPenMode(PenMode::Xor);
    // Each side sets four pixels and leaves its end to the side that starts there, 16 in all. If
    // ends were set too, Xor would toggle the corners twice and turn them back to navy.
    const auto diamond = [&] {
        canvas.polyline({20, 16}, {24, 20});
        canvas.polyline({24, 20}, {20, 24});
        canvas.polyline({20, 24}, {16, 20});
        canvas.polyline({16, 20}, {20, 16});
    };
    diamond();
    const QImage once = canvas.snapshot();
    // The mask drops the pen's alpha; otherwise two opaque alphas would cancel and the expected
    // pixel would be transparent.
    const QRgb xored = rgbOf(clNavy) ^ (rgbOf(clYellow) & 0x00FFFFFFu);
    QCOMPARE(countOf(once, xored), 16);
    QCOMPARE(countOf(once, rgbOf(clNavy)), 40 * 40 - 16);
    diamond();
    QCOMPARE(canvas.snapshot(), before);
}

void TestCanvas::ellipseStaysInsideBoxAndXorRestores() {
    Canvas canvas(QSize(40, 40));
    canvas.setPenColor(clRed);
    canvas.setBrushColor(clBlue);
    canvas.ellipse(10, 12, 19, 21);
    const QImage img = canvas.snapshot();
    // Right 19 and bottom 21 are exclusive, so the ellipse spans nine pixels each way. The samples
    // below are its centre and its leftmost outline pixel.
    QCOMPARE(inkBox(img), QRect(QPoint(10, 12), QPoint(18, 20)));
    QCOMPARE(img.pixel(14, 16), rgbOf(clBlue));
    QCOMPARE(img.pixel(10, 16), rgbOf(clRed));

    canvas.setBrushColor(clGreen);
    canvas.fillRect(0, 0, 40, 40);
    const QImage before = canvas.snapshot();
    canvas.setPenMode(PenMode::Xor);
    canvas.ellipse(3, 3, 30, 25);
    // Without this check, a canvas that drew nothing in Xor mode would pass the restore test.
    QVERIFY(canvas.snapshot() != before);
    canvas.ellipse(3, 3, 30, 25);
    QCOMPARE(canvas.snapshot(), before);
}

void TestCanvas::rectangleOutlinesAndFills() {
    Canvas canvas(QSize(20, 20));
    canvas.setPenColor(clRed);
    canvas.setBrushColor(clBlue);
    canvas.rectangle(2, 3, 8, 7);
    const QImage img = canvas.snapshot();
    QCOMPARE(inkBox(img), QRect(QPoint(2, 3), QPoint(7, 6)));
    // The box is 6 by 4 pixels: two rows of 6 and two side pixels in each of the 2 middle rows are
    // red, which leaves 4 by 2 blue.
    QCOMPARE(countOf(img, rgbOf(clRed)), 2 * 6 + 2 * 2);
    QCOMPARE(countOf(img, rgbOf(clBlue)), 4 * 2);

    // The fill has to follow the pen mode as well as the outline, or a copied blue interior would
    // stay behind.
    canvas.setPenMode(PenMode::Xor);
    canvas.rectangle(0, 0, 20, 20);
    canvas.rectangle(0, 0, 20, 20);
    QCOMPARE(canvas.snapshot(), img);
}

void TestCanvas::textAnchors_data() {
    QTest::addColumn<int>("anchor");
    QTest::newRow("centre-top") << int(TextAnchor::CentreTop);
    QTest::newRow("right-baseline") << int(TextAnchor::RightBaseline);
    QTest::newRow("centre-bottom") << int(TextAnchor::CentreBottom);
    QTest::newRow("right-bottom") << int(TextAnchor::RightBottom);
    QTest::newRow("left-top") << int(TextAnchor::LeftTop);
}

// The opaque box in the brush colour shows exactly where the text went.
void TestCanvas::textAnchors() {
    QFETCH(int, anchor);
    Canvas canvas(QSize(200, 100));
    canvas.setBrushColor(clRed);
    canvas.setFontColor(clBlack);
    canvas.setTextAnchor(TextAnchor(anchor));
    const QString text = "W0.5";
    canvas.textOut(100, 50, text);
    const int w = canvas.textWidth(text);
    const int h = canvas.textHeight(text);
    QVERIFY(w > 0 && h > 0);
    // Passing the image as paint device measures the ascent at the resolution the text is drawn
    // with.
    const int ascent = QFontMetrics(canvas.font(), &canvas.image()).ascent();

    QRect expected;
    // The anchor point is (100, 50), and the box is moved left or up from it by the text size.
    // Halving is integer division: a width of 31 would start a centred box at column 85.
    switch (TextAnchor(anchor)) {
    case TextAnchor::CentreTop:
        expected = QRect(100 - w / 2, 50, w, h);
        break;
    case TextAnchor::RightBaseline:
        expected = QRect(100 - w, 50 - ascent, w, h);
        break;
    case TextAnchor::CentreBottom:
        expected = QRect(100 - w / 2, 50 - h, w, h);
        break;
    case TextAnchor::RightBottom:
        expected = QRect(100 - w, 50 - h, w, h);
        break;
    case TextAnchor::LeftTop:
        expected = QRect(100, 50, w, h);
        break;
    }
    const QImage img = canvas.snapshot();
    QCOMPARE(inkBox(img), expected);
    QVERIFY(countOf(img, kBlackPx) > 0);
    // Red and black must fill the box completely, so blended shades at glyph edges would fail
    // here.
    QCOMPARE(countOf(img, rgbOf(clRed)) + countOf(img, kBlackPx), w * h);
}

// Centre-bottom on upward text: centred on the reference row, its bottom edge on the column.
void TestCanvas::upwardsTextRunsBottomToTop() {
    Canvas canvas(QSize(100, 200));
    canvas.setBrushColor(clRed);
    canvas.setTextAnchor(TextAnchor::CentreBottom);
    const QString text = "Spannung";
    canvas.textOutUpwards(60, 100, text);
    const int w = canvas.textWidth(text);
    const int h = canvas.textHeight(text);
    const QRect box = inkBox(canvas.snapshot());
    // Column 60 itself is exclusive, as the bottom edge is for level text, and the quarter turn
    // swaps width and height. The centre gets one pixel of slack for odd and even lengths.
    QCOMPARE(box.right(), 59);
    QCOMPARE(box.width(), h);
    QCOMPARE(box.height(), w);
    QVERIFY(std::abs(box.center().y() - 100) <= 1);
}

void TestCanvas::textCopiesEvenInXorMode() {
    Canvas canvas(QSize(80, 40));
    canvas.setBrushColor(clRed);
    canvas.setPenMode(PenMode::Xor);
    // If text followed the pen mode, the second call would cancel the first and no red would be
    // left.
    canvas.textOut(5, 5, "W");
    canvas.textOut(5, 5, "W");
    QVERIFY(countOf(canvas.snapshot(), rgbOf(clRed)) > 0);
}

QTEST_MAIN(TestCanvas)
#include "tst_canvas.moc"
