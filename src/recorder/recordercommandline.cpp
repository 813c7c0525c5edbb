#include "recorder/recordercommandline.h"

#include "conditions/alarmtext.h"
#include "settings/commandline.h"
#include "settings/inifile.h"
#include "workbench/benchsettings.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace wavelo::recorder {

namespace {

struct Option {
    QString key;
    QCommandLineOption option;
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

    workbench::BenchSettings& read = line.settings;
    read.connection = {QStringLiteral("localhost"), QStringLiteral("1080"), true};
    publish::PublishOptionsReader publishing;
    publishing.setCredentialsDirectory(qEnvironmentVariable("CREDENTIALS_DIRECTORY"));
    QString error;
    QStringList alarmTexts;
    QString alarmOrigin;
    if (parser.isSet(settings)) {
        read.settingsFile = parser.value(settings);
        const QFileInfo info(read.settingsFile);
        QFile file(read.settingsFile);
        QString reason;
        if (info.isDir())
            reason = QStringLiteral("ist ein Ordner");
        else if (!file.open(QIODevice::ReadOnly))
            reason = file.errorString();
        // Read once, never written: the recorder runs as a user that may not write /etc.
        const settings::IniSnapshot snapshot = settings::IniFile(read.settingsFile).snapshot();
        if (reason.isEmpty())
            reason = snapshot.readError();
        if (!reason.isEmpty())
            return fail(
                QStringLiteral("Die Einstellungsdatei \"%1\" kann nicht gelesen werden: %2.")
                    .arg(read.settingsFile, reason));
        const QString refusal = workbench::strictSettingsRefusal(snapshot, read.settingsFile);
        if (!refusal.isEmpty())
            return fail(refusal);
        const QString section = workbench::RecordSection.toString();
        for (const QString& key : workbench::recordKeys()) {
            const QString value = snapshot.readString(section, key, QString()).trimmed();
            const QString origin =
                QStringLiteral("%1 [%2] %3").arg(read.settingsFile, section, key);
            if (!value.isEmpty() && !workbench::takeRecordSetting(read, key, value, origin, error))
                return fail(error);
        }
        if (!workbench::takePublishSection(publishing, snapshot, read.settingsFile, error))
            return fail(error);
        read.channels = workbench::readChannels(snapshot);
        if (!read.channels.refusals.isEmpty()) {
            const workbench::ChannelRefusal& refused = read.channels.refusals.constFirst();
            return fail(QStringLiteral("%1 [%2] %3: %4")
                            .arg(read.settingsFile, workbench::ChannelSection, refused.key,
                                 refused.reason));
        }
        alarmTexts = workbench::readAlarmTexts(snapshot);
        alarmOrigin = QStringLiteral("%1 [%2]").arg(read.settingsFile, workbench::AlarmSection);
    }
    for (const Option& o : valued) {
        if (parser.isSet(o.option) &&
            !workbench::takeRecordSetting(read, o.key, parser.value(o.option),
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
    if (publishOptions->enabled())
        read.publishing = *publishOptions;
    // The command line's alarms replace the file's; both are read in the files' number format.
    if (parser.isSet(alarm)) {
        alarmTexts = parser.values(alarm);
        alarmOrigin = QStringLiteral("--alarm");
    }
    // A service refuses to start on a text that is no alarm: the first one is named.
    read.alarms = workbench::parseAlarmTexts(alarmTexts, read.recording.locale);
    if (!read.alarms.refusals.isEmpty()) {
        const workbench::AlarmRefusal& refused = read.alarms.refusals.constFirst();
        return fail(QStringLiteral("%1 \"%2\": %3").arg(alarmOrigin, refused.text, refused.reason));
    }
    if (read.recording.folder.isEmpty())
        read.recording.folder = stateDirectory.isEmpty() ? QDir::currentPath() : stateDirectory;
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
        "Dateien: NAME-JJJJMMTTTHHMMSSZ.csv (beim Schreiben .csv.part) mit ihrem Index .csv.idx,\n"
        "NAME-events.jsonl.\n"
        "SIGTERM und SIGINT schließen die Datei und beenden, SIGHUP beginnt eine neue Datei.\n");
}

QString recorderVersion() {
    return QStringLiteral("wavelo-record " WAVELO_VERSION "\n");
}

} // namespace wavelo::recorder
