// The device session on its own, without any window: against the in-process simulator, a
// scripted server, and bytes fed by hand.
#include "device/devicesession.h"
#include "device/polltimer.h"
#include "device/reconnectpolicy.h"
#include "linkstates.h"
#include "quarlin_simulator.h"
#include "scriptedserver.h"
#include "sim_frame.h"

#include <limits>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

using namespace wavelo::device;

using quarlinsim::buildFrame;
using quarlinsim::withBadChannelA;

namespace {

// Long enough for loopback bytes to arrive if any were coming.
constexpr int QuietMs = 300;

// A session whose log lies in a fresh folder, with every sample and decode failure kept in
// the order they came.
struct Fixture {
    // Declared before the session, whose initializer asks it for the log path. Members are
    // destroyed in reverse order, so the folder also outlives the session that logs into it.
    QTemporaryDir dir;
    DeviceSession session{dir.filePath(QStringLiteral("wavelo.log"))};
    QList<DeviceSample> samples;
    QStringList events;

    // Both handlers write to the one events list, so a test can check how samples and failures
    // interleave, which two separate spies could not show.
    Fixture() {
        QObject::connect(&session, &DeviceSession::sampleDecoded, &session,
                         [this](const DeviceSample& s, const QByteArray&) {
                             samples.append(s);
                             events.append(QStringLiteral("sample %1").arg(s.TimeStampMs));
                         });
        QObject::connect(&session, &DeviceSession::decodeFailed, &session,
                         [this](const QString& m) { events.append(QStringLiteral("bad ") + m); });
    }
    // The spy exists before open is called, so a signal raised inside open is counted too. The
    // wait runs only if none has come yet, and a timeout gives false.
    bool connectTo(quint16 port) {
        QSignalSpy connected(&session, &DeviceSession::connected);
        session.open(QStringLiteral("127.0.0.1"), QString::number(port));
        return connected.count() > 0 || connected.wait(testwaits::BoundMs);
    }
    // A log that cannot be opened reads as empty, so a missing file and an empty one look the same
    // here.
    QByteArray log() const {
        QFile f(session.logPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// A frame without the last two bytes that buildFrame gives it.
QByteArray cleanFrame(qint64 ms, int a, int b, int inputs) {
    return buildFrame(ms, a, b, inputs).chopped(2);
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the
// table from which the slot of the same name fetches its rows, running once per row.
class DeviceSessionTest : public QObject {
    Q_OBJECT
private slots:
    void samplesFromSimulatorInOrder();
    void bytesFedDirectlyDecodeTheSame();
    void decodeFailureSignalledInOrder();
    void firstFrameAfterConnectSendsOutputsOnce();
    void pollingAndIntervalZero();
    void ends_data();
    void ends();
    void unknownHostReportedLater();
    void portThatIsNoPortThrows_data();
    void portThatIsNoPortThrows();
    void sendWithoutConnectionIsAnError();
    void logHoldsSessionBytes();
    void logThatFailsIsToldOnce();
    void listenerExceptionGoesToGuard();
};

void DeviceSessionTest::samplesFromSimulatorInOrder() {
    QuarlinSimulator sim;
    QVERIFY(sim.listen());
    QList<qint64> sent;
    // The simulator's own account of what it wrote is the reference. The time stamp is read from
    // the wire bytes, 13 characters from offset 2, so the expected values do not pass through the
    // session's decoder.
    connect(&sim, &QuarlinSimulator::wellFormedFramesWritten, this,
            [&sent](const QList<QByteArray>& frames) {
                for (const QByteArray& wire : frames)
                    sent.append(wire.mid(2, 13).toLongLong());
            });
    Fixture f;
    f.session.setPollCommand("A1");
    f.session.setPolling(true);
    f.session.setInterval(5);
    QVERIFY(f.connectTo(sim.port()));
    QTRY_VERIFY(f.samples.size() >= 20);
    // Polling ends before the counts are compared, so that the simulator is no longer asked for
    // frames and both sides can settle on the same number.
    f.session.setPolling(false);
    // Every frame the simulator wrote arrives, once and in order.
    QTRY_COMPARE(qsizetype(f.session.framesProcessed()), sent.size());
    // Equal sizes are checked first because the loop below indexes both lists by the same i.
    QCOMPARE(f.samples.size(), sent.size());
    for (qsizetype i = 0; i < sent.size(); ++i)
        QCOMPARE(f.samples.at(i).TimeStampMs, sent.at(i));
    // framesProcessed counts undecodable frames as well, so the matching totals above do not by
    // themselves rule out bad ones.
    QCOMPARE(f.session.badFrames(), quint64(0));
}

void DeviceSessionTest::bytesFedDirectlyDecodeTheSame() {
    // The reads of a misbehaving device, as the socket delivered them...
    QuarlinSimulator sim;
    sim.setSplitFrames(true);
    sim.setNoiseBytes(7);
    sim.setPauseMs(1);
    QVERIFY(sim.listen());
    Fixture live;
    QByteArrayList reads;
    // Each read is kept as its own entry, not joined to the others, because the places where the
    // stream was cut are part of what the replay has to reproduce.
    connect(&live.session, &DeviceSession::received, this,
            [&reads](const QByteArray& bytes) { reads.append(bytes); });
    live.session.setPollCommand("D1");
    live.session.setPolling(true);
    live.session.setInterval(5);
    QVERIFY(live.connectTo(sim.port()));
    QTRY_VERIFY(live.samples.size() >= 20);
    live.session.closeQuietly();

    // ... fed to a session that has no socket give the same samples.
    Fixture replay;
    // Feeding bytes by hand raises received once per call, just as a socket read does, so the
    // count must equal the number of recorded reads.
    QSignalSpy raw(&replay.session, &DeviceSession::received);
    for (const QByteArray& bytes : std::as_const(reads))
        replay.session.receive(bytes);
    QCOMPARE(raw.count(), reads.size());
    QCOMPARE(replay.samples, live.samples);
    // Compares the failure messages and their places between the samples too, which the list of
    // samples alone leaves out.
    QCOMPARE(replay.events, live.events);
}

void DeviceSessionTest::decodeFailureSignalledInOrder() {
    Fixture f;
    // One read: a good frame, a bad one, a good one split off at the end, then its rest.
    const QByteArray read = buildFrame(1000, 1, 2, 3) + withBadChannelA(buildFrame(2000, 1, 2, 3)) +
                            buildFrame(3000, 4, 5, 6).left(10);
    // After this call the first frame has given a sample and the second a failure, while the ten
    // bytes of the third wait in the session for the next read.
    f.session.receive(read);
    f.session.receive(buildFrame(3000, 4, 5, 6).mid(10));
    QCOMPARE(f.events.size(), 3);
    QCOMPARE(f.events.at(0), QStringLiteral("sample 1000"));
    // The failure has to quote the offending text, not merely report that something went wrong.
    QVERIFY2(f.events.at(1).startsWith(QStringLiteral("bad ")) &&
                 f.events.at(1).contains(QStringLiteral("02a5")),
             qPrintable(f.events.at(1)));
    QCOMPARE(f.events.at(2), QStringLiteral("sample 3000"));
    // Index 1 is the frame stamped 3000, because the bad frame adds no sample. Its values 4 and 6
    // show that the two pieces were joined correctly.
    QCOMPARE(f.samples.at(1).CountA, 4);
    QCOMPARE(f.samples.at(1).Inputs, 6);
    // The bad frame counts in both totals: three processed, one of them bad.
    QCOMPARE(f.session.framesProcessed(), quint64(3));
    QCOMPARE(f.session.badFrames(), quint64(1));
}

void DeviceSessionTest::firstFrameAfterConnectSendsOutputsOnce() {
    ScriptedServer server;
    Fixture f;
    QSignalSpy outputs(&f.session, &DeviceSession::outputsSent);
    QVERIFY(f.connectTo(server.port()));
    QVERIFY(server.waitForClient());
    f.session.setOutputs(5);
    // The command is seven bytes long, with the value 5 padded to 0005. The byte counts awaited
    // below are multiples of this length.
    QVERIFY(server.waitForBytes(7));
    QCOMPARE(server.received, QByteArray("O10005\n"));

    // Two frames go out in one send and a third separately, so the test covers later frames both
    // close behind the first and in a read of their own.
    server.send(buildFrame(1000, 1, 2, 0) + buildFrame(2000, 1, 2, 0));
    QTRY_COMPARE(f.samples.size(), 2);
    server.send(buildFrame(3000, 1, 2, 0));
    QTRY_COMPARE(f.samples.size(), 3);
    // The first frame brought the outputs in line once; the others sent nothing.
    QVERIFY(server.waitForBytes(14));
    // Fourteen bytes are the user's command and one repeat. A fifteenth would be the start of
    // another repeat, so this wait has to run out.
    QVERIFY(!server.waitForBytes(15, QuietMs));
    QCOMPARE(server.received, QByteArray("O10005\nO10005\n"));
    QCOMPARE(outputs.count(), 2);
    QCOMPARE(outputs.at(1).at(0).toByteArray(), QByteArray("O10005\n"));

    // A new connection sends them again with its first frame.
    f.session.close();
    // The second server starts with nothing received, and setOutputs is not called again. The
    // seven bytes it gets can therefore only come from the value the session kept across the
    // close.
    ScriptedServer next;
    QVERIFY(f.connectTo(next.port()));
    QVERIFY(next.waitForClient());
    next.send(buildFrame(4000, 1, 2, 0));
    QVERIFY(next.waitForBytes(7));
    QCOMPARE(next.received, QByteArray("O10005\n"));
}

void DeviceSessionTest::pollingAndIntervalZero() {
    ScriptedServer server;
    Fixture f;
    f.session.setLineEnding(true, true);
    f.session.setPollCommand("A1");
    f.session.setPolling(true);
    // An interval of 0 wins over polling being switched on: the timer stays stopped, and
    // connecting does not start it either, as the silent wait below shows.
    f.session.setInterval(0);
    QVERIFY(!f.session.pollTimer()->isActive());
    QVERIFY(f.connectTo(server.port()));
    QVERIFY(server.waitForClient());
    QSignalSpy ticks(&f.session, &DeviceSession::polled);
    QVERIFY(!server.waitForBytes(1, QuietMs));
    QCOMPARE(ticks.count(), 0);

    f.session.setInterval(5);
    QCOMPARE(f.session.interval(), 5);
    // One poll is A1 with CR and LF, four bytes, so eight bytes mean two polls. At 5 ms more may
    // already have arrived, which is why only the beginning is compared.
    QVERIFY(server.waitForBytes(8));
    QVERIFY(server.received.startsWith("A1\r\nA1\r\n"));

    // Polling off: the timer still ticks, nothing more is sent.
    f.session.setPolling(false);
    // The byte count can never be reached, so this always waits the full QuietMs. Its result is
    // ignored; it only lets polls already sent arrive before the size is taken.
    server.waitForBytes(std::numeric_limits<qsizetype>::max(), QuietMs); // what was on its way
    const qsizetype settled = server.received.size();
    ticks.clear();
    // Three further ticks prove that the timer is running. Without them, the silence checked next
    // could simply come from a stopped timer.
    QTRY_VERIFY(ticks.count() >= 3);
    QVERIFY(!server.waitForBytes(settled + 1, QuietMs));
}

// The log column is the whole expected file. Session messages follow the device's bytes directly,
// with no line break added after "last words", and a refused attempt leaves no "Connect." line.
void DeviceSessionTest::ends_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("log");
    QTest::newRow("close()") << QStringLiteral("close") << QByteArray("Connect.\r\n");
    QTest::newRow("peer closes") << QStringLiteral("peer")
                                 << QByteArray("Connect.\r\nlast words"
                                               "Connection closed by server!\r\n");
    QTest::newRow("refused") << QStringLiteral("refused") << QByteArray("Connection refused\r\n");
}

void DeviceSessionTest::ends() {
    QFETCH(QString, how);
    QFETCH(QByteArray, log);
    Fixture f;
    f.session.setLogging(true);
    // Three ways to end, each with its own signal. All three are watched in every row so that the
    // sum at the end can show that exactly one was raised.
    QSignalSpy closed(&f.session, &DeviceSession::closed);
    QSignalSpy peerClosed(&f.session, &DeviceSession::peerClosed);
    QSignalSpy errors(&f.session, &DeviceSession::errorOccurred);
    QByteArrayList reads;
    connect(&f.session, &DeviceSession::received, this,
            [&reads](const QByteArray& bytes) { reads.append(bytes); });

    ScriptedServer server;
    if (how == QLatin1String("refused")) {
        f.session.open(QStringLiteral("127.0.0.1"), QString::number(unusedPort()));
        // open returns while the attempt is still under way; the refusal arrives later through the
        // event loop, hence the retrying comparison that follows.
        QCOMPARE(f.session.state(), DeviceSocket::State::Connecting);
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Connection refused"));
    } else {
        QVERIFY(f.connectTo(server.port()));
        QVERIFY(server.waitForClient());
        if (how == QLatin1String("close")) {
            f.session.close();
            // Closing from this side raises closed before close returns, so no waiting is needed.
            QCOMPARE(closed.count(), 1);
        } else {
            // What the device sent before it closed comes first.
            server.send("last words");
            server.closeClient();
            QTRY_COMPARE(peerClosed.count(), 1);
            // The final bytes must have been delivered by the time peerClosed is seen; a listener
            // that tidies up on that signal has then already had them.
            QCOMPARE(reads, QByteArrayList{"last words"});
        }
    }
    QCOMPARE(f.session.state(), DeviceSocket::State::Idle);
    QCOMPARE(closed.count() + peerClosed.count() + errors.count(), 1);
    QCOMPARE(f.log(), log);
}

void DeviceSessionTest::unknownHostReportedLater() {
    Fixture f;
    ReconnectPolicy policy(&f.session);
    const LinkStates link(&policy);
    QSignalSpy connecting(&f.session, &DeviceSession::connecting);
    QSignalSpy errors(&f.session, &DeviceSession::errorOccurred);
    f.session.open(QStringLiteral("no-such-host.invalid"), QStringLiteral("1080"));
    // The name is being looked up: the attempt is under way, and nothing is told yet.
    QCOMPARE(link.all().size(), 1);
    QVERIFY(link.all().at(0).phase == LinkState::Phase::Resolving);
    QCOMPARE(connecting.count(), 1);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(f.session.state(), DeviceSocket::State::Connecting);
    QTRY_COMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Host not found"));
    QCOMPARE(f.session.state(), DeviceSocket::State::Idle);
}

// Two kinds of refusal with different messages: text that does not parse as an integer, and
// numbers outside 1 to 65535. The rows 0 and 65536 lie just beyond either end.
void DeviceSessionTest::portThatIsNoPortThrows_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message");
    QTest::newRow("letters") << "x1"
                             << "'x1' is not a valid integer value";
    QTest::newRow("empty") << ""
                           << "'' is not a valid integer value";
    QTest::newRow("negative") << "-1"
                              << "'-1' is not a valid port number";
    QTest::newRow("zero") << "0"
                          << "'0' is not a valid port number";
    QTest::newRow("too large") << "65536"
                               << "'65536' is not a valid port number";
}

void DeviceSessionTest::portThatIsNoPortThrows() {
    QFETCH(QString, port);
    QFETCH(QString, message);
    Fixture f;
    ReconnectPolicy policy(&f.session);
    policy.setAutoReconnect(true);
    const LinkStates link(&policy);
    QSignalSpy connecting(&f.session, &DeviceSession::connecting);
    QSignalSpy refused(&f.session, &DeviceSession::portRefused);
    try {
        policy.open(QStringLiteral("127.0.0.1"), port);
        QFAIL("no exception");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
    QCOMPARE(refused.count(), 1);
    QCOMPARE(refused.at(0).at(0).toString(), message);
    // Nothing started, and nothing is tried again.
    QVERIFY(std::ranges::none_of(link.all(), &LinkState::live));
    QCOMPARE(connecting.count(), 0);
    QCOMPARE(f.session.state(), DeviceSocket::State::Idle);
    QVERIFY(!policy.reconnecting());
}

void DeviceSessionTest::sendWithoutConnectionIsAnError() {
    Fixture f;
    QSignalSpy errors(&f.session, &DeviceSession::errorOccurred);
    QSignalSpy outputs(&f.session, &DeviceSession::outputsSent);
    // Without a connection the value is still kept and outputsSent still raised, both before the
    // call returns. Only the error comes later, so it alone is waited for.
    f.session.setOutputs(200);
    QCOMPARE(f.session.outputs(), 200);
    QCOMPARE(outputs.count(), 1);
    QCOMPARE(outputs.at(0).at(0).toByteArray(), QByteArray("O10200\n"));
    QTRY_COMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Socket is not connected"));
}

void DeviceSessionTest::logHoldsSessionBytes() {
    ScriptedServer server;
    Fixture f;
    // Logging starts before the connection is made, so that the "Connect." line is caught as well.
    f.session.setLogging(true);
    QVERIFY(f.connectTo(server.port()));
    QVERIFY(server.waitForClient());
    const QByteArray frame = buildFrame(1000, 1, 2, 3);
    server.send(frame);
    QTRY_COMPARE(f.samples.size(), 1);
    // Switched off only once the first sample is in, so its bytes are already logged. The second
    // frame is still decoded but must leave no trace in the file.
    f.session.setLogging(false);
    server.send(buildFrame(2000, 1, 2, 3));
    QTRY_COMPARE(f.samples.size(), 2);
    QCOMPARE(f.log(), QByteArray("Connect.\r\n") + frame);
    f.session.eraseLog();
    QVERIFY(!QFile::exists(f.session.logPath()));
}

void DeviceSessionTest::logThatFailsIsToldOnce() {
    QTemporaryDir dir;
    // The folder "missing" is never created, so the log file cannot be opened.
    DeviceSession session(dir.filePath(QStringLiteral("missing/wavelo.log")));
    QSignalSpy failures(&session, &DeviceSession::logFailed);
    QSignalSpy samples(&session, &DeviceSession::sampleDecoded);
    session.setLogging(true);
    // Three frames in two reads give several chances to fail, yet one failure is told: the session
    // switches logging off at the first, as the check of logging() shows.
    session.receive(cleanFrame(1000, 1, 2, 3) + cleanFrame(2000, 1, 2, 3));
    session.receive(cleanFrame(3000, 1, 2, 3));
    QCOMPARE(failures.count(), 1);
    QVERIFY(failures.at(0).at(0).toString().contains(QStringLiteral("wavelo.log")));
    QVERIFY(!session.logging());
    // The reads are taken all the same.
    QCOMPARE(samples.count(), 3);
}

void DeviceSessionTest::listenerExceptionGoesToGuard() {
    ScriptedServer server;
    Fixture f;
    QStringList caught;
    // The guard receives the work as a function and must call it itself. Listeners run inside that
    // call, so what they throw lands in this catch instead of in the event loop.
    f.session.setGuard([&caught](const std::function<void()>& work) {
        try {
            work();
        } catch (const std::exception& e) {
            caught.append(QString::fromUtf8(e.what()));
        }
    });
    bool fail = true;
    connect(&f.session, &DeviceSession::sampleDecoded, this, [&fail] {
        // exchange returns the old value and stores false, so only the first sample throws and the
        // second passes.
        if (std::exchange(fail, false))
            throw std::runtime_error("listener failed");
    });
    QVERIFY(f.connectTo(server.port()));
    QVERIFY(server.waitForClient());
    server.send(buildFrame(1000, 1, 2, 3));
    QTRY_COMPARE(caught, QStringList{QStringLiteral("listener failed")});
    // The session goes on with the next read.
    server.send(buildFrame(2000, 1, 2, 3));
    // Both samples are counted although the first one ended in an exception: the fixture's handler
    // was connected earlier, and direct connections are called in the order they were made.
    QTRY_COMPARE(f.samples.size(), 2);
    QCOMPARE(f.session.state(), DeviceSocket::State::Connected);
}

// Runs with a QCoreApplication, which supplies the event loop that sockets and timers need without
// a display. The moc file is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(DeviceSessionTest)
#include "tst_devicesession.moc"
