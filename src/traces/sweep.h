#pragma once

#include "device/frame.h"
#include "traces/timebase.h"

#include <algorithm>
#include <limits>
#include <QtGlobal>
#include <span>
#include <vector>

namespace wavelo::traces {

// Milliseconds from the sweep's first sample to a sample, by the device's own time stamps. Time
// stamps are not range-checked, so a difference beyond 64 bits saturates instead of overflowing.
inline qint64 sweepDifference(qint64 timeStampMs, qint64 startMs) {
    qint64 diff = 0;
    if (__builtin_sub_overflow(timeStampMs, startMs, &diff))
        return timeStampMs < startMs ? std::numeric_limits<qint64>::min()
                                     : std::numeric_limits<qint64>::max();
    return diff;
}

// Whether the device's clock went back from the last sample of a sweep by more than one slot
// of it (a reset of the device): such a sweep can never reach its end, so it ends here. A
// smaller step is the jitter of a clock that is set now and then, and the sweep goes on.
inline bool steppedBack(qint64 timeStampMs, qint64 lastMs, qint32 sweepMs) {
    const qint64 back = sweepDifference(lastMs, timeStampMs);
    if (back <= 0)
        return false;
    return back > std::numeric_limits<qint64>::max() / SweepCapacity ||
           back * SweepCapacity > qint64(sweepMs);
}

// The elapsed field of a stored record. Within a sweep it always fits; only a device clock that
// went back by weeks gives more, and that is kept at the nearest value the field can hold.
inline qint32 storedElapsed(double elapsedMs) {
    constexpr double lowest = double(std::numeric_limits<qint32>::min());
    constexpr double highest = double(std::numeric_limits<qint32>::max());
    if (elapsedMs <= lowest)
        return std::numeric_limits<qint32>::min();
    if (elapsedMs >= highest)
        return std::numeric_limits<qint32>::max();
    return qint32(elapsedMs);
}

// The storage slot of a sample: a sweep is cut into SweepCapacity equal slots from its first
// sample on, slot k starting at k * sweep / SweepCapacity. Exact in 64-bit integers. A sample
// before the sweep's first one (a device clock that went back) has no slot and gives -1.
inline qint64 sweepSlot(qint64 elapsedMs, qint32 sweepMs) {
    if (elapsedMs < 0 || sweepMs <= 0)
        return -1;
    if (elapsedMs > std::numeric_limits<qint64>::max() / SweepCapacity)
        return std::numeric_limits<qint64>::max();
    return elapsedMs * SweepCapacity / sweepMs;
}

// How a sweep finds its start, as an oscilloscope does. Auto without a condition starts at the
// first sample; Auto with one waits for it at most one sweep and then runs anyway; Normal starts
// a sweep at each trigger; Single records one sweep at the next trigger and stops.
enum class TriggerMode : quint8 { Auto, Normal, Single };

struct TriggerSetup {
    TriggerMode mode = TriggerMode::Auto;
    // Whether a condition is watched; Normal and Single without one never start.
    bool hasCondition = false;
    // The share of the sweep before the trigger, 0 to 100 %.
    int preTriggerPercent = 0;

    // Whether a sweep waits for a trigger rather than starting at the first sample.
    bool waits() const { return hasCondition || mode != TriggerMode::Auto; }
    friend bool operator==(const TriggerSetup&, const TriggerSetup&) = default;
};

// The milliseconds of a sweep before its trigger. Every time base is whole seconds, so a whole
// percent of it is whole milliseconds and exactly 15 slots per percent.
inline qint64 preTriggerMs(const TriggerSetup& trigger, qint32 sweepMs) {
    return trigger.waits() ? qint64(sweepMs) * std::clamp(trigger.preTriggerPercent, 0, 100) / 100
                           : 0;
}

// One sweep of the TY or bit trace over the device's time: where it starts, when it ends, which
// samples it stores. The rules live here once, so both traces follow them alike. A sweep that
// waits for a trigger keeps a ring of the samples before it; at the trigger they become the
// sweep's first records, with negative times, and the slot grid is anchored at the trigger.
class Sweep {
public:
    enum class Outcome {
        // The sweep is not running; the sample is not looked at.
        Ignored,
        // The sample opens a slot of its own and becomes record `index`.
        Stored,
        // Taken, but its slot already holds a record: nothing is stored.
        SameSlot,
        // The sample lies at or past the sweep's end and is not taken.
        Ended,
        // The device's clock went back by `stepMs`, more than a slot; not taken.
        steppedBack,
        // Waiting for a trigger: the sample may be kept in the ring of the pre-trigger records.
        Waiting,
        // The sweep starts at this sample, record `index`, after the pre-trigger records in
        // `preTrigger()`; triggered() tells a condition from Auto's running anyway.
        Started,
    };
    struct Step {
        Outcome outcome = Outcome::Ignored;
        // Milliseconds since the sweep's first sample (Stored and SameSlot).
        qint64 elapsedMs = 0;
        int index = -1;
        qint64 stepMs = 0;
        // Ended or steppedBack: a continuous sweep begins anew, at its end with this sample and
        // after a clock that went back with the next; otherwise the sweep has stopped and
        // keeps its records.
        bool restarted = false;
        // Ended or steppedBack: the sweep waits for its next trigger and keeps its records
        // until then.
        bool rearmed = false;
    };
    // A pre-trigger record: the sample and its milliseconds before the trigger (negative).
    struct Early {
        device::DeviceSample sample;
        qint64 elapsedMs = 0;
    };

    // Empties the sweep and runs it for `durationMs`, started as the trigger says.
    void start(qint32 durationMs, const TriggerSetup& trigger = {});
    // Keeps the records.
    void stop() { m_running = false; }
    bool running() const { return m_running; }
    // A continuous sweep starts again at its end instead of stopping.
    void setContinuous(bool on) { m_continuous = on; }
    bool continuous() const { return m_continuous; }

    // `triggerMet`: the sample meets the trigger's condition.
    Step take(const device::DeviceSample& sample, bool triggerMet);
    // Whether the sweep waits for its trigger.
    bool armed() const { return m_running && m_armed; }
    // Whether the current records began at a condition's trigger (t = 0).
    bool triggered() const { return m_triggered; }
    // The records before the trigger of a sweep that just started, oldest first.
    std::span<const Early> preTrigger() const { return m_early; }

    // Records stored in this sweep.
    int count() const { return m_count; }
    // Time stamp of the sweep's first sample.
    qint64 startMs() const { return m_startMs; }
    qint32 durationMs() const { return m_durationMs; }

private:
    // Ring cells per slot of the sweep.
    static constexpr int RingCellsPerSlot = 8;

    void end(Step& step);
    void arm();
    void keepEarly(const device::DeviceSample& sample);
    void startAt(const device::DeviceSample& sample, bool triggered, Step& step);
    // Whether a sample opens a slot after the last stored record: a sweep keeps at most one
    // record per slot, the first sample that reaches it, so a sweep polled faster than its
    // points still fits the buffer over its whole span.
    bool opensSlot(qint64 elapsedMs) const;

    qint32 m_durationMs = 0;
    qint64 m_startMs = 0;
    // The time of the last sample taken in this sweep, stored or not.
    qint64 m_lastMs = 0;
    qint32 m_lastStoredElapsed = 0;
    int m_count = 0;
    bool m_running = false;
    bool m_continuous = false;

    TriggerSetup m_trigger;
    qint64 m_preMs = 0;
    bool m_armed = false;
    bool m_triggered = false;
    // While armed: the time of the first sample since arming (Auto runs one sweep later) and a
    // ring of at most one sample per slot counted from it, over the last preMs.
    bool m_armSeen = false;
    qint64 m_armStartMs = 0;
    std::vector<device::DeviceSample> m_ring;
    std::size_t m_ringHead = 0;
    std::size_t m_ringSize = 0;
    qint64 m_ringLastSlot = -1;
    std::vector<Early> m_early;
};

} // namespace wavelo::traces
