/*
 * Runs one device connection: it polls on a timer, logs what arrives and turns it into decoded
 * samples. Socket and timer events pass through m_guard, when one is set, to their handlers.
 * Received bytes are logged raw, then cleaned, split into frames by m_frames and decoded one by
 * one; a replay joins that path after the log. m_outputsInLine is cleared at each connect and end,
 * so the first frame of a connection sends the stored outputs again.
 */
#include "link/devicesession.h"

#include "link/commands.h"
#include "link/polltimer.h"

#include <stdexcept>

DeviceSession::DeviceSession(const QString& logPath, QObject* parent)
    : QObject(parent), m_client(new TTCPClient(this)), m_timer(new PollTimer(this)),
      m_log(logPath) {
    connect(m_client, &TTCPClient::OnConnect, this, [this] { guarded(&DeviceSession::onConnect); });
    connect(m_client, &TTCPClient::OnData, this, [this] { guarded(&DeviceSession::onData); });
    connect(m_client, &TTCPClient::OnClose, this, [this] { guarded(&DeviceSession::onClose); });
    // This signal brings a message, which the handlers that guarded takes have no parameter for,
    // so the guard is applied here by hand.
    connect(m_client, &TTCPClient::OnError, this, [this](int, const QString& message) {
        if (m_guard)
            m_guard([&] { onError(message); });
        else
            onError(message);
    });
    connect(m_timer, &PollTimer::timeout, this, [this] { guarded(&DeviceSession::onTick); });
    m_timer->setInterval(30);
    m_timer->start();
}

DeviceSession::~DeviceSession() = default;

void DeviceSession::guarded(void (DeviceSession::*handler)()) {
    if (m_guard)
        m_guard([&] { (this->*handler)(); });
    else
        (this->*handler)();
}

void DeviceSession::open(const QString& host, const QString& port) {
    m_client->setHost(host);
    m_client->setPort(port);
    emit attempting(host, port);
    m_client->Open();
    // Bytes left from an earlier stream are dropped only when the attempt is really under way;
    // otherwise connecting is not told.
    if (m_client->state() == State::Connecting) {
        m_frames.clear();
        emit connecting();
    }
}

void DeviceSession::reset() {
    m_client->Close();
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
    return LineEnding(text, m_cr, m_lf);
}

void DeviceSession::send(const QByteArray& text) {
    m_client->SendText(withLineEnding(text));
}

void DeviceSession::setLineEnding(bool cr, bool lf) {
    m_cr = cr;
    m_lf = lf;
}

void DeviceSession::setInterval(int ms) {
    m_timer->setInterval(ms);
    // An interval of 0 or less ends the ticks, and a later positive one starts them again if they
    // are not running.
    if (ms <= 0)
        m_timer->stop();
    else if (!m_timer->isActive())
        m_timer->start();
}

int DeviceSession::interval() const {
    return m_timer->interval();
}

void DeviceSession::onTick() {
    if (m_polling && m_client->state() == State::Connected)
        send(m_pollCommand);
    // Told on each tick, even when no command was sent because polling is off or no device is
    // connected.
    emit polled();
}

void DeviceSession::setOutputs(int value) {
    m_outputs = value;
    sendOutputs();
}

void DeviceSession::sendOutputs() {
    const QByteArray command = withLineEnding(OutputCommand(m_outputs));
    // Listeners get the exact bytes, line ending included, before the client is asked to send
    // them.
    emit outputsSent(command);
    m_client->SendText(command);
}

void DeviceSession::onConnect() {
    m_frames.clear();
    m_outputsInLine = false;
    emit connected();
    log("Connect.\r\n");
}

void DeviceSession::onData() {
    receive(m_client->ReadText());
}

void DeviceSession::onClose() {
    // Resetting before the signal means that a listener which opens again from peerClosed does not
    // have its new connection closed here.
    reset();
    emit peerClosed();
    log("Connection closed by server!\r\n");
}

void DeviceSession::onError(const QString& message) {
    m_outputsInLine = false;
    emit errorOccurred(message);
    // A listener may have closed already; the session ends either way.
    reset();
    log(message.toLatin1() + "\r\n");
}

void DeviceSession::receive(QByteArray bytes) {
    log(bytes);
    takeFrames(std::move(bytes));
}

void DeviceSession::replay(QByteArray bytes) {
    if (m_guard)
        m_guard([&] { takeFrames(std::move(bytes)); });
    else
        takeFrames(std::move(bytes));
}

void DeviceSession::takeFrames(QByteArray bytes) {
    emit received(bytes);
    // One chunk may yield no frame or several, so frames do not have to match the reads.
    const QList<QByteArray> frames = m_frames.feed(CleanReceivedText(std::move(bytes)));
    for (const QByteArray& frame : frames)
        processFrame(frame);
}

void DeviceSession::processFrame(const QByteArray& frame) {
    ++m_framesProcessed;
    // Only a connected device can follow the outputs; replayed frames come from no device.
    if (!m_outputsInLine && m_client->state() == State::Connected) {
        // Set before the send: should an error during it clear the flag, setting it afterwards
        // would undo that.
        m_outputsInLine = true;
        sendOutputs();
    }
    DeviceSample sample;
    try {
        sample = DecodeFrame(frame);
    } catch (const FrameFieldError& e) {
        // A bad frame is also counted in m_framesProcessed, and leaving here skips only this
        // frame: takeFrames goes on with the next.
        ++m_badFrames;
        emit decodeFailed(QString::fromUtf8(e.what()));
        return;
    }
    emit sampleDecoded(sample, frame);
}

void DeviceSession::log(const QByteArray& bytes) {
    if (!m_logging)
        return;
    try {
        m_log.Write(bytes);
    } catch (const std::runtime_error& e) {
        // Told once: logging stays off until switched on again, and the read goes on, so a log
        // that cannot be written neither costs frames nor brings a report per frame.
        m_logging = false;
        // Logging is already off here, so a listener that causes another log call does not bring a
        // second report.
        emit logFailed(QString::fromUtf8(e.what()));
    }
}
