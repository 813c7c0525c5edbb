/*
 * Feeds timestamped samples to a TyRecorder and checks three results together: the stored records,
 * the pixels on the chart, and the signals or ramp values sent out. Each test, and each data row,
 * gets a fresh chart and recorder from init(). A recorder takes samples only after start(), whose
 * index selects the sweep length. The first sample sets the zero point for elapsed times, and a
 * sample past the end either stops the recording or, in continuous mode, restarts the sweep. New
 * segments appear in the image at once, whereas full redraws may wait for the event loop, hence
 * the QTRY checks.
 */
#include "controls/diagram.h"
#include "pixels.h"
#include "recorderchart.h"
#include "recorders/timebase.h"
#include "recorders/tyrecorder.h"

#include <limits>
#include <memory>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Times are in milliseconds. T0 is large enough that going back by hours stays positive.
constexpr qint64 T0 = 1'700'000'000'000;
constexpr qint64 Hour = 3'600'000;
// 64 bits are needed: 60 * Day is 5,184,000,000, beyond a 32-bit integer.
constexpr qint64 Day = 24 * Hour;

// The chart shows 51 counts as 1 V, so 255 is 5 V. The defaults put A and C at about 2.2 V and B
// and D at about 3.9 V, far enough apart to tell the lines from each other.
DeviceSample sampleAt(qint64 ms, qint32 a = 112, qint32 b = 200, qint32 c = 112, qint32 d = 200) {
    DeviceSample s;
    s.TimeStampMs = ms;
    s.CountA = a;
    s.CountB = b;
    s.CountC = c;
    s.CountD = d;
    return s;
}

// The position follows the chart's present axes, so a changed time base or Ymax moves the pixel
// read. dy is in image pixels, positive downwards.
QRgb pixelAt(const TDefDiagram& chart, double seconds, double volts, int dy = 0) {
    return chart.image().pixel(chart.MapX(seconds), chart.MapY(volts) + dy);
}

// Counts the pens of all channels, also of those not selected, so 0 means that no trace at all is
// visible.
int tracePixels(const TDefDiagram& chart, const TyRecorder& rec) {
    int n = 0;
    for (TColor pen : rec.ytpen())
        n += countOf(chart.image(), rgbOf(pen));
    return n;
}

} // namespace

// A TY chart as the main window lays it out (414 x 404, 0..30 s with grid step 2, 0..5 V),
// shown so that an invalidated chart repaints from the event loop.
class TestTyRecorder : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void applyTimeBase_data();
    void applyTimeBase();
    void startEmptiesAndStoppedIgnoresSamples();
    void sweepEnd_data();
    void sweepEnd();
    void stopAtSweepEndKeepsRecords();
    void continuousRestart();
    void firstSampleDrawsNothingSecondDrawsSegment();
    void channelSets_data();
    void channelSets();
    void penChangeRedraws();
    void ramp();
    void rampOnlyInContinuousMode();
    void clockJumps_data();
    void clockJumps();
    void oneRecordPerSlot_data();
    void oneRecordPerSlot();
    void fastSweepFitsTheBuffer_data();
    void fastSweepFitsTheBuffer();

private:
    void add(qint64 ms, bool continuous = false) { m_rec->TyAddSample(sampleAt(ms), continuous); }

    // Declared before m_rec, which holds a pointer to this chart: members are destroyed in reverse
    // order, so the recorder goes first here as in cleanup().
    std::unique_ptr<TDefDiagram> m_chart;
    std::unique_ptr<TyRecorder> m_rec;
};

void TestTyRecorder::init() {
    m_chart = makeRecorderChart();
    // These axes equal time base 5. Tests that start another index call applyTimeBase first to
    // make the chart fit the sweep.
    m_chart->setXmax(30);
    m_chart->setXdiv(2);
    m_chart->setYmax(5);
    m_rec = std::make_unique<TyRecorder>(m_chart.get());
    m_chart->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_chart.get()));
}

void TestTyRecorder::cleanup() {
    m_rec.reset();
    m_chart.reset();
}

void TestTyRecorder::applyTimeBase_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("xmax");
    QTest::addColumn<double>("xdiv");
    QTest::addColumn<int>("trackBar");
    QTest::newRow("1 s") << 0 << 1.0 << 0.0 << 20;
    QTest::newRow("30 s") << 5 << 30.0 << 2.0 << 30;
    // 3,600,000 ms / 1500 slots = 2400 ms, one poll per slot. By the same sum 3 h would need 7200
    // ms, more than the track bar's 5000.
    QTest::newRow("60 min") << 14 << 3600.0 << 600.0 << 2400;
    QTest::newRow("3 h, limited") << 16 << 10800.0 << 0.0 << 5000;
}

void TestTyRecorder::applyTimeBase() {
    QFETCH(int, index);
    QFETCH(double, xmax);
    QFETCH(double, xdiv);
    QFETCH(int, trackBar);
    QCOMPARE(m_rec->applyTimeBase(index), trackBar);
    QCOMPARE(m_chart->Xmax(), xmax);
    QCOMPARE(m_chart->Xdiv(), xdiv);
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, m_rec->applyTimeBase(-1));
    // 22 is the last index, so 23 is one past the end. The throw must come before the recorder
    // switches to recording.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, m_rec->start(23));
    QVERIFY(!m_rec->recording());
}

void TestTyRecorder::startEmptiesAndStoppedIgnoresSamples() {
    // Not started yet, so the sample is dropped.
    add(T0);
    QCOMPARE(m_rec->ytcount(), 0);

    QSignalSpy changed(m_rec.get(), &TyRecorder::recordingChanged);
    m_rec->start(5);
    QVERIFY(m_rec->recording());
    QCOMPARE(m_rec->ytduration(), 30000);
    add(T0);
    add(T0 + 15000);
    QCOMPARE(m_rec->ytcount(), 2);
    // No event loop has run since the second sample: its segment is drawn directly into the image.
    QVERIFY(tracePixels(*m_chart, *m_rec) > 0);

    m_rec->stop();
    // The second stop changes nothing and must send no signal. The count of 2 below is one for
    // start and one for the first stop.
    m_rec->stop();
    add(T0 + 20000);
    QCOMPARE(m_rec->ytcount(), 2);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).toBool(), true);
    QCOMPARE(changed.at(1).at(0).toBool(), false);

    // Start empties the buffer and the chart's next paint shows no traces.
    m_rec->start(5);
    QCOMPARE(m_rec->ytcount(), 0);
    QTRY_COMPARE(tracePixels(*m_chart, *m_rec), 0);
}

// A sweep covers elapsed times from 0 up to but not including its length: 29999 ms still belongs
// to 30 s, 30000 ms ends it.
void TestTyRecorder::sweepEnd_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<bool>("stored");
    QTest::newRow("30 s, one ms before") << 5 << qint64(29999) << true;
    QTest::newRow("30 s, at the end") << 5 << qint64(30000) << false;
    QTest::newRow("1 s, one ms before") << 0 << qint64(999) << true;
    QTest::newRow("1 s, at the end") << 0 << qint64(1000) << false;
}

void TestTyRecorder::sweepEnd() {
    QFETCH(int, index);
    QFETCH(qint64, elapsed);
    QFETCH(bool, stored);
    m_rec->applyTimeBase(index);
    m_rec->start(index);
    add(T0);
    add(T0 + elapsed);
    // The sample that ends the sweep is not stored, so only the first record remains and the
    // recording stops.
    QCOMPARE(m_rec->ytcount(), stored ? 2 : 1);
    QCOMPARE(m_rec->recording(), stored);
    if (stored)
        QCOMPARE(m_rec->records().back().elapsed, qint32(elapsed));
}

void TestTyRecorder::stopAtSweepEndKeepsRecords() {
    m_rec->start(5);
    add(T0);
    add(T0 + 10000);
    add(T0 + 20000);
    const QImage drawn = m_chart->image().copy();
    QSignalSpy changed(m_rec.get(), &TyRecorder::recordingChanged);

    // Ending the sweep must neither add a record nor touch the picture, so that the finished curve
    // stays readable.
    add(T0 + 30000);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), false);
    QCOMPARE(m_rec->ytcount(), 3);
    QCOMPARE(m_rec->records()[2], (TyPoint{112, 200, 112, 200, 20000}));
    QCOMPARE(m_chart->image(), drawn);
    // A repaint still shows the sweep.
    m_chart->Paint();
    // No sample was taken at 15 s. The pixel lies on the line between the records at 10 s and 20
    // s.
    QCOMPARE(pixelAt(*m_chart, 15, 112 / 51.0), rgbOf(clYellow));
}

void TestTyRecorder::continuousRestart() {
    m_rec->applyTimeBase(0);
    m_rec->start(0);
    add(T0, true);
    add(T0 + 500, true);
    QVERIFY(tracePixels(*m_chart, *m_rec) > 0);
    QSignalSpy changed(m_rec.get(), &TyRecorder::recordingChanged);

    // The sample at the end only empties the buffer. It does not become the first record of the
    // new sweep.
    add(T0 + 1000, true);
    QVERIFY(m_rec->recording());
    QCOMPARE(m_rec->ytcount(), 0);
    QTRY_COMPARE(tracePixels(*m_chart, *m_rec), 0);

    // The next sample sets the new start time, so its elapsed time is 0 and not 200. Recording
    // never paused, hence no signal.
    add(T0 + 1200, true);
    QCOMPARE(m_rec->ytstarttime(), T0 + 1200);
    QCOMPARE(m_rec->ytcount(), 1);
    QCOMPARE(m_rec->records()[0].elapsed, 0);
    QCOMPARE(changed.count(), 0);
}

void TestTyRecorder::firstSampleDrawsNothingSecondDrawsSegment() {
    m_rec->start(5);
    QTRY_COMPARE(tracePixels(*m_chart, *m_rec), 0);
    const QImage empty = m_chart->image().copy();
    // A segment needs two records, so one sample leaves the picture as it was.
    add(T0);
    QCOMPARE(m_chart->image(), empty);

    add(T0 + 15000);
    const double a = 112 / 51.0;
    const double b = 200 / 51.0;
    // Three pixels wide, as the last repaint left the pen.
    for (int dy : {-1, 0, 1}) {
        // 7.5 s is the middle of the segment from 0 to 15 s. The default channel set 2 draws A in
        // yellow and B in lime.
        QCOMPARE(pixelAt(*m_chart, 7.5, a, dy), rgbOf(clYellow));
        QCOMPARE(pixelAt(*m_chart, 7.5, b, dy), rgbOf(clLime));
    }
    QCOMPARE_NE(pixelAt(*m_chart, 7.5, a, -2), rgbOf(clYellow));
    QCOMPARE_NE(pixelAt(*m_chart, 7.5, a, 2), rgbOf(clYellow));
    // Nothing beyond the newest sample.
    QCOMPARE_NE(pixelAt(*m_chart, 16, a), rgbOf(clYellow));
}

void TestTyRecorder::channelSets_data() {
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("drawn"); // bits A 1, B 2, C 4, D 8
    QTest::newRow("A-Eingang") << 0 << 1;
    QTest::newRow("B-Eingang") << 1 << 2;
    QTest::newRow("A/B-Eingang") << 2 << 3;
    QTest::newRow("C-Eingang") << 3 << 4;
    QTest::newRow("D-Eingang") << 4 << 8;
    QTest::newRow("C/D-Eingang") << 5 << 12;
    QTest::newRow("ABCD-Eingang") << 6 << 15;
    QTest::newRow("nothing selected") << -1 << 0;
}

// A recorded sweep redrawn with each channel set: every channel at its own level in its pen.
void TestTyRecorder::channelSets() {
    QFETCH(int, set);
    QFETCH(int, drawn);
    QCOMPARE(m_rec->channelSet(), 2);
    m_rec->start(5);
    // 51, 102, 153 and 204 counts are 1, 2, 3 and 4 V, so channel k, counted from 0, runs at k + 1
    // volts.
    m_rec->TyAddSample(sampleAt(T0, 51, 102, 153, 204), false);
    m_rec->TyAddSample(sampleAt(T0 + 20000, 51, 102, 153, 204), false);
    m_rec->stop();

    // Deliberately wrong axis settings: choosing a channel set has to bring back 5 V and the
    // linear scale, while the records stay.
    m_chart->setYmax(8);
    m_chart->setDiaType(ltXLINYDEF);
    m_rec->setChannelSet(set);
    QCOMPARE(m_rec->channelSet(), set);
    QCOMPARE(m_chart->Ymax(), 5.0);
    QCOMPARE(m_chart->DiaType(), ltXLINYLIN);
    QCOMPARE(m_rec->ytcount(), 2);
    m_chart->Paint();
    for (int channel = 0; channel < TyChannels; ++channel) {
        // With drawn = 12, channel 2 gives 12 >> 2 = 3, whose lowest bit is 1, so it is shown.
        // Channel 0 gives bit 0 and must be missing.
        const bool shown = (drawn >> channel) & 1;
        const QRgb pen = rgbOf(m_rec->ytpen()[std::size_t(channel)]);
        QCOMPARE(pixelAt(*m_chart, 10, channel + 1.0) == pen, shown);
    }
}

void TestTyRecorder::penChangeRedraws() {
    m_rec->start(5);
    add(T0);
    add(T0 + 20000);
    m_rec->setPen(0, clAqua);
    // 4 is one past the last channel, 0 to 3. The call must not disturb the pens checked below.
    m_rec->setPen(4, clRed);
    QCOMPARE(m_rec->ytpen()[0], clAqua);
    QTRY_COMPARE(pixelAt(*m_chart, 10, 112 / 51.0), rgbOf(clAqua));
    QCOMPARE(pixelAt(*m_chart, 10, 200 / 51.0), rgbOf(clLime));
}

void TestTyRecorder::ramp() {
    m_rec->applyTimeBase(3);
    m_rec->start(3);
    QList<int> values;
    QImage before;
    qint32 expected = 0;
    bool orderKept = true;
    m_rec->setRampOutput([&](int r) {
        values << r;
        // The record is stored but not yet counted, and its lines are not drawn yet.
        const int n = m_rec->ytcount();
        orderKept = orderKept && m_rec->ytbuffer()[std::size_t(n)].elapsed == expected &&
                    m_chart->image() == before;
    });
    const std::pair<qint64, qint32> samples[] = {
        {0, 0}, {1000, 1000}, {3000, 3000}, {5000, 5000}, {9999, 9999}, {10000, 0}, {10100, 0}};
    for (const auto& [t, elapsed] : samples) {
        // Both are set before add() because the callback runs inside it and compares against them.
        before = m_chart->image().copy();
        expected = elapsed;
        add(T0 + t, true);
    }
    // 25.5 and 127.5 round up to the even neighbour, 76.5 down; 10000 restarts the sweep.
    QCOMPARE(values, (QList<int>{0, 26, 76, 128, 255, 0}));
    QVERIFY(orderKept);
}

void TestTyRecorder::rampOnlyInContinuousMode() {
    m_rec->applyTimeBase(3);
    m_rec->start(3);
    int calls = 0;
    m_rec->setRampOutput([&](int) { ++calls; });
    add(T0);
    add(T0 + 5000);
    // Reaches the end of the 10 s sweep. Outside continuous mode that stops the recording, and no
    // sample on the way has moved the output.
    add(T0 + 10000);
    QCOMPARE(calls, 0);
    QVERIFY(!m_rec->recording());
}

void TestTyRecorder::clockJumps_data() {
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("second");
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<bool>("endsSweep");
    // The size of the backward step that the signal should report, or 0 where no signal is
    // expected.
    QTest::addColumn<qint64>("stepBack");
    constexpr qint64 lo = std::numeric_limits<qint64>::min();
    constexpr qint64 hi = std::numeric_limits<qint64>::max();
    // A 30 s sweep has slots of 20 ms.
    QTest::newRow("back 10 ms, within a slot") << T0 << T0 - 10 << true << false << qint64(0);
    QTest::newRow("back 21 ms, a slot") << T0 << T0 - 21 << true << true << qint64(21);
    QTest::newRow("back 3 h") << T0 << T0 - 3 * Hour << true << true << 3 * Hour;
    QTest::newRow("back 3 h, not continuous") << T0 << T0 - 3 * Hour << false << true << 3 * Hour;
    QTest::newRow("reset to 0") << T0 << qint64(0) << true << true << T0;
    QTest::newRow("forward 3 h") << T0 << T0 + 3 * Hour << true << true << qint64(0);
    QTest::newRow("forward 60 days") << T0 << T0 + 60 * Day << true << true << qint64(0);
    // The true step is nearly 2^64 ms, so the report is limited to the largest qint64. A plain
    // 64-bit subtraction would wrap to 1001 ms forward and miss the jump. Starting at hi - 1000
    // keeps first + 1000 below in range.
    QTest::newRow("64-bit wrap back") << hi - 1000 << lo << true << true << hi;
    // Here a wrapped difference would be -1, which looks like a small step back within a slot. The
    // sweep must end as for any forward jump, without a signal.
    QTest::newRow("64-bit wrap forward") << lo << hi << true << true << qint64(0);
}

// A device clock that jumps forward ends the sweep; one that goes back by more than a slot (a
// reset of the device) ends it too and says so, since the sweep would never reach its end. A
// continuous sweep then starts again with the next sample; any other stops with its records.
void TestTyRecorder::clockJumps() {
    QFETCH(qint64, first);
    QFETCH(qint64, second);
    QFETCH(bool, continuous);
    QFETCH(bool, endsSweep);
    QFETCH(qint64, stepBack);
    QList<int> ramp;
    m_rec->setRampOutput([&](int r) { ramp << r; });
    QSignalSpy stepped(m_rec.get(), &TyRecorder::clockSteppedBack);
    m_rec->start(5);
    add(first, continuous);
    add(second, continuous);
    QCOMPARE(m_rec->recording(), continuous || !endsSweep);
    // A restarted sweep is empty. In the other rows the first record stays alone, since a step
    // back within a slot opens no new one.
    QCOMPARE(m_rec->ytcount(), endsSweep && continuous ? 0 : 1);
    if (continuous)
        QCOMPARE(ramp, (endsSweep ? QList<int>{0} : QList<int>{0, 0}));
    QCOMPARE(stepped.count(), stepBack > 0 ? 1 : 0);
    if (stepBack > 0) {
        // The signal carries the step in milliseconds and whether the sweep was continuous.
        QCOMPARE(stepped.first().at(0).toLongLong(), stepBack);
        QCOMPARE(stepped.first().at(1).toBool(), continuous);
    }
    if (!m_rec->recording())
        return;
    // The chart is still usable afterwards, and the next sample goes on or starts the sweep.
    m_chart->Paint();
    // After a restart this sample is the first of its sweep, at 0. After a step within a slot the
    // old start time still holds, so it lies at 1000.
    add(first + 1000, continuous);
    QCOMPARE(m_rec->ytcount(), endsSweep ? 1 : 2);
    QCOMPARE(m_rec->records().back().elapsed, endsSweep ? 0 : 1000);
}

void TestTyRecorder::oneRecordPerSlot_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("previous");
    QTest::addColumn<qint64>("next");
    QTest::addColumn<bool>("stored");
    // A slot is Sweep / 1500: 20 ms at 30 s, 13 1/3 ms at 20 s, 57.6 s at 24 h.
    QTest::newRow("30 s, same slot") << 5 << qint64(20) << qint64(39) << false;
    QTest::newRow("30 s, next slot") << 5 << qint64(20) << qint64(40) << true;
    QTest::newRow("30 s, slots skipped") << 5 << qint64(20) << qint64(500) << true;
    // The slot number is elapsed * 1500 / Sweep, rounded down: 26 * 1500 / 20000 = 1.95 is slot 1,
    // and 27 gives 2.025, slot 2. Rounding the slot length to whole milliseconds would shift these
    // limits.
    QTest::newRow("20 s, 26 ms still in slot 1") << 4 << qint64(14) << qint64(26) << false;
    QTest::newRow("20 s, 27 ms opens slot 2") << 4 << qint64(14) << qint64(27) << true;
    QTest::newRow("20 s, 39 ms still in slot 2") << 4 << qint64(27) << qint64(39) << false;
    QTest::newRow("20 s, slot 3 starts at 40 ms") << 4 << qint64(27) << qint64(40) << true;
    QTest::newRow("24 h, same slot") << 22 << qint64(57600) << qint64(115199) << false;
    QTest::newRow("24 h, next slot") << 22 << qint64(57600) << qint64(115200) << true;
    // Back by more than a slot ends the sweep (clockJumps).
    QTest::newRow("clock went back within a slot") << 5 << qint64(20) << qint64(5) << false;
}

// A sample that reaches no new slot is shown nowhere on the chart and not stored, yet the
// output ramp still follows it.
void TestTyRecorder::oneRecordPerSlot() {
    QFETCH(int, index);
    QFETCH(qint64, previous);
    QFETCH(qint64, next);
    QFETCH(bool, stored);
    m_rec->applyTimeBase(index);
    m_rec->start(index);
    // Paints now with the new time base, so that no pending redraw can blur the comparison of
    // images below.
    m_chart->Paint();
    QList<int> ramp;
    m_rec->setRampOutput([&](int r) { ramp << r; });
    m_rec->TyAddSample(sampleAt(T0, 0, 255), true);
    m_rec->TyAddSample(sampleAt(T0 + previous, 0, 255), true);
    QCOMPARE(m_rec->ytcount(), 2);
    const QImage before = m_chart->image().copy();

    // A and B swap between bottom and top. A slot is narrower than a pixel here, so only such a
    // jump in level makes a new segment certain to show.
    m_rec->TyAddSample(sampleAt(T0 + next, 255, 0), true);
    // The ramp has followed all three samples, including one that was not stored.
    QCOMPARE(ramp.size(), 3);
    QCOMPARE(m_rec->ytcount(), stored ? 3 : 2);
    QCOMPARE(m_rec->records().back().elapsed, qint32(stored ? next : previous));
    QCOMPARE(m_chart->image() == before, !stored);
}

void TestTyRecorder::fastSweepFitsTheBuffer_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("interval");
    QTest::addColumn<int>("count");
    QTest::addColumn<qint32>("lastElapsed");
    // 17,280 samples; the first of each 57.6 s slot is kept, the last one in slot 1499.
    QTest::newRow("24 h at the track bar's 5000 ms") << 22 << qint64(5000) << 1500 << 86345000;
    QTest::newRow("20 s at the XY speed of 10 ms") << 4 << qint64(10) << 1500 << 19990;
    QTest::newRow("10 s at 3 ms") << 3 << qint64(3) << 1500 << 9996;
    QTest::newRow("20 min at its 800 ms, one per slot") << 11 << qint64(800) << 1500 << 1199200;
    // 30 ms is longer than the 20 ms slot, so every sample opens a new slot and some slots stay
    // empty: 1000 records, not 1500.
    QTest::newRow("30 s at 30 ms, every sample") << 5 << qint64(30) << 1000 << 29970;
    QTest::newRow("1 s at 1 ms, every sample") << 0 << qint64(1) << 1000 << 999;
}

// A sweep polled at any rate keeps records over its whole span, at most one per slot of
// Sweep / 1500, and the chart drawn sample by sample is exactly what a repaint draws.
void TestTyRecorder::fastSweepFitsTheBuffer() {
    QFETCH(int, index);
    QFETCH(qint64, interval);
    QFETCH(int, count);
    QFETCH(qint32, lastElapsed);
    const qint64 sweep = TimeBaseAt(index).SweepMs;
    // Only channel A is drawn, the one whose level changes below.
    m_rec->setChannelSet(0);
    m_rec->applyTimeBase(index);
    m_rec->start(index);
    m_chart->Paint();
    qint64 samples = 0;
    // t stays below the sweep length, so the recording must still be running afterwards. The level
    // rises by 7 counts per sample and wraps, 252 to 3 for instance, so neighbouring records
    // differ and a missing segment would show.
    for (qint64 t = 0; t < sweep; t += interval, ++samples)
        m_rec->TyAddSample(sampleAt(T0 + t, qint32(samples * 7 % 256)), false);
    QVERIFY(m_rec->recording());
    QCOMPARE(m_rec->ytcount(), count);
    QCOMPARE(m_rec->records().back().elapsed, lastElapsed);
    if (count == SweepCapacity) {
        // Record k is the first sample in [k * Sweep / 1500, (k + 1) * Sweep / 1500).
        for (int k = 0; k < count; ++k) {
            // 64 bits, since 86,345,000 * 1500 is about 1.3e11. Multiplying instead of dividing
            // keeps slots of 13 1/3 ms exact. The last condition places the sample before this one
            // in an earlier slot, which makes this one the first of its own.
            const qint64 e = m_rec->records()[std::size_t(k)].elapsed;
            QVERIFY2(e * SweepCapacity >= k * sweep && e * SweepCapacity < (k + 1) * sweep &&
                         (e - interval) * SweepCapacity < k * sweep,
                     qPrintable(QStringLiteral("record %1 at %2 ms").arg(k).arg(e)));
        }
    } else {
        // With fewer samples than slots nothing may be dropped.
        QCOMPARE(qint64(count), samples);
    }
    // The picture built up segment by segment. Paint() then draws it anew from the records, and
    // both must agree in every pixel.
    const QImage live = m_chart->image().copy();
    m_chart->Paint();
    QCOMPARE(m_chart->image(), live);
}

QTEST_MAIN(TestTyRecorder)
#include "tst_tyrecorder.moc"
