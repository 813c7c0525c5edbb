#include "ui/tychartview.h"

#include "widgets/chartmapping.h"
#include "widgets/chartwidget.h"

namespace wavelo::ui {

TyChartView::TyChartView(const traces::TimeTrace* trace, widgets::ChartWidget* chart,
                         QObject* parent)
    : QObject(parent), m_trace(trace), m_chart(chart) {
    Q_ASSERT(trace && chart);
    showViewRange();
    connect(m_trace, &traces::SweptTrace::viewChanged, this, &TyChartView::showViewRange);
    connect(m_trace, &traces::TimeTrace::channelSetChanged, this, &TyChartView::showChannelSet);
    // A paused picture stands still, whatever the trace does.
    connect(m_trace, &traces::SweptTrace::cleared, this, [this] {
        if (!m_paused)
            m_chart->invalidate();
    });
    connect(m_trace, &traces::SweptTrace::appended, this, &TyChartView::drawAppended);
    connect(m_chart, &widgets::ChartWidget::painted, this, &TyChartView::drawAll);
}

void TyChartView::showViewRange() {
    m_window.reset();
    showTimeAxis();
}

void TyChartView::showTimeAxis() {
    if (m_window)
        m_chart->setXView(m_window->min, m_window->max, widgets::stepOf125(m_window->span()), true);
    else
        m_chart->setXView(0, m_trace->viewSeconds(), m_trace->gridSeconds(), false);
}

void TyChartView::setTimeWindow(std::optional<widgets::AxisWindow> window) {
    m_window = window;
    showTimeAxis();
}

void TyChartView::pause() {
    if (m_paused)
        return;
    const auto records = m_trace->records();
    m_frozen.assign(records.begin(), records.end());
    m_frozenStart = m_trace->startTime();
    m_paused = true;
}

void TyChartView::resume() {
    if (!m_paused)
        return;
    m_paused = false;
    m_frozen.clear();
    m_chart->invalidate();
}

std::span<const traces::TyPoint> TyChartView::shownRecords() const {
    return m_paused ? std::span<const traces::TyPoint>(m_frozen) : m_trace->records();
}

void TyChartView::showChannelSet() {
    m_chart->setYMax(5.0);
    m_chart->setAxisScales(widgets::XLinYLin);
    m_chart->invalidate();
}

void TyChartView::setPen(int channel, colours::StoredColour color) {
    if (channel < 0 || channel >= traces::TyChannels)
        return;
    m_pens[std::size_t(channel)] = color;
    m_chart->invalidate();
}

void TyChartView::drawAppended(int index) {
    if (index == 0 || m_paused)
        return;
    const auto records = m_trace->records();
    for (int channel = 0; channel < traces::TyChannels; ++channel)
        if (traces::tyChannelShown(m_trace->channelSet(), channel))
            drawChannel(channel, records[std::size_t(index - 1)], records[std::size_t(index)]);
}

void TyChartView::drawAll() {
    // The live drawing between paints keeps this width.
    m_chart->canvas().setPenWidth(3);
    const auto records = shownRecords();
    for (int channel = 0; channel < traces::TyChannels; ++channel) {
        if (!traces::tyChannelShown(m_trace->channelSet(), channel))
            continue;
        for (std::size_t k = 1; k < records.size(); ++k)
            drawChannel(channel, records[k - 1], records[k]);
    }
}

void TyChartView::drawChannel(int channel, const traces::TyPoint& from, const traces::TyPoint& to) {
    m_chart->setLineColour(m_pens[std::size_t(channel)]);
    m_chart->drawLine(
        from.elapsed / 1000.0, traces::tyChannelCount(from, channel) / device::CountsPerVolt,
        to.elapsed / 1000.0, traces::tyChannelCount(to, channel) / device::CountsPerVolt);
}

} // namespace wavelo::ui
