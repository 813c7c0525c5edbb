#pragma once

#include "colours/storedcolour.h"
#include "traces/bittrace.h"
#include "ui/sweptpicture.h"
#include "widgets/axiswindow.h"

#include <optional>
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
    const traces::BitTrace* trace() const { return m_trace; }

    // The picture stands still on a copy of the records as they are now, while the trace goes
    // on; resume shows everything that arrived meanwhile.
    void pause() { m_picture.pause(); }
    void resume() { m_picture.resume(); }
    bool paused() const { return m_picture.paused(); }
    // The records the chart shows: the copy while paused, else the trace's own.
    std::span<const traces::BitPoint> shownRecords() const { return m_picture.shownRecords(); }
    qint64 shownStartTime() const { return m_picture.shownStartTime(); }
    bool shownTriggered() const { return m_picture.shownTriggered(); }

    // The part of the time axis in view, in seconds; none shows the trace's whole view range,
    // as does a change of the trace's time base.
    void setTimeWindow(std::optional<widgets::AxisWindow> window) {
        m_picture.setTimeWindow(window);
    }
    std::optional<widgets::AxisWindow> timeWindow() const { return m_picture.timeWindow(); }

private:
    void showViewRange();
    void drawAppended(int index);
    void drawAll();
    void drawInputs(const traces::BitPoint& from, const traces::BitPoint& to);

    const traces::BitTrace* m_trace;
    widgets::ChartWidget* m_chart;
    SweptPicture<traces::BitTrace> m_picture;
    colours::StoredColour m_pen = colours::clYellow;
};

} // namespace wavelo::ui
