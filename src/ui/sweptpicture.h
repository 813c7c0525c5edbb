#pragma once

#include "widgets/axiswindow.h"
#include "widgets/chartmapping.h"
#include "widgets/chartwidget.h"

#include <optional>
#include <QtGlobal>
#include <span>
#include <utility>
#include <vector>

namespace wavelo::ui {

// What the TY and bit views share about the picture of a sweep: the copy of the records a
// paused picture stands on, and the part of the time axis a zoomed chart shows.
template <class Trace> class SweptPicture {
public:
    using Point = typename decltype(std::declval<const Trace&>().records())::value_type;

    // The trace and the chart must outlive the picture.
    SweptPicture(const Trace* trace, widgets::ChartWidget* chart)
        : m_trace(trace), m_chart(chart) {}

    void pause() {
        if (m_paused)
            return;
        const auto records = m_trace->records();
        m_frozen.assign(records.begin(), records.end());
        m_frozenStart = m_trace->startTime();
        m_frozenTriggered = m_trace->triggered();
        m_paused = true;
    }
    // Everything that arrived meanwhile is drawn at the chart's next paint.
    void resume() {
        if (!m_paused)
            return;
        m_paused = false;
        m_frozen.clear();
        m_chart->invalidate();
    }
    bool paused() const { return m_paused; }
    std::span<const Point> shownRecords() const {
        return m_paused ? std::span<const Point>(m_frozen) : m_trace->records();
    }
    qint64 shownStartTime() const { return m_paused ? m_frozenStart : m_trace->startTime(); }
    // Whether the records shown began at a trigger, at t = 0.
    bool shownTriggered() const {
        return (m_paused ? m_frozenTriggered : m_trace->triggered()) && !shownRecords().empty();
    }

    // A trace emptied under a standing picture leaves it as it is.
    void traceCleared() {
        if (!m_paused)
            m_chart->invalidate();
    }

    void setTimeWindow(std::optional<widgets::AxisWindow> window) {
        m_window = window;
        showTimeAxis();
    }
    std::optional<widgets::AxisWindow> timeWindow() const { return m_window; }
    // The trace's view range changed: the whole of it is shown.
    void showViewRange() { setTimeWindow(std::nullopt); }

private:
    void showTimeAxis() {
        if (m_window)
            m_chart->setXView(m_window->min, m_window->max, widgets::stepOf125(m_window->span()),
                              true);
        else if (const double start = m_trace->viewStartSeconds(); start < 0)
            // Grid lines at whole steps from the trigger on, so that t = 0 has one and the
            // times before it read as negative seconds.
            m_chart->setXView(start, start + m_trace->viewSeconds(),
                              m_trace->gridSeconds() > 0
                                  ? m_trace->gridSeconds()
                                  : widgets::stepOf125(m_trace->viewSeconds()),
                              true);
        else
            m_chart->setXView(0, m_trace->viewSeconds(), m_trace->gridSeconds(), false);
    }

    const Trace* m_trace;
    widgets::ChartWidget* m_chart;
    bool m_paused = false;
    std::vector<Point> m_frozen;
    qint64 m_frozenStart = 0;
    bool m_frozenTriggered = false;
    std::optional<widgets::AxisWindow> m_window;
};

} // namespace wavelo::ui
