#include "conditions/condition.h"
#include "samplestream.h"
#include "traces/timetrace.h"

#include <benchmark/benchmark.h>
#include <vector>

using namespace wavelo;
using namespace wavelo::conditions;

namespace {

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
    const std::vector<device::DeviceSample> samples = bench::sampleStream();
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

// The TY trace at a 1 ms poll on a 1 s sweep, each sample with the trigger's verdict: untriggered
// Auto with "Dauer" (argument 0) against Normal with 20 % (1) and 100 % (2) before a trigger
// that comes every 2000 samples, so each trigger puts its ring on the trigger's grid.
void BM_TimeTracePerSample(benchmark::State& state) {
    const int pre = int(state.range(0));
    traces::TimeTrace trace;
    trace.setContinuous(true);
    if (pre > 0)
        trace.setTrigger({traces::TriggerMode::Normal, true, pre == 1 ? 20 : 100});
    trace.start(0);
    qint64 stamp = 1'000'000;
    for (auto _ : state) {
        ++stamp;
        trace.take({stamp, 100, 100, 100, 100, 0}, pre > 0 && stamp % 2000 == 0);
        benchmark::DoNotOptimize(trace.count());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimeTracePerSample)->Arg(0)->Arg(1)->Arg(2);

} // namespace

BENCHMARK_MAIN();
