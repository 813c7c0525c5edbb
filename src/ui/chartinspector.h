#pragma once

#include "traces/inspection.h"
#include "ui/measurements.h"
#include "widgets/axiswindow.h"
#include "widgets/chartwidget.h"

#include <array>
#include <memory>
#include <optional>
#include <QColor>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTimer>

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace wavelo::traces {
class SweptTrace;
}

namespace wavelo::ui {
class BitChartView;
class TyChartView;
class XyChartView;

// The colour of a sweep's trigger mark.
inline const QColor TriggerMarkColour{255, 140, 0};

// Reading a recorder's chart: pausing the picture, cursors on stored records, zoom, the hover
// tip, and the measurements they give. It listens to the chart's mouse and keys, and paints its
// marks over the chart's image on the screen, never into it.
class ChartInspector : public QObject, public widgets::ChartOverlay {
    Q_OBJECT
public:
    ~ChartInspector() override;

    widgets::ChartWidget* chart() const { return m_chart; }

    // "Anhalten" / "Weiter": the picture stands still while the data goes on.
    virtual bool paused() const = 0;
    void setPaused(bool on);
    // Where the menu's "hier" points: the place the chart's menu was opened at, or none for the
    // menu button (the middle of the plot).
    void setMenuPlace(std::optional<QPoint> place) { m_menuPlace = place; }
    void placeCursorAtMenu(int cursor);
    void removeCursors();
    void resetView();
    // Time charts have two cursors, the XY chart one.
    virtual int cursorCount() const = 0;

    virtual Measurements measurements(bool counts) const = 0;
    // The header line and the rows of the records in view, as the page's CSV file has them.
    virtual QString visibleCsv() const = 0;

signals:
    void pausedChanged(bool paused);
    // The cursors, the records under them or what the statistics cover may have changed. On a
    // running chart this comes a few times a second, not per record.
    void measurementsChanged();

protected:
    ChartInspector(widgets::ChartWidget* chart, QObject* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintOverlay(QPainter& painter) const override;

    // Whether the data stands still: the view is paused or its trace stopped recording.
    virtual bool frozen() const = 0;
    virtual void pauseView(bool on) = 0;
    virtual void clearCursors() = 0;
    virtual void showWholeView() = 0;
    // The cursor placed on the record nearest to a point of the chart.
    virtual void placeCursor(int cursor, QPoint at) = 0;
    // Where each cursor and the hover mark stand now, in chart pixels; none when not in view.
    virtual std::array<std::optional<int>, 2> cursorColumns() const = 0;
    virtual QString tipAt(QPoint at) = 0;
    virtual std::optional<int> hoverColumnAt(QPoint at) = 0;
    virtual void paintHover(QPainter& painter) const = 0;
    // The column of a sweep's trigger (t = 0), when the records shown began at one.
    virtual std::optional<int> triggerColumn() const { return std::nullopt; }
    // A line at the plot's top left, such as a sweep waiting for its trigger; empty for none.
    virtual QString note() const { return {}; }
    virtual bool keyPressed(QKeyEvent* event) = 0;
    virtual void wheelTurned(QWheelEvent* event) = 0;
    // A drag on the background from `from` to `to`; `done` when the button was let go.
    virtual void dragged(QPoint from, QPoint to, bool done) = 0;

    // Copies the strips where the cursors moved to the screen again and tells the window.
    void cursorsMoved();
    // New data on a running chart: followed on the next tick of a short timer.
    void dataArrived();
    void recordingChanged(bool recording);
    // The trace's news the inspector follows; the TY, bit and XY traces tell alike.
    template <class Trace> void followTrace(const Trace* trace) {
        connect(trace, &Trace::appended, this, &ChartInspector::dataArrived);
        connect(trace, &Trace::cleared, this, &ChartInspector::dataArrived);
        connect(trace, &Trace::recordingChanged, this, &ChartInspector::recordingChanged);
        connect(trace, &Trace::viewChanged, this, &ChartInspector::cursorsMoved);
    }
    // The rectangle of a rubber band being drawn, if any.
    std::optional<QRect> m_band;
    // The hover mark's column; none outside the plot.
    std::optional<int> m_hoverColumn;
    int m_focus = 0;
    std::optional<QPoint> m_menuPlace;

private:
    void onChartPainted();
    void followData();
    void pressed(QMouseEvent* event);
    void moved(QMouseEvent* event);
    void released(QMouseEvent* event);
    void hoverAt(std::optional<QPoint> at);
    void paintTriggerMark(QPainter& painter, int x) const;

    // None once the chart went: it may go first when the page is torn down.
    widgets::ChartWidget* m_chart;
    // The columns the cursors were last copied to the screen at.
    std::array<std::optional<int>, 2> m_shownColumns;
    QTimer m_follow;
    std::optional<QPoint> m_press;
    bool m_dragging = false;
    int m_draggedCursor = -1;
};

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

// The cursor, zoom and measurements of the XY chart: one cursor on a stored point, the one
// nearest to a click on the chart; a rubber band zooms both axes.
class XyInspector : public ChartInspector {
    Q_OBJECT
public:
    XyInspector(XyChartView* view, QObject* parent);

    bool paused() const override;
    int cursorCount() const override { return 1; }
    Measurements measurements(bool counts) const override;
    QString visibleCsv() const override;
    std::optional<int> cursorPoint() const;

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
    bool keyPressed(QKeyEvent* event) override;
    void wheelTurned(QWheelEvent* event) override;
    void dragged(QPoint from, QPoint to, bool done) override;
    void paintCursorPoint(QPainter& painter) const;

private:
    // The stored point nearest to a point of the chart, by screen distance; -1 for none.
    int nearestPoint(QPoint at) const;
    std::optional<QPoint> pixelOf(int point) const;

    XyChartView* m_view;
    // The point the cursor stands on and its stamp: on a running chart a cleared store makes
    // the index name another point, which the stamp tells.
    std::optional<int> m_cursor;
    qint64 m_cursorStamp = 0;
    std::optional<int> m_hoverPoint;
};

} // namespace wavelo::ui
