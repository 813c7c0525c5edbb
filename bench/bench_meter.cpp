// What a value change of the needle meter costs, next to a one-pass render of the whole picture
// (how every value change was painted before the backdrop was kept), and what the first paint
// and a change of the dial cost.
#include "widgets/needlemeter.h"
#include "windowdriver.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <QApplication>

using namespace wavelo::ui;
using namespace wavelo::widgets;

namespace {

// The window's meter, painted.
void setUpWindowMeter(NeedleMeter& meter) {
    WindowDriver::styleAsWindowMeter(meter);
    meter.paint();
}

// A ramp over the scale: every value moves the needle and changes the number; after the first
// round every number has been drawn before.
void BM_MeterSetValue(benchmark::State& state) {
    NeedleMeter meter;
    setUpWindowMeter(meter);
    int v = 0;
    for (auto _ : state) {
        meter.setValue(++v & 255);
        benchmark::DoNotOptimize(meter.image().constBits());
    }
}
BENCHMARK(BM_MeterSetValue)->Unit(benchmark::kMicrosecond);

// A slow sine, as a channel usually moves: the needle's end often stays on its pixel.
void BM_MeterSetValueSine(benchmark::State& state) {
    NeedleMeter meter;
    setUpWindowMeter(meter);
    int i = 0;
    for (auto _ : state) {
        meter.setValue(int(127.5 + 127.5 * std::sin(++i * 0.01)));
        benchmark::DoNotOptimize(meter.image().constBits());
    }
}
BENCHMARK(BM_MeterSetValueSine)->Unit(benchmark::kMicrosecond);

// A thousand different numbers in turn, more than the meter keeps: every number is drawn anew.
void BM_MeterSetValueNewNumbers(benchmark::State& state) {
    NeedleMeter meter;
    setUpWindowMeter(meter);
    int i = 0;
    for (auto _ : state) {
        meter.setValue(++i * 37 % 1000);
        benchmark::DoNotOptimize(meter.image().constBits());
    }
}
BENCHMARK(BM_MeterSetValueNewNumbers)->Unit(benchmark::kMicrosecond);

// The whole picture drawn in one pass on a kept canvas, as every value change was painted before
// the backdrop was kept.
void BM_MeterRenderWhole(benchmark::State& state) {
    NeedleMeter meter;
    setUpWindowMeter(meter);
    meter.setValue(128);
    Canvas canvas(meter.size());
    for (auto _ : state) {
        meter.renderWhole(canvas);
        benchmark::DoNotOptimize(canvas.image().constBits());
    }
}
BENCHMARK(BM_MeterRenderWhole)->Unit(benchmark::kMicrosecond);

// A new meter of the window's size painted once (creating the widget included).
void BM_MeterFirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        NeedleMeter meter;
        meter.resize(189, 124);
        meter.paint();
        benchmark::DoNotOptimize(meter.image().constBits());
    }
}
BENCHMARK(BM_MeterFirstPaint)->Unit(benchmark::kMicrosecond);

// A property of the dial changes: backdrop, panel and needle are drawn again.
void BM_MeterDialChange(benchmark::State& state) {
    NeedleMeter meter;
    setUpWindowMeter(meter);
    const QString captions[2] = {QStringLiteral("Volt"), QStringLiteral("Kanal A")};
    int i = 0;
    for (auto _ : state) {
        meter.setCaption(captions[++i & 1]);
        benchmark::DoNotOptimize(meter.image().constBits());
    }
}
BENCHMARK(BM_MeterDialChange)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
