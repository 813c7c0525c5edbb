/*
 * Draws the eight input lanes of a bit trace as step lines on a chart. While a sweep runs, each
 * appended record adds just the piece from its predecessor; when the chart has painted itself, the
 * shown records are drawn again from the start. Both paths end in drawInputs, so live and
 * repainted lines have the same shape.
 */
#include "ui/bitchartview.h"

#include "widgets/chartwidget.h"

namespace wavelo::ui {

BitChartView::BitChartView(const traces::BitTrace* trace, widgets::ChartWidget* chart,
                           QObject* parent)
    : QObject(parent), m_trace(trace), m_chart(chart), m_picture(trace, chart) {
    Q_ASSERT(trace && chart);
    // The trace sets its first range in its constructor without a signal, so it is fetched here
    // once.
    showViewRange();
    connect(m_trace, &traces::SweptTrace::viewChanged, this, &BitChartView::showViewRange);
    // A paused picture stands still, whatever the trace does.
    connect(m_trace, &traces::SweptTrace::cleared, this, [this] { m_picture.traceCleared(); });
    connect(m_trace, &traces::SweptTrace::appended, this, &BitChartView::drawAppended);
    connect(m_chart, &widgets::ChartWidget::painted, this, &BitChartView::drawAll);
}

void BitChartView::showViewRange() {
    m_picture.showViewRange();
}

void BitChartView::setPen(colours::StoredColour color) {
    m_pen = color;
    m_chart->invalidate();
}

// Record 0 has no predecessor, so the first line appears with record 1, and a restarted sweep is
// not joined to the old one.
void BitChartView::drawAppended(int index) {
    if (index > 0 && !m_picture.paused())
        drawInputs(m_trace->records()[std::size_t(index - 1)],
                   m_trace->records()[std::size_t(index)]);
}

void BitChartView::drawAll() {
    // Drawn with the pen width the paint cycle leaves.
    const auto records = shownRecords();
    for (std::size_t k = 1; k < records.size(); ++k)
        drawInputs(records[k - 1], records[k]);
}

void BitChartView::drawInputs(const traces::BitPoint& from, const traces::BitPoint& to) {
    m_chart->setLineColour(m_pen);
    const double tp = from.elapsed / 1000.0;
    const double tn = to.elapsed / 1000.0;
    for (int n = 0; n < 8; ++n) {
        const int p = (from.inputs >> n) & 1;
        const int c = (to.inputs >> n) & 1;
        // Lane n lies between n and n + 0.5: input 3 is drawn at 3.0 when low and 3.5 when high.
        const double yp = n + 0.5 * p;
        const double yc = n + 0.5 * c;
        // The old level holds until the new record's time, where a change adds a vertical edge.
        m_chart->drawLine(tp, yp, tn, yp);
        if (p != c)
            m_chart->drawLine(tn, yc, tn, yp);
    }
}

} // namespace wavelo::ui
