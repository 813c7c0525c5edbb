#include "link/socketclient.h"

#include <netdb.h>
#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>
#include <QtGlobal>
#include <QTimer>
#include <stdexcept>
#include <sys/socket.h>

namespace {

// A port text is a decimal number or a service name the system knows.
quint16 resolvePort(const QString& text) {
    bool ok = false;
    const uint number = text.trimmed().toUInt(&ok, 10);
    if (ok) {
        if (number > 65535)
            throw std::runtime_error(
                QStringLiteral("'%1' is not a valid port number").arg(text).toStdString());
        return quint16(number);
    }
    const QByteArray name = text.trimmed().toLatin1();
    if (!name.isEmpty()) {
        if (const servent* s = getservbyname(name.constData(), "tcp"))
            return quint16(ntohs(quint16(s->s_port)));
    }
    throw std::runtime_error(
        QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
}

QHostAddress firstIPv4(const QList<QHostAddress>& addresses) {
    for (const QHostAddress& a : addresses) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a;
    }
    return {};
}

} // namespace

TTCPClient::TTCPClient(QObject* owner) : QObject(owner) {
}

TTCPClient::~TTCPClient() {
    // Destroyed with the window: an open connection ends without any notification.
    if (m_state != State::Idle) {
        ++m_generation;
        m_state = State::Idle;
        releaseSocket();
    }
}

void TTCPClient::Open() {
    if (m_state != State::Idle)
        return;
    const quint16 port = resolvePort(m_port);

    QHostAddress address;
    if (!address.setAddress(m_host) || address.protocol() != QAbstractSocket::IPv4Protocol) {
        const QHostInfo info = QHostInfo::fromName(m_host);
        address = info.error() == QHostInfo::NoError ? firstIPv4(info.addresses()) : QHostAddress();
    }
    if (address.isNull()) {
        // Reported during the call, as a resolver failure is: the caller then finds us idle.
        emit OnError(int(QAbstractSocket::HostNotFoundError),
                     ErrorText(QAbstractSocket::HostNotFoundError));
        return;
    }

    ++m_generation;
    m_dataQueued = false;
    m_closeQueued = false;
    m_socketConnected = false;
    m_socket = new QTcpSocket(this);
    attachSocket();
    m_state = State::Connecting;
    m_socket->connectToHost(address, port);
}

void TTCPClient::attachSocket() {
    QTcpSocket* s = m_socket;
    connect(s, &QTcpSocket::connected, this, [this] {
        m_socketConnected = true;
        queue(&TTCPClient::deliverConnect);
    });
    connect(s, &QTcpSocket::readyRead, this, [this] {
        if (!m_dataQueued) {
            m_dataQueued = true;
            queue(&TTCPClient::deliverData);
        }
    });
    connect(s, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (m_closeQueued)
            return;
        m_closeQueued = true;
        // A peer that closes or resets the connection ends the session, it is no error.
        if (e == QAbstractSocket::RemoteHostClosedError && m_socketConnected)
            queue(&TTCPClient::deliverClose);
        else
            queueError(int(e));
    });
    connect(s, &QTcpSocket::disconnected, this, [this] {
        if (!m_closeQueued) {
            m_closeQueued = true;
            queue(&TTCPClient::deliverClose);
        }
    });
}

void TTCPClient::releaseSocket() {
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

void TTCPClient::Close() {
    if (m_state != State::Connecting && m_state != State::Connected)
        return;
    ++m_generation;
    m_state = State::Idle;
    releaseSocket();
}

bool TTCPClient::isCurrent(quint64 generation) const {
    return generation == m_generation;
}

void TTCPClient::queue(void (TTCPClient::*deliver)()) {
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, deliver] {
            if (isCurrent(generation) && m_state != State::Idle)
                (this->*deliver)();
        },
        Qt::QueuedConnection);
}

void TTCPClient::queueError(int code) {
    const quint64 generation = m_generation;
    const QString message = ErrorText(code);
    QMetaObject::invokeMethod(
        this,
        [this, generation, code, message] {
            if (!isCurrent(generation))
                return;
            emit OnError(code, message);
        },
        Qt::QueuedConnection);
}

void TTCPClient::deliverConnect() {
    // Connected before the handler runs, so a handler that fails midway cannot leave the
    // client stuck in the connecting state.
    m_state = State::Connected;
    emit OnConnect();
}

void TTCPClient::deliverData() {
    m_dataQueued = false;
    const quint64 generation = m_generation;
    emit OnData();
    // One read per notification: if more is waiting, notify again so nothing is left unread.
    if (isCurrent(generation) && m_socket && m_socket->bytesAvailable() > 0 && !m_dataQueued) {
        m_dataQueued = true;
        queue(&TTCPClient::deliverData);
    }
}

void TTCPClient::deliverClose() {
    const quint64 generation = m_generation;
    // What the peer sent before it closed is handed over first; a recording keeps its last frames.
    while (isCurrent(generation) && m_socket && m_socket->bytesAvailable() > 0) {
        const qint64 before = m_socket->bytesAvailable();
        m_dataQueued = false;
        emit OnData();
        if (m_socket && m_socket->bytesAvailable() >= before)
            break; // the handler did not read; do not spin
    }
    if (!isCurrent(generation))
        return;
    emit OnClose();
    if (isCurrent(generation))
        Close();
}

void TTCPClient::SendText(const QByteArray& text) {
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

QByteArray TTCPClient::ReadText() {
    if (!m_socket)
        return {};
    return m_socket->read(MaxRead);
}

QString TTCPClient::PeerName() const {
    if (!m_socket)
        return {};
    const QString address = PeerAddress();
    const QHostInfo info = QHostInfo::fromName(address);
    if (info.error() != QHostInfo::NoError || info.hostName() == address)
        return {};
    return info.hostName();
}

QString TTCPClient::PeerAddress() const {
    if (!m_socket)
        return {};
    QHostAddress a = m_socket->peerAddress();
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : a.toString();
}

QString TTCPClient::PeerPort() const {
    return m_socket ? QString::number(m_socket->peerPort()) : QString();
}

QString TTCPClient::LocalHostName() {
    return QHostInfo::localHostName();
}

QString TTCPClient::LocalHostAddress() {
    const QHostInfo info = QHostInfo::fromName(LocalHostName());
    const QHostAddress a = firstIPv4(info.addresses());
    return a.isNull() ? QString() : a.toString();
}

QString TTCPClient::Version() {
    return QStringLiteral("Qt Network %1").arg(QLatin1String(qVersion()));
}

QString TTCPClient::Description() {
    return QStringLiteral("QTcpSocket, IPv4 stream sockets");
}

QString TTCPClient::SystemStatus() {
    return QStringLiteral("Running");
}

QString TTCPClient::ErrorText(int socketError) {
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
