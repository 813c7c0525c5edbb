// wavelo-index-bench: building a recording's index beside `wc -l` on the same files, and the
// index's size as a share of the files', printed side by side in one run. The build runs on one
// core (its CPU time is printed beside the wall time); the page cache is warm for both readers,
// as it cannot be dropped on these machines. A plain program, not in CI:
//   wavelo-index-bench [--duration 1h] [--interval 1] [--dir PARENT] [--file CSV|FOLDER]
// Without --file it generates the recording into a temporary folder under PARENT and deletes
// it at the end; a folder's recording files are indexed one after the other. Each index is
// written where the window writes it (beside the file, or in the cache folder).
#include "benchrecording.h"
#include "recording/indexbuilder.h"

#include <cstdio>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <stdexcept>
#include <sys/resource.h>

using namespace wavelo;

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    generator::BenchRecording source(QStringLiteral("index-bench"), QStringLiteral("1h"));
    source.addOptions(parser);
    parser.process(app);
    if (const int status = source.take(parser))
        return status;
    const QStringList files = generator::recordingFiles(source.path());
    if (files.isEmpty()) {
        std::fprintf(stderr, "no recording files in %s\n", source.path().toUtf8().constData());
        return 1;
    }
    const double megabytes = double(generator::recordingBytes(files)) / 1e6;
    generator::wcSeconds(files); // the files into the page cache, for both
    const double wc = generator::wcSeconds(files);

    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = cpuSeconds();
    qint64 indexBytes = 0;
    try {
        for (const QString& file : files)
            indexBytes += QFileInfo(recording::buildIndexFile(file)).size();
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const double build = double(clock.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;

    std::printf("%s: %d file(s), %.1f MB\n", source.path().toUtf8().constData(), int(files.size()),
                megabytes);
    std::printf("%-24s %10s %10s %10s\n", "", "s", "CPU s", "MB/s");
    std::printf("%-24s %10.3f %10s %10.0f\n", "wc -l", wc, "", megabytes / wc);
    std::printf("%-24s %10.3f %10.3f %10.0f  (%.1f x wc -l)\n", "index built", build, cpu,
                megabytes / build, build / wc);
    std::printf("index: %lld bytes, %.3f %% of the files\n", static_cast<long long>(indexBytes),
                double(indexBytes) / (megabytes * 1e6) * 100);
    return 0;
}
