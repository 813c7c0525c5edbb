// wavelo-index-cost-bench: what writing the index while recording costs a frame, in
// instructions counted by callgrind, side by side in one run. Each figure is measured in a child
// of this program under `valgrind --tool=callgrind`, counting only the frames' loop
// (measured*Frames):
//   session, with the index: a frame into the recording session as the bench model gives it
//     (RecordingSession::append: the index builder takes the row, then the writer);
//   session, without: the same frames into the session's writer alone;
//   window: a frame through the whole intake of the shown window (frame search, decoding,
//     the bench model, the recording with its index, the live display), recording.
// The window always writes the index; its share there is the session's difference over the
// window's figure. A plain program, not in CI; it needs valgrind:
//   wavelo-index-cost-bench [--frames 100000]
#include "device/devicesession.h"
#include "device/devicesocket.h"
#include "quarlin_simulator.h"
#include "sim_frame.h"
#include "ui/application.h"
#include "ui/mainwindow.h"
#include "windowdriver.h"
#include "workbench/recordingsession.h"
#include "workbench/workbench.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

using namespace wavelo;

namespace {

device::DeviceSample moving(qint64 i) {
    const int a = int(127.5 + 127.5 * std::sin(double(i) * 0.01));
    const int b = int(i % 256);
    return device::DeviceSample{1797465600000 + i, a, b, a, b, int((i / 250) % 256)};
}

// The loops callgrind counts (--toggle-collect names them), apart so nothing else is counted.
Q_NEVER_INLINE void measuredSessionFrames(workbench::RecordingSession& session,
                                          const std::vector<device::DeviceSample>& samples,
                                          bool withIndex) {
    if (withIndex) {
        for (const device::DeviceSample& s : samples)
            session.append(s);
    } else {
        for (const device::DeviceSample& s : samples)
            session.writer().append(s);
    }
}

Q_NEVER_INLINE void measuredWindowFrames(device::DeviceSession& session,
                                         const std::vector<QByteArray>& texts, qint64 frames) {
    for (qint64 i = 0; i < frames; ++i) {
        session.receive(texts[size_t(i) & 4095]);
        // The screen copies the frames asked for, now and then, as the event loop does.
        if ((i & 15) == 0)
            QCoreApplication::processEvents();
    }
}

int runSession(qint64 frames, bool withIndex) {
    QTemporaryDir dir;
    workbench::RecordingSession session;
    session.start(dir.filePath(QStringLiteral("r.csv")));
    if (!session.isRunning())
        return 1;
    std::vector<device::DeviceSample> samples;
    for (qint64 i = 0; i < frames; ++i)
        samples.push_back(moving(i));
    measuredSessionFrames(session, samples, withIndex);
    session.stop(QStringLiteral("user"));
    return session.rowsWritten() == quint64(frames) ? 0 : 1;
}

int runWindow(qint64 frames) {
    QTemporaryDir dir;
    QuarlinSimulator simulator;
    if (!simulator.listen())
        return 1;
    ui::MainWindow form(dir.filePath(QStringLiteral("wavelo")));
    const WindowDriver driver(&form);
    form.errors().setPresenter([](const QString&) {});
    form.restoreSettings();
    // Connected with polling off: the frames come from here, not from the device.
    driver.pollCheck()->setChecked(false);
    driver.serverBox()->setEditText(QStringLiteral("127.0.0.1"));
    driver.portBox()->setEditText(QString::number(simulator.port()));
    form.show();
    driver.clickConnect();
    QDeadlineTimer deadline(10000);
    while (driver.session().state() != device::DeviceSocket::State::Connected &&
           !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (driver.session().state() != device::DeviceSocket::State::Connected)
        return 1;
    // What the recording row's box starts once its file dialog has a name.
    workbench::RecordingSession& recording = form.workbench().recording();
    recording.start(dir.filePath(QStringLiteral("r.csv")));
    if (!recording.isRunning())
        return 1;
    std::vector<QByteArray> texts;
    for (qint64 i = 0; i < 4096; ++i) {
        const device::DeviceSample s = moving(i);
        texts.push_back(quarlinsim::buildFrame(s.TimeStampMs, s.CountA, s.CountB, s.Inputs));
    }
    measuredWindowFrames(driver.session(), texts, frames);
    recording.stop(QStringLiteral("user"));
    const quint64 written = recording.rowsWritten();
    if (written != quint64(frames)) {
        std::fprintf(stderr, "%llu of %lld frames recorded\n",
                     static_cast<unsigned long long>(written), static_cast<long long>(frames));
        return 1;
    }
    return 0;
}

// The instructions the child counted, from callgrind's output file; nothing when it failed.
std::optional<double> measure(const QString& mode, qint64 frames) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("callgrind.out"));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QStringLiteral("--tool=callgrind"),
                     QStringLiteral("--collect-atstart=no"),
                     QStringLiteral("--toggle-collect=*measured*Frames*"),
                     QStringLiteral("--callgrind-out-file=") + out,
                     QCoreApplication::applicationFilePath(),
                     QStringLiteral("--child"),
                     mode,
                     QStringLiteral("--frames"),
                     QString::number(frames)};
    child.start(QStringLiteral("valgrind"), args);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        std::fprintf(stderr, "the %s run failed: %s\n", mode.toUtf8().constData(),
                     child.readAllStandardOutput().constData());
        return std::nullopt;
    }
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // What the measured loops counted (the summary line above says 0 when collecting starts
    // off).
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("totals:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toDouble() / double(frames);
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::WaveloApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption framesOption(QStringLiteral("frames"),
                                          QStringLiteral("Frames a run (default 100000)."),
                                          QStringLiteral("N"), QStringLiteral("100000"));
    QCommandLineOption childOption(QStringLiteral("child"), QString(), QStringLiteral("MODE"));
    childOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addHelpOption();
    parser.addOptions({framesOption, childOption});
    parser.process(app);
    const qint64 frames = parser.value(framesOption).toLongLong();
    if (frames < 1) {
        std::fprintf(stderr, "--frames needs a whole number >= 1\n");
        return 2;
    }
    if (parser.isSet(childOption)) {
        const QString mode = parser.value(childOption);
        if (mode == QLatin1String("window"))
            return runWindow(frames);
        return runSession(frames, mode == QLatin1String("session-with"));
    }

    const auto with = measure(QStringLiteral("session-with"), frames);
    const auto without = measure(QStringLiteral("session-without"), frames);
    const auto window = measure(QStringLiteral("window"), frames);
    if (!with || !without || !window)
        return 1;
    std::printf("instructions per frame (callgrind), %lld frames a run\n",
                static_cast<long long>(frames));
    std::printf("%-52s %10.0f\n", "recording session, with the index", *with);
    std::printf("%-52s %10.0f\n", "recording session, without (the writer alone)", *without);
    std::printf("%-52s %10.3f x  (%.0f more)\n", "  with / without", *with / *without,
                *with - *without);
    std::printf("%-52s %10.0f\n", "window's intake, recording with the index", *window);
    std::printf("%-52s %10.3f x\n", "  with / without the index's share",
                *window / (*window - (*with - *without)));
    return 0;
}
