#pragma once

#include "recorders/timebase.h"

#include <limits>
#include <QtGlobal>
#include <span>

// Milliseconds from the sweep's first sample to a sample, by the device's own time stamps. Time
// stamps are not range-checked, so a difference beyond 64 bits saturates instead of overflowing.
inline qint64 SweepDifference(qint64 timeStampMs, qint64 startMs) {
    qint64 diff = 0;
    if (__builtin_sub_overflow(timeStampMs, startMs, &diff))
        return timeStampMs < startMs ? std::numeric_limits<qint64>::min()
                                     : std::numeric_limits<qint64>::max();
    return diff;
}

// Whether the device's clock went back from the last sample of a sweep by more than one slot
// of it (a reset of the device): such a sweep can never reach its end, so it ends here. A
// smaller step is the jitter of a clock that is set now and then, and the sweep goes on.
inline bool SteppedBack(qint64 timeStampMs, qint64 lastMs, qint32 sweepMs) {
    const qint64 back = SweepDifference(lastMs, timeStampMs);
    if (back <= 0)
        return false;
    return back > std::numeric_limits<qint64>::max() / SweepCapacity ||
           back * SweepCapacity > qint64(sweepMs);
}

// The elapsed field of a stored record. Within a sweep it always fits; only a device clock that
// went back by weeks gives more, and that is kept at the nearest value the field can hold.
inline qint32 StoredElapsed(double elapsedMs) {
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
inline qint64 SweepSlot(qint64 elapsedMs, qint32 sweepMs) {
    if (elapsedMs < 0 || sweepMs <= 0)
        return -1;
    if (elapsedMs > std::numeric_limits<qint64>::max() / SweepCapacity)
        return std::numeric_limits<qint64>::max();
    return elapsedMs * SweepCapacity / sweepMs;
}

// Whether a sample is stored after the records of its sweep: a sweep keeps at most one record
// per slot, the first sample that reaches it, so a sweep polled faster than its points still
// fits the buffer over its whole span.
template <typename Record>
bool OpensSlot(qint64 elapsedMs, std::span<const Record> stored, qint32 sweepMs) {
    if (stored.empty())
        return true;
    // Only reached when the chart's range is longer than the sweep it was started with.
    if (stored.size() >= std::size_t(SweepCapacity))
        return false;
    return SweepSlot(elapsedMs, sweepMs) > SweepSlot(stored.back().elapsed, sweepMs);
}
