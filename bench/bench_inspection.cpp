// What reading back a full store costs: the statistics of every channel, axis and input lane at
// once, as a view showing all of them asks for, and the lookup of the record under a cursor.
// Each full-store statistics case should stay within 0.2 ms.
#include "traces/inspection.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

using namespace wavelo::traces;

namespace {

constexpr int SweepRecords = 1500;
constexpr double Pi = 3.14159265358979323846;

// A slow sine over the counts' range, two periods over the store.
qint32 sineCount(int k, int of) {
    return qint32(std::lround(127.5 + 127.5 * std::sin(4 * Pi * k / of)));
}

// A 30 s sweep, one record every 20 ms: a sine on A and C, a ramp on B and D (the device
// repeats its two channels).
std::vector<TyPoint> tyStore() {
    std::vector<TyPoint> records;
    for (int k = 0; k < SweepRecords; ++k) {
        const qint32 sine = sineCount(k, SweepRecords);
        const qint32 ramp = qint32(k * 256 / SweepRecords);
        records.push_back({sine, ramp, sine, ramp, 20 * k});
    }
    return records;
}

std::vector<XyPoint> xyStore() {
    std::vector<XyPoint> points;
    for (int k = 0; k < XyCapacity; ++k)
        points.push_back({sineCount(k, XyCapacity), qint32(k * 256 / XyCapacity)});
    return points;
}

// Lane l toggles every 3 * 2^l records, so the lanes range from busy to nearly still.
std::vector<BitPoint> bitStore() {
    std::vector<BitPoint> records;
    for (int k = 0; k < SweepRecords; ++k)
        records.push_back({(k / 3) & 0xff, 20 * k});
    return records;
}

void BM_ChannelStatisticsAllFour(benchmark::State& state) {
    const auto records = tyStore();
    for (auto _ : state) {
        for (int channel = 0; channel < TyChannels; ++channel)
            benchmark::DoNotOptimize(channelStatistics(records, channel));
    }
    state.SetItemsProcessed(state.iterations() * SweepRecords * TyChannels);
}
BENCHMARK(BM_ChannelStatisticsAllFour)->Unit(benchmark::kMicrosecond);

void BM_AxisStatisticsBoth(benchmark::State& state) {
    const auto points = xyStore();
    for (auto _ : state) {
        benchmark::DoNotOptimize(axisStatistics(points, 0));
        benchmark::DoNotOptimize(axisStatistics(points, 1));
    }
    state.SetItemsProcessed(state.iterations() * XyCapacity * 2);
}
BENCHMARK(BM_AxisStatisticsBoth)->Unit(benchmark::kMicrosecond);

void BM_LaneSpanAllEight(benchmark::State& state) {
    const auto records = bitStore();
    for (auto _ : state) {
        for (int lane = 0; lane < 8; ++lane)
            benchmark::DoNotOptimize(laneSpan(records, lane));
    }
    state.SetItemsProcessed(state.iterations() * SweepRecords * 8);
}
BENCHMARK(BM_LaneSpanAllEight)->Unit(benchmark::kMicrosecond);

// A cursor moving over the sweep in odd steps, so the searches do not repeat one path.
void BM_NearestRecord(benchmark::State& state) {
    const auto records = tyStore();
    const qint64 sweepMs = 20 * SweepRecords;
    qint64 cursorMs = 0;
    for (auto _ : state) {
        cursorMs = (cursorMs + 7919) % sweepMs;
        benchmark::DoNotOptimize(nearestRecord(std::span<const TyPoint>(records), cursorMs));
    }
}
BENCHMARK(BM_NearestRecord);

} // namespace

BENCHMARK_MAIN();
