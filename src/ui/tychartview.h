#pragma once

#include "colours/storedcolour.h"
#include "traces/timetrace.h"
#include "ui/sweptpicture.h"
#include "widgets/axiswindow.h"

#include <array>
#include <optional>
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
    const traces::TimeTrace* trace() const { return m_trace; }

    // The picture stands still on a copy of the records as they are now, while the trace goes
    // on; resume shows everything that arrived meanwhile.
    void pause() { m_picture.pause(); }
    void resume() { m_picture.resume(); }
    bool paused() const { return m_picture.paused(); }
    // The records the chart shows: the copy while paused, else the trace's own.
    std::span<const traces::TyPoint> shownRecords() const { return m_picture.shownRecords(); }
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
    void showChannelSet();
    void drawAppended(int index);
    void drawAll();
    void drawChannel(int channel, const traces::TyPoint& from, const traces::TyPoint& to);

    const traces::TimeTrace* m_trace;
    widgets::ChartWidget* m_chart;
    SweptPicture<traces::TimeTrace> m_picture;
    std::array<colours::StoredColour, traces::TyChannels> m_pens{colours::clYellow, colours::clLime,
                                                                 colours::clRed, colours::clWhite};
};

} // namespace wavelo::ui
