#include "recorder/recorderoptions.h"

#include "conditions/alarmtext.h"
#include "settings/commandline.h"
#include "settings/inifile.h"
#include "workbench/benchsettings.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace wavelo::recorder {

namespace {

using recording::Rotation;

// Ties a settings key to its command-line option, so one list serves to register the options, to
// read the file and to read the command line.
struct Option {
    QString key;
    QCommandLineOption option;
};

// Reads one value into the options; an empty text means the value is not given.
class Reader {
public:
    explicit Reader(RecorderOptions& options) : m_options(options) {}

    // False with `error` set when the value is wrong; `origin` names where it came from.
    bool take(const QString& key, const QString& value, const QString& origin, QString& error) {
        const auto refuse = [&](const QString& why) {
            error = QStringLiteral("%1: \"%2\" %3").arg(origin, value, why);
            return false;
        };
        if (key == u"Server") {
            if (!settings::isHostText(value))
                return refuse(QStringLiteral("ist kein Server (Rechnername oder IP-Adresse)."));
            m_options.server = value;
        } else if (key == u"Port") {
            bool ok = false;
            const int port = value.toInt(&ok);
            if (!ok || port < 1 || port > 65535)
                return refuse(QStringLiteral("ist kein Port (1 bis 65535)."));
            m_options.port = QString::number(port);
        } else if (key == u"Interval") {
            bool ok = false;
            const int ms = value.toInt(&ok);
            if (!ok || ms < 1 || ms > 60000)
                return refuse(QStringLiteral("ist kein Messintervall (1 bis 60000 ms)."));
            m_options.intervalMs = ms;
        } else if (key == u"Out") {
            // Empty would quietly mean the current folder.
            if (value.isEmpty())
                return refuse(QStringLiteral("ist kein Ordner."));
            m_options.outDir = value;
        } else if (key == u"Name") {
            if (!recording::isValidRecorderName(value))
                return refuse(QStringLiteral("ist kein Name (Buchstaben, Ziffern, \".\", \"_\" "
                                             "und \"-\", nicht vorn \".\" oder \"-\", höchstens "
                                             "64 Zeichen)."));
            m_options.name = value;
        } else if (key == u"Rotate") {
            const std::optional<Rotation> rotation = recording::parseRotation(value);
            if (!rotation)
                return refuse(QStringLiteral("ist weder eine Dauer (30s, 5min, 1h, 1d) noch "
                                             "eine Größe (100MB)."));
            m_options.rotation = *rotation;
        } else if (key == u"Keep") {
            bool ok = false;
            const int days = value.toInt(&ok);
            if (!ok || days < 1 || days > 36500)
                return refuse(QStringLiteral("ist keine Anzahl Tage (1 bis 36500)."));
            m_options.keepDays = days;
        } else if (key == u"MinFree") {
            const std::optional<qint64> bytes = recording::parseByteSize(value);
            if (!bytes)
                return refuse(QStringLiteral("ist keine Größe (etwa 0, 500MB, 2GB)."));
            m_options.minFreeBytes = *bytes;
        } else if (key == u"Locale") {
            const QLocale locale(value);
            // C.UTF-8 is Debian's own LANG; the codeset says nothing about the number format.
            const QString bare = value.section(u'.', 0, 0).section(u'@', 0, 0);
            const bool plainC = bare == u"C" || bare == u"POSIX";
            if (locale.language() == QLocale::C && !plainC)
                return refuse(QStringLiteral("ist kein bekanntes Gebietsschema (etwa de_DE, "
                                             "en_US, C)."));
            m_options.locale = locale;
        }
        return true;
    }

private:
    RecorderOptions& m_options;
};

} // namespace

RecorderCommandLine parseRecorderCommandLine(const QStringList& arguments,
                                             const QString& stateDirectory,
                                             const QString& hostName) {
    RecorderCommandLine line;
    const auto fail = [&line](const QString& error) {
        line.action = RecorderCommandLine::Action::Error;
        line.error = error;
        return line;
    };
    const QList<Option> valued{
        {QStringLiteral("Server"), {QStringList{"s", "server"}, QString(), QStringLiteral("HOST")}},
        {QStringLiteral("Port"), {QStringList{"p", "port"}, QString(), QStringLiteral("N")}},
        {QStringLiteral("Interval"),
         {QStringList{"i", "interval"}, QString(), QStringLiteral("MS")}},
        {QStringLiteral("Out"), {QStringList{"o", "out"}, QString(), QStringLiteral("DIR")}},
        {QStringLiteral("Name"), {QStringList{"n", "name"}, QString(), QStringLiteral("NAME")}},
        {QStringLiteral("Rotate"), {QStringList{"r", "rotate"}, QString(), QStringLiteral("WHEN")}},
        {QStringLiteral("Keep"), {QStringList{"k", "keep"}, QString(), QStringLiteral("DAYS")}},
        {QStringLiteral("MinFree"), {QStringList{"min-free"}, QString(), QStringLiteral("SIZE")}},
        {QStringLiteral("Locale"), {QStringList{"l", "locale"}, QString(), QStringLiteral("NAME")}},
    };
    const QCommandLineOption settings(QStringLiteral("settings"), QString(),
                                      QStringLiteral("FILE"));
    const QCommandLineOption alarm(QStringLiteral("alarm"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version(QStringList{"v", "version"});
    QList<Option> published;
    for (const publish::PublishKey& k : publish::publishKeys())
        published.append({k.key, QCommandLineOption(k.option, QString(), k.valueName)});
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const Option& o : valued)
        parser.addOption(o.option);
    for (const Option& o : published)
        parser.addOption(o.option);
    parser.addOptions({settings, alarm, help, version});
    if (!parser.parse(arguments)) {
        if (!parser.unknownOptionNames().isEmpty())
            return fail(QStringLiteral("Unbekannte Option \"%1\".")
                            .arg(parser.unknownOptionNames().constFirst()));
        // Qt's only other complaint: the last option wants a value that is not there.
        return fail(QStringLiteral("Der Option \"%1\" fehlt ihr Wert.").arg(arguments.last()));
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("Unbekanntes Argument \"%1\".")
                        .arg(parser.positionalArguments().constFirst()));
    if (parser.isSet(help)) {
        line.action = RecorderCommandLine::Action::Help;
        return line;
    }
    if (parser.isSet(version)) {
        line.action = RecorderCommandLine::Action::Version;
        return line;
    }

    RecorderOptions& options = line.options;
    Reader reader(options);
    publish::PublishOptionsReader publishing;
    publishing.setCredentialsDirectory(qEnvironmentVariable("CREDENTIALS_DIRECTORY"));
    QString error;
    QStringList alarmTexts;
    QString alarmOrigin;
    if (parser.isSet(settings)) {
        options.settingsFile = parser.value(settings);
        const QFileInfo info(options.settingsFile);
        QFile file(options.settingsFile);
        QString reason;
        if (info.isDir())
            reason = QStringLiteral("ist ein Ordner");
        else if (!file.open(QIODevice::ReadOnly))
            reason = file.errorString();
        // Read once, never written: the recorder runs as a user that may not write /etc.
        const settings::IniSnapshot snapshot = settings::IniFile(options.settingsFile).snapshot();
        if (reason.isEmpty())
            reason = snapshot.readError();
        if (!reason.isEmpty())
            return fail(
                QStringLiteral("Die Einstellungsdatei \"%1\" kann nicht gelesen werden: %2.")
                    .arg(options.settingsFile, reason));
        QStringList recordKeys;
        for (const Option& o : valued)
            recordKeys << o.key;
        const QString refusal =
            workbench::strictSettingsRefusal(snapshot, options.settingsFile, recordKeys);
        if (!refusal.isEmpty())
            return fail(refusal);
        for (const Option& o : valued) {
            const QString value =
                snapshot.readString(RecorderSection.toString(), o.key, QString()).trimmed();
            const QString origin =
                QStringLiteral("%1 [%2] %3").arg(options.settingsFile, RecorderSection, o.key);
            if (!value.isEmpty() && !reader.take(o.key, value, origin, error))
                return fail(error);
        }
        if (!workbench::takePublishSection(publishing, snapshot, options.settingsFile, error))
            return fail(error);
        alarmTexts = workbench::readAlarmTexts(snapshot);
        alarmOrigin = QStringLiteral("%1 [%2]").arg(options.settingsFile, workbench::AlarmSection);
    }
    for (const Option& o : valued) {
        if (parser.isSet(o.option) &&
            !reader.take(o.key, parser.value(o.option),
                         QStringLiteral("--") + o.option.names().last(), error))
            return fail(error);
    }
    for (const Option& o : published) {
        if (parser.isSet(o.option) &&
            !publishing.take(o.key, parser.value(o.option),
                             QStringLiteral("--") + o.option.names().last(), error))
            return fail(error);
    }
    const std::optional<publish::PublishOptions> publishOptions =
        publishing.finish(hostName, error);
    if (!publishOptions)
        return fail(error);
    options.publish = *publishOptions;
    // The command line's alarms replace the file's; both are read in the files' number format.
    if (parser.isSet(alarm)) {
        alarmTexts = parser.values(alarm);
        alarmOrigin = QStringLiteral("--alarm");
    }
    // A service refuses to start on a text that is no alarm: the first one is named.
    const workbench::ReadAlarms read = workbench::parseAlarmTexts(alarmTexts, options.locale);
    if (!read.refusals.isEmpty()) {
        const workbench::AlarmRefusal& refused = read.refusals.constFirst();
        return fail(QStringLiteral("%1 \"%2\": %3").arg(alarmOrigin, refused.text, refused.reason));
    }
    options.alarms = read.alarms;
    if (options.outDir.isEmpty())
        options.outDir = stateDirectory.isEmpty() ? QDir::currentPath() : stateDirectory;
    return line;
}

QString recorderHelp() {
    return QStringLiteral(
        "Aufruf: wavelo-record [Optionen]\n"
        "Zeichnet die Messwerte eines Quarlin-Messgeräts ohne Bildschirm auf.\n"
        "\n"
        "Optionen:\n"
        "  -s, --server HOST     Server des Geräts (Vorgabe: localhost).\n"
        "  -p, --port N          Port (1 bis 65535, Vorgabe: 1080).\n"
        "  -i, --interval MS     Messintervall, 1 bis 60000 ms (Vorgabe: 20).\n"
        "  -o, --out ORDNER      Ordner der Dateien (Vorgabe: $STATE_DIRECTORY, sonst der\n"
        "                        aktuelle Ordner).\n"
        "  -n, --name NAME       Anfang der Dateinamen (Vorgabe: wavelo).\n"
        "  -r, --rotate WANN     Neue Datei nach einer Dauer (30s, 5min, 1h, 1d; auf\n"
        "                        ganzen Vielfachen in UTC) oder Größe (100MB, 1GiB).\n"
        "  -k, --keep TAGE       Fertige Dateien löschen, die älter sind.\n"
        "  --min-free GRÖSSE     Darunter keine Zeilen schreiben (Vorgabe: 100MB).\n"
        "  -l, --locale NAME     Zahlenformat der Dateien (etwa de_DE, en_US, C;\n"
        "                        Vorgabe: das der Umgebung).\n"
        "  --settings DATEI      Abschnitte [Record], [Publish] und [Alarms] lesen\n"
        "                        (Schlüssel wie in der README); Optionen der Befehlszeile\n"
        "                        gehen vor.\n"
        "  --alarm TEXT          Eine Bedingung mit Aktionen, etwa \"Eingang 3 wird 1 ->\n"
        "                        Ausgang 7 ein, markieren\" (mehrfach möglich; ersetzt\n"
        "                        [Alarms] der Einstellungsdatei; Form wie in der README).\n"
        "\n"
        "Veröffentlichen (MQTT und InfluxDB):\n"
        "  --broker HOST[:PORT]  Messwerte, Ereignisse und Zustand an diesen MQTT-Broker\n"
        "                        (Port 1883, mit TLS 8883).\n"
        "  --bench NAME          Name des Messplatzes in Themen und Daten (Vorgabe: der\n"
        "                        Rechnername).\n"
        "  --topic-prefix TEXT   Anfang der Themen (Vorgabe: wavelo).\n"
        "  --qos 0|1             Dienstgüte der Messwerte (Vorgabe: 0).\n"
        "  --mqtt-user NAME      Benutzer beim Broker.\n"
        "  --mqtt-password-file DATEI  Passwort dazu; ein relativer Name liegt unter\n"
        "                        systemd in $CREDENTIALS_DIRECTORY (LoadCredential=).\n"
        "  --mqtt-cafile DATEI   Zertifizierungsstelle; schaltet TLS ein.\n"
        "  --mqtt-cert DATEI     Eigenes Zertifikat, mit --mqtt-key DATEI.\n"
        "  --influx URL          Messwerte auch direkt an InfluxDB 1.x (etwa\n"
        "                        http://localhost:8086), mit --influx-db NAME.\n"
        "  --influx-user NAME    Benutzer, mit --influx-password-file DATEI.\n"
        "  -h, --help            Diese Hilfe zeigen und beenden.\n"
        "  -v, --version         Die Version zeigen und beenden.\n"
        "\n"
        "Dateien: NAME-JJJJMMTTTHHMMSSZ.csv (beim Schreiben .csv.part), NAME-events.jsonl.\n"
        "SIGTERM und SIGINT schließen die Datei und beenden, SIGHUP beginnt eine neue Datei.\n");
}

// WAVELO_VERSION must be a quoted string literal, as it is joined to its neighbours at compile
// time.
QString recorderVersion() {
    return QStringLiteral("wavelo-record " WAVELO_VERSION "\n");
}

} // namespace wavelo::recorder
