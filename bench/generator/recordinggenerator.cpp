#include "recordinggenerator.h"

#include "recording/eventjournal.h"
#include "recording/recordingformat.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <numbers>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <random>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace wavelo::generator {

namespace {

constexpr qint64 MaxStampMs = 9999999999999LL;
constexpr qint64 SinePeriodMs = 600000;
constexpr qint64 RampPeriodMs = 60000;
constexpr qint32 RampLowCounts = 26;    // about 0.5 V
constexpr qint32 RampHighCounts = 204;  // 4.0 V
constexpr qint32 SpikeHighCounts = 255; // 5.0 V
// Rows are collected to this size and written in one call: a day at 1 kHz is 700 writes.
constexpr qsizetype WriteBlockBytes = 8 << 20;

QString fileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

QString sizeText(qint64 bytes) {
    return QStringLiteral("%1 GB (%2 Bytes)")
        .arg(QLocale(QLocale::German).toString(double(bytes) / 1e9, 'f', 2))
        .arg(bytes);
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A share in [0, 1) from the seeded generator, the same on every build of the library.
double share(std::mt19937_64& random) {
    return double(random() >> 11) * 0x1.0p-53;
}

// The sine's counts over one period, made once: a lookup costs less than a sine a row.
const std::vector<qint16>& sineTable() {
    static const std::vector<qint16> table = [] {
        std::vector<qint16> values(static_cast<size_t>(SinePeriodMs));
        for (qint64 t = 0; t < SinePeriodMs; ++t)
            values[size_t(t)] = qint16(std::lround(
                76.5 + 51.0 * std::sin(2.0 * std::numbers::pi * double(t) / SinePeriodMs)));
        return values;
    }();
    return table;
}

struct JournalLine {
    qint64 timeMs;
    QString event;
    QJsonObject fields;
};

QString sinceText(qint64 ms) {
    return QString::fromLatin1(recording::isoUtcText(ms));
}

std::vector<JournalLine> plannedLines(const GeneratorPlan& plan) {
    std::vector<JournalLine> lines;
    for (const GeneratedGap& gap : plan.gaps) {
        lines.push_back({gap.fromMs + 1,
                         QStringLiteral("lost"),
                         {{QStringLiteral("reason"), QStringLiteral("closed")}}});
        lines.push_back({gap.toMs - 1,
                         QStringLiteral("connected"),
                         {{QStringLiteral("address"), QStringLiteral("127.0.0.1")},
                          {QStringLiteral("port"), 1080}}});
        lines.push_back({gap.toMs,
                         QStringLiteral("gap"),
                         {{QStringLiteral("gaps"), 1},
                          {QStringLiteral("fromMs"), gap.fromMs},
                          {QStringLiteral("toMs"), gap.toMs},
                          {QStringLiteral("widestMs"), gap.toMs - gap.fromMs}}});
    }
    for (const GeneratedSpike& spike : plan.spikes) {
        const QString text = spikeAlarmText(spike.channel);
        const QString name = text.left(text.indexOf(u':'));
        lines.push_back({spike.stampMs,
                         QStringLiteral("alarm"),
                         {{QStringLiteral("name"), name},
                          {QStringLiteral("alarm"), text},
                          {QStringLiteral("stamp"), spike.stampMs},
                          {QStringLiteral("received"), sinceText(spike.stampMs)}}});
        lines.push_back(
            {spike.stampMs,
             QStringLiteral("mark"),
             {{QStringLiteral("name"), name}, {QStringLiteral("stamp"), spike.stampMs}}});
    }
    std::stable_sort(lines.begin(), lines.end(), [](const JournalLine& a, const JournalLine& b) {
        return a.timeMs < b.timeMs;
    });
    return lines;
}

void refuseTakenFolder(const GeneratorSetup& setup) {
    const QDir dir(setup.dir);
    const QStringList own{setup.name + QStringLiteral("-events.jsonl"),
                          setup.name + QStringLiteral("-generated.json")};
    for (const QString& file : dir.entryList(QDir::Files)) {
        if (own.contains(file) || recording::isRecordingFileOf(setup.name, file) ||
            recording::isRecordingFileOf(setup.name, file, true))
            throw GeneratorError(QStringLiteral("Im Ordner „%1“ liegt schon eine Aufzeichnung "
                                                "„%2“ (%3); ein anderer Name oder Ordner?")
                                     .arg(setup.dir, setup.name, file)
                                     .toStdString());
    }
}

qint64 freeBytesOf(const QString& dir) {
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(dir).constData(), &fs) != 0)
        throw GeneratorError(QStringLiteral("Der freie Platz in „%1“ ist nicht zu lesen: %2")
                                 .arg(dir, systemError(errno))
                                 .toStdString());
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

// Writes the rows of one file after another, each as ".part" renamed when it is whole, as
// wavelo-record does; what it made is removed again when a write fails.
class FileSeries {
public:
    explicit FileSeries(const GeneratorSetup& setup) : m_setup(setup) {
        m_buffer.reserve(WriteBlockBytes + 4096);
    }
    ~FileSeries() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileSeries(const FileSeries&) = delete;
    FileSeries& operator=(const FileSeries&) = delete;

    bool isOpen() const { return m_fd >= 0; }

    QString open(qint64 firstMs) {
        const QString path = recording::freeRecordingPath(
            m_setup.dir, recording::recordingFileStem(m_setup.name, firstMs));
        m_partPath = path + QStringLiteral(".part");
        m_fd = ::open(QFile::encodeName(m_partPath).constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (m_fd < 0)
            fail(m_partPath, errno);
        m_made.append(m_partPath);
        m_files.append({path, 0, firstMs, firstMs});
        m_rows = recording::RecordingRowWriter(m_setup.decimalPoint);
        m_buffer.append(recording::recordingBom.data(), recording::recordingBom.size());
        m_buffer.append(recording::recordingHeader());
        m_buffer.append("\r\n", 2);
        return path;
    }

    void append(const device::DeviceSample& sample) {
        m_rows.append(m_buffer, sample);
        GeneratedFile& file = m_files.last();
        ++file.rows;
        file.lastMs = sample.TimeStampMs;
        if (m_buffer.size() >= WriteBlockBytes)
            writeBuffer();
    }

    // Returns the finished file.
    const GeneratedFile& close() {
        writeBuffer();
        if (::close(std::exchange(m_fd, -1)) != 0)
            fail(m_partPath, errno);
        const QString path = m_files.last().path;
        if (::rename(QFile::encodeName(m_partPath).constData(),
                     QFile::encodeName(path).constData()) != 0)
            fail(path, errno);
        m_made.last() = path;
        return m_files.last();
    }

    void removeMade() {
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
        for (const QString& path : std::as_const(m_made))
            QFile::remove(path);
    }

    const QList<GeneratedFile>& files() const { return m_files; }
    qint64 bytes() const { return m_bytes; }

private:
    void writeBuffer() {
        const char* data = m_buffer.constData();
        qsizetype left = m_buffer.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, data, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fail(m_partPath, n < 0 ? errno : ENOSPC);
            data += n;
            left -= n;
        }
        m_bytes += m_buffer.size();
        m_buffer.resize(0);
    }

    [[noreturn]] void fail(const QString& path, int error) {
        throw GeneratorError(QStringLiteral("„%1“ kann nicht geschrieben werden: %2")
                                 .arg(path, systemError(error))
                                 .toStdString());
    }

    const GeneratorSetup& m_setup;
    int m_fd = -1;
    QString m_partPath;
    QByteArray m_buffer;
    recording::RecordingRowWriter m_rows{"."};
    QList<GeneratedFile> m_files;
    QStringList m_made;
    qint64 m_bytes = 0;
};

void writeList(const QString& path, const GeneratorSetup& setup, const GeneratedRecording& made) {
    QJsonArray spikes;
    for (const GeneratedSpike& s : made.plan.spikes)
        spikes.append(QJsonObject{{QStringLiteral("stampMs"), s.stampMs},
                                  {QStringLiteral("channel"), QString(QChar(s.channel))},
                                  {QStringLiteral("counts"), s.counts}});
    QJsonArray gaps;
    for (const GeneratedGap& g : made.plan.gaps)
        gaps.append(
            QJsonObject{{QStringLiteral("fromMs"), g.fromMs}, {QStringLiteral("toMs"), g.toMs}});
    QJsonArray files;
    for (const GeneratedFile& f : made.files)
        files.append(QJsonObject{{QStringLiteral("file"), fileNameOf(f.path)},
                                 {QStringLiteral("rows"), qint64(f.rows)},
                                 {QStringLiteral("firstMs"), f.firstMs},
                                 {QStringLiteral("lastMs"), f.lastMs}});
    const QJsonObject list{{QStringLiteral("name"), setup.name},
                           {QStringLiteral("startMs"), setup.startMs},
                           {QStringLiteral("durationMs"), setup.durationMs},
                           {QStringLiteral("intervalMs"), setup.intervalMs},
                           {QStringLiteral("rows"), qint64(made.plan.rows)},
                           {QStringLiteral("bytes"), made.bytes},
                           {QStringLiteral("files"), files},
                           {QStringLiteral("spikes"), spikes},
                           {QStringLiteral("gaps"), gaps}};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(list).toJson()) < 0 ||
        !file.flush())
        throw GeneratorError(QStringLiteral("„%1“ kann nicht geschrieben werden: %2")
                                 .arg(path, file.errorString())
                                 .toStdString());
}

} // namespace

qint32 sineCounts(qint64 sinceStartMs) {
    return sineTable()[size_t(sinceStartMs % SinePeriodMs)];
}

qint32 rampCounts(qint64 sinceStartMs) {
    return RampLowCounts +
           qint32((sinceStartMs % RampPeriodMs) * (RampHighCounts - RampLowCounts) / RampPeriodMs);
}

qint32 inputsAt(qint64 sinceStartMs) {
    return qint32((sinceStartMs / 250) & 0xFF);
}

QString spikeAlarmText(char channel) {
    return channel == 'A' ? QStringLiteral("Spitze A: A steigt über 4 V -> markieren")
                          : QStringLiteral("Einbruch B: B fällt unter 0,2 V -> markieren");
}

GeneratorPlan planRecording(const GeneratorSetup& s) {
    auto refuse = [](const QString& why) {
        throw GeneratorError(why.toStdString());
    };
    if (!recording::isValidRecorderName(s.name))
        refuse(QStringLiteral("„%1“ taugt nicht als Name der Dateien: Buchstaben, Ziffern, „.“, "
                              "„_“, „-“, höchstens 64 Zeichen.")
                   .arg(s.name));
    if (s.intervalMs < 1 || s.intervalMs > 60000)
        refuse(QStringLiteral("Der Abstand der Datensätze muss 1 bis 60000 ms sein."));
    if (s.startMs < 0 || s.durationMs < s.intervalMs || s.durationMs > MaxStampMs - s.startMs)
        refuse(QStringLiteral("Beginn und Dauer müssen zwischen 1970 und dem größten Zeitstempel "
                              "des Geräts liegen, die Dauer mindestens ein Abstand."));
    if (s.rotation.kind == recording::Rotation::Kind::Size)
        refuse(QStringLiteral("Dateien werden nur nach Zeit gewechselt, nicht nach Größe."));
    if (s.spikes < 0 || s.gaps < 0)
        refuse(QStringLiteral("Spitzen und Lücken zählen ab 0."));

    GeneratorPlan plan;
    const qint64 grid = (s.durationMs + s.intervalMs - 1) / s.intervalMs;
    std::mt19937_64 random(s.variant);
    // Each gap in a span of its own, away from the span's edges, so records stand on both sides.
    std::vector<std::pair<qint64, qint64>> missing; // record numbers [first, after)
    if (s.gaps > 0) {
        const qint64 span = grid / s.gaps;
        if (span < 50)
            refuse(QStringLiteral("%1 Lücken brauchen mindestens %2 Datensätze.")
                       .arg(s.gaps)
                       .arg(50 * qint64(s.gaps)));
        for (int i = 0; i < s.gaps; ++i) {
            const qint64 width =
                std::clamp(qint64(double(span) / 200 * (1 + share(random))), qint64(10), span / 5);
            const qint64 first =
                i * span + qint64(double(span) * (0.25 + 0.5 * share(random))) - width / 2;
            missing.emplace_back(first, first + width);
            plan.gaps.append({s.startMs + (first - 1) * s.intervalMs,
                              s.startMs + (first + width) * s.intervalMs});
        }
    }
    if (s.spikes > 0) {
        const qint64 span = grid / s.spikes;
        if (span < 4 * (QuietRecords + 1))
            refuse(QStringLiteral("%1 Spitzen brauchen mindestens %2 Datensätze.")
                       .arg(s.spikes)
                       .arg(4 * (QuietRecords + 1) * qint64(s.spikes)));
        qint64 last = -1;
        for (int i = 0; i < s.spikes; ++i) {
            qint64 at = i * span + qint64(double(span) * (0.25 + 0.5 * share(random)));
            for (const auto& [first, after] : missing)
                if (at >= first && at < after)
                    at = after + QuietRecords + 1;
            // One moved out of a gap may come too near the next: it is left out.
            if (at >= grid || (last >= 0 && at - last <= 2 * QuietRecords + 1))
                continue;
            last = at;
            const char channel = plan.spikes.size() % 2 == 0 ? 'A' : 'B';
            plan.spikes.append(
                {s.startMs + at * s.intervalMs, channel, channel == 'A' ? SpikeHighCounts : 0});
        }
    }
    qint64 rows = grid;
    for (const auto& [first, after] : missing)
        rows -= after - first;
    plan.rows = quint64(rows);

    // The widest row this recording can hold: its last stamp, every count at its widest.
    QByteArray widest;
    recording::RecordingRowWriter(s.decimalPoint)
        .append(widest, {s.startMs + (grid - 1) * s.intervalMs, SpikeHighCounts, RampHighCounts,
                         SpikeHighCounts, RampHighCounts, 255});
    const qint64 files = s.rotation.kind == recording::Rotation::Kind::Period
                             ? s.durationMs / s.rotation.periodMs + 2
                             : 1;
    const qint64 header = recording::recordingBom.size() + recording::recordingHeader().size() + 2;
    const qint64 journal = s.journal ? 400 * (4 * qint64(s.gaps) + 2 * s.spikes + 2 * files) : 0;
    plan.bytesAtMost = rows * widest.size() + files * header + journal + 300 * files + 4096;
    return plan;
}

GeneratedRecording generateRecording(const GeneratorSetup& setup,
                                     const std::function<void(double)>& progress) {
    GeneratedRecording made;
    made.plan = planRecording(setup);
    const GeneratorPlan& plan = made.plan;
    const QFileInfo dir(setup.dir);
    if (!dir.isDir() || !dir.isWritable())
        throw GeneratorError(
            QStringLiteral("„%1“ ist kein beschreibbarer Ordner.").arg(setup.dir).toStdString());
    refuseTakenFolder(setup);
    const qint64 free = setup.freeBytes ? *setup.freeBytes : freeBytesOf(setup.dir);
    if (plan.bytesAtMost > free)
        throw GeneratorError(QStringLiteral("Zu wenig Platz in „%1“: die Aufzeichnung braucht "
                                            "bis zu %2, frei sind %3.")
                                 .arg(setup.dir, sizeText(plan.bytesAtMost), sizeText(free))
                                 .toStdString());

    QElapsedTimer clock;
    clock.start();
    qint64 journalNow = setup.startMs;
    recording::EventJournal journal([&journalNow] { return journalNow; });
    const QString journalPath =
        QDir(setup.dir).filePath(setup.name + QStringLiteral("-events.jsonl"));
    if (setup.journal) {
        try {
            journal.open(journalPath);
        } catch (const std::exception& e) {
            throw GeneratorError(e.what());
        }
        made.journalPath = journalPath;
    }
    const std::vector<JournalLine> lines =
        setup.journal ? plannedLines(plan) : std::vector<JournalLine>();
    size_t nextLine = 0;
    auto tell = [&](qint64 timeMs, const QString& event, const QJsonObject& fields) {
        if (!setup.journal)
            return;
        journalNow = timeMs;
        journal.write(event, fields);
    };
    // Journal lines up to `timeMs` (before it when `before`), in their order.
    auto tellUntil = [&](qint64 timeMs, bool before) {
        while (nextLine < lines.size() &&
               (before ? lines[nextLine].timeMs < timeMs : lines[nextLine].timeMs <= timeMs)) {
            tell(lines[nextLine].timeMs, lines[nextLine].event, lines[nextLine].fields);
            ++nextLine;
        }
    };

    FileSeries series(setup);
    const bool rotating = setup.rotation.kind == recording::Rotation::Kind::Period;
    qint64 boundary = 0;
    auto closeFile = [&](qint64 atMs, const QString& reason) {
        const GeneratedFile& file = series.close();
        tell(atMs, QStringLiteral("file-closed"),
             {{QStringLiteral("file"), fileNameOf(file.path)},
              {QStringLiteral("rows"), qint64(file.rows)},
              {QStringLiteral("reason"), reason}});
    };
    try {
        const qint64 grid = (setup.durationMs + setup.intervalMs - 1) / setup.intervalMs;
        qsizetype gap = 0;
        qsizetype spike = 0;
        qint64 nextProgress = 0;
        const qint64 progressStep = std::max<qint64>(grid / 200, 1);
        for (qint64 k = 0; k < grid; ++k) {
            if (gap < plan.gaps.size() &&
                setup.startMs + k * setup.intervalMs > plan.gaps[gap].fromMs) {
                k = (plan.gaps[gap].toMs - setup.startMs) / setup.intervalMs;
                ++gap;
            }
            const qint64 t = setup.startMs + k * setup.intervalMs;
            const qint64 since = t - setup.startMs;
            if (series.isOpen() && rotating && t >= boundary) {
                tellUntil(boundary, false);
                closeFile(boundary, QStringLiteral("period"));
            }
            tellUntil(t, true);
            if (!series.isOpen()) {
                const QString path = series.open(t);
                boundary = rotating ? recording::nextPeriodBoundary(t, setup.rotation.periodMs) : 0;
                tell(t, QStringLiteral("file-opened"),
                     {{QStringLiteral("file"), fileNameOf(path)}});
            }
            device::DeviceSample sample{t, sineCounts(since), rampCounts(since), 0,
                                        0, inputsAt(since)};
            while (spike < plan.spikes.size() &&
                   t > plan.spikes[spike].stampMs + QuietRecords * setup.intervalMs)
                ++spike;
            if (spike < plan.spikes.size()) {
                const GeneratedSpike& near = plan.spikes[spike];
                if (t == near.stampMs)
                    (near.channel == 'A' ? sample.CountA : sample.CountB) = near.counts;
                else if (near.channel == 'A' && t >= near.stampMs - QuietRecords * setup.intervalMs)
                    sample.CountA = 0;
            }
            sample.CountC = sample.CountA;
            sample.CountD = sample.CountB;
            series.append(sample);
            if (nextLine < lines.size() && lines[nextLine].timeMs <= t)
                tellUntil(t, false);
            if (progress && k >= nextProgress) {
                progress(double(k) / double(grid));
                nextProgress = k + progressStep;
            }
        }
        const qint64 endMs = setup.startMs + setup.durationMs;
        tellUntil(endMs, false);
        if (series.isOpen())
            closeFile(endMs, QStringLiteral("stop"));
        made.files = series.files();
        made.bytes = series.bytes();
        made.listPath = QDir(setup.dir).filePath(setup.name + QStringLiteral("-generated.json"));
        made.seconds = double(clock.nsecsElapsed()) / 1e9;
        writeList(made.listPath, setup, made);
    } catch (...) {
        series.removeMade();
        if (setup.journal)
            QFile::remove(journalPath);
        if (!made.listPath.isEmpty())
            QFile::remove(made.listPath);
        throw;
    }
    if (progress)
        progress(1.0);
    return made;
}

} // namespace wavelo::generator
