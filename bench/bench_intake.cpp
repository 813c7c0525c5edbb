// The cost of one received frame through the whole intake: log switch, echo, frame search,
// decoding, time text, meters, read-out and LEDs.
#include "device/devicesession.h"
#include "device/devicesocket.h"
#include "quarlin_simulator.h"
#include "sim_frame.h"
#include "ui/application.h"
#include "ui/chartinspector.h"
#include "ui/mainwindow.h"
#include "widgets/needlemeter.h"
#include "windowdriver.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QTemporaryDir>

using namespace wavelo::device;
using namespace wavelo::ui;
using namespace wavelo::widgets;

namespace {
std::vector<QByteArray> moving(int n) {
    std::vector<QByteArray> frames;
    for (int i = 0; i < n; ++i) {
        const int a = int(127.5 + 127.5 * std::sin(i * 0.01));
        frames.push_back(quarlinsim::buildFrame(1700000000000 + i, a, i % 256, (i / 50) % 256));
    }
    return frames;
}

// Range 0: the title page in front, as ever. Ranges 1 and 2: the TY page in front with a
// continuous sweep running, 2 also with both cursors on the chart and the "Messwerte" window
// open, side by side with 1.
void BM_IntakeOneFrame(benchmark::State& state) {
    QTemporaryDir dir;
    QuarlinSimulator device;
    device.listen();
    MainWindow form(dir.filePath(QStringLiteral("wavelo")));
    const WindowDriver driver(&form);
    form.errors().setPresenter([](const QString&) {});
    form.restoreSettings();
    // Connected, with polling off: the frames come from the benchmark, not from the device.
    driver.pollCheck()->setChecked(false);
    driver.serverBox()->setEditText(QStringLiteral("127.0.0.1"));
    driver.portBox()->setEditText(QString::number(device.port()));
    form.show();
    driver.clickConnect();
    QDeadlineTimer deadline(5000);
    while (driver.session().state() != DeviceSocket::State::Connected && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (driver.session().state() != DeviceSocket::State::Connected) {
        state.SkipWithError("no connection to the simulator");
        return;
    }
    if (state.range(0) > 0) {
        using Page = WindowDriver::Page;
        driver.showPage(Page::Time);
        driver.continuousCheck(Page::Time)->setChecked(true);
        driver.clickStart(Page::Time);
        if (state.range(0) == 2) {
            driver.inspector(Page::Time)->setMenuPlace(QPoint(100, 100));
            driver.chartAction(Page::Time, "cursorAAction")->trigger();
            driver.inspector(Page::Time)->setMenuPlace(QPoint(300, 100));
            driver.chartAction(Page::Time, "cursorBAction")->trigger();
            driver.chartAction(Page::Time, "measurementsAction")->trigger();
        }
        QCoreApplication::processEvents();
    }
    const auto frames = moving(4096);
    size_t i = 0;
    DeviceSession& session = driver.session();
    for (auto _ : state) {
        session.receive(frames[i++ & 4095]);
        // Let the screen copies the frame asked for happen now and then, as the event loop does.
        if ((i & 15) == 0)
            QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
// The median of several runs is the figure to read: single runs wander with the machine.
BENCHMARK(BM_IntakeOneFrame)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_MeterPaint(benchmark::State& state) {
    NeedleMeter meter;
    meter.resize(189, 124);
    int v = 0;
    for (auto _ : state) {
        meter.setValue(v++ & 255);
        benchmark::DoNotOptimize(meter.image().constBits());
    }
}
BENCHMARK(BM_MeterPaint)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    WaveloApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
