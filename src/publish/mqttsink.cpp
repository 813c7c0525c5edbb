#include "publish/mqttsink.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <mosquitto.h>
#include <mutex>
#include <stdexcept>
#include <sys/socket.h>

namespace wavelo::publish {

namespace {

// The library must be initialised before its other calls, and once is enough for all sinks in the
// process.
void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

std::runtime_error setupError(const QString& what, int rc) {
    return std::runtime_error(QStringLiteral("%1: %2")
                                  .arg(what, QString::fromUtf8(mosquitto_strerror(rc)))
                                  .toStdString());
}

// The codes are the return codes of an MQTT 3.1.1 CONNACK; other values are shown as a number.
QString refusalText(int code) {
    switch (code) {
    case 1:
        return QStringLiteral("Protokollversion nicht unterstützt");
    case 2:
        return QStringLiteral("Kennung abgelehnt");
    case 3:
        return QStringLiteral("Broker nicht verfügbar");
    case 4:
        return QStringLiteral("Benutzername oder Passwort falsch");
    case 5:
        return QStringLiteral("nicht berechtigt (Benutzername oder Passwort falsch?)");
    default:
        return QStringLiteral("Grund %1").arg(code);
    }
}

} // namespace

MqttSink::MqttSink(MqttOptions options, Will will, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {
    initLibrary();
    // A null id makes the library generate one, which it allows only with a clean session (true).
    // `this` comes back as `self` in the callbacks.
    m_client = mosquitto_new(nullptr, true, this);
    if (!m_client)
        throw std::runtime_error("Kein Speicher für den MQTT-Client.");
    // The loop runs in our thread; publish() must only queue, never write on the caller's.
    mosquitto_threaded_set(m_client, true);
    mosquitto_connect_callback_set(m_client, &MqttSink::onConnect);
    mosquitto_disconnect_callback_set(m_client, &MqttSink::onDisconnect);
    mosquitto_publish_callback_set(m_client, &MqttSink::onPublish);
    mosquitto_log_callback_set(m_client, &MqttSink::onLog);
    if (!m_options.user.isEmpty()) {
        const QByteArray user = m_options.user.toUtf8();
        const int rc = mosquitto_username_pw_set(
            m_client, user.constData(),
            m_options.password.isEmpty() ? nullptr : m_options.password.constData());
        if (rc != MOSQ_ERR_SUCCESS)
            throw setupError(QStringLiteral("MQTT-Benutzer"), rc);
    }
    if (m_options.tls()) {
        const QByteArray ca = m_options.caFile.toLocal8Bit();
        const QByteArray cert = m_options.certFile.toLocal8Bit();
        const QByteArray key = m_options.keyFile.toLocal8Bit();
        const int rc = mosquitto_tls_set(m_client, ca.constData(), nullptr,
                                         cert.isEmpty() ? nullptr : cert.constData(),
                                         key.isEmpty() ? nullptr : key.constData(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            throw setupError(QStringLiteral("TLS-Dateien für den Broker"), rc);
    }
    // The will travels inside the CONNECT message, so it has to be set before run() connects.
    const int rc = mosquitto_will_set(m_client, will.topic.constData(), int(will.payload.size()),
                                      will.payload.constData(), 1, true);
    if (rc != MOSQ_ERR_SUCCESS)
        throw setupError(QStringLiteral("Letzter Wille"), rc);
}

MqttSink::~MqttSink() {
    // A drain time of now has already passed when the thread looks, so nothing in flight is waited
    // for.
    if (m_thread.joinable())
        endThread(std::chrono::steady_clock::now());
    mosquitto_destroy(m_client);
}

void MqttSink::start() {
    if (m_thread.joinable())
        return;
    m_stop = false;
    m_thread = std::thread([this] { run(); });
}

void MqttSink::stop(const QByteArray& topic, const QByteArray& lastWords, int waitMs) {
    if (!m_thread.joinable())
        return;
    // The largest int lifts the message limit for the last words, so a full queue of frames does
    // not keep them out; MaxBytes still applies.
    if (m_connected)
        publish(topic, lastWords, 1, true, std::numeric_limits<int>::max());
    endThread(std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs));
}

void MqttSink::endThread(std::chrono::steady_clock::time_point drainUntil) {
    // m_drainUntil is a plain member: it must be written before the atomic m_stop, because run()
    // reads it only after seeing m_stop set.
    m_drainUntil = drainUntil;
    m_stop = true;
    m_wake.notify_all();
    m_thread.join();
}

bool MqttSink::publish(const QByteArray& topic, const QByteArray& payload, int qos, bool retain,
                       int limit, int frames) {
    // Only after the broker's CONNACK: while a connection is being made the socket exists, and
    // a message queued then could reach the broker before our CONNECT, which it takes for a
    // protocol error.
    if (!m_connected)
        return false;
    {
        // The lock ends before mosquitto_publish(), so the library's thread can confirm other
        // messages meanwhile. It can also confirm this one before its id is entered below, which
        // is what m_early is for.
        const std::lock_guard lock(m_mutex);
        if (m_inFlight.size() >= size_t(limit) || m_bytes + payload.size() > MaxBytes)
            return false;
    }
    int mid = 0;
    const int rc = mosquitto_publish(m_client, &mid, topic.constData(), int(payload.size()),
                                     payload.constData(), qos, retain);
    if (rc != MOSQ_ERR_SUCCESS)
        return false;
    const std::lock_guard lock(m_mutex);
    // The confirmation came first: the message counts as delivered at once. Entered in m_inFlight
    // it would stay there and use up the limit, since no second confirmation follows.
    if (m_early.erase(mid) > 0) {
        m_delivered += quint64(frames);
        return true;
    }
    m_inFlight[mid] = {payload.size(), qos, frames};
    m_bytes += payload.size();
    return true;
}

int MqttSink::messagesInFlight() const {
    const std::lock_guard lock(m_mutex);
    return int(m_inFlight.size());
}

bool MqttSink::waitForDelivery(int waitMs) {
    std::unique_lock lock(m_mutex);
    m_deliveries.wait_for(lock, std::chrono::milliseconds(std::max(waitMs, 0)),
                          [this] { return m_inFlight.empty() || !m_connected.load(); });
    return m_inFlight.empty();
}

quint64 MqttSink::abandonInFlight() {
    const std::lock_guard lock(m_mutex);
    quint64 frames = 0;
    for (const auto& [mid, message] : m_inFlight)
        frames += quint64(message.frames);
    m_inFlight.clear();
    m_bytes = 0;
    return frames;
}

bool MqttSink::drained() const {
    const std::lock_guard lock(m_mutex);
    return m_inFlight.empty();
}

// QoS 0 messages still queued when a connection ends are freed by the library without a word;
// those of QoS 1 are sent again on the next connection and stay counted.
void MqttSink::forgetQos0() {
    const std::lock_guard lock(m_mutex);
    for (auto it = m_inFlight.begin(); it != m_inFlight.end();) {
        if (it->second.qos == 0) {
            m_bytes -= it->second.bytes;
            m_lostWithConnection += quint64(it->second.frames);
            it = m_inFlight.erase(it);
        } else {
            ++it;
        }
    }
    // Ids are reused in time; one left over from the old connection would make publish() take a
    // new message for delivered.
    m_early.clear();
}

void MqttSink::waitBeforeRetry(int ms) {
    std::unique_lock lock(m_mutex);
    // The predicate keeps a spurious wake-up from shortening the pause, and with m_stop already
    // set there is no wait at all.
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

QString MqttSink::failureText(int rc, int savedErrno) const {
    const QString where = m_options.address();
    QString logged;
    {
        const std::lock_guard lock(m_mutex);
        logged = m_lastLogError;
    }
    // The broker closes the connection right after its refusal; the read that finds it closed
    // may be what the loop reports.
    if (m_refusedCode != 0 || rc == MOSQ_ERR_CONN_REFUSED)
        return QStringLiteral("Der Broker %1 lehnt die Anmeldung ab: %2.")
            .arg(where, refusalText(m_refusedCode.load()));
    switch (rc) {
    case MOSQ_ERR_TLS:
        return QStringLiteral("TLS-Verbindung zum Broker %1 gescheitert: %2")
            .arg(where, logged.isEmpty() ? QStringLiteral("unbekannter Fehler") : logged);
    case MOSQ_ERR_ERRNO:
        return QStringLiteral("Broker %1 nicht erreichbar: %2")
            .arg(where, QString::fromLocal8Bit(std::strerror(savedErrno)));
    case MOSQ_ERR_EAI:
        return QStringLiteral("Den Namen des Brokers \"%1\" kennt das Netz nicht.")
            .arg(m_options.host);
    case MOSQ_ERR_KEEPALIVE:
        return QStringLiteral("Der Broker %1 antwortet nicht mehr.").arg(where);
    case MOSQ_ERR_CONN_LOST:
        return QStringLiteral("Die Verbindung zum Broker %1 ist abgerissen.").arg(where);
    default:
        return QStringLiteral("Broker %1: %2")
            .arg(where, QString::fromUtf8(mosquitto_strerror(rc)));
    }
}

void MqttSink::run() {
    const QByteArray host = m_options.host.toUtf8();
    int retryMs = FirstRetryMs;
    while (!m_stop) {
        forgetQos0();
        m_refusedCode = 0;
        m_stood = false;
        {
            const std::lock_guard lock(m_mutex);
            m_lastLogError.clear();
        }
        errno = 0;
        int rc =
            mosquitto_connect_async(m_client, host.constData(), m_options.port, KeepAliveSeconds);
        int savedErrno = errno;
        if (rc == MOSQ_ERR_SUCCESS) {
            const int bytes = SendBufferBytes;
            ::setsockopt(mosquitto_socket(m_client), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
        }
        bool disconnecting = false;
        while (rc == MOSQ_ERR_SUCCESS) {
            rc = mosquitto_loop(m_client, 100, 1);
            savedErrno = errno;
            if (rc != MOSQ_ERR_SUCCESS || !m_stop || disconnecting)
                continue;
            // Stopping: what is in flight gets its time, then a clean goodbye; a connection
            // that never stood is simply dropped.
            if (!m_connected)
                break;
            if (drained() || std::chrono::steady_clock::now() >= m_drainUntil) {
                mosquitto_disconnect(m_client);
                disconnecting = true;
            }
        }
        {
            const std::lock_guard lock(m_mutex);
            m_connected = false;
        }
        m_deliveries.notify_all();
        if (m_stop)
            break;
        const QString text = failureText(rc, savedErrno);
        if (m_stood) {
            retryMs = FirstRetryMs;
            QMetaObject::invokeMethod(
                this, [this, text] { emit lost(text); }, Qt::QueuedConnection);
        } else {
            QMetaObject::invokeMethod(
                this, [this, text] { emit connectFailed(text); }, Qt::QueuedConnection);
        }
        waitBeforeRetry(retryMs);
        retryMs = std::min(retryMs * 2, LastRetryMs);
    }
    forgetQos0();
}

void MqttSink::onConnect(mosquitto*, void* self, int rc) {
    auto* sink = static_cast<MqttSink*>(self);
    if (rc != 0) {
        // Only noted here; run() ends the try when the loop returns its error, and failureText()
        // then reads the code.
        sink->m_refusedCode = rc;
        return;
    }
    sink->m_stood = true;
    sink->m_connected = true;
    QMetaObject::invokeMethod(
        sink, [sink] { emit sink->connected(); }, Qt::QueuedConnection);
}

void MqttSink::onDisconnect(mosquitto*, void* self, int) {
    auto* sink = static_cast<MqttSink*>(self);
    {
        const std::lock_guard lock(sink->m_mutex);
        sink->m_connected = false;
    }
    sink->m_deliveries.notify_all();
}

void MqttSink::onPublish(mosquitto*, void* self, int mid) {
    auto* sink = static_cast<MqttSink*>(self);
    const std::lock_guard lock(sink->m_mutex);
    const auto it = sink->m_inFlight.find(mid);
    if (it == sink->m_inFlight.end()) {
        sink->m_early.insert(mid);
        return;
    }
    sink->m_bytes -= it->second.bytes;
    sink->m_delivered += quint64(it->second.frames);
    sink->m_inFlight.erase(it);
    if (sink->m_inFlight.empty())
        sink->m_deliveries.notify_all();
}

// The library tells why TLS failed only in its log.
void MqttSink::onLog(mosquitto*, void* self, int level, const char* text) {
    if (!(level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING)))
        return;
    auto* sink = static_cast<MqttSink*>(self);
    QString line = QString::fromUtf8(text);
    // Cuts the text down to its reason: "OpenSSL Error[0]: error:0A000086:SSL
    // routines::certificate verify failed" becomes "certificate verify failed".
    if (line.startsWith(QLatin1String("OpenSSL Error")))
        line = line.section(QLatin1String(": "), 1).section(QLatin1String("::"), -1);
    const std::lock_guard lock(sink->m_mutex);
    // The first error of a try is kept and later ones are ignored; run() clears it before the next
    // try.
    if (sink->m_lastLogError.isEmpty())
        sink->m_lastLogError = line;
}

} // namespace wavelo::publish
