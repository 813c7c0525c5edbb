#include "publish/publishoptions.h"

#include "publish/lineprotocol.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <stdexcept>

namespace wavelo::publish {

namespace {

std::optional<QString> readableFileError(const QString& path, const QString& what) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 \"%2\" kann nicht gelesen werden.").arg(what, path);
    return std::nullopt;
}

} // namespace

const QList<PublishKey>& publishKeys() {
    static const QList<PublishKey> keys{
        {QStringLiteral("Broker"), QStringLiteral("broker"), QStringLiteral("HOST[:PORT]")},
        {QStringLiteral("Bench"), QStringLiteral("bench"), QStringLiteral("NAME")},
        {QStringLiteral("TopicPrefix"), QStringLiteral("topic-prefix"), QStringLiteral("PREFIX")},
        {QStringLiteral("Qos"), QStringLiteral("qos"), QStringLiteral("0|1")},
        {QStringLiteral("MqttUser"), QStringLiteral("mqtt-user"), QStringLiteral("NAME")},
        {QStringLiteral("MqttPasswordFile"), QStringLiteral("mqtt-password-file"),
         QStringLiteral("FILE")},
        {QStringLiteral("MqttCafile"), QStringLiteral("mqtt-cafile"), QStringLiteral("FILE")},
        {QStringLiteral("MqttCert"), QStringLiteral("mqtt-cert"), QStringLiteral("FILE")},
        {QStringLiteral("MqttKey"), QStringLiteral("mqtt-key"), QStringLiteral("FILE")},
        {QStringLiteral("Influx"), QStringLiteral("influx"), QStringLiteral("URL")},
        {QStringLiteral("InfluxDb"), QStringLiteral("influx-db"), QStringLiteral("NAME")},
        {QStringLiteral("InfluxUser"), QStringLiteral("influx-user"), QStringLiteral("NAME")},
        {QStringLiteral("InfluxPasswordFile"), QStringLiteral("influx-password-file"),
         QStringLiteral("FILE")},
    };
    return keys;
}

std::optional<HostPort> parseHostPort(const QString& text) {
    HostPort out;
    QString rest;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 2)
            return std::nullopt;
        out.host = text.mid(1, close - 1);
        rest = text.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return std::nullopt;
    } else if (text.count(u':') == 1) {
        out.host = text.section(u':', 0, 0);
        rest = text.mid(out.host.size());
    } else {
        out.host = text;
    }
    if (out.host.isEmpty() || out.host.contains(u' '))
        return std::nullopt;
    // Colons in a host and brackets around it are only an IPv6 address's; "h:1:2" is a typo.
    if ((text.startsWith(u'[') || out.host.contains(u':')) &&
        QHostAddress(out.host).protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    if (!rest.isEmpty()) {
        bool ok = false;
        out.port = rest.mid(1).toInt(&ok);
        if (!ok || out.port < 1 || out.port > 65535)
            return std::nullopt;
    }
    return out;
}

QByteArray readPasswordFile(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Die Passwortdatei \"%1\" kann nicht gelesen werden.")
                .arg(path)
                .toStdString());
    QByteArray password = file.read(4096);
    // Only the line end an editor leaves; blanks may belong to the password.
    if (password.endsWith('\n'))
        password.chop(1);
    if (password.endsWith('\r'))
        password.chop(1);
    if (password.isEmpty() || password.contains('\n'))
        throw std::runtime_error(
            QStringLiteral("Die Passwortdatei \"%1\" muss genau eine nicht leere Zeile "
                           "enthalten.")
                .arg(path)
                .toStdString());
    return password;
}

bool PublishOptionsReader::take(const QString& key, const QString& value, const QString& origin,
                                QString& error) {
    const auto refuse = [&](const QString& why) {
        error = QStringLiteral("%1: \"%2\" %3").arg(origin, value, why);
        return false;
    };
    if (key == u"Broker") {
        if (!parseHostPort(value))
            return refuse(QStringLiteral("ist kein Broker (HOST oder HOST:PORT)."));
        m_broker = value;
    } else if (key == u"Bench") {
        if (!isValidBenchName(value))
            return refuse(QStringLiteral("ist kein Messplatzname (ohne \"+\", \"#\", \"/\", "
                                         "\"\\\" und Steuerzeichen, höchstens 128 Zeichen)."));
        m_bench = value;
    } else if (key == u"TopicPrefix") {
        if (!isValidTopicPrefix(value))
            return refuse(QStringLiteral("ist kein Themenpräfix (Ebenen durch \"/\" getrennt, "
                                         "keine leer, ohne \"+\" und \"#\", nicht vorn \"$\")."));
        m_prefix = value;
    } else if (key == u"Qos") {
        if (value != u"0" && value != u"1")
            return refuse(QStringLiteral("ist keine Dienstgüte (0 oder 1)."));
        m_qos = value;
    } else if (key == u"MqttUser") {
        m_mqttUser = value;
    } else if (key == u"MqttPasswordFile") {
        m_mqttPasswordFile = value;
    } else if (key == u"MqttCafile") {
        m_caFile = value;
    } else if (key == u"MqttCert") {
        m_certFile = value;
    } else if (key == u"MqttKey") {
        m_keyFile = value;
    } else if (key == u"Influx") {
        const QUrl url(value, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty() ||
            (url.scheme() != u"http" && url.scheme() != u"https"))
            return refuse(QStringLiteral("ist keine Adresse (etwa http://localhost:8086)."));
        if (!url.password().isEmpty())
            return refuse(QStringLiteral("enthält ein Passwort; es gehört in die Datei von "
                                         "--influx-password-file."));
        m_influx = value;
    } else if (key == u"InfluxDb") {
        m_influxDb = value;
    } else if (key == u"InfluxUser") {
        m_influxUser = value;
    } else if (key == u"InfluxPasswordFile") {
        m_influxPasswordFile = value;
    }
    return true;
}

QString PublishOptionsReader::resolved(const QString& path) const {
    if (path.isEmpty() || m_credentials.isEmpty() || !QFileInfo(path).isRelative())
        return path;
    return m_credentials + u'/' + path;
}

bool PublishOptionsReader::takeSection(const std::function<QString(const QString& key)>& read,
                                       const QString& fileName, QString& error) {
    for (const PublishKey& k : publishKeys()) {
        const QString value = read(k.key).trimmed();
        const QString origin = QStringLiteral("%1 [%2] %3").arg(fileName, PublishSection, k.key);
        if (!value.isEmpty() && !take(k.key, value, origin, error))
            return false;
    }
    return true;
}

std::optional<PublishOptions> PublishOptionsReader::finish(const QString& hostName,
                                                           QString& error) const {
    const auto fail = [&error](const QString& text) {
        error = text;
        return std::nullopt;
    };
    PublishOptions options;
    options.bench = m_bench.isEmpty() ? hostName : m_bench;
    if (!m_prefix.isEmpty())
        options.topicPrefix = m_prefix;
    const bool mqttDetails = !m_qos.isEmpty() || !m_mqttUser.isEmpty() ||
                             !m_mqttPasswordFile.isEmpty() || !m_caFile.isEmpty() ||
                             !m_certFile.isEmpty() || !m_keyFile.isEmpty();
    if (m_broker.isEmpty() && mqttDetails)
        return fail(QStringLiteral("Die MQTT-Angaben gelten nur mit --broker."));
    const bool influxDetails =
        !m_influxDb.isEmpty() || !m_influxUser.isEmpty() || !m_influxPasswordFile.isEmpty();
    if (m_influx.isEmpty() && influxDetails)
        return fail(QStringLiteral("Die InfluxDB-Angaben gelten nur mit --influx."));
    if (m_broker.isEmpty() && m_influx.isEmpty())
        return options;
    if (!isValidBenchName(options.bench))
        return fail(QStringLiteral("Der Rechnername \"%1\" taugt nicht als Messplatzname; "
                                   "--bench nennt einen.")
                        .arg(options.bench));
    try {
        if (!m_broker.isEmpty()) {
            MqttOptions mqtt;
            const HostPort where = *parseHostPort(m_broker);
            mqtt.host = where.host;
            mqtt.caFile = resolved(m_caFile);
            mqtt.port = where.port != 0 ? where.port : (mqtt.tls() ? 8883 : 1883);
            mqtt.frameQos = m_qos == u"1" ? 1 : 0;
            mqtt.user = m_mqttUser;
            if (!m_mqttPasswordFile.isEmpty() && m_mqttUser.isEmpty())
                return fail(QStringLiteral("--mqtt-password-file gilt nur mit --mqtt-user."));
            if (!m_mqttPasswordFile.isEmpty())
                mqtt.password = readPasswordFile(resolved(m_mqttPasswordFile));
            if ((!m_certFile.isEmpty() || !m_keyFile.isEmpty()) && m_caFile.isEmpty())
                return fail(QStringLiteral("--mqtt-cert und --mqtt-key gelten nur mit "
                                           "--mqtt-cafile."));
            if (m_certFile.isEmpty() != m_keyFile.isEmpty())
                return fail(QStringLiteral("--mqtt-cert und --mqtt-key gehören zusammen."));
            mqtt.certFile = resolved(m_certFile);
            mqtt.keyFile = resolved(m_keyFile);
            for (const auto& [path, what] :
                 {std::pair{mqtt.caFile, QStringLiteral("Die Zertifizierungsstelle")},
                  std::pair{mqtt.certFile, QStringLiteral("Das Zertifikat")},
                  std::pair{mqtt.keyFile, QStringLiteral("Der Schlüssel")}})
                if (!path.isEmpty())
                    if (const auto problem = readableFileError(path, what))
                        return fail(*problem);
            options.mqtt = mqtt;
        }
        if (!m_influx.isEmpty()) {
            InfluxOptions influx;
            influx.url = QUrl(m_influx, QUrl::StrictMode);
            if (m_influxDb.isEmpty())
                return fail(QStringLiteral("--influx braucht --influx-db."));
            influx.database = m_influxDb;
            influx.user = m_influxUser;
            if (!m_influxPasswordFile.isEmpty() && m_influxUser.isEmpty())
                return fail(QStringLiteral("--influx-password-file gilt nur mit --influx-user."));
            if (!m_influxPasswordFile.isEmpty())
                influx.password = readPasswordFile(resolved(m_influxPasswordFile));
            options.influx = influx;
        }
    } catch (const std::runtime_error& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    return options;
}

} // namespace wavelo::publish
