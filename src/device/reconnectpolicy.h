#pragma once

#include "device/linkstate.h"
#include "device/reconnectschedule.h"

#include <functional>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QTimer;

namespace wavelo::device {
class DeviceSession;

// Whether a lost connection is tried again. The policy drives a device session it is given (not
// owned): the user's connect and close go through it, it hears the session's plain news of every
// end and turns each into what the user is told: the device's close, an error or a silent device
// as they came, or, while "Automatisch verbinden" is on, a pending try on the back-off schedule
// (ReconnectSchedule). What it decided is the link's state (LinkState), told by one signal;
// listeners that tell the user read that, never the session's ends, so the policy has decided
// before any of them runs.
class ReconnectPolicy : public QObject {
    Q_OBJECT
public:
    explicit ReconnectPolicy(DeviceSession* session, QObject* parent = nullptr);
    ~ReconnectPolicy() override;

    DeviceSession& session() const { return *m_session; }

    // The user's connect: a run starts, with the tries since the last loss forgotten. A port text
    // that is no port is thrown, as the session throws it, and starts nothing.
    void open(const QString& host, const QString& port);
    // The user's close: the tries end, then the session closes (closed).
    void close();
    // Ends the tries and the connection without any signal: the program ends.
    void closeQuietly();

    // While on, a connection of the run that the device closes, an error ends or a silent device
    // loses is tried again, told as a countdown (Waiting) instead of the end; only a refused
    // first connect is also told by errorOccurred. Turning it off while no connection stands ends
    // the tries (Idle, TriesStopped).
    void setAutoReconnect(bool on);
    bool autoReconnect() const { return m_autoReconnect; }
    // A lost connection is being tried again: waiting for the next try or in one.
    bool reconnecting() const;
    // Tries since the connection was last lost.
    int reconnectTries() const { return m_schedule.tries(); }

    // Where the link stands. A quiet close makes it Idle without telling: the program ends.
    const LinkState& linkState() const { return m_state; }

signals:
    // An error the user is told: it ended the run, or it is a refused first connect (after the
    // first countdown), or a send failed while a try waits.
    void errorOccurred(const QString& message);
    // The link's state, at every step of the policy's, also one that leaves it as it was (a port
    // refused again, a countdown told each second): after the error that led to it, so the box
    // comes first and the steps of the end follow once it is confirmed.
    void linkStateChanged(const wavelo::device::LinkState& state);

private:
    void setState(LinkState state);
    // Tells the error, then the state it led to, unless a listener of the error changed it.
    void tellThen(const std::function<void()>& tell, LinkState next);
    void onConnecting();
    void onResolved();
    void onPortRefused(const QString& message);
    void onConnected();
    void onClosed();
    void onPeerClosed();
    void onDeviceSilent(int seconds);
    void onError(const QString& message, bool endedConnection);
    // The connection or the attempt ended by `end`: the next try waits on the schedule.
    void scheduleTry(LinkState::End end, const QString& message = {}, int silentSeconds = 0);
    void tellPending();
    void onRetryTimer();
    void tryAgain();
    void stopTries();

    DeviceSession* m_session;
    bool m_autoReconnect = false;
    // From the user's connect until the user's close or an end that is not tried again.
    bool m_run = false;
    // The run has had a connection: a failure from now on opens no box.
    bool m_runConnected = false;
    QElapsedTimer m_clock;
    ReconnectSchedule m_schedule;
    QTimer* m_retryTimer;
    LinkState m_state;
    quint64 m_stateChanges = 0;
    // What ended the connection or attempt that the pending try follows.
    LinkState m_lost;
};

} // namespace wavelo::device
