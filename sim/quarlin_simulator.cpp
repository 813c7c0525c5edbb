#include "quarlin_simulator.h"

#include "sim_frame.h"
#include "sim_session.h"

#include <algorithm>
#include <QDateTime>
#include <QTcpSocket>

using quarlinsim::SimSession;

QuarlinSimulator::QuarlinSimulator(QObject* parent) : QuarlinSimulator(SimulatorOptions{}, parent) {
}

QuarlinSimulator::QuarlinSimulator(const SimulatorOptions& options, QObject* parent)
    : QObject(parent), m_options(options), m_random(QRandomGenerator::global()->generate()) {
    connect(&m_server, &QTcpServer::newConnection, this, &QuarlinSimulator::acceptClients);
}

QuarlinSimulator::~QuarlinSimulator() {
    // Quietly: nobody should hear from an object that is going away.
    m_server.close();
    for (SimSession* session : m_sessions) {
        // Disconnecting comes before drop(), so that nothing it emits can reach endSession, which
        // would erase from the list this loop is walking.
        session->disconnect(this);
        session->drop();
        delete session;
    }
}

bool QuarlinSimulator::listen(const QHostAddress& address, quint16 port) {
    return m_server.listen(address, port);
}

quint16 QuarlinSimulator::port() const {
    return m_server.serverPort();
}

QHostAddress QuarlinSimulator::address() const {
    return m_server.serverAddress();
}

bool QuarlinSimulator::isListening() const {
    return m_server.isListening();
}

QString QuarlinSimulator::errorString() const {
    return m_server.errorString();
}

void QuarlinSimulator::close() {
    m_server.close();
    // endSession edits the list, so work on a copy.
    const std::vector<SimSession*> sessions = m_sessions;
    for (SimSession* session : sessions) {
        // If drop() already leads to endSession through the finished signal, the call below no
        // longer finds the session and does nothing. The pointer is still valid then, because
        // deletion is deferred.
        session->drop();
        endSession(session);
    }
}

void QuarlinSimulator::setOptions(const SimulatorOptions& options) {
    m_options = options;
}

void QuarlinSimulator::setSplitFrames(bool on) {
    m_options.splitFrames = on;
}

void QuarlinSimulator::setJoinFrames(bool on) {
    m_options.joinFrames = on;
}

void QuarlinSimulator::setNoiseBytes(int count) {
    // A negative count becomes 0, here and in the other setters that take a number.
    m_options.noiseBytes = std::max(0, count);
}

void QuarlinSimulator::setBadFieldEvery(int frames) {
    m_options.badFieldEvery = std::max(0, frames);
}

void QuarlinSimulator::setSilent(bool on) {
    m_options.silent = on;
}

void QuarlinSimulator::setResetMidFrame(bool on) {
    m_options.resetMidFrame = on;
}

void QuarlinSimulator::setCloseAfterFrame(bool on) {
    m_options.closeAfterFrame = on;
}

void QuarlinSimulator::setFloodMegabytes(int megabytes) {
    m_options.floodMegabytes = std::max(0, megabytes);
}

void QuarlinSimulator::setPauseMs(int ms) {
    m_options.pauseMs = std::max(0, ms);
}

void QuarlinSimulator::setDelayMs(int ms) {
    m_options.delayMs = std::max(0, ms);
}

void QuarlinSimulator::setJitterMs(int ms) {
    m_options.jitterMs = std::max(0, ms);
}

void QuarlinSimulator::setStampAtAnswer(bool on) {
    m_options.stampAtAnswer = on;
}

void QuarlinSimulator::setDropEvery(int requests) {
    m_options.dropEvery = std::max(0, requests);
}

void QuarlinSimulator::acceptClients() {
    // Several clients may be waiting when the signal comes, so the queue is emptied until it gives
    // null.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // A device answers each request at once; Nagle's wait would hold an answer back until
        // the client acknowledged the one before, and the round trips would measure that.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The session gets a function, not a frame, so a frame is built when it is asked for and
        // carries the time and outputs of that moment. The generated number differs from session
        // to session.
        auto* session = new SimSession(
            socket, m_options, [this] { return makeFrame(); }, m_random.generate(), this);
        m_sessions.push_back(session);
        connect(session, &SimSession::requestReceived, this, [this](const QByteArray& command) {
            // The counters go up before the signal is passed on, so a slot that reads them finds
            // this event included.
            ++m_requests;
            emit requestReceived(command);
        });
        connect(session, &SimSession::outputCommandReceived, this, [this](int value) {
            // The device has eight outputs; higher bits have nowhere to go.
            m_outputs = value & 0xFF;
            // The signal carries the number as sent: "O10300" sets the outputs to 44 but reports
            // 300.
            emit outputCommandReceived(value);
        });
        connect(session, &SimSession::framesWritten, this, [this](int count) {
            m_frames += count;
            emit framesWritten(count);
        });
        connect(session, &SimSession::wellFormedFramesWritten, this,
                [this, clientPort = socket->peerPort()](const QList<QByteArray>& frames) {
                    m_wellFormedFrames += frames.size();
                    emit wellFormedFramesWritten(frames);
                    emit wellFormedFramesWrittenTo(clientPort, int(frames.size()));
                });
        connect(session, &SimSession::finished, this, [this, session] { endSession(session); });
        emit clientConnected();
    }
}

QByteArray QuarlinSimulator::makeFrame() {
    if (m_source) {
        const std::optional<QByteArray> frame = m_source();
        // Source frames come without a line end, so it is added here; an empty array stands for no
        // frame.
        return frame ? *frame + "\r\n" : QByteArray();
    }
    // The clock is read once, so the stamp and both channels describe the same instant.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return quarlinsim::buildFrame(now, quarlinsim::channelA(now), quarlinsim::channelB(now),
                                  m_outputs);
}

void QuarlinSimulator::endSession(SimSession* session) {
    const auto it = std::find(m_sessions.begin(), m_sessions.end(), session);
    // A second call for the same session ends here, so clientDisconnected is emitted once per
    // session.
    if (it == m_sessions.end())
        return;
    m_sessions.erase(it);
    session->disconnect(this);
    // Later, because the session may well be the one calling.
    session->deleteLater();
    emit clientDisconnected();
}
