/*
 * Draws the shown channels of a time trace as coloured lines, in two ways that must agree. An
 * appended record adds one line per shown channel straight to the canvas, while a paint of the
 * chart draws all the shown records again. Both go through drawChannel, and SweptPicture decides
 * whether the records come from the trace or from the paused copy.
 */
#include "ui/tychartview.h"

#include "widgets/chartwidget.h"

namespace wavelo::ui {

TyChartView::TyChartView(const traces::TimeTrace* trace, widgets::ChartWidget* chart,
                         QObject* parent)
    : QObject(parent), m_trace(trace), m_chart(chart), m_picture(trace, chart) {
    Q_ASSERT(trace && chart);
    // viewChanged tells of later changes only, so the time axis is set once here.
    showViewRange();
    connect(m_trace, &traces::SweptTrace::viewChanged, this, &TyChartView::showViewRange);
    connect(m_trace, &traces::TimeTrace::channelSetChanged, this, &TyChartView::showChannelSet);
    // A paused picture stands still, whatever the trace does.
    connect(m_trace, &traces::SweptTrace::cleared, this, [this] { m_picture.traceCleared(); });
    connect(m_trace, &traces::SweptTrace::appended, this, &TyChartView::drawAppended);
    connect(m_chart, &widgets::ChartWidget::painted, this, &TyChartView::drawAll);
}

void TyChartView::showViewRange() {
    m_picture.showViewRange();
}

void TyChartView::showChannelSet() {
    m_chart->setYMax(5.0);
    m_chart->setAxisScales(widgets::XLinYLin);
    m_chart->invalidate();
}

void TyChartView::setPen(int channel, colours::StoredColour color) {
    // A channel outside the range is ignored, as it would index past the pens.
    if (channel < 0 || channel >= traces::TyChannels)
        return;
    m_pens[std::size_t(channel)] = color;
    m_chart->invalidate();
}

void TyChartView::drawAppended(int index) {
    // The first record has no predecessor to draw a line from, and a paused picture takes nothing
    // new.
    if (index == 0 || m_picture.paused())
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
        // Starts at 1 so that an empty or single-record trace draws nothing.
        for (std::size_t k = 1; k < records.size(); ++k)
            drawChannel(channel, records[k - 1], records[k]);
    }
}

// Scales elapsed by 1000 to the seconds of the time axis, so 1500 lands at 1.5, and counts to
// volts.
void TyChartView::drawChannel(int channel, const traces::TyPoint& from, const traces::TyPoint& to) {
    m_chart->setLineColour(m_pens[std::size_t(channel)]);
    m_chart->drawLine(
        from.elapsed / 1000.0, traces::tyChannelCount(from, channel) / device::CountsPerVolt,
        to.elapsed / 1000.0, traces::tyChannelCount(to, channel) / device::CountsPerVolt);
}

} // namespace wavelo::ui
