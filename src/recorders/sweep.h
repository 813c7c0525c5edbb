#pragma once

#include <limits>
#include <QtGlobal>

// Milliseconds from the sweep's first sample to a sample, by the device's own time stamps. Time
// stamps are not range-checked, so a difference beyond 64 bits saturates instead of overflowing.
inline qint64 SweepDifference(qint64 timeStampMs, qint64 startMs) {
    qint64 diff = 0;
    if (__builtin_sub_overflow(timeStampMs, startMs, &diff))
        return timeStampMs < startMs ? std::numeric_limits<qint64>::min()
                                     : std::numeric_limits<qint64>::max();
    return diff;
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
