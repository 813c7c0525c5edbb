#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

namespace wavelo::widgets {

// Lets a window reach the screen at most once per display frame. Qt repaints a window on the
// next pass of the event loop after any of its widgets asks, and at 1 ms polling every frame
// asks: each repaint costs the window and the X server, for a screen that shows 60 a second.
// The pacer holds the window's repaint back until a display frame has passed since the last
// one, then lets it through with everything that changed meanwhile. Images, values and texts
// still change per frame; only the intermediate states between two screen frames are skipped.
class ScreenPacer : public QObject {
    Q_OBJECT
public:
    // Frames of the window's screen (its refresh rate; 60 a second where it names none).
    explicit ScreenPacer(QWidget* window);

    // The decision, apart from the event loop and the clock: whether a repaint asked for at
    // `nowMs` may go to the screen when the last one went at `lastMs` (negative: none yet).
    static bool mayRefresh(qint64 nowMs, qint64 lastMs, int frameMs);

    int frameMs() const { return m_frameMs; }
    // Repaints of the window let through since start.
    quint64 refreshes() const { return m_refreshes; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    int m_frameMs;
    QElapsedTimer m_clock;
    qint64 m_lastMs = -1;
    QTimer m_held;
    quint64 m_refreshes = 0;
};

} // namespace wavelo::widgets
