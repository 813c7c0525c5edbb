#pragma once

#include "traces/timebase.h"

#include <limits>
#include <QtGlobal>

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

// One sweep of the TY or bit trace over the device's time: where it starts, when it ends, which
// samples it stores. The rules live here once, so both traces follow them alike.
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
    };
    struct Step {
        Outcome outcome = Outcome::Ignored;
        // Milliseconds since the sweep's first sample (Stored and SameSlot).
        qint64 elapsedMs = 0;
        int index = -1;
        qint64 stepMs = 0;
        // Ended or steppedBack: a continuous sweep begins anew with the next sample; otherwise
        // the sweep has stopped and keeps its records.
        bool restarted = false;
    };

    // Empties the sweep and runs it for `durationMs`.
    void start(qint32 durationMs);
    // Keeps the records.
    void stop() { m_running = false; }
    bool running() const { return m_running; }
    // A continuous sweep starts again at its end instead of stopping.
    void setContinuous(bool on) { m_continuous = on; }
    bool continuous() const { return m_continuous; }

    Step take(qint64 stampMs);

    // Records stored in this sweep.
    int count() const { return m_count; }
    // Time stamp of the sweep's first sample.
    qint64 startMs() const { return m_startMs; }
    qint32 durationMs() const { return m_durationMs; }

private:
    void end(Step& step);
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
};

} // namespace wavelo::traces
