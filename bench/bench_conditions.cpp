#include "conditions/condition.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>
#include <vector>

using namespace wavelo;
using namespace wavelo::conditions;

namespace {

// A slow sine on A and C, a ramp on B and D and inputs that count up, so that every kind of
// condition fires now and then rather than never.
std::vector<device::DeviceSample> sampleStream() {
    std::vector<device::DeviceSample> samples(4096);
    for (int i = 0; i < int(samples.size()); ++i) {
        const auto sine =
            qint32(std::lround(127.5 + 127 * std::sin(2 * std::numbers::pi * i / 512)));
        const qint32 ramp = i % 256;
        samples[i] = {i, sine, ramp, sine, ramp, (i / 7) & 0xFF};
    }
    return samples;
}

// Twelve crossings, ten windows and ten input patterns, as a full alarm list might hold.
QList<Alarm> alarmList() {
    QList<Alarm> alarms;
    const Channel channels[] = {Channel::A, Channel::B, Channel::C, Channel::D};
    const Edge edges[] = {Edge::Rising, Edge::Falling, Edge::Either};
    for (int i = 0; i < 12; ++i)
        alarms << Alarm{QString(),
                        Crossing{channels[i % 4], edges[i % 3], 0.4 * (i + 1), 0.1},
                        {.setOutputs = quint8(1u << (i % 8))}};
    for (int i = 0; i < 10; ++i)
        alarms << Alarm{QString(),
                        Window{channels[i % 4], i % 2 == 0, 0.3 * i, 0.3 * i + 1.5, 0.05},
                        {.clearOutputs = quint8(1u << (i % 8))}};
    for (int i = 0; i < 10; ++i)
        alarms << Alarm{QString(),
                        Pattern{quint8(0x03u << (i % 7)), quint8(0x01u << (i % 7)), i >= 5},
                        {.mark = true}};
    return alarms;
}

// One sample through all 32 alarms and the outputs they switch: the per-frame cost of alarms.
void BM_AlarmSet32PerSample(benchmark::State& state) {
    const std::vector<device::DeviceSample> samples = sampleStream();
    AlarmSet set(alarmList());
    std::size_t next = 0;
    qint64 fired = 0;
    int outputs = 0;
    for (auto _ : state) {
        const std::vector<int>& places = set.take(samples[next]);
        next = (next + 1) % samples.size();
        fired += qint64(places.size());
        outputs = set.outputsAfter(outputs, places);
        benchmark::DoNotOptimize(outputs);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["fired/sample"] = benchmark::Counter(double(fired) / double(state.iterations()));
}
BENCHMARK(BM_AlarmSet32PerSample);

} // namespace

BENCHMARK_MAIN();
