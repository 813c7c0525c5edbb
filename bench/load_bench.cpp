// The whole window under load: the real main window polls a device simulator (in this process,
// or a quarlin-sim started apart) with the chosen recorders running, and the program prints what
// got through, what it cost and how late the event loop ran. A plain program, not a Google
// Benchmark: what matters here is the steady state of a running window, not one call's time.
#include "device/devicesession.h"
#include "device/devicesocket.h"
#include "device/polltimer.h"
#include "quarlin_simulator.h"
#include "runloop.h"
#include "traces/bittrace.h"
#include "traces/timetrace.h"
#include "traces/xytrace.h"
#include "ui/application.h"
#include "ui/mainwindow.h"
#include "widgets/wrappingtabwidget.h"
#include "windowdriver.h"
#include "workbench/recordingsession.h"
#include "workbench/workbench.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace wavelo::device;
using namespace wavelo::traces;
using namespace wavelo::ui;
using Page = WindowDriver::Page;

namespace {

// Thrown by runOne when a run cannot start or cannot go on; main catches it, prints the text and
// exits with 1.
struct BenchError {
    QString text;
};

struct RunConfig {
    int seconds = 20;
    int intervalMs = 1;
    bool ty = true;
    bool xy = true;
    bool bit = true;
    QString page;
    // Empty: the simulator runs in this process.
    QString externalHost;
    quint16 externalPort = 0;
    // The X server the window draws on, whose CPU time is counted beside ours; 0: none.
    qint64 xServerPid = 0;
    // Print which widgets were painted how often, to find what a refresh costs.
    bool paints = false;
    // A cursor on the chart in front and its "Messwerte" window open.
    bool inspect = false;
    // The frames recorded to a file (with its index, as the window always writes it).
    bool record = false;

    QString recorderList() const {
        QStringList names;
        if (ty)
            names << QStringLiteral("ty");
        if (xy)
            names << QStringLiteral("xy");
        if (bit)
            names << QStringLiteral("bit");
        return names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1Char(','));
    }
    QString label() const {
        return QStringLiteral("%1 ms %2 [%3]%4%5")
            .arg(intervalMs)
            .arg(recorderList(), page, inspect ? QStringLiteral(" inspect") : QString(),
                 record ? QStringLiteral(" rec") : QString());
    }
};

struct RunResult {
    double wallSeconds = 0;
    qint64 requests = 0;
    qint64 frames = 0;
    double cpuPercent = 0;
    double cpuSeconds = 0;
    // The X server's share of one core over the run; negative when not measured.
    double xServerPercent = -1;
    double refreshesPerSecond = 0;
    double latencyMedianMs = 0;
    double latencyP99Ms = 0;
    double latencyMaxMs = 0;
    double peakRssMb = 0;
    int xyRestarts = 0;
    QStringList errorBoxes;
    // Recorders that were no longer recording at the end.
    QStringList stopped;
};

// User and system time of all threads of this process together. A simulator in this process is
// therefore part of the figure, while one reached through --external-sim is not.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + t.tv_usec / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds (user + system) of another process so far, from /proc; negative if unknown.
double cpuSecondsOf(qint64 pid) {
    // Making the QFile opens nothing yet, so a pid of 0, the default of xServerPid, is turned away
    // by the test below before any file is touched.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command name, which is in parentheses and may hold blanks.
    const QByteArray line = stat.readAll();
    // Cut behind the last ")", because the name itself may hold one. What is left begins with the
    // process state, the third field of the line, at index 0; user time (field 14) is then at
    // index 11 and system time (field 15) at index 12.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    // The kernel counts in clock ticks: 300 user and 50 system ticks at 100 ticks a second make
    // 3.5 s.
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Counts the paint events of every widget and the pixels they covered.
class PaintCensus : public QObject {
public:
    struct Count {
        qint64 paints = 0;
        qint64 pixels = 0;
    };

    // The map is ordered by name, so its entries are copied into a vector to be sorted by pixels,
    // largest first. The divisor must be above 0; runOne passes the measured wall time.
    void print(double seconds) const {
        std::vector<std::pair<QString, Count>> rows(m_counts.begin(), m_counts.end());
        std::sort(rows.begin(), rows.end(),
                  [](const auto& a, const auto& b) { return a.second.pixels > b.second.pixels; });
        std::printf("%-60s %9s %12s\n", "widget (class name, object name, parent)", "paints/s",
                    "pixels/s");
        for (const auto& [name, count] : rows)
            std::printf("%-60s %9.1f %12.0f\n", qPrintable(name.left(60)),
                        double(count.paints) / seconds, double(count.pixels) / seconds);
    }

protected:
    // Installed on the application, the filter sees an event before its receiver does. It has to
    // return false: true would swallow the event, and the widget would not be painted.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Objects that are not widgets, such as a QWindow, can get paint events too; they are left
        // out.
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const QObject* parent = watched->parent();
            const QString name =
                QStringLiteral("%1 %2 (%3 %4)")
                    .arg(QLatin1String(watched->metaObject()->className()), watched->objectName(),
                         parent ? QLatin1String(parent->metaObject()->className()) : QString(),
                         parent ? parent->objectName() : QString());
            Count& count = m_counts[name];
            ++count.paints;
            // The rectangles of a region do not overlap, so their areas add up: 100 x 20 and 50 x
            // 10 count as 2500 pixels. The cast comes first so that the product is formed in 64
            // bits.
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                count.pixels += qint64(r.width()) * r.height();
        }
        return false;
    }

private:
    // Widgets that agree in class, object name and parent share one entry, so a row can stand for
    // several of them.
    std::map<QString, Count> m_counts;
};

// A high-water mark that never falls again: a second run in the same process would inherit the
// peak of the first.
double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

// A timer in the window's thread that asks to fire every PeriodMs; how much longer than that it
// waited is the time the event loop was busy with something else.
class LatencyProbe {
public:
    static constexpr int PeriodMs = 5;

    LatencyProbe() {
        // A coarse timer may fire a few percent off its interval, and the probe would take that
        // for a busy event loop.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(PeriodMs);
        // The lambda keeps a pointer to this probe, so the object has to stay where it was made.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
    }
    // Begins a new series: the old samples go, and with m_last at -1 the first tick only sets the
    // reference point.
    void start() {
        m_lateMs.clear();
        m_last = -1;
        m_clock.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }

    // Nearest-rank percentile of the lateness, in ms; 0 without samples.
    double percentile(double p) {
        if (m_lateMs.empty())
            return 0;
        // Sorting in place loses the order in time, which no caller needs. With 5 samples and p =
        // 0.5 the rank is ceil(2.5) = 3, so the third smallest is returned. The clamp below turns
        // rank 0, from p = 0, into 1.
        std::sort(m_lateMs.begin(), m_lateMs.end());
        const auto rank = std::size_t(std::ceil(p * double(m_lateMs.size())));
        return m_lateMs[std::clamp<std::size_t>(rank, 1, m_lateMs.size()) - 1];
    }

private:
    // Lateness is the gap since the previous tick less the period: ticks 12 ms apart are 7 ms
    // late. A tick that comes early counts as 0 instead of a negative value, which would pull the
    // percentiles down.
    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        if (m_last >= 0) {
            const qint64 late = now - m_last - qint64(PeriodMs) * 1000000;
            m_lateMs.push_back(double(std::max<qint64>(late, 0)) / 1e6);
        }
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    std::vector<double> m_lateMs;
};

Page pageNamed(const QString& name) {
    if (name == QLatin1String("ty"))
        return Page::Time;
    if (name == QLatin1String("xy"))
        return Page::Xy;
    if (name == QLatin1String("bit"))
        return Page::Bit;
    if (name == QLatin1String("conn"))
        return Page::Connection;
    return Page::Title;
}

RunResult runOne(WaveloApplication& app, const RunConfig& config) {
    std::optional<QuarlinSimulator> device;
    QString host = config.externalHost;
    quint16 port = config.externalPort;
    if (host.isEmpty()) {
        device.emplace();
        if (!device->listen())
            throw BenchError{QStringLiteral("simulator cannot listen: ") + device->errorString()};
        host = QStringLiteral("127.0.0.1");
        port = device->port();
    }

    RunResult result;
    QTemporaryDir dir;
    MainWindow form(dir.filePath(QStringLiteral("wavelo")));
    const WindowDriver driver(&form);
    form.errors().setPresenter([&result](const QString& text) { result.errorBoxes << text; });
    app.setErrorReporter(&form.errors());
    struct Unhook {
        WaveloApplication& app;
        ~Unhook() { app.setErrorReporter(nullptr); }
    } unhook{app};
    form.restoreSettings();
    // The size a bench user gives the window on a real screen.
    form.resize(1000, 900);
    form.show();

    driver.serverBox()->setEditText(host);
    driver.portBox()->setEditText(QString::number(port));
    driver.clickConnect();
    if (!runUntil([&driver] { return driver.framesProcessed() > 0; }, 5000))
        throw BenchError{QStringLiteral("no frame from %1:%2 within 5 s (%3)")
                             .arg(host)
                             .arg(port)
                             .arg(driver.statusText())};

    // Context of the bench's own connections; it goes before the window does.
    QObject bench;
    // Requests the window sent: one per tick while connected with polling on. Counted after the
    // window's own tick handler, which is connected first.
    qint64 ticks = 0;
    // Looked up once: the tick comes every millisecond.
    const QCheckBox* pollCheck = driver.pollCheck();
    DeviceSession& session = driver.session();
    QObject::connect(&session, &DeviceSession::polled, &bench, [&session, pollCheck, &ticks] {
        if (session.state() == DeviceSocket::State::Connected && pollCheck->isChecked())
            ++ticks;
    });
    // The XY recorder has no continuous mode and stops when its store is full; starting it again
    // keeps it under load like the other two. Not from inside the sample step that stopped it.
    bool keepXy = config.xy;
    QObject::connect(driver.xy(), &XyTrace::recordingChanged, &bench, [&](bool on) {
        if (on || !keepXy)
            return;
        QTimer::singleShot(0, &bench, [&] {
            if (keepXy && !driver.xy()->recording()) {
                driver.clickStart(Page::Xy);
                ++result.xyRestarts;
            }
        });
    });

    driver.showPage(pageNamed(config.page));
    // Continuous sweeps, so that the TY and bit recorders run for the whole time.
    driver.continuousCheck(Page::Time)->setChecked(true);
    driver.continuousCheck(Page::Bit)->setChecked(true);
    if (config.ty)
        driver.clickStart(Page::Time);
    if (config.xy)
        driver.clickStart(Page::Xy);
    if (config.bit)
        driver.clickStart(Page::Bit);
    // After the Starts: the bit recorder's Start sets an interval of its own. The bar does not
    // signal a position it already has, so it is moved there again when the timer still differs.
    driver.trackBar()->setValue(config.intervalMs);
    if (driver.session().interval() != config.intervalMs)
        driver.moveTrackBar(config.intervalMs);
    if (config.record) {
        // What the recording row's box starts once its file dialog has a name.
        form.workbench().recording().start(dir.filePath(QStringLiteral("load.csv")));
        if (!form.workbench().recording().isRunning())
            throw BenchError{QStringLiteral("the recording did not start")};
    }
    runFor(500);
    if (config.inspect) {
        const Page front = pageNamed(config.page);
        if (front == Page::Connection || front == Page::Title)
            throw BenchError{QStringLiteral("--inspect needs a recorder page in front")};
        driver.chartAction(front, "cursorAAction")->trigger();
        driver.chartAction(front, "measurementsAction")->trigger();
        runFor(200);
    }

    const auto requestCount = [&] {
        return device ? device->requestsReceived() : ticks;
    };
    const qint64 requests0 = requestCount();
    const quint64 frames0 = driver.framesProcessed();
    const quint64 refreshes0 = driver.screenRefreshes();
    const double cpu0 = cpuSeconds();
    const double xCpu0 = cpuSecondsOf(config.xServerPid);
    QElapsedTimer wall;
    LatencyProbe probe;
    PaintCensus census;
    if (config.paints)
        app.installEventFilter(&census);
    wall.start();
    probe.start();
    runFor(config.seconds * 1000);
    probe.stop();
    app.removeEventFilter(&census);
    result.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    result.cpuSeconds = cpuSeconds() - cpu0;
    result.cpuPercent = 100.0 * result.cpuSeconds / result.wallSeconds;
    if (const double xCpu = cpuSecondsOf(config.xServerPid); xCpu0 >= 0 && xCpu >= 0)
        result.xServerPercent = 100.0 * (xCpu - xCpu0) / result.wallSeconds;
    result.refreshesPerSecond = double(driver.screenRefreshes() - refreshes0) / result.wallSeconds;
    result.requests = requestCount() - requests0;
    result.frames = qint64(driver.framesProcessed() - frames0);
    result.latencyMedianMs = probe.percentile(0.5);
    result.latencyP99Ms = probe.percentile(0.99);
    result.latencyMaxMs = probe.percentile(1.0);
    if (config.paints)
        census.print(result.wallSeconds);

    keepXy = false;
    if (config.ty && !driver.ty()->recording())
        result.stopped << QStringLiteral("ty");
    if (config.xy && !driver.xy()->recording())
        result.stopped << QStringLiteral("xy");
    if (config.bit && !driver.bit()->recording())
        result.stopped << QStringLiteral("bit");
    if (config.record && !form.workbench().recording().isRunning())
        result.stopped << QStringLiteral("recording");
    driver.clickClose();
    form.saveSettings();
    result.peakRssMb = peakRssMb();
    return result;
}

constexpr const char* RowFormat = "%-28s %7s %7s %7s %6s %6s %7s %6s %6s %7s %7s %7s %7s  %s\n";

void printHeader() {
    std::printf(RowFormat, "run", "req/s", "frm/s", "frm/req", "rate", "CPU%", "CPU/req", "X-CPU%",
                "scr/s", "lat-med", "lat-p99", "lat-max", "RSS-MB", "notes");
}

QString percent(double share) {
    return QString::number(100.0 * share, 'f', 1) + QLatin1Char('%');
}

void printRow(const RunConfig& config, const RunResult& r) {
    const double expected = r.wallSeconds * 1000.0 / config.intervalMs;
    QStringList notes;
    if (r.xyRestarts > 0)
        notes << QStringLiteral("xy restarted %1x").arg(r.xyRestarts);
    if (!r.stopped.isEmpty())
        notes << QStringLiteral("stopped: ") + r.stopped.join(QLatin1Char(','));
    if (!r.errorBoxes.isEmpty())
        notes
            << QStringLiteral("%1 error box(es): %2").arg(r.errorBoxes.size()).arg(r.errorBoxes[0]);
    const auto ms = [](double v) {
        return QString::number(v, 'f', 2);
    };
    std::printf(RowFormat, qPrintable(config.label()),
                qPrintable(QString::number(double(r.requests) / r.wallSeconds, 'f', 0)),
                qPrintable(QString::number(double(r.frames) / r.wallSeconds, 'f', 0)),
                qPrintable(r.requests > 0 ? percent(double(r.frames) / double(r.requests))
                                          : QStringLiteral("-")),
                qPrintable(percent(double(r.requests) / expected)),
                qPrintable(QString::number(r.cpuPercent, 'f', 1)),
                qPrintable(r.requests > 0
                               ? QString::number(1e6 * r.cpuSeconds / double(r.requests), 'f', 1)
                               : QStringLiteral("-")),
                qPrintable(r.xServerPercent >= 0 ? QString::number(r.xServerPercent, 'f', 1)
                                                 : QStringLiteral("-")),
                qPrintable(QString::number(r.refreshesPerSecond, 'f', 0)),
                qPrintable(ms(r.latencyMedianMs)), qPrintable(ms(r.latencyP99Ms)),
                qPrintable(ms(r.latencyMaxMs)), qPrintable(QString::number(r.peakRssMb, 'f', 1)),
                qPrintable(notes.join(QStringLiteral("; "))));
    std::fflush(stdout);
}

void printLegend(const RunConfig& config) {
    std::printf("Columns: req/s requests %s per second; frm/s frames processed by the window per "
                "second; frm/req their share; rate requests / (seconds x 1000 / interval), the "
                "share of the nominal request rate; CPU%% user+sys of this process per wall "
                "second (100 = one core); CPU/req that CPU time per request in µs; X-CPU%% the "
                "same for the X server; scr/s repaints of "
                "the window that reached the screen per second; lat-* lateness of a %d ms probe "
                "timer in ms; RSS-MB peak resident memory of the process.\n",
                config.externalHost.isEmpty() ? "received by the simulator" : "sent by the window",
                LatencyProbe::PeriodMs);
    std::printf("TY (30 s) and bit (10 s) sweeps run continuously; the XY recorder is started "
                "again whenever its store is full.\n");
}

// The child's arguments for one run of `run`.
QStringList childArguments(const RunConfig& run) {
    QStringList args{QStringLiteral("--row"),
                     QStringLiteral("--seconds"),
                     QString::number(run.seconds),
                     QStringLiteral("--interval"),
                     QString::number(run.intervalMs),
                     QStringLiteral("--recorders"),
                     run.recorderList(),
                     QStringLiteral("--page"),
                     run.page,
                     QStringLiteral("-platform"),
                     QGuiApplication::platformName()};
    if (run.xServerPid > 0)
        args << QStringLiteral("--x-server-pid") << QString::number(run.xServerPid);
    if (!run.externalHost.isEmpty())
        args << QStringLiteral("--external-sim")
             << QStringLiteral("%1:%2").arg(run.externalHost).arg(run.externalPort);
    if (run.inspect)
        args << QStringLiteral("--inspect");
    if (run.record)
        args << QStringLiteral("--record");
    return args;
}

// The matrix runs each configuration in a child process of this program, so that CPU time and
// peak memory belong to that run alone.
int runMatrix(const RunConfig& base, bool secondsGiven) {
    std::vector<RunConfig> runs;
    const auto add = [&](int interval, bool ty, bool xy, bool bit, const char* page) {
        RunConfig run = base;
        run.seconds = secondsGiven ? base.seconds : 5;
        run.intervalMs = interval;
        run.ty = ty;
        run.xy = xy;
        run.bit = bit;
        run.page = QLatin1String(page);
        runs.push_back(run);
    };
    add(1, true, true, true, "ty");
    add(10, true, true, true, "ty");
    add(30, true, true, true, "ty");
    add(1, true, false, false, "ty");
    add(1, false, true, false, "xy");
    add(1, false, false, true, "bit");

    std::printf(
        "Platform %s, simulator %s, %d s per run\n", qPrintable(QGuiApplication::platformName()),
        base.externalHost.isEmpty()
            ? "in this process"
            : qPrintable(QStringLiteral("%1:%2").arg(base.externalHost).arg(base.externalPort)),
        runs.front().seconds);
    printHeader();
    int failures = 0;
    for (const RunConfig& run : runs) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), childArguments(run));
        const bool done = child.waitForFinished((run.seconds + 30) * 1000);
        std::fputs(child.readAllStandardOutput().constData(), stdout);
        // What Qt says on start-up would split the table; a failed run shows all of it.
        if (!done || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            ++failures;
            if (!done)
                child.kill();
            std::printf("%-24s failed: %s\n", qPrintable(run.label()),
                        child.readAllStandardError().trimmed().constData());
        }
        std::fflush(stdout);
    }
    printLegend(base);
    return failures == 0 ? 0 : 1;
}

// Rounds by turns without and with the frames recorded to a file (the order swapped every
// round, so the machine's drift falls on both), each in a child process; then per side the
// median CPU time per request and its spread over the rounds.
int runRecordRounds(const RunConfig& base, int rounds) {
    std::printf("Platform %s, %d s per run, %d rounds without and with a recording by turns\n",
                qPrintable(QGuiApplication::platformName()), base.seconds, rounds);
    printHeader();
    std::vector<double> perRequest[2];
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            RunConfig run = base;
            run.record = (round + turn) % 2 == 1;
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), childArguments(run)
                                                                     << QStringLiteral("--result"));
            const bool done = child.waitForFinished((run.seconds + 30) * 1000);
            bool found = false;
            for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
                if (line.startsWith("#cpu-per-request ")) {
                    perRequest[run.record ? 1 : 0].push_back(line.mid(17).toDouble());
                    found = true;
                } else if (!line.isEmpty()) {
                    std::printf("%s\n", line.constData());
                }
            }
            if (!done || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 ||
                !found) {
                ++failures;
                if (!done)
                    child.kill();
                std::printf("%-28s failed: %s\n", qPrintable(run.label()),
                            child.readAllStandardError().trimmed().constData());
            }
            std::fflush(stdout);
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    for (int side = 0; side < 2; ++side) {
        const std::vector<double>& v = perRequest[side];
        if (v.empty())
            continue;
        std::printf("CPU per request, %-22s median %.1f µs, %.1f to %.1f µs over %zu rounds\n",
                    side == 0 ? "not recording:" : "recording with index:", median(v),
                    *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()),
                    v.size());
    }
    if (!perRequest[0].empty() && !perRequest[1].empty())
        std::printf("recording / not recording, by the medians: %.3f\n",
                    median(perRequest[1]) / median(perRequest[0]));
    printLegend(base);
    return failures == 0 ? 0 : 1;
}

// 2 stands for a wrong command line, 1 for a run that failed.
int fail(const QString& message) {
    std::fprintf(stderr, "wavelo-load-bench: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    WaveloApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs the Wavelo main window against the device simulator at a short polling interval "
        "with recorders running, and prints throughput, CPU time, event-loop latency and peak "
        "memory. Runs on the offscreen platform unless QT_QPA_PLATFORM or -platform says "
        "otherwise."));
    parser.addHelpOption();
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QStringLiteral("Measured time per run (default 20; 5 per "
                                                    "run with --matrix)."),
                                     QStringLiteral("S"), QStringLiteral("20"));
    const QCommandLineOption interval(QStringLiteral("interval"),
                                      QStringLiteral("Polling interval in ms, 1 to 5000, set "
                                                     "through the track bar (default 1)."),
                                      QStringLiteral("MS"), QStringLiteral("1"));
    const QCommandLineOption recorders(
        QStringLiteral("recorders"),
        QStringLiteral("Recorders to run: a comma list of ty, xy, bit, or none (default all)."),
        QStringLiteral("LIST"), QStringLiteral("ty,xy,bit"));
    const QCommandLineOption page(QStringLiteral("page"),
                                  QStringLiteral("Page in front: ty, xy, bit, conn or title "
                                                 "(default: the first running recorder's)."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption external(
        QStringLiteral("external-sim"),
        QStringLiteral("Poll a quarlin-sim started apart instead of one in this process."),
        QStringLiteral("HOST:PORT"));
    const QCommandLineOption xServer(
        QStringLiteral("x-server-pid"),
        QStringLiteral("Count the CPU time of this X server process beside the window's."),
        QStringLiteral("PID"));
    const QCommandLineOption matrix(
        QStringLiteral("matrix"),
        QStringLiteral("Run 1, 10 and 30 ms with all recorders and 1 ms with each alone."));
    const QCommandLineOption paints(
        QStringLiteral("paints"),
        QStringLiteral("Also print how often each widget was painted, and how many pixels."));
    const QCommandLineOption inspect(
        QStringLiteral("inspect"),
        QStringLiteral("Set a cursor on the chart in front and open its \"Messwerte\" window."));
    const QCommandLineOption record(
        QStringLiteral("record"),
        QStringLiteral("Record the frames to a file, as the recording row's box does."));
    const QCommandLineOption recordRounds(
        QStringLiteral("record-rounds"),
        QStringLiteral("Run N rounds without and with --record by turns and print the CPU time "
                       "per request of each side with its spread."),
        QStringLiteral("N"));
    QCommandLineOption row(QStringLiteral("row"), QStringLiteral("Print only the result row."));
    row.setFlags(QCommandLineOption::HiddenFromHelp);
    QCommandLineOption resultLine(QStringLiteral("result"),
                                  QStringLiteral("Also print the CPU time per request alone."));
    resultLine.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({seconds, interval, recorders, page, external, xServer, matrix, paints,
                       inspect, record, recordRounds, row, resultLine});
    parser.process(app);

    RunConfig config;
    bool ok = false;
    config.seconds = parser.value(seconds).toInt(&ok);
    if (!ok || config.seconds < 1)
        return fail(QStringLiteral("--seconds needs a whole number >= 1"));
    config.intervalMs = parser.value(interval).toInt(&ok);
    if (!ok || config.intervalMs < 1 || config.intervalMs > 5000)
        return fail(QStringLiteral("--interval needs a whole number from 1 to 5000"));
    config.ty = config.xy = config.bit = false;
    for (const QString& name : parser.value(recorders).split(QLatin1Char(','))) {
        if (name == QLatin1String("ty"))
            config.ty = true;
        else if (name == QLatin1String("xy"))
            config.xy = true;
        else if (name == QLatin1String("bit"))
            config.bit = true;
        else if (name != QLatin1String("none"))
            return fail(QStringLiteral("unknown recorder \"%1\"").arg(name));
    }
    const QStringList pages{QStringLiteral("ty"), QStringLiteral("xy"), QStringLiteral("bit"),
                            QStringLiteral("conn"), QStringLiteral("title")};
    config.page = parser.value(page);
    if (config.page.isEmpty())
        config.page = config.ty    ? pages[0]
                      : config.xy  ? pages[1]
                      : config.bit ? pages[2]
                                   : pages[3];
    if (!pages.contains(config.page))
        return fail(QStringLiteral("unknown page \"%1\"").arg(config.page));
    if (parser.isSet(external)) {
        const QString text = parser.value(external);
        const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
        const int port = colon > 0 ? text.mid(colon + 1).toInt(&ok) : 0;
        if (colon <= 0 || !ok || port < 1 || port > 65535)
            return fail(QStringLiteral("--external-sim needs HOST:PORT, not \"%1\"").arg(text));
        config.externalHost = text.left(colon);
        config.externalPort = quint16(port);
    }

    if (parser.isSet(xServer)) {
        config.xServerPid = parser.value(xServer).toLongLong(&ok);
        if (!ok || config.xServerPid < 1)
            return fail(QStringLiteral("--x-server-pid needs a process number"));
    }

    config.paints = parser.isSet(paints);
    config.inspect = parser.isSet(inspect);
    config.record = parser.isSet(record);
    if (parser.isSet(matrix))
        return runMatrix(config, parser.isSet(seconds));
    if (parser.isSet(recordRounds)) {
        const int rounds = parser.value(recordRounds).toInt(&ok);
        if (!ok || rounds < 1)
            return fail(QStringLiteral("--record-rounds needs a whole number >= 1"));
        return runRecordRounds(config, rounds);
    }

    try {
        const RunResult result = runOne(app, config);
        // After the run, so that what Qt says on start-up does not split the table.
        if (!parser.isSet(row)) {
            std::printf("Platform %s, simulator %s, %d s\n",
                        qPrintable(QGuiApplication::platformName()),
                        config.externalHost.isEmpty() ? "in this process"
                                                      : qPrintable(parser.value(external)),
                        config.seconds);
            printHeader();
        }
        printRow(config, result);
        if (parser.isSet(resultLine) && result.requests > 0)
            std::printf("#cpu-per-request %.3f\n",
                        1e6 * result.cpuSeconds / double(result.requests));
        if (!parser.isSet(row))
            printLegend(config);
    } catch (const BenchError& e) {
        std::fprintf(stderr, "wavelo-load-bench: %s\n", qPrintable(e.text));
        return 1;
    }
    return 0;
}
