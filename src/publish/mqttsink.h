#pragma once

#include "publish/publishoptions.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <QObject>
#include <thread>
#include <unordered_map>
#include <unordered_set>

struct mosquitto;

namespace wavelo::publish {

// One connection to an MQTT broker through libmosquitto. The library's socket work runs in a
// thread of our own, which also tries a lost broker again with a back-off; publish() only hands
// a message over, so a slow or absent broker never holds the caller. libmosquitto queues
// without a limit, so the messages handed over and not yet written (QoS 0) or acknowledged
// (QoS 1) are counted here, and beyond MaxMessages or MaxBytes a message is refused.
class MqttSink : public QObject {
    Q_OBJECT
public:
    struct Will {
        QByteArray topic;
        QByteArray payload;
    };
    MqttSink(MqttOptions options, Will will, QObject* parent = nullptr);
    // Ends the connection at once, without a last message (stop() sends one).
    ~MqttSink() override;

    void start();
    // Publishes `lastWords` (retained, QoS 1), waits up to `waitMs` for what is still in flight
    // to be acknowledged, then disconnects cleanly, so the broker sends no last will.
    void stop(const QByteArray& topic, const QByteArray& lastWords, int waitMs);

    // False when the message was refused: the broker has not taken the connection (yet), or
    // `limit` messages are in flight already. `frames` is what the message counts for in
    // delivered() and lostWithConnection().
    bool publish(const QByteArray& topic, const QByteArray& payload, int qos, bool retain,
                 int limit, int frames = 0);

    // Waits up to `waitMs` until the messages handed over are delivered or the connection is
    // gone; true when none is left.
    bool waitForDelivery(int waitMs);
    // Gives up on the messages still in flight and returns the frames they carry; these no
    // longer count as delivered or lost, whatever becomes of them.
    quint64 abandonInFlight();

    bool isConnected() const { return m_connected.load(); }
    int messagesInFlight() const;
    // Frames of QoS 0 messages handed over and lost with the connection before they were
    // written.
    quint64 lostWithConnection() const { return m_lostWithConnection.load(); }
    // Frames of messages whose delivery the library confirmed (written for QoS 0, acknowledged
    // for QoS 1).
    quint64 delivered() const { return m_delivered.load(); }

    static constexpr qint64 MaxBytes = 8 * 1024 * 1024;
    static constexpr int SendBufferBytes = 128 * 1024;
    static constexpr int KeepAliveSeconds = 15;
    static constexpr int FirstRetryMs = 1000;
    static constexpr int LastRetryMs = 10000;

signals:
    void connected();
    // A connection that stood is gone.
    void lost(const QString& reason);
    // A try to connect failed; `message` says why, for the user.
    void connectFailed(const QString& message);

private:
    struct InFlight {
        qint64 bytes;
        int qos;
        int frames;
    };
    void run();
    // Lets the thread end (with what is in flight given until `drainUntil`) and joins it.
    void endThread(std::chrono::steady_clock::time_point drainUntil);
    void forgetQos0();
    bool drained() const;
    void waitBeforeRetry(int ms);
    QString failureText(int rc, int savedErrno) const;

    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);
    static void onLog(mosquitto*, void* self, int level, const char* text);

    MqttOptions m_options;
    mosquitto* m_client = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_stop{false};
    // The broker's reason for refusing the current try; 0 while none came.
    std::atomic<int> m_refusedCode{0};
    // The current try reached a connection.
    std::atomic<bool> m_stood{false};
    std::atomic<quint64> m_lostWithConnection{0};
    std::atomic<quint64> m_delivered{0};
    std::chrono::steady_clock::time_point m_drainUntil;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    // Told when a message was delivered or the connection ended.
    std::condition_variable m_deliveries;
    std::unordered_map<int, InFlight> m_inFlight;
    // Confirmations that came before publish() returned the message's id.
    std::unordered_set<int> m_early;
    qint64 m_bytes = 0;
    QString m_lastLogError;
};

} // namespace wavelo::publish
