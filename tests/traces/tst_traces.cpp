#include "traces/bittrace.h"
#include "traces/timebase.h"
#include "traces/timetrace.h"
#include "traces/xytrace.h"

#include <limits>
#include <memory>
#include <QSignalSpy>
#include <QtTest>

using namespace wavelo::device;
using namespace wavelo::traces;

namespace {

constexpr qint64 T0 = 1'700'000'000'000;
constexpr qint64 Hour = 3'600'000;
constexpr qint64 Day = 24 * Hour;

enum class Kind { Ty, Bit };

// A TY or bit trace behind one face: a sample's value goes to channel A or to the inputs, and
// comes back from a record the same way.
struct AnyTrace {
    explicit AnyTrace(Kind kind) : kind(kind) {
        if (kind == Kind::Ty)
            trace = std::make_unique<TimeTrace>();
        else
            trace = std::make_unique<BitTrace>();
    }
    void add(qint64 ms, qint32 value = 112, bool continuous = false) {
        trace->setContinuous(continuous);
        DeviceSample s;
        s.TimeStampMs = ms;
        s.CountA = value;
        s.CountB = 200;
        s.CountC = 112;
        s.CountD = 200;
        s.Inputs = value;
        trace->take(s);
    }
    TimeTrace* ty() const { return static_cast<TimeTrace*>(trace.get()); }
    BitTrace* bit() const { return static_cast<BitTrace*>(trace.get()); }
    qint32 elapsedAt(int k) const {
        return kind == Kind::Ty ? ty()->buffer()[std::size_t(k)].elapsed
                                : bit()->buffer()[std::size_t(k)].elapsed;
    }
    qint32 valueAt(int k) const {
        return kind == Kind::Ty ? ty()->buffer()[std::size_t(k)].A
                                : bit()->buffer()[std::size_t(k)].inputs;
    }
    qint32 lastElapsed() const { return elapsedAt(trace->count() - 1); }
    qint32 lastValue() const { return valueAt(trace->count() - 1); }

    Kind kind;
    std::unique_ptr<SweptTrace> trace;
};

} // namespace

Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(TriggerMode)

// The TY and bit traces share one sweep; every sweep case runs on both. No chart: what is drawn
// is the chart views' tests' business.
class TestTraces : public QObject {
    Q_OBJECT

private slots:
    void applyTimeBase_data();
    void applyTimeBase();
    void startEmptiesAndStoppedIgnoresSamples_data();
    void startEmptiesAndStoppedIgnoresSamples();
    void sweepEnd_data();
    void sweepEnd();
    void continuousRestart_data();
    void continuousRestart();
    void clockJumps_data();
    void clockJumps();
    void oneRecordPerSlot_data();
    void oneRecordPerSlot();
    void fastSweepFitsTheBuffer_data();
    void fastSweepFitsTheBuffer();
    void rampFollowsTheSweep();
    void rampOnlyInContinuousMode();
    void triggeredSweep_data();
    void triggeredSweep();
    void preTriggerOnTheTriggersGrid();
    void autoRunsWithoutItsTrigger();
    void armedRingForgetsAResetDevice();
    void triggerNeedsNoRampAndKeepsTheView();

    void xySpeedInterval_data();
    void xySpeedInterval();
    void xyAxesPickTheCounts();
    void xyStoresMovedPointsWithTheirTimes();
    void xyStartStoresTheStandingPoint();
    void xyFillingTheStore();
};

void TestTraces::applyTimeBase_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("xmax");
    QTest::addColumn<double>("xdiv");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("interval");
    QTest::newRow("TY 1 s") << Kind::Ty << 0 << 1.0 << 0.0 << 20 << 20;
    QTest::newRow("TY 30 s") << Kind::Ty << 5 << 30.0 << 2.0 << 30 << 30;
    QTest::newRow("TY 60 min") << Kind::Ty << 14 << 3600.0 << 600.0 << 2400 << 2400;
    QTest::newRow("TY 3 h") << Kind::Ty << 16 << 10800.0 << 0.0 << 7200 << 7200;
    QTest::newRow("bit 1 s") << Kind::Bit << 0 << 1.0 << 0.0 << 20 << 20;
    QTest::newRow("bit 10 s") << Kind::Bit << 3 << 10.0 << 0.0 << 20 << 20;
    QTest::newRow("bit 20 min") << Kind::Bit << 11 << 1200.0 << 100.0 << 800 << 800;
    QTest::newRow("bit 24 h") << Kind::Bit << 22 << 86400.0 << 0.0 << 57600 << 57600;
}

// The time base sets the view range and asks the track bar for an interval (the bench limits it
// to 5000 ms); the bit page's Start asks for one sample per point of the sweep, unlimited. The view
// range stays apart from the sweep.
void TestTraces::applyTimeBase() {
    QFETCH(Kind, kind);
    QFETCH(int, index);
    QFETCH(double, xmax);
    QFETCH(double, xdiv);
    QFETCH(int, asked);
    QFETCH(int, interval);
    AnyTrace t(kind);
    QSignalSpy view(t.trace.get(), &SweptTrace::viewChanged);
    QCOMPARE(t.trace->applyTimeBase(index), asked);
    QCOMPARE(t.trace->viewSeconds(), xmax);
    QCOMPARE(t.trace->gridSeconds(), xdiv);
    QCOMPARE(view.count(), 1);
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, t.trace->applyTimeBase(-1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, t.trace->applyTimeBase(23));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, t.trace->start(23));
    QVERIFY(!t.trace->recording());
    QCOMPARE(t.trace->viewSeconds(), xmax);

    QSignalSpy changed(t.trace.get(), &SweptTrace::recordingChanged);
    QCOMPARE(t.trace->start(index).bitInterval(), interval);
    QVERIFY(t.trace->recording());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(t.trace->sweepMs(), timeBaseAt(index).SweepMs);
    // Another time base for a stopped sweep changes the view only.
    t.trace->stop();
    t.trace->applyTimeBase(index == 0 ? 1 : 0);
    QCOMPARE(t.trace->sweepMs(), timeBaseAt(index).SweepMs);
}

void TestTraces::startEmptiesAndStoppedIgnoresSamples_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("index");
    QTest::newRow("TY 30 s") << Kind::Ty << 5;
    QTest::newRow("bit 10 s") << Kind::Bit << 3;
}

void TestTraces::startEmptiesAndStoppedIgnoresSamples() {
    QFETCH(Kind, kind);
    QFETCH(int, index);
    AnyTrace t(kind);
    QSignalSpy cleared(t.trace.get(), &SweptTrace::cleared);
    QSignalSpy appended(t.trace.get(), &SweptTrace::appended);
    t.add(T0);
    QCOMPARE(t.trace->count(), 0);
    QCOMPARE(appended.count(), 0);

    QSignalSpy changed(t.trace.get(), &SweptTrace::recordingChanged);
    t.trace->start(index);
    QVERIFY(t.trace->recording());
    QCOMPARE(t.trace->sweepMs(), timeBaseAt(index).SweepMs);
    QCOMPARE(cleared.count(), 1);
    t.add(T0);
    t.add(T0 + 5000);
    QCOMPARE(t.trace->count(), 2);
    QCOMPARE(appended.count(), 2);
    QCOMPARE(appended.at(1).at(0).toInt(), 1);

    t.trace->stop();
    t.trace->stop();
    t.add(T0 + 6000);
    QCOMPARE(t.trace->count(), 2);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).toBool(), true);
    QCOMPARE(changed.at(1).at(0).toBool(), false);

    t.trace->start(index);
    QCOMPARE(t.trace->count(), 0);
    QCOMPARE(cleared.count(), 2);
}

void TestTraces::sweepEnd_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<bool>("stored");
    QTest::newRow("TY 30 s, one ms before") << Kind::Ty << 5 << qint64(29999) << true;
    QTest::newRow("TY 30 s, at the end") << Kind::Ty << 5 << qint64(30000) << false;
    QTest::newRow("TY 1 s, one ms before") << Kind::Ty << 0 << qint64(999) << true;
    QTest::newRow("TY 1 s, at the end") << Kind::Ty << 0 << qint64(1000) << false;
    QTest::newRow("bit 10 s, one ms before") << Kind::Bit << 3 << qint64(9999) << true;
    QTest::newRow("bit 10 s, at the end") << Kind::Bit << 3 << qint64(10000) << false;
}

// A sweep ends at its own duration, whatever range a chart shows: the sample at the end is
// not stored and stops a sweep that is not continuous.
void TestTraces::sweepEnd() {
    QFETCH(Kind, kind);
    QFETCH(int, index);
    QFETCH(qint64, elapsed);
    QFETCH(bool, stored);
    AnyTrace t(kind);
    t.trace->applyTimeBase(22); // the view is not the sweep
    t.trace->start(index);
    t.add(T0, 0);
    t.add(T0 + 200, 3);
    QSignalSpy changed(t.trace.get(), &SweptTrace::recordingChanged);
    t.add(T0 + elapsed, 1);
    QCOMPARE(t.trace->count(), stored ? 3 : 2);
    QCOMPARE(t.trace->recording(), stored);
    QCOMPARE(changed.count(), stored ? 0 : 1);
    QCOMPARE(t.valueAt(1), 3);
    QCOMPARE(t.elapsedAt(1), 200);
    if (stored)
        QCOMPARE(t.lastElapsed(), qint32(elapsed));
    t.add(T0 + elapsed + 1, 1);
    QCOMPARE(t.trace->count(), stored ? 3 : 2);
}

void TestTraces::continuousRestart_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("index");
    QTest::newRow("TY 1 s") << Kind::Ty << 0;
    QTest::newRow("TY 30 s") << Kind::Ty << 5;
    QTest::newRow("bit 10 s") << Kind::Bit << 3;
    // A slot of 57.6 s: a sample dropped at the end would cost the new sweep a whole point.
    QTest::newRow("bit 24 h") << Kind::Bit << 22;
}

// A continuous sweep empties its records at its end, and the sample that ended it is the
// first record of the next, as a re-armed trigger's sweep takes it: none is lost between two.
void TestTraces::continuousRestart() {
    QFETCH(Kind, kind);
    QFETCH(int, index);
    const qint64 sweep = timeBaseAt(index).SweepMs;
    AnyTrace t(kind);
    t.trace->start(index);
    t.add(T0, 255, true);
    t.add(T0 + sweep / 2, 255, true);
    QSignalSpy changed(t.trace.get(), &SweptTrace::recordingChanged);
    QList<int> news;
    connect(t.trace.get(), &SweptTrace::cleared, t.trace.get(), [&news] { news << -1; });
    connect(t.trace.get(), &SweptTrace::appended, t.trace.get(), [&news](int k) { news << k; });

    t.add(T0 + sweep, 9, true);
    QVERIFY(t.trace->recording());
    QCOMPARE(news, (QList<int>{-1, 0}));
    QCOMPARE(t.trace->startTime(), T0 + sweep);
    QCOMPARE(t.trace->count(), 1);
    QCOMPARE(t.lastElapsed(), 0);
    QCOMPARE(t.lastValue(), 9);

    t.add(T0 + sweep + sweep / 5, 7, true);
    QCOMPARE(t.trace->count(), 2);
    QCOMPARE(t.lastElapsed(), qint32(sweep / 5));
    QCOMPARE(t.lastValue(), 7);
    QCOMPARE(changed.count(), 0);
}

void TestTraces::clockJumps_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<QList<qint64>>("before");
    QTest::addColumn<qint64>("jump");
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<bool>("endsSweep");
    QTest::addColumn<qint64>("stepBack");
    QTest::addColumn<QList<int>>("ramp");
    QTest::addColumn<qint64>("after");
    QTest::addColumn<qint32>("afterElapsed");
    constexpr qint64 lo = std::numeric_limits<qint64>::min();
    constexpr qint64 hi = std::numeric_limits<qint64>::max();
    const QList<int> one{0};
    const QList<int> two{0, 0};
    // A 30 s sweep has slots of 20 ms.
    QTest::newRow("TY back 10 ms, within a slot")
        << Kind::Ty << 5 << QList<qint64>{T0} << T0 - 10 << true << false << qint64(0) << two
        << T0 + 1000 << 1000;
    // A jump forward ends the sweep like its end: that sample starts the new one at 0 and
    // drives the ramp's 0 again. A step back (a reset) starts it with the next sample.
    QTest::newRow("TY back 21 ms, a slot") << Kind::Ty << 5 << QList<qint64>{T0} << T0 - 21 << true
                                           << true << qint64(21) << one << T0 + 1000 << 0;
    QTest::newRow("TY back 3 h") << Kind::Ty << 5 << QList<qint64>{T0} << T0 - 3 * Hour << true
                                 << true << 3 * Hour << one << T0 + 1000 << 0;
    QTest::newRow("TY back 3 h, not continuous")
        << Kind::Ty << 5 << QList<qint64>{T0} << T0 - 3 * Hour << false << true << 3 * Hour
        << QList<int>{} << T0 + 1000 << 0;
    QTest::newRow("TY reset to 0") << Kind::Ty << 5 << QList<qint64>{T0} << qint64(0) << true
                                   << true << T0 << one << T0 + 1000 << 0;
    QTest::newRow("TY forward 3 h") << Kind::Ty << 5 << QList<qint64>{T0} << T0 + 3 * Hour << true
                                    << true << qint64(0) << two << T0 + 3 * Hour + 1000 << 1000;
    QTest::newRow("TY forward 60 days")
        << Kind::Ty << 5 << QList<qint64>{T0} << T0 + 60 * Day << true << true << qint64(0) << two
        << T0 + 60 * Day + 1000 << 1000;
    QTest::newRow("TY 64-bit wrap back")
        << Kind::Ty << 5 << QList<qint64>{hi - 1000} << lo << true << true << hi << one << hi << 0;
    QTest::newRow("TY 64-bit wrap forward") << Kind::Ty << 5 << QList<qint64>{lo} << hi - 1000
                                            << true << true << qint64(0) << two << hi << 1000;
    // A 10 s sweep has slots of 6 2/3 ms.
    const QList<qint64> bitBefore{T0, T0 + 4000};
    QTest::newRow("bit 6 ms, within a slot")
        << Kind::Bit << 3 << bitBefore << T0 + 3994 << true << false << qint64(0) << QList<int>{}
        << T0 + 4994 << 4994;
    QTest::newRow("bit 7 ms, continuous") << Kind::Bit << 3 << bitBefore << T0 + 3993 << true
                                          << true << qint64(7) << QList<int>{} << T0 + 4993 << 0;
    QTest::newRow("bit a reset, continuous")
        << Kind::Bit << 3 << bitBefore << qint64(0) << true << true << T0 + 4000 << QList<int>{}
        << qint64(1000) << 0;
    QTest::newRow("bit a reset, stops") << Kind::Bit << 3 << bitBefore << qint64(0) << false << true
                                        << T0 + 4000 << QList<int>{} << qint64(1000) << 0;
}

// A device clock that jumps forward ends the sweep; one that goes back by more than a slot (a
// reset of the device) ends it too and says so, since the sweep would never reach its end. A
// continuous sweep then starts again, with the sample of a jump forward or the one after a step
// back; any other stops with its records.
void TestTraces::clockJumps() {
    QFETCH(Kind, kind);
    QFETCH(int, index);
    QFETCH(QList<qint64>, before);
    QFETCH(qint64, jump);
    QFETCH(bool, continuous);
    QFETCH(bool, endsSweep);
    QFETCH(qint64, stepBack);
    QFETCH(QList<int>, ramp);
    QFETCH(qint64, after);
    QFETCH(qint32, afterElapsed);
    AnyTrace t(kind);
    QList<int> ramped;
    if (kind == Kind::Ty)
        connect(t.ty(), &TimeTrace::rampValue, t.ty(), [&](int r) { ramped << r; });
    QSignalSpy stepped(t.trace.get(), &SweptTrace::clockSteppedBack);
    t.trace->start(index);
    for (qint64 ms : before)
        t.add(ms, 1, continuous);
    t.add(jump, 3, continuous);
    QCOMPARE(t.trace->recording(), continuous || !endsSweep);
    const int startsWithJump = endsSweep && continuous && stepBack == 0;
    QCOMPARE(t.trace->count(), endsSweep && continuous ? startsWithJump : int(before.size()));
    if (startsWithJump)
        QCOMPARE(t.trace->startTime(), jump);
    if (kind == Kind::Ty)
        QCOMPARE(ramped, ramp);
    QCOMPARE(stepped.count(), stepBack > 0 ? 1 : 0);
    if (stepBack > 0)
        QCOMPARE(stepped.first(), (QList<QVariant>{stepBack, continuous}));
    if (!t.trace->recording())
        return;
    // The next sample goes on with the sweep, the old one or the new.
    t.add(after, 15, continuous);
    QCOMPARE(t.trace->count(), endsSweep ? 1 + startsWithJump : int(before.size()) + 1);
    QCOMPARE(t.lastElapsed(), afterElapsed);
    QCOMPARE(t.lastValue(), 15);
}

void TestTraces::oneRecordPerSlot_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("previous");
    QTest::addColumn<qint64>("next");
    QTest::addColumn<bool>("stored");
    // A slot is Sweep / 1500: 20 ms at 30 s, 13 1/3 ms at 20 s, 6 2/3 ms at 10 s, 57.6 s at 24 h.
    QTest::newRow("TY 30 s, same slot") << Kind::Ty << 5 << qint64(20) << qint64(39) << false;
    QTest::newRow("TY 30 s, next slot") << Kind::Ty << 5 << qint64(20) << qint64(40) << true;
    QTest::newRow("TY 30 s, slots skipped") << Kind::Ty << 5 << qint64(20) << qint64(500) << true;
    QTest::newRow("TY 20 s, 26 ms still in slot 1")
        << Kind::Ty << 4 << qint64(14) << qint64(26) << false;
    QTest::newRow("TY 20 s, 27 ms opens slot 2")
        << Kind::Ty << 4 << qint64(14) << qint64(27) << true;
    QTest::newRow("TY 20 s, 39 ms still in slot 2")
        << Kind::Ty << 4 << qint64(27) << qint64(39) << false;
    QTest::newRow("TY 20 s, slot 3 starts at 40 ms")
        << Kind::Ty << 4 << qint64(27) << qint64(40) << true;
    QTest::newRow("TY 24 h, same slot")
        << Kind::Ty << 22 << qint64(57600) << qint64(115199) << false;
    QTest::newRow("TY 24 h, next slot")
        << Kind::Ty << 22 << qint64(57600) << qint64(115200) << true;
    // Back by more than a slot ends the sweep (clockJumps).
    QTest::newRow("TY clock went back within a slot")
        << Kind::Ty << 5 << qint64(20) << qint64(5) << false;
    QTest::newRow("bit 10 s, 6 ms still in slot 0")
        << Kind::Bit << 3 << qint64(7) << qint64(6) << false;
    QTest::newRow("bit 10 s, 13 ms still in slot 1")
        << Kind::Bit << 3 << qint64(7) << qint64(13) << false;
    QTest::newRow("bit 10 s, 14 ms opens slot 2")
        << Kind::Bit << 3 << qint64(7) << qint64(14) << true;
}

// A sample that reaches no new slot is not stored, yet the TY output ramp still follows it.
void TestTraces::oneRecordPerSlot() {
    QFETCH(Kind, kind);
    QFETCH(int, index);
    QFETCH(qint64, previous);
    QFETCH(qint64, next);
    QFETCH(bool, stored);
    AnyTrace t(kind);
    int ramped = 0;
    if (kind == Kind::Ty)
        connect(t.ty(), &TimeTrace::rampValue, t.ty(), [&] { ++ramped; });
    t.trace->start(index);
    t.add(T0, 0, true);
    t.add(T0 + previous, 0, true);
    QCOMPARE(t.trace->count(), 2);
    QSignalSpy appended(t.trace.get(), &SweptTrace::appended);

    t.add(T0 + next, 255, true);
    if (kind == Kind::Ty)
        QCOMPARE(ramped, 3);
    QCOMPARE(t.trace->count(), stored ? 3 : 2);
    QCOMPARE(appended.count(), stored ? 1 : 0);
    QCOMPARE(t.lastElapsed(), qint32(stored ? next : previous));
    QCOMPARE(t.lastValue(), stored ? 255 : 0);
}

void TestTraces::fastSweepFitsTheBuffer_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("interval");
    QTest::addColumn<int>("count");
    QTest::addColumn<qint32>("lastElapsed");
    // 17,280 samples; the first of each 57.6 s slot is kept, the last one in slot 1499.
    QTest::newRow("TY 24 h at the track bar's 5000 ms")
        << Kind::Ty << 22 << qint64(5000) << 1500 << 86345000;
    QTest::newRow("TY 20 s at the XY speed of 10 ms")
        << Kind::Ty << 4 << qint64(10) << 1500 << 19990;
    QTest::newRow("TY 10 s at 3 ms") << Kind::Ty << 3 << qint64(3) << 1500 << 9996;
    QTest::newRow("TY 20 min at its 800 ms, one per slot")
        << Kind::Ty << 11 << qint64(800) << 1500 << 1199200;
    QTest::newRow("TY 30 s at 30 ms, every sample") << Kind::Ty << 5 << qint64(30) << 1000 << 29970;
    QTest::newRow("TY 1 s at 1 ms, every sample") << Kind::Ty << 0 << qint64(1) << 1000 << 999;
    QTest::newRow("bit 24 h at the track bar's 5000 ms")
        << Kind::Bit << 22 << qint64(5000) << 1500 << 86345000;
    QTest::newRow("bit 10 s at 3 ms") << Kind::Bit << 3 << qint64(3) << 1500 << 9996;
    QTest::newRow("bit 10 s at its own 20 ms, every sample")
        << Kind::Bit << 3 << qint64(20) << 500 << 9980;
}

// A sweep polled at any rate keeps records over its whole span, at most one per slot of
// Sweep / 1500.
void TestTraces::fastSweepFitsTheBuffer() {
    QFETCH(Kind, kind);
    QFETCH(int, index);
    QFETCH(qint64, interval);
    QFETCH(int, count);
    QFETCH(qint32, lastElapsed);
    const qint64 sweep = timeBaseAt(index).SweepMs;
    AnyTrace t(kind);
    t.trace->start(index);
    qint64 samples = 0;
    for (qint64 ms = 0; ms < sweep; ms += interval, ++samples)
        t.add(T0 + ms, qint32(samples * 7 % 256));
    QVERIFY(t.trace->recording());
    QCOMPARE(t.trace->count(), count);
    QCOMPARE(t.lastElapsed(), lastElapsed);
    if (count == SweepCapacity) {
        // Record k is the first sample in [k * Sweep / 1500, (k + 1) * Sweep / 1500).
        for (int k = 0; k < count; ++k) {
            const qint64 e = t.elapsedAt(k);
            QVERIFY2(e * SweepCapacity >= k * sweep && e * SweepCapacity < (k + 1) * sweep &&
                         (e - interval) * SweepCapacity < k * sweep,
                     qPrintable(QStringLiteral("record %1 at %2 ms").arg(k).arg(e)));
            QCOMPARE(t.valueAt(k), qint32(e / interval * 7 % 256));
        }
    } else {
        QCOMPARE(qint64(count), samples);
    }
}

// The output ramp of a continuous sweep: one value per sample, after the record is stored and
// before it is announced (a view draws on the announcement).
void TestTraces::rampFollowsTheSweep() {
    TimeTrace trace;
    trace.applyTimeBase(3);
    trace.start(3);
    trace.setContinuous(true);
    QList<int> values;
    qint32 expected = 0;
    int announced = -1;
    bool orderKept = true;
    connect(&trace, &SweptTrace::appended, &trace, [&](int index) { announced = index; });
    connect(&trace, &SweptTrace::cleared, &trace, [&] { announced = -1; });
    connect(&trace, &TimeTrace::rampValue, &trace, [&](int r) {
        values << r;
        const int n = trace.count();
        orderKept = orderKept && trace.buffer()[std::size_t(n - 1)].elapsed == expected &&
                    announced == n - 2;
    });
    const std::pair<qint64, qint32> samples[] = {
        {0, 0}, {1000, 1000}, {3000, 3000}, {5000, 5000}, {9999, 9999}, {10000, 0}, {10100, 100}};
    for (const auto& [ms, elapsed] : samples) {
        expected = elapsed;
        DeviceSample s;
        s.TimeStampMs = T0 + ms;
        trace.take(s);
    }
    // 25.5 and 127.5 round up to the even neighbour, 76.5 down, 2.55 up; 10000 restarts the
    // sweep at 0.
    QCOMPARE(values, (QList<int>{0, 26, 76, 128, 255, 0, 3}));
    QVERIFY(orderKept);
}

void TestTraces::rampOnlyInContinuousMode() {
    AnyTrace t(Kind::Ty);
    t.trace->start(3);
    QSignalSpy ramp(t.ty(), &TimeTrace::rampValue);
    t.add(T0);
    t.add(T0 + 5000);
    t.add(T0 + 10000);
    QCOMPARE(ramp.count(), 0);
    QVERIFY(!t.trace->recording());
}

namespace {
// Feeds samples every `stepMs` from `fromMs` up to before `toMs`, the value being the stamp's
// offset from T0 in steps of 10 ms (so it tells which sample became which record); the sample
// at `triggerMs` meets the trigger.
void feed(AnyTrace& t, qint64 fromMs, qint64 toMs, qint64 stepMs, qint64 triggerMs = -1) {
    for (qint64 ms = fromMs; ms < toMs; ms += stepMs) {
        DeviceSample s;
        s.TimeStampMs = ms;
        s.CountA = qint32((ms - T0) / 10);
        s.Inputs = s.CountA;
        t.trace->take(s, ms == triggerMs);
    }
}
} // namespace

void TestTraces::triggeredSweep_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<TriggerMode>("mode");
    QTest::addColumn<int>("pre");
    // Records before the trigger, and whether recording goes on after the sweep.
    QTest::addColumn<int>("early");
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("TY single, 20 %") << Kind::Ty << TriggerMode::Single << 20 << 20 << false;
    QTest::newRow("bit single, 20 %") << Kind::Bit << TriggerMode::Single << 20 << 20 << false;
    QTest::newRow("TY normal, none before") << Kind::Ty << TriggerMode::Normal << 0 << 0 << true;
    QTest::newRow("bit normal, 50 %") << Kind::Bit << TriggerMode::Normal << 50 << 50 << true;
    // All of the sweep before the trigger: the first 500 ms of waiting are all there is.
    QTest::newRow("TY single, 100 %") << Kind::Ty << TriggerMode::Single << 100 << 50 << false;
}

// A 1 s sweep polled every 10 ms, the trigger at 500 ms: the records before it have negative
// times down to the pre-trigger share, the trigger's record is t = 0, the sweep ends at
// 1 s - share. "Einzeln" stops there; "Normal" waits again with the sweep kept, and its next
// trigger replaces every record at once.
void TestTraces::triggeredSweep() {
    QFETCH(Kind, kind);
    QFETCH(TriggerMode, mode);
    QFETCH(int, pre);
    QFETCH(int, early);
    QFETCH(bool, goesOn);
    AnyTrace t(kind);
    t.trace->setTrigger({mode, true, pre});
    t.trace->setContinuous(false);
    QSignalSpy armed(t.trace.get(), &SweptTrace::armedChanged);
    QSignalSpy cleared(t.trace.get(), &SweptTrace::cleared);
    t.trace->start(0);
    QVERIFY(t.trace->armed());
    QCOMPARE(armed.count(), 1);
    feed(t, T0, T0 + 500, 10);
    QCOMPARE(t.trace->count(), 0);
    QCOMPARE(cleared.count(), 1);

    const qint64 postMs = 1000 - 10 * pre;
    feed(t, T0 + 500, T0 + 510, 10, T0 + 500);
    feed(t, T0 + 510, T0 + 500 + postMs, 10);
    QVERIFY(!t.trace->armed());
    QVERIFY(t.trace->triggered());
    QCOMPARE(cleared.count(), 2);
    QCOMPARE(t.trace->startTime(), T0 + 500);
    QCOMPARE(t.elapsedAt(early), 0);
    QCOMPARE(t.valueAt(early), 50);
    if (early > 0) {
        QCOMPARE(t.elapsedAt(0), -10 * early);
        QCOMPARE(t.valueAt(0), 50 - early);
        QCOMPARE(t.elapsedAt(early - 1), -10);
    }
    QCOMPARE(t.trace->count(), early + std::max(1, int(postMs / 10)));
    QCOMPARE(t.lastElapsed(), qint32(std::max<qint64>(postMs - 10, 0)));

    // The first sample at or past the sweep's end.
    const int kept = t.trace->count();
    const qint64 endMs = T0 + 500 + std::max<qint64>(postMs, 10);
    feed(t, endMs, endMs + 10, 10);
    QCOMPARE(t.trace->recording(), goesOn);
    QCOMPARE(t.trace->armed(), goesOn);
    QCOMPARE(t.trace->count(), kept);
    if (!goesOn)
        return;
    // The next trigger, two seconds on: a new sweep with its own samples before it.
    feed(t, endMs + 10, T0 + 3000, 10, T0 + 2500);
    QVERIFY(!t.trace->armed());
    QCOMPARE(t.trace->startTime(), T0 + 2500);
    QCOMPARE(t.valueAt(early), 250);
    QCOMPARE(t.elapsedAt(0), early ? -10 * early : 0);
}

// Polled every millisecond, a 30 s sweep keeps one sample per 20 ms slot. The ring keeps the
// first sample of every 2.5 ms from its first one on; at a trigger that falls between them,
// record k is a sample of slot k of the trigger's grid, close to the slot's start, 300 slots
// for 20 %.
void TestTraces::preTriggerOnTheTriggersGrid() {
    AnyTrace t(Kind::Ty);
    t.trace->setTrigger({TriggerMode::Single, true, 20});
    t.trace->start(5);
    feed(t, T0, T0 + 10'028, 1, T0 + 10'007);
    QCOMPARE(t.trace->count(), 302);
    for (int k = 0; k < 300; ++k) {
        const qint32 sinceSlotStart = t.elapsedAt(k) - (-6000 + 20 * k);
        QVERIFY2(sinceSlotStart >= 0 && sinceSlotStart <= 2, qPrintable(QString::number(k)));
    }
    QCOMPARE(t.elapsedAt(300), 0);
    QCOMPARE(t.elapsedAt(301), 20);

    // All of a 2 s sweep before its trigger, polled every ms: its 1500 slots and the trigger's
    // record would be one more than the buffer holds, so the oldest gives way.
    AnyTrace full(Kind::Bit);
    full.trace->setTrigger({TriggerMode::Single, true, 100});
    full.trace->start(1);
    feed(full, T0, T0 + 5000, 1, T0 + 4999);
    QCOMPARE(full.trace->count(), SweepCapacity);
    QCOMPARE(full.elapsedAt(SweepCapacity - 1), 0);
    QVERIFY(full.elapsedAt(0) > -2000);
    // The sweep ends with the trigger: the next sample stops it.
    QVERIFY(full.trace->recording());
    feed(full, T0 + 5000, T0 + 5001, 1);
    QVERIFY(!full.trace->recording());
    QCOMPARE(full.trace->count(), SweepCapacity);
}

// Auto with a condition waits for it one sweep at most and then runs anyway, untriggered:
// no mark, t = 0 at the sample that ended the wait. With "Dauer" it waits again.
void TestTraces::autoRunsWithoutItsTrigger() {
    AnyTrace t(Kind::Ty);
    t.trace->setTrigger({TriggerMode::Auto, true, 20});
    t.trace->setContinuous(true);
    t.trace->start(0);
    feed(t, T0, T0 + 1000, 10);
    QVERIFY(t.trace->armed());
    feed(t, T0 + 1000, T0 + 1010, 10);
    QVERIFY(!t.trace->armed());
    QVERIFY(!t.trace->triggered());
    QCOMPARE(t.trace->startTime(), T0 + 1000);
    QCOMPARE(t.trace->count(), 21);
    feed(t, T0 + 1010, T0 + 1810, 10);
    QCOMPARE(t.lastElapsed(), 790);
    QVERIFY(t.trace->armed());
    QVERIFY(t.trace->recording());
    // A trigger during the wait starts the sweep there, marked.
    feed(t, T0 + 1810, T0 + 1900, 10, T0 + 1850);
    QVERIFY(t.trace->triggered());
    QCOMPARE(t.trace->startTime(), T0 + 1850);
}

// A device reset while the sweep waits: the samples of the old clock are no longer before the
// trigger, so none of them becomes a record.
void TestTraces::armedRingForgetsAResetDevice() {
    AnyTrace t(Kind::Bit);
    t.trace->setTrigger({TriggerMode::Single, true, 50});
    t.trace->start(0);
    feed(t, T0 + 60'000, T0 + 60'500, 10);
    feed(t, T0, T0 + 110, 10, T0 + 100);
    QVERIFY(t.trace->triggered());
    QCOMPARE(t.elapsedAt(0), -100);
    QCOMPARE(t.trace->count(), 11);
}

// A waiting sweep never drives the ramp, with "Dauer" or without; the view range begins before
// 0 by the share, and Auto without a condition keeps the view at 0 whatever share is set.
void TestTraces::triggerNeedsNoRampAndKeepsTheView() {
    TimeTrace trace;
    QSignalSpy ramp(&trace, &TimeTrace::rampValue);
    QSignalSpy view(&trace, &SweptTrace::viewChanged);
    trace.setContinuous(true);
    trace.setTrigger({TriggerMode::Normal, true, 25});
    QCOMPARE(view.count(), 1);
    QCOMPARE(trace.viewStartSeconds(), -7.5);
    trace.start(5);
    for (int k = 0; k < 100; ++k)
        trace.take({T0 + 100 * k, 1, 1, 1, 1, 0}, k == 50);
    QVERIFY(trace.triggered());
    QCOMPARE(ramp.count(), 0);
    trace.stop();
    trace.setTrigger({TriggerMode::Auto, false, 25});
    QCOMPARE(trace.viewStartSeconds(), 0.0);
}

void TestTraces::xySpeedInterval_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("interval");
    QTest::newRow("Sehr Schnell") << 0 << 10;
    QTest::newRow("Schnell") << 1 << 100;
    QTest::newRow("Mittel") << 2 << 1000;
    QTest::newRow("Langsam") << 3 << 5000;
    QTest::newRow("Sehr Langsam") << 4 << 60000;
    QTest::newRow("nothing selected") << -1 << 100;
    QTest::newRow("past the list") << 5 << 100;
}

void TestTraces::xySpeedInterval() {
    QFETCH(int, index);
    QFETCH(int, interval);
    QCOMPARE(wavelo::traces::xySpeedInterval(index), interval);
}

// The live point is the pair of counts the axes choose, A to D; records keep the pair chosen
// when they were stored.
void TestTraces::xyAxesPickTheCounts() {
    XyTrace trace;
    QSignalSpy view(&trace, &XyTrace::viewChanged);
    const DeviceSample s{T0, 10, 20, 30, 40, 0};
    trace.start();
    trace.take(s);
    QCOMPARE(trace.live(), (XyPoint{10, 20}));
    trace.setAxes(3, 2);
    QCOMPARE(view.count(), 1);
    trace.take(s);
    QCOMPARE(trace.live(), (XyPoint{40, 30}));
    trace.setAxes(1, 0);
    trace.take(s);
    QCOMPARE(trace.live(), (XyPoint{20, 10}));
    QCOMPARE(trace.records().size(), 3u);
    QCOMPARE(trace.records()[1], (XyPoint{40, 30}));
    QVERIFY(trace.recording());
}

// Stopped, each sample moves the live point only; recording, a point that differs from the last
// stored one is stored with its device time, an unmoved one is not.
void TestTraces::xyStoresMovedPointsWithTheirTimes() {
    XyTrace trace;
    QSignalSpy appended(&trace, &XyTrace::appended);
    QSignalSpy taken(&trace, &XyTrace::sampleTaken);
    trace.take({T0, 100, 100, 0, 0, 0});
    QCOMPARE(trace.live(), (XyPoint{100, 100}));
    QCOMPARE(trace.liveTime(), T0);
    QCOMPARE(trace.count(), 0);

    trace.start();
    trace.take({T0 + 10, 100, 100, 0, 0, 0});
    trace.take({T0 + 20, 150, 120, 0, 0, 0});
    trace.take({T0 + 30, 150, 120, 0, 0, 0});
    QCOMPARE(trace.count(), 2);
    QCOMPARE(trace.stamps()[0], T0 + 10);
    QCOMPARE(trace.stamps()[1], T0 + 20);
    QCOMPARE(trace.liveTime(), T0 + 30);
    QCOMPARE(appended.count(), 2);
    QCOMPARE(appended.at(1).at(0).toInt(), 1);
    QList<bool> stored;
    for (const QList<QVariant>& args : taken)
        stored << args.at(0).toBool();
    QCOMPARE(stored, (QList<bool>{false, true, true, false}));

    // Back to an earlier point: it differs from the last stored one.
    trace.take({T0 + 40, 100, 100, 0, 0, 0});
    QCOMPARE(trace.count(), 3);
    QCOMPARE(trace.records()[2], (XyPoint{100, 100}));
}

// After Start the store is empty, so the point standing still is its first record.
void TestTraces::xyStartStoresTheStandingPoint() {
    XyTrace trace;
    QSignalSpy cleared(&trace, &XyTrace::cleared);
    trace.take({T0, 100, 100, 0, 0, 0});
    trace.start();
    QCOMPARE(cleared.count(), 1);
    trace.take({T0 + 5, 100, 100, 0, 0, 0});
    QCOMPARE(trace.count(), 1);
    QCOMPARE(trace.records()[0], (XyPoint{100, 100}));
}

// The point that fills the store is stored, and recording stops itself.
void TestTraces::xyFillingTheStore() {
    XyTrace trace;
    trace.start();
    QSignalSpy changed(&trace, &XyTrace::recordingChanged);
    QSignalSpy appended(&trace, &XyTrace::appended);
    auto sampleOf = [](int i) {
        return DeviceSample{T0 + i, i % 256, (i / 256) % 256, 0, 0, 0};
    };
    for (int i = 0; i < XyCapacity - 1; ++i)
        trace.take(sampleOf(i));
    QCOMPARE(trace.count(), 8190);
    QCOMPARE(appended.count(), 8190);
    QVERIFY(trace.recording());
    QCOMPARE(changed.count(), 0);

    trace.take(sampleOf(XyCapacity - 1));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), false);
    QCOMPARE(trace.count(), XyCapacity);
    QCOMPARE(appended.count(), XyCapacity);
    QCOMPARE(trace.records().back(), (XyPoint{8190 % 256, 8190 / 256}));
    QCOMPARE(trace.records()[8189], (XyPoint{8189 % 256, 8189 / 256}));
    QCOMPARE(trace.stamps().back(), T0 + 8190);

    // Stopped: further points are not stored.
    trace.take({T0 + 9000, 7, 7, 0, 0, 0});
    QCOMPARE(trace.count(), XyCapacity);
    QCOMPARE(trace.buffer()[std::size_t(XyCapacity)], XyPoint{});
    QCOMPARE(trace.live(), (XyPoint{7, 7}));
}

QTEST_GUILESS_MAIN(TestTraces)
#include "tst_traces.moc"
