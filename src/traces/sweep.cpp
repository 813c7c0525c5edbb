#include "traces/sweep.h"

namespace wavelo::traces {

void Sweep::start(qint32 durationMs, const TriggerSetup& trigger) {
    m_durationMs = durationMs;
    m_trigger = trigger;
    m_preMs = preTriggerMs(trigger, durationMs);
    m_count = 0;
    m_running = true;
    m_triggered = false;
    m_early.clear();
    if (trigger.waits())
        arm();
    else
        m_armed = false;
}

void Sweep::arm() {
    m_armed = true;
    m_armSeen = false;
    m_ringHead = 0;
    m_ringSize = 0;
    m_ringLastSlot = -1;
    // One sample per cell of the pre-trigger part, and one more for a ring that starts mid-cell.
    const std::size_t capacity =
        m_preMs > 0 ? std::size_t(m_preMs * SweepCapacity * RingCellsPerSlot / m_durationMs) +
                          RingCellsPerSlot
                    : 0;
    if (m_ring.size() != capacity)
        m_ring.assign(capacity, device::DeviceSample{});
}

Sweep::Step Sweep::take(const device::DeviceSample& sample, bool triggerMet) {
    Step step;
    if (!m_running)
        return step;
    const qint64 stampMs = sample.TimeStampMs;
    if (m_armed) {
        // A device that was reset while we wait: what the ring holds lies in another time.
        if (m_armSeen && steppedBack(stampMs, m_lastMs, m_durationMs))
            arm();
        if (!m_armSeen) {
            m_armSeen = true;
            m_armStartMs = stampMs;
        }
        m_lastMs = stampMs;
        const bool runsAnyway = m_trigger.mode == TriggerMode::Auto &&
                                sweepDifference(stampMs, m_armStartMs) >= m_durationMs;
        if (triggerMet || runsAnyway) {
            startAt(sample, triggerMet, step);
            return step;
        }
        keepEarly(sample);
        step.outcome = Outcome::Waiting;
        return step;
    }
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
    if (step.elapsedMs >= m_durationMs - m_preMs) {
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

// The ring keeps the first sample of each cell counted from the first sample since arming, so
// that it spans the whole pre-trigger part however fast the device is polled. The trigger's grid
// is not known yet; cells of an eighth of a slot keep every sample of sweeps up to 12 s, and
// of longer ones at least one sample close to the start of every slot that has any.
void Sweep::keepEarly(const device::DeviceSample& sample) {
    if (m_ring.empty())
        return;
    const qint64 slot = sweepSlot(sweepDifference(sample.TimeStampMs, m_armStartMs),
                                  m_durationMs / RingCellsPerSlot);
    if (m_ringSize > 0 && slot <= m_ringLastSlot)
        return;
    m_ringLastSlot = slot;
    const std::size_t capacity = m_ring.size();
    m_ring[(m_ringHead + m_ringSize) % capacity] = sample;
    if (m_ringSize < capacity)
        ++m_ringSize;
    else
        m_ringHead = (m_ringHead + 1) % capacity;
}

// The ring's samples within the pre-trigger part go on the trigger's slot grid, the first of
// each slot, as a running sweep keeps them.
void Sweep::startAt(const device::DeviceSample& sample, bool triggered, Step& step) {
    const qint64 triggerMs = sample.TimeStampMs;
    m_early.clear();
    qint64 lastSlot = -1;
    for (std::size_t k = 0; k < m_ringSize; ++k) {
        const device::DeviceSample& early = m_ring[(m_ringHead + k) % m_ring.size()];
        const qint64 elapsed = sweepDifference(early.TimeStampMs, triggerMs);
        if (elapsed < -m_preMs || elapsed >= 0)
            continue;
        const qint64 slot = sweepSlot(elapsed + m_preMs, m_durationMs);
        if (slot <= lastSlot)
            continue;
        lastSlot = slot;
        m_early.push_back({early, elapsed});
    }
    // A trigger at the sweep's very end (100 % before it) leaves room for the trigger's record.
    if (m_early.size() >= std::size_t(SweepCapacity))
        m_early.erase(m_early.begin(), m_early.end() - (SweepCapacity - 1));
    m_ringSize = 0;
    m_armed = false;
    m_triggered = triggered;
    m_startMs = triggerMs;
    m_lastMs = triggerMs;
    m_lastStoredElapsed = 0;
    step.outcome = Outcome::Started;
    step.elapsedMs = 0;
    step.index = int(m_early.size());
    m_count = step.index + 1;
}

void Sweep::end(Step& step) {
    const bool again = m_trigger.mode == TriggerMode::Normal ||
                       (m_trigger.mode == TriggerMode::Auto && m_continuous);
    if (!again) {
        m_running = false;
    } else if (m_trigger.waits()) {
        step.rearmed = true;
        arm();
    } else {
        step.restarted = true;
        m_count = 0;
    }
}

bool Sweep::opensSlot(qint64 elapsedMs) const {
    if (m_count == 0)
        return true;
    // Slots rise strictly up to the sweep's end, so this only guards the buffer.
    if (m_count >= SweepCapacity)
        return false;
    return sweepSlot(elapsedMs + m_preMs, m_durationMs) >
           sweepSlot(m_lastStoredElapsed + m_preMs, m_durationMs);
}

} // namespace wavelo::traces
