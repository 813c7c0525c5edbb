// wavelo-view-bench: the recording browser on a generated recording, printed side by side in
// one run: the time from asking the window to open the recording (its index beside it) to the
// whole span drawn; the zoom and pan redraws (median and worst) at 1920 px at every zoom from
// the whole span down to 10 ms, and apart in the band where a pixel column is about one block
// wide (the view reads every block in view there); the statistics between cursors at the two
// ends; the peak resident memory; and the time `wc -l` takes on the same files. A plain
// program, not in CI; it runs on any Qt platform (-platform offscreen without a screen):
//   wavelo-view-bench [--duration 1h] [--interval 1] [--dir PARENT] [--file CSV|FOLDER]
// Without --file it generates the recording into a temporary folder under PARENT, builds its
// index (timed too) and deletes both at the end. A folder is opened as one timeline; each of its
// files gets its index first where it has none that fits.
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

double msSince(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

// The middle stamp of a file's first or last block, and the median span of its blocks.
struct Blocks {
    qint64 firstMiddle = 0;
    qint64 lastMiddle = 0;
    qint64 medianSpanMs = 0;
};

std::optional<Blocks> blocksOf(const QString& firstFile, const QString& lastFile) {
    recording::IndexReader first;
    recording::IndexReader last;
    if (first.open(firstFile) != recording::IndexReader::Status::Ready ||
        last.open(lastFile) != recording::IndexReader::Status::Ready ||
        first.index().levels.empty() || last.index().levels.empty())
        return std::nullopt;
    const auto middle = [](const recording::IndexEntry& e) {
        return e.firstStamp + (e.lastStamp - e.firstStamp) / 2;
    };
    std::vector<qint64> spans;
    for (const recording::IndexEntry& block : first.index().levels.front())
        spans.push_back(block.lastStamp - block.firstStamp);
    std::nth_element(spans.begin(), spans.begin() + qsizetype(spans.size() / 2), spans.end());
    return Blocks{middle(first.index().levels.front().front()),
                  middle(last.index().levels.front().back()), spans[spans.size() / 2]};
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
    const QStringList files = generator::recordingFiles(path);
    if (files.isEmpty()) {
        std::fprintf(stderr, "no recording files in %s\n", path.toUtf8().constData());
        return 1;
    }
    const double bytes = double(generator::recordingBytes(files));
    generator::wcSeconds(files); // the files into the page cache, for both
    const double wc = generator::wcSeconds(files);

    // The indexes, unless they fit already.
    double buildSeconds = -1;
    for (const QString& file : files) {
        recording::IndexReader probe;
        if (probe.open(file) == recording::IndexReader::Status::Ready)
            continue;
        QElapsedTimer clock;
        clock.start();
        try {
            recording::buildIndexFile(file);
        } catch (const std::runtime_error& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        buildSeconds = std::max(0.0, buildSeconds) + double(clock.nsecsElapsed()) / 1e9;
    }
    const auto blocks = blocksOf(files.first(), files.last());
    if (!blocks) {
        std::fprintf(stderr, "no index with rows for %s\n", path.toUtf8().constData());
        return 1;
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
    const double openMs = msSince(clock);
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
    std::vector<double> bandZoomMs;
    std::vector<double> bandPanMs;
    qint64 worstSpan = 0;
    double worst = 0;
    int levels = 0;
    const auto timed = [&](std::vector<double>& into) {
        QElapsedTimer redraw;
        redraw.start();
        browser.plot()->redraw();
        const double ms = msSince(redraw);
        into.push_back(ms);
        if (view.showsRecords())
            recordsMs.push_back(ms);
        if (ms > worst) {
            worst = ms;
            worstSpan = view.spanMs();
        }
    };
    const auto randomTime = [&] {
        return view.firstMs() + qint64(random.bounded(1.0) * double(view.endMs() - view.firstMs()));
    };
    for (int round = 0; round < 3; ++round) {
        view.showAll();
        view.jumpTo(randomTime());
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
    // The band where a column is about one block: just under a block a column, every block in
    // view is read (up to 1,920 of them), down to a quarter of a block; each span at a new
    // random place, so its blocks are read from the file, three times over. Each is drawn once
    // more with its blocks kept: what is left without reading and parsing rows.
    const double blockColumns = double(Columns) * double(blocks->medianSpanMs);
    std::vector<double> keptMs;
    for (int round = 0; round < 3; ++round) {
        for (const double share : {0.99, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.25}) {
            const qint64 span = qint64(share * blockColumns);
            const qint64 from = randomTime();
            view.setSpan(from, from + span);
            timed(bandZoomMs);
            QElapsedTimer again;
            again.start();
            browser.plot()->redraw();
            keptMs.push_back(msSince(again));
            view.pan(1.0 / 3);
            timed(bandPanMs);
            view.pan(-1.0 / 3);
            timed(bandPanMs);
        }
    }
    // The same band as the window draws it while the user moves: the worker makes the picture
    // (a recording of more than RecordingPlot::WorkerRows records), the event loop is held only
    // for asking, and the picture is on screen when the answer is drawn.
    std::vector<double> askMs;
    std::vector<double> shownMs;
    double longestTurnMs = 0;
    for (int round = 0; round < 3; ++round) {
        for (const double share : {0.99, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.25}) {
            const qint64 span = qint64(share * blockColumns);
            const qint64 from = randomTime();
            view.setSpan(from, from + span);
            QElapsedTimer asked;
            asked.start();
            browser.plot()->requestRedraw();
            askMs.push_back(msSince(asked));
            while (browser.plot()->pending()) {
                QElapsedTimer turn;
                turn.start();
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
                longestTurnMs = std::max(longestTurnMs, msSince(turn));
            }
            shownMs.push_back(msSince(asked));
        }
    }
    const Spread ask = spreadOf(askMs);
    const Spread shown = spreadOf(shownMs);
    const Spread kept = spreadOf(keptMs);
    const Spread zoom = spreadOf(zoomMs);
    const Spread pan = spreadOf(panMs);
    const Spread records = spreadOf(recordsMs);
    const Spread bandZoom = spreadOf(bandZoomMs);
    const Spread bandPan = spreadOf(bandPanMs);
    std::vector<double> all = zoomMs;
    all.insert(all.end(), panMs.begin(), panMs.end());
    all.insert(all.end(), bandZoomMs.begin(), bandZoomMs.end());
    all.insert(all.end(), bandPanMs.begin(), bandPanMs.end());
    const Spread overall = spreadOf(all);

    // The statistics between cursors at the two ends: the whole span, and from the middle of
    // the first block to the middle of the last (two blocks read in part).
    clock.restart();
    const auto whole = view.statistics(view.firstMs(), view.endMs());
    const double wholeMs = msSince(clock);
    clock.restart();
    const auto middles = view.statistics(blocks->firstMiddle, blocks->lastMiddle);
    const double middlesMs = msSince(clock);
    if (!whole || !middles) {
        std::fprintf(stderr, "no statistics: %s\n", view.message().toUtf8().constData());
        return 1;
    }

    std::printf("%s: %d file(s), %llu rows, %.2f GB, %d px, %d zoom levels from the whole span "
                "to 10 ms, a block about %lld ms\n",
                path.toUtf8().constData(), int(files.size()),
                static_cast<unsigned long long>(view.rowCount()), bytes / 1e9, width, levels,
                static_cast<long long>(blocks->medianSpanMs));
    std::printf("%-52s %10.3f s\n", "wc -l", wc);
    if (buildSeconds >= 0)
        std::printf("%-52s %10.3f s  (%.0f MB/s)\n", "index built", buildSeconds,
                    bytes / buildSeconds / 1e6);
    std::printf("%-52s %10.1f ms (%.3f x wc -l)\n", "open with its index to the whole span drawn",
                openMs, openMs / 1000 / wc);
    const auto row = [](const char* what, const Spread& s, size_t n) {
        std::printf("%-52s %10.1f ms median %8.1f ms worst (%zu)\n", what, s.median, s.worst, n);
    };
    row("zoom redraw, halving", zoom, zoomMs.size());
    row("pan redraw, halving", pan, panMs.size());
    row("  of them with single records", records, recordsMs.size());
    row("zoom redraw, a column 0.25 to 0.99 of a block", bandZoom, bandZoomMs.size());
    row("pan redraw, a column 0.25 to 0.99 of a block", bandPan, bandPanMs.size());
    row("  the zoom's redraw again, its blocks kept", kept, keptMs.size());
    row("every redraw", overall, all.size());
    row("band through the worker: the event loop held", ask, askMs.size());
    row("  the picture on screen", shown, shownMs.size());
    std::printf("%-52s %10.1f ms\n", "  longest event-loop turn meanwhile (5 ms wait incl.)",
                longestTurnMs);
    std::printf("%-52s %10.3f s across\n", "  the worst at a span of", double(worstSpan) / 1000);
    std::printf("%-52s %10.1f ms (N %llu)\n", "statistics, the whole span", wholeMs,
                static_cast<unsigned long long>(whole->count));
    std::printf("%-52s %10.1f ms (N %llu)\n", "statistics, first block's middle to last's",
                middlesMs, static_cast<unsigned long long>(middles->count));
    std::printf("%-52s %10.0f MB\n", "peak resident", generator::statusMegabytes("VmHWM"));
    return 0;
}
