// The channels without a window: calibrations against values worked out by hand, their text
// form and refusals, the derived channels' expressions and their "no value", [Channels] in the
// settings file, and what the bench keeps and journals per sample.
#include "device/devicesession.h"
#include "settings/inifile.h"
#include "settings/settingsstore.h"
#include "sim_frame.h"
#include "workbench/benchsettings.h"
#include "workbench/channels.h"
#include "workbench/recordingsession.h"
#include "workbench/workbench.h"

#include <cmath>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace wavelo;
using namespace wavelo::workbench;

namespace {

device::DeviceSample sampleAt(qint64 ms, int countA, int countB = 0, int inputs = 0) {
    device::DeviceSample s;
    s.TimeStampMs = ms;
    s.CountA = s.CountC = countA;
    s.CountB = s.CountD = countB;
    s.Inputs = inputs;
    return s;
}

ChannelSettings derivedOnly(const QList<DerivedChannel>& derived) {
    ChannelSettings s;
    s.derived = derived;
    return s;
}

QString refusalOf(const ChannelSettings& settings) {
    ChannelModel model;
    try {
        model.set(settings);
    } catch (const ChannelTextError& e) {
        return e.message();
    }
    return {};
}

struct SettingsFile {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("wavelo.ini"));

    explicit SettingsFile(const QByteArray& text) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }
    settings::IniSnapshot snapshot() const { return settings::IniFile(path).snapshot(); }
};

QList<QJsonObject> journalEvents(const QString& path, const QString& event) {
    QFile file(path);
    QList<QJsonObject> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value("event").toString() == event)
            lines.append(o);
    }
    return lines;
}

} // namespace

class ChannelsTest : public QObject {
    Q_OBJECT
private slots:
    void calibration_data();
    void calibration();
    void calibrationRefused_data();
    void calibrationRefused();
    void expressionRefused_data();
    void expressionRefused();
    void noValueInsteadOfNonFinite();
    void changeSinceTheLastSample();
    void settingsRoundTrip();
    void settingsRefusalsNameTheKey();
    void fileWithoutChannelsIsPlain();
    void benchKeepsTheValuesAndJournalsTheChannels();
};

void ChannelsTest::calibration_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("volts");
    QTest::addColumn<double>("quantity");
    // 0.5 V = 0 °C, 4.5 V = 100 °C: 25 °C per volt from 0.5 V.
    QTest::newRow("two points") << "Punkte 0,5=0; 4,5=100" << 2.5 << 50.0;
    QTest::newRow("two points, beyond") << "Punkte 0.5=0; 4.5=100" << 0.0 << -12.5;
    QTest::newRow("gain and offset") << "Faktor 2.5; Versatz -1" << 3.0 << 6.5;
    // A kink at 1 V: 10 per volt below it, 40 per volt above.
    QTest::newRow("table, first segment") << "Tabelle 0=0; 1=10; 2=50" << 0.25 << 2.5;
    QTest::newRow("table, at the kink") << "Tabelle 0=0; 1=10; 2=50" << 1.0 << 10.0;
    QTest::newRow("table, second segment") << "Tabelle 0=0; 1=10; 2=50" << 1.5 << 30.0;
    QTest::newRow("table, past the end") << "Tabelle 0=0; 1=10; 2=50" << 3.0 << 90.0;
    QTest::newRow("table, before the start") << "Tabelle 0=0; 1=10; 2=50" << -1.0 << -10.0;
    // A thermistor: the value falls as the volts rise.
    QTest::newRow("decreasing sensor") << "Tabelle 0.2=100; 1=60; 4.8=-10" << 0.6 << 80.0;
    QTest::newRow("decreasing sensor, far") << "Tabelle 0.2=100; 1=60; 4.8=-10" << 2.9 << 25.0;
    // The same sensor with its points given by falling volts.
    QTest::newRow("points given downwards") << "Tabelle 4.8=-10; 1=60; 0.2=100" << 2.9 << 25.0;
}

void ChannelsTest::calibration() {
    QFETCH(QString, text);
    QFETCH(double, volts);
    QFETCH(double, quantity);
    const Calibration c = Calibration::parse(text);
    QCOMPARE(c.quantityOfVolts(volts), quantity);
    const std::optional<double> back = c.voltsOfQuantity(quantity);
    QVERIFY(back);
    QVERIFY2(std::abs(*back - volts) < 1e-12, qPrintable(QString::number(*back)));
    // The text form reads back as the same calibration.
    QCOMPARE(Calibration::parse(c.text()), c);
    QCOMPARE(Calibration::parse(c.text()).text(), c.text());
}

void ChannelsTest::calibrationRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not monotonic in volts") << "Tabelle 0=0; 2=10; 1=20"
                                            << "Punkt 3 (1=20): Die Spannungen müssen streng";
    QTest::newRow("not monotonic in the value") << "Tabelle 0=0; 1=10; 2=5"
                                                << "Punkt 3 (2=5): Die Werte müssen streng";
    QTest::newRow("a flat step") << "Tabelle 0=0; 1=10; 2=10"
                                 << "Punkt 3 (2=10): Die Werte";
    QTest::newRow("too few points") << "Tabelle 1=10"
                                    << "mindestens zwei Punkte, hier 1";
    QTest::newRow("a bad number") << "Tabelle 0=0; 1=1O; 2=20"
                                  << "Punkt 2: \"1O\" ist keine Zahl";
    QTest::newRow("no point") << "Tabelle 0=0; 1"
                              << "Punkt 2: \"1\" ist kein Punkt";
    QTest::newRow("three for two") << "Punkte 0=0; 1=1; 2=2"
                                   << "genau zwei Punkte, hier 3";
    QTest::newRow("same volts twice") << "Punkte 1=0; 1=100"
                                      << "Punkt 2 (1=100)";
    QTest::newRow("flat gain") << "Faktor 0; Versatz 3"
                               << "Faktor 0";
    QTest::newRow("gain without offset") << "Faktor 2"
                                         << "Faktor ZAHL; Versatz ZAHL";
    QTest::newRow("unknown kind") << "Linie 0=0; 1=1"
                                  << "\"Linie\": erwartet";
}

void ChannelsTest::calibrationRefused() {
    QFETCH(QString, text);
    QFETCH(QString, reason);
    try {
        Calibration::parse(text);
        QFAIL("taken");
    } catch (const ChannelTextError& e) {
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
}

void ChannelsTest::expressionRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown name") << "diff"
                                  << "A - C"
                                  << "Derived1.Expression: \"A - C\": Zeichen 5: \"C\" ist keine";
    QTest::newRow("unbalanced brackets") << "mean"
                                         << "(A + B / 2"
                                         << "Derived1.Expression: \"(A + B / 2\": Zeichen";
    QTest::newRow("closing bracket too many") << "mean"
                                              << "A + B) / 2"
                                              << "Zeichen 6";
    QTest::newRow("empty") << "mean"
                           << "  "
                           << "Derived1.Expression: Der Ausdruck ist leer.";
    QTest::newRow("an assignment") << "x"
                                   << "A = 3"
                                   << "Zeichen 3: \"=\" weist zu";
    QTest::newRow("two results") << "x"
                                 << "A, B"
                                 << "einen Ausdruck, nicht mehrere";
    QTest::newRow("a variable's name") << "dt"
                                       << "A"
                                       << "Derived1.Name: \"dt\" ist schon eine";
    QTest::newRow("a variable's name, other case") << "COUNTA"
                                                   << "A"
                                                   << "ist schon eine Variable";
    QTest::newRow("a channel's name") << "Temperatur"
                                      << "A"
                                      << "heißt schon ein anderer Kanal";
    QTest::newRow("starts with a digit") << "2A"
                                         << "A"
                                         << "Zeichen 1: Ein Name besteht";
    QTest::newRow("not ASCII") << "Wärme"
                               << "A"
                               << "\"Wärme\", Zeichen 2";
    QTest::newRow("no name") << ""
                             << "A"
                             << "Derived1.Name: Der Name fehlt.";
}

void ChannelsTest::expressionRefused() {
    QFETCH(QString, name);
    QFETCH(QString, expression);
    QFETCH(QString, reason);
    ChannelSettings s = derivedOnly({{name, QStringLiteral("V"), expression}});
    s.analog[0].name = QStringLiteral("Temperatur");
    const QString refusal = refusalOf(s);
    QVERIFY2(refusal.contains(reason), qPrintable(refusal));
}

void ChannelsTest::noValueInsteadOfNonFinite() {
    ChannelModel model;
    model.set(derivedOnly({{"ratio", "", "A / B"},
                           {"root", "", "sqrt(A - 3)"},
                           {"bits", "", "in0 + 2 * in3 + countB"}}));
    // B is 0 V: the ratio has no value, the others have theirs.
    ChannelValues v = model.evaluate(sampleAt(0, 51, 0, 0b1001));
    QVERIFY(!v.derived[0]);
    QVERIFY(!v.derived[1]);
    QCOMPARE(v.derived[2], std::optional<double>(3.0));
    v = model.evaluate(sampleAt(20, 204, 102, 0));
    QCOMPARE(v.derived[0], std::optional<double>(2.0));
    QCOMPARE(v.derived[1], std::optional<double>(1.0));
    QCOMPARE(v.derived[2], std::optional<double>(102.0));
    QCOMPARE(v.derivedCount, 3);
}

void ChannelsTest::changeSinceTheLastSample() {
    ChannelModel model;
    ChannelSettings s = derivedOnly({{"rate", "°C/s", "dA / dt"}, {"time", "s", "t"}});
    s.analog[0] = {"Temperatur", "°C", Calibration::gainOffset(10, 0)};
    model.set(s);
    // 51 counts are 1 V, 10 °C.
    const ChannelValues first = model.evaluate(sampleAt(1000, 51));
    QVERIFY(!first.derived[0]);
    QCOMPARE(first.derived[1], std::optional<double>(1.0));
    QCOMPARE(first.a, 10.0);
    const ChannelValues second = model.evaluate(sampleAt(1500, 102));
    QCOMPARE(second.derived[0], std::optional<double>(20.0));
    const ChannelValues third = model.evaluate(sampleAt(3500, 0));
    QCOMPARE(third.derived[0], std::optional<double>(-10.0));
    // The same stamp twice: no time passed, no rate.
    QVERIFY(!model.evaluate(sampleAt(3500, 51)).derived[0]);
    // A new stream starts without a predecessor.
    model.reset();
    QVERIFY(!model.evaluate(sampleAt(4000, 51)).derived[0]);
    // Channels set anew start so too: the last sample was under the channels before.
    model.set(s);
    QVERIFY(!model.evaluate(sampleAt(5000, 51)).derived[0]);
}

void ChannelsTest::settingsRoundTrip() {
    const SettingsFile file("[Net]\r\nIP=lab\r\n");
    ChannelSettings s;
    s.analog[0] = {"Temperatur", "°C", Calibration::twoPoints({0.5, 0}, {4.5, 100})};
    s.analog[1] = {"Kraft", "N", Calibration::parse("Tabelle 0.2=100; 1=60; 4.8=-10.25")};
    s.derived = {{"diff", "°C", "A - B"}, {"rate", "°C/s", "dA / dt"}};
    const settings::SettingsStore store(file.path);
    writeChannels(store, s);
    ReadChannels read = readChannels(file.snapshot());
    QVERIFY(read.refusals.isEmpty());
    QCOMPARE(read.settings, s);
    // A shorter list empties the keys of the longer one, and they read back as none.
    s.derived.removeLast();
    writeChannels(store, s);
    read = readChannels(file.snapshot());
    QCOMPARE(read.settings, s);
    QCOMPARE(file.snapshot().readString("Net", "IP", {}), QStringLiteral("lab"));
    // wavelo-record takes the file as written.
    QCOMPARE(strictSettingsRefusal(file.snapshot(), file.path), QString());
}

void ChannelsTest::settingsRefusalsNameTheKey() {
    const SettingsFile file("[Channels]\nA.Name=Temperatur\nA.Unit=°C\n"
                            "A.Calibration=Tabelle 0=0; 1=10; 2=5\n"
                            "B.Name=Kraft\nB.Unit=N\nB.Calibration=Faktor 2; Versatz 1\n"
                            "Derived1.Name=ok\nDerived1.Expression=B * 2\n"
                            "Derived3.Name=bad\nDerived3.Expression=B +\n"
                            "Derived4.Name=ok\nDerived4.Expression=B\n");
    const ReadChannels read = readChannels(file.snapshot());
    QCOMPARE(read.refusals.size(), 3);
    QCOMPARE(read.refusals[0].key, QStringLiteral("A.Calibration"));
    QVERIFY2(read.refusals[0].reason.contains("Punkt 3"), qPrintable(read.refusals[0].reason));
    QCOMPARE(read.refusals[1].key, QStringLiteral("Derived3.Expression"));
    QVERIFY2(read.refusals[1].reason.startsWith("\"B +\": Zeichen"),
             qPrintable(read.refusals[1].reason));
    QCOMPARE(read.refusals[2].key, QStringLiteral("Derived4.Name"));
    // A goes on uncalibrated, B as given, the accepted derived channel stays.
    QCOMPARE(read.settings.analog[0], ChannelSettings{}.analog[0]);
    QCOMPARE(read.settings.analog[1].name, QStringLiteral("Kraft"));
    QCOMPARE(read.settings.analog[1].calibration.quantityOfVolts(1), 3.0);
    QCOMPARE(read.settings.derived.size(), 1);
    // A key [Channels] does not know is refused by wavelo-record with its line.
    const SettingsFile typo("[Channels]\nA.Unit=°C\nDerived5.Name=x\n");
    QCOMPARE(strictSettingsRefusal(typo.snapshot(), "f"),
             QStringLiteral("f, Zeile 3: Den Schlüssel \"Derived5.Name\" kennt der Abschnitt "
                            "[Channels] nicht."));
}

void ChannelsTest::fileWithoutChannelsIsPlain() {
    const SettingsFile file("[Net]\r\nIP=lab\r\n[Alarms]\r\nCount=0\r\n");
    const BenchSettings read = readBenchSettings(file.snapshot(), file.path, "localhost", "host");
    QVERIFY(read.channels.refusals.isEmpty());
    QCOMPARE(read.channels.settings, ChannelSettings{});
    ChannelModel model;
    model.set(read.channels.settings);
    QVERIFY(model.isPlain());
    // Plain A and B are their volts.
    const ChannelValues v = model.evaluate(sampleAt(0, 255, 51));
    QCOMPARE(v.a, 5.0);
    QCOMPARE(v.b, 1.0);
    QCOMPARE(v.derivedCount, 0);
}

void ChannelsTest::benchKeepsTheValuesAndJournalsTheChannels() {
    QTemporaryDir dir;
    Workbench bench(dir.filePath("wavelo.log"));
    const QString path = dir.filePath("run.csv");
    const QString journal = dir.filePath("run-events.jsonl");
    // Plain channels leave the journal as it always was.
    bench.recording().start(path);
    bench.session().replay(quarlinsim::buildFrame(1000, 102, 51, 0));
    QCOMPARE(bench.newestValues().a, 2.0);
    QVERIFY(journalEvents(journal, "channels").isEmpty());
    ChannelSettings s = derivedOnly({{"diff", "°C", "A - B"}});
    s.analog[0] = {"Temperatur", "°C", Calibration::parse("Punkte 0.5=0; 4.5=100")};
    bench.setChannels(s);
    bench.session().replay(quarlinsim::buildFrame(1020, 255, 51, 0));
    QCOMPARE(bench.newestSample().CountA, 255);
    QCOMPARE(bench.newestValues().a, 112.5);
    QCOMPARE(bench.newestValues().derived[0], std::optional<double>(111.5));
    // The same channels again are no change.
    bench.setChannels(s);
    bench.recording().stop("user");
    bench.recording().start(path);
    bench.recording().stop("user");
    const QList<QJsonObject> lines = journalEvents(journal, "channels");
    QCOMPARE(lines.size(), 2);
    for (const QJsonObject& line : lines) {
        const QJsonObject a = line.value("A").toObject();
        QCOMPARE(a.value("name").toString(), QStringLiteral("Temperatur"));
        QCOMPARE(a.value("unit").toString(), QStringLiteral("°C"));
        QCOMPARE(a.value("calibration").toString(), QStringLiteral("Punkte 0.5=0; 4.5=100"));
        QCOMPARE(line.value("B").toObject().value("unit").toString(), QStringLiteral("V"));
        QCOMPARE(line.value("derived").toArray().at(0).toObject().value("expression").toString(),
                 QStringLiteral("A - B"));
    }
    // Channels that cannot be taken leave those in force.
    QVERIFY_THROWS_EXCEPTION(ChannelTextError, bench.setChannels(derivedOnly({{"x", "", "A +"}})));
    QCOMPARE(bench.channels().settings(), s);
}

QTEST_GUILESS_MAIN(ChannelsTest)
#include "tst_channels.moc"
