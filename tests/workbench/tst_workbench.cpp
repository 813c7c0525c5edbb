// The bench model without a window: the order in which a sample is taken, the outputs a user,
// the TY ramp and the alarms set, the console's switches and the track bar that sets the polling
// interval.
#include "conditions/alarmtext.h"
#include "device/devicesession.h"
#include "quarlin_simulator.h"
#include "recording/recordingwriter.h"
#include "sim_frame.h"
#include "traces/timebase.h"
#include "traces/timetrace.h"
#include "workbench/alarmwatch.h"
#include "workbench/consolelog.h"
#include "workbench/recordingsession.h"
#include "workbench/workbench.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

using namespace wavelo::device;
using namespace wavelo::workbench;
using wavelo::traces::timeBaseAt;

using quarlinsim::buildFrame;

namespace {

QList<wavelo::conditions::Alarm> alarms(const QStringList& texts) {
    QList<wavelo::conditions::Alarm> list;
    for (const QString& text : texts)
        list.append(wavelo::conditions::parseAlarm(text, QLocale::c()));
    return list;
}

// A bench connected to the simulator, not polling: the test hands it frames as reads.
struct ConnectedBench {
    QTemporaryDir dir;
    Workbench bench{dir.filePath(QStringLiteral("wavelo.log"))};
    QuarlinSimulator device;

    bool connect() {
        if (!device.listen())
            return false;
        QSignalSpy connected(&bench.session(), &DeviceSession::connected);
        bench.session().open(QStringLiteral("127.0.0.1"), QString::number(device.port()));
        return connected.wait(testwaits::BoundMs);
    }
    void read(qint64 stamp, int a, int inputs) {
        bench.session().receive(buildFrame(stamp, a, 0, inputs));
    }
};

} // namespace

class WorkbenchTest : public QObject {
    Q_OBJECT
private slots:
    void recordingTakesTheSampleBeforeTheDisplay();
    void outputsFromTheUserAndTheRamp();
    void consoleSwitches_data();
    void consoleSwitches();
    void trackBarSetsTheInterval_data();
    void trackBarSetsTheInterval();
    void alarmCommandLeavesBeforeTheNextPoll();
    void alarmsSwitchingOneOutputBothWays_data();
    void alarmsSwitchingOneOutputBothWays();
    void alarmWithoutADevice_data();
    void alarmWithoutADevice();
    void alarmHoldsTheRamp();
};

// A display step that fails must not cost the recording its row: the file takes the sample
// first.
void WorkbenchTest::recordingTakesTheSampleBeforeTheDisplay() {
    QTemporaryDir dir;
    Workbench bench(dir.filePath(QStringLiteral("wavelo.log")));
    QStringList caught;
    bench.session().setGuard([&caught](const std::function<void()>& work) {
        try {
            work();
        } catch (const std::exception& e) {
            caught.append(QString::fromUtf8(e.what()));
        }
    });
    const QString path = dir.filePath(QStringLiteral("r.csv"));
    bench.recording().writer().open(path, QStringLiteral(","));
    connect(&bench, &Workbench::sampleTaken, this,
            [] { throw std::runtime_error("display failed"); });
    bench.session().replay(buildFrame(1000, 10, 20, 3) + buildFrame(1010, 11, 21, 4));
    // The first failure ends the read: the second frame of it is not taken.
    QCOMPARE(caught, QStringList{QStringLiteral("display failed")});
    QVERIFY(bench.recording().writer().flush());
    QCOMPARE(bench.recording().writer().rowsWritten(), quint64(1));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("\r\n1000;"));
}

void WorkbenchTest::outputsFromTheUserAndTheRamp() {
    QTemporaryDir dir;
    Workbench bench(dir.filePath(QStringLiteral("wavelo.log")));
    QSignalSpy shown(&bench, &Workbench::outputsChanged);
    QSignalSpy sent(&bench.session(), &DeviceSession::outputsSent);

    // A replay drives the ramp with no device to follow it: nothing is set or sent.
    bench.followRamp(7);
    QCOMPARE(bench.outputs(), 0);
    QCOMPARE(shown.count(), 0);

    QuarlinSimulator device;
    QVERIFY(device.listen());
    bench.session().setLogging(true);
    QSignalSpy connected(&bench.session(), &DeviceSession::connected);
    bench.session().open(QStringLiteral("127.0.0.1"), QString::number(device.port()));
    QVERIFY(connected.wait(testwaits::BoundMs));

    // A ramp step sends once per new value, and the boxes hear of each new value once.
    bench.followRamp(128);
    bench.followRamp(128);
    bench.followRamp(129);
    QCOMPARE(sent.count(), 2);
    QCOMPARE(shown.count(), 2);
    QCOMPARE(shown.last().at(0).toInt(), 129);
    QTRY_COMPARE(device.outputs(), 129);

    // A user's click always reaches the device, also with the value it holds.
    bench.setOutputs(129);
    QCOMPARE(sent.count(), 3);
    QCOMPARE(shown.count(), 2);
    bench.setOutputs(1);
    QCOMPARE(bench.outputs(), 1);
    QCOMPARE(shown.last().at(0).toInt(), 1);
    QTRY_COMPARE(device.outputs(), 1);

    // Whose command it was: the ramp's are marked in the console, the user's stand as sent, and
    // the log names every sender.
    const QStringList& lines = bench.console().lines();
    QVERIFY(lines.contains(QStringLiteral("O10129 (Rampe)\n")));
    QVERIFY(lines.contains(QStringLiteral("O10001\n")));
    bench.session().close();
    QFile log(dir.filePath(QStringLiteral("wavelo.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    QVERIFY(logged.contains("O10129 gesendet (Rampe)\r\n"));
    QVERIFY(logged.contains("O10001 gesendet (Benutzer)\r\n"));
}

void WorkbenchTest::consoleSwitches_data() {
    QTest::addColumn<bool>("echo");
    QTest::addColumn<bool>("serverData");
    QTest::addColumn<int>("linesAdded");
    QTest::newRow("both on") << true << true << 2;
    QTest::newRow("no server data") << true << false << 1;
    QTest::newRow("no echo") << false << true << 0;
}

void WorkbenchTest::consoleSwitches() {
    QFETCH(bool, echo);
    QFETCH(bool, serverData);
    QFETCH(int, linesAdded);
    QTemporaryDir dir;
    Workbench bench(dir.filePath(QStringLiteral("wavelo.log")));
    ConsoleLog& console = bench.console();
    console.setEcho(echo);
    console.setServerData(serverData);
    const qsizetype before = console.lines().size();
    bench.report(QStringLiteral("ein Bericht"));
    bench.session().replay("][12\n34");
    QCOMPARE(console.lines().size() - before, qsizetype(linesAdded));
    if (linesAdded == 2)
        QCOMPARE(console.lines().last(), QStringLiteral("][1234"));

    // Only the newest lines stay; those that left are counted.
    for (int k = 0; k < 40; ++k)
        console.append(QString::number(k));
    QCOMPARE(console.lines().size(), ConsoleLog::Keep + 1);
    QCOMPARE(console.lines().first(), QStringLiteral("19"));
    QCOMPARE(console.dropped(), qint64(before + linesAdded + 40 - ConsoleLog::Keep - 1));
    QSignalSpy cleared(&console, &ConsoleLog::cleared);
    console.clear();
    QCOMPARE(cleared.count(), 1);
    QVERIFY(console.lines().isEmpty());
    QCOMPARE(console.dropped(), qint64(before + linesAdded + 40));
}

void WorkbenchTest::trackBarSetsTheInterval_data() {
    QTest::addColumn<int>("directMs");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("told");
    // The session starts at 30 ms while the bar stands at 20; -1: no interval set directly.
    QTest::newRow("moved") << -1 << 100 << 100 << 100 << 1;
    QTest::newRow("moved to 0 stops polling") << -1 << 0 << 0 << 0 << 1;
    QTest::newRow("where it stands") << -1 << 20 << 20 << 30 << 0;
    QTest::newRow("past the end") << -1 << 6000 << 5000 << 5000 << 1;
    QTest::newRow("below 0") << -1 << -5 << 0 << 0 << 1;
    QTest::newRow("TY 30 s") << -1 << timeBaseAt(5).pollingInterval() << 30 << 30 << 1;
    QTest::newRow("bit 20 min") << -1 << timeBaseAt(11).pollingInterval() << 800 << 800 << 1;
    QTest::newRow("3 h, limited") << -1 << timeBaseAt(16).pollingInterval() << 5000 << 5000 << 1;
    QTest::newRow("24 h, limited") << -1 << timeBaseAt(22).pollingInterval() << 5000 << 5000 << 1;
    // An XY speed or the bit Start set the interval; a request where the bar stands keeps it.
    QTest::newRow("direct, then where it stands") << 400 << 20 << 20 << 400 << 0;
    QTest::newRow("direct, then moved") << 400 << 60 << 60 << 60 << 1;
}

// The track bar's rule without a window: a changed position changes the interval, within the
// bar's range, and is told once.
void WorkbenchTest::trackBarSetsTheInterval() {
    QFETCH(int, directMs);
    QFETCH(int, asked);
    QFETCH(int, position);
    QFETCH(int, interval);
    QFETCH(int, told);
    QTemporaryDir dir;
    Workbench bench(dir.filePath(QStringLiteral("wavelo.log")));
    QCOMPARE(bench.trackBarPosition(), 20);
    if (directMs >= 0) {
        bench.setInterval(directMs);
        QCOMPARE(bench.interval(), directMs);
        QCOMPARE(bench.trackBarPosition(), 20);
    }
    QSignalSpy moved(&bench, &Workbench::trackBarPositionChanged);
    bench.setTrackBarPosition(asked);
    QCOMPARE(bench.trackBarPosition(), position);
    QCOMPARE(bench.interval(), interval);
    QCOMPARE(bench.session().interval(), interval);
    QCOMPARE(moved.count(), told);
    if (told)
        QCOMPARE(moved.first().first().toInt(), position);
    // Asked again, the bar stands there already.
    bench.setTrackBarPosition(asked);
    QCOMPARE(moved.count(), told);
}

// At 1 ms polling the output command reaches the device before any poll sent after the sample
// that fired it: as many requests came before it as had left when the alarm fired.
void WorkbenchTest::alarmCommandLeavesBeforeTheNextPoll() {
    ConnectedBench b;
    b.bench.alarms().setAlarms(alarms({QStringLiteral("Eingang 3 wird 1 -> Ausgang 7 ein")}));
    int answers = 0;
    // Input 3 goes on and off every 20 answers.
    b.device.setFrameSource([&answers] {
        ++answers;
        return buildFrame(answers, 10, 20, (answers / 20) % 2 ? 8 : 0).left(30);
    });
    QList<quint64> sentAtFiring;
    QList<qint64> receivedBeforeCommand;
    connect(&b.bench.alarms(), &AlarmWatch::fired, this, [&](const AlarmFiring& firing) {
        QCOMPARE(firing.outputs, 128);
        QVERIFY(firing.reactionNs >= 0);
        sentAtFiring << b.bench.session().health().requests;
    });
    connect(&b.device, &QuarlinSimulator::outputCommandReceived, this, [&](int value) {
        if (value == 128)
            receivedBeforeCommand << b.device.requestsReceived();
    });
    QVERIFY(b.connect());
    b.bench.session().setPollCommand("A1");
    b.bench.session().setPolling(true);
    b.bench.setInterval(1);
    QVERIFY(testwaits::runUntil([&] { return receivedBeforeCommand.size() >= 5; }));
    b.bench.setInterval(0);
    QCOMPARE(receivedBeforeCommand.mid(0, 5),
             QList<qint64>(sentAtFiring.begin(), sentAtFiring.begin() + 5));
    const LinkHealthFigures health = b.bench.session().health();
    QCOMPARE(health.reactions, quint64(sentAtFiring.size()));
    QVERIFY(health.reactionWorstMs >= health.reactionMedianMs);
    QVERIFY(health.reactionWorstMs < 1000);
    // The command says whose it is, in the console and in the log.
    QVERIFY(b.bench.console().lines().contains(QStringLiteral("O10128 (Alarm „Alarm 1“)\n")));
}

// Two alarms that switch output 3 both ways on one sample: the later in the list wins, and the
// console says which overrode which.
void WorkbenchTest::alarmsSwitchingOneOutputBothWays_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("outputs");
    QTest::newRow("on, then off")
        << QStringList{QStringLiteral("an: Eingang 0 wird 1 -> Ausgang 3 ein, Ausgang 1 ein"),
                       QStringLiteral("aus: Eingang 0 wird 1 -> Ausgang 3 aus")}
        << 2;
    QTest::newRow("off, then on")
        << QStringList{QStringLiteral("aus: Eingang 0 wird 1 -> Ausgang 3 aus"),
                       QStringLiteral("an: Eingang 0 wird 1 -> Ausgang 3 ein, Ausgang 1 ein")}
        << 10;
}

void WorkbenchTest::alarmsSwitchingOneOutputBothWays() {
    QFETCH(QStringList, texts);
    QFETCH(int, outputs);
    ConnectedBench b;
    b.bench.alarms().setAlarms(alarms(texts));
    QVERIFY(b.connect());
    QSignalSpy sent(&b.bench.session(), &DeviceSession::outputsSent);
    b.read(1000, 0, 0);
    b.read(1001, 0, 1);
    // The first frame brings the outputs in line (0); the alarms then send one command.
    QCOMPARE(sent.count(), 2);
    QCOMPARE(b.bench.outputs(), outputs);
    QTRY_COMPARE(b.device.outputs(), outputs);
    const QString later = texts.last().section(u':', 0, 0);
    const QString earlier = texts.first().section(u':', 0, 0);
    QVERIFY(b.bench.console().lines().contains(
        QStringLiteral("Ausgang 3: Alarm „%1“ hebt Alarm „%2“ auf (%3)")
            .arg(later, earlier, outputs & 8 ? QStringLiteral("ein") : QStringLiteral("aus"))));
}

// No device to tell: the firing is kept and told, and no command goes anywhere.
void WorkbenchTest::alarmWithoutADevice_data() {
    QTest::addColumn<bool>("replay");
    QTest::addColumn<QString>("unsent");
    QTest::newRow("replay") << true << QStringLiteral("Wiedergabe");
    QTest::newRow("not connected") << false << QStringLiteral("nicht verbunden");
}

void WorkbenchTest::alarmWithoutADevice() {
    QFETCH(bool, replay);
    QFETCH(QString, unsent);
    QTemporaryDir dir;
    Workbench bench(dir.filePath(QStringLiteral("wavelo.log")));
    bench.alarms().setAlarms(alarms({QStringLiteral("A steigt über 2.5 V -> Ausgang 1 ein")}));
    QSignalSpy fired(&bench.alarms(), &AlarmWatch::fired);
    QSignalSpy sent(&bench.session(), &DeviceSession::outputsSent);
    const QByteArray frames = buildFrame(1000, 100, 0, 0) + buildFrame(1010, 140, 0, 0);
    if (replay)
        bench.session().replay(frames);
    else
        bench.session().receive(frames);
    QCOMPARE(fired.count(), 1);
    const auto firing = fired.first().at(0).value<AlarmFiring>();
    QCOMPARE(firing.stampMs, qint64(1010));
    QCOMPARE(firing.outputs, -1);
    QCOMPARE(firing.unsent, unsent);
    QCOMPARE(sent.count(), 0);
    QCOMPARE(bench.outputs(), 0);
    QVERIFY(bench.alarms().lastFiring(0).has_value());
}

// An alarm that takes the outputs stops a running ramp until the TY recorder starts again.
void WorkbenchTest::alarmHoldsTheRamp() {
    ConnectedBench b;
    b.bench.alarms().setAlarms(alarms({QStringLiteral("Eingang 0 wird 1 -> Ausgang 7 ein")}));
    QVERIFY(b.connect());
    wavelo::traces::TimeTrace& ty = b.bench.timeTrace();
    ty.setContinuous(true);
    ty.start(0);
    b.read(1000, 0, 0);
    QVERIFY(!b.bench.rampHeld());
    b.read(1001, 0, 1);
    QVERIFY(b.bench.rampHeld());
    QVERIFY(b.bench.console().lines().contains(QStringLiteral(
        "Ein Alarm hält die Rampe der Ausgänge an, bis der TY-Schreiber neu gestartet wird.")));
    QCOMPARE(b.bench.outputs(), 128);
    b.read(1500, 0, 1);
    QCOMPARE(b.bench.outputs(), 128);
    ty.stop();
    ty.start(0);
    QVERIFY(!b.bench.rampHeld());
    b.read(1600, 0, 1);
    b.read(1700, 0, 1);
    const QStringList& lines = b.bench.console().lines();
    QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.endsWith(QStringLiteral(" (Rampe)\n"));
    }));
}

QTEST_GUILESS_MAIN(WorkbenchTest)
#include "tst_workbench.moc"
