/*
 * Checks how received text becomes frames, samples and time texts, and how command texts are
 * built. QtTest runs a slot that has a matching _data function once for each row of the table that
 * function fills. Most rows get their frame from makeFrame. The time tests pass frameTimeText both
 * the raw frame and its decoded sample, so they also fail when decodeFrame does. The slots share
 * no state and can run in any order.
 */
#include "device/commands.h"
#include "device/frame.h"

#include <limits>
#include <QTest>

using namespace wavelo::device;

namespace {

// A frame from its four numeric fields; the separators are whatever the caller likes.
QByteArray makeFrame(const QByteArray& stamp, const QByteArray& a, const QByteArray& b,
                     const QByteArray& inputs, const QByteArray& separators = "   ") {
    // Just these sizes give a whole frame: 2 + 13 + 1 + 4 + 1 + 4 + 1 + 4 = 30 characters. Rows
    // that need a wrong length cut or extend a finished frame instead.
    Q_ASSERT(stamp.size() == 13 && a.size() == 4 && b.size() == 4 && inputs.size() == 4);
    // The fields start at offsets 2, 16, 21 and 26. separators must hold at least three bytes,
    // since indices 0 to 2 are read without a size check.
    return "][" + stamp + separators[0] + a + separators[1] + b + separators[2] + inputs;
}

// a and b go in twice because a frame has two count fields while the sample holds four counts.
DeviceSample sample(qint64 stamp, qint32 a, qint32 b, qint32 inputs) {
    return DeviceSample{stamp, a, b, a, b, inputs};
}

// A fixed locale keeps the expected texts independent of the machine's settings.
QLocale german() {
    return QLocale(QLocale::German, QLocale::Germany);
}

} // namespace

// Lets DeviceSample be a column type in a test table. The macro specialises a Qt template, so it
// has to stand outside the namespaces.
Q_DECLARE_METATYPE(DeviceSample)

class TestFrame : public QObject {
    Q_OBJECT

private slots:
    void cleaning();
    void isFrame_data();
    void isFrame();
    void decode_data();
    void decode();
    void decodeFailure_data();
    void decodeFailure();
    void decodeRejectsNonFrame();
    void timeText_data();
    void timeText();
    void timeTextOfExtremeStamps();
    void timeTextInOtherLocales_data();
    void timeTextInOtherLocales();
    void timeTextsOfAStream();
    void epochSeconds();
    void lineEnding_data();
    void lineEnding();
    void outputCommand_data();
    void outputCommand();
};

void TestFrame::cleaning() {
    const QByteArray frame = makeFrame("0000000000999", "0255", "0128", "0005");
    // Line feeds at both ends and a carriage return inside the frame: 34 bytes. removeLineFeeds
    // leaves 32 of them, with both carriage returns; cleanReceivedText leaves the 30 of the frame.
    const QByteArray received = "\n" + frame.left(10) + "\r" + frame.mid(10) + "\r\n";
    QCOMPARE(removeLineFeeds(received), frame.left(10) + "\r" + frame.mid(10) + "\r");
    QCOMPARE(cleanReceivedText(received), frame);
    // The full qualification is needed because the slot isFrame hides the free function of that
    // name inside the class.
    QVERIFY(wavelo::device::isFrame(cleanReceivedText(received)));
}

void TestFrame::isFrame_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("expected");

    const QByteArray good = makeFrame("0000000000999", "0255", "0128", "0005");
    QTest::newRow("well formed") << good << true;
    // The length 3 is given because the literal starts with a NUL, which would otherwise end it at
    // once.
    QTest::newRow("any separators")
        << makeFrame("0000000000999", "0255", "0128", "0005", QByteArray("\0x]", 3)) << true;
    // isFrame judges length and opening marker, not the fields; letters in them are left for
    // decodeFrame to reject.
    QTest::newRow("bad fields still a frame")
        << makeFrame("abcdefghijklm", "0255", "0128", "zzzz") << true;
    QTest::newRow("29 characters") << good.chopped(1) << false;
    QTest::newRow("31 characters") << good + "0" << false;
    QTest::newRow("two frames joined") << good + good << false;
    QTest::newRow("starts []") << "[]" + good.mid(2) << false;
    // Cutting to 29 keeps the total at 30, so the row fails for the marker's position and not for
    // the length.
    QTest::newRow("blank before ][") << " " + good.left(29) << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("with line end") << good + "\r\n" << false;
}

void TestFrame::isFrame() {
    QFETCH(QByteArray, text);
    QFETCH(bool, expected);
    QCOMPARE(wavelo::device::isFrame(text), expected);
}

void TestFrame::decode_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<DeviceSample>("expected");

    QTest::newRow("zero padded") << makeFrame("0000000000999", "0255", "0128", "0005")
                                 << sample(999, 255, 128, 5);
    QTest::newRow("largest counts")
        << makeFrame("0000000000000", "9999", "9999", "9999") << sample(0, 9999, 9999, 9999);
    // Leading blanks and a sign are part of a valid field: "  +7" gives 7.
    QTest::newRow("minus and blanks")
        << makeFrame("1700000000123", "-001", " 255", "  +7") << sample(1700000000123, -1, 255, 7);
    // Each separator would change a number if it were read into a neighbouring field: the 9 would
    // turn 0002 into 90002, and the minus would turn 0003 into -3.
    QTest::newRow("separators ignored")
        << makeFrame("0000000001000", "0001", "0002", "0003", "]9-") << sample(1000, 1, 2, 3);
    QTest::newRow("largest stamp")
        << makeFrame("9999999999999", "0000", "0000", "0000") << sample(9999999999999, 0, 0, 0);
    // The sign takes one of the 13 characters, which leaves twelve digits for a negative stamp.
    QTest::newRow("negative stamp")
        << makeFrame("-999999999999", "0000", "0000", "0000") << sample(-999999999999, 0, 0, 0);
    QTest::newRow("blank padded stamp")
        << makeFrame("          123", "0000", "0000", "0000") << sample(123, 0, 0, 0);
}

void TestFrame::decode() {
    QFETCH(QByteArray, frame);
    QFETCH(DeviceSample, expected);
    const DeviceSample s = decodeFrame(frame);
    QCOMPARE(s.TimeStampMs, expected.TimeStampMs);
    QCOMPARE(s.CountA, expected.CountA);
    QCOMPARE(s.CountB, expected.CountB);
    // Compared with the sample's own CountA, since the frame has no separate field for CountC; the
    // same goes for CountD and CountB.
    QCOMPARE(s.CountC, s.CountA);
    QCOMPARE(s.CountD, s.CountB);
    QCOMPARE(s.Inputs, expected.Inputs);
}

void TestFrame::decodeFailure_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("message");

    const QByteArray okStamp = "0000000000999";
    QTest::newRow("hex digit in A") << makeFrame(okStamp, "02a5", "0128", "0005")
                                    << QByteArray("02a5") << "'02a5' is not a valid integer value";
    // Blanks are accepted before a number, as in " 255", but not between or after its digits.
    QTest::newRow("blank after digits")
        << makeFrame(okStamp, "0255", "12 3", "0005") << QByteArray("12 3")
        << "'12 3' is not a valid integer value";
    QTest::newRow("blank after sign")
        << makeFrame(okStamp, "- 01", "0128", "0005") << QByteArray("- 01")
        << "'- 01' is not a valid integer value";
    QTest::newRow("sign only") << makeFrame(okStamp, "0255", "0128", "   +") << QByteArray("   +")
                               << "'   +' is not a valid integer value";
    QTest::newRow("all blanks") << makeFrame(okStamp, "0255", "0128", "    ") << QByteArray("    ")
                                << "'    ' is not a valid integer value";
    // A bad stamp is reported as "not a valid number", while counts and inputs say "integer
    // value".
    QTest::newRow("bad stamp") << makeFrame("00000000009x9", "0255", "0128", "0005")
                               << QByteArray("00000000009x9")
                               << "'00000000009x9' is not a valid number";
    // Counts are converted before the stamp, and A before B before the inputs.
    QTest::newRow("A before stamp") << makeFrame("xxxxxxxxxxxxx", "x255", "y128", "z005")
                                    << QByteArray("x255") << "'x255' is not a valid integer value";
    QTest::newRow("B before inputs") << makeFrame("xxxxxxxxxxxxx", "0255", "y128", "z005")
                                     << QByteArray("y128") << "'y128' is not a valid integer value";
    QTest::newRow("inputs before stamp")
        << makeFrame("xxxxxxxxxxxxx", "0255", "0128", "z005") << QByteArray("z005")
        << "'z005' is not a valid integer value";
    // The literal is split after \0 because "\012" would be read as one octal escape, a line feed.
    // fieldText keeps the raw NUL, but the message shows U+FFFD in its place, so what(), a C
    // string, is not cut short there.
    QTest::newRow("NUL does not cut the message")
        << makeFrame(okStamp,
                     QByteArray("0\0"
                                "12",
                                4),
                     "0128", "0005")
        << QByteArray("0\0"
                      "12",
                      4)
        << QString("'0\uFFFD12' is not a valid integer value");
}

void TestFrame::decodeFailure() {
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, field);
    QFETCH(QString, message);
    try {
        decodeFrame(frame);
        // Reached when decodeFrame returns normally; QFAIL then leaves the slot. An exception of
        // another type is not caught here and fails the test too.
        QFAIL("decoding did not fail");
    } catch (const FrameFieldError& e) {
        QCOMPARE(e.fieldText(), field);
        QCOMPARE(e.message(), message);
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
}

void TestFrame::decodeRejectsNonFrame() {
    // Text without the shape of a frame is refused before any field is looked at, so no field text
    // is expected here.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, decodeFrame("]["));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, decodeFrame(QByteArray()));
}

void TestFrame::timeText_data() {
    QTest::addColumn<QByteArray>("stamp");
    QTest::addColumn<QString>("expected");

    // The seconds must stay at 00 and not round up to 01. The expected texts are in UTC, whatever
    // the machine's time zone.
    QTest::newRow("999 ms rounds down") << QByteArray("0000000000999") << "01.01.1970 00:00:00.999";
    QTest::newRow("500 ms") << QByteArray("0000000000500") << "01.01.1970 00:00:00.500";
    QTest::newRow("midnight") << QByteArray("0000000000000") << "01.01.1970 00:00:00.000";
    // 2147483648 seconds is one more than a signed 32-bit integer can hold.
    QTest::newRow("past 2038") << QByteArray("2147483648000") << "19.01.2038 03:14:08.000";
    QTest::newRow("year 2100") << QByteArray("4107587696789") << "01.03.2100 12:34:56.789";
    QTest::newRow("largest field") << QByteArray("9999999999999") << "20.11.2286 17:46:39.999";
    // Stamps before the epoch round down to the earlier second: -1 ms is second -1 plus 999 ms,
    // not second 0 minus 1 ms.
    QTest::newRow("1 ms before epoch") << QByteArray("-000000000001") << "31.12.1969 23:59:59.999";
    QTest::newRow("one day before") << QByteArray("-000086400000") << "31.12.1969 00:00:00.000";
    // -999999999999 ms is second -1000000000 plus 1 ms, hence .001.
    QTest::newRow("smallest field") << QByteArray("-999999999999") << "24.04.1938 22:13:20.001";
    // Padded fields: characters 13 to 15 are not the milliseconds' digits.
    QTest::newRow("blank padded") << QByteArray("           12") << "01.01.1970 00:00:00.012";
    QTest::newRow("sign and blanks") << QByteArray("          +12") << "01.01.1970 00:00:00.012";
}

void TestFrame::timeText() {
    QFETCH(QByteArray, stamp);
    QFETCH(QString, expected);
    const QByteArray frame = makeFrame(stamp, "0255", "0128", "0005");
    QCOMPARE(frameTimeText(frame, decodeFrame(frame), german()), expected);
}

// No frame carries these, but the milliseconds must not overflow on the way.
void TestFrame::timeTextOfExtremeStamps() {
    const QByteArray frame = makeFrame("0000000000000", "0255", "0128", "0005");
    DeviceSample s;
    // Set by hand, so the milliseconds must come from the sample and not from the frame's zeros.
    // The smallest value ends in 808, and rounding down gives 1000 - 808 = 192. Negating it would
    // overflow, as its positive counterpart does not fit in 64 bits.
    s.TimeStampMs = std::numeric_limits<qint64>::min();
    QVERIFY(frameTimeText(frame, s, german()).endsWith(u".192"));
    s.TimeStampMs = std::numeric_limits<qint64>::min() + 1;
    QVERIFY(frameTimeText(frame, s, german()).endsWith(u".193"));
}

void TestFrame::timeTextInOtherLocales_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");
    // The milliseconds follow the locale's whole text, so here they stand after PM.
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates)
                           << "3/1/2100 12:34:56 PM.789";
    QTest::newRow("fr_FR") << QLocale(QLocale::French, QLocale::France)
                           << "01/03/2100 12:34:56.789";
    QTest::newRow("ja_JP") << QLocale(QLocale::Japanese, QLocale::Japan)
                           << QString::fromUtf8("2100/03/01 12\u664234\u520656\u79d2.789");
}

// Other locales' formats: the year gets four digits and the zone part is left out.
void TestFrame::timeTextInOtherLocales() {
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    const QByteArray frame = makeFrame("4107587696789", "0255", "0128", "0005");
    QCOMPARE(frameTimeText(frame, decodeFrame(frame), locale), expected);
}

// The texts of a stream, made once a second: each is the text of its frame alone, across
// seconds, a clock that goes back, padded stamps and a change of locale.
void TestFrame::timeTextsOfAStream() {
    // The first two stamps share a second and the third starts the next. The fourth stays in that
    // second but changes the locale, and the fifth goes back a second. The two forms of 12 must
    // give the same text, while -12 belongs to second -1 and would share second 0 if division cut
    // towards zero.
    const QList<std::pair<QByteArray, QLocale>> stream{
        {"1700000000998", german()},
        {"1700000000999", german()},
        {"1700000001000", german()},
        {"1700000001001", QLocale(QLocale::English, QLocale::UnitedStates)},
        {"1700000000500", QLocale(QLocale::English, QLocale::UnitedStates)},
        {"          +12", german()},
        {"0000000000012", german()},
        {"-000000000012", german()}};
    // One object serves the whole loop, so that anything it keeps from an earlier call could show
    // up as a wrong later text.
    FrameTimeTexts texts;
    for (const auto& [stamp, locale] : stream) {
        const QByteArray frame = makeFrame(stamp, "0255", "0128", "0005");
        const DeviceSample sample = decodeFrame(frame);
        QCOMPARE(texts.text(frame, sample, locale), frameTimeText(frame, sample, locale));
    }
}

void TestFrame::epochSeconds() {
    // The result counts days, with the epoch at day 25569; half a day, 43200 seconds, adds 0.5.
    QCOMPARE(epochSecondsToDateTime(0), 25569.0);
    QCOMPARE(epochSecondsToDateTime(43200), 25569.5);
    QCOMPARE(epochSecondsToDateTime(-86400), 25568.0);
    // 4102444800 / 86400 = 47482 days, and 47482 + 25569 = 73051. The seconds exceed a signed
    // 32-bit integer.
    QCOMPARE(epochSecondsToDateTime(qint64(4102444800)), 73051.0); // 2100-01-01
}

void TestFrame::lineEnding_data() {
    QTest::addColumn<bool>("cr");
    QTest::addColumn<bool>("lf");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("neither") << false << false << QByteArray("A1");
    QTest::newRow("LF only (start setting)") << false << true << QByteArray("A1\n");
    QTest::newRow("CR only") << true << false << QByteArray("A1\r");
    QTest::newRow("CR then LF") << true << true << QByteArray("A1\r\n");
}

void TestFrame::lineEnding() {
    QFETCH(bool, cr);
    QFETCH(bool, lf);
    QFETCH(QByteArray, expected);
    QCOMPARE(wavelo::device::lineEnding("A1", cr, lf), expected);
}

void TestFrame::outputCommand_data() {
    QTest::addColumn<int>("digitalout");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("all off") << 0 << QByteArray("O10000");
    // The number is a bit mask, 1 + 4 = 5 for outputs 0 and 2, written in decimal and padded to
    // four digits after "O1".
    QTest::newRow("outputs 0 and 2") << 5 << QByteArray("O10005");
    QTest::newRow("all on") << 255 << QByteArray("O10255");
    // Four digits are a minimum width: a longer number is written in full and not cut.
    QTest::newRow("more than four digits") << 12345 << QByteArray("O112345");
}

void TestFrame::outputCommand() {
    QFETCH(int, digitalout);
    QFETCH(QByteArray, expected);
    QCOMPARE(wavelo::device::outputCommand(digitalout), expected);
    // outputCommand adds no line end itself; lineEnding appends it afterwards.
    QCOMPARE(wavelo::device::lineEnding(wavelo::device::outputCommand(digitalout), true, true),
             expected + "\r\n");
}

// Creates no application object, so tests added here cannot rely on an event loop.
QTEST_APPLESS_MAIN(TestFrame)
#include "tst_frame.moc"
