// The bench's settings without a window: one reading of the file for both programs, its
// refusals named, and what configure hands the bench.
#include "conditions/alarmtext.h"
#include "settings/inifile.h"
#include "settings/settingsstore.h"
#include "workbench/alarmwatch.h"
#include "workbench/benchsettings.h"
#include "workbench/sweeptrigger.h"
#include "workbench/workbench.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace wavelo;
using namespace wavelo::workbench;

namespace {

struct SettingsFile {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("wavelo.ini"));

    explicit SettingsFile(const QByteArray& text) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }
    BenchSettings read() const {
        return readBenchSettings(settings::IniFile(path).snapshot(), path,
                                 QStringLiteral("localhost"), QStringLiteral("host"));
    }
};

} // namespace

class BenchSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void badAlarmIsNamedAndTheOthersKept();
    void storedTrigger_data();
    void storedTrigger();
    void publishingNamedOrRefused_data();
    void publishingNamedOrRefused();
    void configureKeepsATriggerThatWasRefused();
    void writeChangesOnlyItsKeys();
    void measurementsPlace_data();
    void measurementsPlace();
};

void BenchSettingsTest::badAlarmIsNamedAndTheOthersKept() {
    const SettingsFile file("[Alarms]\r\nCount=3\r\n"
                            "Alarm1=Eingang 3 wird 1 -> markieren\r\n"
                            "Alarm2=Eingang 9 wird 1 -> markieren\r\n"
                            "Alarm3=Eingang 4 wird 0 -> Ausgang 7 ein\r\n");
    const BenchSettings read = file.read();
    QCOMPARE(read.alarms.alarms.size(), 2);
    QCOMPARE(conditions::alarmText(read.alarms.alarms[1], QLocale::c()),
             QStringLiteral("Eingang 4 wird 0 -> Ausgang 7 ein"));
    QCOMPARE(read.alarms.refusals.size(), 1);
    QCOMPARE(read.alarms.refusals[0].text, QStringLiteral("Eingang 9 wird 1 -> markieren"));
    QVERIFY(!read.alarms.refusals[0].reason.isEmpty());

    // The bench takes the alarms that remain.
    QTemporaryDir dir;
    Workbench bench(dir.filePath(QStringLiteral("wavelo.log")));
    bench.configure(read);
    QCOMPARE(bench.alarms().alarms(), read.alarms.alarms);
}

void BenchSettingsTest::storedTrigger_data() {
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("mode");

    QTest::newRow("none") << QByteArray() << QString() << int(traces::TriggerMode::Auto);
    QTest::newRow("normal with a condition")
        << QByteArray("[YT]\nTriggerMode=normal\nTrigger=Eingang 3 wird 1\nPreTrigger=20\n")
        << QString() << int(traces::TriggerMode::Normal);
    QTest::newRow("unknown mode")
        << QByteArray("[YT]\nTriggerMode=Manchmal\n")
        << QStringLiteral("TY-Schreiber: Trigger nicht übernommen: Betriebsart \"Manchmal\" ist "
                          "nicht bekannt.")
        << int(traces::TriggerMode::Auto);
    QTest::newRow("normal without a condition")
        << QByteArray("[YT]\nTriggerMode=Normal\n")
        << QStringLiteral("TY-Schreiber: Trigger nicht übernommen: ")
        << int(traces::TriggerMode::Auto);
    QTest::newRow("input that does not exist")
        << QByteArray("[YT]\nTriggerMode=Einzeln\nTrigger=Eingang 9 wird 1\n")
        << QStringLiteral("TY-Schreiber: Trigger nicht übernommen: \"Eingang 9 wird 1\": ")
        << int(traces::TriggerMode::Auto);
}

void BenchSettingsTest::storedTrigger() {
    QFETCH(QByteArray, section);
    QFETCH(QString, refusal);
    QFETCH(int, mode);
    const BenchSettings read = SettingsFile(section).read();
    QVERIFY2(read.timeTrigger.refusal.startsWith(refusal) &&
                 read.timeTrigger.refusal.isEmpty() == refusal.isEmpty(),
             qPrintable(read.timeTrigger.refusal));
    QCOMPARE(int(read.timeTrigger.settings.mode), mode);
    QCOMPARE(read.timeTrigger.settings.condition.has_value(),
             mode != int(traces::TriggerMode::Auto));
    // The bit recorder's section is its own.
    QVERIFY(read.bitTrigger.refusal.isEmpty());
}

void BenchSettingsTest::publishingNamedOrRefused_data() {
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<bool>("publishing");
    QTest::addColumn<bool>("refused");

    QTest::newRow("none") << QByteArray("[Net]\nIP=10.0.0.1\n") << false << false;
    QTest::newRow("broker") << QByteArray("[Publish]\nBroker=127.0.0.1:1883\n") << true << false;
    QTest::newRow("bad broker") << QByteArray("[Publish]\nBroker=h:1:2\n") << false << true;
}

void BenchSettingsTest::publishingNamedOrRefused() {
    QFETCH(QByteArray, section);
    QFETCH(bool, publishing);
    QFETCH(bool, refused);
    const SettingsFile file(section);
    const BenchSettings read = file.read();
    QCOMPARE(read.publishing.has_value(), publishing);
    QCOMPARE(!read.publishingRefusal.isEmpty(), refused);
    if (refused)
        QVERIFY2(read.publishingRefusal.contains(file.path), qPrintable(read.publishingRefusal));
    if (publishing)
        QCOMPARE(read.publishing->bench, QStringLiteral("host"));
}

void BenchSettingsTest::configureKeepsATriggerThatWasRefused() {
    QTemporaryDir dir;
    Workbench bench(dir.filePath(QStringLiteral("wavelo.log")));
    TriggerSettings single;
    single.mode = traces::TriggerMode::Single;
    single.condition = conditions::parseCondition(QStringLiteral("Eingang 2 wird 1"));
    bench.bitTrigger().set(single);

    const BenchSettings read = SettingsFile("[YT]\nTriggerMode=Normal\nTrigger=Eingang 3 wird 1\n"
                                            "[DD]\nTriggerMode=Normal\n")
                                   .read();
    bench.configure(read);
    QCOMPARE(bench.timeTrigger().settings(), read.timeTrigger.settings);
    QCOMPARE(bench.timeTrigger().settings().mode, traces::TriggerMode::Normal);
    QCOMPARE(bench.bitTrigger().settings(), single);
    // Without a broker or database nothing is published.
    bench.startPublishing();
    QVERIFY(!bench.publisher());
}

void BenchSettingsTest::writeChangesOnlyItsKeys() {
    const SettingsFile file("[Net]\r\nIP=10.0.0.1\r\n[YT]\r\nPEN1=3\r\n");
    const settings::SettingsStore store(file.path);
    // Another program changes the file after the bench read it.
    settings::IniFile(file.path).writeString(QStringLiteral("Net"), QStringLiteral("IP"),
                                             QStringLiteral("10.0.0.2"));
    TriggerSettings normal;
    normal.mode = traces::TriggerMode::Normal;
    normal.condition = conditions::parseCondition(QStringLiteral("Eingang 3 wird 1"));
    writeTrigger(store, Recorder::Ty, normal);
    writeColourIndex(store, ColourRows[1], 7);

    const settings::IniSnapshot now = store.snapshot();
    QCOMPARE(now.readString("Net", "IP", {}), QStringLiteral("10.0.0.2"));
    QCOMPARE(now.readInteger("YT", "PEN1", 0), 7);
    const ReadTrigger back = judgeTrigger(readTrigger(now, Recorder::Ty), Recorder::Ty);
    QVERIFY(back.refusal.isEmpty());
    QCOMPARE(back.settings, normal);
}

void BenchSettingsTest::measurementsPlace_data() {
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QRect>("ty");

    QTest::newRow("kept") << QByteArray("[YT]\nMESSWERTE=120,130,500,450\n")
                          << QRect(120, 130, 500, 450);
    QTest::newRow("spaces") << QByteArray("[YT]\nMESSWERTE= -20 ,130, 500,450\n")
                            << QRect(-20, 130, 500, 450);
    QTest::newRow("three parts") << QByteArray("[YT]\nMESSWERTE=120,130,500\n") << QRect();
    QTest::newRow("no number") << QByteArray("[YT]\nMESSWERTE=120,x,500,450\n") << QRect();
    QTest::newRow("too narrow") << QByteArray("[YT]\nMESSWERTE=120,130,99,450\n") << QRect();
    QTest::newRow("other recorder's") << QByteArray("[XY]\nMESSWERTE=120,130,500,450\n") << QRect();
}

// Each recorder's "Messwerte" place is read with the rest, in its own section; a text that is
// no place is none.
void BenchSettingsTest::measurementsPlace() {
    QFETCH(QByteArray, section);
    QFETCH(QRect, ty);
    const SettingsFile file(section);
    const MeasurementsPlaces places = file.read().measurementsPlaces;
    QCOMPARE(places[std::size_t(Recorder::Ty)].value_or(QRect()), ty);
    QCOMPARE(places[std::size_t(Recorder::Bit)].has_value(), false);
    // Written back, the place reads as it was, beside what the file held.
    const settings::SettingsStore store(file.path);
    writeMeasurementsPlace(store, Recorder::Bit, QRect(5, 6, 300, 200));
    const BenchSettings again = file.read();
    QCOMPARE(again.measurementsPlaces[std::size_t(Recorder::Bit)], QRect(5, 6, 300, 200));
    QCOMPARE(again.measurementsPlaces[std::size_t(Recorder::Ty)].value_or(QRect()), ty);
}

QTEST_GUILESS_MAIN(BenchSettingsTest)
#include "tst_benchsettings.moc"
