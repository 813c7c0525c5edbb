#pragma once

// Debian's mosquitto and influxd for the suites, each started on a free loopback port with a
// configuration and data folder of its own, and a subscriber that keeps what it receives.
#include <mutex>
#include <optional>
#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

struct mosquitto;

// A port nobody listens on now (the kernel's choice for a socket bound to port 0).
int freeLoopbackPort();

// A program run by a suite, ended by its own id when the suite is done.
class ServerProcess {
public:
    ~ServerProcess();
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    // SIGTERM, then waits for the end.
    void stop();
    // SIGSTOP and SIGCONT: a server that is there but does nothing.
    void freeze();
    void thaw();
    QString output() { return QString::fromLocal8Bit(m_process.readAll()); }

protected:
    // Starts the program and waits until `port` on 127.0.0.1 takes connections.
    bool run(const QString& program, const QStringList& arguments, int port);

private:
    QProcess m_process;
};

class MosquittoBroker : public ServerProcess {
public:
    // A plain listener on port(); with tls(), also a TLS listener on tlsPort() with a server
    // certificate for "localhost" signed by caFile(). A password file, when given, holds the one
    // user and applies to both listeners.
    explicit MosquittoBroker(QString dir) : m_dir(std::move(dir)) {}
    void requirePassword(const QString& user, const QString& password);
    // Makes a CA and a server certificate with openssl; false when that failed.
    bool withTls();
    // A second CA that signed nothing of this broker's.
    QString otherCaFile() const { return m_dir + QStringLiteral("/other-ca.crt"); }
    QString caFile() const { return m_dir + QStringLiteral("/ca.crt"); }

    // Again on the same ports after a stop.
    bool start();
    int port() const { return m_port; }
    int tlsPort() const { return m_tlsPort; }

private:
    bool startOnce();
    QString m_dir;
    int m_port = 0;
    int m_tlsPort = 0;
    QString m_passwordFile;
};

class InfluxServer : public ServerProcess {
public:
    explicit InfluxServer(QString dir) : m_dir(std::move(dir)) {}
    // Again on the same port and data after a stop.
    bool start();
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // Runs an InfluxQL statement; the "values" of its first series (empty when there is none),
    // or nothing when the request failed. Times come as integers in ns.
    std::optional<QJsonArray> query(const QString& database, const QString& statement,
                                    QStringList* columns = nullptr);

private:
    bool startOnce();
    QString m_dir;
    int m_port = 0;
};

// Subscribes with QoS 1 on a connection of its own (libmosquitto's thread) and keeps every
// message. Connects again after a broker restart.
class MqttSubscriber {
public:
    struct Message {
        QByteArray topic;
        QByteArray payload;
        bool retained = false;
    };
    MqttSubscriber(int port, QList<QByteArray> topics);
    ~MqttSubscriber();
    // Waits until the broker confirmed the subscriptions.
    bool waitSubscribed();
    QList<Message> messages() const;
    // Every line of every message on a topic ending in `leaf`, in arrival order.
    QList<QByteArray> lines(const QByteArray& leaf) const;

private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onSubscribe(mosquitto*, void* self, int, int, const int*);
    static void onMessage(mosquitto*, void* self, const struct mosquitto_message* message);

    mosquitto* m_client = nullptr;
    QList<QByteArray> m_topics;
    mutable std::mutex m_mutex;
    QList<Message> m_messages;
    int m_subscribed = 0;
};
