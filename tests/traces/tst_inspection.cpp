/*
 * Checks the lookups that find records by time and the figures computed over a run of records, for
 * the TY, bit and XY stores. Each `_data` function fills a table of inputs and expected results,
 * and Qt Test then runs the function of the same name once per row, reading the columns by name.
 * Small builders turn the rows' plain integer lists into the record types, so that one table can
 * drive two kinds of store. No state passes between rows, as each run builds its own records. Many
 * rows sit at integer limits, because query times are 64-bit while the elapsed times in the
 * records are 32-bit.
 */
#include "traces/inspection.h"

#include <cmath>
#include <limits>
#include <QTest>
#include <vector>

using namespace wavelo::traces;

namespace {

constexpr qint64 Int64Min = std::numeric_limits<qint64>::min();
constexpr qint64 Int64Max = std::numeric_limits<qint64>::max();
constexpr qint32 Int32Min = std::numeric_limits<qint32>::min();
constexpr qint32 Int32Max = std::numeric_limits<qint32>::max();
// Expected value for a figure that has no meaning, such as the mean of no records.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// The four channels hold the same filler, so records differ in their elapsed time only. A lookup
// that went by a channel would see equal values and miss the expected index in rows such as "the
// last".
std::vector<TyPoint> tyRecords(const QList<int>& elapsed) {
    std::vector<TyPoint> records;
    for (int e : elapsed)
        records.push_back({-7, -7, -7, -7, e});
    return records;
}

// Without `inputs` every record reads 0, which suits the time lookups. With it, `inputs` must be
// at least as long as `elapsed`, since it is indexed by the same k.
std::vector<BitPoint> bitRecords(const QList<int>& elapsed, const QList<int>& inputs = {}) {
    std::vector<BitPoint> records;
    for (int k = 0; k < elapsed.size(); ++k)
        records.push_back({inputs.isEmpty() ? 0 : inputs[k], elapsed[k]});
    return records;
}

// Equal within rounding; NaN matches only NaN.
bool near(double actual, double expected) {
    // NaN compares unequal to everything, itself included, so an expected NaN needs its own
    // branch. The opposite case needs none: an actual NaN makes the comparison below false.
    if (std::isnan(expected))
        return std::isnan(actual);
    // The tolerance is absolute up to a magnitude of 1 and relative above it. An expected 0.8
    // allows 1e-12, while an expected 2147483647.5 allows about 0.002.
    return std::abs(actual - expected) <= 1e-12 * std::max(1.0, std::abs(expected));
}

} // namespace

// Qt Test pairs a slot with its table by the `_data` suffix, so the two names must change
// together. `outsideRangeThrows` has no table and runs once.
class TestInspection : public QObject {
    Q_OBJECT

private slots:
    void nearestRecord_data();
    void nearestRecord();
    void recordsWithin_data();
    void recordsWithin();
    void nearestStamp_data();
    void nearestStamp();
    void statistics_data();
    void statistics();
    void laneSpan_data();
    void laneSpan();
    void outsideRangeThrows();
};

void TestInspection::nearestRecord_data() {
    QTest::addColumn<QList<int>>("elapsed");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<int>("expected");

    const QList<int> sweep{0, 20, 40, 100};
    QTest::newRow("exact record") << sweep << qint64(20) << 1;
    QTest::newRow("tie goes to the earlier") << sweep << qint64(10) << 0;
    // 70 lies 30 ms from both 40 and 100, so index 2 wins as the earlier; the rows for 69 and 71
    // pin the switch to either side of it.
    QTest::newRow("tie in a wide gap") << sweep << qint64(70) << 2;
    QTest::newRow("just before the tie") << sweep << qint64(69) << 2;
    QTest::newRow("just past the tie") << sweep << qint64(71) << 3;
    QTest::newRow("before the first") << sweep << qint64(-5) << 0;
    QTest::newRow("the last") << sweep << qint64(100) << 3;
    QTest::newRow("after the last") << sweep << qint64(1000) << 3;
    // 2^32 + 5 cut to 32 bits would be 5, nearest to the first records.
    QTest::newRow("beyond 32 bits") << sweep << qint64(4294967301) << 3;
    QTest::newRow("largest time") << sweep << Int64Max << 3;
    // The distance from the smallest time to the record at 0 is 2^63, one more than a signed
    // 64-bit integer holds. A plain signed subtraction would overflow here.
    QTest::newRow("smallest time") << sweep << Int64Min << 0;
    QTest::newRow("single record, before") << QList<int>{50} << Int64Min << 0;
    QTest::newRow("single record, after") << QList<int>{50} << qint64(51) << 0;
    // -1 is the answer for an empty store, as 0 would name a record.
    QTest::newRow("no records") << QList<int>{} << qint64(0) << -1;
    // From 0 the lowest record is 2^31 ms away and the highest 2^31 - 1: beyond 32-bit
    // distances.
    const QList<int> wide{Int32Min, Int32Max};
    QTest::newRow("wide, from 0") << wide << qint64(0) << 1;
    // The mirror of the row above: from -1 the lowest record is 2^31 - 1 ms away and the highest
    // 2^31, so the choice flips to index 0.
    QTest::newRow("wide, from -1") << wide << qint64(-1) << 0;
    QTest::newRow("wide, below the lowest") << wide << qint64(Int32Min) - 5 << 0;
}

void TestInspection::nearestRecord() {
    QFETCH(QList<int>, elapsed);
    QFETCH(qint64, elapsedMs);
    QFETCH(int, expected);

    const auto ty = tyRecords(elapsed);
    const auto bit = bitRecords(elapsed);
    // The qualification is needed: inside the class the plain name finds the test slot, which
    // hides the function under test. Both stores must give the same index for the same times.
    QCOMPARE(wavelo::traces::nearestRecord(std::span<const TyPoint>(ty), elapsedMs), expected);
    QCOMPARE(wavelo::traces::nearestRecord(std::span<const BitPoint>(bit), elapsedMs), expected);
}

void TestInspection::recordsWithin_data() {
    QTest::addColumn<QList<int>>("elapsed");
    QTest::addColumn<qint64>("fromMs");
    QTest::addColumn<qint64>("toMs");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");

    // first == last stands for "none"; where an empty range sits is not compared.
    const QList<int> sweep{0, 20, 40, 100};
    // `last` is one past the final record, so all four records read as 0 to 4.
    QTest::newRow("everything") << sweep << Int64Min << Int64Max << 0 << 4;
    // The times are inclusive at both ends although the index range is half open: 20 and 40 are
    // records 1 and 2, giving first 1 and last 3.
    QTest::newRow("both ends included") << sweep << qint64(20) << qint64(40) << 1 << 3;
    QTest::newRow("one instant on a record") << sweep << qint64(40) << qint64(40) << 2 << 3;
    QTest::newRow("between records") << sweep << qint64(21) << qint64(39) << 0 << 0;
    QTest::newRow("reaching in from before") << sweep << qint64(-5) << qint64(20) << 0 << 2;
    QTest::newRow("reaching out past the end") << sweep << qint64(40) << Int64Max << 2 << 4;
    QTest::newRow("before all") << sweep << qint64(-10) << qint64(-1) << 0 << 0;
    QTest::newRow("after all") << sweep << qint64(101) << Int64Max << 0 << 0;
    // A range whose start lies after its end selects nothing; the ends are not swapped, which
    // would have found records 1 and 2.
    QTest::newRow("reversed") << sweep << qint64(40) << qint64(20) << 0 << 0;
    // Cut to 32 bits this would be [0, 50].
    QTest::newRow("beyond 32 bits") << sweep << qint64(4294967296) << qint64(4294967346) << 0 << 0;
    QTest::newRow("no records") << QList<int>{} << Int64Min << Int64Max << 0 << 0;
}

void TestInspection::recordsWithin() {
    QFETCH(QList<int>, elapsed);
    QFETCH(qint64, fromMs);
    QFETCH(qint64, toMs);
    QFETCH(int, first);
    QFETCH(int, last);

    const auto ty = tyRecords(elapsed);
    const auto bit = bitRecords(elapsed);
    const IndexRange ranges[] = {
        wavelo::traces::recordsWithin(std::span<const TyPoint>(ty), fromMs, toMs),
        wavelo::traces::recordsWithin(std::span<const BitPoint>(bit), fromMs, toMs)};
    for (const IndexRange& range : ranges) {
        // Equal columns mean that only the size is checked, so an implementation may place an
        // empty range anywhere.
        if (first == last) {
            QCOMPARE(range.count(), 0);
        } else {
            QCOMPARE(range.first, first);
            QCOMPARE(range.last, last);
        }
    }
}

void TestInspection::nearestStamp_data() {
    QTest::addColumn<QList<qint64>>("stamps");
    QTest::addColumn<qint64>("stampMs");
    QTest::addColumn<int>("expected");

    // A clock that stepped back after the first point and again at the end.
    constexpr qint64 T0 = 1'700'000'000'000;
    // The stamps are out of order and one occurs twice, so a search that relies on sorted input
    // would fail on these rows.
    const QList<qint64> stepped{T0 + 100, T0, T0 + 300, T0 + 100};
    QTest::newRow("exact, twice stored") << stepped << T0 + 100 << 0;
    // T0 + 50 is 50 ms from points 0, 1 and 3. The lowest index wins, not the lowest stamp, which
    // is at index 1.
    QTest::newRow("tie goes to the earlier point") << stepped << T0 + 50 << 0;
    QTest::newRow("nearest after a step back") << stepped << T0 + 40 << 1;
    QTest::newRow("nearest at the end") << stepped << T0 + 299 << 2;
    // The nearest point is the one with the lowest stamp, index 1, and not the first stored.
    // Likewise the row below expects the highest stamp at index 2 and not the last point.
    QTest::newRow("before all") << stepped << T0 - 1000 << 1;
    QTest::newRow("after all") << stepped << Int64Max << 2;
    QTest::newRow("single point") << QList<qint64>{T0} << Int64Min << 0;
    QTest::newRow("no points") << QList<qint64>{} << T0 << -1;
    // From 0 the lowest stamp is 2^63 away and the highest 2^63 - 1: beyond a signed difference.
    const QList<qint64> extremes{Int64Min, Int64Max};
    QTest::newRow("extremes, from 0") << extremes << qint64(0) << 1;
    QTest::newRow("extremes, from -1") << extremes << qint64(-1) << 0;
    // The distance to the other stamp is 2^64 - 1, the largest an unsigned 64-bit integer can
    // hold.
    QTest::newRow("extremes, from the lowest") << extremes << Int64Min << 0;
}

void TestInspection::nearestStamp() {
    QFETCH(QList<qint64>, stamps);
    QFETCH(qint64, stampMs);
    QFETCH(int, expected);

    const std::vector<qint64> stored(stamps.begin(), stamps.end());
    QCOMPARE(wavelo::traces::nearestStamp(stored, stampMs), expected);
}

// TY channels and XY axes share one table: `xy` picks the XY store, `field` the channel or axis.
void TestInspection::statistics_data() {
    QTest::addColumn<bool>("xy");
    QTest::addColumn<int>("field");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("rms");
    QTest::addColumn<double>("peakToPeak");
    QTest::addColumn<double>("standardDeviation");

    // mean (51 + 102 + 153) / 3 = 102; rms sqrt((2601 + 10404 + 23409) / 3) = sqrt(12138);
    // std sqrt((51^2 + 0 + 51^2) / 3) = sqrt(1734).
    const QList<int> ramp{51, 102, 153};
    // The deviation divides by the number of records, not by one less. This row and the next
    // expect the same figures from a TY channel and an XY axis.
    QTest::newRow("A, 1 to 3 V") << false << 0 << ramp << 51.0 << 153.0 << 102.0
                                 << 110.17259187293362 << 102.0 << 41.641325627314025;
    QTest::newRow("Y, 1 to 3 V") << true << 1 << ramp << 51.0 << 153.0 << 102.0
                                 << 110.17259187293362 << 102.0 << 41.641325627314025;
    // mean 4 / 4 = 1; rms sqrt((9 + 0 + 9 + 16) / 4) = sqrt(8.5);
    // std sqrt((16 + 1 + 4 + 9) / 4) = sqrt(7.5).
    const QList<int> signedCounts{-3, 0, 3, 4};
    QTest::newRow("C, signed") << false << 2 << signedCounts << -3.0 << 4.0 << 1.0
                               << 2.9154759474226504 << 7.0 << 2.7386127875258306;
    QTest::newRow("X, signed") << true << 0 << signedCounts << -3.0 << 4.0 << 1.0
                               << 2.9154759474226504 << 7.0 << 2.7386127875258306;
    QTest::newRow("B, constant") << false << 1 << QList<int>{7, 7, 7, 7} << 7.0 << 7.0 << 7.0 << 7.0
                                 << 0.0 << 0.0;
    // One record has a deviation of 0; dividing by n - 1 would give 0 / 0 instead.
    QTest::newRow("D, one record")
        << false << 3 << QList<int>{200} << 200.0 << 200.0 << 200.0 << 200.0 << 0.0 << 0.0;
    // A spread of 1 on an offset of 2^31: every deviation is 0.5, so std 0.5 exactly, where
    // mean square minus squared mean would lose it to rounding. rms exceeds the mean by 6e-8.
    const QList<int> offset{Int32Max - 1, Int32Max, Int32Max, Int32Max - 1};
    // The four counts add up to 8589934586, so the sum for the mean needs more than 32 bits too.
    QTest::newRow("A, small spread on a large offset")
        << false << 0 << offset << 2147483646.0 << 2147483647.0 << 2147483646.5 << 2147483646.5
        << 1.0 << 0.5;
    // mean -1 / 2; peak to peak 2^32 - 1, beyond 32 bits; std (2^32 - 1) / 2.
    const QList<int> extremes{Int32Min, Int32Max};
    // The squared rms is the squared deviation plus the squared mean, here only 0.25 more. That
    // vanishes within the tolerance of `near`, so both columns carry the same number.
    QTest::newRow("Y, 32-bit extremes") << true << 1 << extremes << -2147483648.0 << 2147483647.0
                                        << -0.5 << 2147483647.5 << 4294967295.0 << 2147483647.5;
    // With no records `n` is 0 and the figures are NaN, so they can't be mistaken for a measured
    // 0.
    QTest::newRow("B, no records")
        << false << 1 << QList<int>{} << NaN << NaN << NaN << NaN << NaN << NaN;
    QTest::newRow("X, no points") << true << 0 << QList<int>{} << NaN << NaN << NaN << NaN << NaN
                                  << NaN;
}

void TestInspection::statistics() {
    QFETCH(bool, xy);
    QFETCH(int, field);
    QFETCH(QList<int>, counts);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, mean);
    QFETCH(double, rms);
    QFETCH(double, peakToPeak);
    QFETCH(double, standardDeviation);

    SpanStatistics s;
    if (xy) {
        // The other axis holds values far off every row's, so reading it shows.
        std::vector<XyPoint> points;
        for (int c : counts)
            points.push_back(field == 0 ? XyPoint{c, -999} : XyPoint{-999, c});
        s = axisStatistics(points, field);
    } else {
        std::vector<TyPoint> records;
        for (int k = 0; k < counts.size(); ++k) {
            // The elapsed times rise by 20 ms per record, and the unused channels keep -999 so
            // that reading the wrong one shows. The nested conditional below yields the member
            // itself, so the assignment writes into the chosen channel.
            TyPoint p{-999, -999, -999, -999, 20 * k};
            (field == 0 ? p.A : field == 1 ? p.B : field == 2 ? p.C : p.D) = counts[k];
            records.push_back(p);
        }
        s = channelStatistics(records, field);
    }
    QCOMPARE(s.n, int(counts.size()));
    // `QVERIFY2` would not show the computed value by itself, so it is passed as the message. 17
    // significant digits are enough to tell any two doubles apart.
    QVERIFY2(near(s.minimum, minimum), qPrintable(QString::number(s.minimum, 'g', 17)));
    QVERIFY2(near(s.maximum, maximum), qPrintable(QString::number(s.maximum, 'g', 17)));
    QVERIFY2(near(s.mean, mean), qPrintable(QString::number(s.mean, 'g', 17)));
    QVERIFY2(near(s.rms, rms), qPrintable(QString::number(s.rms, 'g', 17)));
    QVERIFY2(near(s.peakToPeak, peakToPeak), qPrintable(QString::number(s.peakToPeak, 'g', 17)));
    QVERIFY2(near(s.standardDeviation, standardDeviation),
             qPrintable(QString::number(s.standardDeviation, 'g', 17)));
}

void TestInspection::laneSpan_data() {
    QTest::addColumn<QList<int>>("inputs");
    QTest::addColumn<QList<int>>("elapsed");
    QTest::addColumn<int>("lane");
    QTest::addColumn<int>("firstLevel");
    QTest::addColumn<int>("lastLevel");
    QTest::addColumn<int>("edges");
    QTest::addColumn<double>("highShare");

    // Lane 0 high over 0..10, 30..60 and 60..100: (10 + 30 + 40) / 100.
    const QList<int> toggling{1, 0, 1, 1, 0};
    const QList<int> times{0, 10, 30, 60, 100};
    // A level holds from its record until the next one. The steps 1-0, 0-1 and 1-0 are the three
    // edges; the repeated 1 at 60 ms adds none.
    QTest::newRow("toggling") << toggling << times << 0 << 1 << 0 << 3 << 0.8;
    QTest::newRow("a lane that never changes") << toggling << times << 1 << 0 << 0 << 0 << 0.0;
    // Lane 7 reads 1, 1, 0, 1 while the lower bits change on their own: high over 0..5 and
    // 5..15, low over 15..40: 15 / 40.
    QTest::newRow("top lane") << QList<int>{0x80, 0x81, 0x7f, 0xff} << QList<int>{0, 5, 15, 40} << 7
                              << 1 << 1 << 2 << 0.375;
    QTest::newRow("always high") << QList<int>{4, 4, 4} << QList<int>{0, 7, 9} << 2 << 1 << 1 << 0
                                 << 1.0;
    // The last record's level holds for no time.
    QTest::newRow("high only at the end")
        << QList<int>{0, 0, 1} << QList<int>{0, 50, 100} << 0 << 0 << 1 << 1 << 0.0;
    // High over 2^31 ms of 2^32 - 1: beyond 32-bit differences.
    QTest::newRow("widest span") << QList<int>{1, 0, 1} << QList<int>{Int32Min, 0, Int32Max} << 0
                                 << 1 << 1 << 2 << 2147483648.0 / 4294967295.0;
    // The edge counts even though no time passes, but the share would be 0 / 0 and so is NaN.
    QTest::newRow("equal times") << QList<int>{1, 0} << QList<int>{30, 30} << 0 << 1 << 0 << 1
                                 << NaN;
    QTest::newRow("one record") << QList<int>{1} << QList<int>{20} << 0 << 1 << 1 << 0 << NaN;
    // Levels and edges fall back to 0 for an empty span; NaN in the share is what sets it apart
    // from a lane that stayed low.
    QTest::newRow("no records") << QList<int>{} << QList<int>{} << 0 << 0 << 0 << 0 << NaN;
}

void TestInspection::laneSpan() {
    QFETCH(QList<int>, inputs);
    QFETCH(QList<int>, elapsed);
    QFETCH(int, lane);
    QFETCH(int, firstLevel);
    QFETCH(int, lastLevel);
    QFETCH(int, edges);
    QFETCH(double, highShare);

    // The builder takes the times first and the inputs second, the reverse of the table's columns.
    // Both are integer lists, so swapping them would still compile.
    const auto records = bitRecords(elapsed, inputs);
    const LaneSpan span = wavelo::traces::laneSpan(records, lane);
    QCOMPARE(span.firstLevel, firstLevel);
    QCOMPARE(span.lastLevel, lastLevel);
    QCOMPARE(span.edges, edges);
    QVERIFY2(near(span.highShare, highShare), qPrintable(QString::number(span.highShare, 'g', 17)));
}

// Checked before the records are looked at, so an empty span throws as well.
void TestInspection::outsideRangeThrows() {
    const auto ty = tyRecords({0, 20});
    const auto bits = bitRecords({0, 20}, {1, 0});
    const std::vector<XyPoint> points{{1, 2}};
    // The values just outside each valid range: channels run from 0 to 3, axes from 0 to 1 and
    // lanes from 0 to 7.
    for (int channel : {-1, 4}) {
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, channelStatistics(ty, channel));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, channelStatistics({}, channel));
    }
    for (int axis : {-1, 2}) {
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, axisStatistics(points, axis));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, axisStatistics({}, axis));
    }
    for (int lane : {-1, 8}) {
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, wavelo::traces::laneSpan(bits, lane));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, wavelo::traces::laneSpan({}, lane));
    }
}

// These tests need no event loop, so no application object is created. The moc file included below
// supplies the meta-object through which Qt Test finds the slots.
QTEST_APPLESS_MAIN(TestInspection)
#include "tst_inspection.moc"
