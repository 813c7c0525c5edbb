#include "device/reconnectpolicy.h"

#include "device/devicesession.h"

#include <algorithm>
#include <QTimer>

namespace wavelo::device {

ReconnectPolicy::ReconnectPolicy(DeviceSession* session, QObject* parent)
    : QObject(parent), m_session(session), m_schedule([this] { return m_clock.elapsed(); }),
      m_retryTimer(new QTimer(this)) {
    m_clock.start();
    m_retryTimer->setSingleShot(true);
    // A coarse timer may wake 5 % early and tell the same second twice.
    m_retryTimer->setTimerType(Qt::PreciseTimer);
    // A try runs inside the session's guard, as its notifications do.
    connect(m_retryTimer, &QTimer::timeout, this,
            [this] { m_session->runGuarded([this] { onRetryTimer(); }); });
    connect(session, &DeviceSession::connecting, this, &ReconnectPolicy::onConnecting);
    connect(session, &DeviceSession::resolved, this, &ReconnectPolicy::onResolved);
    connect(session, &DeviceSession::portRefused, this, &ReconnectPolicy::onPortRefused);
    connect(session, &DeviceSession::connected, this, &ReconnectPolicy::onConnected);
    connect(session, &DeviceSession::closed, this, &ReconnectPolicy::onClosed);
    connect(session, &DeviceSession::peerClosed, this, &ReconnectPolicy::onPeerClosed);
    connect(session, &DeviceSession::deviceSilent, this, &ReconnectPolicy::onDeviceSilent);
    connect(session, &DeviceSession::errorOccurred, this, &ReconnectPolicy::onError);
}

ReconnectPolicy::~ReconnectPolicy() = default;

void ReconnectPolicy::open(const QString& host, const QString& port) {
    stopTries();
    m_schedule.succeeded();
    m_run = true;
    m_runConnected = false;
    try {
        m_session->open(host, port);
    } catch (...) {
        m_run = false;
        throw;
    }
}

void ReconnectPolicy::close() {
    stopTries();
    m_run = false;
    m_session->close();
}

void ReconnectPolicy::closeQuietly() {
    stopTries();
    m_run = false;
    m_session->closeQuietly();
    m_state = LinkState();
}

void ReconnectPolicy::stopTries() {
    m_schedule.stop();
    m_retryTimer->stop();
}

void ReconnectPolicy::setAutoReconnect(bool on) {
    m_autoReconnect = on;
    // Waiting for a try or in one: the tries end here. The user's own connect goes on.
    const bool inTries =
        m_schedule.waiting() ||
        (m_session->state() == DeviceSession::State::Connecting && m_schedule.tries() > 0);
    if (on || !m_run || !inTries)
        return;
    stopTries();
    m_run = false;
    m_session->closeQuietly();
    setState(LinkState(LinkState::Phase::Idle, LinkState::End::TriesStopped));
}

bool ReconnectPolicy::reconnecting() const {
    return m_run && m_autoReconnect && m_session->state() != DeviceSession::State::Connected;
}

// Told at every step, also one that leaves the state as it was: a port refused again is news.
void ReconnectPolicy::setState(LinkState state) {
    m_state = std::move(state);
    ++m_stateChanges;
    emit linkStateChanged(m_state);
}

// The error goes first; a listener of it that connected or closed meanwhile has made a newer
// state, which stays.
void ReconnectPolicy::tellThen(const std::function<void()>& tell, LinkState next) {
    const quint64 changes = m_stateChanges;
    tell();
    if (m_stateChanges == changes)
        setState(std::move(next));
}

// The user's connect, or a connect of the session's own caller: a try is told by tryAgain.
void ReconnectPolicy::onConnecting() {
    setState(LinkState(m_session->resolving() ? LinkState::Phase::Resolving
                                              : LinkState::Phase::Connecting));
}

void ReconnectPolicy::onResolved() {
    if (m_state.phase != LinkState::Phase::Resolving)
        return;
    LinkState next = m_state;
    next.phase = LinkState::Phase::Connecting;
    setState(std::move(next));
}

void ReconnectPolicy::onPortRefused(const QString& message) {
    setState(LinkState(LinkState::Phase::Refused, LinkState::End::PortRefused, message));
}

void ReconnectPolicy::onConnected() {
    m_runConnected = true;
    m_schedule.succeeded();
    setState(LinkState(LinkState::Phase::Connected));
}

// Whoever closed the session, the run is over: no try may reopen it.
void ReconnectPolicy::onClosed() {
    stopTries();
    m_run = false;
    setState(LinkState(LinkState::Phase::Idle, LinkState::End::Closed));
}

void ReconnectPolicy::onPeerClosed() {
    if (m_run && m_autoReconnect) {
        scheduleTry(LinkState::End::PeerClosed);
        return;
    }
    m_run = false;
    setState(LinkState(LinkState::Phase::Idle, LinkState::End::PeerClosed));
}

void ReconnectPolicy::onDeviceSilent(int seconds) {
    if (m_run && m_autoReconnect) {
        scheduleTry(LinkState::End::Silent, {}, seconds);
        return;
    }
    m_run = false;
    LinkState silent(LinkState::Phase::Silent, LinkState::End::Silent);
    silent.silentSeconds = seconds;
    setState(std::move(silent));
}

void ReconnectPolicy::onError(const QString& message, bool ended) {
    if (m_run && m_autoReconnect) {
        // While waiting for a try, only a send can fail ("not connected"): told, kept out of the
        // log, and the wait goes on.
        if (m_schedule.waiting()) {
            emit errorOccurred(message);
            return;
        }
        if (!ended)
            m_session->logEvent(message);
        scheduleTry(LinkState::End::Error, message);
        // A refused first connect is told once; later failures only in the status.
        if (!m_runConnected && m_schedule.tries() == 0)
            emit errorOccurred(message);
        return;
    }
    m_run = false;
    tellThen([&] { emit errorOccurred(message); },
             LinkState(LinkState::Phase::Refused, LinkState::End::Error, message));
    // A failed send ends the user's session here: logged as the errors that end a connection.
    if (!ended)
        m_session->logEvent(message);
}

void ReconnectPolicy::scheduleTry(LinkState::End end, const QString& message, int silentSeconds) {
    // A silence lost the connection; the tries that follow keep that reason.
    const int lostToSilence = end == LinkState::End::Silent ? silentSeconds : m_state.silentSeconds;
    m_lost = LinkState(LinkState::Phase::Waiting, end, message);
    m_lost.silentSeconds = lostToSilence;
    const qint64 delayMs = m_schedule.lost();
    m_session->logEvent(QStringLiteral("Verbindung verloren, neuer Versuch %1 in %2 s.")
                            .arg(m_schedule.tries() + 1)
                            .arg(delayMs / 1000));
    tellPending();
}

// Tells the whole seconds left and wakes again when the next one begins, or when the try is due.
void ReconnectPolicy::tellPending() {
    const qint64 leftMs = m_schedule.msUntilTry();
    const int seconds = int((leftMs + 999) / 1000);
    LinkState next = m_lost;
    next.phase = LinkState::Phase::Waiting;
    next.tryNumber = m_schedule.tries() + 1;
    next.seconds = seconds;
    setState(std::move(next));
    // A listener may have closed or switched the tries off.
    if (m_schedule.waiting())
        m_retryTimer->start(int(leftMs - qint64(std::max(0, seconds - 1)) * 1000));
}

void ReconnectPolicy::onRetryTimer() {
    if (!m_schedule.waiting())
        return;
    if (m_schedule.tryDue())
        tryAgain();
    else
        tellPending();
}

void ReconnectPolicy::tryAgain() {
    m_schedule.tryStarted();
    m_session->logEvent(QStringLiteral("Neuer Versuch %1: %2:%3")
                            .arg(m_schedule.tries())
                            .arg(m_session->host(), m_session->port()));
    // A failure, even one found while resolving, comes as an error and schedules the next.
    m_session->openAgain();
    LinkState trying(m_session->resolving() ? LinkState::Phase::Resolving
                                            : LinkState::Phase::Connecting);
    trying.tryNumber = m_schedule.tries();
    trying.silentSeconds = m_lost.silentSeconds;
    setState(std::move(trying));
}

} // namespace wavelo::device
