/*
 * Pins down the arithmetic that turns chart values into pixels, tick positions and label texts,
 * and that zooms and pans an axis window. The mapping tests pass a PlotContext with the plot
 * rectangle and value ranges, plus an AxisScales value that picks the scale of each axis. Tick
 * values are also checked through the label texts they produce. Extreme input has a defined
 * outcome too: a mapping throws or clamps, and a tick list stops at a fixed length.
 */
#include "widgets/axiswindow.h"
#include "widgets/chartmapping.h"

#include <cmath>
#include <limits>
#include <QtTest>

using namespace wavelo::widgets;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// With the defaults, axis minima land on the left edge 60 and the bottom edge 30 + 324 = 354.
// Ranges are not checked here, so a test can pass one that the mapping has to refuse.
PlotContext context(double xmin, double xmax, double ymin, double ymax, int left = 60, int top = 30,
                    int width = 324, int height = 324) {
    PlotContext c;
    c.PlotLeft = left;
    c.PlotTop = top;
    c.PlotWidth = width;
    c.PlotHeight = height;
    c.ScaleXmin = xmin;
    c.ScaleXmax = xmax;
    c.ScaleYmin = ymin;
    c.ScaleYmax = ymax;
    return c;
}

// Linear and logarithmic tests pass this to fill the table parameter; on a table scale its zero
// entries put values at the axis start.
const TableAxis kZeroAxis;

} // namespace

class ChartMappingTest : public QObject {
    Q_OBJECT

private slots:
    void mapsWorldToPixels_data();
    void mapsWorldToPixels();
    void tiesRoundToEven();
    void logarithmicIsExactAtPowersOfTen();
    void defTableIsIndexedByRoundedValue();
    void typeAboveEightMapsToAxisStart();
    void valuesWithoutPixelThrow_data();
    void valuesWithoutPixelThrow();
    void hugeValuesAreClamped();
    void acceptsRanges_data();
    void acceptsRanges();
    void gridStepDefaultsToTenIntervals();
    void labels_data();
    void labels();
    void decimals_data();
    void decimals();
    void tickValues_data();
    void tickValues();
    void zoomedAxisSteps_data();
    void zoomedAxisSteps();
    void axisWindowZoomAndPan_data();
    void axisWindowZoomAndPan();
};

void ChartMappingTest::mapsWorldToPixels_data() {
    QTest::addColumn<bool>("isX");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("pixel");
    // X 15 is half the range, so 60 + 162 = 222. Y counts up from the bottom: 6 lies 388.8 pixels
    // above 354, which gives -35. Values outside the range are extrapolated, not held at the plot
    // edge.
    QTest::newRow("MapX(15)") << true << 15.0 << 222;
    QTest::newRow("MapX(0)") << true << 0.0 << 60;
    QTest::newRow("MapX(30)") << true << 30.0 << 384;
    QTest::newRow("MapX(-3) outside") << true << -3.0 << 28;
    QTest::newRow("MapY(5)") << false << 5.0 << 30;
    QTest::newRow("MapY(0)") << false << 0.0 << 354;
    QTest::newRow("MapY(2.5)") << false << 2.5 << 192;
    QTest::newRow("MapY(6) outside") << false << 6.0 << -35;
}

// X 0..30 and Y 0..5 on a plot rectangle at (60, 30) of 324 x 324.
void ChartMappingTest::mapsWorldToPixels() {
    QFETCH(bool, isX);
    QFETCH(double, value);
    QFETCH(int, pixel);
    const PlotContext ctx = context(0, 30, 0, 5);
    const int got =
        isX ? mapX(ctx, XLinYLin, kZeroAxis, value) : mapY(ctx, XLinYLin, kZeroAxis, value);
    QCOMPARE(got, pixel);
}

void ChartMappingTest::tiesRoundToEven() {
    // A plot of one pixel per unit makes the value itself the offset to be rounded: 0.5 becomes 0,
    // while 1.5 and 2.5 both become 2, added to the left edge 10.
    const PlotContext ctx = context(0, 1, 0, 1, 10, 0, 1, 1);
    QCOMPARE(mapX(ctx, XLinYLin, kZeroAxis, 0.5), 10);
    QCOMPARE(mapX(ctx, XLinYLin, kZeroAxis, 1.5), 12);
    QCOMPARE(mapX(ctx, XLinYLin, kZeroAxis, 2.5), 12);
    QCOMPARE(mapX(ctx, XLinYLin, kZeroAxis, -0.5), 10);
    // The offset is rounded before it is taken from the bottom, 1 - 0 = 1; rounding the difference
    // 0.5 would give 0.
    QCOMPARE(mapY(ctx, XLinYLin, kZeroAxis, 0.5), 1);
}

void ChartMappingTest::logarithmicIsExactAtPowersOfTen() {
    QCOMPARE(exactLog10(1000.0), 3.0);
    QCOMPARE(exactLog10(0.001), -3.0);
    QCOMPARE(exactLog10(1e-300), -300.0);
    QCOMPARE(exactPow10(-3), 0.001);
    QCOMPARE(exactPow10(2), 100.0);

    // Three decades share 300 pixels, so neighbouring powers of ten lie 100 pixels apart. On the
    // linear X below, 500.5 is midway between 1 and 1000 and lands on 150.
    const PlotContext ctx = context(1, 1000, 1, 1000, 0, 0, 300, 300);
    QCOMPARE(mapX(ctx, XLogYLog, kZeroAxis, 10), 100);
    QCOMPARE(mapX(ctx, XLogYLog, kZeroAxis, 100), 200);
    QCOMPARE(mapX(ctx, XLogYLog, kZeroAxis, 1000), 300);
    QCOMPARE(mapX(ctx, XLogYLog, kZeroAxis, 1), 0);
    QCOMPARE(mapY(ctx, XLogYLog, kZeroAxis, 1000), 0);
    // Each axis takes its own kind: a linear X beside a logarithmic Y.
    QCOMPARE(mapX(ctx, XLinYLog, kZeroAxis, 500.5), 150);
    QCOMPARE(mapY(ctx, XLinYLog, kZeroAxis, 10), 200);
}

void ChartMappingTest::defTableIsIndexedByRoundedValue() {
    const PlotContext ctx = context(0, 1, 0, 1, 60, 30, 324, 324);
    QCOMPARE(mapX(ctx, XTableYTable, kZeroAxis, 123.4), 60);
    QCOMPARE(mapY(ctx, XTableYTable, kZeroAxis, -77), 354);

    // Each entry is three times its index, so the pixel reveals which entry was read; on a plot
    // 1000 pixels wide, entry value 765 lands on pixel 765. Indices wrap modulo 256 at both ends.
    TableAxis def;
    for (std::size_t i = 0; i < def.ValueTable.size(); ++i)
        def.ValueTable[i] = std::int32_t(i) * 3;
    const PlotContext unit = context(0, 1, 0, 1, 0, 0, 1000, 1000);
    QCOMPARE(mapX(unit, XTableYLin, def, 255.6), 0);    // 256 -> entry 0
    QCOMPARE(mapX(unit, XTableYLin, def, -1), 255 * 3); // -1 -> entry 255
    QCOMPARE(mapX(unit, XTableYLin, def, 2.5), 2 * 3);  // tie to even
    // This value fits no integer type, so it has to be reduced to its remainder before it is
    // converted to an index.
    QCOMPARE(mapX(unit, XTableYLin, def, 1e300), 0);    // a huge multiple of 256
    QCOMPARE(mapY(unit, XLinYTable, def, 10), 1000 - 30);
}

void ChartMappingTest::typeAboveEightMapsToAxisStart() {
    const PlotContext ctx = context(0, 30, 0, 5);
    // A type without an axis kind ignores the value: 17 and -4 map to the left and bottom edges,
    // and nothing is thrown.
    const auto none = AxisScales(9);
    QCOMPARE(xAxisKind(none), AxisKind::None);
    QCOMPARE(yAxisKind(AxisScales(255)), AxisKind::None);
    QCOMPARE(mapX(ctx, none, kZeroAxis, 17), 60);
    QCOMPARE(mapY(ctx, none, kZeroAxis, -4), 354);
}

void ChartMappingTest::valuesWithoutPixelThrow_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("xmin");
    QTest::addColumn<double>("value");
    QTest::newRow("log of zero") << int(XLogYLin) << 1.0 << 0.0;
    QTest::newRow("log of negative") << int(XLogYLin) << 1.0 << -5.0;
    QTest::newRow("log against zero minimum") << int(XLogYLin) << 0.0 << 10.0;
    QTest::newRow("zero span before any range") << int(XLinYLin) << 0.0 << 0.0;
    QTest::newRow("NaN") << int(XLinYLin) << 0.0 << kNaN;
    // Infinity throws, unlike a huge finite value, which hugeValuesAreClamped expects to be
    // limited.
    QTest::newRow("infinity") << int(XLinYLin) << 0.0 << kInf;
    QTest::newRow("def of NaN") << int(XTableYLin) << 0.0 << kNaN;
}

void ChartMappingTest::valuesWithoutPixelThrow() {
    QFETCH(int, type);
    QFETCH(double, xmin);
    QFETCH(double, value);
    // The row name selects the context, so the tag and this prefix must change together. With the
    // other context the value 0 would map to the left edge and nothing would be thrown.
    const bool zeroSpan = QByteArray(QTest::currentDataTag()).startsWith("zero span");
    const PlotContext ctx = zeroSpan ? PlotContext() : context(xmin, 1000, 1, 5);
    QVERIFY_THROWS_EXCEPTION(MappingError, mapX(ctx, AxisScales(type), kZeroAxis, value));
}

void ChartMappingTest::hugeValuesAreClamped() {
    const PlotContext ctx = context(0, 1, 0, 1, 0, 0, 100, 100);
    QCOMPARE(mapX(ctx, XLinYLin, kZeroAxis, 1e200), kPixelLimit);
    QCOMPARE(mapX(ctx, XLinYLin, kZeroAxis, -1e200), -kPixelLimit);
    // The limit applies to the offset before it is subtracted from the bottom edge 100, so the
    // result is not -kPixelLimit itself.
    QCOMPARE(mapY(ctx, XLinYLin, kZeroAxis, 1e200), 100 - kPixelLimit);
}

void ChartMappingTest::acceptsRanges_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("xmin");
    QTest::addColumn<double>("xmax");
    QTest::addColumn<double>("ymin");
    QTest::addColumn<double>("ymax");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("lin") << int(XLinYLin) << 0.0 << 30.0 << 0.0 << 5.0 << true;
    QTest::newRow("lin negative") << int(XLinYLin) << -10.0 << -1.0 << -3.0 << 5.0 << true;
    QTest::newRow("xmax = xmin") << int(XLinYLin) << 0.0 << 0.0 << 0.0 << 5.0 << false;
    QTest::newRow("ymax < ymin") << int(XLinYLin) << 0.0 << 1.0 << 5.0 << 4.0 << false;
    QTest::newRow("NaN") << int(XLinYLin) << kNaN << 1.0 << 0.0 << 5.0 << false;
    // One logarithmic axis requires both minima to be above zero: X is linear here, yet its
    // minimum of 0 is refused.
    QTest::newRow("lin-log xmin 0") << int(XLinYLog) << 0.0 << 30.0 << 1.0 << 5.0 << false;
    QTest::newRow("log-lin ymin 0") << int(XLogYLin) << 1.0 << 30.0 << 0.0 << 5.0 << false;
    QTest::newRow("log-log") << int(XLogYLog) << 1.0 << 1000.0 << 2.0 << 200.0 << true;
    QTest::newRow("def-log xmin 0") << int(XTableYLog) << 0.0 << 30.0 << 1.0 << 5.0 << false;
    QTest::newRow("lin-def xmin 0") << int(XLinYTable) << 0.0 << 30.0 << 0.0 << 5.0 << true;
    QTest::newRow("type 9 zero minima") << 9 << 0.0 << 30.0 << 0.0 << 5.0 << true;
}

void ChartMappingTest::acceptsRanges() {
    QFETCH(int, type);
    QFETCH(double, xmin);
    QFETCH(double, xmax);
    QFETCH(double, ymin);
    QFETCH(double, ymax);
    QFETCH(bool, accepted);
    // The leading :: is needed because the plain name would find this slot, which takes no
    // arguments.
    QCOMPARE(::acceptsRanges(AxisScales(type), xmin, xmax, ymin, ymax), accepted);
}

void ChartMappingTest::gridStepDefaultsToTenIntervals() {
    // A step that is zero, negative or NaN is replaced by a tenth of the range; a positive one is
    // kept.
    QCOMPARE(gridStep(0, 1, 0), 0.1);
    QCOMPARE(gridStep(0, 1, -2), 0.1);
    QCOMPARE(gridStep(0, 30, 2), 2.0);
    QCOMPARE(gridStep(0, 1, kNaN), 0.1);
}

void ChartMappingTest::labels_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    // The width is a minimum: short text is padded on the left, and longer text is never cut.
    QTest::newRow("2, n 3") << 2.0 << 3 << 0 << "  2";
    QTest::newRow("30, n 3") << 30.0 << 3 << 0 << " 30";
    QTest::newRow("1000 wider than n") << 1000.0 << 3 << 0 << "1000";
    QTest::newRow("0.5, n 4") << 0.5 << 4 << 1 << " 0.5";
    QTest::newRow("5.0, n 3") << 5.0 << 3 << 1 << "5.0";
    QTest::newRow("0 with one decimal") << 0.0 << 4 << 1 << " 0.0";
    QTest::newRow("negative") << -2.5 << 4 << 1 << "-2.5";
    QTest::newRow("accumulated 7") << 7.000000000000001 << 3 << 1 << "7.0";
    QTest::newRow("rounds to decimals") << 0.126 << 4 << 2 << "0.13";
    // Negative decimals select exponent form, with one digit after the point, at least four
    // exponent digits and a leading space or minus. The requested width does not shorten it.
    QTest::newRow("exponent small") << 0.01 << 4 << -1 << " 1.0E-0002";
    QTest::newRow("exponent negative") << -0.01 << 3 << -1 << "-1.0E-0002";
    QTest::newRow("exponent large") << 1234.5 << 4 << -1 << " 1.2E+0003";
    QTest::newRow("exponent rounds up") << 0.51 << 4 << -1 << " 5.1E-0001";
    QTest::newRow("exponent zero") << 0.0 << 4 << -2 << " 0.0E+0000";
    QTest::newRow("exponent three digits") << 2.5e-123 << 4 << -1 << " 2.5E-0123";
}

void ChartMappingTest::labels() {
    QFETCH(double, value);
    QFETCH(int, width);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(axisLabel(value, width, decimals), text);
}

void ChartMappingTest::decimals_data() {
    QTest::addColumn<bool>("logarithmic");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("decimals");
    QTest::newRow("lin 0, step 0.5") << false << 0.0 << 0.5 << 1;
    QTest::newRow("lin 0, step 2") << false << 0.0 << 2.0 << 0;
    QTest::newRow("lin 0, step 1") << false << 0.0 << 1.0 << 0;
    // The start counts as well as the step: a step of 0.5 gives 1 decimal from 0, 2 from 5 and,
    // from 0.01, -1, which axisLabel writes in exponent form.
    QTest::newRow("lin 0.01, step 0.5") << false << 0.01 << 0.5 << -1;
    QTest::newRow("lin 5, step 0.5") << false << 5.0 << 0.5 << 2;
    QTest::newRow("lin 2, step 0.7") << false << 2.0 << 0.7 << 1;
    QTest::newRow("lin -10, step 0.5") << false << -10.0 << 0.5 << 2;
    QTest::newRow("lin 1e-5, step 1") << false << 1e-5 << 1.0 << 0;
    QTest::newRow("lin infinite step") << false << 0.0 << kInf << 0;
    QTest::newRow("log 1") << true << 1.0 << 0.0 << 0;
    QTest::newRow("log 2") << true << 2.0 << 0.0 << 0;
    QTest::newRow("log 0.5") << true << 0.5 << 0.0 << 0;
    // The logarithmic rows agree with the negated base-ten logarithm rounded to a whole number:
    // 0.03 gives 1.52 and so 2, 0.5 gives 0.30 and so 0.
    QTest::newRow("log 0.01") << true << 0.01 << 0.0 << 2;
    QTest::newRow("log 0.001") << true << 0.001 << 0.0 << 3;
    QTest::newRow("log 0.03") << true << 0.03 << 0.0 << 2;
}

void ChartMappingTest::decimals() {
    QFETCH(bool, logarithmic);
    QFETCH(double, min);
    QFETCH(double, step);
    QFETCH(int, decimals);
    QCOMPARE(logarithmic ? logDecimals(min) : linearDecimals(min, step), decimals);
}

void ChartMappingTest::tickValues_data() {
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("step");
    QTest::addColumn<bool>("allowance");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("last");
    QTest::newRow("0..30 step 2") << 0.0 << 30.0 << 2.0 << true << 16 << 30.0;
    QTest::newRow("0..5 step 0.5") << 0.0 << 5.0 << 0.5 << true << 11 << 5.0;
    // Adding 0.7 repeatedly overshoots 7 slightly, and the allowance keeps that last tick. It does
    // not keep the end when the maximum is negative, as the next row shows.
    QTest::newRow("0..7 step 0.7 keeps 7") << 0.0 << 7.0 << 0.7 << true << 11 << 7.000000000000001;
    QTest::newRow("-10..-1 loses -1") << -10.0 << -1.0 << 1.0 << true << 9 << -2.0;
    QTest::newRow("strict 0..5 step 1") << 0.0 << 5.0 << 1.0 << false << 5 << 4.0;
    // The last value is 999 steps from zero, so the cap is 1000 values.
    QTest::newRow("tiny step bounded") << 0.0 << 1.0 << 1e-300 << true << kMaxGridLines << 999e-300;
    // Doubles near 1e20 are 16384 apart, so adding 1 changes nothing and only the cap ends the
    // list.
    QTest::newRow("stuck step bounded")
        << 1e20 << 1e20 + 1e6 << 1.0 << true << kMaxGridLines << 1e20;
    QTest::newRow("infinite max bounded") << 0.0 << kInf << kInf << true << kMaxGridLines << kInf;
}

void ChartMappingTest::tickValues() {
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, step);
    QFETCH(bool, allowance);
    QFETCH(int, count);
    QFETCH(double, last);
    const std::vector<double> values = linearTickValues(min, max, step, allowance);
    QCOMPARE(int(values.size()), count);
    // A failed QCOMPARE leaves the test, so front and back are read only after the count, never
    // zero in these rows, has matched.
    QCOMPARE(values.front(), min);
    QCOMPARE(values.back(), last);
}

void ChartMappingTest::zoomedAxisSteps_data() {
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("labels");
    // At most ten parts, the step from 1, 2, 5 times a power of ten.
    QTest::newRow("whole 30 s") << 0.0 << 30.0 << 5.0 << 0 << "0 5 10 15 20 25 30";
    QTest::newRow("ten parts exactly") << 0.0 << 10.0 << 1.0 << 0 << "0 1 2 3 4 5 6 7 8 9 10";
    // A tenth of the span is raised to the next allowed step, here 0.0883 to 0.1. Ticks are
    // multiples of the step, so they begin at 3.3 and not at the window edge 3.217.
    QTest::newRow("odd window") << 3.217 << 4.1 << 0.1 << 1
                                << "3.3 3.4 3.5 3.6 3.7 3.8 3.9 4.0 4.1";
    QTest::newRow("two-step") << 12.05 << 13.2 << 0.2 << 1 << "12.2 12.4 12.6 12.8 13.0 13.2";
    // Neither end has an exact binary form, so the span may be slightly off 0.01; the step must
    // still be 0.001 and both ends must keep their ticks.
    QTest::newRow("least span")
        << 1.234 << 1.244 << 0.001 << 3
        << "1.234 1.235 1.236 1.237 1.238 1.239 1.240 1.241 1.242 1.243 1.244";
    QTest::newRow("five-step") << 0.0 << 0.04 << 0.005 << 3
                               << "0.000 0.005 0.010 0.015 0.020 0.025 0.030 0.035 0.040";
    QTest::newRow("no span") << 1.0 << 1.0 << 0.0 << 0 << "";
}

void ChartMappingTest::zoomedAxisSteps() {
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, step);
    QFETCH(int, decimals);
    QFETCH(QString, labels);
    QCOMPARE(stepOf125(max - min), step);
    QCOMPARE(stepDecimals(step), decimals);
    QStringList texts;
    // Width 0 asks for no padding, so exactly one space separates the joined texts.
    for (double v : steppedTickValues(min, max, step))
        texts << axisLabel(v, 0, decimals);
    QCOMPARE(texts.join(QLatin1Char(' ')), labels);
}

void ChartMappingTest::axisWindowZoomAndPan_data() {
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("anchor");
    QTest::addColumn<double>("pan");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    // From the window 10..20 of 0..30, least span 0.01.
    QTest::newRow("in about the middle") << 0.5 << 15.0 << 0.0 << 12.5 << 17.5;
    QTest::newRow("in about the left end") << 0.5 << 10.0 << 0.0 << 10.0 << 15.0;
    // Four times the width would give -5..35, wider than the whole range, so the whole range is
    // returned.
    QTest::newRow("out is kept within the whole") << 4.0 << 15.0 << 0.0 << 0.0 << 30.0;
    QTest::newRow("out about the right end") << 2.0 << 20.0 << 0.0 << 0.0 << 20.0;
    QTest::newRow("out about the left end") << 2.0 << 10.0 << 0.0 << 10.0 << 30.0;
    QTest::newRow("no narrower than the least") << 1e-9 << 15.0 << 0.0 << 14.995 << 15.005;
    // Panning keeps the width: 60..70 is moved back to 20..30, not cut off.
    QTest::newRow("pan right stops at the end") << 1.0 << 15.0 << 50.0 << 20.0 << 30.0;
    QTest::newRow("pan left stops at the start") << 1.0 << 15.0 << -50.0 << 0.0 << 10.0;
}

void ChartMappingTest::axisWindowZoomAndPan() {
    QFETCH(double, factor);
    QFETCH(double, anchor);
    QFETCH(double, pan);
    QFETCH(double, min);
    QFETCH(double, max);
    const AxisWindow full{0, 30};
    // Zooming comes first, and the rows use either a pan of 0 or a factor of 1, so each operation
    // is tested alone.
    const AxisWindow w = panned(zoomed({10, 20}, factor, anchor, full, 0.01), pan, full);
    // The tolerance is absolute because some edges are expected at 0, where a relative comparison
    // would allow practically no rounding error.
    QVERIFY2(std::abs(w.min - min) < 1e-9 && std::abs(w.max - max) < 1e-9,
             qPrintable(QStringLiteral("%1..%2").arg(w.min).arg(w.max)));
}

QTEST_MAIN(ChartMappingTest)
#include "tst_chartmapping.moc"
