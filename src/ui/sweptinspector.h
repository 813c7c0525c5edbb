#pragma once

#include "ui/chartinspector.h"

#include <memory>

namespace wavelo::traces {
class SweptTrace;
}

namespace wavelo::ui {
class BitChartView;
class TyChartView;

// The cursors, zoom and measurements of a TY or bit chart, whose records lie on the sweep's
// time axis. A cursor holds a time: on a paused or stopped chart the time of the record it
// was put on, so it keeps that record; on a running chart it stands on the record nearest to
// its time, whichever sweep is running, once that sweep has reached it.
class SweptInspector : public ChartInspector {
    Q_OBJECT
public:
    SweptInspector(TyChartView* view, QObject* parent);
    SweptInspector(BitChartView* view, QObject* parent);
    ~SweptInspector() override;

    bool paused() const override;
    int cursorCount() const override { return 2; }
    Measurements measurements(bool counts) const override;
    QString visibleCsv() const override;

    // The record each cursor stands on; none when it is not set or no record reaches its time.
    std::optional<int> cursorRecord(int cursor) const;
    // The time window in view, seconds; none for the whole view.
    std::optional<widgets::AxisWindow> timeWindow() const;

    // The narrowest time window a zoom reaches: ten device milliseconds across the plot.
    static constexpr double LeastSpanSeconds = 0.01;

    class Records;

protected:
    bool frozen() const override;
    void pauseView(bool on) override;
    void clearCursors() override;
    void showWholeView() override;
    void placeCursor(int cursor, QPoint at) override;
    std::array<std::optional<int>, 2> cursorColumns() const override;
    QString tipAt(QPoint at) override;
    std::optional<int> hoverColumnAt(QPoint at) override;
    void paintHover(QPainter& painter) const override;
    std::optional<int> triggerColumn() const override;
    QString note() const override;
    bool keyPressed(QKeyEvent* event) override;
    void wheelTurned(QWheelEvent* event) override;
    void dragged(QPoint from, QPoint to, bool done) override;

private:
    SweptInspector(std::unique_ptr<Records> records, const traces::SweptTrace* trace,
                   QObject* parent);
    double secondsAt(int x) const;
    std::optional<int> columnOf(int record) const;
    void setCursorRecord(int cursor, int record);
    void zoomBy(double factor, double anchorSeconds);
    widgets::AxisWindow fullWindow() const;
    widgets::AxisWindow currentWindow() const;

    std::unique_ptr<Records> m_records;
    const traces::SweptTrace* m_trace;
    std::array<std::optional<qint64>, 2> m_cursorMs;
    std::optional<int> m_hoverRecord;
    std::optional<widgets::AxisWindow> m_panStart;
};

} // namespace wavelo::ui
