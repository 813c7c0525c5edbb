#pragma once

#include "device/devicesocket.h"
#include "device/frame.h"
#include "device/framestream.h"
#include "device/linkhealth.h"
#include "device/logfile.h"

#include <functional>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QTimer;

namespace wavelo::device {
class HostResolver;
class PollTimer;

// One conversation with the device, apart from any window: the socket client, the frame
// stream, the raw log, the polling timer and the output state. Callers connect, close, send
// and set the interval and the outputs; the signals say what happened. Every end of a
// connection is told plainly; whether it is tried again is ReconnectPolicy's to decide. The
// frame stream is fed through receive(), which the socket path calls for every read, so
// another source of bytes (a replay) gives the same signals.
class DeviceSession : public QObject {
    Q_OBJECT
public:
    using State = DeviceSocket::State;
    // Runs the handling of one client notification. The window passes its error guard, so
    // what a listener raises while a read is handled ends that read and is shown, as the
    // listener's own handler would show it.
    using Guard = std::function<void(const std::function<void()>&)>;

    explicit DeviceSession(const QString& logPath, QObject* parent = nullptr);
    ~DeviceSession() override;

    void setGuard(Guard guard) { m_guard = std::move(guard); }
    // Runs work inside the guard, as the session's own notifications run.
    void runGuarded(const std::function<void()>& work);
    // Where host names are looked up (not owned); nullptr is the system's resolver.
    void setResolver(HostResolver* resolver) { m_client->setResolver(resolver); }

    State state() const { return m_client->state(); }
    // Connecting, with the host name still being looked up.
    bool resolving() const { return m_client->resolving(); }
    QString peerName() const { return m_client->peerName(); }
    QString peerAddress() const { return m_client->peerAddress(); }
    QString peerPort() const { return m_client->peerPort(); }
    // The connected socket's descriptor, or -1.
    qintptr socketDescriptor() const { return m_client->socketDescriptor(); }

    // Starts a connection, told by connecting once the attempt is under way (a host name is
    // looked up meanwhile, without blocking). A port text that is no port is
    // told by portRefused and then thrown, before anything starts; a host that cannot be
    // resolved is reported through errorOccurred later, as a refused connect is.
    void open(const QString& host, const QString& port);
    // Opens again to the host and port of the last open(), without telling an attempt: a try
    // after a loss is no new connect of the user's. The outcome comes as open()'s does.
    void openAgain();
    // The host and port of the last open().
    QString host() const { return m_client->host(); }
    QString port() const { return m_client->port(); }
    // Ends the connection (if any) and forgets a partly received frame; then closed.
    void close();
    // Ends the connection without any signal: the program ends, or the caller tells the end.
    void closeQuietly();
    // Sends the text with the line ending; failures, also "not connected", come as errorOccurred.
    void send(const QByteArray& text);
    void setLineEnding(bool cr, bool lf);

    // Every tick of the polling timer sends the poll command while polling is on and the
    // session is connected. An interval of 0 stops the timer.
    void setInterval(int ms);
    int interval() const;
    void setPolling(bool on);
    void setPollCommand(const QByteArray& command) { m_pollCommand = command; }
    PollTimer* pollTimer() const { return m_timer; }

    // Sends the output command for the eight outputs, also when the value is unchanged.
    void setOutputs(int value);
    int outputs() const { return m_outputs; }
    // Sends the output command and hands what the socket still holds to the system at once;
    // returns the session clock's reading once it left (an alarm's reaction ends there).
    qint64 setOutputsNow(int value);

    // The session's monotonic clock (ns), and its reading when the read being handled came.
    qint64 clockNs() const { return nowNs(); }
    qint64 readNs() const { return m_readNs; }
    // An alarm's command left `ns` after its sample came: for the link health's reactions.
    void reactionMeasured(qint64 ns) { m_health.reactionMeasured(ns); }
    // Whether the frames being handled come from a replay, not the link.
    bool replaying() const { return m_replaying; }

    // The raw log: every received byte and the session's events, while logging is on.
    void setLogging(bool on) { m_logging = on; }
    bool logging() const { return m_logging; }
    const QString& logPath() const { return m_log.path(); }
    void eraseLog() { m_log.erase(); }
    // Writes an event line of the window's (a CR LF is added) while logging is on.
    void logEvent(const QString& line) { log(line.toUtf8() + "\r\n"); }

    // Takes received bytes as one read delivered them: logged, announced raw, then searched
    // for frames, each decoded in order.
    void receive(QByteArray bytes);
    // Takes bytes from a replay: announced raw, searched for frames and decoded as a read is,
    // inside the guard, but not logged (the log may be the very file being played).
    void replay(QByteArray bytes);
    // Pieces taken together, in one turn of the guard, each announced and searched as a read of
    // its own: the console echoes each as it would have come.
    void replay(QList<QByteArray> pieces);
    // Forgets a partly received frame, so a replay starts afresh.
    void restartFrames() { m_frames.clear(); }

    // While polling, a connection that brings no byte for this long is lost: 2 s, or 20 polling
    // intervals if that is longer.
    qint64 silenceLimitMs() const;

    // How well the link keeps up: requests, answers, round trips, gaps, since the last connect.
    LinkHealthFigures health();

    // Frames found and handed to decoding since start, and those that failed decoding.
    quint64 framesProcessed() const { return m_framesProcessed; }
    quint64 badFrames() const { return m_badFrames; }

signals:
    void connecting();
    // The host name was looked up; the connect to its addresses is under way.
    void resolved();
    void connected();
    // Ended by close(); the device's own close is peerClosed.
    void closed();
    // The device closed the connection: ended and logged when this is told.
    void peerClosed();
    // No byte came for `seconds` s while polling: the connection is ended and logged.
    void deviceSilent(int seconds);
    // open() was given a port text that is no port; nothing was started.
    void portRefused(const QString& message);
    // The message is the socket's own short text. With `ended`, the error ended the connection
    // or the attempt, which is over and logged when this is told; without, a send failed while
    // nothing stood (also "not connected") and nothing ended: whoever tells it decides whether
    // it belongs in the log.
    void errorOccurred(const QString& message, bool ended);
    // A read as it came, before framing.
    void received(const QByteArray& bytes);
    void sampleDecoded(const DeviceSample& sample, const QByteArray& frame);
    void decodeFailed(const QString& message, const QByteArray& frame);
    // The start of a frame that the next frame's start cut short; the stream passed over it.
    void frameCutShort(const QByteArray& bytes);
    // The output command as sent, line ending included.
    void outputsSent(const QByteArray& command);
    // Logging went off because the log could not be opened or written.
    void logFailed(const QString& message);
    // After each tick of the polling timer.
    void polled();

private:
    void guarded(void (DeviceSession::*handler)());
    void onConnect();
    void onData();
    void onClose();
    void onError(const QString& message);
    void onTick();
    void processFrame(const QByteArray& frame);
    void takeFrames(QByteArray bytes);
    // Returns the clock's reading once the command left (and, with `flush`, was handed on).
    qint64 sendOutputs(bool flush = false);
    void log(const QByteArray& bytes);
    QByteArray withLineEnding(const QByteArray& text) const;
    void reset();
    qint64 nowNs() const { return m_clock.nsecsElapsed(); }
    // Starts or stops the watch for a silent device, as polling and the connection stand; a
    // start begins the silence anew.
    void watchSilence();
    void onSilenceCheck();

    Guard m_guard;
    DeviceSocket* m_client;
    PollTimer* m_timer;
    LogFile m_log;
    // Frames may be split over reads or joined in one; the stream finds them across reads.
    FrameStream m_frames;
    bool m_cr = false;
    bool m_lf = true;
    bool m_polling = false;
    QByteArray m_pollCommand;
    bool m_logging = false;
    int m_outputs = 0;
    // The first frame after a connect, close or error brings the device's outputs in line.
    bool m_outputsInLine = false;
    quint64 m_framesProcessed = 0;
    quint64 m_badFrames = 0;

    QElapsedTimer m_clock;
    LinkHealth m_health;
    // When the read being handled came: one clock reading for all its frames.
    qint64 m_readNs = 0;
    // The frames being handled come from replay(), not from the link.
    bool m_replaying = false;
    // The last received byte, or the start of the watch if later. A read only stores its time;
    // a coarse timer compares, so watching costs nothing per frame.
    qint64 m_heardNs = 0;
    QTimer* m_silenceCheck;
};

} // namespace wavelo::device
