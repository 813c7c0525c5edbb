/*
 * Draws the grid, tick labels and captions of both axes into the canvas. DrawAxes first stores the
 * accepted ranges in ctx_, then picks one X and one Y routine by chart type. The linear and
 * logarithmic routines read their range from ctx_ and place values with MapX and MapY, while the
 * DEF ones place ticks from a table of fractions. The text anchor is canvas state, so each routine
 * sets it before its first text. X runs before Y, so a failure in X leaves out the Y axis too.
 */
#include "widgets/diagram.h"

#include <algorithm>
#include <cmath>

namespace wavelo::widgets {

namespace {

// Its measured width and height are the spacing unit for labels and captions, so the distances
// follow the font.
const QString kW = QStringLiteral("W");

// A tick position from a DEF table, rounded to the pixel; positions far outside are clamped.
int tablePixel(double v) {
    // Tested first because clamp hands a NaN through, and converting that to int is undefined.
    if (!std::isfinite(v))
        throw MappingError();
    return int(std::clamp(std::nearbyint(v), double(-kPixelLimit), double(kPixelLimit)));
}

// Ticks a DEF table can hold: its count is trusted no further than the room it has.
int tickCount(const TDefAxis& def) {
    // The result is also the highest index read, since the tick loops run from 1 and skip slot 0.
    return std::clamp(def.TickCount, 0, TDefAxis::kMaxTicks);
}

// The slash is written even when one side is empty.
QString defCaption(const TDefAxis& def) {
    return def.CaptionLeft + QLatin1Char('/') + def.CaptionRight;
}

} // namespace

// Draws with the canvas's current pen and font colour, which the paint cycle sets beforehand; it
// asks for no screen copy itself.
void TDefDiagram::DrawAxes(double xmin, double xmax, double xdiv, double ymin, double ymax,
                           double ydiv) {
    const double xstep = gridStep(xmin, xmax, xdiv);
    const double ystep = gridStep(ymin, ymax, ydiv);
    // Rejected ranges leave the earlier scales in place, so MapX and MapY go on using the last
    // accepted ones.
    if (!acceptsRanges(diaType_, xmin, xmax, ymin, ymax))
        return;
    ctx_.ScaleXmin = xmin;
    ctx_.ScaleXmax = xmax;
    ctx_.ScaleYmin = ymin;
    ctx_.ScaleYmax = ymax;
    ctx_.ScaleXstep = xstep;
    ctx_.ScaleYstep = ystep;
    // Set before any drawing, so DrawLine and DrawPoint work even if an axis routine fails below.
    rangesAccepted_ = true;

    // A failure ends this paint's axis drawing quietly; what was drawn so far stays.
    try {
        switch (xAxisKind(diaType_)) {
        case AxisKind::Lin:
            DrawXLin();
            break;
        case AxisKind::Log:
            DrawXLog();
            break;
        case AxisKind::Def:
            DrawXDef();
            break;
        case AxisKind::None:
            break;
        }
        switch (yAxisKind(diaType_)) {
        case AxisKind::Lin:
            DrawYLin();
            break;
        case AxisKind::Log:
            DrawYLog();
            break;
        case AxisKind::Def:
            DrawYDef();
            break;
        case AxisKind::None:
            break;
        }
    } catch (const std::exception&) {
    }
}

void TDefDiagram::gridLine(int x1, int y1, int x2, int y2) {
    canvas_.moveTo(x1, y1);
    canvas_.lineTo(x2, y2);
}

void TDefDiagram::DrawXLin() {
    const int h = canvas_.textHeight(kW);
    const int d = linearDecimals(ctx_.ScaleXmin, ctx_.ScaleXstep);
    const int b = plotBottom();
    canvas_.setTextAnchor(TextAnchor::CentreTop);
    for (double x : linearTickValues(ctx_.ScaleXmin, ctx_.ScaleXmax, ctx_.ScaleXstep, true)) {
        const int px = MapX(x);
        gridLine(px, b, px, ctx_.PlotTop);
        canvas_.textOut(px, b + 4, axisLabel(x, 3, d));
    }
    gridLine(ctx_.PlotLeft, b, plotRight(), b);
    // Centred under the plot, two text heights down: with PlotLeft 60 and PlotWidth 210 the middle
    // is x = 165.
    canvas_.textOut(ctx_.PlotLeft + ctx_.PlotWidth / 2, b + 2 * h, captionX_);
}

void TDefDiagram::DrawYLin() {
    if (diaMode_ == md05) {
        DrawYLin05();
        return;
    }
    const int w = canvas_.textWidth(kW);
    const int h = canvas_.textHeight(kW);
    const int d = linearDecimals(ctx_.ScaleYmin, ctx_.ScaleYstep);
    canvas_.setTextAnchor(TextAnchor::RightBaseline);
    for (double y : linearTickValues(ctx_.ScaleYmin, ctx_.ScaleYmax, ctx_.ScaleYstep, true)) {
        const int py = MapY(y);
        gridLine(ctx_.PlotLeft, py, plotRight(), py);
        canvas_.textOut(ctx_.PlotLeft - w, py, axisLabel(y, 4, d));
    }
    gridLine(ctx_.PlotLeft, ctx_.PlotTop, ctx_.PlotLeft, plotBottom());
    canvas_.setTextAnchor(TextAnchor::CentreBottom);
    TextOutRotated(ctx_.PlotLeft - 2 * h, ctx_.PlotTop + ctx_.PlotHeight / 2, captionY_);
}

// The md05 form raises each label half a text height above its grid line, closes the plot at the
// top and puts the caption beside the top left corner instead of halfway up.
void TDefDiagram::DrawYLin05() {
    const int w = canvas_.textWidth(kW);
    const int h = canvas_.textHeight(kW);
    const int d = linearDecimals(ctx_.ScaleYmin, ctx_.ScaleYstep);
    canvas_.setTextAnchor(TextAnchor::RightBaseline);
    for (double y : linearTickValues(ctx_.ScaleYmin, ctx_.ScaleYmax, ctx_.ScaleYstep, false)) {
        const int py = MapY(y);
        gridLine(ctx_.PlotLeft, py, plotRight(), py);
        canvas_.textOut(ctx_.PlotLeft - w, py - h / 2, axisLabel(y, 4, d));
    }
    gridLine(ctx_.PlotLeft, ctx_.PlotTop, ctx_.PlotLeft, plotBottom());
    gridLine(ctx_.PlotLeft, ctx_.PlotTop, plotRight(), ctx_.PlotTop);
    canvas_.setTextAnchor(TextAnchor::RightBottom);
    TextOutRotated(ctx_.PlotLeft - w, ctx_.PlotTop, captionY_);
}

void TDefDiagram::DrawXLog() {
    const int h = canvas_.textHeight(kW);
    const int d = logDecimals(ctx_.ScaleXmin);
    const int b = plotBottom();
    const double max = ctx_.ScaleXmax;
    // Rounds to the nearest whole decade, so the first label need not be the range start: 20 gives
    // k = 1 and starts at 10, 50 gives k = 2 and starts at 100.
    double k = std::nearbyint(exactLog10(std::abs(ctx_.ScaleXmin)));
    canvas_.setTextAnchor(TextAnchor::CentreTop);
    // An end on a power of ten gets a pass of its own: for 1 to 1000, k = 3 still writes the label
    // 1000, but its lines from 2000 on fail the test below. The decade count bounds the loop for
    // very wide ranges.
    for (int decade = 0; exactLog10(max) >= k && decade < kMaxGridLines; ++decade) {
        const double step = exactPow10(k);
        double v = step;
        canvas_.textOut(MapX(v), b + h / 2, axisLabel(v, 3, d));
        // Nine steps run from 2 to 10 times the decade start, so the last line is the start of the
        // next decade. The one percent allowance keeps the line at the range end when the repeated
        // addition lands slightly above it.
        for (int i = 0; i < 9; ++i) {
            v += step;
            const int px = MapX(v);
            if (v <= max + max * 0.01)
                DrawSegment(px, b, px, ctx_.PlotTop);
        }
        k += 1;
    }
    canvas_.textOut(plotRight(), b + 8, axisLabel(max, 3, d));
    DrawSegment(ctx_.PlotLeft, b, plotRight(), b);
    canvas_.textOut(ctx_.PlotLeft + ctx_.PlotWidth / 2, b + 2 * h, captionX_);
}

void TDefDiagram::DrawYLog() {
    const int h = canvas_.textHeight(kW);
    const int d = logDecimals(ctx_.ScaleYmin);
    const double max = ctx_.ScaleYmax;
    // Unlike the X axis the decades start at the range start itself, not at a power of ten.
    double k = exactLog10(std::abs(ctx_.ScaleYmin));
    canvas_.setTextAnchor(TextAnchor::RightBaseline);
    // A start of 20 gives lines at 40, 60 and so on up to 200, where the next decade begins. The
    // strict comparison leaves an end that closes a decade to the separate label after the loop.
    for (int decade = 0; exactLog10(max) > k && decade < kMaxGridLines; ++decade) {
        const double step = exactPow10(k);
        double v = step;
        canvas_.textOut(ctx_.PlotLeft - 4, MapY(v) + 4, axisLabel(v, 4, d));
        for (int i = 0; i < 9; ++i) {
            v += step;
            const int py = MapY(v);
            if (v <= max + max * 0.01)
                DrawSegment(ctx_.PlotLeft, py, plotRight(), py);
        }
        k += 1;
    }
    canvas_.textOut(ctx_.PlotLeft - 4, ctx_.PlotTop + 4, axisLabel(max, 4, d));
    DrawSegment(ctx_.PlotLeft, ctx_.PlotTop, ctx_.PlotLeft, plotBottom());
    canvas_.setTextAnchor(TextAnchor::CentreBottom);
    TextOutRotated(ctx_.PlotLeft - 2 * h, ctx_.PlotTop + ctx_.PlotHeight / 2, captionY_);
}

void TDefDiagram::DrawXDef() {
    const int h = canvas_.textHeight(kW);
    const int b = plotBottom();
    canvas_.setTextAnchor(TextAnchor::CentreTop);
    for (int i = 1; i <= tickCount(defX_); ++i) {
        // TickPos is a fraction of the plot width: 0.25 with PlotLeft 60 and PlotWidth 210 gives
        // 112.5, then rounded to a pixel.
        const int px = tablePixel(ctx_.PlotLeft + ctx_.PlotWidth * defX_.TickPos[std::size_t(i)]);
        gridLine(px, b, px, ctx_.PlotTop);
        const QString& label = defX_.TickLabel[std::size_t(i)];
        if (!label.isEmpty())
            canvas_.textOut(px, b + 4, label);
    }
    gridLine(ctx_.PlotLeft, b, plotRight(), b);
    canvas_.setTextAnchor(TextAnchor::RightBaseline);
    canvas_.textOut(plotRight(), b + 2 * h, defCaption(defX_));
    // Closes the plot on the right, one pixel inside its edge.
    gridLine(plotRight() - 1, ctx_.PlotTop, plotRight() - 1, b);
}

void TDefDiagram::DrawYDef() {
    const int w = canvas_.textWidth(kW);
    const int h = canvas_.textHeight(kW);
    const int b = plotBottom();
    canvas_.setTextAnchor(TextAnchor::RightBaseline);
    for (int i = 1; i <= tickCount(defY_); ++i) {
        // Fractions count upwards from the bottom edge: 0.25 with the bottom at 150 and PlotHeight
        // 120 gives 120.
        const int py = tablePixel(b - ctx_.PlotHeight * defY_.TickPos[std::size_t(i)]);
        gridLine(ctx_.PlotLeft, py, plotRight(), py);
        const QString& label = defY_.TickLabel[std::size_t(i)];
        if (!label.isEmpty())
            canvas_.textOut(ctx_.PlotLeft - w, py, label);
    }
    gridLine(ctx_.PlotLeft, ctx_.PlotTop, ctx_.PlotLeft, b);
    gridLine(ctx_.PlotLeft, ctx_.PlotTop, plotRight(), ctx_.PlotTop);
    // Still uses the right-hand baseline anchor of the tick labels, so the caption ends left of
    // the plot, one text height above it.
    canvas_.textOut(ctx_.PlotLeft - w, ctx_.PlotTop - h, defCaption(defY_));
}

} // namespace wavelo::widgets
