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
class QPen;
class QWheelEvent;

namespace wavelo::ui {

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

    // The line of cursor 0 (A) or 1 (B), wider for the one the keys move; the recording
    // browser draws its cursors alike.
    static QPen cursorPen(int cursor, bool focused);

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

} // namespace wavelo::ui
