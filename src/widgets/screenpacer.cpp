/*
 * Limits a window's repaints by filtering its UpdateRequest events. A request that comes too early
 * is swallowed, and a single-shot timer posts a new one, which passes through the same filter.
 */
#include "widgets/screenpacer.h"

#include <cmath>
#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace wavelo::widgets {

namespace {
int frameMsOf(const QWidget* window) {
    const QScreen* screen = window->screen();
    const double rate = screen ? screen->refreshRate() : 0.0;
    // A rate of 60 gives 16.67, rounded to 17 ms; a rate below 1 gives 16 ms.
    return rate >= 1.0 ? qBound(1, int(std::lround(1000.0 / rate)), 100) : 16;
}
} // namespace

ScreenPacer::ScreenPacer(QWidget* window)
    : QObject(window), m_window(window), m_frameMs(frameMsOf(window)) {
    m_clock.start();
    m_held.setSingleShot(true);
    m_held.setTimerType(Qt::PreciseTimer);
    // The held repaint is asked for again once its frame is due; Qt kept what needs painting.
    connect(&m_held, &QTimer::timeout, this, [this] {
        QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest),
                                    Qt::LowEventPriority);
    });
    window->installEventFilter(this);
}

bool ScreenPacer::mayRefresh(qint64 nowMs, qint64 lastMs, int frameMs) {
    return lastMs < 0 || nowMs - lastMs >= frameMs;
}

bool ScreenPacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window || event->type() != QEvent::UpdateRequest)
        return false;
    const qint64 now = m_clock.elapsed();
    if (mayRefresh(now, m_lastMs, m_frameMs)) {
        m_lastMs = now;
        ++m_refreshes;
        m_held.stop();
        return false;
    }
    // Later requests leave a running timer alone. With the last repaint at 100, a frame of 17 and
    // now 105, it waits 12 ms.
    if (!m_held.isActive())
        m_held.start(int(m_lastMs + m_frameMs - now));
    return true;
}

} // namespace wavelo::widgets
