#pragma once

#include "widgets/canvas.h"

#include <functional>
#include <optional>
#include <QImage>
#include <QPoint>
#include <QWidget>

namespace wavelo::recording {
class RecordingView;
struct ViewPicture;
} // namespace wavelo::recording

namespace wavelo::ui {

// The recording browser's picture: A and B in volts (0 to 5 V) over the device's time in UTC,
// the eight inputs as lanes below, a dashed line where one file of a timeline ends and the next
// begins. Drawn on a Canvas when the span changes; the hover line and
// its time are painted over the image on screen, never into it. Wheel and keys zoom, dragging
// and keys pan.
class RecordingPlot : public QWidget {
    Q_OBJECT
public:
    static constexpr int LeftMargin = 44;
    static constexpr int RightMargin = 10;
    static constexpr int TopMargin = 10;
    static constexpr int BottomMargin = 40;
    // Share of the plot's height the two voltages take; the lanes share the rest.
    static constexpr double AnalogShare = 0.62;

    RecordingPlot(recording::RecordingView* view, QWidget* parent);

    // Draws the view's span again; false when the file could not be read (the view's
    // message() says why).
    bool redraw();
    // The picture as last drawn, without the hover.
    QImage image() const { return m_canvas.snapshot(); }
    // The plot's area for the records, in the widget's pixels.
    QRect plotRect() const;
    // The pixel rows of a voltage and of an input lane's low and high level.
    int yOfVolts(double volts) const;
    int laneLow(int input) const;
    int laneHigh(int input) const;

signals:
    // The span on screen changed through the wheel, the keys or a drag.
    void spanChanged();
    // The file gave no answer; the view's message() says why.
    void readFailed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void moved();
    void drawAxes();
    void drawColumns(const recording::ViewPicture& picture);
    void drawRecords(const recording::ViewPicture& picture);
    void drawTimeAxis();
    void drawFileBreaks();
    int xOf(qint64 ms) const;

    recording::RecordingView* m_view;
    widgets::Canvas m_canvas;
    std::optional<int> m_hoverX;
    std::optional<int> m_dragX;
    qint64 m_dragFromMs = 0;
};

// The text of a time on the axis: with the date where the span crosses days, with
// milliseconds where the ticks are closer than a second.
QString timeAxisLabel(qint64 ms, qint64 tickMs, bool withDate);
// The tick distance for a span over a width: the least of the usual steps whose labels, of
// `labelWidth(step)` pixels with their room, do not touch.
qint64 timeTickStep(qint64 spanMs, int widthPixels, const std::function<int(qint64)>& labelWidth);

} // namespace wavelo::ui
