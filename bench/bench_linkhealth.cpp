// What the link health costs: per frame (one request sent and one answer paired, five in
// flight, as at 1 ms polling with a 5 ms round trip), and per read-out (the figures over a
// full ten-second window at 1 ms polling, done a few times a second).
#include "device/linkhealth.h"

#include <benchmark/benchmark.h>

using namespace wavelo::device;

namespace {

constexpr qint64 Ms = 1'000'000;
constexpr qint64 DeviceClockMs = 1'700'000'000'000;

void BM_LinkHealthPerFrame(benchmark::State& state) {
    LinkHealth health;
    health.reset(0);
    health.setPollInterval(1);
    qint64 i = 0;
    for (; i < 5; ++i)
        health.requestSent(i * Ms);
    for (auto _ : state) {
        // Every 50th request goes unanswered, so the skipping is part of the figure.
        health.requestSent(i * Ms);
        const qint64 answered = i - 5;
        if (answered % 50 != 49)
            health.frameReceived(i * Ms + 100'000, DeviceClockMs + answered);
        ++i;
    }
    benchmark::DoNotOptimize(health.figures(i * Ms).answers);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LinkHealthPerFrame);

void BM_LinkHealthFigures(benchmark::State& state) {
    LinkHealth health;
    health.reset(0);
    health.setPollInterval(1);
    const qint64 frames = 10'000;
    for (qint64 i = 0; i < frames; ++i) {
        health.requestSent(i * Ms);
        health.frameReceived(i * Ms + (3 + i % 5) * Ms, DeviceClockMs + i);
    }
    for (auto _ : state) {
        const LinkHealthFigures f = health.figures(frames * Ms);
        benchmark::DoNotOptimize(f.roundTripP99Ms);
    }
}
BENCHMARK(BM_LinkHealthFigures)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
