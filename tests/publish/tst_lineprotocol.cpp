// What the publishers write and take: line protocol with its escapes and strictly increasing
// times, the names MQTT could misread, and the options with their password files.
#include "publish/lineprotocol.h"
#include "publish/publishoptions.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace wavelo;
using namespace wavelo::publish;

// Checks the publishing helpers without a broker, a database or an event loop, using only values
// in memory and files in temporary folders. Each slot whose name has a twin ending in _data runs
// once per row of that twin, so a new case is usually just a new row. The line tests feed a
// LineFormatter, which keeps the last time it wrote, so the order of calls on one formatter
// matters. The option tests hand key and value pairs to a PublishOptionsReader one at a time and
// then call finish once, which yields either the options or an error text.
class TestLineProtocol : public QObject {
    Q_OBJECT
private slots:
    void lineHoldsEveryField();
    void timesNeverRepeat();
    void tagValuesAreEscaped_data();
    void tagValuesAreEscaped();
    void namesMqttWouldMisread_data();
    void namesMqttWouldMisread();
    void hostAndPort_data();
    void hostAndPort();
    void optionsTakenTogether_data();
    void optionsTakenTogether();
    void passwordFile_data();
    void passwordFile();
    void relativeNamesAreSystemdCredentials();
};

void TestLineProtocol::lineHoldsEveryField() {
    LineFormatter lines(QStringLiteral("Platz 3"));
    QByteArray out;
    // The sample lists the device stamp in ms, then a, b, c, d and the inputs. With 51 counts per
    // volt, a=255 becomes a_volts=5 and b=51 becomes b_volts=1; c and d get no volts.
    const device::DeviceSample sample{1797595966000, 255, 51, 255, 51, 129};
    // The last argument is the point's own time in ns, which ends the line; the device stamp
    // travels separately as the field stamp.
    lines.append(out, sample, 1797595966001540399);
    QCOMPARE(out, QByteArray("quarlin,bench=Platz\\ 3 a=255i,b=51i,c=255i,d=51i,inputs=129i,"
                             "a_volts=5,b_volts=1,stamp=1797595966000i 1797595966001540399\n"));
    // Volts as the shortest text that reads back as the same double.
    out.clear();
    // append adds to the buffer, hence the clear before it. The time is 1 ns past the previous
    // line's, so it is strictly later. Here 7 / 51 gives 0.137254... and -3 / 51 gives
    // -0.058823..., so negative counts keep their sign.
    lines.append(out, {0, 7, -3, 7, -3, 0}, 1797595966001540400);
    QVERIFY(out.contains("a_volts=0.13725490196078433,b_volts=-0.058823529411764705,"));
    QCOMPARE(QByteArray("0.13725490196078433").toDouble(), 7 / device::CountsPerVolt);
}

// InfluxDB keeps one point per series and time; a second frame in the same ns would replace the
// first, and a clock stepped back would interleave.
void TestLineProtocol::timesNeverRepeat() {
    LineFormatter lines(QStringLiteral("b"));
    QByteArray out;
    // append returns the time it really wrote: the one asked for if it is later than the last,
    // otherwise the last plus 1. So 1000 three times gives 1000, 1001 and 1002, a step back to 500
    // gives 1003, and 5000 is taken as it is.
    QCOMPARE(lines.append(out, {}, 1000), 1000);
    QCOMPARE(lines.append(out, {}, 1000), 1001);
    QCOMPARE(lines.append(out, {}, 1000), 1002);
    QCOMPARE(lines.append(out, {}, 500), 1003);
    QCOMPARE(lines.append(out, {}, 5000), 5000);
    // The line must carry the same time that the call returned.
    QVERIFY(out.endsWith(" 5000\n"));
}

void TestLineProtocol::tagValuesAreEscaped_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("escaped");
    QTest::newRow("plain") << "bench1" << QByteArray("bench1");
    QTest::newRow("blank") << "Platz 3" << QByteArray("Platz\\ 3");
    QTest::newRow("comma and equals") << "a,b=c" << QByteArray("a\\,b\\=c");
    // UTF-8 bytes pass through without escapes. The literal is split because a hex escape takes
    // every hex digit that follows, and the f of "fstand" would be read as part of \xBC.
    QTest::newRow("umlaut") << "Prüfstand"
                            << QByteArray("Pr\xC3\xBC"
                                          "fstand");
}

void TestLineProtocol::tagValuesAreEscaped() {
    QFETCH(QString, value);
    QFETCH(QByteArray, escaped);
    QCOMPARE(escapeTagValue(value), escaped);
}

void TestLineProtocol::namesMqttWouldMisread_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bench");
    QTest::addColumn<bool>("prefix");
    QTest::newRow("plain") << "bench1" << true << true;
    QTest::newRow("blank and umlaut") << "Prüfplatz 3" << true << true;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("plus") << "a+b" << false << false;
    QTest::newRow("hash") << "a#" << false << false;
    QTest::newRow("levels") << "lab/wavelo" << false << true;
    QTest::newRow("empty level") << "lab//wavelo" << false << false;
    QTest::newRow("leading slash") << "/wavelo" << false << false;
    QTest::newRow("trailing slash") << "wavelo/" << false << false;
    QTest::newRow("backslash") << "a\\" << false << false;
    QTest::newRow("line end") << "a\nb" << false << false;
    QTest::newRow("129 characters") << QString(129, u'x') << false << false;
    QTest::newRow("broker's own topics") << "$SYS" << true << false;
    QTest::newRow("broker's own topics, levels") << "$SYS/x" << false << false;
}

void TestLineProtocol::namesMqttWouldMisread() {
    QFETCH(QString, text);
    QFETCH(bool, bench);
    QFETCH(bool, prefix);
    QCOMPARE(isValidBenchName(text), bench);
    QCOMPARE(isValidTopicPrefix(text), prefix);
}

void TestLineProtocol::hostAndPort_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("host") << "broker.lab"
                          << "broker.lab" << 0;
    QTest::newRow("host and port") << "broker.lab:1884"
                                   << "broker.lab" << 1884;
    QTest::newRow("v6 bracketed") << "[::1]:8883"
                                  << "::1" << 8883;
    QTest::newRow("v6 bare") << "fe80::1"
                             << "fe80::1" << 0;
    QTest::newRow("port 0") << "broker:0"
                            << "" << -1;
    QTest::newRow("port too big") << "broker:65536"
                                  << "" << -1;
    QTest::newRow("port no number") << "broker:mqtt"
                                    << "" << -1;
    QTest::newRow("unclosed bracket") << "[::1:8883"
                                      << "" << -1;
    QTest::newRow("empty") << ""
                           << "" << -1;
    QTest::newRow("blank") << "my broker"
                           << "" << -1;
    QTest::newRow("two ports") << "h:1:2"
                               << "" << -1;
    QTest::newRow("no address in brackets") << "[broker]:1883"
                                            << "" << -1;
}

void TestLineProtocol::hostAndPort() {
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    const std::optional<HostPort> parsed = parseHostPort(text);
    // An expected port of 0 or more means the text must parse; host and port are compared only
    // then.
    QCOMPARE(parsed.has_value(), port >= 0);
    if (parsed) {
        QCOMPARE(parsed->host, host);
        QCOMPARE(parsed->port, port);
    }
}

void TestLineProtocol::optionsTakenTogether_data() {
    // Keys and values alternate. A value starting with @ names a file in the test's temporary
    // folder.
    QTest::addColumn<QStringList>("pairs");
    // A fragment of the error, or the broker's port when the options are fine.
    QTest::addColumn<QString>("outcome");
    QTest::newRow("nothing") << QStringList() << "off";
    QTest::newRow("plain broker") << QStringList{"Broker", "lab"} << "1883";
    // Giving a CA file is enough to move the default port from 1883 to 8883; the next row shows
    // that a port in the address wins over both.
    QTest::newRow("TLS broker") << QStringList{"Broker", "lab", "MqttCafile", "@ca"} << "8883";
    QTest::newRow("port given") << QStringList{"Broker", "lab:9", "MqttCafile", "@ca"} << "9";
    QTest::newRow("qos 2") << QStringList{"Broker", "lab", "Qos", "2"} << "keine Dienstgüte";
    QTest::newRow("details without broker") << QStringList{"Qos", "1"} << "gelten nur mit --broker";
    QTest::newRow("password without user")
        << QStringList{"Broker", "lab", "MqttPasswordFile", "@pw"} << "nur mit --mqtt-user";
    QTest::newRow("missing password file")
        << QStringList{"Broker", "lab", "MqttUser", "u", "MqttPasswordFile", "@missing"}
        << "kann nicht gelesen werden";
    QTest::newRow("certificate without key")
        << QStringList{"Broker", "lab", "MqttCafile", "@ca", "MqttCert", "@ca"}
        << "gehören zusammen";
    QTest::newRow("missing CA") << QStringList{"Broker", "lab", "MqttCafile", "@missing"}
                                << "Zertifizierungsstelle";
    // The Influx rows cover both what belongs together and what the address itself may hold: a
    // database is required, and a password inside the URL is refused.
    QTest::newRow("influx without database")
        << QStringList{"Influx", "http://db:8086"} << "braucht --influx-db";
    QTest::newRow("password in the address")
        << QStringList{"Influx", "http://u:pw@db:8086"} << "enthält ein Passwort";
    QTest::newRow("no web address") << QStringList{"Influx", "db:8086"} << "keine Adresse";
    QTest::newRow("bench with slash") << QStringList{"Bench", "a/b"} << "kein Messplatzname";
}

void TestLineProtocol::optionsTakenTogether() {
    QFETCH(QStringList, pairs);
    QFETCH(QString, outcome);
    QTemporaryDir dir;
    // The file stays empty: these rows need it only to exist, in contrast to @missing.
    QFile ca(dir.filePath("ca.crt"));
    QVERIFY(ca.open(QIODevice::WriteOnly));
    ca.close();
    QFile pw(dir.filePath("pw"));
    QVERIFY(pw.open(QIODevice::WriteOnly) && pw.write("geheim\n") == 7);
    pw.close();
    PublishOptionsReader reader;
    QString error;
    bool taken = true;
    // Stops at the first pair refused, so that error still holds its message when it is compared
    // below.
    for (qsizetype i = 0; i + 1 < pairs.size() && taken; i += 2) {
        QString value = pairs[i + 1];
        if (value.startsWith(u'@'))
            value = dir.filePath(value.mid(1) == u"ca" ? "ca.crt" : value.mid(1));
        taken = reader.take(pairs[i], value, QStringLiteral("test"), error);
    }
    // finish runs only if every pair was taken. A refusal may come from either step, and the rows
    // do not say which.
    const std::optional<PublishOptions> options =
        taken ? reader.finish(QStringLiteral("host"), error) : std::nullopt;
    bool number = false;
    // A numeric outcome is the expected port, "off" means valid options with nothing to publish
    // to, and other text is a piece of the error.
    const int port = outcome.toInt(&number);
    if (outcome == u"off") {
        QVERIFY(options && !options->enabled());
    } else if (number) {
        QVERIFY2(options && options->mqtt, qPrintable(error));
        QCOMPARE(options->mqtt->port, port);
        // No row with a broker sets Bench, so the name handed to finish is used, and with the
        // default prefix the topic becomes wavelo/host/frames.
        QCOMPARE(options->bench, QStringLiteral("host"));
        QCOMPARE(options->topic("frames"), QStringLiteral("wavelo/host/frames"));
    } else {
        QVERIFY(!options);
        QVERIFY2(error.contains(outcome), qPrintable(error));
    }
}

// An empty expected password means the file must be refused. One line end, LF or CR LF, is dropped
// and blanks count as part of the password; a second line makes the file invalid.
void TestLineProtocol::passwordFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("password");
    QTest::newRow("line end") << QByteArray("geheim\n") << QByteArray("geheim");
    QTest::newRow("CR LF") << QByteArray("geheim\r\n") << QByteArray("geheim");
    QTest::newRow("no line end") << QByteArray("geheim") << QByteArray("geheim");
    QTest::newRow("blanks kept") << QByteArray(" ge heim \n") << QByteArray(" ge heim ");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("only a line end") << QByteArray("\n") << QByteArray();
    QTest::newRow("two lines") << QByteArray("a\nb\n") << QByteArray();
}

void TestLineProtocol::passwordFile() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, password);
    QTemporaryDir dir;
    QFile file(dir.filePath("pw"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    // Closing flushes the content to disk before readPasswordFile opens the file by name.
    file.close();
    if (password.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, readPasswordFile(file.fileName()));
    } else {
        QCOMPARE(readPasswordFile(file.fileName()), password);
    }
}

// Under systemd, LoadCredential= puts the secret where only the service reads it.
void TestLineProtocol::relativeNamesAreSystemdCredentials() {
    QTemporaryDir credentials;
    QFile file(credentials.filePath("mqtt-password"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("aus-systemd\n") == 12);
    file.close();
    PublishOptionsReader reader;
    // Set before the options are taken, so that the bare name mqtt-password can be resolved
    // against this folder rather than the working directory.
    reader.setCredentialsDirectory(credentials.path());
    QString error;
    for (const auto& [key, value] : {std::pair{"Broker", "lab"}, std::pair{"MqttUser", "u"},
                                     std::pair{"MqttPasswordFile", "mqtt-password"}})
        QVERIFY(reader.take(QLatin1String(key), QLatin1String(value), QString(), error));
    const std::optional<PublishOptions> options = reader.finish(QStringLiteral("h"), error);
    QVERIFY2(options && options->mqtt, qPrintable(error));
    // The 12 bytes written end in a line feed, so the 11 before it are the password.
    QCOMPARE(options->mqtt->password, QByteArray("aus-systemd"));
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestLineProtocol)
#include "tst_lineprotocol.moc"
