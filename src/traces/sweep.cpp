/*
 * Decides for each time stamp whether it opens, continues or ends a sweep, and whether it becomes
 * a record. A zero count doubles as the mark that no sample has come yet: the next stamp then
 * becomes the origin, so a continuous sweep restarts by clearing the count alone.
 */
#include "traces/sweep.h"

namespace wavelo::traces {

void Sweep::start(qint32 durationMs) {
    m_durationMs = durationMs;
    m_count = 0;
    m_running = true;
}

Sweep::Step Sweep::take(qint64 stampMs) {
    Step step;
    if (!m_running)
        return step;
    if (m_count == 0) {
        m_startMs = stampMs;
    } else if (steppedBack(stampMs, m_lastMs, m_durationMs)) {
        step.outcome = Outcome::steppedBack;
        step.stepMs = sweepDifference(m_lastMs, stampMs);
        end(step);
        return step;
    }
    m_lastMs = stampMs;
    step.elapsedMs = sweepDifference(stampMs, m_startMs);
    if (step.elapsedMs >= m_durationMs) {
        step.outcome = Outcome::Ended;
        end(step);
        return step;
    }
    if (!opensSlot(step.elapsedMs)) {
        step.outcome = Outcome::SameSlot;
        return step;
    }
    step.outcome = Outcome::Stored;
    step.index = m_count++;
    m_lastStoredElapsed = storedElapsed(double(step.elapsedMs));
    return step;
}

void Sweep::end(Step& step) {
    step.restarted = m_continuous;
    if (m_continuous)
        m_count = 0;
    else
        m_running = false;
}

bool Sweep::opensSlot(qint64 elapsedMs) const {
    if (m_count == 0)
        return true;
    // Slots rise strictly up to the sweep's end, so this only guards the buffer.
    if (m_count >= SweepCapacity)
        return false;
    // In a 30000 ms sweep a slot lasts 20 ms: after a record at 0, a sample at 15 is still in slot
    // 0 and is skipped, while one at 20 reaches slot 1.
    return sweepSlot(elapsedMs, m_durationMs) > sweepSlot(m_lastStoredElapsed, m_durationMs);
}

} // namespace wavelo::traces
