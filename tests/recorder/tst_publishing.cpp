// The recorder publishing to Debian's own mosquitto and influxd, each started by the suite on a
// free loopback port: every frame of the file at a subscriber, a broker that goes away or stops
// reading, passwords and TLS, the last will, and the frames read back from the database.
#include "brokers.h"
#include "device/devicesession.h"
#include "publish/publisher.h"
#include "quarlin_simulator.h"
#include "recordedfiles.h"
#include "recorder/recorder.h"
#include "recording/recordingformat.h"
#include "scriptedserver.h"
#include "sim_frame.h"
#include "workbench/workbench.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace wavelo;
using namespace wavelo::recorder;

namespace {

// Runs the event loop for `ms` as the program's own does; QTest::qWait sleeps between its
// rounds, which would hold a 1 ms poll to a fifth of its rate.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

using testwaits::runUntil;

// One recorder in a folder of its own against a simulated device whose stamps count up from
// 1000, one per request, the channels and inputs following the stamp.
struct Bench {
    QTemporaryDir dir;
    QuarlinSimulator device;
    qint64 nextStamp = 1000;
    // While false the device takes requests but sends nothing.
    bool answering = true;
    // The recorder's bench outlives it, as in the program.
    std::unique_ptr<workbench::Workbench> recorderBench;
    std::unique_ptr<Recorder> recorder;

    Bench() {
        device.setFrameSource([this]() -> std::optional<QByteArray> {
            if (!answering)
                return std::nullopt;
            const qint64 stamp = nextStamp++;
            return quarlinsim::buildFrame(stamp, int(stamp % 256), int(stamp * 7 % 256),
                                          int(stamp % 251))
                .left(30);
        });
        device.listen();
    }
    workbench::BenchSettings options(int intervalMs) const {
        workbench::BenchSettings o;
        o.connection.server = QStringLiteral("127.0.0.1");
        o.connection.port = QString::number(device.port());
        o.pollingIntervalMs = intervalMs;
        o.recording.folder = dir.path();
        o.recording.name = QStringLiteral("bench");
        o.recording.locale = QLocale::c();
        o.publishing.emplace();
        o.publishing->bench = QStringLiteral("b1");
        return o;
    }
    static publish::MqttOptions broker(const QString& host, int port) {
        publish::MqttOptions mqtt;
        mqtt.host = host;
        mqtt.port = port;
        return mqtt;
    }
    void start(const workbench::BenchSettings& o) {
        Recorder::Environment env = Recorder::systemEnvironment();
        env.echo = nullptr;
        recorder.reset();
        recorderBench = std::make_unique<workbench::Workbench>(QString());
        recorder = std::make_unique<Recorder>(*recorderBench, o, env);
        recorder->start();
    }
    publish::Publisher& publisher() const { return *recorder->publisher(); }
    quint64 frames() const { return recorder->bench().session().framesProcessed(); }
    bool waitFrames(quint64 n) {
        const quint64 until = frames() + n;
        return runUntil([&] { return frames() >= until; });
    }
    QList<QJsonObject> events(const QString& kind) const {
        QList<QJsonObject> found;
        for (const QJsonObject& line : readJournal(dir.filePath("bench-events.jsonl")))
            if (line.value(u"event").toString() == kind)
                found.append(line);
        return found;
    }
    bool waitEvent(const QString& kind, qsizetype count = 1) const {
        return runUntil([&] { return events(kind).size() >= count; });
    }
    // The rows of the one finished file, once the recorder has stopped.
    QList<QByteArray> rows() const {
        const QStringList files = QDir(dir.path()).entryList({"bench-*.csv"}, QDir::Files);
        if (files.size() != 1)
            return {};
        QFile file(dir.filePath(files.first()));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = file.readAll().split('\n');
        lines.removeFirst(); // the header
        lines.removeLast();  // after the last CR LF
        for (QByteArray& line : lines)
            line.chop(1);
        return lines;
    }
    QList<qint64> fileStamps() const {
        QList<qint64> stamps;
        for (const QByteArray& row : rows())
            stamps.append(
                recording::parseRecordingRow(row).value_or(recording::RecordedFrame{}).TimeStampMs);
        return stamps;
    }
};

QList<qint64> stampsOf(const QList<QByteArray>& lines) {
    static const QRegularExpression stamp(QStringLiteral(",stamp=(\\d+)i "));
    QList<qint64> out;
    for (const QByteArray& line : lines)
        out.append(stamp.match(QString::fromLatin1(line)).captured(1).toLongLong());
    return out;
}

qsizetype distinct(const QList<qint64>& values) {
    return QSet<qint64>(values.begin(), values.end()).size();
}

bool consecutive(const QList<qint64>& stamps) {
    for (qsizetype i = 1; i < stamps.size(); ++i)
        if (stamps[i] != stamps[i - 1] + 1)
            return false;
    return !stamps.isEmpty();
}

QJsonObject json(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object();
}

} // namespace

class TestPublishing : public QObject {
    Q_OBJECT
private slots:
    void everyRecordedFrameArrivesInOrder();
    void brokerRestartLosesNoRowOfTheFile();
    void frozenBrokerCostsTheLinkNothing();
    void passwordsAndTls_data();
    void passwordsAndTls();
    void lastWillWhenKilled();
    void framesStraightIntoInflux();
    void databaseAwayAndBackLosesNothing();
    void framesLeftAtTheStopAreTold_data();
    void framesLeftAtTheStopAreTold();

private:
    QTemporaryDir m_secureDir;
    std::unique_ptr<MosquittoBroker> m_secure;
};

void TestPublishing::everyRecordedFrameArrivesInOrder() {
    QTemporaryDir dir;
    MosquittoBroker broker(dir.path());
    QVERIFY(broker.start());
    MqttSubscriber subscriber(broker.port(), {"wavelo/b1/#"});
    QVERIFY(subscriber.waitSubscribed());

    Bench b;
    workbench::BenchSettings o = b.options(1);
    o.publishing->mqtt = Bench::broker(QStringLiteral("127.0.0.1"), broker.port());
    o.publishing->mqtt->frameQos = 1;
    // Frames that come before the broker took the connection are dropped and counted; here
    // the device answers once it has.
    b.answering = false;
    b.start(o);
    QVERIFY(b.waitEvent(QStringLiteral("broker-connected")));
    b.answering = true;
    QVERIFY(b.waitFrames(2000));
    b.recorder->stop(QStringLiteral("test"));

    const QList<qint64> rows = b.fileStamps();
    QVERIFY(consecutive(rows));
    QTRY_COMPARE(distinct(stampsOf(subscriber.lines("/frames"))), rows.size());
    // No broker went away, so QoS 1 had nothing to send twice.
    QCOMPARE(stampsOf(subscriber.lines("/frames")), rows);
    QCOMPARE(b.publisher().mqttFrames().sent, quint64(rows.size()));
    QCOMPARE(b.publisher().mqttFrames().dropped, quint64(0));

    // The journal's lines, from the start to the stop, and the status with its last word.
    QTRY_VERIFY(!subscriber.lines("/events").isEmpty() &&
                json(subscriber.lines("/events").last()).value(u"event").toString() == u"stop");
    QCOMPARE(json(subscriber.lines("/events").first()).value(u"event").toString(), "start");
    const QList<QByteArray> status = subscriber.lines("/status");
    QVERIFY(status.size() >= 2);
    QCOMPARE(json(status.first()).value(u"state").toString(), "online");
    QCOMPARE(json(status.last()).value(u"state").toString(), "offline");
}

void TestPublishing::brokerRestartLosesNoRowOfTheFile() {
    QTemporaryDir dir;
    MosquittoBroker broker(dir.path());
    QVERIFY(broker.start());
    MqttSubscriber subscriber(broker.port(), {"wavelo/b1/frames", "wavelo/b1/events"});
    QVERIFY(subscriber.waitSubscribed());
    Bench b;
    workbench::BenchSettings o = b.options(2);
    o.publishing->mqtt = Bench::broker(QStringLiteral("127.0.0.1"), broker.port());
    b.start(o);
    QVERIFY(b.waitEvent(QStringLiteral("broker-connected")));
    QTRY_VERIFY(subscriber.lines("/frames").size() >= 200);

    broker.stop();
    QVERIFY(b.waitEvent(QStringLiteral("broker-lost")));
    QVERIFY(b.waitFrames(500));
    QVERIFY(broker.start());
    QVERIFY(b.waitEvent(QStringLiteral("broker-connected"), 2));
    const qsizetype before = subscriber.lines("/frames").size();
    QTRY_VERIFY(subscriber.lines("/frames").size() >= before + 200);
    QVERIFY(b.waitEvent(QStringLiteral("publish-dropped")));
    // The journal's lines of the time away reach the broker once it is back.
    const auto subscriberHeard = [&](const QString& kind) {
        for (const QByteArray& line : subscriber.lines("/events"))
            if (json(line).value(u"event").toString() == kind)
                return true;
        return false;
    };
    QTRY_VERIFY(subscriberHeard(QStringLiteral("broker-lost")));
    QTRY_VERIFY(subscriberHeard(QStringLiteral("publish-dropped")));
    b.recorder->stop(QStringLiteral("test"));

    // The file has every frame; the frames the broker missed were counted and told.
    const QList<qint64> rows = b.fileStamps();
    QVERIFY(consecutive(rows));
    QCOMPARE(quint64(rows.size()), b.frames());
    const publish::Publisher::Counts counts = b.publisher().mqttFrames();
    QVERIFY(counts.dropped > 0);
    qint64 told = 0;
    for (const QJsonObject& e : b.events(QStringLiteral("publish-dropped")))
        told += e.value(u"frames").toInteger();
    QCOMPARE(quint64(told), counts.dropped);
    QVERIFY(subscriber.lines("/frames").size() < rows.size());
}

void TestPublishing::frozenBrokerCostsTheLinkNothing() {
    QTemporaryDir dir;
    MosquittoBroker broker(dir.path());
    QVERIFY(broker.start());
    MqttSubscriber subscriber(broker.port(), {"wavelo/b1/frames"});
    QVERIFY(subscriber.waitSubscribed());
    // The simulator's own program: at 1 ms it answers every request, as a device does, and
    // the frames fill what the kernel buffers for a broker that reads nothing within seconds.
    QProcess device;
    const int devicePort = freeLoopbackPort();
    device.start(QStringLiteral(QUARLIN_SIM_PROGRAM),
                 {"--port", QString::number(devicePort), "--host", "127.0.0.1"});
    QVERIFY(device.waitForStarted(testwaits::BoundMs));
    Bench b;
    workbench::BenchSettings o = b.options(1);
    o.connection.port = QString::number(devicePort);
    o.publishing->mqtt = Bench::broker(QStringLiteral("127.0.0.1"), broker.port());
    o.publishing->mqtt->frameMessages = 5;
    b.start(o);
    QVERIFY(b.waitEvent(QStringLiteral("broker-connected")));
    QVERIFY(b.waitFrames(1000));

    // The device's rate before and while the broker takes nothing: the same event loop serves
    // both, so anything the publisher waited for would show here.
    QElapsedTimer clock;
    clock.start();
    quint64 start = b.frames();
    runFor(3000);
    const double before = double(b.frames() - start) / double(clock.restart());
    broker.freeze();
    start = b.frames();
    int queuedMost = 0;
    for (int second = 0; second < 10; ++second) {
        runFor(1000);
        queuedMost = std::max(queuedMost, b.publisher().status().value(u"mqttQueued").toInt());
    }
    const double during = double(b.frames() - start) / double(clock.elapsed());
    const quint64 droppedFrozen = b.publisher().mqttFrames().dropped;
    broker.thaw();

    qInfo("frames a second before %.0f, while frozen %.0f; %llu dropped", before * 1000,
          during * 1000, static_cast<unsigned long long>(droppedFrozen));
    QVERIFY2(during >= 0.98 * before,
             qPrintable(QStringLiteral("%1 against %2 frames/ms").arg(during).arg(before)));
    // Memory stays bounded: the messages waiting for the broker reached their bound and stayed
    // there, the rest was dropped.
    QVERIFY(droppedFrozen > 0);
    QVERIFY2(queuedMost >= o.publishing->mqtt->frameMessages &&
                 queuedMost <=
                     o.publishing->mqtt->frameMessages + publish::MqttOptions::EventMessages,
             qPrintable(QString::number(queuedMost)));
    QVERIFY(b.waitEvent(QStringLiteral("publish-dropped")));
    const qsizetype thawed = subscriber.lines("/frames").size();
    QTRY_VERIFY(subscriber.lines("/frames").size() >= thawed + 500);
    b.recorder->stop(QStringLiteral("test"));
    QCOMPARE(quint64(b.rows().size()), b.frames());
    device.terminate();
    QVERIFY(device.waitForFinished(testwaits::BoundMs));
}

void TestPublishing::passwordsAndTls_data() {
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("otherCa");
    // Empty when the broker takes us.
    QTest::addColumn<QString>("refusal");
    QTest::newRow("right password") << false << "geheim" << false << "";
    QTest::newRow("wrong password") << false << "falsch" << false << "lehnt die Anmeldung ab";
    QTest::newRow("TLS with its CA") << true << "geheim" << false << "";
    QTest::newRow("TLS, unknown CA")
        << true << "geheim" << true << "TLS-Verbindung zum Broker 127.0.0.1:";
}

void TestPublishing::passwordsAndTls() {
    QFETCH(bool, tls);
    QFETCH(QString, password);
    QFETCH(bool, otherCa);
    QFETCH(QString, refusal);
    if (!m_secure) {
        m_secure = std::make_unique<MosquittoBroker>(m_secureDir.path());
        m_secure->requirePassword(QStringLiteral("bench"), QStringLiteral("geheim"));
        QVERIFY(m_secure->withTls());
        QVERIFY(m_secure->start());
    }
    Bench b;
    workbench::BenchSettings o = b.options(2);
    // The server certificate names 127.0.0.1 as well as localhost.
    o.publishing->mqtt =
        Bench::broker(QStringLiteral("127.0.0.1"), tls ? m_secure->tlsPort() : m_secure->port());
    o.publishing->mqtt->user = QStringLiteral("bench");
    o.publishing->mqtt->password = password.toUtf8();
    if (tls)
        o.publishing->mqtt->caFile = otherCa ? m_secure->otherCaFile() : m_secure->caFile();
    b.start(o);
    if (refusal.isEmpty()) {
        QVERIFY(b.waitEvent(QStringLiteral("broker-connected")));
    } else {
        QVERIFY(b.waitEvent(QStringLiteral("broker-failed")));
        const QString message =
            b.events(QStringLiteral("broker-failed")).first().value(u"message").toString();
        QVERIFY2(message.contains(refusal), qPrintable(message));
        if (otherCa)
            QVERIFY2(message.contains(QStringLiteral("certificate verify failed")),
                     qPrintable(message));
        QVERIFY(b.events(QStringLiteral("broker-connected")).isEmpty());
    }
    // The device link goes on either way.
    QVERIFY(b.waitFrames(200));
    b.recorder->stop(QStringLiteral("test"));
    QVERIFY(consecutive(b.fileStamps()));
}

void TestPublishing::lastWillWhenKilled() {
    QTemporaryDir dir;
    MosquittoBroker broker(dir.path());
    QVERIFY(broker.start());
    MqttSubscriber subscriber(broker.port(), {"wavelo/lw/status"});
    QVERIFY(subscriber.waitSubscribed());
    Bench b;
    QProcess recorder;
    recorder.setProcessChannelMode(QProcess::ForwardedChannels);
    recorder.start(QStringLiteral(WAVELO_RECORD_PROGRAM),
                   {"--server", "127.0.0.1", "--port", QString::number(b.device.port()),
                    "--interval", "10", "--out", b.dir.path(), "--broker",
                    QStringLiteral("127.0.0.1:%1").arg(broker.port()), "--bench", "lw"});
    const auto lastState = [&] {
        const QList<QByteArray> status = subscriber.lines("/status");
        return status.isEmpty() ? QString() : json(status.last()).value(u"state").toString();
    };
    QTRY_COMPARE(lastState(), QStringLiteral("online"));
    recorder.kill();
    QVERIFY(recorder.waitForFinished(testwaits::BoundMs));
    QTRY_COMPARE(lastState(), QStringLiteral("offline"));
    QCOMPARE(subscriber.messages().last().payload, QByteArray(R"({"state":"offline"})"));
}

void TestPublishing::framesStraightIntoInflux() {
    QTemporaryDir dir;
    InfluxServer influx(dir.path());
    QVERIFY(influx.start());
    QVERIFY(influx.query(QString(), QStringLiteral("CREATE DATABASE wavelo")));

    Bench b;
    workbench::BenchSettings o = b.options(1);
    o.publishing->influx =
        publish::InfluxOptions{QUrl(influx.url()), QStringLiteral("wavelo"), {}, {}};
    b.start(o);
    QVERIFY(b.waitFrames(1500));
    b.recorder->stop(QStringLiteral("test"));
    QCOMPARE(b.publisher().influxFrames().dropped, quint64(0));

    // The database parsed every line: its points are the file's rows, field by field.
    QStringList columns;
    const auto points = influx.query(
        QStringLiteral("wavelo"),
        QStringLiteral("SELECT stamp, a, b, c, d, inputs, a_volts, b_volts FROM quarlin "
                       "WHERE bench = 'b1'"),
        &columns);
    QVERIFY(points);
    QCOMPARE(columns,
             QStringList({"time", "stamp", "a", "b", "c", "d", "inputs", "a_volts", "b_volts"}));
    const QList<QByteArray> rows = b.rows();
    QVERIFY(rows.size() >= 1500);
    QCOMPARE(points->size(), rows.size());
    qint64 lastTime = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonArray p = points->at(i).toArray();
        const QList<QByteArray> cells = rows[i].split(';');
        QVERIFY(p.at(0).toInteger() > lastTime);
        lastTime = p.at(0).toInteger();
        for (int c = 1; c <= 6; ++c) {
            // Stamp, then A, B, C, D and the inputs: the file's columns 0 and 2 to 6.
            const QByteArray cell = cells.at(c == 1 ? 0 : c);
            QVERIFY2(p.at(c).toInteger() == cell.toLongLong(),
                     qPrintable(QStringLiteral("row %1 column %2").arg(i).arg(columns.at(c))));
        }
        QCOMPARE(p.at(7).toDouble(), cells.at(2).toDouble() / device::CountsPerVolt);
        QCOMPARE(p.at(8).toDouble(), cells.at(3).toDouble() / device::CountsPerVolt);
    }

    // A database that is not there: the sink says why, and the recording goes on.
    Bench other;
    workbench::BenchSettings wrong = other.options(2);
    wrong.publishing->influx =
        publish::InfluxOptions{QUrl(influx.url()), QStringLiteral("fehlt"), {}, {}};
    other.start(wrong);
    QVERIFY(other.waitEvent(QStringLiteral("influx-failed")));
    const QString message =
        other.events(QStringLiteral("influx-failed")).first().value(u"message").toString();
    QVERIFY2(message.contains(QStringLiteral("database not found")), qPrintable(message));
    QVERIFY(other.waitFrames(200));
}

// A database that is away for a few seconds: the batches wait in the sink's queue and are
// written once it is back, none twice, none lost.
void TestPublishing::databaseAwayAndBackLosesNothing() {
    QTemporaryDir dir;
    InfluxServer influx(dir.path());
    QVERIFY(influx.start());
    QVERIFY(influx.query(QString(), QStringLiteral("CREATE DATABASE wavelo")));
    Bench b;
    workbench::BenchSettings o = b.options(2);
    o.publishing->influx =
        publish::InfluxOptions{QUrl(influx.url()), QStringLiteral("wavelo"), {}, {}};
    b.start(o);
    QVERIFY(runUntil([&] { return b.publisher().influxFrames().sent >= 200; }));
    influx.stop();
    QVERIFY(b.waitEvent(QStringLiteral("influx-failed")));
    QVERIFY(b.waitFrames(500));
    QVERIFY(influx.start());
    QVERIFY(b.waitEvent(QStringLiteral("influx-ok")));
    QVERIFY(b.waitFrames(200));
    b.recorder->stop(QStringLiteral("test"));

    QCOMPARE(b.publisher().influxFrames().dropped, quint64(0));
    const auto stamps =
        influx.query(QStringLiteral("wavelo"), QStringLiteral("SELECT stamp FROM quarlin"));
    QVERIFY(stamps);
    QList<qint64> stored;
    for (const QJsonValue& point : *stamps)
        stored.append(point.toArray().at(1).toInteger());
    QCOMPARE(stored, b.fileStamps());
}

void TestPublishing::framesLeftAtTheStopAreTold_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("database not reachable") << "unreachable";
    QTest::newRow("database missing") << "missing";
    QTest::newRow("broker that acknowledges nothing") << "silent";
}

// A sink that still holds frames when the recorder stops: they are given a moment, and what is
// left then is in the journal's drops before the stop line, so the journal accounts for every
// frame the sink did not take.
void TestPublishing::framesLeftAtTheStopAreTold() {
    QFETCH(QString, fault);
    QTemporaryDir dir;
    InfluxServer influx(dir.path());
    ScriptedServer broker;
    Bench b;
    workbench::BenchSettings o = b.options(1);
    const QString sink = fault == "silent" ? QStringLiteral("mqtt") : QStringLiteral("influx");
    if (fault == "unreachable") {
        const QUrl nowhere(QStringLiteral("http://127.0.0.1:%1").arg(freeLoopbackPort()));
        o.publishing->influx = publish::InfluxOptions{nowhere, QStringLiteral("wavelo"), {}, {}};
    } else if (fault == "missing") {
        QVERIFY(influx.start());
        o.publishing->influx =
            publish::InfluxOptions{QUrl(influx.url()), QStringLiteral("fehlt"), {}, {}};
    } else {
        o.publishing->mqtt = Bench::broker(QStringLiteral("127.0.0.1"), broker.port());
        o.publishing->mqtt->frameQos = 1;
    }
    b.start(o);
    if (fault == "silent") {
        // CONNACK to the client's CONNECT, and then never a PUBACK.
        QVERIFY(broker.waitForBytes(2));
        broker.send(QByteArray("\x20\x02\x00\x00", 4));
        QVERIFY(b.waitEvent(QStringLiteral("broker-connected")));
    } else {
        QVERIFY(b.waitEvent(QStringLiteral("influx-failed")));
    }
    QVERIFY(b.waitFrames(1000));
    b.recorder->stop(QStringLiteral("test"));

    const QList<QJsonObject> journal = readJournal(b.dir.filePath("bench-events.jsonl"));
    QCOMPARE(journal.last().value(u"event").toString(), "stop");
    QJsonObject lastDrop;
    for (const QJsonObject& line : journal)
        if (line.value(u"event").toString() == u"publish-dropped" &&
            line.value(u"sink").toString() == sink)
            lastDrop = line;
    const publish::Publisher::Counts counts =
        sink == u"mqtt" ? b.publisher().mqttFrames() : b.publisher().influxFrames();
    QCOMPARE(quint64(lastDrop.value(u"total").toInteger()) + counts.sent, b.frames());
    QVERIFY2(lastDrop.value(u"leftAtStop").toInteger() > 0,
             QJsonDocument(lastDrop).toJson().constData());
}

QTEST_GUILESS_MAIN(TestPublishing)
#include "tst_publishing.moc"
