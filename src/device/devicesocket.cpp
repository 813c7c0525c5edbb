#include "device/devicesocket.h"

#include "device/hostresolver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QtGlobal>
#include <QTimer>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace wavelo::device {

namespace {

// IPv4 first, as a device on the bench speaks it; then IPv6. Each address once.
QList<QHostAddress> connectOrder(const QList<QHostAddress>& addresses) {
    QList<QHostAddress> ordered;
    for (const auto protocol : {QAbstractSocket::IPv4Protocol, QAbstractSocket::IPv6Protocol}) {
        for (const QHostAddress& a : addresses) {
            if (a.protocol() == protocol && !ordered.contains(a))
                ordered.append(a);
        }
    }
    return ordered;
}

void setOption(int fd, int level, int name, int value) {
    ::setsockopt(fd, level, name, &value, sizeof value);
}

// A link whose other end has gone (cable, power, a device that hangs) is found by the kernel
// within seconds instead of its default two hours of keep-alive and 15 minutes of
// retransmissions.
void watchLink(qintptr descriptor) {
    const int fd = int(descriptor);
    if (fd < 0)
        return;
    setOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    setOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, DeviceSocket::KeepAliveIdleS);
    setOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, DeviceSocket::KeepAliveIntervalS);
    setOption(fd, IPPROTO_TCP, TCP_KEEPCNT, DeviceSocket::KeepAliveProbes);
    setOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, DeviceSocket::UserTimeoutMs);
    // A request goes out at once: Nagle's wait would hold it until the device acknowledged the
    // one before, bunching requests at short intervals and the device's time stamps with them.
    setOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
}

} // namespace

quint16 DeviceSocket::PortNumber(const QString& text) {
    // A port text is a decimal number or a service name the system knows.
    bool ok = false;
    const QString trimmed = text.trimmed();
    const qlonglong number = trimmed.toLongLong(&ok, 10);
    if (ok) {
        if (number < 1 || number > 65535)
            throw std::runtime_error(
                QStringLiteral("'%1' is not a valid port number").arg(text).toStdString());
        return quint16(number);
    }
    const QByteArray name = trimmed.toLatin1();
    if (!name.isEmpty()) {
        if (const servent* s = getservbyname(name.constData(), "tcp"))
            return quint16(ntohs(quint16(s->s_port)));
    }
    throw std::runtime_error(
        QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
}

QHostAddress DeviceSocket::addressFromText(const QString& text) {
    QString bare = text.trimmed();
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    QHostAddress address;
    return address.setAddress(bare) ? address : QHostAddress();
}

DeviceSocket::DeviceSocket(QObject* owner) : QObject(owner) {
}

DeviceSocket::~DeviceSocket() {
    // Destroyed with the window: an open connection ends without any notification.
    close();
}

void DeviceSocket::setResolver(HostResolver* resolver) {
    m_resolver = resolver;
}

void DeviceSocket::open() {
    if (m_state != State::Idle)
        return;
    m_portNumber = PortNumber(m_port);

    ++m_generation;
    m_dataQueued = false;
    m_closeQueued = false;
    m_socketConnected = false;
    m_state = State::Connecting;
    const QHostAddress address = addressFromText(m_host);
    if (!address.isNull()) {
        m_addresses = {address};
        connectNext();
        return;
    }
    m_addresses.clear();
    if (!m_resolver) {
        if (!m_systemResolver)
            m_systemResolver = new SystemResolver(this);
        m_resolver = m_systemResolver;
    }
    const quint64 generation = m_generation;
    m_lookingUpWith = m_resolver;
    // The answer of a lookup that was cancelled, or of an earlier session, finds the
    // generation changed; a client already gone is never called.
    m_lookupId = m_resolver->lookUp(
        m_host, [client = QPointer<DeviceSocket>(this), generation](const QHostInfo& info) {
            if (client && client->isCurrent(generation) && client->m_lookupId >= 0)
                client->onLookedUp(info);
        });
}

void DeviceSocket::onLookedUp(const QHostInfo& info) {
    m_lookupId = -1;
    m_addresses =
        info.error() == QHostInfo::NoError ? connectOrder(info.addresses()) : QList<QHostAddress>();
    if (m_addresses.isEmpty()) {
        queueError(int(QAbstractSocket::HostNotFoundError));
        return;
    }
    // Queued before the connect starts: a loopback connect may be told at once.
    queue(&DeviceSocket::deliverResolved);
    connectNext();
}

// Connects to the next address still to try.
void DeviceSocket::connectNext() {
    const QHostAddress address = m_addresses.takeFirst();
    m_closeQueued = false;
    m_socket = new QTcpSocket(this);
    attachSocket();
    m_socket->connectToHost(address, m_portNumber);
}

void DeviceSocket::attachSocket() {
    QTcpSocket* s = m_socket;
    connect(s, &QTcpSocket::connected, this, [this] {
        m_socketConnected = true;
        watchLink(m_socket->socketDescriptor());
        queue(&DeviceSocket::deliverConnect);
    });
    connect(s, &QTcpSocket::readyRead, this, [this] {
        if (!m_dataQueued) {
            m_dataQueued = true;
            queue(&DeviceSocket::deliverData);
        }
    });
    connect(s, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (m_closeQueued)
            return;
        // A name with several addresses: one that fails before connecting hands over to the next.
        if (!m_socketConnected && !m_addresses.isEmpty()) {
            releaseSocket();
            connectNext();
            return;
        }
        m_closeQueued = true;
        // A peer that closes or resets the connection ends the session, it is no error.
        if (e == QAbstractSocket::RemoteHostClosedError && m_socketConnected)
            queue(&DeviceSocket::deliverClose);
        else
            queueError(int(e));
    });
    connect(s, &QTcpSocket::disconnected, this, [this] {
        if (!m_closeQueued) {
            m_closeQueued = true;
            queue(&DeviceSocket::deliverClose);
        }
    });
}

void DeviceSocket::releaseSocket() {
    QTcpSocket* s = m_socket;
    m_socket = nullptr;
    if (!s)
        return;
    s->disconnect(this);
    // Shut down the sending side gracefully, discard what still arrives, then let it go.
    connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    s->disconnectFromHost();
    if (s->state() == QAbstractSocket::UnconnectedState) {
        s->deleteLater();
    } else {
        QTimer::singleShot(2000, s, [s] {
            s->abort();
            s->deleteLater();
        });
    }
}

void DeviceSocket::close() {
    if (m_state != State::Connecting && m_state != State::Connected)
        return;
    ++m_generation;
    m_state = State::Idle;
    if (m_lookupId >= 0) {
        if (m_lookingUpWith)
            m_lookingUpWith->cancel(m_lookupId);
        m_lookupId = -1;
    }
    m_addresses.clear();
    releaseSocket();
}

bool DeviceSocket::isCurrent(quint64 generation) const {
    return generation == m_generation;
}

void DeviceSocket::queue(void (DeviceSocket::*deliver)()) {
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, deliver] {
            if (isCurrent(generation) && m_state != State::Idle)
                (this->*deliver)();
        },
        Qt::QueuedConnection);
}

void DeviceSocket::queueError(int code) {
    const quint64 generation = m_generation;
    const QString message = errorText(code);
    QMetaObject::invokeMethod(
        this,
        [this, generation, code, message] {
            if (!isCurrent(generation))
                return;
            emit errorOccurred(code, message);
        },
        Qt::QueuedConnection);
}

void DeviceSocket::deliverConnect() {
    // Connected before the handler runs, so a handler that fails midway cannot leave the
    // client stuck in the connecting state.
    m_state = State::Connected;
    emit connected();
}

void DeviceSocket::deliverData() {
    m_dataQueued = false;
    const quint64 generation = m_generation;
    emit dataArrived();
    // One read per notification: if more is waiting, notify again so nothing is left unread.
    if (isCurrent(generation) && m_socket && m_socket->bytesAvailable() > 0 && !m_dataQueued) {
        m_dataQueued = true;
        queue(&DeviceSocket::deliverData);
    }
}

void DeviceSocket::deliverClose() {
    const quint64 generation = m_generation;
    // What the peer sent before it closed is handed over first; a recording keeps its last frames.
    while (isCurrent(generation) && m_socket && m_socket->bytesAvailable() > 0) {
        const qint64 before = m_socket->bytesAvailable();
        m_dataQueued = false;
        emit dataArrived();
        if (m_socket && m_socket->bytesAvailable() >= before)
            break; // the handler did not read; do not spin
    }
    if (!isCurrent(generation))
        return;
    emit closed();
    if (isCurrent(generation))
        close();
}

void DeviceSocket::sendText(const QByteArray& text) {
    if (m_state != State::Connected || !m_socket) {
        queueError(int(QAbstractSocket::OperationError));
        return;
    }
    // A request goes to the kernel at once when nothing waits before it. Through QTcpSocket it
    // would wait for a write notifier to be switched on and off again, two wake-ups of the
    // event loop per request at 1 ms polling; what the kernel does not take goes that way.
    qsizetype sent = 0;
    if (m_socket->bytesToWrite() == 0) {
        const ssize_t n = ::send(int(m_socket->socketDescriptor()), text.constData(),
                                 size_t(text.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        sent = n > 0 ? qsizetype(n) : 0;
    }
    if (sent == text.size())
        return;
    const QByteArray rest = text.mid(sent);
    if (m_socket->write(rest) != rest.size())
        queueError(int(m_socket->error()));
}

void DeviceSocket::flush() {
    if (m_socket && m_socket->bytesToWrite() > 0)
        m_socket->flush();
}

QByteArray DeviceSocket::readText() {
    if (!m_socket)
        return {};
    return m_socket->read(MaxRead);
}

QString DeviceSocket::peerName() const {
    if (!m_socket || !addressFromText(m_host).isNull())
        return {};
    return m_host.trimmed();
}

QString DeviceSocket::peerAddress() const {
    if (!m_socket)
        return {};
    QHostAddress a = m_socket->peerAddress();
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : a.toString();
}

QString DeviceSocket::peerPort() const {
    return m_socket ? QString::number(m_socket->peerPort()) : QString();
}

QString DeviceSocket::localHostName() {
    return QHostInfo::localHostName();
}

bool DeviceSocket::inputWaiting() const {
    if (m_dataQueued)
        return true;
    if (!m_socket)
        return false;
    if (m_socket->bytesAvailable() > 0)
        return true;
    int inKernel = 0;
    const int fd = int(m_socket->socketDescriptor());
    return fd >= 0 && ::ioctl(fd, FIONREAD, &inKernel) == 0 && inKernel > 0;
}

qintptr DeviceSocket::socketDescriptor() const {
    return m_socket ? m_socket->socketDescriptor() : -1;
}

QString DeviceSocket::localHostAddress() {
    // From the network interfaces, not by looking the host's own name up: that asks a name
    // server, which may keep the window from coming up. The first IPv4 address of an interface
    // that is up, else an IPv6 one, else the loopback.
    QHostAddress found[2];
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (!i.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        const bool loopback = i.flags().testFlag(QNetworkInterface::IsLoopBack);
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            const QHostAddress a = e.ip();
            if (a.protocol() != QAbstractSocket::IPv4Protocol &&
                (a.protocol() != QAbstractSocket::IPv6Protocol || a.isLinkLocal()))
                continue;
            QHostAddress& slot = found[loopback ? 1 : 0];
            if (slot.isNull() || (slot.protocol() != QAbstractSocket::IPv4Protocol &&
                                  a.protocol() == QAbstractSocket::IPv4Protocol))
                slot = a;
        }
    }
    const QHostAddress& a = found[0].isNull() ? found[1] : found[0];
    return a.isNull() ? QString() : a.toString();
}

QString DeviceSocket::version() {
    return QStringLiteral("Qt Network %1").arg(QLatin1String(qVersion()));
}

QString DeviceSocket::description() {
    return QStringLiteral("QTcpSocket, IPv4 and IPv6 stream sockets");
}

QString DeviceSocket::systemStatus() {
    return QStringLiteral("Running");
}

QString DeviceSocket::errorText(int socketError) {
    switch (QAbstractSocket::SocketError(socketError)) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("Connection refused");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("Connection reset by peer");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("Host not found");
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("Permission denied");
    case QAbstractSocket::SocketResourceError:
        return QStringLiteral("Too many open sockets");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("Connection timed out");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("Network is unreachable");
    case QAbstractSocket::OperationError:
        return QStringLiteral("Socket is not connected");
    default:
        return QStringLiteral("Socket error %1").arg(socketError);
    }
}

} // namespace wavelo::device
