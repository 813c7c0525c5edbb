// Reading recording rows: parseRecordingRow beside the plain field-by-field way it replaced
// (bench/plainrowparse.h), on the same rows in one run. A view that reads blocks parses
// up to two million rows for one redraw, so the figure is nanoseconds a row.
#include "plainrowparse.h"
#include "recording/recordingformat.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

using namespace wavelo::device;
using namespace wavelo::recording;

namespace {

// A block of a day at 1 kHz as the generator and the writer make it: a sine on A, a ramp on B,
// inputs that count, German decimals; each row without its line end.
struct Rows {
    QByteArray text;
    std::vector<QByteArrayView> rows;
};

const Rows& block() {
    static const Rows rows = [] {
        Rows out;
        RecordingRowWriter writer(",");
        for (qint64 i = 0; i < 1024; ++i) {
            const int a = int(127.5 + 127.5 * std::sin(double(i) * 0.01));
            writer.append(out.text, DeviceSample{1797465600000 + i, a, int(i % 256), a,
                                                 int(i % 256), int((i / 250) % 256)});
        }
        qsizetype start = 0;
        for (qsizetype end; (end = out.text.indexOf('\n', start)) >= 0; start = end + 1)
            out.rows.emplace_back(out.text.constData() + start, end - 1 - start);
        return out;
    }();
    return rows;
}

template <auto Parse> void parseBlock(benchmark::State& state) {
    const Rows& rows = block();
    qint64 sum = 0;
    for (auto _ : state) {
        for (const QByteArrayView row : rows.rows) {
            const auto frame = Parse(row);
            sum += frame ? frame->TimeStampMs + frame->CountA : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rows.rows.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * rows.text.size());
}

// Per row: iterations of a block of 1,024 rows; the time per row is the time shown / 1024.
void BM_ParseRowPlainWay(benchmark::State& state) {
    parseBlock<plain::parseRecordingRow>(state);
}
void BM_ParseRecordingRow(benchmark::State& state) {
    parseBlock<parseRecordingRow>(state);
}
BENCHMARK(BM_ParseRowPlainWay)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ParseRecordingRow)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
