#pragma once

#include "colours/storedcolour.h"
#include "traces/bittrace.h"

#include <QObject>

namespace wavelo::widgets {
class ChartWidget;
}

namespace wavelo::ui {

// Draws a bit trace on its chart as stepped traces, input n at height n while low and n + 0.5
// while high: each new record as it comes, everything at the chart's paint.
class BitChartView : public QObject {
    Q_OBJECT

public:
    // The trace and the chart must outlive the view.
    BitChartView(const traces::BitTrace* trace, widgets::ChartWidget* chart,
                 QObject* parent = nullptr);

    // Pen of all eight traces; the chart redraws in it at its next paint.
    void setPen(colours::StoredColour color);
    colours::StoredColour pen() const { return m_pen; }
    widgets::ChartWidget* chart() const { return m_chart; }

private:
    void showViewRange();
    void drawAppended(int index);
    void drawAll();
    void drawInputs(const traces::BitPoint& from, const traces::BitPoint& to);

    const traces::BitTrace* m_trace;
    widgets::ChartWidget* m_chart;
    colours::StoredColour m_pen = colours::clYellow;
};

} // namespace wavelo::ui
