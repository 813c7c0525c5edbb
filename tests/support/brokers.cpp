#include "brokers.h"

#include "testwaits.h"

#include <csignal>
#include <mosquitto.h>
#include <pwd.h>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <unistd.h>

// Port 0 makes the system choose an unused port. The listener closes on return, which leaves the
// port free for the server that is to bind it.
int freeLoopbackPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

namespace {

// Truncating lets a later start() replace the old configuration. True means that the whole text
// was taken.
bool writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// True only if the tool started, ended in time, did not crash and returned 0. Its error output
// goes to the test's own, where a failed call can be read.
bool runTool(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(program, arguments);
    return tool.waitForFinished(testwaits::BoundMs) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

bool accepts(int port) {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, quint16(port));
    return probe.waitForConnected(1000);
}

} // namespace

ServerProcess::~ServerProcess() {
    // Unlike stop(), this gives the server no chance to shut down in order. Waiting afterwards
    // makes sure that the child is gone before its QProcess is.
    if (running()) {
        thaw();
        m_process.kill();
        m_process.waitForFinished(testwaits::BoundMs);
    }
}

bool ServerProcess::run(const QString& program, const QStringList& arguments, int port) {
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(testwaits::BoundMs))
        return false;
    if (QTest::qWaitFor([&] { return !running() || accepts(port); }, testwaits::BoundMs) &&
        running())
        return true;
    qWarning("%s did not start on port %d: %s", qPrintable(program), port,
             m_process.readAll().constData());
    return false;
}

void ServerProcess::stop() {
    if (!running())
        return;
    // A stopped process does not act on the terminate signal until it is continued, so without
    // this the wait would run out.
    thaw();
    m_process.terminate();
    m_process.waitForFinished(testwaits::BoundMs);
}

// The process keeps its sockets open but answers nothing, so clients meet silence rather than a
// closed connection. Call it only while the process runs.
void ServerProcess::freeze() {
    ::kill(pid_t(pid()), SIGSTOP);
}

// Continuing a process that is not stopped changes nothing, so stop() need not know whether it was
// frozen.
void ServerProcess::thaw() {
    ::kill(pid_t(pid()), SIGCONT);
}

// The -c option creates the file anew, so only the user of the last call remains. A set
// m_passwordFile is what makes start() turn anonymous clients away.
void MosquittoBroker::requirePassword(const QString& user, const QString& password) {
    m_passwordFile = m_dir + QStringLiteral("/passwords");
    runTool(QStringLiteral("mosquitto_passwd"),
            {QStringLiteral("-c"), QStringLiteral("-b"), m_passwordFile, user, password});
}

// Creates two authorities but signs the server certificate with "ca" alone, so a client that
// trusts only "other-ca" must refuse the server.
bool MosquittoBroker::withTls() {
    const QString d = m_dir + u'/';
    // Elliptic curve keys are quick to generate, and -nodes leaves them without a passphrase,
    // which the broker could not be asked for.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"),
                         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                         QStringLiteral("-nodes")};
    const auto ca = [&](const QString& name, const QString& subject) {
        return runTool(QStringLiteral("openssl"),
                       QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                           QStringList{QStringLiteral("-keyout"), d + name + ".key",
                                       QStringLiteral("-out"), d + name + ".crt",
                                       QStringLiteral("-days"), QStringLiteral("2"),
                                       QStringLiteral("-subj"), subject});
    };
    // A port other than 0 is the sign for start() to add the TLS listener.
    m_tlsPort = freeLoopbackPort();
    return ca(QStringLiteral("ca"), QStringLiteral("/CN=Wavelo test CA")) &&
           ca(QStringLiteral("other-ca"), QStringLiteral("/CN=Somebody else's CA")) &&
           runTool(QStringLiteral("openssl"),
                   QStringList{QStringLiteral("req")} + ec +
                       QStringList{QStringLiteral("-keyout"), d + "server.key",
                                   QStringLiteral("-out"), d + "server.csr",
                                   QStringLiteral("-subj"), QStringLiteral("/CN=localhost")}) &&
           writeFile(d + "server.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\n") &&
           runTool(QStringLiteral("openssl"),
                   {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    d + "server.csr", QStringLiteral("-CA"), d + "ca.crt", QStringLiteral("-CAkey"),
                    d + "ca.key", QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                    d + "server.crt", QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-extfile"), d + "server.ext"});
}

bool MosquittoBroker::start() {
    // A port found free can be taken by a test running beside before the broker binds it:
    // a first start that ends at once tries again on other ports.
    const bool firstStart = m_port == 0;
    for (int attempt = 0; firstStart && attempt < 4; ++attempt) {
        m_port = freeLoopbackPort();
        if (startOnce())
            return true;
        // Running but not answering is no taken port.
        if (running())
            return false;
    }
    return startOnce();
}

bool MosquittoBroker::startOnce() {
    // Run as root, mosquitto would become the user "mosquitto", who cannot read our folder.
    QByteArray config = "user " + QByteArray(::getpwuid(::getuid())->pw_name) + "\n" +
                        "persistence false\nper_listener_settings false\n" + "listener " +
                        QByteArray::number(m_port) + " 127.0.0.1\n";
    if (m_tlsPort != 0)
        config += "listener " + QByteArray::number(m_tlsPort) + " 127.0.0.1\n" + "cafile " +
                  QFile::encodeName(caFile()) + "\ncertfile " + QFile::encodeName(m_dir) +
                  "/server.crt\nkeyfile " + QFile::encodeName(m_dir) + "/server.key\n";
    if (m_passwordFile.isEmpty())
        config += "allow_anonymous true\n";
    else
        config +=
            "allow_anonymous false\npassword_file " + QFile::encodeName(m_passwordFile) + "\n";
    const QString path = m_dir + QStringLiteral("/mosquitto.conf");
    return writeFile(path, config) &&
           run(QStringLiteral("mosquitto"), {QStringLiteral("-c"), path}, m_port);
}

bool InfluxServer::start() {
    const bool firstStart = m_port == 0;
    for (int attempt = 0; firstStart && attempt < 4; ++attempt) {
        m_port = freeLoopbackPort();
        if (startOnce())
            return true;
        // Running but not answering is no taken port.
        if (running())
            return false;
    }
    return startOnce();
}

bool InfluxServer::startOnce() {
    const QByteArray d = QFile::encodeName(m_dir);
    const QByteArray config = "reporting-disabled = true\n"
                              "bind-address = \"127.0.0.1:" +
                              QByteArray::number(freeLoopbackPort()) +
                              "\"\n"
                              "[meta]\n  dir = \"" +
                              d +
                              "/meta\"\n"
                              "[data]\n  dir = \"" +
                              d + "/data\"\n  wal-dir = \"" + d +
                              "/wal\"\n"
                              "  query-log-enabled = false\n"
                              "[http]\n  bind-address = \"127.0.0.1:" +
                              QByteArray::number(m_port) +
                              "\"\n"
                              "  log-enabled = false\n"
                              "[monitor]\n  store-enabled = false\n"
                              "[continuous_queries]\n  enabled = false\n"
                              "[subscriber]\n  enabled = false\n"
                              "[logging]\n  level = \"warn\"\n";
    const QString path = m_dir + QStringLiteral("/influxdb.conf");
    return writeFile(path, config) &&
           run(QStringLiteral("influxd"), {QStringLiteral("-config"), path}, m_port);
}

// nullopt means that the request or the statement failed; an empty array means that it worked but
// matched nothing. Column names are appended to what the caller's list already holds.
std::optional<QJsonArray> InfluxServer::query(const QString& database, const QString& statement,
                                              QStringList* columns) {
    QUrl url(this->url() + QStringLiteral("/query"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("db"), database);
    // Time stamps come back as whole nanoseconds instead of date text.
    query.addQueryItem(QStringLiteral("epoch"), QStringLiteral("ns"));
    query.addQueryItem(QStringLiteral("q"), statement);
    url.setQuery(query);
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    // The parameters are all in the URL, so the body is empty. POST is used because InfluxDB
    // requires it for statements that change something.
    QNetworkReply* reply = network.post(request, QByteArray());
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, testwaits::BoundMs) ||
        reply->error() != QNetworkReply::NoError)
        return std::nullopt;
    // Only the first statement's result is read. A missing level in the JSON turns into an empty
    // object rather than an error.
    const QJsonObject result = QJsonDocument::fromJson(reply->readAll())
                                   .object()
                                   .value(u"results")
                                   .toArray()
                                   .at(0)
                                   .toObject();
    reply->deleteLater();
    // InfluxDB reports a failed statement inside an otherwise successful reply, so the network
    // check above does not catch it.
    if (result.contains(u"error"))
        return std::nullopt;
    // Only the first series is returned; a statement grouped by tag may produce more.
    const QJsonObject series = result.value(u"series").toArray().at(0).toObject();
    if (columns)
        for (const QJsonValue& c : series.value(u"columns").toArray())
            columns->append(c.toString());
    return series.value(u"values").toArray();
}

// The callbacks are set before the loop starts, because from then on they run on the library's
// thread. Passing this to mosquitto_new() is how the static callbacks get their object back. No
// client id is given, which requires the clean session.
MqttSubscriber::MqttSubscriber(int port, QList<QByteArray> topics) : m_topics(std::move(topics)) {
    mosquitto_lib_init();
    m_client = mosquitto_new(nullptr, true, this);
    mosquitto_connect_callback_set(m_client, &MqttSubscriber::onConnect);
    mosquitto_subscribe_callback_set(m_client, &MqttSubscriber::onSubscribe);
    mosquitto_message_callback_set(m_client, &MqttSubscriber::onMessage);
    mosquitto_reconnect_delay_set(m_client, 1, 1, false);
    // Returns without waiting for a connection, so the broker may come up later; the loop thread
    // retries every second.
    mosquitto_connect_async(m_client, "127.0.0.1", port, 60);
    mosquitto_loop_start(m_client);
}

MqttSubscriber::~MqttSubscriber() {
    // The disconnect lets the network thread finish, and loop_stop then waits for it. Only after
    // that may the client and the members used by the callbacks go.
    mosquitto_disconnect(m_client);
    mosquitto_loop_stop(m_client, false);
    mosquitto_destroy(m_client);
}

void MqttSubscriber::onConnect(mosquitto* client, void* self, int rc) {
    auto* s = static_cast<MqttSubscriber*>(self);
    if (rc != 0)
        return;
    // Subscribing here rather than once in the constructor renews the topics after each reconnect,
    // since a clean session keeps none.
    for (const QByteArray& topic : s->m_topics)
        mosquitto_subscribe(client, nullptr, topic.constData(), 1);
}

void MqttSubscriber::onSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto* s = static_cast<MqttSubscriber*>(self);
    const std::lock_guard lock(s->m_mutex);
    ++s->m_subscribed;
}

void MqttSubscriber::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* s = static_cast<MqttSubscriber*>(self);
    const std::lock_guard lock(s->m_mutex);
    // The library frees the message after the callback, so topic and payload are copied. The
    // explicit length keeps payloads with zero bytes whole.
    s->m_messages.append(
        {QByteArray(message->topic),
         QByteArray(static_cast<const char*>(message->payload), message->payloadlen),
         message->retain});
}

bool MqttSubscriber::waitSubscribed() {
    return QTest::qWaitFor(
        [this] {
            const std::lock_guard lock(m_mutex);
            // Acknowledgements are counted again after a reconnect, so the count can exceed the
            // number of topics. With no topics this is true at once.
            return m_subscribed >= m_topics.size();
        },
        testwaits::BoundMs);
}

// Returns a copy, so the caller can walk through it without the lock while further messages
// arrive.
QList<MqttSubscriber::Message> MqttSubscriber::messages() const {
    const std::lock_guard lock(m_mutex);
    return m_messages;
}

// Works on one snapshot and keeps the order of arrival. The payload "a\nb\n" splits into "a", "b"
// and an empty piece, which is left out.
QList<QByteArray> MqttSubscriber::lines(const QByteArray& leaf) const {
    QList<QByteArray> out;
    for (const Message& m : messages())
        if (m.topic.endsWith(leaf))
            for (const QByteArray& line : m.payload.split('\n'))
                if (!line.isEmpty())
                    out.append(line);
    return out;
}
