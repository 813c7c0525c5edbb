#include "recorders/xychartview.h"

#include "controls/diagram.h"

namespace {

// Outside a sample's step the XY canvas is in copy mode; this also holds when a drawing step
// throws half-way.
struct CopyModeOnExit {
    Canvas& canvas;
    ~CopyModeOnExit() { canvas.setPenMode(PenMode::Copy); }
};

QString AxisCaption(int index) {
    return QStringLiteral("U%1 in Volt").arg(index + 1);
}

} // namespace

XyChartView::XyChartView(const XyTrace* trace, TDefDiagram* chart, QObject* parent)
    : QObject(parent), m_trace(trace), m_chart(chart) {
    Q_ASSERT(trace && chart);
    connect(m_trace, &XyTrace::viewChanged, this, &XyChartView::showAxes);
    connect(m_trace, &XyTrace::cleared, m_chart, &TDefDiagram::Invalidate);
    connect(m_trace, &XyTrace::appended, this, &XyChartView::drawAppended);
    connect(m_trace, &XyTrace::sampleTaken, this, &XyChartView::followLivePoint);
    connect(m_chart, &TDefDiagram::OnPainted, this, &XyChartView::drawAll);
}

void XyChartView::showAxes() {
    m_chart->setCaptionX(AxisCaption(m_trace->xAxis()));
    m_chart->setCaptionY(AxisCaption(m_trace->yAxis()));
    m_chart->setXmax(5.0);
    m_chart->setYmax(5.0);
    m_chart->setDiaType(ltXLINYLIN);
    m_chart->Invalidate();
}

void XyChartView::setPen(TColor color) {
    m_pen = color;
    m_chart->Invalidate();
}

void XyChartView::eraseMarker() {
    if (!m_markerShown)
        return;
    m_chart->DrawPoint(m_markerX, m_markerY);
    m_markerShown = false;
}

void XyChartView::drawAppended(int index) {
    Canvas& canvas = m_chart->GetCanvas();
    const CopyModeOnExit copyModeOnExit{canvas};
    // The old marker goes before the line is drawn, so that erasing it restores the old line.
    canvas.setPenMode(PenMode::Xor);
    eraseMarker();
    if (index == 0)
        return;
    m_chart->setColorLine(m_pen);
    canvas.setPenMode(PenMode::Copy);
    canvas.setPenWidth(3);
    drawStoredLine(m_trace->records()[std::size_t(index - 1)],
                   m_trace->records()[std::size_t(index)]);
    canvas.setPenWidth(1);
}

void XyChartView::followLivePoint(bool stored) {
    const double xv = m_trace->live().x / CountsPerVolt;
    const double yv = m_trace->live().y / CountsPerVolt;
    // After a repaint wiped the marker, the marker is drawn again even where the point stands
    // still.
    const bool moved = xv != m_markerX || yv != m_markerY;
    if (!moved && m_markerShown && !stored)
        return;
    Canvas& canvas = m_chart->GetCanvas();
    const CopyModeOnExit copyModeOnExit{canvas};
    canvas.setPenMode(PenMode::Xor);
    eraseMarker();
    m_chart->DrawPoint(xv, yv);
    m_markerShown = true;
    m_markerX = xv;
    m_markerY = yv;
}

void XyChartView::drawStoredLine(const XyPoint& from, const XyPoint& to) {
    m_chart->DrawLine(from.x / CountsPerVolt, from.y / CountsPerVolt, to.x / CountsPerVolt,
                      to.y / CountsPerVolt);
}

void XyChartView::drawAll() {
    Canvas& canvas = m_chart->GetCanvas();
    m_chart->setColorLine(m_pen);
    canvas.setPenWidth(3);
    const auto records = m_trace->records();
    for (std::size_t k = 1; k < records.size(); ++k)
        drawStoredLine(records[k - 1], records[k]);
    canvas.setPenWidth(1);
    // The paint wiped the marker; the next sample must not erase it again.
    m_markerShown = false;
}
