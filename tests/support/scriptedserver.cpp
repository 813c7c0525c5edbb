/*
 * Socket signals fill received while the test waits in waitUntil, which runs the event loop
 * between checks; send and closeClient use the client directly, so waitForClient comes first.
 */
#include "scriptedserver.h"

#include <QDeadlineTimer>
#include <QTest>

ScriptedServer::ScriptedServer() {
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        m_client = m_server.nextPendingConnection();
        connect(m_client, &QTcpSocket::readyRead, this, [this] {
            received += m_client->readAll();
            emit bytesReceived();
        });
    });
}

namespace {
// Tests the condition before the deadline, so one that already holds succeeds even with ms 0.
template <typename Pred> bool waitUntil(Pred done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}
} // namespace

bool ScriptedServer::waitForClient(int ms) {
    return waitUntil([this] { return !m_client.isNull(); }, ms);
}

bool ScriptedServer::waitForBytes(qsizetype n, int ms) {
    return waitUntil([this, n] { return received.size() >= n; }, ms);
}

void ScriptedServer::send(const QByteArray& bytes) {
    m_client->write(bytes);
    m_client->flush();
}

void ScriptedServer::closeClient() {
    m_client->disconnectFromHost();
}

quint16 unusedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Port 0 let the system choose; the number is read before close(), after which serverPort()
    // gives 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
