// A link that heals itself: the back-off schedule on a clock of its own, the policy trying the
// session again after the device closes or a connect fails, which of the session's plain ends
// it turns into what news, and the window going on with its recorders, its status line, its
// error boxes and its stored switch.
#include "device/devicesession.h"
#include "device/reconnectpolicy.h"
#include "device/reconnectschedule.h"
#include "formfixture.h"
#include "linkstates.h"
#include "quarlin_simulator.h"
#include "scriptedserver.h"
#include "settings/inifile.h"
#include "testmain.h"
#include "traces/xytrace.h"
#include "workbench/workbench.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace wavelo::device;
using namespace wavelo::settings;
using namespace wavelo::ui;
using wavelo::workbench::Workbench;

namespace {

// A loopback port nobody listens on (for now).
quint16 freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

// A session with its policy, the switch on; the link's states and the errors are what the user
// would be told.
struct SessionFixture {
    QTemporaryDir dir;
    DeviceSession session{dir.filePath(QStringLiteral("wavelo.log"))};
    ReconnectPolicy policy{&session};
    QSignalSpy connected{&session, &DeviceSession::connected};
    QSignalSpy errors{&policy, &ReconnectPolicy::errorOccurred};
    LinkStates link{&policy};

    qsizetype peerCloses() const {
        return link.count(LinkState::Phase::Idle, LinkState::End::PeerClosed);
    }

    SessionFixture() {
        policy.setAutoReconnect(true);
        session.setLogging(true);
    }
    QByteArray log() const {
        QFile f(session.logPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

class ReconnectTest : public QObject {
    Q_OBJECT
private slots:
    void scheduleDelays_data();
    void scheduleDelays();
    void scheduleWaitsOnItsClock();
    void successStartsTheScheduleAnew();

    void deviceEndIsTriedAgain_data();
    void deviceEndIsTriedAgain();
    void refusedFirstConnectToldOnceThenTried();
    void closeOrSwitchOffEndsTheTries();
    void switchOffBehavesAsBefore();
    void endsAreTurnedIntoNews_data();
    void endsAreTurnedIntoNews();

    void windowGoesOnWithItsRecorders();
    void windowTellsARefusedRunOnce();
    void switchIsStored();
};

void ReconnectTest::scheduleDelays_data() {
    QTest::addColumn<int>("failedTries");
    QTest::addColumn<qint64>("delayMs");
    QTest::newRow("after the loss") << 0 << qint64(1000);
    QTest::newRow("after one failed try") << 1 << qint64(2000);
    QTest::newRow("two") << 2 << qint64(4000);
    QTest::newRow("three") << 3 << qint64(8000);
    QTest::newRow("four") << 4 << qint64(16000);
    QTest::newRow("five: the longest") << 5 << qint64(30000);
    QTest::newRow("six") << 6 << qint64(30000);
    QTest::newRow("a thousand") << 1000 << qint64(30000);
}

void ReconnectTest::scheduleDelays() {
    QFETCH(int, failedTries);
    QFETCH(qint64, delayMs);
    QCOMPARE(ReconnectSchedule::delayAfter(failedTries), delayMs);
}

void ReconnectTest::scheduleWaitsOnItsClock() {
    qint64 now = 5000;
    ReconnectSchedule schedule([&now] { return now; });
    QVERIFY(!schedule.waiting());
    QVERIFY(!schedule.tryDue());
    // Loss, then every try fails: 1, 2, 4, 8, 16, 30, 30 s apart.
    const qint64 delays[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000};
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(schedule.lost(), delays[i]);
        QVERIFY(schedule.waiting());
        now += delays[i] - 1;
        QCOMPARE(schedule.msUntilTry(), qint64(1));
        QVERIFY(!schedule.tryDue());
        now += 1;
        QVERIFY(schedule.tryDue());
        QCOMPARE(schedule.msUntilTry(), qint64(0));
        schedule.tryStarted();
        QVERIFY(!schedule.waiting());
        QCOMPARE(schedule.tries(), i + 1);
        now += 300; // the try takes a while to fail
    }
    // A stopped schedule has nothing due, however long one waits.
    schedule.lost();
    schedule.stop();
    now += 100000;
    QVERIFY(!schedule.tryDue());
}

void ReconnectTest::successStartsTheScheduleAnew() {
    qint64 now = 0;
    ReconnectSchedule schedule([&now] { return now; });
    for (int i = 0; i < 4; ++i) {
        schedule.lost();
        schedule.tryStarted();
    }
    QCOMPARE(schedule.tries(), 4);
    schedule.succeeded();
    QCOMPARE(schedule.tries(), 0);
    QCOMPARE(schedule.lost(), qint64(1000));
}

void ReconnectTest::deviceEndIsTriedAgain_data() {
    QTest::addColumn<bool>("reset");
    QTest::newRow("closed after each frame") << false;
    QTest::newRow("reset in mid-frame") << true;
}

void ReconnectTest::deviceEndIsTriedAgain() {
    QFETCH(bool, reset);
    QuarlinSimulator sim;
    sim.setCloseAfterFrame(!reset);
    sim.setResetMidFrame(reset);
    QVERIFY(sim.listen());
    SessionFixture f;
    f.session.setPolling(true);
    f.session.setPollCommand("A1");
    f.session.setInterval(30);
    QSignalSpy samples(&f.session, &DeviceSession::sampleDecoded);
    f.policy.open(QStringLiteral("127.0.0.1"), QString::number(sim.port()));
    // Each connection brings one frame (or half of one) and ends; the session comes back each
    // time.
    QTRY_VERIFY(f.connected.count() >= 3);
    if (!reset)
        QTRY_VERIFY(samples.count() >= 3);
    QCOMPARE(f.errors.count(), 0);
    QCOMPARE(f.peerCloses(), 0);
    // A try that connects starts the schedule anew: always the first try, one second away.
    QVERIFY(f.link.countdowns().size() >= 2);
    for (const LinkState& countdown : f.link.countdowns()) {
        QCOMPARE(countdown.seconds, 1);
        QCOMPARE(countdown.tryNumber, 1);
    }
    const QByteArray log = f.log();
    if (!reset)
        QVERIFY(log.contains("Connection closed by server!\r\n"));
    QVERIFY(log.contains("Verbindung verloren, neuer Versuch 1 in 1 s.\r\n"));
    QVERIFY(log.contains("Neuer Versuch 1: 127.0.0.1:" + QByteArray::number(sim.port())));
}

void ReconnectTest::refusedFirstConnectToldOnceThenTried() {
    const quint16 port = freePort();
    QVERIFY(port != 0);
    SessionFixture f;
    f.policy.open(QStringLiteral("127.0.0.1"), QString::number(port));
    QTRY_COMPARE(f.errors.count(), 1);
    QVERIFY(f.policy.reconnecting());
    QCOMPARE(f.link.countdowns().constFirst().tryNumber, 1);
    // The first try fails too: no second box, the next try waits two seconds.
    QTRY_VERIFY(std::ranges::any_of(f.link.countdowns(), [](const LinkState& countdown) {
        return countdown.seconds == 2 && countdown.tryNumber == 2;
    }));
    QCOMPARE(f.errors.count(), 1);
    QCOMPARE(f.policy.reconnectTries(), 1);
    // The device comes up: the second try connects.
    QuarlinSimulator sim;
    QVERIFY(sim.listen(QHostAddress::LocalHost, port));
    QTRY_COMPARE(f.connected.count(), 1);
    QCOMPARE(f.errors.count(), 1);
    QVERIFY(!f.policy.reconnecting());
    QCOMPARE(f.policy.reconnectTries(), 0);
    // A connect of the user's starts anew: refused, it is told again.
    f.policy.close();
    sim.close();
    f.policy.open(QStringLiteral("127.0.0.1"), QString::number(port));
    QTRY_COMPARE(f.errors.count(), 2);
    QCOMPARE(f.link.countdowns().constLast().tryNumber, 1);
    f.policy.close();
}

void ReconnectTest::closeOrSwitchOffEndsTheTries() {
    for (const bool byClose : {true, false}) {
        QuarlinSimulator sim;
        QVERIFY(sim.listen());
        SessionFixture f;
        QSignalSpy closed(&f.session, &DeviceSession::closed);
        QSignalSpy clients(&sim, &QuarlinSimulator::clientConnected);
        f.policy.open(QStringLiteral("127.0.0.1"), QString::number(sim.port()));
        QTRY_COMPARE(f.connected.count(), 1);
        sim.close();
        QTRY_COMPARE(f.link.countdowns().size(), 1);
        QVERIFY(sim.listen(QHostAddress::LocalHost, sim.port()) || sim.listen());
        if (byClose) {
            f.policy.close();
            QCOMPARE(closed.count(), 1);
            QCOMPARE(f.link.count(LinkState::Phase::Idle, LinkState::End::TriesStopped), 0);
        } else {
            f.policy.setAutoReconnect(false);
            QCOMPARE(f.link.count(LinkState::Phase::Idle, LinkState::End::TriesStopped), 1);
            QCOMPARE(closed.count(), 0);
        }
        QVERIFY(!f.policy.reconnecting());
        // Well past the first try's time: nobody came.
        QTest::qWait(1500);
        QCOMPARE(clients.count(), 1);
        QCOMPARE(f.connected.count(), 1);
        QCOMPARE(f.session.state(), DeviceSocket::State::Idle);
    }
}

void ReconnectTest::switchOffBehavesAsBefore() {
    QuarlinSimulator sim;
    QVERIFY(sim.listen());
    SessionFixture f;
    f.policy.setAutoReconnect(false);
    f.policy.open(QStringLiteral("127.0.0.1"), QString::number(sim.port()));
    QTRY_COMPARE(f.connected.count(), 1);
    sim.close();
    QTRY_COMPARE(f.peerCloses(), 1);
    QCOMPARE(f.link.countdowns().size(), 0);
    QVERIFY(!f.policy.reconnecting());
    // A refused connect is an error that ends it.
    f.policy.open(QStringLiteral("127.0.0.1"), QString::number(freePort()));
    QTRY_COMPARE(f.errors.count(), 1);
    QCOMPARE(f.link.countdowns().size(), 0);
    QVERIFY(!f.policy.reconnecting());
}

void ReconnectTest::endsAreTurnedIntoNews_data() {
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("tries");
    QTest::addColumn<QStringList>("news");
    QTest::addColumn<QByteArray>("log");
    const QByteArray closedByServer = "Connect.\r\nConnection closed by server!\r\n";
    const QByteArray silent = "Connect.\r\nKeine Antwort vom Gerät seit 2 s\r\n";
    const QByteArray firstTry = "Verbindung verloren, neuer Versuch 1 in 1 s.\r\n";
    QTest::newRow("device closes, switch off")
        << QStringLiteral("peer") << false
        << QStringList{QStringLiteral("session: closed by peer"), QStringLiteral("closed by peer")}
        << closedByServer;
    QTest::newRow("device closes, switch on")
        << QStringLiteral("peer") << true
        << QStringList{QStringLiteral("session: closed by peer"),
                       QStringLiteral("try 1 in 1 s, tries on")}
        << closedByServer + firstTry;
    QTest::newRow("refused, switch off")
        << QStringLiteral("refused") << false
        << QStringList{QStringLiteral("session: Connection refused"),
                       QStringLiteral("error Connection refused")}
        << QByteArray("Connection refused\r\n");
    // The countdown stands before the box, so the box's close steps find the tries on.
    QTest::newRow("refused, switch on")
        << QStringLiteral("refused") << true
        << QStringList{QStringLiteral("session: Connection refused"),
                       QStringLiteral("try 1 in 1 s, tries on"),
                       QStringLiteral("error Connection refused, tries on")}
        << QByteArray("Connection refused\r\n") + firstTry;
    QTest::newRow("silent, switch off")
        << QStringLiteral("silent") << false
        << QStringList{QStringLiteral("session: silent 2 s"), QStringLiteral("silent 2 s")}
        << silent;
    // The silence is told with the tries already on, so the countdown keeps the reason.
    QTest::newRow("silent, switch on") << QStringLiteral("silent") << true
                                       << QStringList{QStringLiteral("session: silent 2 s"),
                                                      QStringLiteral("silent 2 s, tries on"),
                                                      QStringLiteral("try 1 in 1 s, tries on")}
                                       << silent + firstTry;
    // A send that fails while nothing stands ends nothing in the session; told as the end of
    // the user's session, it is logged as before.
    QTest::newRow("send without a connection")
        << QStringLiteral("send") << false
        << QStringList{QStringLiteral("session: Socket is not connected, nothing ended"),
                       QStringLiteral("error Socket is not connected")}
        << QByteArray("Socket is not connected\r\n");
}

// The session tells each end plainly; the policy alone turns it into the user's news, in order,
// and its log lines follow the session's.
void ReconnectTest::endsAreTurnedIntoNews() {
    QFETCH(QString, end);
    QFETCH(bool, tries);
    QFETCH(QStringList, news);
    QFETCH(QByteArray, log);
    QStringList heard;
    QTemporaryDir dir;
    DeviceSession session(dir.filePath(QStringLiteral("wavelo.log")));
    session.setLogging(true);
    // Connected before the policy exists: the session's listeners hear its ends first.
    connect(&session, &DeviceSession::peerClosed, this,
            [&heard] { heard << QStringLiteral("session: closed by peer"); });
    connect(&session, &DeviceSession::deviceSilent, this,
            [&heard](int s) { heard << QStringLiteral("session: silent %1 s").arg(s); });
    connect(&session, &DeviceSession::errorOccurred, this,
            [&heard](const QString& message, bool ended) {
                heard << QStringLiteral("session: ") + message +
                             (ended ? QString() : QStringLiteral(", nothing ended"));
            });
    ReconnectPolicy policy(&session);
    policy.setAutoReconnect(tries);
    // The last news awaited ends the run, so no try follows it.
    const auto told = [&](const QString& what) {
        heard << what + (policy.reconnecting() ? QStringLiteral(", tries on") : QString());
        if (heard.size() == news.size())
            policy.close();
    };
    // A silence is told by the state that first carries it, a countdown and the device's close
    // by theirs. By value: the close of the last news replaces the policy's state.
    LinkState::End endBefore = LinkState::End::None;
    connect(&policy, &ReconnectPolicy::linkStateChanged, this, [&](LinkState state) {
        const LinkState::End before = std::exchange(endBefore, state.end);
        if (state.end == LinkState::End::Silent && before != LinkState::End::Silent)
            told(QStringLiteral("silent %1 s").arg(state.silentSeconds));
        if (state.phase == LinkState::Phase::Idle && state.end == LinkState::End::PeerClosed)
            told(QStringLiteral("closed by peer"));
        if (state.phase == LinkState::Phase::Waiting)
            told(QStringLiteral("try %1 in %2 s").arg(state.tryNumber).arg(state.seconds));
    });
    connect(&policy, &ReconnectPolicy::errorOccurred, this,
            [&](const QString& message) { told(QStringLiteral("error ") + message); });

    ScriptedServer device;
    if (end == QLatin1String("refused")) {
        policy.open(QStringLiteral("127.0.0.1"), QString::number(freePort()));
    } else if (end == QLatin1String("send")) {
        session.setOutputs(1);
    } else {
        const bool silent = end == QLatin1String("silent");
        session.setPollCommand("A1");
        session.setInterval(30);
        session.setPolling(silent);
        QSignalSpy connected(&session, &DeviceSession::connected);
        policy.open(QStringLiteral("127.0.0.1"), QString::number(device.port()));
        QVERIFY(connected.wait(testwaits::BoundMs));
        QVERIFY(device.waitForClient());
        if (!silent)
            device.closeClient();
    }
    QTRY_VERIFY(heard.size() >= news.size());
    QCOMPARE(heard, news);
    QFile file(session.logPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), log);
}

void ReconnectTest::windowGoesOnWithItsRecorders() {
    QuarlinSimulator sim;
    sim.setCloseAfterFrame(true);
    QVERIFY(sim.listen());
    FormFixture f;
    f.autoConnectCheck()->setChecked(true);
    f.clickStart(WindowDriver::Page::Xy);
    QVERIFY(f.xy()->recording());
    f.connectTo(sim.port());
    QTRY_VERIFY(f.statusText().startsWith(
        QStringLiteral("Verbindung verloren, neuer Versuch in 1 s (Versuch 1)")));
    QVERIFY(f.closeButton()->isEnabled());
    QVERIFY(!f.connectButton()->isEnabled());
    // Points from three connections, and no box on the way.
    QTRY_VERIFY(f.xy()->count() >= 3);
    QVERIFY(f.xy()->recording());
    QCOMPARE(f.boxes, QStringList());
    // Close ends the tries; the page is ready to connect again.
    f.clickClose();
    QVERIFY(f.connectButton()->isEnabled());
    QVERIFY(!f.reconnect().reconnecting());
    // The health read-out counted the requests of the last connection.
    QTRY_VERIFY(f.statusLabel()->toolTip().startsWith(QStringLiteral("Anfragen ")));
}

// The window hears a refused run from the policy: one box, and the countdown stays in the status
// line through the box and the failed tries.
void ReconnectTest::windowTellsARefusedRunOnce() {
    FormFixture f;
    f.autoConnectCheck()->setChecked(true);
    // Connected after the window's own handlers: what the window shows once each is told.
    QStringList shown;
    int lastTry = 0;
    // The countdown is told again each second; the first of each try is enough here.
    connect(&f->workbench(), &Workbench::linkStateChanged, this, [&](const LinkState& link) {
        const int tryNumber = link.tryNumber;
        if (link.phase != LinkState::Phase::Waiting || tryNumber == lastTry)
            return;
        lastTry = tryNumber;
        shown << f.statusText() + QStringLiteral(" | boxes %1").arg(f.boxes.size());
        if (tryNumber == 2)
            f.clickClose();
    });
    connect(&f.reconnect(), &ReconnectPolicy::errorOccurred, this,
            [&] { shown << f.statusText() + QStringLiteral(" | boxes %1").arg(f.boxes.size()); });
    f.connectTo(freePort());
    QTRY_VERIFY(shown.size() >= 3);
    QCOMPARE(shown,
             (QStringList{
                 QStringLiteral("Verbindung verloren, neuer Versuch in 1 s (Versuch 1) | boxes 0"),
                 QStringLiteral("Verbindung verloren, neuer Versuch in 1 s (Versuch 1) | boxes 1"),
                 QStringLiteral("Verbindung verloren, neuer Versuch in 2 s (Versuch 2) | boxes 1"),
             }));
    QCOMPARE(f.boxes, QStringList{QStringLiteral("Connection refused")});
    QVERIFY(f.connectButton()->isEnabled());
    QCOMPARE(f.statusText(), QString());
}

void ReconnectTest::switchIsStored() {
    for (const bool on : {true, false}) {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("wavelo"));
        IniFile(settingsFilePath(program))
            .writeString(QStringLiteral("Net"), QStringLiteral("RECONNECT"),
                         on ? QStringLiteral("1") : QStringLiteral("0"));
        MainWindow form(program);
        const WindowDriver driver(&form);
        form.restoreSettings();
        QCOMPARE(driver.autoConnectCheck()->isChecked(), on);
        QCOMPARE(driver.reconnect().autoReconnect(), on);
        driver.autoConnectCheck()->setChecked(!on);
        QCOMPARE(driver.reconnect().autoReconnect(), !on);
        form.saveSettings();
        QCOMPARE(IniFile(settingsFilePath(program))
                     .readInteger(QStringLiteral("Net"), QStringLiteral("RECONNECT"), -1),
                 on ? 0 : 1);
    }
    // No key: off.
    QTemporaryDir dir;
    MainWindow form(dir.filePath(QStringLiteral("wavelo")));
    const WindowDriver driver(&form);
    form.restoreSettings();
    QVERIFY(!driver.autoConnectCheck()->isChecked());
}

WAVELO_TEST_MAIN(ReconnectTest)
#include "tst_reconnect.moc"
