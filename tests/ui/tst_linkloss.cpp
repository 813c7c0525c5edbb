// A device that keeps the connection open but says nothing: found by the session while it
// polls, told in the status line and the log, tried again by the policy with the switch on; the
// kernel's keep-alive on the device's socket; and which news the status line shows when several
// come.
#include "device/devicesession.h"
#include "device/devicesocket.h"
#include "device/reconnectpolicy.h"
#include "formfixture.h"
#include "linkstates.h"
#include "quarlin_simulator.h"
#include "recording/replayer.h"
#include "scriptedserver.h"
#include "sim_frame.h"
#include "testmain.h"
#include "workbench/workbench.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <sys/socket.h>

using namespace wavelo::device;
using namespace wavelo::ui;
using wavelo::recording::Replayer;

using quarlinsim::buildFrame;
using quarlinsim::withBadChannelA;

namespace {

// A session with its policy and no window, polling "A1" every 5 ms while told to; the link's
// states and the errors are what the user would be told.
struct Session {
    QTemporaryDir dir;
    DeviceSession session{dir.filePath(QStringLiteral("wavelo.log"))};
    ReconnectPolicy policy{&session};
    LinkStates link{&policy};
    QSignalSpy errors{&policy, &ReconnectPolicy::errorOccurred};

    explicit Session(bool polling) {
        session.setLogging(true);
        session.setPollCommand("A1");
        session.setInterval(5);
        session.setPolling(polling);
    }
    bool connectTo(quint16 port) {
        QSignalSpy connected(&session, &DeviceSession::connected);
        policy.open(QStringLiteral("127.0.0.1"), QString::number(port));
        return connected.wait(testwaits::BoundMs) || !connected.isEmpty();
    }
    QByteArray log() const {
        QFile f(session.logPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// A device that answers every request line with `answer` (nothing when empty).
struct AnsweringDevice {
    ScriptedServer server;
    QByteArray answer;
    qsizetype requestsSeen = 0;
    int answers = 0;

    explicit AnsweringDevice(QByteArray reply) : answer(std::move(reply)) {
        QObject::connect(&server, &ScriptedServer::bytesReceived, &server, [this] {
            const qsizetype requests = server.received.count('\n');
            for (; requestsSeen < requests; ++requestsSeen) {
                if (!answer.isEmpty()) {
                    server.send(answer);
                    ++answers;
                }
            }
        });
    }
};

int socketOption(qintptr descriptor, int level, int name) {
    int value = -1;
    socklen_t size = sizeof value;
    if (::getsockopt(int(descriptor), level, name, &value, &size) != 0)
        return -1;
    return value;
}

} // namespace

class LinkLossTest : public QObject {
    Q_OBJECT
private slots:
    void silenceLimit_data();
    void silenceLimit();
    void silentDeviceIsLost_data();
    void silentDeviceIsLost();
    void silenceClockStartsAnew_data();
    void silenceClockStartsAnew();
    void bytesWaitingAfterAStallAreHeard();
    void silenceWithTheSwitchIsTriedAgain();
    void keepAliveOnTheDeviceSocket();

    void statusLineAfterSilence_data();
    void statusLineAfterSilence();
    void statusLineDuringAReplay();
};

void LinkLossTest::silenceLimit_data() {
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<qint64>("limitMs");
    QTest::newRow("1 ms: the floor") << 1 << qint64(2000);
    QTest::newRow("100 ms: still the floor") << 100 << qint64(2000);
    QTest::newRow("101 ms: 20 intervals") << 101 << qint64(2020);
    QTest::newRow("5000 ms") << 5000 << qint64(100000);
}

void LinkLossTest::silenceLimit() {
    QFETCH(int, intervalMs);
    QFETCH(qint64, limitMs);
    Session s(true);
    s.session.setInterval(intervalMs);
    QCOMPARE(s.session.silenceLimitMs(), limitMs);
}

void LinkLossTest::silentDeviceIsLost_data() {
    QTest::addColumn<bool>("polling");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("lost");
    QTest::newRow("polled, never answers") << true << QByteArray() << true;
    // Bytes, not frames, tell that the device is there.
    QTest::newRow("polled, only bad frames")
        << true << withBadChannelA(buildFrame(1000, 1, 2, 3)) << false;
    QTest::newRow("polled, answers with other text") << true << QByteArray("?\r\n") << false;
    QTest::newRow("polled, answers with frames") << true << buildFrame(1000, 1, 2, 3) << false;
    // Nothing is expected while nothing is asked.
    QTest::newRow("not polled, silent") << false << QByteArray() << false;
}

void LinkLossTest::silentDeviceIsLost() {
    QFETCH(bool, polling);
    QFETCH(QByteArray, answer);
    QFETCH(bool, lost);
    AnsweringDevice device(answer);
    Session s(polling);
    const qint64 limitMs = s.session.silenceLimitMs();
    QElapsedTimer connectedFor;
    QVERIFY(s.connectTo(device.server.port()));
    connectedFor.start();
    if (lost) {
        QVERIFY(s.link.waitForSilence(testwaits::BoundMs));
        // Never before the limit.
        QVERIFY2(connectedFor.elapsed() >= limitMs,
                 qPrintable(QString::number(connectedFor.elapsed())));
        QCOMPARE(s.link.silences().at(0).silentSeconds, int(limitMs / 1000));
        QCOMPARE(s.session.state(), DeviceSocket::State::Idle);
        QVERIFY(!s.policy.reconnecting());
        QCOMPARE(s.link.count(LinkState::Phase::Idle, LinkState::End::PeerClosed), 0);
        QCOMPARE(s.errors.count(), 0);
        QVERIFY(s.log().endsWith("Keine Antwort vom Gerät seit 2 s\r\n"));
        // The device sees its connection end.
        QTRY_VERIFY(device.server.client()->state() != QAbstractSocket::ConnectedState);
        return;
    }
    // Twice the limit, while the device goes on answering (or is not asked).
    QVERIFY(!s.link.waitForSilence(int(2 * limitMs)));
    QCOMPARE(s.session.state(), DeviceSocket::State::Connected);
    if (polling)
        QVERIFY(device.answers > 0);
    else
        QCOMPARE(device.server.received, QByteArray());
}

void LinkLossTest::silenceClockStartsAnew_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("polling switched on") << QStringLiteral("polling");
    QTest::newRow("interval changed") << QStringLiteral("interval");
}

// A silence that began before polling or before the interval changed does not count.
void LinkLossTest::silenceClockStartsAnew() {
    QFETCH(QString, change);
    ScriptedServer device;
    const bool pollingFirst = change == QLatin1String("interval");
    Session s(pollingFirst);
    const qint64 limitMs = s.session.silenceLimitMs();
    QVERIFY(s.connectTo(device.port()));
    QVERIFY(!s.link.waitForSilence(int(limitMs * 3 / 4)));
    QElapsedTimer sinceChange;
    sinceChange.start();
    if (pollingFirst)
        s.session.setInterval(6);
    else
        s.session.setPolling(true);
    QVERIFY(s.link.waitForSilence(testwaits::BoundMs));
    QVERIFY2(sinceChange.elapsed() >= limitMs, qPrintable(QString::number(sinceChange.elapsed())));
}

// The window was held up longer than the limit while the device's answer waited in the kernel:
// the device was not silent, the window was busy.
void LinkLossTest::bytesWaitingAfterAStallAreHeard() {
    ScriptedServer device;
    Session s(true);
    const qint64 limitMs = s.session.silenceLimitMs();
    QVERIFY(s.connectTo(device.port()));
    QVERIFY(device.waitForClient());
    device.send("?\r\n");
    QThread::msleep(quint64(limitMs + 500));
    QSignalSpy received(&s.session, &DeviceSession::received);
    QTRY_VERIFY(!received.isEmpty() || !s.link.silences().isEmpty());
    QCOMPARE(s.link.silences().size(), 0);
    QCOMPARE(s.session.state(), DeviceSocket::State::Connected);
}

void LinkLossTest::silenceWithTheSwitchIsTriedAgain() {
    QuarlinSimulator sim;
    sim.setSilent(true);
    QVERIFY(sim.listen());
    QSignalSpy clients(&sim, &QuarlinSimulator::clientConnected);
    Session s(true);
    s.policy.setAutoReconnect(true);
    QVERIFY(s.connectTo(sim.port()));
    QVERIFY(s.link.waitForSilence(testwaits::BoundMs));
    // The back-off starts at once, as after any loss, and the try connects again.
    QVERIFY(!s.link.countdowns().isEmpty());
    QCOMPARE(s.link.countdowns().at(0).tryNumber, 1);
    QVERIFY(s.policy.reconnecting());
    QTRY_COMPARE(clients.count(), 2);
    QTRY_COMPARE(s.session.state(), DeviceSocket::State::Connected);
    QCOMPARE(s.errors.count(), 0);
    const QByteArray log = s.log();
    QVERIFY(log.contains("Keine Antwort vom Gerät seit 2 s\r\n"
                         "Verbindung verloren, neuer Versuch 1 in 1 s.\r\n"));
    // Silent again on the new connection: lost again.
    QVERIFY(s.link.waitForSilence(testwaits::BoundMs));
    s.policy.close();
}

void LinkLossTest::keepAliveOnTheDeviceSocket() {
    ScriptedServer device;
    Session s(false);
    QVERIFY(s.connectTo(device.port()));
    const qintptr fd = s.session.socketDescriptor();
    QVERIFY(fd >= 0);
    QCOMPARE(socketOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    QCOMPARE(socketOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), 10);
    QCOMPARE(socketOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), 5);
    QCOMPARE(socketOption(fd, IPPROTO_TCP, TCP_KEEPCNT), 3);
    QCOMPARE(socketOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT), 20000);
    QCOMPARE(socketOption(fd, IPPROTO_TCP, TCP_NODELAY), 1);
}

void LinkLossTest::statusLineAfterSilence_data() {
    QTest::addColumn<bool>("reconnect");
    QTest::newRow("switch off") << false;
    QTest::newRow("switch on") << true;
}

// The link's news wins over the bad-frame count; the countdown keeps the reason in front.
void LinkLossTest::statusLineAfterSilence() {
    QFETCH(bool, reconnect);
    FormFixture f;
    f.autoConnectCheck()->setChecked(reconnect);
    f.pollCheck()->setChecked(true);
    AnsweringDevice device(withBadChannelA(buildFrame(1000, 1, 2, 3)));
    f.connectTo(device.server.port());
    QVERIFY(device.server.waitForClient());
    QTRY_VERIFY(f.statusText().startsWith(QStringLiteral("Fehlerhafte Frames seit der Meldung: ")));
    QCOMPARE(f.boxes.size(), 1);
    // The device falls silent.
    device.answer.clear();
    const QString silence = QStringLiteral("Keine Antwort vom Gerät seit 2 s");
    if (!reconnect) {
        QTRY_COMPARE(f.statusText(), silence);
        QCOMPARE(f.session().state(), DeviceSocket::State::Idle);
        QCOMPARE(f.linkBar()->value(), 0);
        QVERIFY(f.connectButton()->isEnabled());
        QVERIFY(f.panelConnectButton()->isEnabled());
        QVERIFY(!f.closeButton()->isEnabled());
    } else {
        QTRY_COMPARE(f.statusText(),
                     silence + QStringLiteral(", neuer Versuch in 1 s (Versuch 1)"));
        QVERIFY(!f.connectButton()->isEnabled());
        QVERIFY(f.closeButton()->isEnabled());
        // The try connects: the connection's line, and the reason is forgotten.
        QTRY_VERIFY(f.statusText().startsWith(QStringLiteral("Connected to ")));
        f.clickClose();
        QCOMPARE(f.statusText(), QString());
    }
    QCOMPARE(f.boxes.size(), 1);
}

// A replay's count is not overwritten by its bad frames, and a connect that ends the replay is
// told instead of the replay's stop.
void LinkLossTest::statusLineDuringAReplay() {
    FormFixture f;
    const QString path = f.dir() + QStringLiteral("/bad.log");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray bytes;
        for (int i = 0; i < 50; ++i)
            bytes += withBadChannelA(buildFrame(1000 + i, 1, 2, 3));
        file.write(bytes + buildFrame(3600000, 1, 2, 3) + buildFrame(7200000, 1, 2, 3));
    }
    Replayer& replayer = f->workbench().replayer();
    f.fileDialogs().open = [path](QWidget*, const QString&, const QString&) {
        return path;
    };
    // At the recorded pace the replay holds before the last frame, still running.
    f.paceCheck()->setChecked(true);
    f.replayButton()->click();
    QVERIFY(replayer.isRunning());
    QTRY_COMPARE(f.badFrames(), quint64(50));
    QTRY_VERIFY(f.statusText().startsWith(QStringLiteral("Wiedergabe")));
    QVERIFY(replayer.isRunning());
    const QString replayCount = f.statusText();
    f.session().replay(withBadChannelA(buildFrame(2000, 1, 2, 3)));
    QCOMPARE(f.badFrames(), quint64(51));
    QCOMPARE(f.statusText(), replayCount);

    QuarlinSimulator device;
    QVERIFY(device.listen());
    f.connectTo(device.port());
    QVERIFY(!replayer.isRunning());
    QCOMPARE(f.statusText(),
             QStringLiteral("Trying to connect to 127.0.0.1 at port %1").arg(device.port()));
    QTRY_VERIFY(f.statusText().startsWith(QStringLiteral("Connected to ")));
    f.clickClose();
}

WAVELO_TEST_MAIN(LinkLossTest)
#include "tst_linkloss.moc"
