#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QHostInfo;
class QTcpSocket;

namespace wavelo::device {
class HostResolver;

// The TCP client the window talks to the device through. It gives the window the four
// notifications it is written against (connect, data, close, error with a message) and never
// calls them from inside QTcpSocket's own signals: every notification comes from a queued call
// of ours, so a handler may open a modal box or close the client safely.
class DeviceSocket : public QObject {
    Q_OBJECT
public:
    enum class State { Unavailable, Idle, Connecting, Connected };

    // Largest read one data notification is answered with.
    static constexpr qint64 MaxRead = 1024;

    // The kernel's watch over the device's socket: an idle link is probed after 10 s, every 5 s,
    // and given up after 3 probes without an answer; data left unacknowledged for 20 s ends the
    // connection too. Without them a link that went half-open would stay "connected" for about
    // 15 minutes.
    static constexpr int KeepAliveIdleS = 10;
    static constexpr int KeepAliveIntervalS = 5;
    static constexpr int KeepAliveProbes = 3;
    static constexpr int UserTimeoutMs = 20000;

    explicit DeviceSocket(QObject* owner = nullptr);
    ~DeviceSocket() override;

    QString host() const { return m_host; }
    void setHost(const QString& host) { m_host = host; }
    QString port() const { return m_port; }
    void setPort(const QString& port) { m_port = port; }

    State state() const { return m_state; }
    // Connecting, with the host name still being looked up.
    bool resolving() const { return m_lookupId >= 0; }

    // Where host names are looked up from the next Open on (not owned); nullptr, the default,
    // is the system's resolver.
    void setResolver(HostResolver* resolver);

    // Starts a connect without blocking: an address (IPv4, or IPv6 with or without brackets) at
    // once, a host name once the resolver has answered (IPv4 addresses first, each tried in
    // turn until one connects). A port text that is no port (nor a known service) throws before
    // anything starts; a host that cannot be resolved is reported through errorOccurred, never
    // during this call. The client is connecting from here on, also while the name is looked up.
    void open();
    // Ends the session without any notification, also a pending lookup; notifications still
    // queued are dropped.
    void close();
    // Sends all bytes in order; failures (also: no connection) arrive through errorOccurred.
    void sendText(const QByteArray& text);
    // Hands what waits behind an earlier write to the system now, as far as it takes it.
    void flush();
    // One read of at most MaxRead bytes; empty when nothing is ready.
    QByteArray readText();

    // The host name the connection was made to, as typed; empty when an address was typed (no
    // reverse lookup: it could hold up the connect as long as a name server keeps silent).
    QString peerName() const;
    QString peerAddress() const;
    QString peerPort() const;

    // Received bytes not yet handed over: read by the socket, queued for a data notification,
    // or still in the kernel. One system call; not for every read.
    bool inputWaiting() const;
    // The connected socket's descriptor, or -1.
    qintptr socketDescriptor() const;

    // The port number a port text stands for; throws for a text that is no port (0 included).
    static quint16 PortNumber(const QString& text);
    // The address a host text spells ("192.168.4.1", "::1", "[::1]"); null for a host name.
    static QHostAddress addressFromText(const QString& text);

    static QString localHostName();
    static QString localHostAddress();
    static QString version();
    static QString description();
    static QString systemStatus();

    // Short English text for a socket error, as the error notification carries it.
    static QString errorText(int socketError);

signals:
    // The host name was looked up; connecting to its addresses now.
    void resolved();
    void connected();
    void dataArrived();
    void closed();
    void errorOccurred(int code, const QString& message);

private:
    void onLookedUp(const QHostInfo& info);
    void connectNext();
    void attachSocket();
    void releaseSocket();
    void queue(void (DeviceSocket::*deliver)());
    void queueError(int code);
    void deliverResolved() { emit resolved(); }
    void deliverConnect();
    void deliverData();
    void deliverClose();
    bool isCurrent(quint64 generation) const;

    QString m_host;
    QString m_port;
    State m_state = State::Idle;
    QPointer<HostResolver> m_resolver;
    HostResolver* m_systemResolver = nullptr;
    // The lookup under way, or -1, and the resolver that has it.
    int m_lookupId = -1;
    QPointer<HostResolver> m_lookingUpWith;
    // Where this session's connect goes: the addresses still to try, and the port.
    QList<QHostAddress> m_addresses;
    quint16 m_portNumber = 0;
    QTcpSocket* m_socket = nullptr;
    // Counts sessions; a queued notification of an earlier session finds it changed and is dropped.
    quint64 m_generation = 0;
    bool m_dataQueued = false;
    bool m_closeQueued = false;
    bool m_socketConnected = false;
};

} // namespace wavelo::device
