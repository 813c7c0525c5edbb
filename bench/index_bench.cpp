// Building a recording's index beside `wc -l` on the same file, and the index's size as a share
// of the file's, printed side by side in one run. The file is written here (a slow wave, a ramp,
// inputs that toggle) into a temporary folder and deleted at the end; the page cache is warm for
// both readers, as it cannot be dropped on these machines.
//
//   wavelo-index-bench [rows, default 5000000] [folder for the file, default the system's]
#include "recording/indexbuilder.h"
#include "recording/recordingformat.h"

#include <cmath>
#include <cstdio>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace wavelo;

namespace {

bool writeRecording(const QString& path, qint64 rows) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray bytes(recording::recordingBom.data(), recording::recordingBom.size());
    bytes += recording::recordingHeader() + "\r\n";
    recording::RecordingRowWriter writer(".");
    qint32 inputs = 0;
    for (qint64 i = 0; i < rows; ++i) {
        if (i % 997 == 0)
            inputs ^= 1 << (i % 8);
        const qint32 a = qint32(127.5 + 127.5 * std::sin(double(i) * 1e-4));
        writer.append(bytes,
                      device::DeviceSample{1700000000000 + i, a, qint32(i % 256), 0, 0, inputs});
        if (bytes.size() > (8 << 20)) {
            if (file.write(bytes) != bytes.size())
                return false;
            bytes.clear();
        }
    }
    return file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qint64 rows = args.size() > 1 ? args.at(1).toLongLong() : 5000000;
    QTemporaryDir dir(args.size() > 2 ? args.at(2) + QStringLiteral("/index-bench-XXXXXX")
                                      : QString());
    if (rows <= 0 || !dir.isValid()) {
        std::fprintf(stderr, "usage: wavelo-index-bench [rows] [folder]\n");
        return 2;
    }
    const QString path = dir.filePath(QStringLiteral("bench.csv"));
    if (!writeRecording(path, rows)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    const double megabytes = double(QFileInfo(path).size()) / 1e6;

    // Both read the file once before they are timed, so both find it in the page cache.
    QProcess::execute(QStringLiteral("wc"), {QStringLiteral("-l"), path});
    QElapsedTimer timer;
    timer.start();
    QProcess wc;
    wc.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    wc.start(QStringLiteral("wc"), {QStringLiteral("-l"), path});
    wc.waitForFinished(-1);
    const double wcSeconds = double(timer.nsecsElapsed()) / 1e9;

    recording::buildIndexFile(path);
    timer.restart();
    const QString index = recording::buildIndexFile(path);
    const double buildSeconds = double(timer.nsecsElapsed()) / 1e9;
    const double share = double(QFileInfo(index).size()) / double(QFileInfo(path).size());

    std::printf("file: %lld rows, %.1f MB\n", static_cast<long long>(rows), megabytes);
    std::printf("%-22s %10s %10s\n", "", "s", "MB/s");
    std::printf("%-22s %10.3f %10.0f\n", "wc -l", wcSeconds, megabytes / wcSeconds);
    std::printf("%-22s %10.3f %10.0f\n", "index build", buildSeconds, megabytes / buildSeconds);
    std::printf("index: %lld bytes, %.3f %% of the file\n",
                static_cast<long long>(QFileInfo(index).size()), share * 100);
    return 0;
}
