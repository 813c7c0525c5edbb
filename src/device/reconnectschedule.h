#pragma once

#include <functional>
#include <QtGlobal>

namespace wavelo::device {

// When to try again after a lost connection: 1 s after the loss, then 2, 4, 8 and 16 s after
// each failed try, then every 30 s. A try that connects starts the schedule anew. The clock is
// passed in (monotonic milliseconds), so the schedule is the same under test as in use.
class ReconnectSchedule {
public:
    using Clock = std::function<qint64()>;

    static constexpr qint64 FirstDelayMs = 1000;
    static constexpr qint64 LongestDelayMs = 30000;

    explicit ReconnectSchedule(Clock clock) : m_clock(std::move(clock)) {}

    // The connection was lost or a try failed: the next try waits for the next delay, which
    // this returns.
    qint64 lost();
    // A try was started: counted, and the wait is over.
    void tryStarted();
    // A try connected, or the user connects anew: the next loss waits the first delay again and
    // the count starts anew.
    void succeeded();
    // No try is waiting any more (closed by the user, or the switch went off).
    void stop() { m_waiting = false; }

    bool waiting() const { return m_waiting; }
    // Milliseconds until the waiting try is due; 0 once it is due or when none waits.
    qint64 msUntilTry() const;
    bool tryDue() const { return m_waiting && msUntilTry() == 0; }
    // Tries since the connection was last lost.
    int tries() const { return m_tries; }
    // The delay before the try that follows `failedTries` failed ones.
    static qint64 delayAfter(int failedTries);

private:
    Clock m_clock;
    bool m_waiting = false;
    qint64 m_dueMs = 0;
    int m_tries = 0;
};

} // namespace wavelo::device
