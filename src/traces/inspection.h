#pragma once

#include "traces/bittrace.h"
#include "traces/timetrace.h"
#include "traces/xytrace.h"

#include <QtGlobal>
#include <span>

namespace wavelo::traces {

// Reading stored records back: which record stands at a time, and what a span of records holds.
// Every value comes from the records themselves, never from a chart's pixels.

// The record whose elapsed time lies nearest to `elapsedMs` (ms since the sweep's first sample);
// of two equally near the earlier one. -1 for no records. The records of a sweep are in strictly
// rising elapsed order, so this is a binary search.
int nearestRecord(std::span<const TyPoint> records, qint64 elapsedMs);
int nearestRecord(std::span<const BitPoint> records, qint64 elapsedMs);

// The records whose elapsed time lies within [fromMs, toMs], as a half-open index range
// [first, last); first == last when none does (also for fromMs > toMs).
struct IndexRange {
    int first = 0;
    int last = 0;
    int count() const { return last - first; }
    friend bool operator==(const IndexRange&, const IndexRange&) = default;
};
IndexRange recordsWithin(std::span<const TyPoint> records, qint64 fromMs, qint64 toMs);
IndexRange recordsWithin(std::span<const BitPoint> records, qint64 fromMs, qint64 toMs);

// The stored XY point whose device stamp lies nearest to `stampMs`; of two equally near the
// earlier one. -1 for no points. Stamps need not rise (a device clock may step back), so this
// looks at every point.
int nearestStamp(std::span<const qint64> stamps, qint64 stampMs);

// Statistics of one channel over a span of records, each record weighing alike, in counts
// (divide by device::CountsPerVolt for volts). The standard deviation is the population's:
// the mean square deviation over the N records, divided by N. For N = 0 every value but n is
// NaN.
struct SpanStatistics {
    int n = 0;
    double minimum = 0;
    double maximum = 0;
    double mean = 0;
    double rms = 0;
    double peakToPeak = 0;
    double standardDeviation = 0;
};
// Channel 0 (A) to 3 (D) of TY records.
SpanStatistics channelStatistics(std::span<const TyPoint> records, int channel);
// X (axis 0) or Y (axis 1) of XY points.
SpanStatistics axisStatistics(std::span<const XyPoint> points, int axis);

// One input lane of bit records over a span: the level at its first and last record, the
// number of level changes between neighbouring records, and the share of the span's time the
// lane was high, each record's level holding until the next record's time (NaN when the span
// covers no time: fewer than two records, or equal times).
struct LaneSpan {
    int firstLevel = 0;
    int lastLevel = 0;
    int edges = 0;
    double highShare = 0;
};
LaneSpan laneSpan(std::span<const BitPoint> records, int lane);

} // namespace wavelo::traces
