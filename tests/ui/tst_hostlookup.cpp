// Host names are looked up without holding up the window, through a resolver a test can make
// as slow as it likes; IPv6 addresses connect as IPv4 ones do.
#include "device/devicesession.h"
#include "device/devicesocket.h"
#include "device/hostresolver.h"
#include "device/reconnectpolicy.h"
#include "formfixture.h"
#include "linkstates.h"
#include "quarlin_simulator.h"
#include "scriptedserver.h"
#include "testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace wavelo::device;
using namespace wavelo::ui;

namespace {

// Answers only when the test says so; a cancelled lookup keeps its answer, so a test can
// deliver it late, as a real resolver may.
class HeldResolver : public HostResolver {
public:
    // One request: the name asked for, the callback to be given the result, and whether the caller
    // has withdrawn it.
    struct Lookup {
        QString name;
        Answer answer;
        bool cancelled = false;
    };
    // The index of an entry is its lookup id. Entries are not removed, so ids stay valid and the
    // size tells how many lookups were started.
    QList<Lookup> lookups;

    // Stores the callback without calling it, so the caller has its id before any answer can
    // arrive. The first lookup gets id 0, the next 1.
    int lookUp(const QString& name, Answer answer) override {
        lookups.append({name, std::move(answer)});
        return int(lookups.size() - 1);
    }
    void cancel(int id) override { lookups[id].cancelled = true; }

    // Builds the result and calls the stored callback at once, cancelled or not. The id must
    // belong to an existing entry; an empty address list stands for an unknown name.
    void answer(int id, const QList<QHostAddress>& addresses) {
        // The result carries the lookup id, so a receiver can match it to its request.
        QHostInfo info(id);
        info.setHostName(lookups.at(id).name);
        if (addresses.isEmpty()) {
            info.setError(QHostInfo::HostNotFound);
            info.setErrorString(QStringLiteral("Host not found"));
        }
        info.setAddresses(addresses);
        lookups.at(id).answer(info);
    }
};

// True when the window is ready for a new connection: both connect buttons can be used and Close
// cannot.
bool connectControlsEnabled(const WindowDriver& window) {
    return window.connectButton()->isEnabled() && window.panelConnectButton()->isEnabled() &&
           !window.closeButton()->isEnabled();
}

} // namespace

class HostLookupTest : public QObject {
    Q_OBJECT
private slots:
    void addressFromText_data();
    void addressFromText();
    void windowGoesOnWhileALookupWaits();
    void lateAnswer_data();
    void lateAnswer();
    void unknownNameWithTheSwitchFollowsTheSchedule();
    void ipv6Loopback_data();
    void ipv6Loopback();
};

// An empty address column means that the text is no IP address, so it would have to be looked up
// as a name.
void HostLookupTest::addressFromText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");
    QTest::newRow("IPv4") << "192.168.4.1"
                          << "192.168.4.1";
    QTest::newRow("IPv6") << "::1"
                          << "::1";
    QTest::newRow("IPv6 in brackets") << "[::1]"
                                      << "::1";
    QTest::newRow("IPv6 with blanks") << " [fe80::1] "
                                      << "fe80::1";
    QTest::newRow("name") << "localhost"
                          << "";
    // Brackets are stripped for IPv6 addresses but do not turn a name into an address.
    QTest::newRow("name in brackets") << "[device]"
                                      << "";
    QTest::newRow("one bracket") << "[::1"
                                 << "";
}

void HostLookupTest::addressFromText() {
    QFETCH(QString, text);
    QFETCH(QString, address);
    const QHostAddress found = DeviceSocket::addressFromText(text);
    // A null address becomes an empty text, so rows with and without an address share one
    // comparison.
    QCOMPARE(found.isNull() ? QString() : found.toString(), address);
}

// While a name server keeps silent, the window's timers run and Close ends the attempt; the
// answer that comes after is ignored.
void HostLookupTest::windowGoesOnWhileALookupWaits() {
    HeldResolver resolver;
    ScriptedServer device;
    FormFixture f;
    f.session().setResolver(&resolver);
    QSignalSpy ticks(&f.session(), &DeviceSession::polled);
    f.connectTo(QStringLiteral("device.bench"), device.port());
    QCOMPARE(resolver.lookups.size(), 1);
    QCOMPARE(resolver.lookups.at(0).name, QStringLiteral("device.bench"));
    QCOMPARE(f.statusText(),
             QStringLiteral("Trying to connect to device.bench at port %1").arg(device.port()));
    QCOMPARE(f.session().state(), DeviceSocket::State::Connecting);
    // The event loop goes on: the polling timer ticks, a zero timer runs.
    QTRY_VERIFY(ticks.count() >= 3);
    bool ran = false;
    QTimer::singleShot(0, &f.form(), [&ran] { ran = true; });
    QTRY_VERIFY(ran);
    QVERIFY(f.closeButton()->isEnabled());
    f.clickClose();
    QVERIFY(resolver.lookups.at(0).cancelled);
    QCOMPARE(f.session().state(), DeviceSocket::State::Idle);
    QVERIFY(connectControlsEnabled(f));

    QSignalSpy connected(&f.session(), &DeviceSession::connected);
    QSignalSpy errors(&f.session(), &DeviceSession::errorOccurred);
    resolver.answer(0, {QHostAddress(QHostAddress::LocalHost)});
    QVERIFY(!device.waitForClient(300));
    QCOMPARE(connected.count(), 0);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(f.boxes, QStringList());
}

void HostLookupTest::lateAnswer_data() {
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<bool>("connects");
    QTest::newRow("found") << QStringList{"127.0.0.1"} << true;
    // 127.0.0.2 is loopback too, but nobody listens there: the next address is tried.
    QTest::newRow("first address refused") << QStringList{"127.0.0.2", "127.0.0.1"} << true;
    // An empty list makes HeldResolver report HostNotFound.
    QTest::newRow("not found") << QStringList{} << false;
}

void HostLookupTest::lateAnswer() {
    QFETCH(QStringList, addresses);
    QFETCH(bool, connects);
    HeldResolver resolver;
    ScriptedServer device;
    FormFixture f;
    f.session().setResolver(&resolver);
    f.connectTo(QStringLiteral("device.bench"), device.port());
    QCOMPARE(resolver.lookups.size(), 1);
    QList<QHostAddress> answer;
    for (const QString& a : std::as_const(addresses))
        answer.append(QHostAddress(a));
    resolver.answer(0, answer);
    if (connects) {
        QVERIFY(device.waitForClient());
        QTRY_COMPARE(f.statusText(),
                     QStringLiteral("Connected to device.bench (127.0.0.1:%1)").arg(device.port()));
        QCOMPARE(f.boxes, QStringList());
        return;
    }
    // Told as before, only later.
    QTRY_COMPARE(f.boxes, QStringList{QStringLiteral("Host not found")});
    QCOMPARE(f.statusText(), QStringLiteral("Host not found"));
    QCOMPARE(f.linkBar()->value(), 10);
    QCOMPARE(f.session().state(), DeviceSocket::State::Idle);
    QVERIFY(connectControlsEnabled(f));
}

void HostLookupTest::unknownNameWithTheSwitchFollowsTheSchedule() {
    HeldResolver resolver;
    QTemporaryDir dir;
    DeviceSession session(dir.filePath(QStringLiteral("wavelo.log")));
    session.setResolver(&resolver);
    ReconnectPolicy policy(&session);
    policy.setAutoReconnect(true);
    QSignalSpy errors(&policy, &ReconnectPolicy::errorOccurred);
    LinkStates link(&policy);
    policy.open(QStringLiteral("device.bench"), QStringLiteral("1080"));
    resolver.answer(0, {});
    QTRY_COMPARE(errors.count(), 1);
    QCOMPARE(link.countdowns().constLast().tryNumber, 1);
    // Each try looks the name up anew, without blocking; a second failure opens no box.
    QTRY_COMPARE(resolver.lookups.size(), 2);
    resolver.answer(1, {});
    QTRY_VERIFY(std::ranges::any_of(link.countdowns(), [](const LinkState& countdown) {
        return countdown.seconds == 2 && countdown.tryNumber == 2;
    }));
    QCOMPARE(errors.count(), 1);
    policy.close();
    QVERIFY(!policy.reconnecting());
}

// Both spellings must lead to the same connection and the same status text.
void HostLookupTest::ipv6Loopback_data() {
    QTest::addColumn<QString>("host");
    QTest::newRow("bare") << "::1";
    QTest::newRow("in brackets") << "[::1]";
}

void HostLookupTest::ipv6Loopback() {
    QFETCH(QString, host);
    QuarlinSimulator sim;
    if (!sim.listen(QHostAddress::LocalHostIPv6))
        QSKIP("this machine has no IPv6 loopback");
    FormFixture f;
    f.pollCheck()->setChecked(true);
    QSignalSpy samples(&f.session(), &DeviceSession::sampleDecoded);
    f.connectTo(host, sim.port());
    QTRY_COMPARE(f.statusText(), QStringLiteral("Connected to  ([::1]:%1)").arg(sim.port()));
    QTRY_VERIFY(samples.count() >= 3);
    QCOMPARE(f.boxes, QStringList());
    f.clickClose();
}

WAVELO_TEST_MAIN(HostLookupTest)
#include "tst_hostlookup.moc"
