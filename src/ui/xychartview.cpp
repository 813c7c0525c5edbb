/*
 * Draws an XY trace as joined lines and lets a marker follow the live point. Stored lines are
 * painted in copy mode with width 3, the marker in XOR mode with width 1, so that drawing it a
 * second time at the same place removes it without a repaint. For this the marker fields must
 * match what is on the canvas: drawing, erasing and a full paint each update them. Pausing copies
 * points and stamps and takes the marker away until samples are followed again.
 */
#include "ui/xychartview.h"

#include "widgets/chartmapping.h"
#include "widgets/chartwidget.h"

namespace wavelo::ui {

namespace {

// Outside a sample's step the XY canvas is in copy mode; this also holds when a drawing step
// throws half-way.
struct CopyModeOnExit {
    widgets::Canvas& canvas;
    ~CopyModeOnExit() { canvas.setPenMode(widgets::PenMode::Copy); }
};

// Axis indexes count from 0, the captions from 1: index 0 gives "U1 in Volt".
QString AxisCaption(int index) {
    return QStringLiteral("U%1 in Volt").arg(index + 1);
}

} // namespace

XyChartView::XyChartView(const traces::XyTrace* trace, widgets::ChartWidget* chart, QObject* parent)
    : QObject(parent), m_trace(trace), m_chart(chart) {
    Q_ASSERT(trace && chart);
    connect(m_trace, &traces::XyTrace::viewChanged, this, &XyChartView::showAxes);
    // A paused picture stands still, whatever the trace does.
    connect(m_trace, &traces::XyTrace::cleared, this, [this] {
        if (!m_paused)
            m_chart->invalidate();
    });
    connect(m_trace, &traces::XyTrace::appended, this, &XyChartView::drawAppended);
    connect(m_trace, &traces::XyTrace::sampleTaken, this, &XyChartView::followLivePoint);
    connect(m_chart, &widgets::ChartWidget::painted, this, &XyChartView::drawAll);
}

void XyChartView::pause() {
    if (m_paused)
        return;
    const auto points = m_trace->records();
    const auto stamps = m_trace->stamps();
    // Points and stamps are copied together, so an index means the same record in both while
    // paused.
    m_frozen.assign(points.begin(), points.end());
    m_frozenStamps.assign(stamps.begin(), stamps.end());
    // The live marker leaves the standing picture.
    widgets::Canvas& canvas = m_chart->canvas();
    const CopyModeOnExit copyModeOnExit{canvas};
    canvas.setPenMode(widgets::PenMode::Xor);
    eraseMarker();
    // Set last, so that a copy or drawing step that throws leaves the view live.
    m_paused = true;
}

void XyChartView::resume() {
    if (!m_paused)
        return;
    m_paused = false;
    m_frozen.clear();
    m_frozenStamps.clear();
    // Brings in the lines stored meanwhile; the marker returns with the next sample.
    m_chart->invalidate();
}

// While paused the span points into the frozen copy, so it must not be kept beyond resume.
std::span<const traces::XyPoint> XyChartView::shownPoints() const {
    return m_paused ? std::span<const traces::XyPoint>(m_frozen) : m_trace->records();
}

std::span<const qint64> XyChartView::shownStamps() const {
    return m_paused ? std::span<const qint64>(m_frozenStamps) : m_trace->stamps();
}

void XyChartView::setZoom(std::optional<Zoom> zoom) {
    m_zoom = zoom;
    if (m_zoom) {
        m_chart->setXView(m_zoom->x.min, m_zoom->x.max, widgets::stepOf125(m_zoom->x.span()), true);
        m_chart->setYView(m_zoom->y.min, m_zoom->y.max, widgets::stepOf125(m_zoom->y.span()), true);
    } else {
        m_chart->setXView(0, 5.0, 0, false);
        m_chart->setYView(0, 5.0, 0, false);
    }
}

void XyChartView::showAxes() {
    m_chart->setXCaption(AxisCaption(m_trace->xAxis()));
    m_chart->setYCaption(AxisCaption(m_trace->yAxis()));
    m_chart->setXMax(5.0);
    m_chart->setYMax(5.0);
    m_chart->setAxisScales(widgets::XLinYLin);
    m_chart->invalidate();
}

void XyChartView::setPen(colours::StoredColour color) {
    m_pen = color;
    m_chart->invalidate();
}

// Needs the canvas in XOR mode, which the callers set: the second drawing at the remembered place
// cancels the first. Without a marker on the canvas it must do nothing, or it would draw one.
void XyChartView::eraseMarker() {
    if (!m_markerShown)
        return;
    m_chart->drawPoint(m_markerX, m_markerY);
    m_markerShown = false;
}

void XyChartView::drawAppended(int index) {
    if (m_paused)
        return;
    widgets::Canvas& canvas = m_chart->canvas();
    const CopyModeOnExit copyModeOnExit{canvas};
    // The old marker goes before the line is drawn, so that erasing it restores the old line.
    canvas.setPenMode(widgets::PenMode::Xor);
    eraseMarker();
    // The first point has no line yet, but the old marker had to go all the same.
    if (index == 0)
        return;
    m_chart->setLineColour(m_pen);
    canvas.setPenMode(widgets::PenMode::Copy);
    canvas.setPenWidth(3);
    drawStoredLine(m_trace->records()[std::size_t(index - 1)],
                   m_trace->records()[std::size_t(index)]);
    // Back to the marker's width: a marker erased with another width than it was drawn with would
    // leave traces.
    canvas.setPenWidth(1);
}

// Runs for each sample taken, stored or not, and moves the marker to the live point.
void XyChartView::followLivePoint(bool stored) {
    if (m_paused)
        return;
    const double xv = m_trace->live().x / device::CountsPerVolt;
    const double yv = m_trace->live().y / device::CountsPerVolt;
    // After a repaint wiped the marker, the marker is drawn again even where the point stands
    // still.
    const bool moved = xv != m_markerX || yv != m_markerY;
    // Skips the work only if the marker is on the canvas, at the right place, and no point was
    // stored.
    if (!moved && m_markerShown && !stored)
        return;
    widgets::Canvas& canvas = m_chart->canvas();
    const CopyModeOnExit copyModeOnExit{canvas};
    canvas.setPenMode(widgets::PenMode::Xor);
    eraseMarker();
    m_chart->drawPoint(xv, yv);
    m_markerShown = true;
    // Remembered for eraseMarker, which has to hit exactly this place.
    m_markerX = xv;
    m_markerY = yv;
}

void XyChartView::drawStoredLine(const traces::XyPoint& from, const traces::XyPoint& to) {
    m_chart->drawLine(from.x / device::CountsPerVolt, from.y / device::CountsPerVolt,
                      to.x / device::CountsPerVolt, to.y / device::CountsPerVolt);
}

// Repaints the lines from the frozen copy while paused, else from the trace, with the same pen and
// width as drawAppended, so a repaint does not change their look.
void XyChartView::drawAll() {
    widgets::Canvas& canvas = m_chart->canvas();
    m_chart->setLineColour(m_pen);
    canvas.setPenWidth(3);
    const auto records = shownPoints();
    for (std::size_t k = 1; k < records.size(); ++k)
        drawStoredLine(records[k - 1], records[k]);
    canvas.setPenWidth(1);
    // The paint wiped the marker; the next sample must not erase it again.
    m_markerShown = false;
}

} // namespace wavelo::ui
