#pragma once

#include "testwaits.h"

#include <QByteArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A loopback server a test drives by hand: it takes one client, records what the client sends
// and sends what the test tells it to.
class ScriptedServer : public QObject {
    Q_OBJECT
public:
    ScriptedServer();

    quint16 port() const { return m_server.serverPort(); }
    QTcpSocket* client() const { return m_client; }
    QByteArray received;

    bool waitForClient(int ms = testwaits::BoundMs);
    // Waits until at least n bytes have arrived from the client.
    bool waitForBytes(qsizetype n, int ms = testwaits::BoundMs);
    void send(const QByteArray& bytes);
    void closeClient();

signals:
    void bytesReceived();

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
};

// A loopback port with nothing listening on it.
quint16 unusedPort();
