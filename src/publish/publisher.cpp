#include "publish/publisher.h"

#include "device/devicesession.h"
#include "publish/influxsink.h"
#include "publish/mqttsink.h"

#include <ctime>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTimer>

namespace wavelo::publish {

namespace {

// The broker gets this text before the connection stands, so it holds no time; an orderly stop()
// sends a fuller message with bench and time.
const QByteArray OfflineWill = QByteArrayLiteral(R"({"state":"offline"})");

QString isoUtc(qint64 ns) {
    // The division cuts off the part below a millisecond: 1999999 ns is shown as .001.
    return QDateTime::fromMSecsSinceEpoch(ns / 1000000, Qt::UTC).toString(Qt::ISODateWithMs);
}

QString deviceStateText(device::LinkState::Phase phase) {
    switch (phase) {
    case device::LinkState::Phase::Connected:
        return QStringLiteral("connected");
    case device::LinkState::Phase::Resolving:
    case device::LinkState::Phase::Connecting:
        return QStringLiteral("connecting");
    default:
        return QStringLiteral("disconnected");
    }
}

} // namespace

qint64 Publisher::systemUtcNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// An empty clock falls back to the system's. m_lines and the topics are built from m_options,
// which therefore has to be declared ahead of them in the class.
Publisher::Publisher(PublishOptions options, device::DeviceSession* session, Clock utcNowNs,
                     QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_session(session),
      m_clock(utcNowNs ? std::move(utcNowNs) : Clock(&Publisher::systemUtcNs)),
      m_lines(m_options.bench), m_framesTopic(m_options.topic("frames").toUtf8()),
      m_eventsTopic(m_options.topic("events").toUtf8()),
      m_statusTopic(m_options.topic("status").toUtf8()), m_batchTimer(new QTimer(this)),
      m_ticker(new QTimer(this)) {
    m_batchTimer->setSingleShot(true);
    m_batchTimer->setInterval(BatchMs);
    connect(m_batchTimer, &QTimer::timeout, this, &Publisher::flushBatch);
    m_ticker->setInterval(TickMs);
    connect(m_ticker, &QTimer::timeout, this, &Publisher::tick);
}

Publisher::~Publisher() = default;

void Publisher::start() {
    if (m_running)
        return;
    if (m_options.mqtt) {
        const MqttOptions& mqtt = *m_options.mqtt;
        const QString where = mqtt.address();
        m_mqtt = std::make_unique<MqttSink>(mqtt, MqttSink::Will{m_statusTopic, OfflineWill});
        connect(m_mqtt.get(), &MqttSink::connected, this, [this, where] {
            m_lastBrokerFailure.clear();
            emit event(QStringLiteral("broker-connected"), {{QStringLiteral("broker"), where}},
                       QStringLiteral("MQTT-Broker %1 verbunden.").arg(where));
            sendWaitingEvents();
            publishStatus();
        });
        connect(m_mqtt.get(), &MqttSink::lost, this, [this](const QString& reason) {
            emit event(QStringLiteral("broker-lost"), {{QStringLiteral("reason"), reason}}, reason);
        });
        // A broker that stays away is told once, and again when the reason changes.
        connect(m_mqtt.get(), &MqttSink::connectFailed, this, [this](const QString& message) {
            if (message == m_lastBrokerFailure)
                return;
            m_lastBrokerFailure = message;
            emit event(QStringLiteral("broker-failed"), {{QStringLiteral("message"), message}},
                       message);
        });
        m_mqtt->start();
    }
    if (m_options.influx) {
        m_influx = new InfluxSink(*m_options.influx, this);
        connect(m_influx, &InfluxSink::failed, this, [this](const QString& message) {
            emit event(QStringLiteral("influx-failed"), {{QStringLiteral("message"), message}},
                       message);
        });
        connect(m_influx, &InfluxSink::recovered, this, [this] {
            emit event(QStringLiteral("influx-ok"), {},
                       QStringLiteral("InfluxDB nimmt wieder Messwerte an."));
        });
    }
    m_statusAtNs = m_clock();
    m_running = true;
    m_ticker->start();
}

void Publisher::drain(int waitMs) {
    if (!m_running)
        return;
    m_running = false;
    m_ticker->stop();
    flushBatch();
    // One bound for both sinks: the broker's thread delivers while the database's loop runs.
    const QDeadlineTimer deadline(waitMs);
    if (m_influx)
        m_influx->flush(int(deadline.remainingTime()));
    if (m_mqtt)
        m_mqtt->waitForDelivery(int(deadline.remainingTime()));
    const quint64 mqttLeft = m_mqtt ? m_mqtt->abandonInFlight() : 0;
    const quint64 influxLeft = m_influx ? m_influx->abandonQueue() : 0;
    m_mqttDropped += mqttLeft;
    m_influxDropped += influxLeft;
    tellDrops(mqttLeft, influxLeft);
}

void Publisher::stop(int waitMs) {
    drain(waitMs);
    if (m_mqtt) {
        QJsonObject last{{QStringLiteral("state"), QStringLiteral("offline")},
                         {QStringLiteral("bench"), m_options.bench},
                         {QStringLiteral("time"), isoUtc(m_clock())}};
        m_mqtt->stop(m_statusTopic, QJsonDocument(last).toJson(QJsonDocument::Compact), waitMs);
    }
}

void Publisher::take(const device::DeviceSample& sample) {
    if (!m_running)
        return;
    m_lines.append(m_batch, sample, m_clock());
    ++m_taken;
    // The timer starts with the first sample of a batch and later ones do not restart it, so a
    // slow stream is still sent BatchMs after that first sample.
    if (++m_batchFrames >= BatchFrames)
        flushBatch();
    else if (m_batchFrames == 1)
        m_batchTimer->start();
}

void Publisher::flushBatch() {
    // Otherwise the timer of a batch that filled up early would cut the next one short.
    m_batchTimer->stop();
    if (m_batchFrames == 0)
        return;
    // Each sink is offered the batch on its own, so a refusal by one does not keep it from the
    // other.
    if (m_mqtt && !m_mqtt->publish(m_framesTopic, m_batch, m_options.mqtt->frameQos, false,
                                   m_options.mqtt->frameMessages, m_batchFrames))
        m_mqttDropped += quint64(m_batchFrames);
    if (m_influx && !m_influx->offer(m_batch, m_batchFrames))
        m_influxDropped += quint64(m_batchFrames);
    // The InfluxDB queue may still share the old bytes, so the next batch gets a buffer of its
    // own.
    m_batch = QByteArray();
    m_batch.reserve(16 * 1024);
    m_batchFrames = 0;
}

// Sends an event at once if it can. Without a connection the event waits in m_waitingEvents.
void Publisher::publishEvent(const QByteArray& json) {
    if (!m_mqtt)
        return;
    const QByteArray line = json.endsWith('\n') ? json.chopped(1) : json;
    // While older events wait, a new one lines up behind them, which keeps their order.
    if (m_waitingEvents.isEmpty() && m_mqtt->publish(m_eventsTopic, line, 1, false, eventLimit()))
        return;
    // Refused although connected and with nothing waiting: the sink is at its limit, so the event
    // is dropped and counted.
    if (m_mqtt->isConnected() && m_waitingEvents.isEmpty()) {
        ++m_droppedEvents;
        return;
    }
    m_waitingEvents.append(line);
    if (m_waitingEvents.size() > MqttOptions::EventMessages) {
        // The oldest event makes room for the newest.
        m_waitingEvents.removeFirst();
        ++m_droppedEvents;
    }
}

void Publisher::sendWaitingEvents() {
    // Stops at the first refusal and leaves that event in front for the next tick or connection.
    while (!m_waitingEvents.isEmpty() &&
           m_mqtt->publish(m_eventsTopic, m_waitingEvents.first(), 1, false, eventLimit()))
        m_waitingEvents.removeFirst();
}

// Dropped frames are those refused at hand-over plus those lost with a connection. Frames still in
// flight are in neither figure, so the two need not add up to m_taken.
Publisher::Counts Publisher::mqttFrames() const {
    if (!m_mqtt)
        return {};
    return {m_mqtt->delivered(), m_mqttDropped + m_mqtt->lostWithConnection()};
}

Publisher::Counts Publisher::influxFrames() const {
    if (!m_influx)
        return {};
    return {m_influx->writtenFrames(), m_influxDropped + m_influx->refusedFrames()};
}

// Events and status get room above the frames' limit: with frameMessages at 100 and EventMessages
// at 50, frames are refused from 100 messages in flight, events only from 150. Valid only with
// MQTT configured.
int Publisher::eventLimit() const {
    return m_options.mqtt->frameMessages + MqttOptions::EventMessages;
}

void Publisher::tick() {
    tellDrops();
    if (m_mqtt && m_mqtt->isConnected())
        sendWaitingEvents();
    // StatusMs must be at least TickMs, or the divisor would be 0.
    if (++m_ticks % (StatusMs / TickMs) == 0)
        publishStatus();
}

void Publisher::tellDrops(quint64 mqttLeft, quint64 influxLeft) {
    const auto tell = [this](const char* sink, quint64 total, quint64& told, quint64 left) {
        if (total <= told)
            return;
        const quint64 since = total - told;
        told = total;
        QJsonObject fields{{QStringLiteral("sink"), QLatin1String(sink)},
                           {QStringLiteral("frames"), qint64(since)},
                           {QStringLiteral("total"), qint64(total)}};
        if (left > 0)
            fields.insert(QStringLiteral("leftAtStop"), qint64(left));
        emit event(QStringLiteral("publish-dropped"), fields,
                   QStringLiteral("%1: %2 Messwerte nicht übertragen (insgesamt %3).")
                       .arg(QLatin1String(sink == std::string_view("mqtt") ? "MQTT" : "InfluxDB"))
                       .arg(since)
                       .arg(total));
    };
    if (m_mqtt)
        tell("mqtt", mqttFrames().dropped, m_toldMqttDrops, mqttLeft);
    if (m_influx)
        tell("influx", influxFrames().dropped, m_toldInfluxDrops, influxLeft);
}

QJsonObject Publisher::status() {
    const qint64 now = m_clock();
    const double seconds = double(now - m_statusAtNs) / 1e9;
    const double rate = seconds > 0 ? double(m_taken - m_takenAtStatus) / seconds : 0.0;
    m_statusAtNs = now;
    m_takenAtStatus = m_taken;
    const device::LinkHealthFigures health = m_session->health();
    QJsonObject s{
        {QStringLiteral("state"), QStringLiteral("online")},
        {QStringLiteral("bench"), m_options.bench},
        {QStringLiteral("time"), isoUtc(now)},
        {QStringLiteral("device"), deviceStateText(m_linkPhase)},
        {QStringLiteral("server"), m_session->host() + u':' + m_session->port()},
        {QStringLiteral("intervalMs"), m_session->interval()},
        {QStringLiteral("frames"), qint64(m_session->framesProcessed())},
        {QStringLiteral("badFrames"), qint64(m_session->badFrames())},
        {QStringLiteral("framesPerSecond"), qRound(rate * 10) / 10.0},
        {QStringLiteral("requestsPerSecond"), qRound(health.requestsPerSecond * 10) / 10.0},
        {QStringLiteral("answersPerSecond"), qRound(health.answersPerSecond * 10) / 10.0},
        // null where the window reads "unsicher": no figure rather than a guessed one.
        {QStringLiteral("roundTripMedianMs"),
         health.roundTripUncertain ? QJsonValue()
                                   : QJsonValue(qRound(health.roundTripMedianMs * 100) / 100.0)},
        {QStringLiteral("unanswered"), qint64(health.unanswered)},
        {QStringLiteral("gaps"), qint64(health.gaps)},
    };
    if (m_mqtt) {
        const Counts c = mqttFrames();
        s.insert(QStringLiteral("mqttSent"), qint64(c.sent));
        s.insert(QStringLiteral("mqttDropped"), qint64(c.dropped));
        s.insert(QStringLiteral("mqttQueued"), m_mqtt->messagesInFlight());
        s.insert(QStringLiteral("eventsDropped"), qint64(m_droppedEvents));
    }
    if (m_influx) {
        const Counts c = influxFrames();
        s.insert(QStringLiteral("influxSent"), qint64(c.sent));
        s.insert(QStringLiteral("influxDropped"), qint64(c.dropped));
        s.insert(QStringLiteral("influxQueuedBytes"), m_influx->queuedBytes());
    }
    return s;
}

void Publisher::publishStatus() {
    // Returning before status() is called leaves the rate span open, so the first status after an
    // outage covers all of it.
    if (!m_mqtt || !m_mqtt->isConnected())
        return;
    // Retained, so a new subscriber gets the latest status at once, and an "offline" kept from
    // before is replaced.
    m_mqtt->publish(m_statusTopic, QJsonDocument(status()).toJson(QJsonDocument::Compact), 0, true,
                    eventLimit());
}

} // namespace wavelo::publish
