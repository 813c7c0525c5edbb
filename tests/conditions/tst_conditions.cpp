// Conditions on samples and the alarms they fire: the watches' rules over streams of samples,
// the order of an alarm set's switches, and the one text form read and written back.
#include "conditions/alarmtext.h"
#include "conditions/condition.h"

#include <cmath>
#include <numbers>
#include <QRandomGenerator>
#include <QtTest>

using namespace wavelo;
using namespace wavelo::conditions;

Q_DECLARE_METATYPE(wavelo::conditions::Condition)
Q_DECLARE_METATYPE(wavelo::conditions::Alarm)

namespace wavelo::conditions {
// QCOMPARE shows a differing alarm in its own words, with the fields the text may hide.
char* toString(const Alarm& alarm) {
    const auto* pattern = std::get_if<Pattern>(&alarm.condition);
    const QString text =
        alarmText(alarm, QLocale::c()) +
        (pattern ? QStringLiteral(" [mask %1 value %2]").arg(pattern->mask).arg(pattern->value)
                 : QString());
    return QTest::toString(text);
}
} // namespace wavelo::conditions

namespace {

const QLocale German(QLocale::German, QLocale::Germany);

// The watched channel carries `value`; the others move the opposite way and the inputs carry
// its low byte, so a watch that reads the wrong field fires at the wrong samples.
device::DeviceSample sampleOn(Channel channel, int value) {
    device::DeviceSample s{0, 255 - value, 255 - value, 255 - value, 255 - value, value & 0xFF};
    qint32* counts[] = {&s.CountA, &s.CountB, &s.CountC, &s.CountD};
    *counts[int(channel)] = value;
    return s;
}

Channel channelOf(const Condition& condition) {
    if (const auto* c = std::get_if<Crossing>(&condition))
        return c->channel;
    if (const auto* w = std::get_if<Window>(&condition))
        return w->channel;
    return Channel::A;
}

int crossingsFired(ConditionWatch watch, const QList<int>& counts) {
    int fired = 0;
    for (const int count : counts)
        fired += watch.take(sampleOn(Channel::A, count));
    return fired;
}

} // namespace

class TestConditions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void problems_data();
    void problems();
    void watch_data();
    void watch();
    void noiseWithinHysteresisFiresOncePerCrossing();
    void alarmSetOrderAndOutputs();
    void alarmSetTakesWithoutGrowing();
    void parses_data();
    void parses();
    void refuses_data();
    void refuses();
    void roundTrip_data();
    void roundTrip();
};

void TestConditions::initTestCase() {
    // conditionProblem speaks the user's locale; the tests fix it.
    QLocale::setDefault(German);
}

void TestConditions::problems_data() {
    QTest::addColumn<Condition>("condition");
    QTest::addColumn<QString>("problem");
    // Falling from 4 V, the way back reaches 5 V: the highest count still rearms it.
    QTest::newRow("crossing fine") << Condition(Crossing{Channel::B, Edge::Falling, 4, 1}) << "";
    QTest::newRow("level too high") << Condition(Crossing{Channel::A, Edge::Rising, 6, 0})
                                    << "Der Pegel 6 V liegt außerhalb von 0 bis 5 V.";
    QTest::newRow("level negative") << Condition(Crossing{Channel::A, Edge::Rising, -0.5, 0})
                                    << "Der Pegel -0,5 V liegt außerhalb von 0 bis 5 V.";
    QTest::newRow("level not a number")
        << Condition(Crossing{Channel::A, Edge::Rising, std::nan(""), 0})
        << "Der Pegel nan V liegt außerhalb von 0 bis 5 V.";
    QTest::newRow("hysteresis negative") << Condition(Crossing{Channel::A, Edge::Either, 2, -0.1})
                                         << "Die Hysterese -0,1 V liegt außerhalb von 0 bis 5 V.";
    QTest::newRow("way back below 0 V")
        << Condition(Crossing{Channel::A, Edge::Rising, 2.5, 3})
        << "Mit der Hysterese 3 V müsste A erst unter -0,5 V fallen; tiefer als 0 V geht kein "
           "Kanal.";
    // 0 V itself is the lowest count: nothing lies below it.
    QTest::newRow("way back down to 0 V")
        << Condition(Crossing{Channel::B, Edge::Either, 0.1, 0.2})
        << "Mit der Hysterese 0,2 V müsste B erst unter 0 V fallen; tiefer als 0 V geht kein "
           "Kanal.";
    QTest::newRow("way back above 5 V")
        << Condition(Crossing{Channel::D, Edge::Falling, 4.5, 0.6})
        << "Mit der Hysterese 0,6 V müsste D erst 5,1 V erreichen; höher als 5 V geht kein Kanal.";
    QTest::newRow("window fine") << Condition(Window{Channel::C, true, 2, 2, 0}) << "";
    QTest::newRow("inside, left above") << Condition(Window{Channel::C, true, 0, 2, 1}) << "";
    QTest::newRow("inside, never left")
        << Condition(Window{Channel::C, true, 1, 4, 1})
        << "Mit der Hysterese 1 V verließe C das Fenster erst unter 0 V oder über 5 V; dorthin "
           "geht kein Kanal.";
    // 2 V is count 102: one count left to come back to.
    QTest::newRow("outside, back at one count")
        << Condition(Window{Channel::A, false, 1, 3, 1}) << "";
    QTest::newRow("outside, no way back")
        << Condition(Window{Channel::A, false, 1, 2, 0.6})
        << "Mit der Hysterese 0,6 V gilt A an keinem Messwert im Fenster 1 V bis 2 V als zurück.";
    // 1,5 V lies between counts 76 and 77.
    QTest::newRow("outside, way back between two counts")
        << Condition(Window{Channel::A, false, 1, 2, 0.5})
        << "Mit der Hysterese 0,5 V gilt A an keinem Messwert im Fenster 1 V bis 2 V als zurück.";
    QTest::newRow("window upside down")
        << Condition(Window{Channel::C, false, 3, 2.5, 0})
        << "Die untere Grenze 3 V liegt über der oberen Grenze 2,5 V.";
    QTest::newRow("window high too high")
        << Condition(Window{Channel::C, true, 1, 5.5, 0})
        << "Die obere Grenze 5,5 V liegt außerhalb von 0 bis 5 V.";
    QTest::newRow("pattern fine") << Condition(Pattern{0x81, 0x01, false}) << "";
    QTest::newRow("pattern cares for nothing")
        << Condition(Pattern{0, 0, true}) << "Das Muster beachtet keinen Eingang.";
    QTest::newRow("pattern value beyond its mask")
        << Condition(Pattern{0x01, 0x03, false})
        << "Das Muster verlangt einen Wert an Eingängen, die es nicht beachtet.";
}

void TestConditions::problems() {
    QFETCH(Condition, condition);
    QFETCH(QString, problem);
    QCOMPARE(conditionProblem(condition), problem);
}

// Each row feeds values into one watch: the watched channel's count, or the inputs of a pattern.
// `expected` holds a character per value: "!" fires, "." does not, "|" marks a reset (value -1).
void TestConditions::watch_data() {
    QTest::addColumn<Condition>("condition");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QString>("expected");

    // 2 V is 102 counts; 0.5 V of hysteresis 25.5 counts.
    const Condition rising = Crossing{Channel::B, Edge::Rising, 2, 0.5};
    QTest::newRow("rising fires on the way up") << rising << QList{50, 110, 50, 110} << ".!.!";
    QTest::newRow("rising fires at the level itself") << rising << QList{50, 101, 102} << "..!";
    QTest::newRow("rising holds within its hysteresis")
        << rising << QList{50, 110, 80, 110, 70, 110} << ".!...!";
    QTest::newRow("rising: a first sample above only tells")
        << rising << QList{110, 50, 110} << "..!";
    QTest::newRow("rising: a first sample in the band tells nothing")
        << rising << QList{90, 110, 50, 110} << "...!";
    QTest::newRow("rising starts afresh after a reset")
        << rising << QList{50, 110, -1, 110, 50, 110} << ".!|..!";

    const Condition falling = Crossing{Channel::C, Edge::Falling, 2, 0.5};
    QTest::newRow("falling fires on the way down")
        << falling << QList{150, 101, 150, 101} << ".!.!";
    QTest::newRow("falling needs to drop below the level")
        << falling << QList{150, 102, 101} << "..!";
    QTest::newRow("falling holds within its hysteresis")
        << falling << QList{150, 101, 120, 101, 130, 101} << ".!...!";
    QTest::newRow("falling: a first sample below only tells")
        << falling << QList{50, 150, 50} << "..!";

    // Either switches at 2 V ± 0.5 V: 76.5 and 127.5 counts.
    const Condition either = Crossing{Channel::D, Edge::Either, 2, 1};
    QTest::newRow("either fires both ways") << either << QList{50, 130, 100, 50, 130} << ".!.!!";
    QTest::newRow("either: a first sample in the band tells nothing")
        << either << QList{100, 130, 100, 50} << "...!";
    QTest::newRow("crossing without hysteresis")
        << Condition(Crossing{Channel::A, Edge::Either, 2, 0}) << QList{101, 102, 101, 102}
        << ".!!!";

    // 1 V … 3 V are 51 … 153 counts; left beyond 25.5 and 178.5, or inside 76.5 … 127.5.
    const Condition inside = Window{Channel::A, true, 1, 3, 0.5};
    QTest::newRow("inside fires on the first sample") << inside << QList{100} << "!";
    QTest::newRow("inside is left below the hysteresis")
        << inside << QList{20, 100, 40, 100, 20, 100} << ".!...!";
    QTest::newRow("inside is left above the hysteresis")
        << inside << QList{100, 170, 180, 153} << "!..!";
    QTest::newRow("inside starts afresh after a reset") << inside << QList{100, -1, 100} << "!|!";
    QTest::newRow("inside takes its limits as inside")
        << Condition(Window{Channel::B, true, 1, 3, 0}) << QList{51, 50, 153, 154, 153} << "!.!.!";

    const Condition outside = Window{Channel::C, false, 1, 3, 0.5};
    QTest::newRow("outside fires on the first sample") << outside << QList{200} << "!";
    QTest::newRow("outside above is left well inside")
        << outside << QList{100, 200, 140, 120, 160} << ".!..!";
    QTest::newRow("outside below is left well inside")
        << outside << QList{100, 50, 60, 80, 50} << ".!..!";

    // Input 7 low and input 0 high, the others free.
    const Condition pattern = Pattern{0x81, 0x01, false};
    QTest::newRow("pattern: a first sample only tells") << pattern << QList{0x01, 0x01} << "..";
    QTest::newRow("pattern fires when it becomes true")
        << pattern << QList{0x00, 0x03, 0x43, 0x83, 0x01} << ".!..!";
    QTest::newRow("pattern starts afresh after a reset")
        << pattern << QList{0x00, 0x01, -1, 0x01, 0x00, 0x01} << ".!|..!";
    const Condition changes = Pattern{0x0F, 0, true};
    QTest::newRow("changes of cared-for inputs")
        << changes << QList{0x0F, 0x0F, 0xFF, 0xFE, 0xFE, 0xF6} << "...!.!";
    QTest::newRow("changes: a first sample only remembers")
        << changes << QList{0x01, -1, 0x00, 0x01} << ".|.!";
}

void TestConditions::watch() {
    QFETCH(Condition, condition);
    QFETCH(QList<int>, values);
    QFETCH(QString, expected);
    QCOMPARE(values.size(), expected.size());
    ConditionWatch watch(condition);
    QString got;
    for (const int value : values) {
        if (value < 0) {
            watch.reset();
            got += u'|';
        } else {
            got += watch.take(sampleOn(channelOf(condition), value)) ? u'!' : u'.';
        }
    }
    QCOMPARE(got, expected);
}

// A slow sine through 2.5 V with ±3 counts of noise: a hysteresis of 0.2 V (10.2 counts) sees
// each of the five rises and five falls once; without one the noise fires at every crossing.
void TestConditions::noiseWithinHysteresisFiresOncePerCrossing() {
    QRandomGenerator noise(42);
    QList<int> counts;
    const int period = 2000;
    for (int i = 0; i < 5 * period; ++i) {
        const double phase = 2 * std::numbers::pi * i / period - std::numbers::pi / 2;
        counts << int(std::lround(127.5 + 100 * std::sin(phase))) + noise.bounded(-3, 4);
    }
    QCOMPARE(crossingsFired(ConditionWatch(Crossing{Channel::A, Edge::Rising, 2.5, 0.2}), counts),
             5);
    QCOMPARE(crossingsFired(ConditionWatch(Crossing{Channel::A, Edge::Falling, 2.5, 0.2}), counts),
             5);
    QCOMPARE(crossingsFired(ConditionWatch(Crossing{Channel::A, Edge::Either, 2.5, 0.2}), counts),
             10);
    const int chatter =
        crossingsFired(ConditionWatch(Crossing{Channel::A, Edge::Rising, 2.5, 0}), counts);
    QVERIFY2(chatter > 10, qPrintable(QString::number(chatter)));
}

void TestConditions::alarmSetOrderAndOutputs() {
    // All fire on the first sample but the crossing; the first two switch output 3 both ways.
    const Alarm on{QStringLiteral("an"), Window{Channel::A, true, 0, 5, 0}, {.setOutputs = 0x08}};
    const Alarm off{QStringLiteral("aus"),
                    Window{Channel::B, true, 1, 5, 0},
                    {.setOutputs = 0x01, .clearOutputs = 0x08}};
    const Alarm rise{QString(), Crossing{Channel::A, Edge::Rising, 4, 0}, {.setOutputs = 0x80}};
    const device::DeviceSample low{0, 100, 100, 100, 100, 0x01};
    const device::DeviceSample high{1, 250, 250, 250, 250, 0x01};

    AlarmSet set({on, off, rise});
    QCOMPARE(set.take(low), (std::vector<int>{0, 1}));
    QCOMPARE(set.outputsAfter(0x40, {0, 1}), 0x41);
    QCOMPARE(set.outputsAfter(0x40, {}), 0x40);
    const std::vector<int> risen = set.take(high);
    QCOMPARE(risen, (std::vector<int>{2}));
    QCOMPARE(set.outputsAfter(0x40, risen), 0xC0);

    AlarmSet reversed({off, on});
    const std::vector<int> fired = reversed.take(low);
    QCOMPARE(fired, (std::vector<int>{0, 1}));
    QCOMPARE(reversed.outputsAfter(0x40, fired), 0x49);
    QVERIFY(reversed.take(low).empty());
    reversed.reset();
    QCOMPARE(reversed.take(low), (std::vector<int>{0, 1}));
}

// The list handed out is the set's own, sized once for every alarm firing together.
void TestConditions::alarmSetTakesWithoutGrowing() {
    const Crossing crossing{Channel::A, Edge::Either, 2, 0};
    AlarmSet set({Alarm{QString(), crossing, {}}, Alarm{QString(), crossing, {}},
                  Alarm{QString(), crossing, {}}});
    const std::vector<int>& none = set.take({0, 0, 0, 0, 0, 0});
    QVERIFY(none.empty());
    const int* storage = none.data();
    const std::vector<int>& all = set.take({1, 255, 0, 0, 0, 0});
    QCOMPARE(&all, &none);
    QCOMPARE(all, (std::vector<int>{0, 1, 2}));
    QCOMPARE(all.data(), storage);
}

void TestConditions::parses_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<Alarm>("alarm");
    const QLocale c = QLocale::c();

    QTest::newRow("comma, hysteresis, actions")
        << "A steigt über 2,5 V hyst 0,1 -> Ausgang 7 ein, markieren" << German
        << Alarm{QString(),
                 Crossing{Channel::A, Edge::Rising, 2.5, 0.1},
                 {.setOutputs = 0x80, .mark = true}};
    QTest::newRow("point in a German text")
        << "B fällt unter 1.5" << German
        << Alarm{QString(), Crossing{Channel::B, Edge::Falling, 1.5, 0}, {}};
    QTest::newRow("point in C, units joined")
        << "C kreuzt 3.25V hyst 0.5V -> halten" << c
        << Alarm{QString(), Crossing{Channel::C, Edge::Either, 3.25, 0.5}, {}, true};
    QTest::newRow("name with spaces, ASCII, any case")
        << "  Überspannung Platz 3 :a STEIGT ueber 5 -> ausgang 0 EIN" << German
        << Alarm{QStringLiteral("Überspannung Platz 3"),
                 Crossing{Channel::A, Edge::Rising, 5, 0},
                 {.setOutputs = 0x01}};
    QTest::newRow("faellt") << "D faellt unter 0 -> Aufzeichnung stoppen" << German
                            << Alarm{QString(),
                                     Crossing{Channel::D, Edge::Falling, 0, 0},
                                     {.recording = Actions::Recording::Stop}};
    QTest::newRow("ausserhalb") << "Band: A ausserhalb 1 bis 4 hyst 0,2 -> Rampe stoppen, halten"
                                << German
                                << Alarm{QStringLiteral("Band"),
                                         Window{Channel::A, false, 1, 4, 0.2},
                                         {.stopRamp = true},
                                         true};
    QTest::newRow("innerhalb") << "B innerhalb 1,5 V bis 3 V" << German
                               << Alarm{QString(), Window{Channel::B, true, 1.5, 3, 0}, {}};
    QTest::newRow("one input becomes 1")
        << "Eingang 3 wird 1 -> Aufzeichnung starten" << German
        << Alarm{QString(), Pattern{0x08, 0x08, false}, {.recording = Actions::Recording::Start}};
    QTest::newRow("one input becomes 0")
        << "Eingang 0 wird 0" << c << Alarm{QString(), Pattern{0x01, 0x00, false}, {}};
    // The form is German: a decimal comma reads in any locale.
    QTest::newRow("comma in C") << "A steigt über 2,5" << c
                                << Alarm{QString(), Crossing{Channel::A, Edge::Rising, 2.5, 0}, {}};
    QTest::newRow("one input changes")
        << "Eingang 7 aendert sich -> markieren" << German
        << Alarm{QString(), Pattern{0x80, 0x00, true}, {.mark = true}};
    QTest::newRow("pattern, input 7 leftmost")
        << "Eingänge 1x0xxxx1" << German << Alarm{QString(), Pattern{0xA1, 0x81, false}, {}};
    QTest::newRow("pattern wird wahr") << "Eingaenge 1x0xxxx1 wird wahr" << German
                                       << Alarm{QString(), Pattern{0xA1, 0x81, false}, {}};
    QTest::newRow("pattern changes") << "Eingänge xxxx11XX ändern sich" << German
                                     << Alarm{QString(), Pattern{0x0C, 0x0C, true}, {}};
    QTest::newRow("pattern ändert sich") << "Eingänge 0000000x ändert sich" << German
                                         << Alarm{QString(), Pattern{0xFE, 0x00, true}, {}};
    QTest::newRow("arrow sign, no blanks") << "A kreuzt 2→Ausgang 1 aus,Ausgang 2 ein" << German
                                           << Alarm{QString(),
                                                    Crossing{Channel::A, Edge::Either, 2, 0},
                                                    {.setOutputs = 0x04, .clearOutputs = 0x02}};
    QTest::newRow("exponent and minus zero")
        << "A steigt über 1e-3 hyst -0" << c
        << Alarm{QString(), Crossing{Channel::A, Edge::Rising, 1e-3, 0}, {}};
    QTest::newRow("hysteresis back to the highest count")
        << "A fällt unter 4,5 hyst 0,5" << German
        << Alarm{QString(), Crossing{Channel::A, Edge::Falling, 4.5, 0.5}, {}};
}

void TestConditions::parses() {
    QFETCH(QString, text);
    QFETCH(QLocale, locale);
    QFETCH(Alarm, alarm);
    try {
        const Alarm parsed = parseAlarm(text, locale);
        QCOMPARE(parsed, alarm);
        QCOMPARE(conditionProblem(parsed.condition), QString());
    } catch (const AlarmTextError& e) {
        QFAIL(qPrintable(e.message()));
    }
}

void TestConditions::refuses_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("reason");

    QTest::newRow("empty") << "" << German << 0 << "leer";
    QTest::newRow("blanks") << "   " << German << 0 << "leer";
    QTest::newRow("empty name") << " : A kreuzt 1" << German << 1 << "Name";
    QTest::newRow("unknown channel") << "E steigt über 2" << German << 0 << "„E“ ist nicht bekannt";
    QTest::newRow("half a keyword") << "A steigt 2" << German << 9 << "erwartet: „über“";
    QTest::newRow("no level") << "A steigt über" << German << 13 << "fehlt der Pegel";
    QTest::newRow("level not a number") << "A kreuzt x" << German << 9 << "keine Zahl";
    QTest::newRow("level beyond 5 V")
        << "A steigt über 6 V" << German << 14 << "Der Pegel 6 V liegt außerhalb von 0 bis 5 V.";
    QTest::newRow("level negative") << "A steigt über -1" << German << 14 << "außerhalb";
    QTest::newRow("level overflows") << "A kreuzt 1e999" << German << 9 << "zu groß";
    QTest::newRow("hysteresis too big") << "A steigt über 2 hyst 6" << German << 21 << "Hysterese";
    // Each would wait for ever: the hysteresis asks for a way back the channel cannot go.
    QTest::newRow("way back below 0 V")
        << "A steigt über 2,5 V hyst 3" << German << 25 << "unter -0,5 V fallen";
    QTest::newRow("way back down to 0 V in C")
        << "A steigt über 0.1 hyst 0.1" << QLocale::c() << 23 << "unter 0 V fallen";
    QTest::newRow("way back above 5 V")
        << "A fällt unter 4 hyst 1,5" << German << 21 << "5,5 V erreichen";
    QTest::newRow("either way back above 5 V")
        << "A kreuzt 4,9 hyst 0,4 -> markieren" << German << 18 << "5,1 V erreichen";
    QTest::newRow("inside never left")
        << "A innerhalb 1 bis 4 hyst 1" << German << 25 << "verließe A das Fenster";
    QTest::newRow("outside never back")
        << "A außerhalb 1 bis 2 hyst 0,6" << German << 25 << "an keinem Messwert";
    QTest::newRow("window upside down")
        << "A innerhalb 3 bis 2" << German << 18 << "unter der unteren";
    QTest::newRow("window without bis") << "A innerhalb 1 und 2" << German << 14 << "„bis“";
    QTest::newRow("unit twice") << "A kreuzt 1 V V" << German << 13 << "zu viel";
    QTest::newRow("input 9") << "Eingang 9 wird 1" << German << 8 << "Eingang 9";
    QTest::newRow("input becomes 2") << "Eingang 3 wird 2" << German << 15 << "„0“ oder „1“";
    QTest::newRow("pattern too short") << "Eingänge 1x0x" << German << 9 << "8 Zeichen";
    QTest::newRow("pattern with a 2") << "Eingänge 1x0xxxx2" << German << 9 << "8 Zeichen";
    QTest::newRow("pattern of x only")
        << "Eingänge xxxxxxxx" << German << 9 << "Das Muster beachtet keinen Eingang.";
    QTest::newRow("output 8") << "A steigt über 2 -> Ausgang 8 ein" << German << 27 << "Ausgang 8";
    QTest::newRow("output neither on nor off")
        << "A kreuzt 1 -> Ausgang 3 an" << German << 24 << "„ein“ oder „aus“";
    QTest::newRow("output on and off")
        << "A kreuzt 1 -> Ausgang 1 ein, Ausgang 1 aus" << German << 29 << "zugleich";
    QTest::newRow("action twice") << "A kreuzt 1 -> markieren, markieren" << German << 25
                                  << "schon";
    QTest::newRow("recording started and stopped")
        << "A kreuzt 1 -> Aufzeichnung starten, Aufzeichnung stoppen" << German << 36
        << "schließen einander aus";
    QTest::newRow("unknown action")
        << "A kreuzt 1 -> springen" << German << 14 << "„springen“ ist nicht bekannt";
    QTest::newRow("empty action") << "A kreuzt 1 -> markieren,, halten" << German << 24
                                  << "fehlt eine Aktion";
    QTest::newRow("arrow without action") << "A kreuzt 1 ->" << German << 13 << "fehlt eine Aktion";
    QTest::newRow("comma at the end")
        << "A kreuzt 1 -> markieren, " << German << 25 << "fehlt eine Aktion";
    QTest::newRow("text after the end")
        << "A kreuzt 1 -> markieren jetzt" << German << 24 << "zu viel";
    // A pasted line quotes no more than the start of its token, whatever its length.
    const QString x29(29, u'x');
    QTest::newRow("long word") << "A " + QString(100000, u'x') << German << 2
                               << "„" + x29 + "…“ ist nicht bekannt";
    QTest::newRow("long number") << "A kreuzt 1" + QString(5000, u'0') << German << 9
                                 << "„1" + QString(28, u'0') + "…“ ist zu groß";
    QTest::newRow("long output number") << "A kreuzt 1 -> Ausgang " + QString(5000, u'9') << German
                                        << 22 << "Einen Ausgang " + QString(29, u'9') + "… gibt";
}

void TestConditions::refuses() {
    QFETCH(QString, text);
    QFETCH(QLocale, locale);
    QFETCH(int, position);
    QFETCH(QString, reason);
    try {
        const Alarm alarm = parseAlarm(text, locale);
        QFAIL(qPrintable(QStringLiteral("accepted as ") + alarmText(alarm, locale)));
    } catch (const AlarmTextError& e) {
        QVERIFY2(e.reason().contains(reason), qPrintable(e.reason()));
        QVERIFY2(e.reason().size() < 200, qPrintable(e.reason().left(300)));
        QCOMPARE(e.position(), position);
        QCOMPARE(e.message(), QStringLiteral("Stelle %1: ").arg(position + 1) + e.reason());
    }
}

void TestConditions::roundTrip_data() {
    QTest::addColumn<Alarm>("alarm");
    QTest::addColumn<QString>("german");

    QTest::newRow("named crossing")
        << Alarm{QStringLiteral("Überspannung"),
                 Crossing{Channel::A, Edge::Rising, 2.5, 0.1},
                 {.setOutputs = 0x80, .mark = true}}
        << "Überspannung: A steigt über 2,5 V hyst 0,1 V -> Ausgang 7 ein, markieren";
    QTest::newRow("window with every action")
        << Alarm{QString(),
                 Window{Channel::B, false, 0.5, 4.75, 0.25},
                 {0x01, 0x06, Actions::Recording::Stop, true, true},
                 true}
        << "B außerhalb 0,5 V bis 4,75 V hyst 0,25 V -> Ausgang 0 ein, Ausgang 1 aus, "
           "Ausgang 2 aus, Aufzeichnung stoppen, markieren, Rampe stoppen, halten";
    QTest::newRow("a third of a volt, no action")
        << Alarm{QString(), Crossing{Channel::C, Edge::Either, 1.0 / 3, 0}, {}}
        << "C kreuzt 0,3333333333333333 V";
    QTest::newRow("tiny hysteresis")
        << Alarm{QString(), Crossing{Channel::D, Edge::Falling, 4, 1e-5}, {}}
        << "D fällt unter 4 V hyst 1E-05 V";
    QTest::newRow("one input") << Alarm{QString(),
                                        Pattern{0x20, 0, false},
                                        {.recording = Actions::Recording::Start}}
                               << "Eingang 5 wird 0 -> Aufzeichnung starten";
    QTest::newRow("one input changes")
        << Alarm{QString(), Pattern{0x04, 0, true}, {}} << "Eingang 2 ändert sich";
    QTest::newRow("pattern changes")
        << Alarm{QStringLiteral("Tür"), Pattern{0x81, 0x80, true}, {}, true}
        << "Tür: Eingänge 1xxxxxx0 ändern sich -> halten";
    QTest::newRow("one-bit change keeps its value")
        << Alarm{QString(), Pattern{0x10, 0x10, true}, {}} << "Eingänge xxx1xxxx ändern sich";
    QTest::newRow("pattern") << Alarm{QString(), Pattern{0xFF, 0x5A, false}, {.stopRamp = true}}
                             << "Eingänge 01011010 -> Rampe stoppen";
}

void TestConditions::roundTrip() {
    QFETCH(Alarm, alarm);
    QFETCH(QString, german);
    QCOMPARE(alarmText(alarm, German), german);
    for (const QLocale& locale : {German, QLocale::c()}) {
        const QString text = alarmText(alarm, locale);
        try {
            QCOMPARE(parseAlarm(text, locale), alarm);
        } catch (const AlarmTextError& e) {
            QFAIL(qPrintable(text + QStringLiteral(" → ") + e.message()));
        }
    }
}

QTEST_GUILESS_MAIN(TestConditions)
#include "tst_conditions.moc"
