/*
 * Works out the back-off delays and keeps the due time of the next try against the clock passed
 * in.
 */
#include "device/reconnectschedule.h"

#include <algorithm>

namespace wavelo::device {

qint64 ReconnectSchedule::delayAfter(int failedTries) {
    // Doubling stops well before the shift could overflow.
    const int doublings = std::clamp(failedTries, 0, 15);
    // Four failed tries give 16000 ms; five would give 32000, cut to 30000.
    return std::min(FirstDelayMs << doublings, LongestDelayMs);
}

qint64 ReconnectSchedule::lost() {
    const qint64 delay = delayAfter(m_tries);
    // Calling this again before a try starts moves the due time but keeps the delay.
    m_dueMs = m_clock() + delay;
    m_waiting = true;
    return delay;
}

void ReconnectSchedule::tryStarted() {
    m_waiting = false;
    ++m_tries;
}

void ReconnectSchedule::succeeded() {
    m_waiting = false;
    m_tries = 0;
}

qint64 ReconnectSchedule::msUntilTry() const {
    return m_waiting ? std::max<qint64>(0, m_dueMs - m_clock()) : 0;
}

} // namespace wavelo::device
