#include "samplestream.h"
#include "workbench/channels.h"

#include <benchmark/benchmark.h>
#include <vector>

using namespace wavelo;
using namespace wavelo::workbench;

namespace {

// A thermistor's table on A, a straight line on B, and four derived channels of every kind of
// variable: both quantities, a rate, the counts and an input.
ChannelSettings fullChannels() {
    ChannelSettings s;
    s.analog[0] = {QStringLiteral("Temperatur"), QStringLiteral("°C"),
                   Calibration::parse(
                       QStringLiteral("Tabelle 0.2=120; 0.8=80; 1.5=50; 2.5=25; 3.5=5; 4.8=-20"))};
    s.analog[1] = {QStringLiteral("Kraft"), QStringLiteral("N"),
                   Calibration::parse(QStringLiteral("Punkte 0.5=0; 4.5=200"))};
    s.derived = {{QStringLiteral("diff"), QString(), QStringLiteral("A - B")},
                 {QStringLiteral("mean"), QString(), QStringLiteral("(A + B) / 2")},
                 {QStringLiteral("rate"), QString(), QStringLiteral("dA / dt")},
                 {QStringLiteral("gated"), QString(), QStringLiteral("in3 * countA + t")}};
    return s;
}

void run(benchmark::State& state, const ChannelSettings& settings) {
    const std::vector<device::DeviceSample> samples = bench::sampleStream();
    ChannelModel model;
    model.set(settings);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.evaluate(samples[i]));
        i = (i + 1) % samples.size();
    }
    state.SetItemsProcessed(state.iterations());
}

// Plain A and B in volts: what every sample costs without any channel settings.
void BM_SampleWithoutChannels(benchmark::State& state) {
    run(state, ChannelSettings{});
}
BENCHMARK(BM_SampleWithoutChannels);

// Both calibrations and four derived channels, per sample.
void BM_SampleWithFourDerivedChannels(benchmark::State& state) {
    run(state, fullChannels());
}
BENCHMARK(BM_SampleWithFourDerivedChannels);

} // namespace

BENCHMARK_MAIN();
