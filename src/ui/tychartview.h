#pragma once

#include "colours/storedcolour.h"
#include "traces/timetrace.h"

#include <array>
#include <QObject>

namespace wavelo::widgets {
class ChartWidget;
}

namespace wavelo::ui {

// Draws a TY trace as volts over time on its chart: each new record as it comes, everything
// at the chart's paint.
class TyChartView : public QObject {
    Q_OBJECT

public:
    // The trace and the chart must outlive the view.
    TyChartView(const traces::TimeTrace* trace, widgets::ChartWidget* chart,
                QObject* parent = nullptr);

    // Pen of channel 0 (A) to 3 (D); the chart redraws in it at its next paint.
    void setPen(int channel, colours::StoredColour color);
    const std::array<colours::StoredColour, traces::TyChannels>& pens() const { return m_pens; }
    widgets::ChartWidget* chart() const { return m_chart; }

private:
    void showViewRange();
    void showChannelSet();
    void drawAppended(int index);
    void drawAll();
    void drawChannel(int channel, const traces::TyPoint& from, const traces::TyPoint& to);

    const traces::TimeTrace* m_trace;
    widgets::ChartWidget* m_chart;
    std::array<colours::StoredColour, traces::TyChannels> m_pens{colours::clYellow, colours::clLime,
                                                                 colours::clRed, colours::clWhite};
};

} // namespace wavelo::ui
