#pragma once

#include "colours/storedcolour.h"
#include "traces/xytrace.h"
#include "widgets/axiswindow.h"

#include <optional>
#include <QObject>
#include <vector>

namespace wavelo::widgets {
class ChartWidget;
}

namespace wavelo::ui {

// Draws an XY trace on its chart like a pen plotter: a marker, drawn in XOR, follows the live
// point on every sample, each stored point is joined to the one before, and the chart's paint
// draws every stored line again.
class XyChartView : public QObject {
    Q_OBJECT

public:
    // The trace and the chart must outlive the view.
    XyChartView(const traces::XyTrace* trace, widgets::ChartWidget* chart,
                QObject* parent = nullptr);

    // Pen of the recorded lines; the chart redraws in it at its next paint.
    void setPen(colours::StoredColour color);
    colours::StoredColour pen() const { return m_pen; }
    // Whether the marker stands on the chart at the last live point.
    bool markerShown() const { return m_markerShown; }
    widgets::ChartWidget* chart() const { return m_chart; }
    const traces::XyTrace* trace() const { return m_trace; }

    // The picture stands still on a copy of the stored points, without the live marker, while
    // the trace goes on; resume shows everything that arrived meanwhile.
    void pause();
    void resume();
    bool paused() const { return m_paused; }
    // The points the chart shows and their device stamps: the copy while paused.
    std::span<const traces::XyPoint> shownPoints() const;
    std::span<const qint64> shownStamps() const;

    // The part of both axes in view, in volts; none shows 0 to 5 V on both.
    struct Zoom {
        widgets::AxisWindow x;
        widgets::AxisWindow y;
    };
    void setZoom(std::optional<Zoom> zoom);
    std::optional<Zoom> zoom() const { return m_zoom; }
    void showAxes();
    void eraseMarker();
    void drawAppended(int index);
    void followLivePoint(bool stored);
    void drawAll();
    void drawStoredLine(const traces::XyPoint& from, const traces::XyPoint& to);

    const traces::XyTrace* m_trace;
    widgets::ChartWidget* m_chart;
    colours::StoredColour m_pen = colours::clYellow;
    // Where the marker stands, in volts. A live point may be negative, so whether it is shown
    // is kept apart from it.
    double m_markerX = -1.0;
    double m_markerY = -1.0;
    bool m_markerShown = false;
    bool m_paused = false;
    std::vector<traces::XyPoint> m_frozen;
    std::vector<qint64> m_frozenStamps;
    std::optional<Zoom> m_zoom;
};

} // namespace wavelo::ui
