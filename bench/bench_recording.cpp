// What a recording costs per frame, and how fast a recording plays back through the whole
// intake (frame stream, decoding, time text, three recorders, meters, read-out, LEDs) with the
// screen coalesced to the display's rate.
#include "recording/recordingformat.h"
#include "recording/recordingwriter.h"
#include "recording/replayer.h"
#include "sim_frame.h"
#include "ui/application.h"
#include "ui/mainwindow.h"
#include "windowdriver.h"
#include "workbench/workbench.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

using namespace wavelo::device;
using namespace wavelo::recording;
using namespace wavelo::ui;
using Page = WindowDriver::Page;

namespace {

DeviceSample moving(qint64 i) {
    const int a = int(127.5 + 127.5 * std::sin(double(i) * 0.01));
    const int b = int(i % 256);
    return DeviceSample{1700000000000 + i, a, b, a, b, int((i / 50) % 256)};
}

// One row formatted into memory: the part of the cost that grows with the frame rate.
void BM_RecordingRow(benchmark::State& state) {
    RecordingRowWriter rows(",");
    QByteArray out;
    out.reserve(1 << 20);
    qint64 i = 0;
    for (auto _ : state) {
        rows.append(out, moving(i++));
        if (out.size() > (1 << 20) - 128)
            out.clear();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_RecordingRow)->Unit(benchmark::kMicrosecond);

// A frame through the writer, its writes to the file included (a write per MB of rows here; at
// 1 ms polling the timer writes about 70 kB a second).
void BM_RecordingPerFrame(benchmark::State& state) {
    QTemporaryDir dir;
    RecordingWriter writer;
    writer.open(dir.filePath(QStringLiteral("r.csv")), QStringLiteral(","));
    qint64 i = 0;
    for (auto _ : state) {
        writer.append(moving(i++));
        // A new file now and then, so a long run does not fill the disk.
        if ((i & ((1 << 22) - 1)) == 0)
            writer.open(dir.filePath(QStringLiteral("r.csv")), QStringLiteral(","));
    }
    writer.close();
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_RecordingPerFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// What the simulator sends at 1 ms polling: a slow sine and a ramp of one count per 20 ms, so
// a needle moves every few frames.
DeviceSample simulated(qint64 i) {
    const qint64 ms = 1700000000000 + i;
    const int a = quarlinsim::channelA(ms);
    const int b = quarlinsim::channelB(ms);
    return DeviceSample{ms, a, b, a, b, int((i / 50) % 256)};
}

// A recording of 200,000 rows, 1 ms apart, played as fast as possible into a shown window with
// all three recorders running; items per second is frames per second. Argument 0: the
// simulator's signals; 1: both needles move with every frame (the worst case for the meters).
void BM_ReplayAsFastAsPossible(benchmark::State& state) {
    const qint64 frames = 200000;
    const bool everyFrameMoves = state.range(0) == 1;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.csv"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the recording");
            return;
        }
        QByteArray text = recordingBom.toByteArray() + recordingHeader() + "\r\n";
        RecordingRowWriter rows(",");
        // 1 ms apart, as at the fastest polling.
        for (qint64 i = 0; i < frames; ++i)
            rows.append(text, everyFrameMoves ? moving(i) : simulated(i));
        file.write(text);
    }
    MainWindow form(dir.filePath(QStringLiteral("wavelo")));
    const WindowDriver driver(&form);
    form.errors().setPresenter([](const QString&) {});
    form.restoreSettings();
    form.show();
    driver.startButton(Page::Time)->click();
    driver.startButton(Page::Xy)->click();
    driver.startButton(Page::Bit)->click();
    driver.paceCheck()->setChecked(false);
    Replayer* replayer = &form.workbench().replayer();
    for (auto _ : state) {
        replayer->start(path);
        while (replayer->isRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (replayer->framesPlayed() != quint64(frames)) {
            state.SkipWithError("not every frame was played");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}
BENCHMARK(BM_ReplayAsFastAsPossible)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    WaveloApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
