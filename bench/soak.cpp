// A long run of the whole window at 1 ms polling, all three recorders recording, against a
// simulator in this process that now and then misbehaves for a few seconds. At the end it
// reports what survived: error boxes, memory, frames sent against frames taken in, reconnects,
// and how late the event loop ran. A plain program for scripts/soak.sh, not part of CI.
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
#include "windowdriver.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <netinet/in.h>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/socket.h>

using namespace wavelo::device;
using namespace wavelo::traces;
using namespace wavelo::ui;
using Page = WindowDriver::Page;

namespace {

// How long a box stays open before its "user" confirms it; the event loop runs inside.
constexpr int BoxMs = 100;
// A session the device ended is connected again after this pause, as a user would.
constexpr int ReconnectCheckMs = 200;
constexpr int ProbeMs = 5;
constexpr int LateThresholdMs = 200;

qint64 residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Noise that looks like a frame fails decoding with a different text each time; those boxes are
// counted under one line.
QString boxKind(const QString& text) {
    if (text.startsWith(QLatin1Char('\'')) && text.contains(QLatin1String("' is not a valid")) &&
        !text.startsWith(QLatin1String("'02a5'")))
        return QStringLiteral("(a noise field) is not a valid number");
    return text;
}

enum class Fault { Split, Join, Noise, BadField, Silent, Reset, CloseAfterFrame, Flood };
constexpr std::array<Fault, 8> Faults{Fault::Split,           Fault::Join,   Fault::Noise,
                                      Fault::BadField,        Fault::Silent, Fault::Reset,
                                      Fault::CloseAfterFrame, Fault::Flood};

const char* faultName(Fault f) {
    switch (f) {
    case Fault::Split:
        return "split";
    case Fault::Join:
        return "join";
    case Fault::Noise:
        return "noise";
    case Fault::BadField:
        return "bad-field";
    case Fault::Silent:
        return "silent";
    case Fault::Reset:
        return "reset";
    case Fault::CloseAfterFrame:
        return "close-after-frame";
    case Fault::Flood:
        return "flood";
    }
    return "?";
}

void applyFault(QuarlinSimulator& sim, Fault f, bool on) {
    switch (f) {
    case Fault::Split:
        sim.setSplitFrames(on);
        break;
    case Fault::Join:
        sim.setJoinFrames(on);
        break;
    case Fault::Noise:
        sim.setNoiseBytes(on ? 40 : 0);
        break;
    case Fault::BadField:
        sim.setBadFieldEvery(on ? 10 : 0);
        break;
    case Fault::Silent:
        sim.setSilent(on);
        break;
    case Fault::Reset:
        sim.setResetMidFrame(on);
        break;
    case Fault::CloseAfterFrame:
        sim.setCloseAfterFrame(on);
        break;
    case Fault::Flood:
        sim.setFloodMegabytes(on ? 10 : 0);
        break;
    }
}

// Lateness of a periodic timer: how long the event loop was busy with something else.
class LatencyProbe {
public:
    LatencyProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(ProbeMs);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0) {
                const double late = double(now - m_last) / 1e6 - ProbeMs;
                maxMs = std::max(maxMs, late);
                if (late > LateThresholdMs)
                    ++overThreshold;
            }
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    double maxMs = 0;
    qint64 overThreshold = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
};

struct Config {
    qint64 seconds = 3600;
    int intervalMs = 1;
    quint32 schedule = 0;
};

class Soak {
public:
    Soak(WaveloApplication& app, const Config& config)
        : m_app(app), m_config(config), m_random(config.schedule),
          m_form(m_dir.filePath(QStringLiteral("wavelo"))) {}

    int run();

private:
    void start();
    void scheduleFault();
    void faultOn();
    void faultOff();
    void keepConnected();
    void reconnect(bool drainFirst);
    void sampleMemory();
    void printProgress();
    // False when the window took in fewer or more frames than the simulator sent whole.
    bool printReport();
    // The window's own counters: a bad frame opens one box per connection, so boxes cannot count
    // them.
    qint64 decodeFailures() { return qint64(m_driver.badFrames()); }
    qint64 decoded() { return qint64(m_driver.framesProcessed()) - decodeFailures(); }
    // Every request the window sent has reached the device, and every answer the window.
    bool drained() {
        return m_sim.requestsReceived() >= m_requestsSent &&
               decoded() >= m_sim.wellFormedFramesSent();
    }
    void setPolling(int ms) {
        // The bar does not signal a position it already has: moved there again if the timer
        // still differs.
        m_driver.trackBar()->setValue(ms);
        if (m_driver.session().interval() != ms)
            m_driver.moveTrackBar(ms);
    }

    WaveloApplication& m_app;
    Config m_config;
    QRandomGenerator m_random;
    QuarlinSimulator m_sim;
    QTemporaryDir m_dir;
    MainWindow m_form;
    const WindowDriver m_driver{&m_form};
    QObject m_context;
    QTimer m_faultTimer;
    QTimer m_reconnectTimer;
    QTimer m_memoryTimer;
    QTimer m_progressTimer;
    QElapsedTimer m_clock;
    Fault m_fault = Fault::Split;
    bool m_faultActive = false;
    qint64 m_boxes = 0;
    qint64 m_socketErrors = 0;
    qint64 m_reconnects = 0;
    qint64 m_requestsSent = 0;
    qint64 m_xyRestarts = 0;
    qint64 m_rssStartKb = 0;
    qint64 m_rssPeakKb = 0;
    qint64 m_rssEndKb = 0;
    double m_probeMaxMs = 0;
    qint64 m_probeLate = 0;
    QMap<QString, qint64> m_boxTexts;
    // Whole frames per connection, by the window's port: written by the simulator and decoded by
    // the window. A connection the window gave up as silent may have been written to as it was
    // given up; what it missed then is counted apart, as abandoned, not as lost.
    quint16 m_windowPort = 0;
    QMap<quint16, qint64> m_sentTo;
    QMap<quint16, qint64> m_decodedOn;
    QSet<quint16> m_givenUp;
    QMap<QString, qint64> m_faultCounts;
};

int Soak::run() {
    // Split answers are parted by a pause; at 50 ms a few seconds of 1 ms polling would queue
    // minutes of answers, and the rest of the run would poll a device that answers 20 times a
    // second. The fault test covers the long pause.
    m_sim.setPauseMs(1);
    if (!m_sim.listen()) {
        std::fprintf(stderr, "wavelo-soak: simulator cannot listen: %s\n",
                     qPrintable(m_sim.errorString()));
        return 2;
    }
    m_form.errors().setPresenter([this](const QString& text) {
        ++m_boxes;
        ++m_boxTexts[boxKind(text)];
        QEventLoop box;
        QTimer::singleShot(BoxMs, &box, &QEventLoop::quit);
        box.exec();
    });
    m_app.setErrorReporter(&m_form.errors());
    struct Unhook {
        WaveloApplication& app;
        ~Unhook() { app.setErrorReporter(nullptr); }
    } unhook{m_app};
    m_form.restoreSettings();
    QObject::connect(&m_driver.session(), &DeviceSession::errorOccurred, &m_context,
                     [this] { ++m_socketErrors; });
    m_form.show();
    QObject::connect(&m_driver.session(), &DeviceSession::connected, &m_context, [this] {
        sockaddr_storage local{};
        socklen_t size = sizeof local;
        const int fd = int(m_driver.session().socketDescriptor());
        m_windowPort = 0;
        if (fd >= 0 && ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0) {
            m_windowPort = local.ss_family == AF_INET6
                               ? ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port)
                               : ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
        }
    });
    QObject::connect(&m_driver.session(), &DeviceSession::sampleDecoded, &m_context,
                     [this] { ++m_decodedOn[m_windowPort]; });
    QObject::connect(&m_driver.session(), &DeviceSession::deviceSilent, &m_context,
                     [this] { m_givenUp.insert(m_windowPort); });
    QObject::connect(&m_sim, &QuarlinSimulator::wellFormedFramesWrittenTo, &m_context,
                     [this](quint16 port, int count) { m_sentTo[port] += count; });
    // Looked up once: the tick comes every millisecond.
    const QCheckBox* pollCheck = m_driver.pollCheck();
    QObject::connect(&m_driver.session(), &DeviceSession::polled, &m_context, [this, pollCheck] {
        if (m_driver.session().state() == DeviceSocket::State::Connected && pollCheck->isChecked())
            ++m_requestsSent;
    });

    m_driver.serverBox()->setEditText(QStringLiteral("127.0.0.1"));
    m_driver.portBox()->setEditText(QString::number(m_sim.port()));
    m_driver.clickConnect();
    if (!runUntil([this] { return m_driver.framesProcessed() > 0; }, 5000)) {
        std::fprintf(stderr, "wavelo-soak: no frame within 5 s (%s)\n",
                     qPrintable(m_driver.statusText()));
        return 1;
    }
    start();

    LatencyProbe probe;
    m_clock.start();
    const qint64 totalMs = m_config.seconds * 1000;
    while (m_clock.elapsed() < totalMs)
        runUntil([&] { return m_clock.elapsed() >= totalMs; },
                 int(std::min<qint64>(totalMs - m_clock.elapsed() + 10, 60000)));
    m_probeMaxMs = probe.maxMs;
    m_probeLate = probe.overThreshold;

    // Wind down: the device behaves, polling stops, and what is on the way is taken in.
    m_faultTimer.stop();
    if (m_faultActive)
        faultOff();
    setPolling(0);
    runUntil([this] { return !m_form.errors().isShowing() && drained(); }, 15000);
    m_reconnectTimer.stop();
    m_memoryTimer.stop();
    m_progressTimer.stop();
    sampleMemory();
    m_rssEndKb = residentKb();
    const bool whole = printReport();
    m_driver.clickClose();
    m_form.saveSettings();
    return whole ? 0 : 1;
}

void Soak::start() {
    // The XY recorder has no continuous mode and stops when its store is full; starting it
    // again keeps it under load like the other two. Not from inside the step that stopped it.
    QObject::connect(m_driver.xy(), &XyTrace::recordingChanged, &m_context, [this](bool on) {
        if (on)
            return;
        QTimer::singleShot(0, &m_context, [this] {
            if (!m_driver.xy()->recording()) {
                m_driver.clickStart(Page::Xy);
                ++m_xyRestarts;
            }
        });
    });
    m_driver.continuousCheck(Page::Time)->setChecked(true);
    m_driver.continuousCheck(Page::Bit)->setChecked(true);
    m_driver.clickStart(Page::Time);
    m_driver.clickStart(Page::Xy);
    m_driver.clickStart(Page::Bit);
    // After the Starts: the bit recorder's Start sets an interval of its own.
    setPolling(m_config.intervalMs);

    runUntil([] { return false; }, 500);
    m_rssStartKb = residentKb();
    m_rssPeakKb = m_rssStartKb;

    m_faultTimer.setSingleShot(true);
    QObject::connect(&m_faultTimer, &QTimer::timeout, &m_context, [this] {
        if (m_faultActive)
            faultOff();
        else
            faultOn();
    });
    scheduleFault();
    QObject::connect(&m_reconnectTimer, &QTimer::timeout, &m_context, [this] { keepConnected(); });
    m_reconnectTimer.start(ReconnectCheckMs);
    QObject::connect(&m_memoryTimer, &QTimer::timeout, &m_context, [this] { sampleMemory(); });
    m_memoryTimer.start(1000);
    QObject::connect(&m_progressTimer, &QTimer::timeout, &m_context, [this] { printProgress(); });
    m_progressTimer.start(60000);
}

void Soak::scheduleFault() {
    // Well-behaved for 3 to 15 s, then one fault for 2 to 6 s.
    const int ms =
        m_faultActive ? int(m_random.bounded(2000, 6001)) : int(m_random.bounded(3000, 15001));
    m_faultTimer.start(ms);
}

void Soak::faultOn() {
    m_fault = Faults[m_random.bounded(quint32(Faults.size()))];
    m_faultActive = true;
    ++m_faultCounts[QLatin1String(faultName(m_fault))];
    applyFault(m_sim, m_fault, true);
    // The device floods only at the start of a connection.
    if (m_fault == Fault::Flood)
        reconnect(true);
    scheduleFault();
}

void Soak::faultOff() {
    applyFault(m_sim, m_fault, false);
    m_faultActive = false;
    scheduleFault();
}

void Soak::keepConnected() {
    // A real box is modal: nobody presses Connect while it is open.
    if (m_form.errors().isShowing())
        return;
    if (m_driver.session().state() == DeviceSocket::State::Idle)
        reconnect(false);
}

void Soak::reconnect(bool drainFirst) {
    if (drainFirst && m_driver.session().state() == DeviceSocket::State::Connected) {
        // Take in what is on the way before closing, so that no frame is lost by our own close.
        const int interval = m_driver.session().interval();
        setPolling(0);
        runUntil([this] { return drained(); }, 2000);
        m_driver.clickClose();
        setPolling(interval);
    }
    ++m_reconnects;
    m_driver.clickConnect();
}

void Soak::sampleMemory() {
    m_rssPeakKb = std::max(m_rssPeakKb, residentKb());
}

void Soak::printProgress() {
    std::printf("%6.1f min  frames sent %lld, decoded %lld, boxes %lld (+%d suppressed), "
                "reconnects %lld, RSS %.1f MB\n",
                double(m_clock.elapsed()) / 60000.0, qint64(m_sim.wellFormedFramesSent()),
                qint64(decoded()), m_boxes, m_form.errors().suppressed(), m_reconnects,
                double(residentKb()) / 1024.0);
    std::fflush(stdout);
}

bool Soak::printReport() {
    const qint64 sent = m_sim.wellFormedFramesSent();
    qint64 lost = 0;
    qint64 excess = 0;
    qint64 abandoned = 0;
    QSet<quint16> ports(m_sentTo.keyBegin(), m_sentTo.keyEnd());
    for (auto it = m_decodedOn.keyBegin(); it != m_decodedOn.keyEnd(); ++it)
        ports.insert(*it);
    for (const quint16 port : ports) {
        const qint64 missing = m_sentTo.value(port) - m_decodedOn.value(port);
        if (missing < 0)
            excess -= missing;
        else if (m_givenUp.contains(port))
            abandoned += missing;
        else
            lost += missing;
    }
    const auto mb = [](qint64 kb) {
        return double(kb) / 1024.0;
    };
    std::printf("Soak: %lld s at %d ms polling, TY, XY and bit recording, schedule %u\n",
                m_config.seconds, m_config.intervalMs, m_config.schedule);
    QStringList faults;
    for (auto it = m_faultCounts.cbegin(); it != m_faultCounts.cend(); ++it)
        faults << QStringLiteral("%1 %2x").arg(it.key()).arg(it.value());
    std::printf("faults switched on:    %s\n", qPrintable(faults.join(QStringLiteral(", "))));
    std::printf("requests received:     %lld\n", qint64(m_sim.requestsReceived()));
    std::printf("frames sent:           %lld (%lld well-formed, %lld with a bad field)\n",
                qint64(m_sim.framesSent()), sent, qint64(m_sim.framesSent()) - sent);
    std::printf("frames processed:      %llu (%lld decoded, %lld failed decoding)\n",
                qulonglong(m_driver.framesProcessed()), qint64(decoded()), decodeFailures());
    std::printf("lost:                  %lld (well-formed sent - decoded, per connection)\n", lost);
    std::printf("excess:                %lld (decoded - well-formed sent, per connection)\n",
                excess);
    std::printf("abandoned:             %lld (sent as the window gave a silent connection up; "
                "%lld given up)\n",
                abandoned, qint64(m_givenUp.size()));
    std::printf("error boxes:           %lld shown, %d suppressed, %lld socket errors\n", m_boxes,
                m_form.errors().suppressed(), m_socketErrors);
    for (auto it = m_boxTexts.cbegin(); it != m_boxTexts.cend(); ++it)
        std::printf("  %6lldx %s\n", it.value(), qPrintable(it.key()));
    std::printf("reconnects:            %lld\n", m_reconnects);
    std::printf("XY restarts (full):    %lld\n", m_xyRestarts);
    std::printf("resident memory:       start %.1f MB, end %.1f MB, peak %.1f MB\n",
                mb(m_rssStartKb), mb(m_rssEndKb), mb(m_rssPeakKb));
    std::printf("event loop lateness:   max %.1f ms, %lld times over %d ms\n", m_probeMaxMs,
                m_probeLate, LateThresholdMs);
    std::printf("recorders at the end:  TY %s, XY %s, bit %s\n",
                m_driver.ty()->recording() ? "recording" : "stopped",
                m_driver.xy()->recording() ? "recording" : "stopped",
                m_driver.bit()->recording() ? "recording" : "stopped");
    if (lost > 0 || excess > 0)
        std::printf("FAILED: %lld frames lost and %lld in excess of %lld sent whole\n", lost,
                    excess, sent);
    std::fflush(stdout);
    return lost == 0 && excess == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    WaveloApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs the Wavelo main window against an in-process device simulator at 1 ms polling "
        "with all three recorders, switching a random misbehaviour of the device on for a few "
        "seconds at random times, and reports error boxes, memory, frames and reconnects."));
    parser.addHelpOption();
    const QCommandLineOption minutes(QStringLiteral("minutes"),
                                     QStringLiteral("Length of the run (default 60)."),
                                     QStringLiteral("M"), QStringLiteral("60"));
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QStringLiteral("Length of the run in seconds; overrides "
                                                    "--minutes."),
                                     QStringLiteral("S"));
    const QCommandLineOption interval(QStringLiteral("interval"),
                                      QStringLiteral("Polling interval in ms (default 1)."),
                                      QStringLiteral("MS"), QStringLiteral("1"));
    const QCommandLineOption schedule(
        QStringLiteral("schedule"),
        QStringLiteral("Number that fixes the fault schedule (default: random)."),
        QStringLiteral("N"));
    parser.addOptions({minutes, seconds, interval, schedule});
    parser.process(app);

    Config config;
    bool ok = false;
    if (parser.isSet(seconds))
        config.seconds = parser.value(seconds).toLongLong(&ok);
    else
        config.seconds = qint64(parser.value(minutes).toDouble(&ok) * 60.0);
    if (!ok || config.seconds < 1) {
        std::fprintf(stderr, "wavelo-soak: the run needs at least one second\n");
        return 2;
    }
    config.intervalMs = parser.value(interval).toInt(&ok);
    if (!ok || config.intervalMs < 1 || config.intervalMs > 5000) {
        std::fprintf(stderr, "wavelo-soak: --interval needs a whole number from 1 to 5000\n");
        return 2;
    }
    config.schedule = parser.isSet(schedule) ? parser.value(schedule).toUInt()
                                             : QRandomGenerator::global()->generate();
    Soak soak(app, config);
    return soak.run();
}
