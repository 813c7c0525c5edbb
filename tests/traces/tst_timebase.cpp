#include "traces/timebase.h"

#include <limits>
#include <QRegularExpression>
#include <QTest>

using namespace wavelo::traces;

class TestTimeBase : public QObject {
    Q_OBJECT

private slots:
    void derivedValues_data();
    void derivedValues();
    void itemTextsAlignTheNumber();
    void pollingIntervalRounding_data();
    void pollingIntervalRounding();
    void indexOutsideTable();
};

void TestTimeBase::derivedValues_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("itemText");
    QTest::addColumn<int>("xmax");
    QTest::addColumn<int>("pollingInterval");
    QTest::addColumn<int>("bitInterval");
    QTest::addColumn<int>("xdiv");

    QTest::newRow("1 s") << 0 << "   1 Sekunde" << 1 << 20 << 20 << 0;
    QTest::newRow("2 s") << 1 << "   2 Sekunden" << 2 << 20 << 20 << 0;
    QTest::newRow("5 s") << 2 << "   5 Sekunden" << 5 << 20 << 20 << 0;
    QTest::newRow("10 s") << 3 << " 10 Sekunden" << 10 << 20 << 20 << 0;
    QTest::newRow("20 s") << 4 << " 20 Sekunden" << 20 << 20 << 20 << 0;
    QTest::newRow("30 s") << 5 << " 30 Sekunden" << 30 << 30 << 30 << 2;
    QTest::newRow("50 s") << 6 << " 50 Sekunden" << 50 << 50 << 50 << 5;
    QTest::newRow("60 s") << 7 << " 60 Sekunden" << 60 << 60 << 60 << 5;
    QTest::newRow("2 min") << 8 << "   2 Minuten" << 120 << 120 << 120 << 10;
    QTest::newRow("5 min") << 9 << "   5 Minuten" << 300 << 300 << 300 << 30;
    QTest::newRow("10 min") << 10 << " 10 Minuten" << 600 << 600 << 600 << 50;
    QTest::newRow("20 min") << 11 << " 20 Minuten" << 1200 << 800 << 800 << 100;
    QTest::newRow("30 min") << 12 << " 30 Minuten" << 1800 << 1200 << 1200 << 200;
    QTest::newRow("50 min") << 13 << " 50 Minuten" << 3000 << 2000 << 2000 << 500;
    QTest::newRow("60 min") << 14 << " 60 Minuten" << 3600 << 2400 << 2400 << 600;
    QTest::newRow("2 h") << 15 << "   2 Stunden" << 7200 << 4800 << 4800 << 0;
    // From 3 hours on the time base asks for more than the track bar's 5000 ms, which the bench
    // limits it to; the bit recorder's Start sets its interval unlimited.
    QTest::newRow("3 h") << 16 << "   3 Stunden" << 10800 << 7200 << 7200 << 0;
    QTest::newRow("4 h") << 17 << "   4 Stunden" << 14400 << 9600 << 9600 << 0;
    QTest::newRow("6 h") << 18 << "   6 Stunden" << 21600 << 14400 << 14400 << 0;
    QTest::newRow("8 h") << 19 << "   8 Stunden" << 28800 << 19200 << 19200 << 0;
    QTest::newRow("10 h") << 20 << " 10 Stunden" << 36000 << 24000 << 24000 << 0;
    QTest::newRow("12 h") << 21 << " 12 Stunden" << 43200 << 28800 << 28800 << 0;
    QTest::newRow("24 h") << 22 << " 24 Stunden" << 86400 << 57600 << 57600 << 0;
}

void TestTimeBase::derivedValues() {
    QFETCH(int, index);
    QFETCH(QString, itemText);
    QFETCH(int, xmax);
    QFETCH(int, pollingInterval);
    QFETCH(int, bitInterval);
    QFETCH(int, xdiv);
    const TimeBaseRow& row = timeBaseAt(index);
    QCOMPARE(QString::fromLatin1(row.ItemText), itemText);
    QCOMPARE(row.xMax(), xmax);
    QCOMPARE(row.pollingInterval(), pollingInterval);
    QCOMPARE(row.bitInterval(), bitInterval);
    QCOMPARE(row.xDiv, xdiv);
    QVERIFY(row.Points <= SweepCapacity);
}

// Numbers below 10 get three leading blanks, the others one, so the list reads right-aligned.
void TestTimeBase::itemTextsAlignTheNumber() {
    // The table above covers indexes 0 to 22. A row added to the time bases fails here until the
    // expected values, and the 23 in `indexOutsideTable`, follow.
    QCOMPARE(TimeBaseTable.size(), std::size_t(23));
    // The anchors reject stray blanks at either end, and the optional n admits the singular of the
    // first row.
    const QRegularExpression shape(u"^(   [1-9]| [1-9][0-9]) (Sekunden?|Minuten|Stunden)$"_qs);
    for (const TimeBaseRow& row : TimeBaseTable)
        QVERIFY2(shape.match(QString::fromLatin1(row.ItemText)).hasMatch(), row.ItemText);
}

void TestTimeBase::pollingIntervalRounding_data() {
    QTest::addColumn<int>("xmax");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("expected");
    QTest::newRow("62.5 ties to even") << 1 << 16 << 62;
    QTest::newRow("187.5 ties to even") << 3 << 16 << 188;
    QTest::newRow("33.33 to nearest") << 1 << 30 << 33;
    QTest::newRow("66.67 to nearest") << 2 << 30 << 67;
    QTest::newRow("beyond the track bar") << 5001 << 1000 << 5001;
    QTest::newRow("no points, the slowest") << 10 << 0 << std::numeric_limits<int>::max();
}

void TestTimeBase::pollingIntervalRounding() {
    QFETCH(int, xmax);
    QFETCH(int, points);
    QFETCH(int, expected);
    QCOMPARE(pollingInterval(xmax, points), expected);
}

void TestTimeBase::indexOutsideTable() {
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, timeBaseAt(-1));
    // 23 is the first index past the table, whose last row is 22.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, timeBaseAt(23));
}

QTEST_APPLESS_MAIN(TestTimeBase)
#include "tst_timebase.moc"
