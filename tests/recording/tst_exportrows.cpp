/*
 * Checks the text that tyRows(), xyRows() and bitRows() make of measured points, with the header
 * and the CSV text that go with it. Qt Test fills the table of a slot from the function of the
 * same name ending in _data. In rows_data() the functions under test already run while the table
 * is built, so rows() merely compares two texts. Times go in as milliseconds and come out as
 * seconds with three decimals.
 */
#include "recording/exportrows.h"

#include <QtTest>
#include <vector>

using namespace wavelo::recording;
using namespace wavelo::traces;

namespace {

// Fixed here so that the expected decimal commas do not depend on the machine's locale.
const QLocale German(QLocale::German);

} // namespace

class TestExportRows : public QObject {
    Q_OBJECT

private slots:
    void tyColumnsOfEachChannelSet_data();
    void tyColumnsOfEachChannelSet();
    void rows_data();
    void rows();
    void emptyGivesEmptyText();
    void decimalSeparatorFollowsLocale();
    void fullXyStore();
};

void TestExportRows::tyColumnsOfEachChannelSet_data() {
    QTest::addColumn<int>("set");
    QTest::addColumn<QString>("text");
    // The CSV file's header line names the same columns.
    QTest::addColumn<QString>("header");
    QTest::newRow("A-Eingang") << 0 << "2,500\t2,51\r\n" << QStringLiteral("Zeit [s];A [V]");
    QTest::newRow("B-Eingang") << 1 << "2,500\t5,00\r\n" << QStringLiteral("Zeit [s];B [V]");
    QTest::newRow("A/B-Eingang") << 2 << "2,500\t2,51\t5,00\r\n"
                                 << QStringLiteral("Zeit [s];A [V];B [V]");
    QTest::newRow("C-Eingang") << 3 << "2,500\t1,00\r\n" << QStringLiteral("Zeit [s];C [V]");
    QTest::newRow("D-Eingang") << 4 << "2,500\t0,00\r\n" << QStringLiteral("Zeit [s];D [V]");
    QTest::newRow("C/D-Eingang") << 5 << "2,500\t1,00\t0,00\r\n"
                                 << QStringLiteral("Zeit [s];C [V];D [V]");
    QTest::newRow("ABCD-Eingang") << 6 << "2,500\t2,51\t5,00\t1,00\t0,00\r\n"
                                  << QStringLiteral("Zeit [s];A [V];B [V];C [V];D [V]");
    // Without a channel set the time column stays, in the row and in the header.
    QTest::newRow("nothing selected") << -1 << "2,500\r\n" << QStringLiteral("Zeit [s]");
}

void TestExportRows::tyColumnsOfEachChannelSet() {
    QFETCH(int, set);
    QFETCH(QString, text);
    // 255 counts are 5 V, so 128 gives 2.5098 and prints as 2,51, and 51 gives 1,00; the 2500 ms
    // become 2,500 s. The four values differ, so swapped columns would show.
    const TyPoint record{128, 255, 51, 0, 2500};
    QCOMPARE(tyRows(std::span(&record, 1), set, German), text);
    QFETCH(QString, header);
    QCOMPARE(tyHeader(set), header);
    // QString(text) is a copy, since replace() changes the string it is called on.
    QCOMPARE(csvText(header, text),
             header + QStringLiteral("\r\n") + QString(text).replace(u'\t', u';'));
}

void TestExportRows::rows_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Stamps out of order show that rows come out as they went in, unsorted. The -1 checks that
    // the sign survives when the whole seconds are 0.
    const std::vector<TyPoint> ty{{0, 255, 0, 0, 0}, {-51, -255, 0, 0, -1500}, {0, 0, 0, 0, -1}};
    const std::vector<XyPoint> xy{{0, 255}, {-255, 9999}, {128, -1}};
    // The point holds the inputs first and the time second; the row prints them the other way
    // round.
    const std::vector<BitPoint> bit{{5, 2500}, {9999, 0}, {-3, 2000000000}};
    QTest::newRow("TY, oldest first, negatives")
        << tyRows(ty, 2, German)
        << "0,000\t0,00\t5,00\r\n-1,500\t-1,00\t-5,00\r\n-0,001\t0,00\t0,00\r\n";
    QTest::newRow("XY") << xyRows(xy, German) << "0,00\t5,00\r\n-5,00\t196,06\r\n2,51\t-0,02\r\n";
    // No group separators, however large; the inputs as plain integers.
    QTest::newRow("bit") << bitRows(bit, German)
                         << "2,500\t5\r\n0,000\t9999\r\n2000000,000\t-3\r\n";
    // Polled every millisecond: each row keeps its own time.
    const std::vector<TyPoint> tyFast{{0, 0, 0, 0, 1000},
                                      {0, 0, 0, 0, 1001},
                                      {0, 0, 0, 0, 1009},
                                      {0, 0, 0, 0, 1999},
                                      {0, 0, 0, 0, 86399999}};
    const std::vector<BitPoint> bitFast{{1, 1}, {2, 2}, {3, 10}, {4, 86345000}};
    QTest::newRow("TY at 1 ms") << tyRows(tyFast, 0, German)
                                << "1,000\t0,00\r\n1,001\t0,00\r\n1,009\t0,00\r\n"
                                   "1,999\t0,00\r\n86399,999\t0,00\r\n";
    QTest::newRow("bit at 1 ms") << bitRows(bitFast, German)
                                 << "0,001\t1\r\n0,002\t2\r\n0,010\t3\r\n86345,000\t4\r\n";
}

void TestExportRows::rows() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TestExportRows::emptyGivesEmptyText() {
    QVERIFY(tyRows({}, 6, German).isEmpty());
    QVERIFY(xyRows({}, German).isEmpty());
    QVERIFY(bitRows({}, German).isEmpty());
}

void TestExportRows::decimalSeparatorFollowsLocale() {
    const TyPoint record{128, 255, 128, 255, 2500};
    QCOMPARE(tyRows(std::span(&record, 1), 2, QLocale(QLocale::English)),
             QString("2.500\t2.51\t5.00\r\n"));
    QCOMPARE(fixedTwo(1234567.891, German), QString("1234567,89"));
    QCOMPARE(fixedTwo(-0.5, QLocale(QLocale::English)), QString("-0.50"));
}

void TestExportRows::fullXyStore() {
    std::vector<XyPoint> points(8190);
    // The last index, 8189, leaves 253 when divided by 256: x is 253 counts or 4,96 V and y is 255
    // - 253 = 2 counts or 0,04 V, the row checked at the end.
    for (int i = 0; i < 8190; ++i)
        points[std::size_t(i)] = XyPoint{i % 256, 255 - i % 256};
    const QString text = xyRows(points, German);
    QCOMPARE(text.count(QStringLiteral("\r\n")), 8190);
    QVERIFY(text.startsWith(QStringLiteral("0,00\t5,00\r\n0,02\t4,98\r\n")));
    QVERIFY(text.endsWith(QStringLiteral("\r\n4,96\t0,04\r\n")));
}

QTEST_MAIN(TestExportRows)
#include "tst_exportrows.moc"
