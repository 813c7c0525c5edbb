#include "publish/influxsink.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

namespace wavelo::publish {

InfluxSink::InfluxSink(InfluxOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_network(new QNetworkAccessManager(this)),
      m_retry(new QTimer(this)) {
    m_writeUrl = m_options.url;
    QString path = m_writeUrl.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    // A path "/influx" becomes "/influx/write", an empty one "/write".
    m_writeUrl.setPath(path + QStringLiteral("write"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("db"), m_options.database);
    query.addQueryItem(QStringLiteral("precision"), QStringLiteral("ns"));
    m_writeUrl.setQuery(query);
    if (!m_options.user.isEmpty())
        m_authorization =
            "Basic " + (m_options.user.toUtf8() + ':' + m_options.password).toBase64();
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &InfluxSink::sendNext);
    connect(m_network, &QNetworkAccessManager::finished, this, &InfluxSink::onFinished);
}

InfluxSink::~InfluxSink() {
    if (m_pending)
        m_pending->abort();
}

bool InfluxSink::offer(const QByteArray& lines, int frames) {
    // The batch being sent still counts here, because it stays in the queue until it is answered.
    if (m_queuedBytes + lines.size() > MaxBytes)
        return false;
    m_queue.push_back({lines, frames});
    m_queuedBytes += lines.size();
    // During a back-off the batch only waits, so new data does not cut the pause short.
    if (!m_pending && !m_retry->isActive())
        sendNext();
    return true;
}

void InfluxSink::sendNext() {
    if (m_pending || m_queue.empty())
        return;
    QNetworkRequest request(m_writeUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
    request.setTransferTimeout(RequestTimeoutMs);
    if (!m_authorization.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Authorization"), m_authorization);
    m_pending = m_network->post(request, m_queue.front().lines);
}

void InfluxSink::onFinished(QNetworkReply* reply) {
    reply->deleteLater();
    if (reply != m_pending)
        return;
    m_pending = nullptr;
    // Without any HTTP answer the attribute is invalid and this gives 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status < 300) {
        const Batch& done = m_queue.front();
        m_written += quint64(done.frames);
        // `done` refers into the queue, so its figures are read before pop_front().
        m_queuedBytes -= done.lines.size();
        m_queue.pop_front();
        m_retryMs = FirstRetryMs;
        if (!m_healthy) {
            m_healthy = true;
            m_lastMessage.clear();
            emit recovered();
        }
        sendNext();
        return;
    }
    if (status >= 400 && status < 500) {
        // InfluxDB says why in {"error": …}.
        const QString why =
            QJsonDocument::fromJson(reply->readAll()).object().value(u"error").toString();
        const Batch& refused = m_queue.front();
        m_refused += quint64(refused.frames);
        m_queuedBytes -= refused.lines.size();
        m_queue.pop_front();
        // The batch is gone, yet fail() still starts the back-off, so the next one waits too.
        fail(QStringLiteral("InfluxDB lehnt das Schreiben ab (HTTP %1%2).")
                 .arg(status)
                 .arg(why.isEmpty() ? QString() : QStringLiteral(": ") + why));
        return;
    }
    fail(status > 0 ? QStringLiteral("InfluxDB antwortet mit HTTP %1.").arg(status)
                    : QStringLiteral("InfluxDB %1 nicht erreichbar: %2")
                          .arg(m_options.url.toString(QUrl::RemoveUserInfo), reply->errorString()));
}

void InfluxSink::fail(const QString& message) {
    if (m_healthy || message != m_lastMessage) {
        m_healthy = false;
        m_lastMessage = message;
        emit failed(message);
    }
    // Failures in a row wait 1000, 2000, 4000, 8000 and then 10000 ms; a success starts again at
    // 1000.
    m_retry->start(m_retryMs);
    m_retryMs = std::min(m_retryMs * 2, LastRetryMs);
}

void InfluxSink::flush(int waitMs) {
    if (m_queue.empty())
        return;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto check = [&] {
        if (m_queue.empty() || !m_healthy)
            loop.quit();
    };
    // Queued, so the check runs after onFinished() has updated the queue and m_healthy.
    connect(m_network, &QNetworkAccessManager::finished, &loop, check, Qt::QueuedConnection);
    deadline.start(waitMs);
    // A running back-off is skipped for one immediate try; if that fails, the loop ends early.
    if (m_retry->isActive()) {
        m_retry->stop();
        sendNext();
    }
    loop.exec();
}

quint64 InfluxSink::abandonQueue() {
    m_retry->stop();
    // Its reply, finished by the abort, is no longer the one waited for.
    if (QNetworkReply* pending = std::exchange(m_pending, nullptr))
        pending->abort();
    quint64 frames = 0;
    for (const Batch& batch : m_queue)
        frames += quint64(batch.frames);
    m_queue.clear();
    m_queuedBytes = 0;
    return frames;
}

} // namespace wavelo::publish
