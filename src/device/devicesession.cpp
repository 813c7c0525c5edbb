#include "device/devicesession.h"

#include "device/commands.h"
#include "device/polltimer.h"

#include <algorithm>
#include <QScopedValueRollback>
#include <QTimer>
#include <stdexcept>

namespace wavelo::device {

namespace {
constexpr qint64 NsPerMs = 1'000'000;
constexpr qint64 SilenceFloorMs = 2000;
constexpr qint64 SilenceIntervals = 20;
} // namespace

DeviceSession::DeviceSession(const QString& logPath, QObject* parent)
    : QObject(parent), m_client(new DeviceSocket(this)), m_timer(new PollTimer(this)),
      m_log(logPath), m_silenceCheck(new QTimer(this)) {
    m_clock.start();
    connect(m_silenceCheck, &QTimer::timeout, this,
            [this] { guarded(&DeviceSession::onSilenceCheck); });
    connect(m_client, &DeviceSocket::resolved, this,
            [this] { runGuarded([this] { emit resolved(); }); });
    connect(m_client, &DeviceSocket::connected, this,
            [this] { guarded(&DeviceSession::onConnect); });
    connect(m_client, &DeviceSocket::dataArrived, this,
            [this] { guarded(&DeviceSession::onData); });
    connect(m_client, &DeviceSocket::closed, this, [this] { guarded(&DeviceSession::onClose); });
    connect(m_client, &DeviceSocket::errorOccurred, this,
            [this](int, const QString& message) { runGuarded([&] { onError(message); }); });
    connect(m_timer, &PollTimer::timeout, this, [this] { guarded(&DeviceSession::onTick); });
    m_timer->setInterval(30);
    m_timer->start();
    m_health.setPollInterval(0);
}

DeviceSession::~DeviceSession() = default;

void DeviceSession::runGuarded(const std::function<void()>& work) {
    if (m_guard)
        m_guard(work);
    else
        work();
}

void DeviceSession::guarded(void (DeviceSession::*handler)()) {
    runGuarded([&] { (this->*handler)(); });
}

void DeviceSession::open(const QString& host, const QString& port) {
    try {
        DeviceSocket::PortNumber(port);
    } catch (const std::runtime_error& e) {
        emit portRefused(QString::fromUtf8(e.what()));
        throw;
    }
    m_client->setHost(host);
    m_client->setPort(port);
    m_client->open();
    if (m_client->state() == State::Connecting) {
        m_frames.clear();
        emit connecting();
    }
}

void DeviceSession::openAgain() {
    m_frames.clear();
    // A failure, even one found while resolving, comes through onError as open()'s does.
    m_client->open();
}

void DeviceSession::reset() {
    m_silenceCheck->stop();
    m_client->close();
    m_frames.clear();
    m_outputsInLine = false;
}

void DeviceSession::close() {
    reset();
    emit closed();
}

void DeviceSession::closeQuietly() {
    reset();
}

QByteArray DeviceSession::withLineEnding(const QByteArray& text) const {
    return lineEnding(text, m_cr, m_lf);
}

void DeviceSession::send(const QByteArray& text) {
    m_client->sendText(withLineEnding(text));
}

void DeviceSession::setLineEnding(bool cr, bool lf) {
    m_cr = cr;
    m_lf = lf;
}

void DeviceSession::setInterval(int ms) {
    m_timer->setInterval(ms);
    m_health.setPollInterval(m_polling ? ms : 0);
    if (ms <= 0)
        m_timer->stop();
    else if (!m_timer->isActive())
        m_timer->start();
    watchSilence();
}

int DeviceSession::interval() const {
    return m_timer->interval();
}

void DeviceSession::setPolling(bool on) {
    m_polling = on;
    m_health.setPollInterval(on ? m_timer->interval() : 0);
    watchSilence();
}

qint64 DeviceSession::silenceLimitMs() const {
    return std::max(SilenceFloorMs, SilenceIntervals * m_timer->interval());
}

void DeviceSession::watchSilence() {
    const bool expecting =
        m_polling && m_timer->interval() > 0 && m_client->state() == State::Connected;
    if (!expecting) {
        m_silenceCheck->stop();
        return;
    }
    m_heardNs = nowNs();
    // Found at most a quarter of the limit late; the check is a comparison.
    m_silenceCheck->start(int(std::clamp<qint64>(silenceLimitMs() / 4, 100, 5000)));
}

void DeviceSession::onSilenceCheck() {
    const qint64 now = nowNs();
    // Bytes that came while the window was held up count as heard, not yet handled.
    if (m_client->inputWaiting()) {
        m_heardNs = now;
        return;
    }
    const qint64 silentMs = (now - m_heardNs) / NsPerMs;
    if (silentMs < silenceLimitMs())
        return;
    // The limit, not the time the check came: what is told does not depend on the check's pace.
    const int seconds = int(silenceLimitMs() / 1000);
    reset();
    log(QStringLiteral("Keine Antwort vom Gerät seit %1 s\r\n").arg(seconds).toUtf8());
    emit deviceSilent(seconds);
}

void DeviceSession::onTick() {
    if (m_polling && m_client->state() == State::Connected) {
        // Stamped before it leaves: a device never takes a request before its stamp, which the
        // pairing relies on, and a wait for the processor after the write would break that.
        m_health.requestSent(nowNs());
        send(m_pollCommand);
    }
    emit polled();
}

LinkHealthFigures DeviceSession::health() {
    return m_health.figures(nowNs());
}

void DeviceSession::setOutputs(int value) {
    m_outputs = value;
    sendOutputs();
}

qint64 DeviceSession::setOutputsNow(int value) {
    m_outputs = value;
    return sendOutputs(true);
}

qint64 DeviceSession::sendOutputs(bool flush) {
    const QByteArray command = withLineEnding(outputCommand(m_outputs));
    // Out first: what the console and the log make of it costs the device no time.
    m_client->sendText(command);
    if (flush)
        m_client->flush();
    const qint64 sentNs = nowNs();
    emit outputsSent(command);
    return sentNs;
}

void DeviceSession::onConnect() {
    m_frames.clear();
    m_outputsInLine = false;
    m_health.reset(nowNs());
    watchSilence();
    emit connected();
    log("Connect.\r\n");
}

void DeviceSession::onData() {
    receive(m_client->readText());
}

// Each end is over and logged before it is told: whoever decides about a try (ReconnectPolicy)
// writes its own lines after the session's.
void DeviceSession::onClose() {
    reset();
    log("Connection closed by server!\r\n");
    emit peerClosed();
}

void DeviceSession::onError(const QString& message) {
    // Socket errors come while connecting or connected; a send fails on its own while nothing
    // stands, and then ends nothing.
    const bool ended = m_client->state() != State::Idle;
    if (ended) {
        reset();
        log(message.toLatin1() + "\r\n");
    }
    emit errorOccurred(message, ended);
}

void DeviceSession::receive(QByteArray bytes) {
    m_readNs = nowNs();
    m_heardNs = m_readNs;
    log(bytes);
    takeFrames(std::move(bytes));
}

void DeviceSession::replay(QByteArray bytes) {
    // A replay has no link: its frames answer no request and its stamps' gaps are the file's.
    const QScopedValueRollback replaying(m_replaying, true);
    if (m_guard)
        m_guard([&] { takeFrames(std::move(bytes)); });
    else
        takeFrames(std::move(bytes));
}

void DeviceSession::replay(QList<QByteArray> pieces) {
    const QScopedValueRollback replaying(m_replaying, true);
    const auto take = [&] {
        for (QByteArray& piece : pieces)
            takeFrames(std::move(piece));
    };
    if (m_guard)
        m_guard(take);
    else
        take();
}

void DeviceSession::takeFrames(QByteArray bytes) {
    emit received(bytes);
    QList<QByteArray> cutShort;
    const QList<QByteArray> frames = m_frames.feed(cleanReceivedText(std::move(bytes)), &cutShort);
    for (const QByteArray& piece : cutShort)
        emit frameCutShort(piece);
    for (const QByteArray& frame : frames)
        processFrame(frame);
}

void DeviceSession::processFrame(const QByteArray& frame) {
    ++m_framesProcessed;
    // Only a connected device can follow the outputs; replayed frames come from no device.
    if (!m_outputsInLine && m_client->state() == State::Connected) {
        m_outputsInLine = true;
        sendOutputs();
    }
    DeviceSample sample;
    try {
        sample = decodeFrame(frame);
    } catch (const FrameFieldError& e) {
        if (!m_replaying)
            m_health.frameReceived(m_readNs, -1);
        ++m_badFrames;
        emit decodeFailed(QString::fromUtf8(e.what()), frame);
        return;
    }
    if (!m_replaying)
        m_health.frameReceived(m_readNs, sample.TimeStampMs);
    emit sampleDecoded(sample, frame);
}

void DeviceSession::log(const QByteArray& bytes) {
    if (!m_logging)
        return;
    try {
        m_log.write(bytes);
    } catch (const std::runtime_error& e) {
        // Told once: logging stays off until switched on again, and the read goes on, so a log
        // that cannot be written neither costs frames nor brings a report per frame.
        m_logging = false;
        emit logFailed(QString::fromUtf8(e.what()));
    }
}

} // namespace wavelo::device
