#pragma once

#include "ui/chartinspector.h"

namespace wavelo::ui {
class XyChartView;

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
