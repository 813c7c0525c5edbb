// wavelo-record under load, two ways (a plain program, run by scripts/record-bench.sh and
// scripts/soak.sh --recorder; not part of CI):
//   --compare SECONDS  wavelo-record and wavelo-poll-probe (a bare Qt program that only sends
//                      the poll command and reads the answer) side by side at the same interval,
//                      each against a simulator of its own in this process: requests a second,
//                      the share of the nominal rate, and CPU per request of both processes.
//   --soak MINUTES     wavelo-record alone with --rotate: at the end every frame the simulator
//                      sent must be in exactly one file (their stamps compared as multisets),
//                      and its resident memory is followed from the first minute on.
#include "quarlin_simulator.h"
#include "recording/recordingformat.h"
#include "runloop.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <unistd.h>
#include <vector>

namespace {

// CPU seconds (user and system) a process has used so far, from /proc.
double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may hold blanks, start behind its ")".
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) /
           double(::sysconf(_SC_CLK_TCK));
}

qint64 residentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// A simulator in this process that counts the frames it wrote.
struct Device {
    QuarlinSimulator sim;
    quint64 frames = 0;
    int clients = 0;
    Device() {
        QObject::connect(&sim, &QuarlinSimulator::framesWritten, &sim,
                         [this](int n) { frames += quint64(n); });
        QObject::connect(&sim, &QuarlinSimulator::clientConnected, &sim, [this] { ++clients; });
        sim.listen();
    }
};

struct Figures {
    double seconds = 0;
    quint64 frames = 0;
    double cpu = 0;
    double rate() const { return double(frames) / seconds; }
    double usPerRequest() const { return cpu * 1e6 / double(frames); }
};

void printRow(const char* name, const Figures& f, double nominal) {
    std::printf("%-16s %10.1f %9.1f %% %8.1f %% %12.1f\n", name, f.rate(),
                100.0 * f.rate() / nominal, 100.0 * f.cpu / f.seconds, f.usPerRequest());
}

int compare(const QString& binDir, int seconds, int intervalMs, int rounds) {
    std::printf("wavelo-record against a bare Qt probe, side by side, %d s at %d ms, %d round(s)\n",
                seconds, intervalMs, rounds);
    std::printf("%-16s %10s %11s %10s %12s\n", "", "requests/s", "of nominal", "CPU",
                "CPU us/request");
    const double nominal = 1000.0 / intervalMs;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir out;
        Device probeDevice;
        Device recorderDevice;
        QProcess probe;
        QProcess recorder;
        probe.start(
            binDir + "/bench/wavelo-poll-probe",
            {"127.0.0.1", QString::number(probeDevice.sim.port()), QString::number(intervalMs)});
        recorder.setStandardErrorFile(QProcess::nullDevice());
        recorder.start(binDir + "/wavelo-record",
                       {"--server", "127.0.0.1", "--port",
                        QString::number(recorderDevice.sim.port()), "--interval",
                        QString::number(intervalMs), "--out", out.path(), "--name", "bench"});
        if (!runUntil([&] { return probeDevice.clients > 0 && recorderDevice.clients > 0; },
                      30000)) {
            std::fprintf(stderr, "the probe or the recorder did not connect\n");
            return 1;
        }
        // A second to settle, then the measured span for both at once.
        runFor(1000);
        QElapsedTimer clock;
        clock.start();
        const quint64 probeFrames = probeDevice.frames;
        const quint64 recorderFrames = recorderDevice.frames;
        const double probeCpu = cpuSeconds(probe.processId());
        const double recorderCpu = cpuSeconds(recorder.processId());
        runFor(seconds * 1000);
        const double span = double(clock.nsecsElapsed()) / 1e9;
        const Figures p{span, probeDevice.frames - probeFrames,
                        cpuSeconds(probe.processId()) - probeCpu};
        const Figures r{span, recorderDevice.frames - recorderFrames,
                        cpuSeconds(recorder.processId()) - recorderCpu};
        ::kill(pid_t(recorder.processId()), SIGTERM);
        probe.kill();
        recorder.waitForFinished(30000);
        probe.waitForFinished(30000);
        printRow("bare Qt probe", p, nominal);
        printRow("wavelo-record", r, nominal);
        ratios.push_back(r.usPerRequest() / p.usPerRequest());
        std::printf("ratio of CPU per request, recorder / probe: %.2f\n", ratios.back());
    }
    // The machine's speed wanders from round to round; the median stands for them all.
    std::sort(ratios.begin(), ratios.end());
    if (rounds > 1)
        std::printf("median ratio over %d rounds: %.2f (from %.2f to %.2f)\n", rounds,
                    ratios[ratios.size() / 2], ratios.front(), ratios.back());
    return 0;
}

// The device stamps of every row of the recorder's finished files.
QList<qint64> stampsInFiles(const QString& dir, int& files, int& brokenRows) {
    QList<qint64> stamps;
    const QByteArray head = QByteArray(wavelo::recording::recordingBom.data(), 3) +
                            wavelo::recording::recordingHeader() + "\r\n";
    for (const QString& name : QDir(dir).entryList({"soak-*.csv"}, QDir::Files)) {
        ++files;
        QFile file(QDir(dir).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray text = file.readAll();
        if (!text.startsWith(head)) {
            ++brokenRows;
            continue;
        }
        for (const QByteArray& row : text.mid(head.size()).split('\n')) {
            if (row.isEmpty())
                continue;
            const auto frame = wavelo::recording::parseRecordingRow(row.chopped(1));
            if (frame && row.endsWith('\r'))
                stamps.append(frame->TimeStampMs);
            else
                ++brokenRows;
        }
    }
    return stamps;
}

int soak(const QString& binDir, double minutes, const QString& rotate) {
    QTemporaryDir out;
    Device device;
    QList<qint64> sent;
    sent.reserve(qsizetype(minutes * 60 * 1100));
    QObject::connect(&device.sim, &QuarlinSimulator::wellFormedFramesWritten, &device.sim,
                     [&sent](const QList<QByteArray>& frames) {
                         for (const QByteArray& frame : frames)
                             sent.append(frame.mid(2, 13).toLongLong());
                     });
    QProcess recorder;
    recorder.setStandardErrorFile(QProcess::nullDevice());
    recorder.start(binDir + "/wavelo-record",
                   {"--server", "127.0.0.1", "--port", QString::number(device.sim.port()),
                    "--interval", "1", "--out", out.path(), "--name", "soak", "--rotate", rotate});
    if (!recorder.waitForStarted(30000)) {
        std::fprintf(stderr, "wavelo-record did not start\n");
        return 1;
    }
    const qint64 pid = recorder.processId();
    std::printf("wavelo-record soak: %.1f min at 1 ms, --rotate %s, pid %lld\n", minutes,
                qPrintable(rotate), pid);
    QElapsedTimer clock;
    clock.start();
    const qint64 endMs = qint64(minutes * 60000);
    qint64 firstMinuteKb = -1;
    qint64 lowKb = 0;
    qint64 highKb = 0;
    double cpuAtMinute = 0;
    quint64 framesAtMinute = 0;
    while (clock.elapsed() < endMs && recorder.state() == QProcess::Running) {
        runFor(10000);
        const qint64 kb = residentKb(pid);
        if (clock.elapsed() >= 60000 && firstMinuteKb < 0) {
            firstMinuteKb = lowKb = highKb = kb;
            cpuAtMinute = cpuSeconds(pid);
            framesAtMinute = device.frames;
        } else if (firstMinuteKb >= 0) {
            lowKb = std::min(lowKb, kb);
            highKb = std::max(highKb, kb);
        }
        std::printf("  %6.1f min  %9llu frames  RSS %lld kB\n", double(clock.elapsed()) / 60000,
                    static_cast<unsigned long long>(device.frames), kb);
        std::fflush(stdout);
    }
    const double cpu = cpuSeconds(pid) - cpuAtMinute;
    const quint64 frames = device.frames - framesAtMinute;
    const double seconds = double(clock.elapsed() - 60000) / 1000;
    // Frames on their way are let in before the end: the device stops answering first.
    device.sim.setSilent(true);
    runFor(500);
    ::kill(pid_t(pid), SIGTERM);
    if (!recorder.waitForFinished(60000) || recorder.exitStatus() != QProcess::NormalExit ||
        recorder.exitCode() != 0) {
        std::printf("wavelo-record did not end cleanly (state %d, exit %d)\n", recorder.state(),
                    recorder.exitCode());
        return 1;
    }
    int files = 0;
    int broken = 0;
    QList<qint64> kept = stampsInFiles(out.path(), files, broken);
    std::sort(sent.begin(), sent.end());
    std::sort(kept.begin(), kept.end());
    // Missing: sent but in no file; extra: in files more often than sent.
    qsizetype missing = 0;
    qsizetype extra = 0;
    for (qsizetype i = 0, j = 0; i < sent.size() || j < kept.size();) {
        if (j >= kept.size() || (i < sent.size() && sent[i] < kept[j])) {
            ++missing;
            ++i;
        } else if (i >= sent.size() || kept[j] < sent[i]) {
            ++extra;
            ++j;
        } else {
            ++i;
            ++j;
        }
    }
    const int parts = QDir(out.path()).entryList({"*.part"}, QDir::Files).size();
    std::printf("frames sent:            %lld\n", static_cast<long long>(sent.size()));
    std::printf("rows in files:          %lld in %d files (%d .part left, %d broken rows)\n",
                static_cast<long long>(kept.size()), files, parts, broken);
    std::printf("missing / twice:        %lld / %lld\n", static_cast<long long>(missing),
                static_cast<long long>(extra));
    std::printf("rate after minute 1:    %.1f requests/s\n", double(frames) / seconds);
    std::printf("CPU after minute 1:     %.1f %% of a core\n", 100.0 * cpu / seconds);
    std::printf("resident after 1 min:   %lld kB; since then %lld .. %lld kB (spread %lld kB)\n",
                firstMinuteKb, lowKb, highKb, highKb - lowKb);
    const bool ok = missing == 0 && extra == 0 && broken == 0 && parts == 0 &&
                    (firstMinuteKb < 0 || highKb - lowKb <= 2048);
    std::printf("%s\n", ok ? "every frame in exactly one file; memory flat within 2 MB" : "FAILED");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption compareOption("compare", "Side by side for this many seconds.", "S");
    const QCommandLineOption roundsOption("rounds", "Rounds of --compare.", "N", "1");
    const QCommandLineOption intervalOption("interval", "Polling interval in ms.", "MS", "1");
    const QCommandLineOption soakOption("soak", "Soak for this many minutes.", "MIN");
    const QCommandLineOption rotateOption("rotate", "--rotate of the soak.", "WHEN", "5min");
    parser.addOptions({compareOption, roundsOption, intervalOption, soakOption, rotateOption});
    parser.process(app);
    // The programs are found beside this one's folder: build/bench/ and build/.
    const QString binDir = QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath();
    if (parser.isSet(soakOption))
        return soak(binDir, parser.value(soakOption).toDouble(), parser.value(rotateOption));
    return compare(binDir, parser.isSet(compareOption) ? parser.value(compareOption).toInt() : 30,
                   parser.value(intervalOption).toInt(), parser.value(roundsOption).toInt());
}
