// Paint and redraw costs of the chart control, each next to the bare-QPainter bound: the same
// pixel segments drawn with one QPainter::drawLines call (or drawPolyline per trace, whichever
// is faster) into an image of the same kind. The counter "x_bound" is our time over the bound.
#include "traces/timetrace.h"
#include "ui/tychartview.h"
#include "widgets/chartwidget.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <QApplication>
#include <QPainter>
#include <random>
#include <vector>

using namespace wavelo::colours;
using namespace wavelo::device;
using namespace wavelo::traces;
using namespace wavelo::ui;
using namespace wavelo::widgets;

namespace {

struct WorldSegment {
    double x1, y1, x2, y2;
};

// Median wall time in nanoseconds of several runs of f, after one warm-up run.
template <typename F> double medianNs(F&& f, int runs = 15) {
    f();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::nano>(end - start).count());
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[std::size_t(runs / 2)];
}

void setUpMainWindowChart(ChartWidget& d, QSize size, double xmax, double ymax, double xdiv,
                          double ydiv) {
    d.resize(size);
    d.setColour(clNavy);
    d.setGridColour(clSilver);
    d.setTextColour(clSilver);
    d.setPointColour(clYellow);
    d.setLineColour(clYellow);
    d.setXMax(xmax);
    d.setYMax(ymax);
    d.setXDiv(xdiv);
    d.setYDiv(ydiv);
    d.paint();
}

// Four channels of 1500 random counts, 20 ms apart: a 30 s sweep, one trace per channel.
std::vector<std::vector<WorldSegment>> tyTraces() {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> count(0, 255);
    std::vector<std::vector<WorldSegment>> traces(4);
    for (auto& trace : traces) {
        double prev = count(rng) / 51.0;
        for (int k = 1; k < 1500; ++k) {
            const double next = count(rng) / 51.0;
            trace.push_back({(k - 1) * 0.02, prev, k * 0.02, next});
            prev = next;
        }
    }
    return traces;
}

std::vector<std::vector<WorldSegment>> xyTraces() {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> count(0, 255);
    std::vector<std::vector<WorldSegment>> traces(1);
    double px = count(rng) / 51.0;
    double py = count(rng) / 51.0;
    for (int k = 1; k < 8190; ++k) {
        const double x = count(rng) / 51.0;
        const double y = count(rng) / 51.0;
        traces[0].push_back({px, py, x, y});
        px = x;
        py = y;
    }
    return traces;
}

// Eight inputs over a 10 s sweep: a level segment per sample and an edge where the bit changed.
std::vector<std::vector<WorldSegment>> bitTraces() {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<int> inputs(1500);
    for (int& v : inputs)
        v = byte(rng);
    std::vector<std::vector<WorldSegment>> traces(8);
    for (int n = 0; n < 8; ++n)
        for (int k = 1; k < 1500; ++k) {
            const double tp = (k - 1) * 10.0 / 1500;
            const double tn = k * 10.0 / 1500;
            const double yp = n + 0.5 * ((inputs[std::size_t(k - 1)] >> n) & 1);
            const double yc = n + 0.5 * ((inputs[std::size_t(k)] >> n) & 1);
            traces[std::size_t(n)].push_back({tp, yp, tn, yp});
            if (yp != yc)
                traces[std::size_t(n)].push_back({tn, yc, tn, yp});
        }
    return traces;
}

void redraw(ChartWidget& d, const std::vector<std::vector<WorldSegment>>& traces, int width) {
    static constexpr StoredColour pens[] = {clYellow, clLime,  clAqua,   clFuchsia,
                                            clRed,    clWhite, clSilver, clOlive};
    d.canvas().setPenWidth(width);
    std::size_t i = 0;
    for (const auto& trace : traces) {
        d.setLineColour(pens[i++ % std::size(pens)]);
        for (const WorldSegment& s : trace)
            d.drawLine(s.x1, s.y1, s.x2, s.y2);
    }
}

// The bare-QPainter bound for the same segments in pixels, into an image like the chart's.
struct Bound {
    QImage image;
    std::vector<std::vector<QLine>> lines;
    std::vector<std::vector<QPoint>> polylines;
    int width = 1;

    Bound(const ChartWidget& d, const std::vector<std::vector<WorldSegment>>& traces, int w)
        : image(d.image().copy()), width(w) {
        for (const auto& trace : traces) {
            std::vector<QLine> ls;
            std::vector<QPoint> pts;
            for (const WorldSegment& s : trace) {
                const QPoint a(d.pixelX(s.x1), d.pixelY(s.y1));
                const QPoint b(d.pixelX(s.x2), d.pixelY(s.y2));
                ls.emplace_back(a, b);
                if (pts.empty() || pts.back() != a)
                    pts.push_back(a);
                pts.push_back(b);
            }
            lines.push_back(std::move(ls));
            polylines.push_back(std::move(pts));
        }
    }

    void drawLines() {
        QPainter p(&image);
        std::size_t i = 0;
        for (const auto& ls : lines) {
            p.setPen(QPen(QColor::fromRgb(0xFFFFFF00u - QRgb(i++ * 0x1000)), width));
            p.drawLines(ls.data(), int(ls.size()));
        }
    }

    void drawPolylines() {
        QPainter p(&image);
        std::size_t i = 0;
        for (const auto& pts : polylines) {
            p.setPen(QPen(QColor::fromRgb(0xFFFFFF00u - QRgb(i++ * 0x1000)), width));
            p.drawPolyline(pts.data(), int(pts.size()));
        }
    }

    double bestNs() {
        return std::min(medianNs([this] { drawLines(); }), medianNs([this] { drawPolylines(); }));
    }
};

void runRedraw(benchmark::State& state, QSize size, double xmax, double ymax, double xdiv,
               double ydiv, const std::vector<std::vector<WorldSegment>>& traces, int width) {
    ChartWidget d;
    setUpMainWindowChart(d, size, xmax, ymax, xdiv, ydiv);
    for (auto _ : state)
        redraw(d, traces, width);
    std::size_t segments = 0;
    for (const auto& t : traces)
        segments += t.size();
    Bound bound(d, traces, width);
    const double ours = medianNs([&] { redraw(d, traces, width); });
    state.counters["segments"] = double(segments);
    state.counters["bound_us"] = bound.bestNs() / 1000.0;
    state.counters["x_bound"] = ours / bound.bestNs();
}

void BM_FullPaintWithGridAndLabels(benchmark::State& state) {
    ChartWidget d;
    setUpMainWindowChart(d, {414, 404}, 30, 5, 2, 0);
    for (auto _ : state)
        d.paint();
}
BENCHMARK(BM_FullPaintWithGridAndLabels)->Unit(benchmark::kMicrosecond);

void BM_TyRedraw(benchmark::State& state) {
    runRedraw(state, {414, 404}, 30, 5, 2, 0, tyTraces(), 3);
}
BENCHMARK(BM_TyRedraw)->Unit(benchmark::kMicrosecond);

// The whole TY paint: background, axes and the owner's redraw in painted.
void BM_TyFullPaint(benchmark::State& state) {
    const auto traces = tyTraces();
    ChartWidget d;
    setUpMainWindowChart(d, {414, 404}, 30, 5, 2, 0);
    QObject::connect(&d, &ChartWidget::painted, &d,
                     [&traces](ChartWidget* sender) { redraw(*sender, traces, 3); });
    for (auto _ : state)
        d.paint();
    Bound bound(d, traces, 3);
    state.counters["bound_us"] = bound.bestNs() / 1000.0;
    state.counters["x_bound"] = medianNs([&] { d.paint(); }) / bound.bestNs();
}
BENCHMARK(BM_TyFullPaint)->Unit(benchmark::kMicrosecond);

void BM_XyRedraw(benchmark::State& state) {
    runRedraw(state, {414, 380}, 5, 5, 0, 0, xyTraces(), 3);
}
BENCHMARK(BM_XyRedraw)->Unit(benchmark::kMicrosecond);

void BM_BitRedraw(benchmark::State& state) {
    runRedraw(state, {414, 404}, 10, 8, 0, 1, bitTraces(), 1);
}
BENCHMARK(BM_BitRedraw)->Unit(benchmark::kMicrosecond);

// One TY sample drawn live: four short segments on a shown chart, each asking for a screen copy.
void BM_TyLiveSample(benchmark::State& state) {
    const auto traces = tyTraces();
    ChartWidget d;
    setUpMainWindowChart(d, {414, 404}, 30, 5, 2, 0);
    d.show();
    d.canvas().setPenWidth(3);
    std::size_t k = 0;
    for (auto _ : state) {
        for (const auto& trace : traces) {
            const WorldSegment& s = trace[k];
            d.setLineColour(clYellow);
            d.drawLine(s.x1, s.y1, s.x2, s.y2);
        }
        k = (k + 1) % traces[0].size();
    }
}
BENCHMARK(BM_TyLiveSample)->Unit(benchmark::kNanosecond);

// One TY sample as the window takes it: the trace stores it and the view draws the new segments
// of channels A and B on a shown chart. A continuous 30 s sweep at 20 ms, so every sample is
// stored; next to BM_TyLiveSample it gives the cost of the trace and its signals.
void BM_TyTraceAndViewSample(benchmark::State& state) {
    ChartWidget d;
    setUpMainWindowChart(d, {414, 404}, 30, 5, 2, 0);
    d.show();
    TimeTrace trace;
    TyChartView view(&trace, &d);
    trace.setContinuous(true);
    trace.start(5);
    d.canvas().setPenWidth(3);
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> count(0, 255);
    DeviceSample s;
    for (auto _ : state) {
        s.TimeStampMs += 20;
        s.CountA = count(rng);
        s.CountB = count(rng);
        trace.take(s);
    }
}
BENCHMARK(BM_TyTraceAndViewSample)->Unit(benchmark::kNanosecond);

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
