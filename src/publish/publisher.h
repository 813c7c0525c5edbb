#pragma once

#include "device/frame.h"
#include "device/linkstate.h"
#include "publish/lineprotocol.h"
#include "publish/publishoptions.h"

#include <functional>
#include <memory>
#include <QJsonObject>
#include <QObject>

class QTimer;

namespace wavelo::device {
class DeviceSession;
}

namespace wavelo::publish {

class InfluxSink;
class MqttSink;

// Hands a bench's frames to an MQTT broker and to InfluxDB: batches of line protocol every
// BatchMs or BatchFrames, whichever comes first, to PREFIX/BENCH/frames and /write; the events
// journal's lines to PREFIX/BENCH/events; the link's health to PREFIX/BENCH/status, retained,
// every StatusMs. The bench calls take() for each sample it records; everything after that is
// queued, so no sink can slow the device link. Frames that find no room in a sink are dropped
// and counted; the counts are told as events once a second at most, and in the status.
class Publisher : public QObject {
    Q_OBJECT
public:
    struct Counts {
        quint64 sent = 0;
        quint64 dropped = 0;
    };
    // The host's UTC time in ns (a test sets it).
    using Clock = std::function<qint64()>;
    static qint64 systemUtcNs();

    Publisher(PublishOptions options, device::DeviceSession* session, Clock utcNowNs = {},
              QObject* parent = nullptr);
    ~Publisher() override;

    // Throws std::runtime_error with the user's message when a sink cannot be set up.
    void start();
    // Takes no more frames, sends what is batched and gives the sinks up to `waitMs` to take
    // what waits; the frames they still hold then count as dropped and are told at once, with
    // `leftAtStop`. The journal's lines still go out until stop().
    void drain(int waitMs = StopWaitMs);
    // Drains, sends the last status ("offline") and waits up to `waitMs` for it.
    void stop(int waitMs = StopWaitMs);

    void take(const device::DeviceSample& sample);
    // Where the link stands, for the status's "device": the bench tells each change.
    void setLinkState(const device::LinkState& state) { m_linkPhase = state.phase; }
    // A line of the events journal, JSON; QoS 1. Lines written while the broker is away wait
    // (the last MqttOptions::EventMessages of them) and go out when it is back, so the lines
    // that tell of the gap reach it too.
    void publishEvent(const QByteArray& json);

    Counts mqttFrames() const;
    Counts influxFrames() const;
    // What PREFIX/BENCH/status carries now.
    QJsonObject status();
    // Sends the batch at once (the timer would in BatchMs).
    void flushBatch();

    static constexpr int BatchMs = 100;
    static constexpr int BatchFrames = 500;
    static constexpr int StatusMs = 5000;
    static constexpr int TickMs = 1000;
    static constexpr int StopWaitMs = 2000;

signals:
    // For the journal (`name`, `fields`) and the console (`text`, German): the broker connected,
    // lost or refused, InfluxDB failing or back, frames dropped since the last such event.
    void event(const QString& name, const QJsonObject& fields, const QString& text);

private:
    void tick();
    void publishStatus();
    // `…Left`: of the frames, those still waiting at the stop.
    void tellDrops(quint64 mqttLeft = 0, quint64 influxLeft = 0);
    void sendWaitingEvents();
    int eventLimit() const;

    PublishOptions m_options;
    device::DeviceSession* m_session;
    Clock m_clock;
    LineFormatter m_lines;
    QByteArray m_framesTopic, m_eventsTopic, m_statusTopic;
    std::unique_ptr<MqttSink> m_mqtt;
    InfluxSink* m_influx = nullptr;
    QTimer* m_batchTimer;
    QTimer* m_ticker;
    QByteArray m_batch;
    int m_batchFrames = 0;
    quint64 m_taken = 0;
    // Frames the sinks had no room for.
    quint64 m_mqttDropped = 0;
    quint64 m_influxDropped = 0;
    QString m_lastBrokerFailure;
    quint64 m_droppedEvents = 0;
    QList<QByteArray> m_waitingEvents;
    quint64 m_toldMqttDrops = 0;
    quint64 m_toldInfluxDrops = 0;
    quint64 m_takenAtStatus = 0;
    qint64 m_statusAtNs = 0;
    int m_ticks = 0;
    bool m_running = false;
    device::LinkState::Phase m_linkPhase = device::LinkState::Phase::Idle;
};

} // namespace wavelo::publish
