#pragma once

#include "publish/publishoptions.h"

#include <deque>
#include <QByteArray>
#include <QObject>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace wavelo::publish {

// Writes batches of line protocol to InfluxDB 1.x over HTTP (/write, precision ns), one request
// at a time, in the event loop: Qt's network access never blocks it. Batches wait in a queue of
// at most MaxBytes; what does not fit is refused and counted by the caller. A database that
// cannot be reached, or answers 5xx, gets the same batch again after a back-off; one that
// refuses a batch (4xx: wrong password, no such database) loses that batch, and says why.
class InfluxSink : public QObject {
    Q_OBJECT
public:
    explicit InfluxSink(InfluxOptions options, QObject* parent = nullptr);
    ~InfluxSink() override;

    // False when the queue has no room.
    bool offer(const QByteArray& lines, int frames);
    // Sends what waits, for up to `waitMs`, in a loop of its own (at the end of a run).
    void flush(int waitMs);
    // Gives up on what still waits (a request under way is cut off) and returns its frames.
    quint64 abandonQueue();

    quint64 writtenFrames() const { return m_written; }
    // Frames of batches the database refused.
    quint64 refusedFrames() const { return m_refused; }
    qint64 queuedBytes() const { return m_queuedBytes; }

    static constexpr qint64 MaxBytes = 8 * 1024 * 1024;
    static constexpr int FirstRetryMs = 1000;
    static constexpr int LastRetryMs = 10000;
    static constexpr int RequestTimeoutMs = 10000;

signals:
    // The first failure after writes went well, and each change of its reason.
    void failed(const QString& message);
    // Writing works again after a failure.
    void recovered();

private:
    struct Batch {
        QByteArray lines;
        int frames;
    };
    void sendNext();
    void onFinished(QNetworkReply* reply);
    void fail(const QString& message);

    InfluxOptions m_options;
    QNetworkAccessManager* m_network;
    QTimer* m_retry;
    QUrl m_writeUrl;
    QByteArray m_authorization;
    std::deque<Batch> m_queue;
    qint64 m_queuedBytes = 0;
    QNetworkReply* m_pending = nullptr;
    int m_retryMs = FirstRetryMs;
    bool m_healthy = true;
    QString m_lastMessage;
    quint64 m_written = 0;
    quint64 m_refused = 0;
};

} // namespace wavelo::publish
