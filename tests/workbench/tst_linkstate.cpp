// The link's one state without a window: each path of a connection, from the user's connect
// through the device's close, a refusal, a silent device and the tries, as the bench tells it
// and as the publisher's status reads it.
#include "device/devicesession.h"
#include "device/hostresolver.h"
#include "device/reconnectpolicy.h"
#include "publish/publisher.h"
#include "scriptedserver.h"
#include "workbench/benchsettings.h"
#include "workbench/workbench.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

using namespace wavelo::device;
using wavelo::publish::Publisher;
using wavelo::publish::PublishOptions;
using wavelo::workbench::BenchSettings;
using wavelo::workbench::Workbench;

namespace {

// Answers a lookup only when the test says so, with the loopback address.
class HeldResolver : public HostResolver {
public:
    Answer waiting;
    int lookUp(const QString&, Answer answer) override {
        waiting = std::move(answer);
        return 0;
    }
    void cancel(int) override { waiting = {}; }
    void answer() {
        QHostInfo info(0);
        info.setAddresses({QHostAddress(QHostAddress::LocalHost)});
        std::exchange(waiting, {})(info);
    }
};

QString phaseText(LinkState::Phase phase) {
    switch (phase) {
    case LinkState::Phase::Idle:
        return QStringLiteral("idle");
    case LinkState::Phase::Resolving:
        return QStringLiteral("resolving");
    case LinkState::Phase::Connecting:
        return QStringLiteral("connecting");
    case LinkState::Phase::Connected:
        return QStringLiteral("connected");
    case LinkState::Phase::Silent:
        return QStringLiteral("silent");
    case LinkState::Phase::Waiting:
        return QStringLiteral("waiting");
    case LinkState::Phase::Refused:
        return QStringLiteral("refused");
    }
    return {};
}

QString endText(LinkState::End end) {
    switch (end) {
    case LinkState::End::None:
        return {};
    case LinkState::End::Closed:
        return QStringLiteral("closed");
    case LinkState::End::PeerClosed:
        return QStringLiteral("peer closed");
    case LinkState::End::Silent:
        return QStringLiteral("silent");
    case LinkState::End::Error:
        return QStringLiteral("error");
    case LinkState::End::PortRefused:
        return QStringLiteral("port refused");
    case LinkState::End::TriesStopped:
        return QStringLiteral("tries stopped");
    }
    return {};
}

// "waiting, try 1, error: Connection refused, silent 2 s | disconnected": the parts a state has,
// and what the publisher's status says of the device then.
QString stateText(const LinkState& s, const QString& published) {
    QStringList parts{phaseText(s.phase)};
    if (s.tryNumber > 0)
        parts << QStringLiteral("try %1").arg(s.tryNumber);
    if (s.end != LinkState::End::None)
        parts << endText(s.end) +
                     (s.message.isEmpty() ? QString() : QStringLiteral(": ") + s.message);
    if (s.silentSeconds > 0)
        parts << QStringLiteral("silent %1 s").arg(s.silentSeconds);
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" | ") + published;
}

} // namespace

class LinkStateTest : public QObject {
    Q_OBJECT
private slots:
    void transitions_data();
    void transitions();
    void countdownIsToldEachSecond();
};

void LinkStateTest::transitions_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("told");
    const QString peer = QStringLiteral("idle, peer closed | disconnected");

    QTest::newRow("connect and close")
        << QStringList{"open", "await connected", "close"}
        << QStringList{"connecting | connecting", "connected | connected",
                       "idle, closed | disconnected"};
    QTest::newRow("host name looked up first")
        << QStringList{"open name", "await resolving", "answer", "await connected"}
        << QStringList{"resolving | connecting", "connecting | connecting",
                       "connected | connected"};
    QTest::newRow("device closes, switch off")
        << QStringList{"open", "await connected", "device closes", "await idle"}
        << QStringList{"connecting | connecting", "connected | connected", peer};
    QTest::newRow("device closes, switch on: the try waits, the user's close ends it")
        << QStringList{"on", "open", "await connected", "device closes", "await waiting", "close"}
        << QStringList{"connecting | connecting", "connected | connected",
                       "waiting, try 1, peer closed | disconnected", "idle, closed | disconnected"};
    QTest::newRow("refused, switch off")
        << QStringList{"open unused", "await refused"}
        << QStringList{"connecting | connecting",
                       "refused, error: Connection refused | disconnected"};
    QTest::newRow("refused, switch on: each try told, switched off while waiting")
        << QStringList{"on", "open unused", "await waiting, try 2", "switch off"}
        << QStringList{"connecting | connecting",
                       "waiting, try 1, error: Connection refused | disconnected",
                       "connecting, try 1 | connecting",
                       "waiting, try 2, error: Connection refused | disconnected",
                       "idle, tries stopped | disconnected"};
    QTest::newRow("silent, switch off")
        << QStringList{"poll", "open", "await silent"}
        << QStringList{"connecting | connecting", "connected | connected",
                       "silent, silent, silent 2 s | disconnected"};
    QTest::newRow("silent, switch on: the silence stays the reason through the tries")
        << QStringList{"on",
                       "poll",
                       "open",
                       "await connected",
                       "stop listening",
                       "await waiting, try 2",
                       "close"}
        << QStringList{"connecting | connecting",
                       "connected | connected",
                       "waiting, try 1, silent, silent 2 s | disconnected",
                       "connecting, try 1, silent 2 s | connecting",
                       "waiting, try 2, error: Connection refused, silent 2 s | disconnected",
                       "idle, closed | disconnected"};
    QTest::newRow("port text that is no port, twice")
        << QStringList{"open 12ab", "open 12ab"}
        << QStringList(2, "refused, port refused: '12ab' is not a valid integer value | "
                          "disconnected");
}

void LinkStateTest::transitions() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, told);
    QTemporaryDir dir;
    Workbench bench(dir.filePath(QStringLiteral("wavelo.log")));
    HeldResolver resolver;
    bench.session().setResolver(&resolver);
    // A publisher with nowhere to send: what it tells of the device is what the bench told it.
    BenchSettings settings;
    settings.publishing = PublishOptions{};
    bench.configure(settings);
    bench.startPublishing();
    QVERIFY(bench.publisher());
    Publisher& publisher = *bench.publisher();
    auto server = std::make_unique<ScriptedServer>();
    std::unique_ptr<QTcpSocket> keptClient;
    const QString port = QString::number(server->port());

    // Each state once: a countdown told again each second is one entry.
    QStringList seen;
    LinkState last;
    connect(&bench, &Workbench::linkStateChanged, this, [&](const LinkState& state) {
        QCOMPARE(bench.linkState(), state);
        const bool recount = state.phase == LinkState::Phase::Waiting &&
                             last.phase == LinkState::Phase::Waiting &&
                             state.tryNumber == last.tryNumber;
        last = state;
        if (!recount)
            seen << stateText(state, publisher.status().value("device").toString());
    });

    for (const QString& step : steps) {
        if (step == "on") {
            bench.reconnect().setAutoReconnect(true);
        } else if (step == "poll") {
            bench.session().setPollCommand("A1");
            bench.setInterval(100);
            bench.session().setPolling(true);
        } else if (step == "open") {
            bench.reconnect().open(QStringLiteral("127.0.0.1"), port);
        } else if (step == "open name") {
            bench.reconnect().open(QStringLiteral("quarlin.test"), port);
        } else if (step == "open unused") {
            bench.reconnect().open(QStringLiteral("127.0.0.1"), QString::number(unusedPort()));
        } else if (step == "open 12ab") {
            QVERIFY_THROWS_EXCEPTION(
                std::runtime_error,
                bench.reconnect().open(QStringLiteral("127.0.0.1"), QStringLiteral("12ab")));
        } else if (step == "answer") {
            resolver.answer();
        } else if (step == "device closes") {
            QVERIFY(server->waitForClient());
            server->closeClient();
        } else if (step == "stop listening") {
            // The device keeps the connection but says nothing, and later tries find no one.
            QVERIFY(server->waitForClient());
            keptClient.reset(server->client());
            keptClient->setParent(nullptr);
            server.reset();
        } else if (step == "close") {
            bench.reconnect().close();
        } else if (step == "switch off") {
            bench.reconnect().setAutoReconnect(false);
        } else if (step.startsWith("await ")) {
            const QString state = step.mid(6);
            QTRY_VERIFY2(!seen.isEmpty() && seen.last().startsWith(state),
                         qPrintable(seen.join(QStringLiteral(" / "))));
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
    QCOMPARE(seen, told);
}

// The countdown's seconds reach the listeners as they pass, down to the try.
void LinkStateTest::countdownIsToldEachSecond() {
    QTemporaryDir dir;
    Workbench bench(dir.filePath(QStringLiteral("wavelo.log")));
    bench.reconnect().setAutoReconnect(true);
    QList<int> seconds;
    connect(&bench, &Workbench::linkStateChanged, this, [&](const LinkState& state) {
        if (state.phase == LinkState::Phase::Waiting && state.tryNumber == 2)
            seconds << state.seconds;
    });
    bench.reconnect().open(QStringLiteral("127.0.0.1"), QString::number(unusedPort()));
    QTRY_COMPARE(bench.linkState().tryNumber, 3);
    bench.reconnect().close();
    QCOMPARE(seconds, (QList<int>{2, 1}));
}

QTEST_GUILESS_MAIN(LinkStateTest)
#include "tst_linkstate.moc"
