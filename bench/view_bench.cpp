// wavelo-view-bench: the recording browser on a generated recording, printed side by side in
// one run: the time from asking the window to open the file (its index beside it) to the whole
// span drawn, the zoom and pan redraws (median and worst) at 1920 px at every zoom from the
// whole span down to 10 ms, and the time `wc -l` takes on the same file. A plain program, not
// in CI; it runs on any Qt platform (-platform offscreen without a screen):
//   wavelo-view-bench [--duration 1h] [--interval 1] [--dir PARENT] [--file CSV]
// Without --file it generates the recording into a temporary folder under PARENT, builds its
// index (timed too) and deletes both at the end.
#include "benchrecording.h"
#include "recording/indexbuilder.h"
#include "recording/recordingview.h"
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
    generator::BenchRecording source(QStringLiteral("view-bench"), QStringLiteral("1h"));
    source.addOptions(parser);
    parser.process(app);
    if (const int status = source.take(parser))
        return status;
    const QString path = source.path();
    const double bytes = double(QFileInfo(path).size());
    generator::wcSeconds(path); // the file into the page cache, for both
    const double wc = generator::wcSeconds(path);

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
    std::printf("%-44s %10.0f MB\n", "peak resident", generator::statusMegabytes("VmHWM"));
    return 0;
}
