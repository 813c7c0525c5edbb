/*
 * Answers questions about recorded samples: which record lies nearest a time, which ones fall
 * within a time range, and what the statistics of a channel, axis or digital lane are. The public
 * functions pick the field or check the selector, and the shared templates do the work for more
 * than one record type. The time lookups by elapsed value use binary search, so their records must
 * be in ascending order of elapsed time; nearestStamp and the statistics need no order. The
 * functions keep no state between calls.
 */
#include "traces/inspection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace wavelo::traces {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Widened before any comparison: the times asked about are 64-bit and may lie far outside
// what a record's 32-bit field can hold.
template <typename Record> qint64 elapsedOf(const Record& r) {
    return qint64(r.elapsed);
}

// Gives -1 for no records, and the first or last index for a time outside the recorded span. The
// binary search finds the first record at or after the time, so only that one and its predecessor
// can be nearest.
template <typename Record> int nearestByElapsed(std::span<const Record> records, qint64 elapsedMs) {
    if (records.empty())
        return -1;
    const auto at = std::ranges::lower_bound(records, elapsedMs, {}, elapsedOf<Record>);
    const auto after = int(at - records.begin());
    if (after == 0)
        return 0;
    if (after == int(records.size()))
        return after - 1;
    // elapsedMs lies between two 32-bit times here, so both distances fit.
    const qint64 toEarlier = elapsedMs - elapsedOf(records[std::size_t(after - 1)]);
    const qint64 toLater = elapsedOf(records[std::size_t(after)]) - elapsedMs;
    // A tie goes to the earlier record: with times 0, 100, 200 and 150 asked for, both distances
    // are 50 and index 1 is returned.
    return toLater < toEarlier ? after : after - 1;
}

// The result is half-open, though both time limits are inclusive. For times 0, 10, 10, 20 and the
// range 10 to 10, lower_bound gives 1 and upper_bound gives 3, so {1, 3} covers both records at
// 10.
template <typename Record>
IndexRange withinByElapsed(std::span<const Record> records, qint64 fromMs, qint64 toMs) {
    const auto from = std::ranges::lower_bound(records, fromMs, {}, elapsedOf<Record>);
    const auto first = int(from - records.begin());
    // With reversed limits the upper search could end before first, so an empty range is returned
    // instead.
    if (fromMs > toMs)
        return {first, first};
    const auto to = std::ranges::upper_bound(records, toMs, {}, elapsedOf<Record>);
    return {first, int(to - records.begin())};
}

// Two passes: the sum of the counts is exact in 64 bits, and the deviations are summed about
// the mean, so a small spread on a large offset is not lost to cancellation.
template <typename Item, typename Field>
SpanStatistics statisticsOf(std::span<const Item> items, Field Item::*field) {
    SpanStatistics s;
    s.n = int(items.size());
    if (items.empty()) {
        s.minimum = s.maximum = s.mean = s.rms = s.peakToPeak = s.standardDeviation = NaN;
        return s;
    }
    qint32 lowest = items.front().*field;
    qint32 highest = lowest;
    qint64 sum = 0;
    // Kept in double because two squares of the most negative 32-bit value already add up to 2^63,
    // one more than a qint64 can hold.
    double sumOfSquares = 0;
    for (const Item& item : items) {
        const qint32 v = item.*field;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
        sum += v;
        sumOfSquares += double(v) * double(v);
    }
    const double n = double(items.size());
    const double mean = double(sum) / n;
    double squaredDeviations = 0;
    for (const Item& item : items) {
        const double d = double(item.*field) - mean;
        squaredDeviations += d * d;
    }
    s.minimum = lowest;
    s.maximum = highest;
    s.mean = mean;
    s.rms = std::sqrt(sumOfSquares / n);
    // Widened first, since the difference of two 32-bit values can need 33 bits.
    s.peakToPeak = double(qint64(highest) - qint64(lowest));
    // Divides by n, not n - 1, so a single record gives 0 rather than a division by zero.
    s.standardDeviation = std::sqrt(squaredDeviations / n);
    return s;
}

} // namespace

int nearestRecord(std::span<const TyPoint> records, qint64 elapsedMs) {
    return nearestByElapsed(records, elapsedMs);
}

int nearestRecord(std::span<const BitPoint> records, qint64 elapsedMs) {
    return nearestByElapsed(records, elapsedMs);
}

IndexRange recordsWithin(std::span<const TyPoint> records, qint64 fromMs, qint64 toMs) {
    return withinByElapsed(records, fromMs, toMs);
}

IndexRange recordsWithin(std::span<const BitPoint> records, qint64 fromMs, qint64 toMs) {
    return withinByElapsed(records, fromMs, toMs);
}

// A linear scan, so the stamps may be in any order. Among equally near stamps the lowest index
// wins, and an empty span gives -1.
int nearestStamp(std::span<const qint64> stamps, qint64 stampMs) {
    int best = -1;
    quint64 bestDistance = 0;
    for (std::size_t k = 0; k < stamps.size(); ++k) {
        // Two 64-bit stamps can lie more than qint64's range apart; their distance always fits
        // unsigned.
        const quint64 distance = stamps[k] >= stampMs ? quint64(stamps[k]) - quint64(stampMs)
                                                      : quint64(stampMs) - quint64(stamps[k]);
        if (best < 0 || distance < bestDistance) {
            best = int(k);
            bestDistance = distance;
        }
    }
    return best;
}

SpanStatistics channelStatistics(std::span<const TyPoint> records, int channel) {
    static constexpr qint32 TyPoint::*Channels[TyChannels] = {&TyPoint::A, &TyPoint::B, &TyPoint::C,
                                                              &TyPoint::D};
    if (channel < 0 || channel >= TyChannels)
        throw std::out_of_range("channelStatistics: channel outside 0..3");
    return statisticsOf(records, Channels[channel]);
}

SpanStatistics axisStatistics(std::span<const XyPoint> points, int axis) {
    if (axis < 0 || axis > 1)
        throw std::out_of_range("axisStatistics: axis outside 0..1");
    return statisticsOf(points, axis == 0 ? &XyPoint::x : &XyPoint::y);
}

// A record's level is taken to hold until the next record, so the last one adds no high time.
// Levels 1, 0, 1 at 0, 10 and 30 ms give two edges, 10 ms high out of 30, and a high share of one
// third.
LaneSpan laneSpan(std::span<const BitPoint> records, int lane) {
    if (lane < 0 || lane > 7)
        throw std::out_of_range("laneSpan: lane outside 0..7");
    LaneSpan span;
    span.highShare = NaN;
    if (records.empty())
        return span;
    const auto level = [lane](const BitPoint& r) {
        return (r.inputs >> lane) & 1;
    };
    qint64 highMs = 0;
    for (std::size_t k = 0; k + 1 < records.size(); ++k) {
        const int here = level(records[k]);
        if (here != level(records[k + 1]))
            ++span.edges;
        if (here)
            highMs += elapsedOf(records[k + 1]) - elapsedOf(records[k]);
    }
    span.firstLevel = level(records.front());
    span.lastLevel = level(records.back());
    const qint64 totalMs = elapsedOf(records.back()) - elapsedOf(records.front());
    // A single record, or records that all share one time, cover no duration; the share then stays
    // NaN instead of dividing by zero.
    if (totalMs > 0)
        span.highShare = double(highMs) / double(totalMs);
    return span;
}

} // namespace wavelo::traces
