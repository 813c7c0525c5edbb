// wavelo-naive-bench: the naive way of looking at a recording, as viewers that keep every
// sample do it: every row read into memory as records, then the minimum and maximum per pixel
// column over all of them. Its time to that first answer and its peak resident memory, beside
// the time `wc -l` takes on the same files. A plain program, not in CI:
//   wavelo-naive-bench [--duration 10min] [--interval 1] [--dir PARENT] [--file CSV|FOLDER]
// Without --file it generates the recording into a temporary folder under PARENT and deletes
// it at the end; a folder's recording files are read one after the other.
#include "benchrecording.h"
#include "recording/recordingformat.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

using namespace wavelo;

namespace {

constexpr int Columns = 1920;

// The peak so far becomes the present size, so the peak after is the naive way's own.
void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

struct Column {
    qint32 minA = std::numeric_limits<qint32>::max();
    qint32 maxA = std::numeric_limits<qint32>::min();
    qint32 minB = std::numeric_limits<qint32>::max();
    qint32 maxB = std::numeric_limits<qint32>::min();
};

void readAllRows(const QString& path, std::vector<recording::RecordedFrame>& frames,
                 quint64& broken) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray carry;
    bool header = true;
    for (;;) {
        QByteArray block = file.read(4 << 20);
        if (block.isEmpty())
            break;
        carry.append(block);
        qsizetype at = 0;
        for (qsizetype end; (end = carry.indexOf('\n', at)) >= 0; at = end + 1) {
            QByteArrayView row(carry.constData() + at, end - at);
            if (row.endsWith('\r'))
                row.chop(1);
            if (std::exchange(header, false))
                continue;
            if (const auto frame = recording::parseRecordingRow(row))
                frames.push_back(*frame);
            else
                ++broken;
        }
        carry.remove(0, at);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    generator::BenchRecording source(QStringLiteral("naive"), QStringLiteral("10min"));
    source.addOptions(parser);
    parser.process(app);
    if (const int status = source.take(parser))
        return status;
    const QString path = source.path();
    const QStringList files = generator::recordingFiles(path);
    const double bytes = double(generator::recordingBytes(files));
    generator::wcSeconds(files); // the files into the page cache, for both
    const double wc = generator::wcSeconds(files);

    resetPeak();
    const double before = generator::statusMegabytes("VmRSS");
    QElapsedTimer clock;
    clock.start();
    quint64 broken = 0;
    std::vector<recording::RecordedFrame> frames;
    for (const QString& file : files)
        readAllRows(file, frames, broken);
    const double readSeconds = double(clock.nsecsElapsed()) / 1e9;
    if (frames.empty()) {
        std::fprintf(stderr, "no rows in %s\n", path.toUtf8().constData());
        return 1;
    }
    std::vector<Column> columns(Columns);
    const qint64 first = frames.front().TimeStampMs;
    const double span = double(frames.back().TimeStampMs - first + 1);
    for (const recording::RecordedFrame& f : frames) {
        Column& c = columns[size_t(double(f.TimeStampMs - first) / span * Columns)];
        c.minA = std::min(c.minA, f.CountA);
        c.maxA = std::max(c.maxA, f.CountA);
        c.minB = std::min(c.minB, f.CountB);
        c.maxB = std::max(c.maxB, f.CountB);
    }
    const double answerSeconds = double(clock.nsecsElapsed()) / 1e9;
    const double peak = generator::statusMegabytes("VmHWM");
    const auto high = std::count_if(columns.begin(), columns.end(),
                                    [](const Column& c) { return c.maxA >= 255; });

    std::printf("%s: %d file(s), %zu rows, %.2f GB, %llu broken\n", path.toUtf8().constData(),
                int(files.size()), frames.size(), bytes / 1e9,
                static_cast<unsigned long long>(broken));
    std::printf("%-44s %8.3f s\n", "wc -l", wc);
    std::printf("%-44s %8.3f s  (%.1f x wc -l; read %.2f s, %.0f MB/s)\n",
                "naive: all rows, then min/max of 1920 columns", answerSeconds, answerSeconds / wc,
                readSeconds, bytes / readSeconds / 1e6);
    std::printf("%-44s %8.0f MB  (%.0f MB before; %.1f bytes a row)\n", "naive: peak resident",
                peak, before, (peak - before) * 1024 * 1024 / double(frames.size()));
    std::printf("%-44s %8lld\n", "columns with a 5 V record on A", qint64(high));
    return 0;
}
