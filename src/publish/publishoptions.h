#pragma once

#include <functional>
#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace wavelo::publish {

struct MqttOptions {
    QString host;
    int port = 1883;
    QString user;
    // Read from a file, never from a command line or a settings file.
    QByteArray password;
    // A CA file turns TLS on; a client certificate needs its key.
    QString caFile;
    QString certFile;
    QString keyFile;
    // For the frames; events and the status have their own.
    int frameQos = 0;
    // Frame messages (one per BatchMs) waiting for the broker before new ones are dropped: a
    // broker that has not taken 5 s of frames is not keeping up. Events and the status may
    // take EventMessages more.
    int frameMessages = 50;
    static constexpr int EventMessages = 200;
    bool tls() const { return !caFile.isEmpty(); }
    // "host:port", an IPv6 address in brackets.
    QString address() const {
        return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
    }
};

struct InfluxOptions {
    QUrl url;
    QString database;
    QString user;
    QByteArray password;
};

// Where a bench's frames and events go besides its files.
struct PublishOptions {
    QString bench;
    QString topicPrefix = QStringLiteral("wavelo");
    std::optional<MqttOptions> mqtt;
    std::optional<InfluxOptions> influx;

    bool enabled() const { return mqtt || influx; }
    QString topic(const char* leaf) const {
        return topicPrefix + u'/' + bench + u'/' + QLatin1String(leaf);
    }
};

// The keys of the settings file's [Publish] section and the options of wavelo-record that
// stand for them.
struct PublishKey {
    QString key;
    QString option;
    QString valueName;
};
const QList<PublishKey>& publishKeys();
inline constexpr QStringView PublishSection = u"Publish";

// Collects the values as they come (a later one wins), then checks them together and reads the
// password files.
class PublishOptionsReader {
public:
    // False with `error` set when the value is wrong; `origin` names where it came from.
    bool take(const QString& key, const QString& value, const QString& origin, QString& error);
    // Every key of the [Publish] section of the settings file `fileName`, as `read` gives its
    // value (empty when missing).
    bool takeSection(const std::function<QString(const QString& key)>& read,
                     const QString& fileName, QString& error);
    // The options, or nothing with `error` set. `hostName` is the bench's name when none is
    // given.
    std::optional<PublishOptions> finish(const QString& hostName, QString& error) const;
    // Where relative names of password, key and certificate files are found: the folder of
    // systemd's credentials ($CREDENTIALS_DIRECTORY, from LoadCredential=); empty: the
    // current folder.
    void setCredentialsDirectory(const QString& dir) { m_credentials = dir; }

private:
    QString resolved(const QString& path) const;

    QString m_credentials;
    QString m_broker, m_bench, m_prefix, m_qos, m_mqttUser, m_mqttPasswordFile, m_caFile,
        m_certFile, m_keyFile, m_influx, m_influxDb, m_influxUser, m_influxPasswordFile;
};

// "host", "host:port", "[v6]" or "[v6]:port"; a port of 0 when none is given, nothing when the
// text is none of these.
struct HostPort {
    QString host;
    int port = 0;
};
std::optional<HostPort> parseHostPort(const QString& text);

// The password in `path` without its line end; throws std::runtime_error with the user's
// message when it cannot be read or is empty.
QByteArray readPasswordFile(const QString& path);

} // namespace wavelo::publish
