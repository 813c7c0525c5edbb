#pragma once

#include <QObject>
#include <QtGlobal>

class QSocketNotifier;

namespace wavelo::device {

// The polling clock. It ticks on a fixed schedule counted from its start, so a tick that comes
// late does not push the later ones back: at an interval of n ms it ticks 1000 / n times a
// second on average. A tick more than an interval late is caught up once; the ones missed
// beyond that are dropped, so the device is never flooded after a stall. A kernel timer (Linux
// timerfd) read in the event loop, which wakes on time where a QTimer rounds to the millisecond.
// An interval of 0 stops it.
class PollTimer : public QObject {
    Q_OBJECT
public:
    explicit PollTimer(QObject* parent = nullptr);
    ~PollTimer() override;

    // Takes effect at once when running: the schedule starts anew from now.
    void setInterval(int ms);
    int interval() const { return m_intervalMs; }
    // Starts the schedule from now; does nothing while the interval is 0.
    void start();
    void stop();
    bool isActive() const { return m_active; }

    // Ticks given since construction, and ticks of the schedule that were dropped after stalls.
    quint64 ticks() const { return m_ticks; }
    quint64 dropped() const { return m_dropped; }

signals:
    void timeout();

private:
    void arm(int ms);
    void expired();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    int m_intervalMs = 0;
    bool m_active = false;
    quint64 m_ticks = 0;
    quint64 m_dropped = 0;
};

} // namespace wavelo::device
