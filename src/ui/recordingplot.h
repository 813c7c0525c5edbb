#pragma once

#include "recording/journalmarkers.h"
#include "recording/recordingformat.h"
#include "widgets/canvas.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <QImage>
#include <QPoint>
#include <QStringList>
#include <QWidget>
#include <vector>

namespace wavelo::recording {
class PictureWorker;
struct PictureAnswer;
class RecordingView;
struct ViewPicture;
} // namespace wavelo::recording

namespace wavelo::ui {

// The recording browser's picture: A and B in volts over the device's time in UTC, the eight
// inputs as lanes below, a dashed line where one file of a timeline ends and the next begins,
// the journal's markers on the time axis. Drawn on a Canvas when the span changes; the two
// cursors, the markers, a box being drawn and the hover are painted over the image on screen,
// never into it. Wheel and keys zoom, dragging and keys pan, a drag with Shift held draws a box
// that zooms to its time span; a click or the keys put the cursors on stored records, as on
// the recorders' charts.
class RecordingPlot : public QWidget {
    Q_OBJECT
public:
    static constexpr int LeftMargin = 54;
    static constexpr int RightMargin = 10;
    // Room above the plot for the cursors' letters, below it for the markers and the times.
    static constexpr int TopMargin = 20;
    static constexpr int BottomMargin = 48;
    // Share of the plot's height the two voltages take; the lanes share the rest.
    static constexpr double AnalogShare = 0.62;
    // Markers closer than this are one mark with their count.
    static constexpr int MarkerMergePixels = 6;

    RecordingPlot(recording::RecordingView* view, QWidget* parent);
    ~RecordingPlot() override;

    // Draws the view's span again, at once; false when the file could not be read (the view's
    // message() says why).
    bool redraw();
    // Draws the view's span again without holding up the event loop: a recording too long for
    // every row to be read within a frame is drawn by the worker, and the picture follows when
    // it is made; the image shown meanwhile is the last one. Any other is drawn at once.
    void requestRedraw();
    // The view's recording was opened: from now on, its pictures come from the worker where
    // requestRedraw() says so.
    void viewOpened();
    // The view followed its growing recording; the worker's reading follows too.
    void viewRefreshed();
    // A picture asked of the worker has not been drawn yet.
    bool pending() const { return m_pending; }
    // More records than this cannot all be read within a frame: their pictures are the
    // worker's.
    static constexpr quint64 WorkerRows = 200000;
    // The picture as last drawn, without anything painted over it.
    QImage image() const { return m_canvas.snapshot(); }
    // The picture as it is saved: the image with the cursors, the markers and a box being
    // drawn over it; the hover is not kept.
    QImage savedPicture() const;
    // The plot's area for the records, in the widget's pixels.
    QRect plotRect() const;
    // The pixel rows of a voltage and of an input lane's low and high level.
    int yOfVolts(double volts) const;
    int laneLow(int input) const;
    int laneHigh(int input) const;

    // The voltage axis: 0 to 5 V, or the visible A and B from least to greatest with a margin.
    void setFollowsData(bool on);
    bool followsData() const { return m_followsData; }
    double voltsLow() const { return m_voltsLow; }
    double voltsHigh() const { return m_voltsHigh; }

    // Cursor 0 is A, 1 is B. A cursor stands on a stored record and keeps it while the span
    // changes; one out of view is still set.
    const std::optional<recording::RecordedFrame>& cursor(int cursor) const {
        return m_cursors[size_t(cursor)];
    }
    // The cursor the keys move.
    int focusedCursor() const { return m_focus; }
    void setFocusedCursor(int cursor);
    // Puts the cursor on the stored record nearest to the time at the widget's column `x`;
    // false when there is none (an empty recording, or the rows cannot be read).
    bool placeCursorAt(int cursor, int x);
    void removeCursors();
    // Where a cursor's line stands, in the widget's pixels; none when not set or not in view.
    std::optional<int> cursorX(int cursor) const;

    void setMarkers(std::vector<recording::JournalMarker> markers);
    const std::vector<recording::JournalMarker>& markers() const { return m_markers; }
    // The marks in view, close ones merged, and the widget's column of one.
    std::vector<recording::MarkerGroup> markerGroups() const;
    int xOfMarker(const recording::MarkerGroup& group) const;
    // The texts of the mark at the widget's column `x` or a few pixels beside it; empty when
    // there is none.
    QStringList markerTextsAt(int x) const;

signals:
    // The span on screen changed through the wheel, the keys, a drag or a box.
    void spanChanged();
    // A cursor was put, moved or removed, or took the keys' focus.
    void cursorsChanged();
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
    // Tab moves the keys' focus between the cursors, as on the recorders' charts.
    bool focusNextPrevChild(bool next) override;

private:
    void moved();
    void followData(const recording::ViewPicture& picture);
    void drawAxes();
    void drawColumns(const recording::ViewPicture& picture);
    void drawRecords(const recording::ViewPicture& picture);
    void drawTimeAxis();
    void drawFileBreaks();
    void paintOverlay(QPainter& painter, bool withHover) const;
    void paintHover(QPainter& painter) const;
    int xOf(qint64 ms) const;
    void putCursor(int cursor, const recording::RecordedFrame& record);
    // Moves the focused cursor to the record before (-1) or after (+1) its own; the first
    // move of one not set puts it in the middle of the view.
    void stepCursor(int direction);
    void cursorToRecordNear(qint64 ms);
    // Pans a cursor moved by the keys back into view.
    void keepInView(qint64 ms);
    void zoomAboutFocus(double factor);

    void drawPicture(const std::optional<recording::ViewPicture>& picture);
    void pictureArrived(const recording::PictureAnswer& answer);

    recording::RecordingView* m_view;
    widgets::Canvas m_canvas;
    // Makes the pictures of a long recording; none for a short one.
    std::unique_ptr<recording::PictureWorker> m_worker;
    // The newest request drawn, and whether a newer one waits.
    quint64 m_drawnRequest = 0;
    bool m_pending = false;
    bool m_followsData = false;
    double m_voltsLow = 0;
    double m_voltsHigh = 5;
    std::array<std::optional<recording::RecordedFrame>, 2> m_cursors;
    int m_focus = 0;
    std::vector<recording::JournalMarker> m_markers;
    std::optional<int> m_hoverX;
    // A press of the left button: where, what it began with, and whether it became a drag.
    std::optional<QPoint> m_press;
    qint64 m_pressFromMs = 0;
    bool m_boxing = false;
    bool m_dragging = false;
    int m_draggedCursor = -1;
    // The box being drawn, from the press to the pointer.
    std::optional<QRect> m_band;
};

// The text of a time on the axis: with the date where the span crosses days, with
// milliseconds where the ticks are closer than a second.
QString timeAxisLabel(qint64 ms, qint64 tickMs, bool withDate);
// The tick distance for a span over a width: the least of the usual steps whose labels, of
// `labelWidth(step)` pixels with their room, do not touch.
qint64 timeTickStep(qint64 spanMs, int widthPixels, const std::function<int(qint64)>& labelWidth);

} // namespace wavelo::ui
