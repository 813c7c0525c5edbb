#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpSocket;

// The TCP client the window talks to the device through. It gives the window the four
// notifications it is written against (connect, data, close, error with a message) and never
// calls them from inside QTcpSocket's own signals: every notification comes from a queued call
// of ours, so a handler may open a modal box or close the client safely.
class TTCPClient : public QObject {
    Q_OBJECT
public:
    enum class State { Unavailable, Idle, Connecting, Connected };

    // Largest read one data notification is answered with.
    static constexpr qint64 MaxRead = 1024;

    explicit TTCPClient(QObject* owner = nullptr);
    ~TTCPClient() override;

    QString Host() const { return m_host; }
    void setHost(const QString& host) { m_host = host; }
    QString Port() const { return m_port; }
    void setPort(const QString& port) { m_port = port; }

    State state() const { return m_state; }

    // Resolves Host and Port (blocking) and starts a non-blocking IPv4 connect. A port text
    // that is neither a number nor a known service throws; a host that cannot be resolved is
    // reported through OnError before this returns and leaves the client idle.
    void Open();
    // Ends the session without any notification; notifications still queued are dropped.
    void Close();
    // Sends all bytes in order; failures (also: no connection) arrive through OnError.
    void SendText(const QByteArray& text);
    // One read of at most MaxRead bytes; empty when nothing is ready.
    QByteArray ReadText();

    QString PeerName() const;
    QString PeerAddress() const;
    QString PeerPort() const;

    static QString LocalHostName();
    static QString LocalHostAddress();
    static QString Version();
    static QString Description();
    static QString SystemStatus();

    // Short English text for a socket error, as the error notification carries it.
    static QString ErrorText(int socketError);

signals:
    void OnConnect();
    void OnData();
    void OnClose();
    void OnError(int code, const QString& message);

private:
    void attachSocket();
    void releaseSocket();
    void queue(void (TTCPClient::*deliver)());
    void queueError(int code);
    void deliverConnect();
    void deliverData();
    void deliverClose();
    bool isCurrent(quint64 generation) const;

    QString m_host;
    QString m_port;
    State m_state = State::Idle;
    QTcpSocket* m_socket = nullptr;
    // Counts sessions; a queued notification of an earlier session finds it changed and is dropped.
    quint64 m_generation = 0;
    bool m_dataQueued = false;
    bool m_closeQueued = false;
    bool m_socketConnected = false;
};
