// Reading the recorded curves in the window: pause, cursors on stored records, the read-out and
// statistics, zoom, the keys and the bad inputs around them.
#include "device/devicesession.h"
#include "formfixture.h"
#include "recording/recordingwriter.h"
#include "sim_frame.h"
#include "testmain.h"
#include "traces/bittrace.h"
#include "traces/timetrace.h"
#include "traces/xytrace.h"
#include "ui/bitchartview.h"
#include "ui/measurements.h"
#include "ui/measurementswindow.h"
#include "ui/sweptinspector.h"
#include "ui/tychartview.h"
#include "ui/xychartview.h"
#include "ui/xyinspector.h"
#include "widgets/chartwidget.h"
#include "workbench/recordingsession.h"
#include "workbench/workbench.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QTableWidget>
#include <QtTest>

using namespace wavelo::device;
using namespace wavelo::traces;
using namespace wavelo::ui;
using namespace wavelo::widgets;
using Page = WindowDriver::Page;

namespace {

constexpr qint64 T0 = 1'765'000'000'000;

DeviceSample sampleAt(qint64 ms, qint32 a, qint32 b, qint32 inputs = 0) {
    return DeviceSample{ms, a, b, a, b, inputs};
}

// Ten TY records 137 ms apart on the 30 s time base: A = 5, 15 .. 95, B = 200 .. 191; stopped.
void recordTen(FormFixture& f) {
    TimeTrace* ty = f.ty();
    ty->start(5);
    for (int k = 0; k < 10; ++k)
        ty->take(sampleAt(T0 + 137 * k, 10 * k + 5, 200 - k));
    ty->stop();
    f.showPage(Page::Time);
}

// The cell of a measurements table in the row that starts with `name`.
QString cell(const MeasurementTable& table, const QString& name, int column) {
    for (const QStringList& row : table.rows)
        if (!row.isEmpty() && row.front() == name)
            return column < row.size() ? row.at(column) : QString();
    return QStringLiteral("<no row %1>").arg(name);
}

QPoint chartPoint(ChartWidget* chart, double seconds, double volts = 2.5) {
    return {chart->pixelX(seconds), chart->pixelY(volts)};
}

void key(ChartWidget* chart, Qt::Key k) {
    QTest::keyClick(chart, k);
}

// The pointer over the chart with no button held.
void hover(ChartWidget* chart, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(chart, &move);
}

void turnWheel(ChartWidget* chart, QPoint at, int notches = 1) {
    for (int i = 0; i < notches; ++i) {
        QWheelEvent wheel(at, chart->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(chart, &wheel);
    }
}

} // namespace

Q_DECLARE_METATYPE(Page)

class InspectorTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void cursorStandsOnAStoredRecord();
    void keysMoveZoomAndPause();
    void statisticsOverTheSpanBetweenTheCursors();
    void pauseLosesNoFrameAcrossAContinuousRestart();
    void copiesTakeThePausedPicture_data();
    void copiesTakeThePausedPicture();
    void cursorsWaitForARestartedSweep();
    void pauseTakesTheWaitingNoteOffTheScreen();
    void picturesUnchangedByCursorsAndOverlay();
    void zoomedAxisAndVisibleRows();
    void bitCursorsCountEdges();
    void xyCursorOnTheNearestPoint();
    void badInputs();
    void figuresKeepTheirDigits_data();
    void figuresKeepTheirDigits();
    void bitShareKeepsItsDigits();
    void measurementsWindowFollowsAndKeepsItsPlace();
};

void InspectorTest::cursorStandsOnAStoredRecord() {
    FormFixture f;
    f->show();
    recordTen(f);
    ChartWidget* chart = f.chart(Page::Time);
    SweptInspector* inspector = f.sweptInspector(Page::Time);
    // A click a little right of record 3, nearer to it than to 4, takes record 3.
    QTest::mouseClick(chart, Qt::LeftButton, {}, chartPoint(chart, (3 * 137 + 50) / 1000.0));
    QCOMPARE(inspector->cursorRecord(0), std::optional<int>(3));
    const Measurements m = inspector->measurements(false);
    QCOMPARE(cell(m.cursors, "Datensatz", 1), QStringLiteral("4"));
    QCOMPARE(cell(m.cursors, "Zeitstempel in ms", 1), QString::number(T0 + 411));
    QCOMPARE(cell(m.cursors, "Datum und Zeit (UTC)", 1), utcStampText(T0 + 411, QLocale()));
    QCOMPARE(cell(m.cursors, "t in s", 1), QStringLiteral("0,411"));
    // The stored counts, never a value read from pixels: 35 / 51 V.
    QCOMPARE(cell(m.cursors, "A in V", 1), QStringLiteral("0,686"));
    QCOMPARE(cell(m.cursors, "A Zählwert", 1), QStringLiteral("35"));
    QCOMPARE(cell(m.cursors, "B Zählwert", 1), QStringLiteral("197"));
    // The second click sets B; the two differ by records 3 and 8.
    QTest::mouseClick(chart, Qt::LeftButton, {}, chartPoint(chart, 8 * 0.137));
    QCOMPARE(inspector->cursorRecord(1), std::optional<int>(8));
    const Measurements d = inspector->measurements(false);
    QCOMPARE(cell(d.cursors, "t in s", 3), QStringLiteral("0,685"));
    QCOMPARE(cell(d.cursors, "1/Δt in Hz", 3), QStringLiteral("1,460"));
    // ΔU = 50 / 51 V; slope = 0.98039 V / 0.685 s.
    QCOMPARE(cell(d.cursors, "A in V", 3), QStringLiteral("0,980"));
    QCOMPARE(cell(d.cursors, "A Steigung in V/s", 3), QStringLiteral("1,431"));
    QCOMPARE(cell(d.cursors, "B Zählwert", 3), QStringLiteral("-5"));
    // Dragging a cursor's line moves that cursor to the record under the pointer.
    const int ax = chart->pixelX(3 * 0.137);
    QTest::mousePress(chart, Qt::LeftButton, {}, QPoint(ax, chart->pixelY(1)));
    QTest::mouseMove(chart, chartPoint(chart, 1 * 0.137, 1));
    QTest::mouseRelease(chart, Qt::LeftButton, {}, chartPoint(chart, 1 * 0.137, 1));
    QCOMPARE(inspector->cursorRecord(0), std::optional<int>(1));
    QCOMPARE(inspector->cursorRecord(1), std::optional<int>(8));
    QCOMPARE(f.boxes, QStringList());
}

void InspectorTest::keysMoveZoomAndPause() {
    FormFixture f;
    f->show();
    recordTen(f);
    ChartWidget* chart = f.chart(Page::Time);
    SweptInspector* inspector = f.sweptInspector(Page::Time);
    QApplication::setActiveWindow(&f.form());
    chart->setFocus();
    QVERIFY(chart->hasFocus());
    // Home and End put the focused cursor (A) on the first and last record, arrows step by one.
    key(chart, Qt::Key_Home);
    QCOMPARE(inspector->cursorRecord(0), std::optional<int>(0));
    key(chart, Qt::Key_Right);
    key(chart, Qt::Key_Right);
    QCOMPARE(inspector->cursorRecord(0), std::optional<int>(2));
    key(chart, Qt::Key_Left);
    QCOMPARE(inspector->cursorRecord(0), std::optional<int>(1));
    key(chart, Qt::Key_Left);
    key(chart, Qt::Key_Left);
    QCOMPARE(inspector->cursorRecord(0), std::optional<int>(0));
    // Tab takes the other cursor and keeps the focus on the chart.
    key(chart, Qt::Key_Tab);
    QVERIFY(chart->hasFocus());
    key(chart, Qt::Key_End);
    QCOMPARE(inspector->cursorRecord(1), std::optional<int>(9));
    QCOMPARE(inspector->cursorRecord(0), std::optional<int>(0));
    // + zooms about the focused cursor, - out again, Esc shows the whole view.
    key(chart, Qt::Key_Plus);
    QVERIFY(inspector->timeWindow());
    const double span = inspector->timeWindow()->span();
    QVERIFY(span < 30.0);
    QVERIFY(inspector->timeWindow()->contains(9 * 0.137));
    key(chart, Qt::Key_Plus);
    QVERIFY(inspector->timeWindow()->span() < span);
    key(chart, Qt::Key_Minus);
    QVERIFY(std::abs(inspector->timeWindow()->span() - span) < 1e-9);
    key(chart, Qt::Key_Escape);
    QVERIFY(!inspector->timeWindow());
    QCOMPARE(chart->xMin(), 0.0);
    QCOMPARE(chart->xMax(), 30.0);
    // Space pauses and continues; the menu follows.
    QAction* pause = f.chartAction(Page::Time, "pauseAction");
    key(chart, Qt::Key_Space);
    QVERIFY(inspector->paused());
    QCOMPARE(pause->text(), QStringLiteral("Weiter"));
    key(chart, Qt::Key_Space);
    QVERIFY(!inspector->paused());
    QCOMPARE(pause->text(), QStringLiteral("Anhalten"));
    // The menu's commands do the same.
    pause->trigger();
    QVERIFY(inspector->paused());
    f.chartAction(Page::Time, "removeCursorsAction")->trigger();
    QCOMPARE(inspector->cursorRecord(0), std::nullopt);
    QCOMPARE(inspector->cursorRecord(1), std::nullopt);
    QCOMPARE(f.boxes, QStringList());
}

void InspectorTest::statisticsOverTheSpanBetweenTheCursors() {
    FormFixture f;
    f->show();
    recordTen(f);
    ChartWidget* chart = f.chart(Page::Time);
    SweptInspector* inspector = f.sweptInspector(Page::Time);
    // Without cursors: all ten records, A = 5 .. 95.
    Measurements all = inspector->measurements(true);
    QCOMPARE(all.span, QStringLiteral("alle 10 Datensätze"));
    QCOMPARE(cell(all.statistics, "A Zählwert", 1), QStringLiteral("10"));
    QCOMPARE(cell(all.statistics, "A Zählwert", 4), QStringLiteral("50,000"));
    chart->setFocus();
    key(chart, Qt::Key_End); // A on record 9
    key(chart, Qt::Key_Tab);
    key(chart, Qt::Key_Home);
    for (int i = 0; i < 5; ++i)
        key(chart, Qt::Key_Right); // B on record 5
    // Records 5 .. 9 whichever cursor stands left: A = 55, 65, 75, 85, 95.
    const Measurements m = inspector->measurements(false);
    QCOMPARE(m.span, QStringLiteral("Datensatz 6 bis 10 (Cursor A bis B)"));
    QCOMPARE(cell(m.statistics, "A in V", 1), QStringLiteral("5"));
    QCOMPARE(cell(m.statistics, "A in V", 2), QStringLiteral("1,078")); // 55 / 51
    QCOMPARE(cell(m.statistics, "A in V", 3), QStringLiteral("1,863")); // 95 / 51
    QCOMPARE(cell(m.statistics, "A in V", 4), QStringLiteral("1,471")); // 75 / 51
    QCOMPARE(cell(m.statistics, "A in V", 5), QStringLiteral("1,497")); // sqrt(5825) / 51
    QCOMPARE(cell(m.statistics, "A in V", 6), QStringLiteral("0,784")); // 40 / 51
    QCOMPARE(cell(m.statistics, "A in V", 7), QStringLiteral("0,277")); // sqrt(200) / 51
    QCOMPARE(cell(m.statistics, "B in V", 4), QStringLiteral("3,784")); // 193 / 51
    // The copy: tab-separated, decimal comma, CR LF, the note on N.
    const QString text = measurementsText(m);
    QVERIFY(
        text.contains(QStringLiteral("A in V\t5\t1,078\t1,863\t1,471\t1,497\t0,784\t0,277\r\n")));
    QVERIFY(text.contains(QStringLiteral("geteilt durch N")));
    QVERIFY(!text.contains(QLatin1Char('.')) || !text.contains(QStringLiteral("1.078")));
}

void InspectorTest::pauseLosesNoFrameAcrossAContinuousRestart() {
    FormFixture f;
    f->show();
    const QString recording = f.dir() + QStringLiteral("/paused.csv");
    f.fileDialogs().save = [recording](QWidget*, const QString&, const QString&, const QString&) {
        return recording;
    };
    f.recordCheck()->setChecked(true);
    QVERIFY(f->workbench().recording().isRunning());
    // A continuous TY sweep of 1 s.
    f.showPage(Page::Time);
    f.continuousCheck(Page::Time)->setChecked(true);
    f.ty()->start(0);
    ChartWidget* chart = f.chart(Page::Time);
    SweptInspector* inspector = f.sweptInspector(Page::Time);
    qint64 ms = T0;
    int frames = 0;
    const auto feed = [&](int count) {
        QByteArray bytes;
        for (int i = 0; i < count; ++i, ms += 5, ++frames)
            bytes += quarlinsim::buildFrame(ms, (ms / 5) % 256, 100, 0);
        f.session().replay(bytes);
    };
    feed(100);
    QCoreApplication::processEvents();
    f.chartAction(Page::Time, "pauseAction")->trigger();
    QVERIFY(inspector->paused());
    chart->paint();
    const QImage standing = chart->image().copy();
    QSignalSpy restarts(f.ty(), &SweptTrace::cleared);
    // Over two sweep ends: the picture stands, the trace and the file go on.
    feed(340);
    QCoreApplication::processEvents();
    QCOMPARE(restarts.count(), 2);
    QCOMPARE(chart->image(), standing);
    chart->paint();
    QCOMPARE(chart->image(), standing);
    const int inLastSweep = f.ty()->count();
    QVERIFY(inLastSweep > 0);
    f.chartAction(Page::Time, "pauseAction")->trigger();
    QVERIFY(!inspector->paused());
    // Everything that arrived is shown: the picture is the trace's whole repaint.
    QTRY_VERIFY(!f.tyView()->paused());
    chart->paint();
    const QImage resumed = chart->image().copy();
    QVERIFY(resumed != standing);
    QCOMPARE(f.tyView()->shownRecords().size(), std::size_t(inLastSweep));
    // Not one frame was lost: every one reached the session and a row of the file.
    QCOMPARE(f.session().framesProcessed(), quint64(frames));
    f.recordCheck()->setChecked(false);
    QFile file(recording);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().count('\n'), frames + 1);
    QCOMPARE(f.boxes, QStringList());
}

void InspectorTest::copiesTakeThePausedPicture_data() {
    QTest::addColumn<Page>("page");
    QTest::newRow("TY") << Page::Time;
    QTest::newRow("bit") << Page::Bit;
    QTest::newRow("XY") << Page::Xy;
}

// A paused chart is what every copy and save of its page takes, while the trace runs on behind
// it: the text copy, "Speichern als CSV…" and the visible part agree with the picture.
void InspectorTest::copiesTakeThePausedPicture() {
    QFETCH(Page, page);
    FormFixture f;
    f->show();
    f.showPage(page);
    const auto feed = [&](int from, int to) {
        for (int k = from; k < to; ++k) {
            const DeviceSample s = sampleAt(T0 + 100 * k, k, 2 * k, k & 1);
            if (page == Page::Time)
                f.ty()->take(s);
            else if (page == Page::Bit)
                f.bit()->take(s);
            else
                f.xy()->take(s);
        }
    };
    if (page == Page::Time)
        f.ty()->start(5);
    else if (page == Page::Bit)
        f.bit()->start(3);
    else
        f.xy()->start();
    feed(0, 6);
    f.chartAction(page, "pauseAction")->trigger();
    feed(6, 15);

    QString path;
    f.fileDialogs().save = [&path](QWidget*, const QString&, const QString&, const QString&) {
        return path;
    };
    path = f.dir() + QStringLiteral("/all.csv");
    f.saveCsvAction(page)->trigger();
    path = f.dir() + QStringLiteral("/visible.csv");
    f.chartAction(page, "saveVisibleAction")->trigger();
    QFile all(f.dir() + QStringLiteral("/all.csv"));
    QFile visible(path);
    QVERIFY(all.open(QIODevice::ReadOnly) && visible.open(QIODevice::ReadOnly));
    const QByteArray saved = all.readAll();
    QCOMPARE(saved, visible.readAll());
    // The header and the six records shown, not the fifteen the trace holds.
    QCOMPARE(saved.count('\n'), 1 + 6);
    QGuiApplication::clipboard()->clear();
    f.copyTextAction(page)->trigger();
    const QString copied = QGuiApplication::clipboard()->text();
    QCOMPARE(copied.count(u'\n'), 6);
    QCOMPARE(copied, QString::fromUtf8(saved.sliced(saved.indexOf('\n') + 1)).replace(u';', u'\t'));
    QCOMPARE(f.boxes, QStringList());
}

// A continuous sweep that started again has no record yet at a cursor's time beyond its
// newest one: that cursor reads "—" and the statistics cover all records, until the sweep
// reaches it.
void InspectorTest::cursorsWaitForARestartedSweep() {
    FormFixture f;
    f->show();
    f.showPage(Page::Time);
    TimeTrace* ty = f.ty();
    f.continuousCheck(Page::Time)->setChecked(true);
    ty->start(0); // 1 s
    for (int k = 0; k < 10; ++k)
        ty->take(sampleAt(T0 + 100 * k, k, 0));
    ChartWidget* chart = f.chart(Page::Time);
    SweptInspector* inspector = f.sweptInspector(Page::Time);
    chart->setFocus();
    key(chart, Qt::Key_Home);
    for (int i = 0; i < 3; ++i)
        key(chart, Qt::Key_Right); // A at 0.3 s
    key(chart, Qt::Key_Tab);
    key(chart, Qt::Key_End); // B at 0.9 s
    const auto feedNewSweep = [&](int from, int to) {
        for (int k = from; k < to; ++k)
            ty->take(sampleAt(T0 + 1000 + 100 * k, 50 + k, 0));
    };
    const auto expectCursors = [&](const QString& a, const QString& b) {
        const Measurements m = inspector->measurements(false);
        QCOMPARE(cell(m.cursors, "t in s", 1), a);
        QCOMPARE(cell(m.cursors, "t in s", 2), b);
        QCOMPARE(cell(m.cursors, "t in s", 3), a == NoValue || b == NoValue ? NoValue : "0,600");
        QCOMPARE(m.span, a == NoValue || b == NoValue
                             ? QStringLiteral("alle %1 Datensätze").arg(ty->count())
                             : QStringLiteral("Datensatz 4 bis 10 (Cursor A bis B)"));
    };
    expectCursors("0,300", "0,900");
    // The sample at the sweep's end; the next sweep's start and records follow at its stamp.
    ty->take(sampleAt(T0 + 1000, 50, 0));
    feedNewSweep(0, 3);
    QVERIFY(ty->recording() && ty->count() > 0 && ty->records().back().elapsed < 300);
    QCOMPARE(inspector->cursorRecord(0), std::nullopt);
    QCOMPARE(inspector->cursorRecord(1), std::nullopt);
    expectCursors(NoValue, NoValue);
    feedNewSweep(3, 6);
    expectCursors("0,300", NoValue);
    feedNewSweep(6, 10);
    expectCursors("0,300", "0,900");
    QCOMPARE(f.boxes, QStringList());
}

// "Warten auf Trigger …" belongs to the live chart: pausing a sweep that waits takes it off
// the screen at once, "Weiter" brings it back, though no sample comes to repaint the chart.
void InspectorTest::pauseTakesTheWaitingNoteOffTheScreen() {
    FormFixture f;
    f->show();
    f.showPage(Page::Time);
    TimeTrace* ty = f.ty();
    ty->setTrigger(TriggerSetup{TriggerMode::Normal, true, 0});
    ty->start(0);
    QVERIFY(ty->armed());
    ChartWidget* chart = f.chart(Page::Time);
    const PlotContext plot = chart->plotContext();
    const QRect note(plot.PlotLeft + 4, plot.PlotTop + 2, 120, 14);
    // The screen's copy differs from the chart's own image only by what is drawn over it.
    const auto noteShown = [&] {
        return chart->grab(note).toImage().convertToFormat(QImage::Format_RGB32) !=
               chart->image().copy(note).convertToFormat(QImage::Format_RGB32);
    };
    QVERIFY(noteShown());
    QRegion repainted;
    struct PaintWatch : QObject {
        QRegion* region;
        explicit PaintWatch(QRegion* r) : region(r) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                *region += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } watch(&repainted);
    QCoreApplication::processEvents();
    chart->installEventFilter(&watch);
    for (const bool paused : {true, false}) {
        repainted = QRegion();
        f.chartAction(Page::Time, "pauseAction")->trigger();
        QCOMPARE(f.sweptInspector(Page::Time)->paused(), paused);
        QTRY_VERIFY(repainted.contains(note));
        QCOMPARE(noteShown(), !paused);
    }
    chart->removeEventFilter(&watch);
    QCOMPARE(f.boxes, QStringList());
}

void InspectorTest::picturesUnchangedByCursorsAndOverlay() {
    // A chart whose cursors were set and removed is pixel for pixel one that never had any;
    // the cursors never enter the chart's image, only the screen's copy.
    FormFixture plain;
    plain->show();
    recordTen(plain);
    FormFixture used;
    used->show();
    recordTen(used);
    ChartWidget* chart = used.chart(Page::Time);
    chart->setFocus();
    key(chart, Qt::Key_Home);
    key(chart, Qt::Key_Tab);
    key(chart, Qt::Key_End);
    hover(chart, chartPoint(chart, 0.5));
    QCoreApplication::processEvents();
    const QImage withCursors = chart->grab().toImage();
    QCOMPARE(chart->image(), plain.chart(Page::Time)->image());
    QVERIFY(withCursors != plain.chart(Page::Time)->grab().toImage());
    used.chartAction(Page::Time, "removeCursorsAction")->trigger();
    hover(chart, QPoint(2, 2));
    QCoreApplication::processEvents();
    QCOMPARE(chart->grab().toImage(), plain.chart(Page::Time)->grab().toImage());
}

void InspectorTest::zoomedAxisAndVisibleRows() {
    FormFixture f;
    f->show();
    recordTen(f);
    ChartWidget* chart = f.chart(Page::Time);
    SweptInspector* inspector = f.sweptInspector(Page::Time);
    const QPoint middle = chartPoint(chart, 0.6);
    const PlotContext plot = chart->plotContext();
    const double anchor = (middle.x() - plot.PlotLeft) * 30.0 / plot.PlotWidth;
    // The wheel zooms about the pointer: the time under it keeps its place.
    turnWheel(chart, middle, 40);
    // No narrower than ten milliseconds across.
    QVERIFY(inspector->timeWindow());
    QVERIFY(std::abs(inspector->timeWindow()->span() - SweptInspector::LeastSpanSeconds) < 1e-9);
    QVERIFY(inspector->timeWindow()->contains(anchor));
    QVERIFY(chart->xZoomed());
    QCOMPARE(chart->xDiv(), 0.001);
    // Out again to a window of records 2 .. 5 by panning: drag the background.
    f.chartAction(Page::Time, "resetViewAction")->trigger();
    QVERIFY(!inspector->timeWindow());
    chart->setFocus();
    for (int i = 0; i < 12; ++i)
        key(chart, Qt::Key_Plus); // 30 s * 0.8^12 = 2.06 s about the middle
    const AxisWindow w = *inspector->timeWindow();
    QVERIFY(w.span() < 2.1 && w.span() > 2.0);
    const QPoint from = chartPoint(chart, (w.min + w.max) / 2, 4.8);
    const QPoint to(from.x() + chart->plotContext().PlotWidth / 2, from.y());
    QTest::mousePress(chart, Qt::LeftButton, {}, from);
    QTest::mouseMove(chart, to);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
    // Dragged right by half the plot: the window moved half its span back in time.
    const double halfPlot =
        double(chart->plotContext().PlotWidth / 2) / chart->plotContext().PlotWidth;
    QVERIFY(std::abs(inspector->timeWindow()->min - (w.min - halfPlot * w.span())) < 1e-9);
    QVERIFY(std::abs(inspector->timeWindow()->span() - w.span()) < 1e-9);
    // Dragging far beyond the start stops there.
    QTest::mousePress(chart, Qt::LeftButton, {}, from);
    QTest::mouseMove(chart, QPoint(from.x() + 5000, from.y()));
    QTest::mouseRelease(chart, Qt::LeftButton, {}, QPoint(from.x() + 5000, from.y()));
    QCOMPARE(inspector->timeWindow()->min, 0.0);
    // A narrower window saves only what it shows: 0.8^20 * 30 s = 0.346 s about 0.6 s.
    f.chartAction(Page::Time, "resetViewAction")->trigger();
    turnWheel(chart, chartPoint(chart, 0.6), 20);
    const AxisWindow n = *inspector->timeWindow();
    int inView = 0;
    for (int k = 0; k < 10; ++k)
        inView += n.contains(k * 0.137);
    const QString csv = inspector->visibleCsv();
    QCOMPARE(csv.count(QStringLiteral("\r\n")), inView + 1);
    QVERIFY(inView >= 2 && inView < 10);
    QVERIFY(csv.startsWith(QStringLiteral("Zeit [s];")) || csv.contains(QLatin1Char(';')));
    QCOMPARE(f.boxes, QStringList());
}

void InspectorTest::bitCursorsCountEdges() {
    FormFixture f;
    f->show();
    BitTrace* bit = f.bit();
    bit->start(3); // 10 s
    // Input 0 toggles every record, input 1 every second one, input 7 stays high.
    for (int k = 0; k < 12; ++k)
        bit->take(sampleAt(T0 + 100 * k, 0, 0, (k & 1) | ((k / 2 & 1) << 1) | 0x80));
    bit->stop();
    f.showPage(Page::Bit);
    ChartWidget* chart = f.chart(Page::Bit);
    SweptInspector* inspector = f.sweptInspector(Page::Bit);
    chart->setFocus();
    key(chart, Qt::Key_Home);
    key(chart, Qt::Key_Right); // A on record 1
    key(chart, Qt::Key_Tab);
    key(chart, Qt::Key_End);
    for (int i = 0; i < 3; ++i)
        key(chart, Qt::Key_Left); // B on record 8
    const Measurements m = inspector->measurements(false);
    QCOMPARE(cell(m.cursors, "Eingang 0", 1), QStringLiteral("1"));
    QCOMPARE(cell(m.cursors, "Eingang 0", 2), QStringLiteral("0"));
    QCOMPARE(cell(m.cursors, "Eingang 1", 1), QStringLiteral("0"));
    QCOMPARE(cell(m.cursors, "Eingang 1", 2), QStringLiteral("0"));
    // Records 1 .. 8: input 0 changes 7 times, input 1 at records 2, 4, 6, 8.
    QCOMPARE(cell(m.statistics, "Eingang 0", 1), QStringLiteral("8"));
    QCOMPARE(cell(m.statistics, "Eingang 0", 2), QStringLiteral("7"));
    QCOMPARE(cell(m.statistics, "Eingang 1", 2), QStringLiteral("4"));
    QCOMPARE(cell(m.statistics, "Eingang 7", 2), QStringLiteral("0"));
    QCOMPARE(cell(m.statistics, "Eingang 7", 3), QStringLiteral("100,0"));
    // Input 0 is high over records 1, 3, 5, 7: 4 of 7 intervals.
    QCOMPARE(cell(m.statistics, "Eingang 0", 3), QStringLiteral("57,1"));
    QCOMPARE(cell(m.cursors, "t in s", 3), QStringLiteral("0,700"));
    QCOMPARE(f.boxes, QStringList());
}

void InspectorTest::xyCursorOnTheNearestPoint() {
    FormFixture f;
    f->show();
    XyTrace* xy = f.xy();
    xy->start();
    for (int k = 0; k < 20; ++k)
        xy->take(sampleAt(T0 + 10 * k, 10 * k, 200 - 5 * k));
    xy->stop();
    f.showPage(Page::Xy);
    ChartWidget* chart = f.chart(Page::Xy);
    XyInspector* inspector = f.xyInspector();
    QVERIFY(!f.chartAction(Page::Xy, "cursorBAction")->isVisible());
    // A click next to point 7 (70, 165) takes it.
    const QPoint near(chart->pixelX(70 / 51.0) + 2, chart->pixelY(165 / 51.0) - 1);
    QTest::mouseClick(chart, Qt::LeftButton, {}, near);
    QCOMPARE(inspector->cursorPoint(), std::optional<int>(7));
    const Measurements m = inspector->measurements(false);
    QCOMPARE(cell(m.cursors, "Zeitstempel in ms", 1), QString::number(T0 + 70));
    QCOMPARE(cell(m.cursors, "X (U1) Zählwert", 1), QStringLiteral("70"));
    QCOMPARE(cell(m.cursors, "Y (U2) in V", 1), QStringLiteral("3,235"));
    QCOMPARE(cell(m.statistics, "X (U1) in V", 1), QStringLiteral("20"));
    // A rubber band zooms both axes to what it framed; Esc shows everything again.
    const QPoint a(chart->pixelX(0.5), chart->pixelY(3.5));
    const QPoint b(chart->pixelX(2.0), chart->pixelY(2.5));
    QTest::mousePress(chart, Qt::LeftButton, {}, a);
    QTest::mouseMove(chart, b);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, b);
    QVERIFY(chart->xZoomed() && chart->yZoomed());
    QVERIFY(std::abs(chart->xMin() - 0.5) < 0.05 && std::abs(chart->xMax() - 2.0) < 0.05);
    QVERIFY(std::abs(chart->yMin() - 2.5) < 0.05 && std::abs(chart->yMax() - 3.5) < 0.05);
    // Points 5 .. 10 lie in the band (x 25.5 .. 102 counts, y 178.5 .. 127.5), give or take
    // the pixel the band's corners were set to.
    const QString csv = inspector->visibleCsv();
    int inView = 0;
    for (int k = 0; k < 20; ++k)
        inView += chart->xMin() <= 10 * k / 51.0 && 10 * k / 51.0 <= chart->xMax() &&
                  chart->yMin() <= (200 - 5 * k) / 51.0 && (200 - 5 * k) / 51.0 <= chart->yMax();
    QVERIFY(inView >= 5 && inView <= 7);
    QCOMPARE(csv.count(QStringLiteral("\r\n")), 1 + inView);
    chart->setFocus();
    key(chart, Qt::Key_Escape);
    QVERIFY(!chart->xZoomed() && !chart->yZoomed());
    QCOMPARE(chart->xMax(), 5.0);
    QCOMPARE(f.boxes, QStringList());
}

void InspectorTest::badInputs() {
    FormFixture f;
    f->show();
    f.showPage(Page::Time);
    ChartWidget* chart = f.chart(Page::Time);
    SweptInspector* inspector = f.sweptInspector(Page::Time);
    chart->setFocus();
    // An empty trace: keys and menu commands place nothing, the read-out says "—".
    key(chart, Qt::Key_Home);
    key(chart, Qt::Key_Right);
    f.chartAction(Page::Time, "cursorAAction")->trigger();
    key(chart, Qt::Key_Plus);
    QCOMPARE(inspector->cursorRecord(0), std::nullopt);
    Measurements m = inspector->measurements(false);
    QCOMPARE(cell(m.cursors, "A in V", 1), NoValue);
    QCOMPARE(cell(m.statistics, "A in V", 1), QStringLiteral("0"));
    QCOMPARE(cell(m.statistics, "A in V", 4), NoValue);
    // The first and last record hold at the ends.
    recordTen(f);
    key(chart, Qt::Key_Home);
    key(chart, Qt::Key_Left);
    QCOMPARE(inspector->cursorRecord(0), std::optional<int>(0));
    key(chart, Qt::Key_Tab);
    key(chart, Qt::Key_End);
    key(chart, Qt::Key_Right);
    QCOMPARE(inspector->cursorRecord(1), std::optional<int>(9));
    // Both on one record: Δt = 0 gives "—" for 1/Δt and the slope.
    key(chart, Qt::Key_Tab);
    key(chart, Qt::Key_End);
    m = inspector->measurements(false);
    QCOMPARE(cell(m.cursors, "1/Δt in Hz", 3), NoValue);
    QCOMPARE(cell(m.cursors, "A Steigung in V/s", 3), NoValue);
    QCOMPARE(cell(m.statistics, "A in V", 1), QStringLiteral("1"));
    QCOMPARE(cell(m.statistics, "A in V", 7), QStringLiteral("0,000"));
    // A trace cleared under the cursors (Start again): no stale value, and the view is live.
    key(chart, Qt::Key_Plus);
    f.clickStart(Page::Time);
    QVERIFY(!inspector->timeWindow());
    m = inspector->measurements(false);
    QCOMPARE(cell(m.cursors, "A in V", 1), NoValue);
    QCOMPARE(cell(m.cursors, "Zeitstempel in ms", 2), NoValue);
    // On a running chart a cursor keeps its time and snaps to the record nearest to it.
    f.ty()->take(sampleAt(T0 + 10'000, 51, 0));
    f.ty()->take(sampleAt(T0 + 11'100, 102, 0));
    f.ty()->take(sampleAt(T0 + 12'000, 153, 0));
    QCOMPARE(inspector->cursorRecord(0), std::optional<int>(1)); // held at 1.233 s
    // Zoom is for a standing picture: a running chart keeps its sweep in view.
    key(chart, Qt::Key_Plus);
    QVERIFY(!inspector->timeWindow());
    f.clickStart(Page::Time);

    // A paused XY view while the store fills and the recorder stops: the picture and the
    // statistics keep the snapshot until "Weiter" shows everything.
    f.showPage(Page::Xy);
    XyTrace* xy = f.xy();
    xy->start();
    for (int k = 0; k < 10; ++k)
        xy->take(sampleAt(T0 + k, k, k));
    XyInspector* xyInspector = f.xyInspector();
    f.chartAction(Page::Xy, "pauseAction")->trigger();
    for (int k = 10; k < XyCapacity + 50; ++k)
        xy->take(sampleAt(T0 + k, k % 256, (k / 256) % 256));
    QVERIFY(!xy->recording());
    QCOMPARE(cell(xyInspector->measurements(false).statistics, "X (U1) in V", 1),
             QStringLiteral("10"));
    f.chartAction(Page::Xy, "pauseAction")->trigger();
    QCOMPARE(cell(xyInspector->measurements(false).statistics, "X (U1) in V", 1),
             QString::number(XyCapacity));

    // A replay that ends while the view is paused leaves the snapshot standing.
    f.showPage(Page::Bit);
    f.bit()->start(3);
    f.chartAction(Page::Bit, "pauseAction")->trigger();
    QByteArray bytes;
    for (int k = 0; k < 50; ++k)
        bytes += quarlinsim::buildFrame(T0 + 20 * k, 0, 0, k & 1);
    f.session().replay(bytes);
    QVERIFY(f.bit()->count() > 0);
    QCOMPARE(cell(f.sweptInspector(Page::Bit)->measurements(false).statistics, "Eingang 0", 1),
             QStringLiteral("0"));
    f.chartAction(Page::Bit, "pauseAction")->trigger();
    QCOMPARE(cell(f.sweptInspector(Page::Bit)->measurements(false).statistics, "Eingang 0", 1),
             QString::number(f.bit()->count()));
    QCOMPARE(f.boxes, QStringList());
}

void InspectorTest::measurementsWindowFollowsAndKeepsItsPlace() {
    QString settings;
    {
        FormFixture f;
        f->show();
        settings = f->settingsPath();
        recordTen(f);
        f.chartAction(Page::Time, "measurementsAction")->trigger();
        MeasurementsWindow* window = f.measurementsWindow(Page::Time);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Messwerte – TY-Schreiber"));
        auto* table = window->findChild<QTableWidget*>(QStringLiteral("cursorTable"));
        QVERIFY(table);
        ChartWidget* chart = f.chart(Page::Time);
        chart->setFocus();
        key(chart, Qt::Key_End);
        // The window follows the cursor.
        QTRY_VERIFY(table->findItems(QString::number(T0 + 9 * 137), Qt::MatchExactly).size() == 1);
        QVERIFY(window->text().contains(QStringLiteral("Cursor A\tCursor B")));
        window->findChild<QCheckBox*>(QStringLiteral("countsCheck"))->setChecked(true);
        QVERIFY(window->text().contains(QStringLiteral("A Zählwert\t10\t")));
        // Its access keys are its own, each once: Alt+Z ticks counts, Alt+K copies.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QStringList keys;
        for (const QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
            const qsizetype amp = b->text().indexOf(QLatin1Char('&'));
            if (amp >= 0)
                keys << b->text().mid(amp + 1, 1).toLower();
        }
        QCOMPARE(keys.size(), QSet<QString>(keys.begin(), keys.end()).size());
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(window, Qt::Key_Z, Qt::AltModifier);
        // An access key clicks its button a moment later, as a mouse would.
        QTRY_VERIFY(!window->findChild<QCheckBox*>(QStringLiteral("countsCheck"))->isChecked());
        QTest::keyClick(window, Qt::Key_K, Qt::AltModifier);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), window->text());
        window->setGeometry(120, 130, 500, 450);
        window->hide();
        QFile file(settings);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("MESSWERTE=120,130,500,450"));
    }
}

// Figures of long sweeps and steady signals are small but not zero; whole counts stay whole.
void InspectorTest::figuresKeepTheirDigits_data() {
    QTest::addColumn<bool>("counts");
    QTest::addColumn<bool>("statistics");
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("expected");
    // ΔU = -32 / 51 V over 59,910 s.
    QTest::newRow("slope of a day") << false << false << "A Steigung in µV/s" << 3 << "-10,473";
    QTest::newRow("1/Δt of a day") << false << false << "1/Δt in µHz" << 3 << "16,692";
    QTest::newRow("Δt of a day") << false << false << "t in s" << 3 << "59910,000";
    QTest::newRow("flat B slope") << false << false << "B Steigung in V/s" << 3 << "0,000";
    // One count once in 100,000 records.
    QTest::newRow("mean V") << false << true << "A in V" << 4 << "0,00000020";
    QTest::newRow("RMS V") << false << true << "A in V" << 5 << "0,000062";
    QTest::newRow("deviation V") << false << true << "A in V" << 7 << "0,000062";
    QTest::newRow("maximum V") << false << true << "A in V" << 3 << "0,020";
    QTest::newRow("minimum counts") << true << true << "A Zählwert" << 2 << "0";
    QTest::newRow("maximum counts") << true << true << "A Zählwert" << 3 << "1";
    QTest::newRow("peak-to-peak counts") << true << true << "A Zählwert" << 6 << "1";
    QTest::newRow("mean counts") << true << true << "A Zählwert" << 4 << "0,000010";
    QTest::newRow("deviation counts") << true << true << "A Zählwert" << 7 << "0,0032";
    QTest::newRow("flat B deviation") << true << true << "B Zählwert" << 7 << "0,000";
    QTest::newRow("flat B maximum") << true << true << "B Zählwert" << 3 << "200";
}

void InspectorTest::figuresKeepTheirDigits() {
    QFETCH(bool, counts);
    QFETCH(bool, statistics);
    QFETCH(QString, row);
    QFETCH(int, column);
    QFETCH(QString, expected);
    const QLocale german(QLocale::German, QLocale::Germany);
    Measurements m;
    if (statistics) {
        std::vector<TyPoint> records(100'000, TyPoint{0, 200, 0, 200, 0});
        for (int k = 0; k < int(records.size()); ++k)
            records[std::size_t(k)].elapsed = k;
        records.back().A = 1;
        m = tyMeasurements({records, T0}, 2, std::nullopt, std::nullopt, counts, german);
    } else {
        const std::vector<TyPoint> records{{100, 200, 100, 200, 0}, {68, 200, 68, 200, 59'910'000}};
        m = tyMeasurements({records, T0}, 2, 0, 1, counts, german);
    }
    QCOMPARE(cell(statistics ? m.statistics : m.cursors, row, column), expected);
}

// One millisecond high in ten seconds is 0.01 % of the time, not "0,0".
void InspectorTest::bitShareKeepsItsDigits() {
    std::vector<BitPoint> records;
    for (int k = 0; k <= 10'000; ++k)
        records.push_back({k == 5000 ? 1 : 0, k});
    const Measurements m =
        bitMeasurements({records, T0}, std::nullopt, std::nullopt, QLocale(QLocale::German));
    QCOMPARE(cell(m.statistics, "Eingang 0", 3), QStringLiteral("0,010"));
    QCOMPARE(cell(m.statistics, "Eingang 1", 3), QStringLiteral("0,0"));
}

WAVELO_TEST_MAIN(InspectorTest)
#include "tst_inspector.moc"
