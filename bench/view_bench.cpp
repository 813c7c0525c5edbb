// wavelo-view-bench: the recording browser on a generated recording, printed side by side in
// one run: the time from asking the window to open the file (its index beside it) to the whole
// span drawn, the zoom and pan redraws (median and worst) at 1920 px at every zoom from the
// whole span down to 10 ms, and the time `wc -l` takes on the same file. A plain program, not
// in CI; it runs on any Qt platform (-platform offscreen without a screen):
//   wavelo-view-bench [--duration 1h] [--interval 1] [--dir PARENT] [--file CSV]
// Without --file it generates the recording into a temporary folder under PARENT, builds its
// index (timed too) and deletes both at the end.
#include "recording/indexbuilder.h"
#include "recording/recordingview.h"
#include "recordinggenerator.h"
#include "ui/recordingbrowser.h"
#include "ui/recordingplot.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <vector>

using namespace wavelo;

namespace {

constexpr int Columns = 1920;

double wcSeconds(const QString& path) {
    QElapsedTimer clock;
    clock.start();
    QProcess wc;
    wc.start(QStringLiteral("wc"), {QStringLiteral("-l"), path});
    wc.waitForFinished(-1);
    return double(clock.nsecsElapsed()) / 1e9;
}

double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

struct Spread {
    double median = 0;
    double worst = 0;
};

Spread spreadOf(std::vector<double> ms) {
    if (ms.empty())
        return {};
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption duration(QStringLiteral("duration"), QString(), QStringLiteral("SPAN"),
                                      QStringLiteral("1h"));
    const QCommandLineOption interval(QStringLiteral("interval"), QString(), QStringLiteral("MS"),
                                      QStringLiteral("1"));
    const QCommandLineOption parent(QStringLiteral("dir"), QString(), QStringLiteral("PARENT"));
    const QCommandLineOption existing(QStringLiteral("file"), QString(), QStringLiteral("CSV"));
    parser.addOptions({duration, interval, parent, existing});
    parser.process(app);

    std::optional<QTemporaryDir> folder;
    QString path = parser.value(existing);
    if (path.isEmpty()) {
        const auto span = recording::parseRotation(parser.value(duration));
        if (!span || span->kind != recording::Rotation::Kind::Period) {
            std::fprintf(stderr, "--duration: 30s, 10min, 24h …\n");
            return 2;
        }
        const QString base = parser.isSet(parent) ? parser.value(parent) : QDir::tempPath();
        folder.emplace(base + QStringLiteral("/view-bench-XXXXXX"));
        if (!folder->isValid()) {
            std::fprintf(stderr, "no temporary folder: %s\n",
                         folder->errorString().toUtf8().constData());
            return 1;
        }
        generator::GeneratorSetup setup;
        setup.dir = folder->path();
        setup.startMs = QDateTime(QDate(2026, 12, 17), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        setup.durationMs = span->periodMs;
        setup.intervalMs = parser.value(interval).toLongLong();
        try {
            const generator::GeneratedRecording made = generator::generateRecording(setup);
            path = made.files.first().path;
            std::printf("generated %llu rows in %.1f s\n",
                        static_cast<unsigned long long>(made.plan.rows), made.seconds);
        } catch (const generator::GeneratorError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    const double bytes = double(QFileInfo(path).size());
    wcSeconds(path); // the file into the page cache, for both
    const double wc = wcSeconds(path);

    // The index, unless one fits already.
    double buildSeconds = -1;
    {
        recording::IndexReader probe;
        if (probe.open(path) != recording::IndexReader::Status::Ready) {
            QElapsedTimer clock;
            clock.start();
            try {
                recording::buildIndexFile(path);
            } catch (const std::runtime_error& e) {
                std::fprintf(stderr, "%s\n", e.what());
                return 1;
            }
            buildSeconds = double(clock.nsecsElapsed()) / 1e9;
        }
    }

    ui::RecordingBrowser browser;
    browser.resize(Columns + ui::RecordingPlot::LeftMargin + ui::RecordingPlot::RightMargin + 40,
                   900);
    browser.show();
    QCoreApplication::processEvents();
    // The plot exactly 1920 columns wide, whatever the window's frame and layout take.
    const int excess = browser.plot()->plotRect().width() - Columns;
    browser.resize(browser.width() - excess, browser.height());
    QCoreApplication::processEvents();
    const int width = browser.plot()->plotRect().width();

    QElapsedTimer clock;
    clock.start();
    browser.open(path);
    const double openMs = double(clock.nsecsElapsed()) / 1e6;
    recording::RecordingView& view = browser.view();
    if (!view.ready()) {
        std::fprintf(stderr, "not shown: %s\n", browser.statusText().toUtf8().constData());
        return 1;
    }

    // Every zoom from the whole span to 10 ms, halving, each redraw after a zoom about a random
    // point and after a pan by a third of the span either way.
    QRandomGenerator random(42);
    std::vector<double> zoomMs;
    std::vector<double> panMs;
    std::vector<double> recordsMs;
    int levels = 0;
    const auto timed = [&](std::vector<double>& into) {
        QElapsedTimer redraw;
        redraw.start();
        browser.plot()->redraw();
        const double ms = double(redraw.nsecsElapsed()) / 1e6;
        into.push_back(ms);
        if (view.showsRecords())
            recordsMs.push_back(ms);
    };
    for (int round = 0; round < 3; ++round) {
        view.showAll();
        view.jumpTo(view.firstMs() +
                    qint64(random.bounded(1.0) * double(view.endMs() - view.firstMs())));
        while (view.spanMs() > recording::RecordingView::MinSpanMs) {
            view.zoom(0.5, random.bounded(1.0));
            timed(zoomMs);
            view.pan(1.0 / 3);
            timed(panMs);
            view.pan(-1.0 / 3);
            timed(panMs);
            if (round == 0)
                ++levels;
        }
    }
    const Spread zoom = spreadOf(zoomMs);
    const Spread pan = spreadOf(panMs);
    const Spread records = spreadOf(recordsMs);

    std::printf("%s: %llu rows, %.2f GB, %d px, %d zoom levels from the whole span to 10 ms\n",
                path.toUtf8().constData(), static_cast<unsigned long long>(view.rowCount()),
                bytes / 1e9, width, levels);
    std::printf("%-44s %10.3f s\n", "wc -l", wc);
    if (buildSeconds >= 0)
        std::printf("%-44s %10.3f s  (%.0f MB/s)\n", "index built", buildSeconds,
                    bytes / buildSeconds / 1e6);
    std::printf("%-44s %10.1f ms (%.3f x wc -l)\n", "open with its index to the whole span drawn",
                openMs, openMs / 1000 / wc);
    std::printf("%-44s %10.1f ms median %8.1f ms worst (%zu)\n", "zoom redraw", zoom.median,
                zoom.worst, zoomMs.size());
    std::printf("%-44s %10.1f ms median %8.1f ms worst (%zu)\n", "pan redraw", pan.median,
                pan.worst, panMs.size());
    std::printf("%-44s %10.1f ms median %8.1f ms worst (%zu)\n", "  of them with single records",
                records.median, records.worst, recordsMs.size());
    std::printf("%-44s %10.0f MB\n", "peak resident", residentMegabytes());
    if (folder)
        QFile::remove(recording::indexPathBeside(path));
    return 0;
}
