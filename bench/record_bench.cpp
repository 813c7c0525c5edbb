// wavelo-record under load, four ways (a plain program, run by scripts/record-bench.sh and
// scripts/soak.sh --recorder; not part of CI):
//   --compare SECONDS  wavelo-record and wavelo-poll-probe (a bare Qt program that only sends
//                      the poll command and reads the answer) side by side at the same interval,
//                      each against a simulator of its own in this process: requests a second,
//                      the share of the nominal rate, and CPU per request of both processes.
//   --soak MINUTES     wavelo-record alone with --rotate: at the end every frame the simulator
//                      sent must be in exactly one file (their stamps compared as multisets),
//                      and its resident memory is followed from the first minute on.
//   --publish SECONDS  two wavelo-record side by side, one publishing its frames to a mosquitto
//                      this program starts, the other not: requests a second, the ratio of CPU
//                      per request, the broker's CPU, and every recorded stamp received by a
//                      subscriber.
//   --alarms SECONDS   two wavelo-record side by side, one with eight alarms firing and switching
//                      outputs: CPU per request against the other, and the reaction times.
//   --fleet SECONDS    ten wavelo-record at 10 ms into one mosquitto at QoS 1, one subscriber
//                      on all benches: every stamp in each bench's files must have arrived;
//                      the broker's CPU and memory, the recorders' CPU.
#include "quarlin_simulator.h"
#include "recording/recordingformat.h"
#include "runloop.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mosquitto.h>
#include <mutex>
#include <optional>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <unistd.h>
#include <vector>

namespace {

// CPU seconds (user and system) a process has used so far, from /proc.
double cpuSeconds(qint64 pid) {
    // The fields are read by position: behind the name the state has index 0, so user and system
    // time are at 11 and 12. The result is -1 when the process is gone, hence callers read it
    // while the process still runs.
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

// A line of /proc/PID/status in kB: "VmRSS" now, "VmHWM" the most it ever was.
qint64 statusKb(qint64 pid, const QByteArray& key = "VmRSS") {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // "VmRSS:   5120 kB" becomes 5120: the key and its colon are cut off, the blanks trimmed and
    // the first word taken. The colon is part of the comparison, so a longer key with the same
    // beginning does not match.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Takes its own copy to sort, so the caller's order stays. With an even count it is the upper of
// the two middle values: 1, 2, 3, 4 give 3. An empty list gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A simulator in this process that counts the frames it wrote.
struct Device {
    // The handlers in the constructor keep a pointer to this object, so it must not move; fleet()
    // therefore holds its devices through pointers. Counting needs a running event loop in this
    // process, as the simulator works in the same thread.
    QuarlinSimulator sim;
    quint64 frames = 0;
    // Counts connections made and does not go down when one ends, so it tells whether a client has
    // ever been there.
    int clients = 0;
    Device() {
        QObject::connect(&sim, &QuarlinSimulator::framesWritten, &sim,
                         [this](int n) { frames += quint64(n); });
        QObject::connect(&sim, &QuarlinSimulator::clientConnected, &sim, [this] { ++clients; });
        sim.listen();
    }
};

// Differences over one measured span. Each frame the simulator wrote is taken for one answered
// request, so 2 s of CPU for 40000 frames are 50 us per request.
struct Figures {
    double seconds = 0;
    quint64 frames = 0;
    double cpu = 0;
    double rate() const { return double(frames) / seconds; }
    double usPerRequest() const { return cpu * 1e6 / double(frames); }
};

// nominal is in requests a second: 950 a second against 1000 show as 95.0 %. The CPU column is the
// share of one core.
void printRow(const char* name, const Figures& f, double nominal) {
    std::printf("%-16s %10.1f %9.1f %% %8.1f %% %12.1f\n", name, f.rate(),
                100.0 * f.rate() / nominal, 100.0 * f.cpu / f.seconds, f.usPerRequest());
}

// Two processes, each polling a simulator of its own: waits until both have connected, lets them
// settle a second, then counts over the same span the frames each simulator wrote and the CPU
// each process used, and that of `alsoPid` (a broker) as CPU seconds in `alsoCpu`.
struct SideBySide {
    Figures first;
    Figures second;
};
// Gives no value if either side has not connected within 30 s; the caller then ends its run. The
// simulators answer only while runUntil and runFor keep the event loop going. alsoCpu is written
// only when given, and then alsoPid must name a process.
std::optional<SideBySide> measureSideBySide(const Device& firstDevice, const QProcess& first,
                                            const Device& secondDevice, const QProcess& second,
                                            int seconds, qint64 alsoPid = 0,
                                            double* alsoCpu = nullptr) {
    if (!runUntil([&] { return firstDevice.clients > 0 && secondDevice.clients > 0; }, 30000))
        return std::nullopt;
    runFor(1000);
    QElapsedTimer clock;
    clock.start();
    // Both sides are read one right after the other, so that their spans are nearly the same and a
    // disturbance of the machine hits both alike.
    const quint64 firstFrames = firstDevice.frames;
    const quint64 secondFrames = secondDevice.frames;
    const double firstCpu = cpuSeconds(first.processId());
    const double secondCpu = cpuSeconds(second.processId());
    const double otherCpu = alsoPid ? cpuSeconds(alsoPid) : 0;
    runFor(seconds * 1000);
    // Measured, not taken from seconds, because the event loop can return late and the rates would
    // come out too high.
    const double span = double(clock.nsecsElapsed()) / 1e9;
    if (alsoCpu)
        *alsoCpu = cpuSeconds(alsoPid) - otherCpu;
    // The braces fill Figures in the order of its fields: seconds, frames, CPU. Both processes
    // must still run here, or their /proc entries would be gone.
    return SideBySide{
        {span, firstDevice.frames - firstFrames, cpuSeconds(first.processId()) - firstCpu},
        {span, secondDevice.frames - secondFrames, cpuSeconds(second.processId()) - secondCpu}};
}

// Each round starts new processes, simulators and an output folder, measures, ends both processes
// and adds one ratio. A failed connection ends the whole comparison with 1.
int compare(const QString& binDir, int seconds, int intervalMs, int rounds) {
    std::printf("wavelo-record against a bare Qt probe, side by side, %d s at %d ms, %d round(s)\n",
                seconds, intervalMs, rounds);
    std::printf("%-16s %10s %11s %10s %12s\n", "", "requests/s", "of nominal", "CPU",
                "CPU us/request");
    // One request per interval: 1000 a second at 1 ms, 100 at 10 ms.
    const double nominal = 1000.0 / intervalMs;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir out;
        // Declared before the processes and so destroyed after them; a process still running on an
        // early return is ended by QProcess before its simulator goes.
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
        const std::optional<SideBySide> m =
            measureSideBySide(probeDevice, probe, recorderDevice, recorder, seconds);
        if (!m) {
            std::fprintf(stderr, "the probe or the recorder did not connect\n");
            return 1;
        }
        const Figures& p = m->first;
        const Figures& r = m->second;
        ::kill(pid_t(recorder.processId()), SIGTERM);
        // The probe writes no files, so it can simply be killed, while the recorder gets a SIGTERM
        // and up to 30 s to end.
        probe.kill();
        recorder.waitForFinished(30000);
        probe.waitForFinished(30000);
        printRow("bare Qt probe", p, nominal);
        printRow("wavelo-record", r, nominal);
        // Above 1 means that the recorder needs more CPU per request than the bare probe: 75 us
        // against 50 us give 1.50.
        ratios.push_back(r.usPerRequest() / p.usPerRequest());
        std::printf("ratio of CPU per request, recorder / probe: %.2f\n", ratios.back());
    }
    // The machine's speed wanders from round to round; the median stands for them all.
    std::sort(ratios.begin(), ratios.end());
    // A single round has no spread to report; its ratio is already printed above.
    if (rounds > 1)
        std::printf("median ratio over %d rounds: %.2f (from %.2f to %.2f)\n", rounds,
                    ratios[ratios.size() / 2], ratios.front(), ratios.back());
    return 0;
}

// The device stamps of every row of the recorder's finished files NAME-*.csv.
QList<qint64> stampsInFiles(const QString& dir, const QString& name, int& files, int& brokenRows) {
    QList<qint64> stamps;
    // What each file must begin with: the three bytes of the byte order mark, the header line and
    // its line end.
    const QByteArray head = QByteArray(wavelo::recording::recordingBom.data(), 3) +
                            wavelo::recording::recordingHeader() + "\r\n";
    // The pattern ends in .csv, so files still named .part are not read. The counts are added to
    // what the caller passes in, hence callers start them at 0.
    for (const QString& fileName : QDir(dir).entryList({name + "-*.csv"}, QDir::Files)) {
        ++files;
        QFile file(QDir(dir).filePath(fileName));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray text = file.readAll();
        // With another beginning the rows cannot be relied on. The whole file counts as one broken
        // row and gives no stamps.
        if (!text.startsWith(head)) {
            ++brokenRows;
            continue;
        }
        for (const QByteArray& row : text.mid(head.size()).split('\n')) {
            // The text behind the last line end is an empty piece, not a row.
            if (row.isEmpty())
                continue;
            // Splitting at the line feed leaves the carriage return on the row, and it is cut off
            // for parsing. The check below wants it to have been there, so a last row cut short
            // counts as broken even if its remaining text parses.
            const auto frame = wavelo::recording::parseRecordingRow(row.chopped(1));
            if (frame && row.endsWith('\r'))
                stamps.append(frame->TimeStampMs);
            else
                ++brokenRows;
        }
    }
    return stamps;
}

// Notes the stamp of every well-formed frame the simulator sends, samples the recorder's memory
// every 10 s, ends the recorder and then compares the stamps sent with those in its files. Returns
// 0 only if nothing is missing, doubled, broken or left unfinished and the memory stayed within
// its limit.
int soak(const QString& binDir, double minutes, const QString& rotate) {
    QTemporaryDir out;
    Device device;
    QList<qint64> sent;
    // Room for 1100 frames a second, a tenth above the nominal 1000, so that the list need not
    // grow and copy itself during the run.
    sent.reserve(qsizetype(minutes * 60 * 1100));
    QObject::connect(&device.sim, &QuarlinSimulator::wellFormedFramesWritten, &device.sim,
                     [&sent](const QList<QByteArray>& frames) {
                         // The stamp is the 13 characters from offset 2 of the frame. It is
                         // compared with the TimeStampMs read back from the files, so both must
                         // mean the same value.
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
    // Kept in a variable, since QProcess reports 0 once the process has ended.
    const qint64 pid = recorder.processId();
    std::printf("wavelo-record soak: %.1f min at 1 ms, --rotate %s, pid %lld\n", minutes,
                qPrintable(rotate), pid);
    QElapsedTimer clock;
    clock.start();
    const qint64 endMs = qint64(minutes * 60000);
    // -1 means that the first minute is not over. The first sample at or after 60 s becomes the
    // baseline for memory, CPU and frames, which keeps the growth during start-up out of the
    // verdict.
    qint64 firstMinuteKb = -1;
    qint64 lowKb = 0;
    qint64 highKb = 0;
    double cpuAtMinute = 0;
    quint64 framesAtMinute = 0;
    // Also ends when the recorder has stopped by itself; waitForFinished below then returns false,
    // and the soak reports an unclean end. The steps are 10 s long, so a run of 0.25 min lasts 20
    // s.
    while (clock.elapsed() < endMs && recorder.state() == QProcess::Running) {
        runFor(10000);
        const qint64 kb = statusKb(pid);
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
    // Half a second for frames already written to reach the recorder. Those lost on the way would
    // otherwise look like rows it dropped.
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
    QList<qint64> kept = stampsInFiles(out.path(), "soak", files, broken);
    // The comparison below walks through both lists in step and needs both in ascending order.
    std::sort(sent.begin(), sent.end());
    std::sort(kept.begin(), kept.end());
    // Missing: sent but in no file; extra: in files more often than sent.
    qsizetype missing = 0;
    qsizetype extra = 0;
    // The smaller head of the two lists has no partner and is counted; equal heads are taken off
    // together. Sent 1, 2, 2, 4 and kept 1, 2, 4, 4: the second 2 is missing and the second 4 is
    // extra. When one list has run out, the rest of the other is counted.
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
    // A recorder that ended properly should leave none of these behind, so a single one fails the
    // soak.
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
    // All four counts must be 0. The limit of 2048 kB is for the spread between the lowest and
    // highest sample since the baseline; without a baseline, memory does not decide.
    const bool ok = missing == 0 && extra == 0 && broken == 0 && parts == 0 &&
                    (firstMinuteKb < 0 || highKb - lowKb <= 2048);
    std::printf("%s\n", ok ? "every frame in exactly one file; memory flat within 2 MB" : "FAILED");
    return ok ? 0 : 1;
}

// A mosquitto of its own on a free loopback port, its configuration and log in a folder of its
// own; ended by its pid.
class Broker {
public:
    ~Broker() { stop(); }

    bool start() {
        // The kernel picks a free port; it is freed again for the broker.
        QTcpServer free;
        // Port 0 asks the kernel for any free port. An invalid temporary folder is caught here
        // too, before paths are built in it.
        if (!m_dir.isValid() || !free.listen(QHostAddress::LocalHost, 0))
            return false;
        m_port = free.serverPort();
        // Closed before the broker starts, which could not bind to the port otherwise.
        free.close();
        QFile conf(m_dir.filePath("mosquitto.conf"));
        if (!conf.open(QIODevice::WriteOnly))
            return false;
        conf.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\n"
                                  "persistence false\n")
                       .arg(m_port)
                       .toUtf8());
        conf.close();
        // Puts the broker's error output into the same log file, which publish() and fleet() print
        // when it does not start.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(m_dir.filePath("mosquitto.log"));
        m_process.start("/usr/sbin/mosquitto", {"-c", conf.fileName()});
        if (!m_process.waitForStarted(10000))
            return false;
        // Up once it takes a connection.
        return runUntil(
            [this] {
                // Each try uses a new socket, so a refused attempt leaves nothing behind for the
                // next one.
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, m_port);
                // The process is checked first: if the broker has died, a connection to someone
                // else on that port does not pass for success.
                return m_process.state() == QProcess::Running && socket.waitForConnected(100);
            },
            10000);
    }
    // Can be called more than once, and before start() or after a failed one, as it does nothing
    // without a running process. The destructor relies on that.
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGTERM);
        // Waits for the end, so that the broker is gone before its folder is removed.
        m_process.waitForFinished(10000);
    }
    int port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    QByteArray log() const {
        QFile file(m_dir.filePath("mosquitto.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    // Declared before the process and so destroyed after it, because the process has its
    // configuration and log in there.
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// How often each device stamp occurs: two frames may share a millisecond.
using Stamps = QHash<qint64, int>;

// The stamps 5, 5, 7 become {5: 2, 7: 1}, as the first access to a key starts at 0.
Stamps countStamps(const QList<qint64>& list) {
    Stamps stamps;
    for (qint64 stamp : list)
        ++stamps[stamp];
    return stamps;
}

// How many of `wanted` are not in `got`, repeats counted.
qsizetype shortOf(const Stamps& wanted, const Stamps& got) {
    qsizetype missing = 0;
    // A stamp that `got` lacks has the value 0 there. Wanted {5: 2, 7: 1} and got {5: 1, 9: 3}
    // lack one 5 and one 7, so 2. The surplus 9 does not make up for them; swapping the arguments
    // counts that instead.
    for (auto it = wanted.begin(); it != wanted.end(); ++it)
        missing += std::max(0, it.value() - got.value(it.key()));
    return missing;
}

// "quarlin,bench=B a=...,stamp=Ni T": its bench and device stamp.
bool parseFrameLine(const QByteArray& line, QByteArray& bench, qint64& stamp) {
    // In "quarlin,bench=B a=1,stamp=42i 9" the tag starts at 7, the first blank is at 15 and the
    // field starts at 19. Both markers are 7 characters long, so the bench is the one character at
    // 14 and the stamp the two at 26, up to the "i".
    const qsizetype tag = line.indexOf(",bench=");
    const qsizetype space = line.indexOf(' ');
    const qsizetype field = line.indexOf(",stamp=", space);
    // A line without a blank gives -1 there, which is below any tag position, so it is turned away
    // here as well.
    if (tag < 0 || space < tag || field < 0)
        return false;
    const qsizetype end = line.indexOf('i', field);
    bool ok = false;
    stamp = line.mid(field + 7, end - field - 7).toLongLong(&ok);
    bench = line.mid(tag + 7, space - tag - 7);
    // The outputs are written before this verdict, so callers may use them only when it is true.
    // Without an "i" behind the field, end is -1 and the line is refused.
    return ok && end > field;
}

// A subscriber in this process, in libmosquitto's own thread: the device stamps of the frame
// lines it received, per bench.
class Subscriber {
public:
    Subscriber(const QByteArray& topic, int qos)
        : m_topic(topic), m_qos(qos), m_client(mosquitto_new(nullptr, true, this)) {
        // Set before start(), so that the callbacks are in place before the network thread runs.
        // They are static, as the library takes plain functions; the `this` given to mosquitto_new
        // comes back to them as `self`.
        mosquitto_connect_callback_set(m_client, onConnect);
        mosquitto_subscribe_callback_set(m_client, onSubscribe);
        mosquitto_message_callback_set(m_client, onMessage);
    }
    ~Subscriber() {
        // The order counts: the disconnect lets the network loop end, loop_stop waits for its
        // thread, and only then is the client freed. After that no callback can reach this object
        // any more.
        mosquitto_disconnect(m_client);
        mosquitto_loop_stop(m_client, false);
        mosquitto_destroy(m_client);
    }
    // Connects and waits until the broker has taken the subscription.
    bool start(int port) {
        // Each step runs only if the one before worked. The subscription itself is sent by
        // onConnect in the network thread, and onSubscribe sets the flag waited for here, for 10 s
        // at most.
        return mosquitto_connect(m_client, "127.0.0.1", port, 60) == MOSQ_ERR_SUCCESS &&
               mosquitto_loop_start(m_client) == MOSQ_ERR_SUCCESS &&
               runUntil([this] { return m_subscribed.load(); }, 10000);
    }
    quint64 lines() const {
        // The network thread changes the counters while the main thread asks for them, so each
        // access takes the lock.
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    quint64 malformed() const {
        std::lock_guard lock(m_mutex);
        return m_malformed;
    }
    Stamps stamps(const QByteArray& bench) const {
        std::lock_guard lock(m_mutex);
        // Returns a copy made under the lock, so the caller can compare at leisure while further
        // messages come in. An unknown bench gives an empty result.
        return m_stamps.value(bench);
    }

private:
    static void onConnect(mosquitto* client, void* self, int rc) {
        auto* me = static_cast<Subscriber*>(self);
        // Subscribing here and not in start() also covers a reconnect: the session is a clean one,
        // so the broker would have forgotten the subscription. If the connection is refused,
        // nothing is subscribed and start() runs into its time limit.
        if (rc == 0)
            mosquitto_subscribe(client, nullptr, me->m_topic.constData(), me->m_qos);
    }
    static void onSubscribe(mosquitto*, void* self, int, int, const int*) {
        static_cast<Subscriber*>(self)->m_subscribed = true;
    }
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message) {
        auto* me = static_cast<Subscriber*>(self);
        // Wraps the library's buffer without copying it. The buffer is valid only during this
        // callback, so the payload must not be kept.
        const QByteArray payload = QByteArray::fromRawData(
            static_cast<const char*>(message->payload), message->payloadlen);
        QByteArray bench;
        qint64 stamp = 0;
        // Held for the whole message, so that a reader does not see the line count raised without
        // the matching stamps.
        std::lock_guard lock(me->m_mutex);
        // One message can carry many lines, and each is counted by itself; the empty piece behind
        // the last line end is passed over.
        for (const QByteArray& line : payload.split('\n')) {
            if (line.isEmpty())
                continue;
            ++me->m_lines;
            if (parseFrameLine(line, bench, stamp))
                ++me->m_stamps[bench][stamp];
            else
                ++me->m_malformed;
        }
    }

    QByteArray m_topic;
    int m_qos;
    mosquitto* m_client;
    // Written by the network thread and read by the main thread without the mutex, hence atomic.
    std::atomic<bool> m_subscribed{false};
    // Mutable, so that the const readers can lock it.
    mutable std::mutex m_mutex;
    quint64 m_lines = 0;
    quint64 m_malformed = 0;
    QHash<QByteArray, Stamps> m_stamps;
};

// Where in a recording the stamps not received lie, and what its journal says.
void printWhereMissing(const Stamps& recorded, const Stamps& received, const QString& journal) {
    // This also covers an empty recording, for which the smallest and largest stamp below would
    // not exist.
    if (shortOf(recorded, received) == 0)
        return;
    const auto keys = recorded.keys();
    const qint64 first = *std::min_element(keys.begin(), keys.end());
    const qint64 last = *std::max_element(keys.begin(), keys.end());
    // Low and high start at the opposite ends, so that the first missing stamp sets both. In a
    // recording from 1000 to 9000 with 3000 and 4000 missing, the line says between 2000 and 3000
    // ms of 8000 ms.
    qint64 low = last;
    qint64 high = first;
    for (auto it = recorded.begin(); it != recorded.end(); ++it)
        if (received.value(it.key()) < it.value()) {
            low = std::min(low, it.key());
            high = std::max(high, it.key());
        }
    std::printf("  not received: between %lld and %lld ms of a recording of %lld ms\n", low - first,
                high - first, last - first);
    QFile file(journal);
    // The journal is an extra; if it cannot be opened, the time span is still printed.
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                std::printf("  journal: %s\n", line.constData());
}

// The device must already be listening, as its port goes into the arguments. The name also begins
// the file names that stampsInFiles looks for.
QStringList recorderArguments(const Device& device, int intervalMs, const QString& out,
                              const QString& name) {
    return {"--server",   "127.0.0.1",
            "--port",     QString::number(device.sim.port()),
            "--interval", QString::number(intervalMs),
            "--out",      out,
            "--name",     name};
}

// The bench name becomes part of the topic the subscribers here listen on, wavelo/NAME/frames, so
// the two have to agree.
QStringList publishArguments(const Broker& broker, const QString& bench, int qos) {
    return {"--broker", QStringLiteral("127.0.0.1:%1").arg(broker.port()),
            "--bench",  bench,
            "--qos",    QString::number(qos)};
}

bool endedCleanly(QProcess& process) {
    // waitForFinished also returns false for a process already seen to have ended, so a recorder
    // that died during the measurement counts as unclean whatever its exit code. For the same
    // reason the event loop should not run between the SIGTERM and this call.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Each round has its own broker, subscriber, simulators and recorders. After measuring, the
// recorders are ended, and the stamps in the publishing one's files are checked against those the
// subscriber got.
int publish(const QString& binDir, int seconds, int intervalMs, int rounds) {
    std::printf("wavelo-record publishing to mosquitto at QoS 0 beside one not publishing, side "
                "by side, %d s at %d ms, %d round(s)\n",
                seconds, intervalMs, rounds);
    const double nominal = 1000.0 / intervalMs;
    std::vector<double> publishingShares, plainShares, ratios, brokerCpus;
    qsizetype missingInAll = 0;
    bool clean = true;
    for (int round = 0; round < rounds; ++round) {
        // Declared first and so destroyed last, after the subscriber and the recorders that are
        // connected to it.
        Broker broker;
        if (!broker.start()) {
            std::fprintf(stderr, "mosquitto did not start:\n%s\n", broker.log().constData());
            return 1;
        }
        Subscriber subscriber("wavelo/pub/frames", 0);
        // Subscribed before the recorders start, because messages published without a subscriber
        // would be lost to the comparison.
        if (!subscriber.start(broker.port())) {
            std::fprintf(stderr, "the subscriber did not subscribe\n");
            return 1;
        }
        QTemporaryDir out;
        Device publishingDevice;
        Device plainDevice;
        QProcess publishing;
        QProcess plain;
        publishing.setStandardErrorFile(QProcess::nullDevice());
        plain.setStandardErrorFile(QProcess::nullDevice());
        // Both recorders write into one folder; the names "pub" and "plain" keep their files
        // apart.
        publishing.start(binDir + "/wavelo-record",
                         recorderArguments(publishingDevice, intervalMs, out.path(), "pub") +
                             publishArguments(broker, "pub", 0));
        plain.start(binDir + "/wavelo-record",
                    recorderArguments(plainDevice, intervalMs, out.path(), "plain"));
        double brokerCpu = 0;
        const std::optional<SideBySide> m = measureSideBySide(
            publishingDevice, publishing, plainDevice, plain, seconds, broker.pid(), &brokerCpu);
        if (!m) {
            std::fprintf(stderr, "a recorder did not connect\n");
            return 1;
        }
        const Figures& p = m->first;
        const Figures& n = m->second;
        const double span = p.seconds;
        brokerCpus.push_back(100.0 * brokerCpu / span);
        ::kill(pid_t(publishing.processId()), SIGTERM);
        ::kill(pid_t(plain.processId()), SIGTERM);
        // `clean` stands last, so that an unclean earlier round does not keep this one from
        // waiting for its recorders.
        clean = endedCleanly(publishing) && endedCleanly(plain) && clean;
        int files = 0;
        int broken = 0;
        const QList<qint64> rows = stampsInFiles(out.path(), "pub", files, broken);
        const Stamps recorded = countStamps(rows);
        // The last batch leaves as the recorder ends.
        runUntil([&] { return shortOf(recorded, subscriber.stamps("pub")) == 0; }, 5000);
        // Counted again, since the wait above may have run out of time with stamps still missing.
        const qsizetype missing = shortOf(recorded, subscriber.stamps("pub"));
        missingInAll += missing;

        std::printf("round %d\n%-16s %10s %11s %10s %12s\n", round + 1, "", "requests/s",
                    "of nominal", "CPU", "CPU us/request");
        printRow("publishing", p, nominal);
        printRow("not publishing", n, nominal);
        publishingShares.push_back(100.0 * p.rate() / nominal);
        plainShares.push_back(100.0 * n.rate() / nominal);
        // What publishing costs: 60 us per request against 50 us give 1.20.
        ratios.push_back(p.usPerRequest() / n.usPerRequest());
        std::printf("ratio of CPU per request, publishing / not: %.2f; broker CPU %.1f %% of a "
                    "core\n",
                    ratios.back(), brokerCpus.back());
        std::printf("frame lines received %llu (%llu malformed); rows recorded %lld in %d "
                    "files (%d broken), %lld distinct stamps, of them not received %lld\n",
                    static_cast<unsigned long long>(subscriber.lines()),
                    static_cast<unsigned long long>(subscriber.malformed()),
                    static_cast<long long>(rows.size()), files, broken,
                    static_cast<long long>(recorded.size()), static_cast<long long>(missing));
        printWhereMissing(recorded, subscriber.stamps("pub"), out.filePath("pub-events.jsonl"));
        std::fflush(stdout);
    }
    // The weaker of the two medians has to reach the target, so a machine too slow for the
    // recorder that does not publish is noticed as well.
    const double share = std::min(median(publishingShares), median(plainShares));
    std::printf("medians over %d round(s): publishing %.1f %%, not publishing %.1f %% of "
                "nominal (target >= 98 %%: %s)\n",
                rounds, median(publishingShares), median(plainShares),
                share >= 98 ? "met" : "missed");
    std::printf("  ratio of CPU per request %.2f, from %.2f to %.2f (target <= 1.5: %s)\n",
                median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()),
                median(ratios) <= 1.5 ? "met" : "missed");
    std::printf("  broker CPU %.1f %% of a core; recorded stamps not received in all: %lld\n",
                median(brokerCpus), static_cast<long long>(missingInAll));
    if (!clean)
        std::printf("a recorder did not end cleanly\n");
    // The targets for rate and CPU are only printed. The exit code depends on a clean end and on
    // every recorded stamp having arrived.
    return clean && missingInAll == 0 ? 0 : 1;
}

// Eight alarms on the simulator's own signals (a sine on A, a ramp on B, the inputs echoing the
// outputs), switching outputs and marking, so that they fire again and again.
const QStringList BenchAlarms{
    "A steigt über 2,5 V hyst 0,1 -> Ausgang 0 ein, markieren",
    "A fällt unter 2,5 V hyst 0,1 -> Ausgang 0 aus, markieren",
    "B steigt über 4 V -> Ausgang 1 ein",
    "B fällt unter 1 V -> Ausgang 1 aus",
    "A außerhalb 0,5 bis 4,5 V -> Ausgang 2 ein",
    "A innerhalb 1 bis 4 V -> Ausgang 2 aus",
    "Eingang 0 ändert sich -> markieren",
    "Eingänge xxxxxx11 wird wahr -> Ausgang 3 ein, markieren",
};

int alarms(const QString& binDir, int seconds, int intervalMs, int rounds) {
    std::printf("wavelo-record with %lld alarms beside one without, side by side, %d s at %d ms, "
                "%d round(s)\n",
                static_cast<long long>(BenchAlarms.size()), seconds, intervalMs, rounds);
    const double nominal = 1000.0 / intervalMs;
    std::vector<double> alarmShares, plainShares, ratios, reactions;
    bool clean = true;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir out;
        Device alarmDevice;
        Device plainDevice;
        QProcess watching;
        QProcess plain;
        watching.setStandardErrorFile(QProcess::nullDevice());
        plain.setStandardErrorFile(QProcess::nullDevice());
        QStringList alarmArguments;
        for (const QString& text : BenchAlarms)
            alarmArguments << "--alarm" << text;
        const auto startWatching = [&] {
            watching.start(binDir + "/wavelo-record",
                           recorderArguments(alarmDevice, intervalMs, out.path(), "alarms") +
                               alarmArguments);
        };
        const auto startPlain = [&] {
            plain.start(binDir + "/wavelo-record",
                        recorderArguments(plainDevice, intervalMs, out.path(), "plain"));
        };
        // Every other round the other one starts and is measured first: a pair has a bias of
        // its own, which the alternation cancels in the median.
        const bool swapped = round % 2 == 1;
        std::optional<SideBySide> m;
        if (swapped) {
            startPlain();
            startWatching();
            m = measureSideBySide(plainDevice, plain, alarmDevice, watching, seconds);
            if (m)
                std::swap(m->first, m->second);
        } else {
            startWatching();
            startPlain();
            m = measureSideBySide(alarmDevice, watching, plainDevice, plain, seconds);
        }
        if (!m) {
            std::fprintf(stderr, "a recorder did not connect\n");
            return 1;
        }
        ::kill(pid_t(watching.processId()), SIGTERM);
        ::kill(pid_t(plain.processId()), SIGTERM);
        clean = endedCleanly(watching) && endedCleanly(plain) && clean;
        std::vector<double> roundReactions;
        qint64 firings = 0;
        QFile journal(out.filePath("alarms-events.jsonl"));
        if (journal.open(QIODevice::ReadOnly))
            for (const QByteArray& line : journal.readAll().split('\n')) {
                const QJsonObject o = QJsonDocument::fromJson(line).object();
                if (o.value("event").toString() != "alarm")
                    continue;
                ++firings;
                if (o.contains("reactionUs"))
                    roundReactions.push_back(o.value("reactionUs").toDouble());
            }
        const Figures& a = m->first;
        const Figures& n = m->second;
        std::printf("round %d%s\n%-16s %10s %11s %10s %12s\n", round + 1,
                    swapped ? " (the one without started first)" : "", "", "requests/s",
                    "of nominal", "CPU", "CPU us/request");
        printRow("alarms", a, nominal);
        printRow("no alarms", n, nominal);
        alarmShares.push_back(100.0 * a.rate() / nominal);
        plainShares.push_back(100.0 * n.rate() / nominal);
        ratios.push_back(a.usPerRequest() / n.usPerRequest());
        reactions.insert(reactions.end(), roundReactions.begin(), roundReactions.end());
        std::printf("ratio of CPU per request, alarms / none: %.2f; %lld firings, %zu commands, "
                    "reaction median %.1f us, worst %.1f us\n",
                    ratios.back(), static_cast<long long>(firings), roundReactions.size(),
                    median(roundReactions),
                    roundReactions.empty()
                        ? 0.0
                        : *std::max_element(roundReactions.begin(), roundReactions.end()));
        std::fflush(stdout);
    }
    std::printf("medians over %d round(s): alarms %.1f %%, none %.1f %% of nominal\n", rounds,
                median(alarmShares), median(plainShares));
    std::printf("  ratio of CPU per request %.2f, from %.2f to %.2f (target <= 1.05: %s)\n",
                median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()),
                median(ratios) <= 1.05 ? "met" : "missed");
    std::printf("  reaction median %.1f us over %zu commands\n", median(reactions),
                reactions.size());
    if (!clean)
        std::printf("a recorder did not end cleanly\n");
    return clean ? 0 : 1;
}

// Starts all recorders against one broker, measures the whole group over one span, ends them and
// then checks each bench's files against the stamps received under its name.
int fleet(const QString& binDir, int seconds) {
    constexpr int Benches = 10;
    constexpr int IntervalMs = 10;
    std::printf("%d wavelo-record at %d ms into one mosquitto at QoS 1, one subscriber, %d s\n",
                Benches, IntervalMs, seconds);
    Broker broker;
    if (!broker.start()) {
        std::fprintf(stderr, "mosquitto did not start:\n%s\n", broker.log().constData());
        return 1;
    }
    // The "+" stands for exactly one level of the topic, so a single subscription takes in the
    // frames of every bench.
    Subscriber subscriber("wavelo/+/frames", 1);
    if (!subscriber.start(broker.port())) {
        std::fprintf(stderr, "the subscriber did not subscribe\n");
        return 1;
    }
    QTemporaryDir out;
    // Held through pointers, because a Device must not move when the vector grows. The devices are
    // declared before the recorders and so outlive them.
    std::vector<std::unique_ptr<Device>> devices;
    std::vector<std::unique_ptr<QProcess>> recorders;
    QStringList names;
    for (int i = 1; i <= Benches; ++i) {
        const QString name = QStringLiteral("bench%1").arg(i);
        const QString dir = out.filePath(name);
        // A folder for each recorder, as the name stderr.txt is the same for all.
        QDir().mkpath(dir);
        names.append(name);
        devices.push_back(std::make_unique<Device>());
        recorders.push_back(std::make_unique<QProcess>());
        recorders.back()->setStandardErrorFile(dir + "/stderr.txt");
        recorders.back()->start(binDir + "/wavelo-record",
                                recorderArguments(*devices.back(), IntervalMs, dir, name) +
                                    publishArguments(broker, name, 1));
    }
    const auto frames = [&devices] {
        quint64 sum = 0;
        for (const auto& device : devices)
            sum += device->frames;
        return sum;
    };
    // Reads /proc for each recorder, so it gives usable sums only while all of them run.
    const auto recordersCpu = [&recorders] {
        double sum = 0;
        for (const auto& recorder : recorders)
            sum += cpuSeconds(recorder->processId());
        return sum;
    };
    if (!runUntil(
            [&devices] {
                return std::all_of(devices.begin(), devices.end(),
                                   [](const auto& device) { return device->clients > 0; });
            },
            30000)) {
        std::fprintf(stderr, "a recorder did not connect\n");
        return 1;
    }
    runFor(1000);
    QElapsedTimer clock;
    clock.start();
    // Start values for frames, lines and CPU are read together after the settling second;
    // everything below is a difference from them. The counters keep running, since the stamps are
    // compared over the whole recording.
    const quint64 framesAtStart = frames();
    const quint64 linesAtStart = subscriber.lines();
    const double cpuAtStart = recordersCpu();
    const double brokerCpuAtStart = cpuSeconds(broker.pid());
    // A line every 30 s, to follow a long run.
    for (qint64 left = seconds * 1000LL; left > 0; left = seconds * 1000LL - clock.elapsed()) {
        // A run of 70 s prints after 30, 60 and 70 s. The time left is worked out from the clock
        // each time, so late returns do not add up.
        runFor(int(std::min<qint64>(left, 30000)));
        const double at = double(clock.elapsed()) / 1000;
        std::printf("  %5.0f s  %8.1f frames/s  %9llu lines received  broker RSS %lld kB\n", at,
                    double(frames() - framesAtStart) / at,
                    static_cast<unsigned long long>(subscriber.lines()), statusKb(broker.pid()));
        std::fflush(stdout);
    }
    const double span = double(clock.nsecsElapsed()) / 1e9;
    const quint64 sent = frames() - framesAtStart;
    const quint64 received = subscriber.lines() - linesAtStart;
    // CPU and memory are read before the recorders are told to end, as a process that has ended
    // has no /proc entry.
    const double cpu = recordersCpu() - cpuAtStart;
    const double brokerCpu = cpuSeconds(broker.pid()) - brokerCpuAtStart;
    const qint64 brokerPeakKb = statusKb(broker.pid(), "VmHWM");
    const qint64 brokerKb = statusKb(broker.pid());

    bool clean = true;
    // All are told to end before the first is waited for, so they finish side by side and not one
    // after the other.
    for (const auto& recorder : recorders)
        ::kill(pid_t(recorder->processId()), SIGTERM);
    // The call stands before `clean`, so each recorder is waited for even after one has failed.
    for (const auto& recorder : recorders)
        clean = endedCleanly(*recorder) && clean;
    std::vector<Stamps> recorded;
    std::vector<qsizetype> rows(Benches);
    std::vector<int> files(Benches);
    std::vector<int> broken(Benches);
    for (int i = 0; i < Benches; ++i) {
        const QList<qint64> list =
            stampsInFiles(out.filePath(names[i]), names[i], files[i], broken[i]);
        // Rows count repeated stamps, while recorded[i].size() counts distinct ones; the table
        // shows both.
        rows[i] = list.size();
        recorded.push_back(countStamps(list));
    }
    // Asks the subscriber anew on each call, so the wait below sees what has arrived in the
    // meantime.
    const auto missing = [&](int i) {
        return shortOf(recorded[i], subscriber.stamps(names[i].toUtf8()));
    };
    // The last batches leave as the recorders end.
    runUntil(
        [&] {
            for (int i = 0; i < Benches; ++i)
                if (missing(i) > 0)
                    return false;
            return true;
        },
        10000);

    std::printf("%-8s %9s %9s %6s %9s %8s %8s\n", "bench", "rows", "stamps", "files", "received",
                "missing", "unknown");
    qsizetype missingInAll = 0;
    int brokenInAll = 0;
    for (int i = 0; i < Benches; ++i) {
        // One copy per bench, so that the received, unknown and missing-range figures of a row
        // come from the same state.
        const Stamps got = subscriber.stamps(names[i].toUtf8());
        qsizetype lines = 0;
        // The values are how often each stamp came, so their sum is the number of lines received
        // for this bench.
        for (int n : got)
            lines += n;
        const qsizetype lost = missing(i);
        missingInAll += lost;
        brokenInAll += broken[i];
        // Unknown: received, but in no file.
        std::printf("%-8s %9lld %9lld %6d %9lld %8lld %8lld\n", qPrintable(names[i]),
                    static_cast<long long>(rows[i]), static_cast<long long>(recorded[i].size()),
                    files[i], static_cast<long long>(lines), static_cast<long long>(lost),
                    static_cast<long long>(shortOf(got, recorded[i])));
        printWhereMissing(recorded[i], got,
                          out.filePath(names[i] + '/' + names[i] + "-events.jsonl"));
    }
    // The nominal figure is 10 benches times 1000 ms through 10 ms, so 1000 frames a second.
    std::printf("frames in all:        %.1f /s answered, %.1f /s received (nominal %d /s)\n",
                double(sent) / span, double(received) / span, Benches * 1000 / IntervalMs);
    std::printf("broker CPU:           %.1f %% of a core\n", 100.0 * brokerCpu / span);
    std::printf("broker memory:        %lld kB at most (VmHWM), %lld kB at the end (VmRSS)\n",
                brokerPeakKb, brokerKb);
    std::printf("recorders' CPU:       %.1f %% of a core in all, %.1f us a frame\n",
                100.0 * cpu / span, cpu * 1e6 / double(sent));
    std::printf("malformed lines:      %llu; broken rows: %d\n",
                static_cast<unsigned long long>(subscriber.malformed()), brokenInAll);
    // Stamps received but found in no file are shown in the table and do not fail the run.
    const bool ok = clean && missingInAll == 0 && brokenInAll == 0 && subscriber.malformed() == 0;
    std::printf("%s\n", ok ? "every recorded stamp of every bench arrived"
                           : (clean ? "FAILED" : "FAILED: a recorder did not end cleanly"));
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption compareOption("compare", "Side by side for this many seconds.", "S");
    const QCommandLineOption roundsOption("rounds", "Rounds of --compare and --publish.", "N", "1");
    const QCommandLineOption intervalOption("interval", "Polling interval in ms.", "MS", "1");
    const QCommandLineOption soakOption("soak", "Soak for this many minutes.", "MIN");
    const QCommandLineOption rotateOption("rotate", "--rotate of the soak.", "WHEN", "5min");
    const QCommandLineOption publishOption("publish", "Publishing beside not, this many seconds.",
                                           "S");
    const QCommandLineOption fleetOption("fleet", "Ten publishing recorders, this many seconds.",
                                         "S");
    const QCommandLineOption alarmsOption("alarms", "Eight alarms beside none, this many seconds.",
                                          "S");
    parser.addOptions({compareOption, roundsOption, intervalOption, soakOption, rotateOption,
                       publishOption, fleetOption, alarmsOption});
    parser.process(app);
    mosquitto_lib_init();
    const auto cleanup = qScopeGuard([] { mosquitto_lib_cleanup(); });
    // The programs are found beside this one's folder: build/bench/ and build/.
    const QString binDir = QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath();
    if (parser.isSet(publishOption))
        return publish(binDir, parser.value(publishOption).toInt(),
                       parser.value(intervalOption).toInt(), parser.value(roundsOption).toInt());
    if (parser.isSet(alarmsOption))
        return alarms(binDir, parser.value(alarmsOption).toInt(),
                      parser.value(intervalOption).toInt(), parser.value(roundsOption).toInt());
    if (parser.isSet(fleetOption))
        return fleet(binDir, parser.value(fleetOption).toInt());
    if (parser.isSet(soakOption))
        return soak(binDir, parser.value(soakOption).toDouble(), parser.value(rotateOption));
    return compare(binDir, parser.isSet(compareOption) ? parser.value(compareOption).toInt() : 30,
                   parser.value(intervalOption).toInt(), parser.value(roundsOption).toInt());
}
