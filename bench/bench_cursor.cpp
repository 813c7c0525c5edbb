// Reading a full TY chart: what moving a cursor by one record repaints and costs, and the
// "Messwerte" tables of a full store, beside a full repaint of the chart for scale.
#include "traces/timetrace.h"
#include "ui/measurements.h"
#include "ui/measurementswindow.h"
#include "ui/sweptinspector.h"
#include "ui/tychartview.h"
#include "widgets/chartwidget.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <random>

using namespace wavelo::colours;
using namespace wavelo::device;
using namespace wavelo::traces;
using namespace wavelo::ui;
using namespace wavelo::widgets;

namespace {

// Counts the pixels the chart's paint events cover.
class PaintArea : public QObject {
public:
    qint64 pixels = 0;
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                pixels += qint64(r.width()) * r.height();
        }
        return false;
    }
};

// A shown 414 x 404 chart with a full 30 s sweep of four channels, 20 ms apart.
struct FullChart {
    ChartWidget chart;
    TimeTrace trace;
    TyChartView view{&trace, &chart};
    SweptInspector inspector{&view, nullptr};

    FullChart() {
        chart.resize(414, 404);
        chart.setColour(clNavy);
        chart.setGridColour(clSilver);
        trace.setChannelSet(6);
        trace.start(5);
        std::mt19937 rng(1234);
        std::uniform_int_distribution<int> count(0, 255);
        for (int k = 0; k < SweepCapacity; ++k)
            trace.take(DeviceSample{1'765'000'000'000 + 20 * k, count(rng), count(rng), 0, 0, 0});
        trace.stop();
        chart.show();
        QCoreApplication::processEvents();
    }
    void key(Qt::Key k) {
        QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(&chart, &event);
    }
};

// One cursor step with the screen copy it asks for. Counters: the pixels repainted per move
// against the chart's own size. Range 0: the whole 30 s sweep, where 1500 records share 324
// columns and most steps stay in their column; range 1: zoomed to 3.2 s, where every step
// moves the line by two columns.
void BM_CursorMoveByOneRecord(benchmark::State& state) {
    FullChart f;
    f.key(Qt::Key_Home);
    if (state.range(0) == 1)
        for (int i = 0; i < 10; ++i)
            f.key(Qt::Key_Plus);
    QCoreApplication::processEvents();
    PaintArea area;
    f.chart.installEventFilter(&area);
    bool right = true;
    int steps = 0;
    for (auto _ : state) {
        // Back and forth over the middle records, so every step moves.
        if (steps++ % 60 == 0 && steps > 1)
            right = !right;
        f.key(right ? Qt::Key_Right : Qt::Key_Left);
        QCoreApplication::processEvents();
    }
    f.chart.removeEventFilter(&area);
    state.counters["pixels_per_move"] = double(area.pixels) / double(state.iterations());
    state.counters["paints_per_move"] = double(area.paints) / double(state.iterations());
    state.counters["chart_pixels"] = 414.0 * 404.0;
}
BENCHMARK(BM_CursorMoveByOneRecord)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The whole chart copied to the screen, for scale: what a move would cost without strips.
// Range 1: with both cursors drawn over it, as every screen copy of a running chart with
// cursors does.
void BM_WholeChartRepaint(benchmark::State& state) {
    FullChart f;
    if (state.range(0) == 1) {
        f.key(Qt::Key_Home);
        f.key(Qt::Key_Tab);
        f.key(Qt::Key_End);
    }
    for (auto _ : state) {
        f.chart.repaint();
    }
}
BENCHMARK(BM_WholeChartRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One refresh of an open "Messwerte" window on a running chart, as its 4 Hz timer does: a new
// record changes the statistics, the tables take the new texts and repaint.
void BM_MeasurementsWindowRefresh(benchmark::State& state) {
    FullChart f;
    f.key(Qt::Key_Home);
    f.key(Qt::Key_Tab);
    f.key(Qt::Key_End);
    MeasurementsWindow window(&f.inspector, QStringLiteral("TY-Schreiber"),
                              wavelo::workbench::Recorder::Ty, nullptr, std::nullopt, true,
                              nullptr);
    window.showInFront();
    QCoreApplication::processEvents();
    f.trace.setContinuous(true);
    f.trace.start(5);
    qint64 ms = 2'000'000'000'000;
    for (int k = 0; k < 300; ++k)
        f.trace.take(DeviceSample{ms += 20, k % 256, 255 - k % 256, 0, 0, 0});
    int k = 0;
    for (auto _ : state) {
        f.trace.take(DeviceSample{ms += 20, ++k % 256, 255 - k % 256, 0, 0, 0});
        f.inspector.resetView();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_MeasurementsWindowRefresh)->Unit(benchmark::kMicrosecond);

// The "Messwerte" tables of a full store with both cursors set: statistics over 1500 records of
// four channels and the texts of every cell.
void BM_MeasurementsOfAFullStore(benchmark::State& state) {
    FullChart f;
    f.key(Qt::Key_Home);
    f.key(Qt::Key_Tab);
    f.key(Qt::Key_End);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.inspector.measurements(false));
}
BENCHMARK(BM_MeasurementsOfAFullStore)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
