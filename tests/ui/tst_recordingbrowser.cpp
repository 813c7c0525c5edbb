// The window "Aufzeichnung ansehen": a single-record spike in a day shows at the whole-span
// zoom, zoomed in the records stand apart as points, an index is built in the window (or
// rebuilt with the reason shown) and a cancelled build leaves none, and Ctrl+O and --view open
// a recording. Its cursors stand on stored records and the read-out between them equals a pass
// over the rows; the chosen span is saved as exactly its rows and the view as a picture with
// its cursors; a box zooms, the voltage axis follows the data, the journal's events are
// markers.
#include "device/frame.h"
#include "formfixture.h"
#include "recording/recordingformat.h"
#include "recording/recordingindex.h"
#include "recording/replayreader.h"
#include "settings/commandline.h"
#include "testmain.h"
#include "ui/chartinspector.h"
#include "ui/filedialogs.h"
#include "ui/mainwindow.h"
#include "ui/measurements.h"
#include "ui/recordingbrowser.h"
#include "ui/recordingplot.h"

#include <cmath>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace wavelo;
using namespace wavelo::ui;

namespace {

constexpr qint64 Start = 1767225600000; // 2026-01-01 00:00 UTC
// A day at one record a second, 0 V but for one record at 5 V.
constexpr int Rows = 86400;
constexpr int SpikeRow = 51234;
constexpr QRgb Red = 0xFFFF0000;

void writeDay(const QString& path) {
    QByteArray bytes(recording::recordingBom.data(), recording::recordingBom.size());
    bytes += recording::recordingHeader() + "\r\n";
    recording::RecordingRowWriter rows(",");
    for (int i = 0; i < Rows; ++i)
        rows.append(bytes, device::DeviceSample{Start + qint64(i) * 1000, i == SpikeRow ? 255 : 0,
                                                0, 0, 0, 0});
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Ten minutes at 10 ms with a pause of 20 s in the middle: A, B and the inputs change from row
// to row, so every span has its own figures.
constexpr qint64 RichStart = Start + 7 * 3600000LL;
constexpr int RichRows = 60000;
constexpr int RichGapRow = 30000; // the first row after the pause
constexpr qint64 RichGapMs = 20000;

qint64 richStamp(int row) {
    return RichStart + qint64(row) * 10 + (row >= RichGapRow ? RichGapMs : 0);
}

device::DeviceSample richSample(int row) {
    return {richStamp(row),
            (row * 37) % 256,
            (row * 11 + 50) % 256,
            0,
            0,
            ((row / 3) ^ (row / 250)) & 0xFF};
}

void writeRecording(const QString& path, int rows,
                    const std::function<device::DeviceSample(int)>& sample) {
    QByteArray bytes(recording::recordingBom.data(), recording::recordingBom.size());
    bytes += recording::recordingHeader() + "\r\n";
    recording::RecordingRowWriter writer(",");
    for (int i = 0; i < rows; ++i)
        writer.append(bytes, sample(i));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A row of a file as it stands there, and what it holds.
struct Row {
    QByteArray line;
    recording::RecordedFrame frame;
};

std::vector<Row> rowsOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<Row> rows;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        if (const auto frame = recording::parseRecordingRow(line))
            rows.push_back({line, *frame});
    }
    return rows;
}

// The stored row nearest to `ms`, the earlier of two as near, by a look at every row.
recording::RecordedFrame nearestRow(const std::vector<Row>& rows, qint64 ms) {
    const Row* best = &rows.front();
    for (const Row& r : rows) {
        const qint64 d = std::abs(r.frame.TimeStampMs - ms);
        const qint64 bestD = std::abs(best->frame.TimeStampMs - ms);
        if (d < bestD || (d == bestD && r.frame.TimeStampMs < best->frame.TimeStampMs))
            best = &r;
    }
    return best->frame;
}

// A pass over every row in the file's order, of those whose stamps lie in [from, to]: their
// sums as the index keeps them, A's figures straight from the rows in counts, and the lines.
struct Pass {
    recording::IndexEntry sums;
    double meanA = 0;
    double rmsA = 0;
    double deviationA = 0;
    QByteArray lines;
};

Pass passOver(const std::vector<Row>& rows, qint64 from, qint64 to) {
    Pass p;
    recording::IndexEntry& e = p.sums;
    std::vector<double> a;
    for (const Row& r : rows) {
        const recording::RecordedFrame& f = r.frame;
        if (f.TimeStampMs < from || f.TimeStampMs > to)
            continue;
        p.lines += r.line + "\r\n";
        a.push_back(f.CountA);
        const auto channel = [&e](recording::IndexEntry::Channel& c, qint32 v) {
            c.min = e.count == 0 ? v : std::min(c.min, v);
            c.max = e.count == 0 ? v : std::max(c.max, v);
            c.sum += v;
            c.sumOfSquares += quint64(qint64(v) * v);
        };
        channel(e.a, f.CountA);
        channel(e.b, f.CountB);
        for (int i = 0; i < 8; ++i) {
            e.high[size_t(i)] += (f.Inputs >> i) & 1;
            if (e.count > 0 && (((e.lastInputs ^ f.Inputs) >> i) & 1))
                ++e.edges[size_t(i)];
        }
        e.firstStamp = e.count == 0 ? f.TimeStampMs : std::min(e.firstStamp, f.TimeStampMs);
        e.lastStamp = e.count == 0 ? f.TimeStampMs : std::max(e.lastStamp, f.TimeStampMs);
        if (e.count == 0)
            e.firstInputs = quint8(f.Inputs);
        e.lastInputs = quint8(f.Inputs);
        ++e.count;
    }
    for (const double v : a)
        p.meanA += v / double(a.size());
    for (const double v : a) {
        p.rmsA += v * v / double(a.size());
        p.deviationA += (v - p.meanA) * (v - p.meanA) / double(a.size());
    }
    p.rmsA = std::sqrt(p.rmsA);
    p.deviationA = std::sqrt(p.deviationA);
    return p;
}

QPoint plotPoint(RecordingPlot* plot, double share) {
    const QRect area = plot->plotRect();
    return {area.left() + int(share * (area.width() - 1)), area.top() + area.height() / 3};
}

void openAndWait(RecordingBrowser& browser, const QString& path) {
    browser.resize(1000, 800);
    browser.show();
    browser.open(path);
    QTRY_VERIFY_WITH_TIMEOUT(browser.view().ready(), 30000);
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
}

// The columns of the plot whose pixel at `y` is red.
QList<int> redColumns(const QImage& image, const QRect& plot, int y) {
    QList<int> columns;
    for (int x = plot.left(); x <= plot.right(); ++x)
        if (image.pixel(x, y) == Red)
            columns.append(x);
    return columns;
}

} // namespace

class RecordingBrowserTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void spikeShowsAtTheWholeSpan();
    void zoomedInRecordsAreSingleSteps();
    void damagedIndexIsRebuiltWithItsReason();
    void cancelledBuildLeavesNoIndex();
    void typedTimes_data();
    void typedTimes();
    void ctrlOAndViewOptionOpenARecording();
    void readOutEqualsAPassOverTheRows_data();
    void readOutEqualsAPassOverTheRows();
    void cursorsKeepTheirRecords();
    void savedRowsAreExactlyTheSpan_data();
    void savedRowsAreExactlyTheSpan();
    void savedPictureShowsCursorsAndMarkers();
    void boxZoomsToItsSpan();
    void voltageAxisFollowsTheData();
    void journalEventsAreMarkers();
    void menuAndAcceleratorsOfTheWindow();
    void longRecordingIsDrawnByTheWorker();

private:
    QTemporaryDir m_dir;
    QString m_path;
    QString m_richPath;
    std::vector<Row> m_rich;
};

void RecordingBrowserTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("tag.csv"));
    writeDay(m_path);
    m_richPath = m_dir.filePath(QStringLiteral("pruefung.csv"));
    writeRecording(m_richPath, RichRows, richSample);
    m_rich = rowsOf(m_richPath);
    QCOMPARE(m_rich.size(), size_t(RichRows));
    // The journal's events as the window's recording leaves them beside its file, and one line
    // cut short.
    const auto at = [](int row) {
        return QByteArray::number(richStamp(row));
    };
    const QByteArray iso = recording::isoUtcText(richStamp(45000));
    QFile journal(m_dir.filePath(QStringLiteral("pruefung-events.jsonl")));
    QVERIFY(journal.open(QIODevice::WriteOnly));
    journal.write("{\"event\":\"alarm\",\"name\":\"Spitze\",\"stamp\":" + at(12000) +
                  ",\"time\":\"" + iso + "\"}\n");
    journal.write("{\"event\":\"mark\",\"name\":\"Spitze\",\"stamp\":" + at(12001) +
                  ",\"time\":\"" + iso + "\"}\n");
    journal.write("{\"event\":\"mark\",\"na\n");
    journal.write("{\"event\":\"lost\",\"reason\":\"closed\",\"time\":\"" + iso + "\"}\n");
    journal.close();
}

void RecordingBrowserTest::spikeShowsAtTheWholeSpan() {
    RecordingBrowser browser;
    browser.resize(1000, 600);
    browser.show();
    browser.open(m_path);
    QTRY_VERIFY_WITH_TIMEOUT(browser.view().ready(), 30000);
    QVERIFY2(!browser.building(), qPrintable(browser.statusText()));
    RecordingPlot* plot = browser.plot();
    QCOMPARE(browser.view().fromMs(), Start);
    QCOMPARE(browser.view().toMs(), Start + qint64(Rows - 1) * 1000 + 1);
    const QImage image = plot->image();
    const QRect area = plot->plotRect();
    // The spike: red at 5 V in its own column only; 0 V red all the way across.
    const QList<int> top = redColumns(image, area, plot->yOfVolts(5.0));
    QCOMPARE(top.size(), 1);
    const int spikeColumn =
        area.left() + int(browser.view().columnOf(Start + qint64(SpikeRow) * 1000));
    QCOMPARE(top.first(), spikeColumn);
    QCOMPARE(redColumns(image, area, plot->yOfVolts(0.0)).size(), area.width());
    QCOMPARE(redColumns(image, area, plot->yOfVolts(2.5)), top);
}

void RecordingBrowserTest::zoomedInRecordsAreSingleSteps() {
    RecordingBrowser browser;
    browser.resize(1000, 600);
    browser.show();
    browser.open(m_path);
    QTRY_VERIFY_WITH_TIMEOUT(browser.view().ready(), 30000);
    // Zoomed in by keys to under 40 s, then to the spike's time as typed.
    while (browser.view().spanMs() > 40000)
        QTest::keyClick(browser.plot(), Qt::Key_Plus);
    QVERIFY(browser.jumpTo(
        QString::fromLatin1(recording::isoUtcText(Start + qint64(SpikeRow) * 1000))));
    QVERIFY(browser.view().showsRecords());
    RecordingPlot* plot = browser.plot();
    const QImage image = plot->image();
    const QRect area = plot->plotRect();
    const int spikeX = area.left() + int(browser.view().columnOf(Start + qint64(SpikeRow) * 1000));
    // The spike held at 5 V from its record to the next.
    const QList<int> top = redColumns(image, area, plot->yOfVolts(5.0));
    QVERIFY(!top.isEmpty());
    QCOMPARE(top.first(), spikeX - 1); // its point
    const int nextX =
        area.left() + int(browser.view().columnOf(Start + qint64(SpikeRow + 1) * 1000));
    QCOMPARE(top.last(), nextX);
    // Up at its record and down at the next, nothing between.
    QCOMPARE(redColumns(image, area, plot->yOfVolts(2.5)), (QList<int>{spikeX, nextX}));
    // Panning by keys moves by a tenth of the span; Esc shows all, as on the recorders.
    const qint64 from = browser.view().fromMs();
    QTest::keyClick(browser.plot(), Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(browser.view().fromMs(), from + std::llround(browser.view().spanMs() * 0.1));
    QTest::keyClick(browser.plot(), Qt::Key_Escape);
    QCOMPARE(browser.view().fromMs(), Start);
}

void RecordingBrowserTest::damagedIndexIsRebuiltWithItsReason() {
    const QString path = m_dir.filePath(QStringLiteral("beschaedigt.csv"));
    QVERIFY(QFile::copy(m_path, path));
    {
        RecordingBrowser first;
        first.open(path);
        QTRY_VERIFY_WITH_TIMEOUT(first.view().ready(), 30000);
    }
    QFile index(recording::indexPathBeside(path));
    QVERIFY(index.open(QIODevice::ReadWrite));
    QVERIFY(index.seek(index.size() - 50));
    QCOMPARE(index.write("\x55\x55", 2), 2);
    index.close();
    RecordingBrowser browser;
    browser.show();
    browser.open(path);
    QVERIFY(browser.building());
    QVERIFY2(browser.statusText().contains(QStringLiteral("ist beschädigt")),
             qPrintable(browser.statusText()));
    QTRY_VERIFY_WITH_TIMEOUT(browser.view().ready(), 30000);
    QVERIFY(browser.statusText().contains(QStringLiteral("ist beschädigt")));
    QVERIFY(browser.statusText().contains(QStringLiteral("86400 Datensätze")));
    RecordingBrowser again;
    again.open(path);
    QVERIFY(again.view().ready());
    QVERIFY(!again.statusText().contains(QStringLiteral("beschädigt")));
}

void RecordingBrowserTest::cancelledBuildLeavesNoIndex() {
    const QString path = m_dir.filePath(QStringLiteral("abbruch.csv"));
    QVERIFY(QFile::copy(m_path, path));
    RecordingBrowser browser;
    browser.show();
    browser.open(path);
    QVERIFY(browser.building());
    QPushButton* cancel = nullptr;
    for (QPushButton* button : browser.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Abbrechen"))
            cancel = button;
    QVERIFY(cancel && cancel->isVisible());
    cancel->click();
    QVERIFY(!browser.building());
    QVERIFY(!cancel->isVisible());
    QCoreApplication::processEvents(); // a slice still queued would run now
    QVERIFY(!browser.view().ready());
    QVERIFY(!QFile::exists(recording::indexPathBeside(path)));
    QVERIFY(!QFile::exists(recording::indexPathInCache(path)));
    QVERIFY(browser.statusText().contains(QStringLiteral("abgebrochen")));
}

void RecordingBrowserTest::typedTimes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("ms");
    const qint64 noon = Start + 12 * 3600000LL;
    QTest::newRow("date and time") << "2026-01-01 12:00:00.250" << noon + 250;
    QTest::newRow("ISO with Z") << "2026-01-01T12:00:00.250Z" << noon + 250;
    QTest::newRow("German date") << "01.01.2026 12:00" << noon;
    QTest::newRow("time of the day shown") << " 12:00:01 " << noon + 1000;
    QTest::newRow("no time") << "mittags" << qint64(-1);
    QTest::newRow("no such hour") << "2026-01-01 25:00:00" << qint64(-1);
}

void RecordingBrowserTest::typedTimes() {
    QFETCH(QString, text);
    QFETCH(qint64, ms);
    const auto at = RecordingBrowser::parseUtcTime(text, Start + 3600000);
    QCOMPARE(at.value_or(-1), ms);
}

void RecordingBrowserTest::ctrlOAndViewOptionOpenARecording() {
    const settings::CommandLine line =
        settings::parseCommandLine({QStringLiteral("wavelo"), QStringLiteral("--view"), m_path});
    QCOMPARE(int(line.action), int(settings::CommandLine::Action::Run));
    QCOMPARE(line.viewFile, m_path);
    const settings::CommandLine missing = settings::parseCommandLine(
        {QStringLiteral("wavelo"), QStringLiteral("--view"), m_dir.filePath("fehlt.csv")});
    QCOMPARE(int(missing.action), int(settings::CommandLine::Action::Error));
    QVERIFY(missing.error.contains(QStringLiteral("gibt es nicht")));

    FormFixture f;
    f->show();
    RecordingBrowser* viewed = f->viewRecording(line.viewFile);
    QTRY_VERIFY_WITH_TIMEOUT(viewed->view().ready(), 30000);
    QCOMPARE(viewed->view().path(), m_path);
    QVERIFY(viewed->isVisible());

    // Ctrl+O from a recorder's page asks for the file and opens it.
    QString asked;
    f.fileDialogs().open = [&](QWidget*, const QString& caption, const QString&) {
        asked = caption;
        return m_path;
    };
    f.showPage(WindowDriver::Page::Bit);
    f->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.form()));
    QTest::keyClick(&f.form(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(asked, QStringLiteral("Aufzeichnung ansehen"));
    QTRY_COMPARE(f->findChildren<RecordingBrowser*>().size(), 2);
    QVERIFY(f.boxes.isEmpty());
}

// Gestures, one after another: "sF:T" shows the rows F to T, "cS" clicks at share S of the
// plot's width, H E L R T press Home, End, ←, →, Tab.
void RecordingBrowserTest::readOutEqualsAPassOverTheRows_data() {
    QTest::addColumn<QString>("gestures");
    QTest::newRow("within a block") << "s5200:5300 c0.2 c0.8";
    QTest::newRow("across blocks") << "c0.05 c0.4";
    QTest::newRow("across the pause") << "c0.3 c0.7";
    QTest::newRow("B before A") << "c0.6 c0.15";
    QTest::newRow("the very ends") << "H T E";
    QTest::newRow("keys step from the ends") << "H R R T E L";
    QTest::newRow("keys step over the pause") << "s29995:30000 c0.95 T L L L T E";
    QTest::newRow("one cursor: the span in view") << "s100:9000 c0.5";
    QTest::newRow("one record") << "s100:110 c0.5 c0.52";
}

void RecordingBrowserTest::readOutEqualsAPassOverTheRows() {
    QFETCH(QString, gestures);
    RecordingBrowser browser;
    openAndWait(browser, m_richPath);
    RecordingPlot* plot = browser.plot();
    plot->setFocus();
    // What the gestures should do, by the rule the recorders follow: a click puts the focused
    // cursor, and after A the next click sets B; the keys move the focused one by a record.
    std::array<std::optional<int>, 2> expected;
    int focus = 0;
    const auto rowOf = [this](const recording::RecordedFrame& f) {
        for (size_t i = 0; i < m_rich.size(); ++i)
            if (m_rich[i].frame == f)
                return int(i);
        return -1;
    };
    for (const QString& g : gestures.split(u' ')) {
        const QChar kind = g.front();
        if (kind == u's') {
            const QStringList rows = g.mid(1).split(u':');
            browser.view().setSpan(richStamp(rows[0].toInt()), richStamp(rows[1].toInt()));
            plot->redraw();
        } else if (kind == u'c') {
            const QPoint at = plotPoint(plot, g.mid(1).toDouble());
            const qint64 time = browser.view().timeAt(at.x() - plot->plotRect().left() + 0.5);
            QTest::mouseClick(plot, Qt::LeftButton, {}, at);
            expected[size_t(focus)] = rowOf(nearestRow(m_rich, time));
            if (focus == 0 && !expected[1])
                focus = 1;
        } else if (kind == u'T') {
            QTest::keyClick(plot, Qt::Key_Tab);
            focus = 1 - focus;
        } else {
            const int last = RichRows - 1;
            const std::optional<int> now = expected[size_t(focus)];
            switch (kind.unicode()) {
            case u'H':
                QTest::keyClick(plot, Qt::Key_Home);
                expected[size_t(focus)] = 0;
                break;
            case u'E':
                QTest::keyClick(plot, Qt::Key_End);
                expected[size_t(focus)] = last;
                break;
            case u'L':
                QTest::keyClick(plot, Qt::Key_Left);
                expected[size_t(focus)] = std::max(0, now.value() - 1);
                break;
            case u'R':
                QTest::keyClick(plot, Qt::Key_Right);
                expected[size_t(focus)] = std::min(last, now.value() + 1);
                break;
            default:
                QFAIL(qPrintable(g));
            }
        }
    }
    QCOMPARE(plot->focusedCursor(), focus);
    // A cursor the keys moved is brought into view.
    if (QStringLiteral("HELR").contains(gestures.back()))
        QVERIFY(plot->cursorX(focus));
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(bool(plot->cursor(i)), bool(expected[size_t(i)]));
        if (expected[size_t(i)])
            QCOMPARE(*plot->cursor(i), m_rich[size_t(*expected[size_t(i)])].frame);
    }
    const auto [from, to] = browser.chosenSpan();
    if (expected[0] && expected[1]) {
        QCOMPARE(from, std::min(plot->cursor(0)->TimeStampMs, plot->cursor(1)->TimeStampMs));
        QCOMPARE(to, std::max(plot->cursor(0)->TimeStampMs, plot->cursor(1)->TimeStampMs));
    } else {
        QCOMPARE(from, browser.view().fromMs());
        QCOMPARE(to, browser.view().toMs() - 1);
    }
    const Pass pass = passOver(m_rich, from, to);
    QVERIFY(pass.sums.count > 0);
    // The figures themselves.
    const auto statistics = browser.view().statistics(from, to);
    QVERIFY(statistics);
    QCOMPARE(statistics->count, pass.sums.count);
    QCOMPARE(statistics->sums.edges, pass.sums.edges);
    QCOMPARE(statistics->sums.high, pass.sums.high);
    const auto near = [](double x, double y) {
        return std::abs(x - y) <= 1e-9 * std::max(1.0, std::abs(y));
    };
    QVERIFY(near(statistics->a.mean, pass.meanA / device::CountsPerVolt));
    QVERIFY(near(statistics->a.rms, pass.rmsA / device::CountsPerVolt));
    QVERIFY(near(statistics->a.standardDeviation, pass.deviationA / device::CountsPerVolt));
    // And the read-out, in volts and in counts, as it shows them.
    const std::optional<recording::RecordedFrame> a =
        expected[0] ? std::optional(m_rich[size_t(*expected[0])].frame) : std::nullopt;
    const std::optional<recording::RecordedFrame> b =
        expected[1] ? std::optional(m_rich[size_t(*expected[1])].frame) : std::nullopt;
    for (const bool counts : {false, true}) {
        const Measurements shown = browser.measurements(counts);
        const Measurements passed = recordingMeasurements(
            a, b, recording::SpanStatistics::of(pass.sums), shown.span, counts, QLocale());
        QCOMPARE(shown.cursors.rows, passed.cursors.rows);
        QCOMPARE(shown.statistics.rows, passed.statistics.rows);
        QCOMPARE(shown.inputs.rows, passed.inputs.rows);
        QCOMPARE(shown.statistics.rows[1][1], QString::number(pass.sums.count));
        // Read back from the texts: A's minimum, mean and deviation, B's maximum.
        const double unit = counts ? 1.0 : 1.0 / device::CountsPerVolt;
        const auto cell = [&](int row, int column) {
            return QLocale().toDouble(shown.statistics.rows[size_t(row)][column]);
        };
        QVERIFY(std::abs(cell(1, 2) - pass.sums.a.min * unit) < 0.0005);
        QVERIFY(std::abs(cell(1, 4) - pass.meanA * unit) <= 0.0005 * std::max(1.0, cell(1, 4)));
        QVERIFY(std::abs(cell(1, 7) - pass.deviationA * unit) <=
                0.0005 * std::max(1.0, cell(1, 7)));
        QVERIFY(std::abs(cell(2, 3) - pass.sums.b.max * unit) < 0.0005);
        for (int input = 0; input < 8; ++input) {
            const QStringList& row = shown.inputs.rows[size_t(input) + 1];
            QCOMPARE(row[2], QString::number(pass.sums.edges[size_t(input)]));
            QVERIFY(std::abs(QLocale().toDouble(row[3]) -
                             100.0 * double(pass.sums.high[size_t(input)]) /
                                 double(pass.sums.count)) < 0.05 + 1e-9);
        }
    }
    if (a && b) {
        const Measurements shown = browser.measurements(false);
        QCOMPARE(shown.cursors.rows[1][3], QString::number(b->TimeStampMs - a->TimeStampMs));
        QCOMPARE(shown.cursors.rows[5][0], QStringLiteral("A in V"));
        QVERIFY(std::abs(QLocale().toDouble(shown.cursors.rows[5][1]) -
                         a->CountA / device::CountsPerVolt) < 0.0005);
        QCOMPARE(shown.cursors.rows[9][2], QString::number(b->CountB));
        // The slope in the unit its row names.
        const qint64 dt = b->TimeStampMs - a->TimeStampMs;
        const QString& slopeName = shown.cursors.rows[7][0];
        const QString prefix = slopeName.mid(slopeName.indexOf(QStringLiteral(" in ")) + 4)
                                   .chopped(QStringLiteral("V/s").size());
        const QStringList prefixes{"", "m", "µ", "n", "p"};
        QVERIFY2(prefixes.contains(prefix), qPrintable(slopeName));
        if (dt != 0) {
            const double slope = QLocale().toDouble(shown.cursors.rows[7][3]) *
                                 std::pow(1000.0, -double(prefixes.indexOf(prefix)));
            const double expected = (b->CountA - a->CountA) / device::CountsPerVolt * 1000.0 / dt;
            QVERIFY2(std::abs(slope - expected) <= 0.005 * std::abs(expected),
                     qPrintable(shown.cursors.rows[7][3]));
        } else {
            QCOMPARE(shown.cursors.rows[7][3], NoValue);
        }
    }
    QVERIFY(browser.measurements(false).span.contains(utcStampText(from, QLocale())));
    QVERIFY(browser.measurementsText().contains(QStringLiteral("Statistik über ")));
}

void RecordingBrowserTest::cursorsKeepTheirRecords() {
    RecordingBrowser browser;
    openAndWait(browser, m_richPath);
    RecordingPlot* plot = browser.plot();
    QTest::mouseClick(plot, Qt::LeftButton, {}, plotPoint(plot, 0.25));
    QTest::mouseClick(plot, Qt::LeftButton, {}, plotPoint(plot, 0.3));
    const recording::RecordedFrame a = plot->cursor(0).value();
    const recording::RecordedFrame b = plot->cursor(1).value();
    const QRect area = plot->plotRect();
    const auto standsAt = [&](int cursor) {
        const qint64 at = plot->cursor(cursor)->TimeStampMs;
        return area.left() + int(std::floor(browser.view().columnOf(at)));
    };
    // Zoomed by the wheel about A, down to where single records stand apart, and back out.
    for (int notches : {3, 6, 10, 4, -8}) {
        const QPoint at(plot->cursorX(0).value(), area.center().y());
        QWheelEvent wheel(at, plot->mapToGlobal(at), {}, {0, 120 * notches}, Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(plot, &wheel);
        QCOMPARE(*plot->cursor(0), a);
        QCOMPARE(*plot->cursor(1), b);
        QCOMPARE(plot->cursorX(0).value(), standsAt(0));
        if (plot->cursorX(1))
            QCOMPARE(*plot->cursorX(1), standsAt(1));
    }
    // Zoomed by the keys about A, which Tab gave the keys: far enough in, B is out of view,
    // still set, not drawn, still counted.
    QCOMPARE(plot->focusedCursor(), 1);
    QTest::keyClick(plot, Qt::Key_Tab);
    QCOMPARE(plot->focusedCursor(), 0);
    while (browser.view().spanMs() > 200)
        QTest::keyClick(plot, Qt::Key_Plus);
    QVERIFY(browser.view().showsRecords());
    QCOMPARE(*plot->cursor(1), b);
    QVERIFY(!plot->cursorX(1));
    QCOMPARE(plot->cursorX(0).value(), standsAt(0));
    QCOMPARE(browser.chosenSpan(), std::pair(a.TimeStampMs, b.TimeStampMs));
    // Panned by the keys and by a drag, the records stay.
    QTest::keyClick(plot, Qt::Key_Right, Qt::ShiftModifier);
    const QPoint from = plotPoint(plot, 0.5);
    QTest::mousePress(plot, Qt::LeftButton, {}, from);
    QTest::mouseMove(plot, from + QPoint(40, 0));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, from + QPoint(40, 0));
    QCOMPARE(*plot->cursor(0), a);
    QCOMPARE(*plot->cursor(1), b);
    // A cursor's line is taken by a drag: it stands on the record nearest to where it is let go.
    QTest::keyClick(plot, Qt::Key_Escape);
    const QPoint line(plot->cursorX(1).value(), area.center().y());
    const QPoint to = plotPoint(plot, 0.6);
    const qint64 time = browser.view().timeAt(to.x() - area.left() + 0.5);
    QTest::mousePress(plot, Qt::LeftButton, {}, line);
    QTest::mouseMove(plot, to);
    QTest::mouseRelease(plot, Qt::LeftButton, {}, to);
    QCOMPARE(*plot->cursor(1), nearestRow(m_rich, time));
    QCOMPARE(*plot->cursor(0), a);
    // The menu's "Cursors entfernen".
    plot->removeCursors();
    QVERIFY(!plot->cursor(0) && !plot->cursor(1));
}

void RecordingBrowserTest::savedRowsAreExactlyTheSpan_data() {
    QTest::addColumn<bool>("cursors");
    QTest::newRow("between the cursors") << true;
    QTest::newRow("the span in view") << false;
}

void RecordingBrowserTest::savedRowsAreExactlyTheSpan() {
    QFETCH(bool, cursors);
    RecordingBrowser browser;
    FileDialogs dialogs;
    const QString target = m_dir.filePath(cursors ? "zwischen.csv" : "sichtbar.csv");
    QString suggested;
    dialogs.save = [&](QWidget*, const QString&, const QString& name, const QString&) {
        suggested = name;
        return target;
    };
    browser.setFileDialogs(&dialogs);
    openAndWait(browser, m_richPath);
    RecordingPlot* plot = browser.plot();
    // Across the pause, cut inside blocks at both ends.
    browser.view().setSpan(richStamp(25123), richStamp(36789) + 3);
    plot->redraw();
    if (cursors) {
        QTest::mouseClick(plot, Qt::LeftButton, {}, plotPoint(plot, 0.7));
        QTest::mouseClick(plot, Qt::LeftButton, {}, plotPoint(plot, 0.1));
    }
    const auto [from, to] = browser.chosenSpan();
    const Pass pass = passOver(m_rich, from, to);
    QVERIFY(pass.sums.count > 1000);
    QSignalSpy finished(&browser, &RecordingBrowser::saveFinished);
    browser.findChild<QPushButton*>("saveRowsButton")->click();
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(suggested,
             m_dir.filePath(QStringLiteral("pruefung_%1.csv")
                                .arg(QDateTime::fromMSecsSinceEpoch(from, QTimeZone::utc())
                                         .toString("yyyy-MM-dd_HH-mm-ss"))));
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    QCOMPARE(bytes, QByteArray(recording::recordingBom.data(), recording::recordingBom.size()) +
                        recording::recordingHeader() + "\r\n" + pass.lines);
    QVERIFY(browser.statusText().contains(QString::number(pass.sums.count)));
    // It is a recording: a replay plays each row.
    recording::ReplayReader replay(target);
    QCOMPARE(int(replay.kind()), int(recording::ReplayReader::Kind::Recording));
    quint64 frames = 0;
    recording::ReplayPiece piece;
    while (replay.next(piece))
        frames += quint64(piece.frames);
    QCOMPARE(frames, pass.sums.count);
    QCOMPARE(replay.brokenRows(), 0);
    // The recording itself, or its index, is never replaced by a piece of it.
    QFile source(m_richPath);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray before = source.readAll();
    source.close();
    for (const QString& own : {m_richPath, recording::indexPathBeside(m_richPath)}) {
        QVERIFY(!browser.saveRows(own));
        QVERIFY(!browser.savePicture(own));
        QVERIFY(browser.statusText().contains(QStringLiteral("nicht überschrieben")));
    }
    QVERIFY(source.open(QIODevice::ReadOnly));
    QCOMPARE(source.readAll(), before);
    QVERIFY(browser.view().statistics(from, to));
}

void RecordingBrowserTest::savedPictureShowsCursorsAndMarkers() {
    RecordingBrowser browser;
    FileDialogs dialogs;
    const QString target = m_dir.filePath(QStringLiteral("bild.png"));
    dialogs.save = [&](QWidget*, const QString&, const QString&, const QString&) {
        return target;
    };
    browser.setFileDialogs(&dialogs);
    openAndWait(browser, m_richPath);
    RecordingPlot* plot = browser.plot();
    QTest::mouseClick(plot, Qt::LeftButton, {}, plotPoint(plot, 0.2));
    QTest::mouseClick(plot, Qt::LeftButton, {}, plotPoint(plot, 0.8));
    const QPoint hover = plotPoint(plot, 0.5);
    QTest::mouseMove(plot, hover);
    browser.findChild<QPushButton*>("savePictureButton")->click();
    const QImage picture(target);
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), plot->size() * plot->devicePixelRatio());
    const QImage image = plot->image();
    const int y = plot->plotRect().center().y();
    for (int i = 0; i < 2; ++i) {
        const int x = plot->cursorX(i).value();
        const QRgb colour = ChartInspector::cursorPen(i, false).color().rgb();
        QCOMPARE(picture.pixel(x, y), colour);
        // Over the image, not in it.
        QVERIFY(image.pixel(x, y) != colour);
    }
    // The hover stays on the screen.
    QCOMPARE(picture.pixel(hover.x(), y), image.pixel(hover.x(), y));
    // The journal's marks show as ticks below the time axis.
    const std::vector<recording::MarkerGroup> groups = plot->markerGroups();
    QVERIFY(!groups.empty());
    for (const recording::MarkerGroup& group : groups) {
        const QPoint tick(plot->xOfMarker(group), plot->plotRect().bottom() + 6);
        QCOMPARE(picture.pixel(tick), QColor(230, 120, 0).rgb());
        QVERIFY(image.pixel(tick) != picture.pixel(tick));
    }
}

void RecordingBrowserTest::boxZoomsToItsSpan() {
    RecordingBrowser browser;
    openAndWait(browser, m_richPath);
    RecordingPlot* plot = browser.plot();
    const QRect area = plot->plotRect();
    const QPoint from = plotPoint(plot, 0.6);
    const QPoint to = plotPoint(plot, 0.25) + QPoint(0, 60);
    const qint64 spanFrom = browser.view().timeAt(to.x() - area.left());
    const qint64 spanTo = browser.view().timeAt(from.x() - area.left() + 1);
    const QPoint inside((from.x() + to.x()) / 2, area.top() + 3);
    QTest::mousePress(plot, Qt::LeftButton, Qt::ShiftModifier, from);
    QTest::mouseMove(plot, to);
    // The box is painted over the picture while it is drawn, and the span waits for the release.
    QCOMPARE(browser.view().fromMs(), richStamp(0));
    QVERIFY(plot->savedPicture().pixel(inside) != plot->image().pixel(inside));
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::ShiftModifier, to);
    QCOMPARE(browser.view().fromMs(), spanFrom);
    QCOMPARE(browser.view().toMs(), spanTo);
    QCOMPARE(plot->savedPicture().pixel(inside), plot->image().pixel(inside));
    // A box too narrow to mean a span changes nothing; a drag without Shift pans.
    QTest::mousePress(plot, Qt::LeftButton, Qt::ShiftModifier, from);
    QTest::mouseMove(plot, from + QPoint(1, 30));
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::ShiftModifier, from + QPoint(1, 30));
    QCOMPARE(browser.view().fromMs(), spanFrom);
    QTest::mousePress(plot, Qt::LeftButton, {}, from);
    QTest::mouseMove(plot, from + QPoint(-50, 0));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, from + QPoint(-50, 0));
    QVERIFY(browser.view().fromMs() > spanFrom);
    QCOMPARE(browser.view().spanMs(), spanTo - spanFrom);
    QVERIFY(!plot->cursor(0));
}

void RecordingBrowserTest::voltageAxisFollowsTheData() {
    // A between 1 V and 2 V but for its first 10 s at B's 1.49 V.
    const QString path = m_dir.filePath(QStringLiteral("schmal.csv"));
    writeRecording(path, 3000, [](int i) {
        return device::DeviceSample{
            Start + qint64(i) * 10, i < 1000 ? 76 : 51 + (i * 7) % 52, 76, 0, 0, 0};
    });
    RecordingBrowser browser;
    openAndWait(browser, path);
    RecordingPlot* plot = browser.plot();
    const QRect area = plot->plotRect();
    const int analog = int(area.height() * RecordingPlot::AnalogShare);
    // How many pixel rows A's red spans.
    const auto redRows = [&] {
        const QImage image = plot->image();
        int top = INT_MAX;
        int bottom = -1;
        for (int y = area.top(); y < area.top() + analog; ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixel(x, y) == Red) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    break;
                }
        return bottom - top;
    };
    const std::array<int, 2> lanes{plot->laneLow(7), plot->laneHigh(0)};
    QCOMPARE(plot->voltsLow(), 0.0);
    QCOMPARE(plot->voltsHigh(), 5.0);
    QVERIFY(redRows() <= analog / 5 + 1);
    auto* box = browser.findChild<QComboBox*>("yAxisBox");
    QCOMPARE(box->currentText(), QStringLiteral("fest 0–5 V"));
    box->setCurrentIndex(1);
    QCOMPARE(box->currentText(), QStringLiteral("folgt den Daten"));
    QCOMPARE(plot->voltsLow(), 1.0 - 0.05);
    QCOMPARE(plot->voltsHigh(), 2.0 + 0.05);
    QVERIFY(redRows() >= analog * 8 / 10);
    // Zoomed to where A and B stand still, the axis keeps a height about them.
    browser.view().setSpan(Start + 1000, Start + 2000);
    plot->redraw();
    QCOMPARE(plot->voltsLow(), 76 / device::CountsPerVolt - 0.1);
    QCOMPARE(plot->voltsHigh(), 76 / device::CountsPerVolt + 0.1);
    // The lanes stay where they were.
    QCOMPARE((std::array{plot->laneLow(7), plot->laneHigh(0)}), lanes);
    box->setCurrentIndex(0);
    QCOMPARE(plot->voltsLow(), 0.0);
    QCOMPARE(plot->voltsHigh(), 5.0);
}

void RecordingBrowserTest::journalEventsAreMarkers() {
    RecordingBrowser browser;
    openAndWait(browser, m_richPath);
    RecordingPlot* plot = browser.plot();
    // The broken line is skipped and told; the alarm and its mark a record apart are one.
    QVERIFY2(browser.statusText().contains(QStringLiteral("1 nicht lesbare Zeile")),
             qPrintable(browser.statusText()));
    QCOMPARE(plot->markers().size(), size_t(3));
    std::vector<recording::MarkerGroup> groups = plot->markerGroups();
    QCOMPARE(groups.size(), size_t(2));
    const QRect area = plot->plotRect();
    QCOMPARE(plot->xOfMarker(groups[0]),
             area.left() + int(std::floor(browser.view().columnOf(richStamp(12000)))));
    QCOMPARE(groups[0].texts, (QStringList{"Alarm: Spitze", "Markierung: Spitze"}));
    QCOMPARE(plot->xOfMarker(groups[1]),
             area.left() + int(std::floor(browser.view().columnOf(richStamp(45000)))));
    QCOMPARE(groups[1].texts, QStringList{"Verbindung verloren: vom Gerät geschlossen"});
    // The pointer beside a mark shows its texts.
    QCOMPARE(plot->markerTextsAt(plot->xOfMarker(groups[1]) + 2), groups[1].texts);
    QVERIFY(plot->markerTextsAt(plot->xOfMarker(groups[1]) + 30).isEmpty());
    // Zoomed in, the two stand apart; out of the span, none is shown.
    browser.view().setSpan(richStamp(11999), richStamp(12002));
    plot->redraw();
    groups = plot->markerGroups();
    QCOMPARE(groups.size(), size_t(2));
    QCOMPARE(groups[0].texts, QStringList{"Alarm: Spitze"});
    browser.view().setSpan(richStamp(100), richStamp(200));
    QVERIFY(plot->markerGroups().empty());
}

void RecordingBrowserTest::menuAndAcceleratorsOfTheWindow() {
    RecordingBrowser browser;
    openAndWait(browser, m_richPath);
    RecordingPlot* plot = browser.plot();
    // The menu's entries put the cursors where it was opened, as on the recorders' charts.
    auto* menu = browser.findChild<QMenu*>("plotMenu");
    const QPoint at = plotPoint(plot, 0.4);
    emit plot->customContextMenuRequested(at);
    QTRY_VERIFY(menu->isVisible());
    QStringList entries;
    QAction* cursorB = nullptr;
    for (QAction* action : menu->actions()) {
        entries.append(action->text());
        if (action->text() == QStringLiteral("Cursor B hier"))
            cursorB = action;
    }
    QCOMPARE(entries, (QStringList{"Cursor A hier", "Cursor B hier", "Cursors entfernen", "",
                                   "Messwerte kopieren", "Sichtbaren Bereich als CSV…",
                                   "Als Bild speichern…"}));
    menu->hide();
    cursorB->trigger();
    QVERIFY(!plot->cursor(0));
    QCOMPARE(*plot->cursor(1),
             nearestRow(m_rich, browser.view().timeAt(at.x() - plot->plotRect().left() + 0.5)));
    QCOMPARE(plot->focusedCursor(), 1);
    // Each accelerator of the window leads to one control.
    QStringList keys;
    for (const QWidget* w : browser.findChildren<QWidget*>()) {
        QString text;
        if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            text = button->text();
        else if (const auto* label = qobject_cast<const QLabel*>(w); label && label->buddy())
            text = label->text();
        const qsizetype amp = text.indexOf(u'&');
        if (amp >= 0 && amp + 1 < text.size())
            keys.append(text.mid(amp + 1, 1).toLower());
    }
    QCOMPARE(keys.size(), 8);
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
}

WAVELO_TEST_MAIN(RecordingBrowserTest)
#include "tst_recordingbrowser.moc"

// A recording whose rows cannot all be read within a frame: a zoom returns at once with the
// last image on screen, and the worker's picture that follows is the one the window draws
// itself; a cursor set meanwhile stands on a stored record.
void RecordingBrowserTest::longRecordingIsDrawnByTheWorker() {
    const QString path = m_dir.filePath(QStringLiteral("lang.csv"));
    const int rows = int(RecordingPlot::WorkerRows) + 50000;
    writeRecording(path, rows, [](int i) {
        return device::DeviceSample{Start + i, (i / 7) % 256, (i * 13) % 256, 0, 0, (i / 100) % 2};
    });
    RecordingBrowser browser;
    openAndWait(browser, path);
    RecordingPlot* plot = browser.plot();
    QTRY_VERIFY_WITH_TIMEOUT(!plot->pending(), 30000);
    // Columns of a few records each: every block in view is read.
    browser.view().setSpan(Start + 100000, Start + 100000 + 3 * plot->plotRect().width());
    plot->requestRedraw();
    QVERIFY(plot->pending());
    QTRY_VERIFY_WITH_TIMEOUT(!plot->pending(), 30000);
    const QImage fromWorker = plot->image();
    QVERIFY(plot->redraw());
    QCOMPARE(fromWorker, plot->image());

    // Many questions at once, as a fast wheel asks them: the last is what stays on screen.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(plot, Qt::Key_Minus);
    QTRY_VERIFY_WITH_TIMEOUT(!plot->pending(), 30000);
    const QImage settled = plot->image();
    QVERIFY(plot->redraw());
    QCOMPARE(settled, plot->image());
}
