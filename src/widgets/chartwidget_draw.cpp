/*
 * Draws chart lines and point markers given in world coordinates. A line is first cut to the scale
 * ranges when either axis is zoomed, while a marker is kept or dropped whole by its centre; what
 * remains is mapped to pixels and drawn on m_canvas. Each draw then passes only the box it touched
 * to screenCopyAfterDrawing. The pen colour is set before the early returns, so it changes even
 * when nothing is drawn.
 */
#include "widgets/chartwidget.h"

#include <algorithm>

namespace wavelo::widgets {

// Liang and Barsky's cut of the segment's parameter range to the rectangle, in world units.
bool ChartWidget::clipToRanges(double& x1, double& y1, double& x2, double& y2) const {
    // One zoomed axis is enough for both to be cut; with neither zoomed the ends pass unchanged,
    // even outside the scale.
    if (!m_xZoomed && !m_yZoomed)
        return true;
    double t0 = 0;
    double t1 = 1;
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    // Each edge demands p * t <= q. A negative p means the segment enters there and raises t0, a
    // positive p that it leaves and lowers t1. With x from 0 to 10 and ScaleXmin 2, p = -10 and q
    // = -2 give t0 = 0.2, so x1 becomes 2.
    const auto cut = [&](double p, double q) {
        // Parallel to the edge, where dividing would fail: the sign of q decides, and a segment on
        // the edge stays.
        if (p == 0)
            return q >= 0;
        const double r = q / p;
        if (p < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        return t0 <= t1;
    };
    if (!cut(-dx, x1 - m_plot.ScaleXmin) || !cut(dx, m_plot.ScaleXmax - x1) ||
        !cut(-dy, y1 - m_plot.ScaleYmin) || !cut(dy, m_plot.ScaleYmax - y1))
        return false;
    const double sx = x1;
    const double sy = y1;
    // An end that was not cut keeps its exact value.
    if (t1 < 1) {
        x2 = sx + t1 * dx;
        y2 = sy + t1 * dy;
    }
    if (t0 > 0) {
        x1 = sx + t0 * dx;
        y1 = sy + t0 * dy;
    }
    return true;
}

// Callers check m_rangesAccepted before mapping.
int ChartWidget::pixelX(double x) const {
    return mapX(m_plot, m_axisScales, m_xTable, x);
}

int ChartWidget::pixelY(double y) const {
    return mapY(m_plot, m_axisScales, m_yTable, y);
}

void ChartWidget::drawLine(double x1, double y1, double x2, double y2) {
    m_canvas.setPenColor(m_lineColour);
    // Before the first accepted ranges there is no scale to map with.
    if (!m_rangesAccepted || !clipToRanges(x1, y1, x2, y2))
        return;
    const int px1 = pixelX(x1);
    const int py1 = pixelY(y1);
    const int px2 = pixelX(x2);
    const int py2 = pixelY(y2);
    m_canvas.moveTo(px1, py1);
    m_canvas.lineTo(px2, py2);
    // Only the segment's box goes to the screen, widened by the pen on every side.
    const int reach = m_canvas.penWidth() / 2 + 1;
    // A line running left or up gives a negative size, which widening would shrink unless
    // normalized first.
    screenCopyAfterDrawing(QRect(QPoint(px1, py1), QPoint(px2, py2))
                               .normalized()
                               .adjusted(-reach, -reach, reach, reach));
}

void ChartWidget::drawPoint(double x, double y) {
    m_canvas.setPenColor(m_pointColour);
    if (!m_rangesAccepted)
        return;
    // Negating the inside test also drops NaN coordinates.
    if ((m_xZoomed || m_yZoomed) && !(x >= m_plot.ScaleXmin && x <= m_plot.ScaleXmax &&
                                      y >= m_plot.ScaleYmin && y <= m_plot.ScaleYmax))
        return;
    const int px = pixelX(x);
    const int py = pixelY(y);
    drawMarker(px, py);
    const int reach = m_markerSize + m_canvas.penWidth() / 2 + 1;
    // Marker size 3 and pen width 1 give reach 4, a box of 9 pixels centred on px.
    screenCopyAfterDrawing(QRect(px - reach, py - reach, 2 * reach + 1, 2 * reach + 1));
}

// The shapes are bits and combine: 3 draws the diagonal cross and the diamond.
void ChartWidget::drawMarker(int x, int y) {
    const int s = m_markerSize;
    if (m_markerShapes & 1) { // diagonal cross
        drawSegment(x - s, y - s, x + s, y + s);
        drawSegment(x + s, y - s, x - s, y + s);
    }
    if (m_markerShapes & 2) { // diamond
        drawSegment(x, y - s, x + s, y);
        drawSegment(x + s, y, x, y + s);
        drawSegment(x, y + s, x - s, y);
        drawSegment(x - s, y, x, y - s);
    }
    if (m_markerShapes & 4) { // square
        drawSegment(x - s, y - s, x + s, y - s);
        drawSegment(x + s, y - s, x + s, y + s);
        drawSegment(x + s, y + s, x - s, y + s);
        drawSegment(x - s, y + s, x - s, y - s);
    }
    if (m_markerShapes & 8) { // triangle, apex up
        drawSegment(x, y - s, x + s, y + s);
        drawSegment(x + s, y + s, x - s, y + s);
        drawSegment(x - s, y + s, x, y - s);
    }
    if (m_markerShapes & 16) // dot: sets the single pixel (x, y)
        drawSegment(x, y, x + 1, y + 1);
    if (m_markerShapes & 32) { // upright cross
        drawSegment(x - s, y, x + s, y);
        drawSegment(x, y - s, x, y + s);
    }
    if (m_markerShapes & 64) // circle
        m_canvas.ellipse(x - s, y - s, x + s, y + s);
}

void ChartWidget::drawSegment(int x1, int y1, int x2, int y2) {
    m_canvas.polyline(QPoint(x1, y1), QPoint(x2, y2));
}

void ChartWidget::textOutRotated(int x, int y, const QString& text) {
    if (text.isEmpty())
        return;
    // Despite the method's name, this mode writes the text level.
    if (m_yLabelMode == BetweenGridLines)
        m_canvas.textOut(x, y, text);
    else
        m_canvas.textOutUpwards(x, y, text);
}

} // namespace wavelo::widgets
