#include "widgets/chartwidget.h"

#include <algorithm>
#include <cmath>

namespace wavelo::widgets {

namespace {

const QString kW = QStringLiteral("W");
// The y caption's distance from the labels' ink, in logical pixels: what the chart's font gives
// at 100 %, kept at every scale.
constexpr int kCaptionGap = 4;

// A tick position from a DEF table, rounded to the pixel; positions far outside are clamped.
int tablePixel(double v) {
    // std::clamp passes NaN through, and converting NaN to int is undefined, so the check must
    // come before the conversion.
    if (!std::isfinite(v))
        throw MappingError();
    return int(std::clamp(std::nearbyint(v), double(-kPixelLimit), double(kPixelLimit)));
}

// Ticks a DEF table can hold: its count is trusted no further than the room it has.
int tickCount(const TableAxis& def) {
    // Ticks are stored at indices 1 to kMaxTicks; a negative count becomes 0 and draws none.
    return std::clamp(def.TickCount, 0, TableAxis::kMaxTicks);
}

// The slash is added even when one or both parts are empty.
QString defCaption(const TableAxis& def) {
    return def.CaptionLeft + QLatin1Char('/') + def.CaptionRight;
}

} // namespace

// Rejected ranges return before anything is recorded, so m_plot keeps the ranges and steps of the
// last accepted call and no axis is drawn. Both axes share one try block: a failure while drawing
// X also skips Y.
void ChartWidget::drawAxes(double xmin, double xmax, double xdiv, double ymin, double ymax,
                           double ydiv) {
    const double xstep = gridStep(xmin, xmax, xdiv);
    const double ystep = gridStep(ymin, ymax, ydiv);
    if (!acceptsRanges(m_axisScales, xmin, xmax, ymin, ymax))
        return;
    m_plot.ScaleXmin = xmin;
    m_plot.ScaleXmax = xmax;
    m_plot.ScaleYmin = ymin;
    m_plot.ScaleYmax = ymax;
    m_plot.ScaleXstep = xstep;
    m_plot.ScaleYstep = ystep;
    m_rangesAccepted = true;

    // A failure ends this paint's axis drawing quietly; what was drawn so far stays.
    try {
        switch (xAxisKind(m_axisScales)) {
        case AxisKind::Lin:
            drawXLin();
            break;
        case AxisKind::Log:
            drawXLog();
            break;
        case AxisKind::Def:
            drawXTable();
            break;
        case AxisKind::None:
            break;
        }
        switch (yAxisKind(m_axisScales)) {
        case AxisKind::Lin:
            drawYLin();
            break;
        case AxisKind::Log:
            drawYLog();
            break;
        case AxisKind::Def:
            drawYTable();
            break;
        case AxisKind::None:
            break;
        }
    } catch (const std::exception&) {
    }
}

// Uses whatever pen the canvas holds; in a paint cycle runPaintCycle has set the grid colour and
// width beforehand.
void ChartWidget::gridLine(int x1, int y1, int x2, int y2) {
    m_canvas.moveTo(x1, y1);
    m_canvas.lineTo(x2, y2);
}

// An unzoomed axis counts from its minimum, so 0 to 100 in steps of 10 gives lines at 0, 10, up to
// 100. A zoomed one from 3 to 47 in steps of 5 gives lines at 5, 10, up to 45.
void ChartWidget::drawXLin() {
    const int h = m_canvas.textHeight(kW);
    const int d = m_xZoomed ? stepDecimals(m_plot.ScaleXstep)
                            : linearDecimals(m_plot.ScaleXmin, m_plot.ScaleXstep);
    const int b = plotBottom();
    m_canvas.setTextAnchor(TextAnchor::CentreTop);
    const std::vector<double> ticks =
        m_xZoomed ? steppedTickValues(m_plot.ScaleXmin, m_plot.ScaleXmax, m_plot.ScaleXstep)
                  : linearTickValues(m_plot.ScaleXmin, m_plot.ScaleXmax, m_plot.ScaleXstep, true);
    for (double x : ticks) {
        const int px = pixelX(x);
        gridLine(px, b, px, m_plot.PlotTop);
        m_canvas.textOut(px, b + 4, axisLabel(x, 3, d));
    }
    gridLine(m_plot.PlotLeft, b, plotRight(), b);
    m_canvas.textOut(m_plot.PlotLeft + m_plot.PlotWidth / 2, b + 2 * h, m_xCaption);
}

void ChartWidget::drawYLin() {
    if (m_yLabelMode == BetweenGridLines) {
        drawYLinBetween();
        return;
    }
    const int w = m_canvas.textWidth(kW);
    const int h = m_canvas.textHeight(kW);
    const int d = m_yZoomed ? stepDecimals(m_plot.ScaleYstep)
                            : linearDecimals(m_plot.ScaleYmin, m_plot.ScaleYstep);
    m_canvas.setTextAnchor(TextAnchor::RightBaseline);
    const std::vector<double> ticks =
        m_yZoomed ? steppedTickValues(m_plot.ScaleYmin, m_plot.ScaleYmax, m_plot.ScaleYstep)
                  : linearTickValues(m_plot.ScaleYmin, m_plot.ScaleYmax, m_plot.ScaleYstep, true);
    QStringList labels;
    for (double y : ticks) {
        const int py = pixelY(y);
        gridLine(m_plot.PlotLeft, py, plotRight(), py);
        labels << axisLabel(y, 4, d);
        m_canvas.textOut(m_plot.PlotLeft - w, py, labels.back());
    }
    gridLine(m_plot.PlotLeft, m_plot.PlotTop, m_plot.PlotLeft, plotBottom());
    m_canvas.setTextAnchor(TextAnchor::CentreBottom);
    textOutRotated(m_canvas.upwardsClearOf(m_plot.PlotLeft - 2 * h, m_yCaption, m_plot.PlotLeft - w,
                                           labels, kCaptionGap),
                   m_plot.PlotTop + m_plot.PlotHeight / 2, m_yCaption);
}

void ChartWidget::drawYLinBetween() {
    const int w = m_canvas.textWidth(kW);
    const int h = m_canvas.textHeight(kW);
    const int d = linearDecimals(m_plot.ScaleYmin, m_plot.ScaleYstep);
    m_canvas.setTextAnchor(TextAnchor::RightBaseline);
    for (double y :
         linearTickValues(m_plot.ScaleYmin, m_plot.ScaleYmax, m_plot.ScaleYstep, false)) {
        const int py = pixelY(y);
        gridLine(m_plot.PlotLeft, py, plotRight(), py);
        // Raised by half a text height from the grid line, into the gap above it.
        m_canvas.textOut(m_plot.PlotLeft - w, py - h / 2, axisLabel(y, 4, d));
    }
    gridLine(m_plot.PlotLeft, m_plot.PlotTop, m_plot.PlotLeft, plotBottom());
    // The ticks stay below the maximum, so the top edge needs a line of its own: 0 to 100 in steps
    // of 25 yields 0, 25, 50 and 75, and this line closes the plot at 100.
    gridLine(m_plot.PlotLeft, m_plot.PlotTop, plotRight(), m_plot.PlotTop);
    m_canvas.setTextAnchor(TextAnchor::RightBottom);
    textOutRotated(m_plot.PlotLeft - w, m_plot.PlotTop, m_yCaption);
}

void ChartWidget::drawXLog() {
    const int h = m_canvas.textHeight(kW);
    const int d = logDecimals(m_plot.ScaleXmin);
    const int b = plotBottom();
    const double max = m_plot.ScaleXmax;
    // The first decade is the whole power of ten nearest on the logarithmic scale: 0.01 gives -2,
    // 50 gives 2. acceptsRanges has already required a positive minimum for this axis type.
    double k = std::nearbyint(exactLog10(std::abs(m_plot.ScaleXmin)));
    m_canvas.setTextAnchor(TextAnchor::CentreTop);
    for (int decade = 0; exactLog10(max) >= k && decade < kMaxGridLines; ++decade) {
        const double step = exactPow10(k);
        double v = step;
        m_canvas.textOut(pixelX(v), b + h / 2, axisLabel(v, 3, d));
        // Nine additions reach 2 to 10 times the power of ten: for k = 1 the lines stand at 20,
        // 30, up to 100. The last one is therefore the line at which the next decade starts.
        for (int i = 0; i < 9; ++i) {
            v += step;
            const int px = pixelX(v);
            // Repeated addition can land just above max through rounding; the 1 % allowance keeps
            // that line.
            if (v <= max + max * 0.01)
                drawSegment(px, b, px, m_plot.PlotTop);
        }
        k += 1;
    }
    m_canvas.textOut(plotRight(), b + 8, axisLabel(max, 3, d));
    drawSegment(m_plot.PlotLeft, b, plotRight(), b);
    m_canvas.textOut(m_plot.PlotLeft + m_plot.PlotWidth / 2, b + 2 * h, m_xCaption);
}

void ChartWidget::drawYLog() {
    const int h = m_canvas.textHeight(kW);
    const int d = logDecimals(m_plot.ScaleYmin);
    const double max = m_plot.ScaleYmax;
    // Unlike the X axis the decades start at the range start itself, not at a power of ten.
    double k = exactLog10(std::abs(m_plot.ScaleYmin));
    m_canvas.setTextAnchor(TextAnchor::RightBaseline);
    QStringList labels;
    for (int decade = 0; exactLog10(max) > k && decade < kMaxGridLines; ++decade) {
        const double step = exactPow10(k);
        double v = step;
        labels << axisLabel(v, 4, d);
        m_canvas.textOut(m_plot.PlotLeft - 4, pixelY(v) + 4, labels.back());
        for (int i = 0; i < 9; ++i) {
            v += step;
            const int py = pixelY(v);
            if (v <= max + max * 0.01)
                drawSegment(m_plot.PlotLeft, py, plotRight(), py);
        }
        k += 1;
    }
    labels << axisLabel(max, 4, d);
    m_canvas.textOut(m_plot.PlotLeft - 4, m_plot.PlotTop + 4, labels.back());
    drawSegment(m_plot.PlotLeft, m_plot.PlotTop, m_plot.PlotLeft, plotBottom());
    m_canvas.setTextAnchor(TextAnchor::CentreBottom);
    const int captionX = m_yLabelMode == BetweenGridLines
                             ? m_plot.PlotLeft - 2 * h
                             : m_canvas.upwardsClearOf(m_plot.PlotLeft - 2 * h, m_yCaption,
                                                       m_plot.PlotLeft - 4, labels, kCaptionGap);
    textOutRotated(captionX, m_plot.PlotTop + m_plot.PlotHeight / 2, m_yCaption);
}

void ChartWidget::drawXTable() {
    const int h = m_canvas.textHeight(kW);
    const int b = plotBottom();
    m_canvas.setTextAnchor(TextAnchor::CentreTop);
    // Tick positions are fractions of the plot width: with PlotLeft 60 and PlotWidth 210, a
    // position of 0.5 falls on pixel 165. A tick with an empty label still gets its grid line.
    for (int i = 1; i <= tickCount(m_xTable); ++i) {
        const int px =
            tablePixel(m_plot.PlotLeft + m_plot.PlotWidth * m_xTable.TickPos[std::size_t(i)]);
        gridLine(px, b, px, m_plot.PlotTop);
        const QString& label = m_xTable.TickLabel[std::size_t(i)];
        if (!label.isEmpty())
            m_canvas.textOut(px, b + 4, label);
    }
    gridLine(m_plot.PlotLeft, b, plotRight(), b);
    m_canvas.setTextAnchor(TextAnchor::RightBaseline);
    m_canvas.textOut(plotRight(), b + 2 * h, defCaption(m_xTable));
    gridLine(plotRight() - 1, m_plot.PlotTop, plotRight() - 1, b);
}

void ChartWidget::drawYTable() {
    const int w = m_canvas.textWidth(kW);
    const int h = m_canvas.textHeight(kW);
    const int b = plotBottom();
    m_canvas.setTextAnchor(TextAnchor::RightBaseline);
    for (int i = 1; i <= tickCount(m_yTable); ++i) {
        // Subtracted from the bottom because pixel rows grow downwards: with b at 150 and a plot
        // height of 120, a position of 0.25 falls on row 120.
        const int py = tablePixel(b - m_plot.PlotHeight * m_yTable.TickPos[std::size_t(i)]);
        gridLine(m_plot.PlotLeft, py, plotRight(), py);
        const QString& label = m_yTable.TickLabel[std::size_t(i)];
        if (!label.isEmpty())
            m_canvas.textOut(m_plot.PlotLeft - w, py, label);
    }
    gridLine(m_plot.PlotLeft, m_plot.PlotTop, m_plot.PlotLeft, b);
    gridLine(m_plot.PlotLeft, m_plot.PlotTop, plotRight(), m_plot.PlotTop);
    // Stands upright above the plot's top edge and keeps the right-aligned anchor of the tick
    // labels, so it ends at the same column as they do.
    m_canvas.textOut(m_plot.PlotLeft - w, m_plot.PlotTop - h, defCaption(m_yTable));
}

} // namespace wavelo::widgets
