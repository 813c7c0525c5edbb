#include "settings/commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace wavelo::settings {

namespace {

// The options QGuiApplication and QApplication take from the command line themselves.
const QStringList& windowSystemOptions() {
    // Without dashes, as the parser's unknownOptionNames() gives them.
    static const QStringList names{QStringLiteral("platform"),
                                   QStringLiteral("platformpluginpath"),
                                   QStringLiteral("platformtheme"),
                                   QStringLiteral("plugin"),
                                   QStringLiteral("qwindowgeometry"),
                                   QStringLiteral("geometry"),
                                   QStringLiteral("qwindowicon"),
                                   QStringLiteral("icon"),
                                   QStringLiteral("qwindowtitle"),
                                   QStringLiteral("title"),
                                   QStringLiteral("reverse"),
                                   QStringLiteral("session"),
                                   QStringLiteral("style"),
                                   QStringLiteral("stylesheet"),
                                   QStringLiteral("widgetcount"),
                                   QStringLiteral("display"),
                                   QStringLiteral("name"),
                                   QStringLiteral("dialogs"),
                                   QStringLiteral("nograb"),
                                   QStringLiteral("dograb"),
                                   QStringLiteral("visual"),
                                   QStringLiteral("qmljsdebugger")};
    return names;
}

QString quoted(const QString& text) {
    return u'"' + text + u'"';
}

QString dashed(const QString& name) {
    // "v" becomes "-v" and "port" becomes "--port", also when the user typed "-port".
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// QCommandLineParser's own messages are English; these are the cases it reports.
QString parseError(const QCommandLineParser& parser, const QStringList& arguments,
                   const QStringList& valued, const QStringList& flags) {
    // Looked at first, and only the first unknown name goes into the message.
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return QStringLiteral("Unbekannte Option ") + quoted(dashed(unknown.first())) + u'.';
    // The first argument is the program's name.
    for (const QString& arg : arguments.mid(1)) {
        // What follows "--" is positional for the parser and cannot be the faulty option.
        if (arg == u"--")
            break;
        const QString bare = arg.startsWith(u"--") ? arg.mid(2) : arg.mid(1);
        // "--connect=1" gives the name "connect" with the sign at 7, and a flag with a value is
        // the fault; "--port" as the last argument has no sign and lacks its value.
        const qsizetype eq = bare.indexOf(u'=');
        const QString name = eq < 0 ? bare : bare.left(eq);
        if (eq >= 0 && flags.contains(name))
            return QStringLiteral("Die Option ") + quoted(dashed(name)) +
                   QStringLiteral(" nimmt keinen Wert.");
        // The parser takes whatever follows as the value, so a value is missing only at the end.
        // "--port --connect" parses, with "--connect" as the port, and is turned down later by
        // portNumber().
        if (eq < 0 && valued.contains(name) && arg == arguments.last())
            return QStringLiteral("Nach ") + quoted(dashed(name)) +
                   QStringLiteral(" fehlt der Wert.");
    }
    // Any other cause keeps the parser's own text.
    return parser.errorText();
}

std::optional<int> portNumber(const QString& text) {
    // Five characters keep the value at 99999 or less, so the sum below cannot overflow an int.
    // Leading zeros count: "00080" is 80, "000080" is refused.
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        // Compared by hand because QChar's digit test also accepts the digits of other scripts,
        // which the subtraction below would turn into wrong numbers.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value < 1 || value > 65535)
        return std::nullopt;
    return value;
}

// FOLDER/NAME: a recorder's files NAME-….csv (or a ".part" being written) in FOLDER.
bool namesRecorderFiles(const QFileInfo& info) {
    const QString name = info.fileName();
    if (name.isEmpty() || name.contains(u'*') || name.contains(u'?') || name.contains(u'['))
        return false;
    return !info.dir()
                .entryList({name + QStringLiteral("-*.csv"), name + QStringLiteral("-*.csv.part")},
                           QDir::Files)
                .isEmpty();
}

CommandLine failure(const QString& message) {
    CommandLine result;
    result.action = CommandLine::Action::Error;
    result.error = message;
    return result;
}

} // namespace

bool isHostText(const QString& host) {
    // A leading dash mostly means a forgotten value: "--server --connect" would make "--connect"
    // the host. Only the form is tested here; the name is not looked up.
    if (host.isEmpty() || host.startsWith(u'-'))
        return false;
    for (const QChar c : host)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    return true;
}

CommandLine parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // "-server" means "--server", and Qt's "-platform" is one unknown name, not eight letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    const QCommandLineOption server(QStringLiteral("server"), QString(), QStringLiteral("HOST"));
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("N"));
    const QCommandLineOption connect(QStringLiteral("connect"), QString());
    const QCommandLineOption settings(QStringLiteral("settings"), QString(),
                                      QStringLiteral("FILE"));
    const QCommandLineOption view(QStringLiteral("view"), QString(), QStringLiteral("PATH"));
    parser.addOptions({help, version, server, port, connect, settings, view});

    if (!parser.parse(arguments)) {
        const QStringList valued{QStringLiteral("server"), QStringLiteral("port"),
                                 QStringLiteral("settings"), QStringLiteral("view")};
        const QStringList flags{QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("v"),
                                QStringLiteral("version"), QStringLiteral("connect")};
        CommandLine result = failure(parseError(parser, arguments, valued, flags));
        const QStringList unknown = parser.unknownOptionNames();
        result.onlyWindowSystemOptionsUnknown = !unknown.isEmpty();
        for (const QString& name : unknown)
            if (!windowSystemOptions().contains(name))
                result.onlyWindowSystemOptionsUnknown = false;
        return result;
    }
    if (!parser.positionalArguments().isEmpty())
        return failure(QStringLiteral("Unerwartetes Argument ") +
                       quoted(parser.positionalArguments().first()) + u'.');
    CommandLine result;
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::Help;
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Action::Version;
        return result;
    }
    // A repeated option counts with its last value, as with most programs.
    if (parser.isSet(server)) {
        const QString host = parser.values(server).last();
        if (!isHostText(host))
            return failure(QStringLiteral("Ungültiger Server ") + quoted(host) +
                           QStringLiteral(": erwartet wird ein Rechnername oder eine "
                                          "IP-Adresse."));
        result.server = host;
    }
    if (parser.isSet(port)) {
        const QString text = parser.values(port).last();
        const std::optional<int> number = portNumber(text);
        if (!number)
            return failure(QStringLiteral("Ungültiger Port ") + quoted(text) +
                           QStringLiteral(": erwartet wird eine Zahl von 1 bis 65535."));
        result.port = QString::number(*number);
    }
    if (parser.isSet(settings)) {
        const QString file = parser.values(settings).last();
        const QFileInfo info(file);
        if (file.isEmpty())
            return failure(QStringLiteral("Nach \"--settings\" fehlt der Dateiname."));
        if (info.isDir())
            return failure(QStringLiteral("Die Einstellungsdatei ") + quoted(file) +
                           QStringLiteral(" ist ein Ordner."));
        if (!info.absoluteDir().exists())
            return failure(QStringLiteral("Den Ordner der Einstellungsdatei ") + quoted(file) +
                           QStringLiteral(" gibt es nicht."));
        result.settingsFile = info.absoluteFilePath();
    }
    if (parser.isSet(view)) {
        const QString file = parser.values(view).last();
        const QFileInfo info(file);
        if (file.isEmpty())
            return failure(QStringLiteral("Nach \"--view\" fehlt der Dateiname."));
        if (!info.isFile() && !info.isDir() && !namesRecorderFiles(info))
            return failure(QStringLiteral("Die Aufzeichnung ") + quoted(file) +
                           QStringLiteral(" gibt es nicht."));
        result.viewFile = info.absoluteFilePath();
    }
    result.connect = parser.isSet(connect);
    return result;
}

QString commandLineHelp() {
    return QStringLiteral(
        "Aufruf: wavelo [Optionen]\n"
        "Client und Messplatz für das Quarlin-Messgerät.\n"
        "\n"
        "Optionen:\n"
        "  -h, --help         Diese Hilfe zeigen und beenden.\n"
        "  -v, --version      Die Version zeigen und beenden.\n"
        "  --server HOST      Server (Rechnername oder IP-Adresse) für diesen Lauf.\n"
        "  --port N           Port (1 bis 65535) für diesen Lauf.\n"
        "  --connect          Verbinden, sobald das Fenster offen ist.\n"
        "  --settings FILE    Diese Einstellungsdatei statt wavelo.ini verwenden.\n"
        "  --view PATH        Die Aufzeichnung PATH im Fenster \"Aufzeichnung ansehen\"\n"
        "                     öffnen: eine Datei (auch eine .part, die noch geschrieben\n"
        "                     wird), einen Ordner mit den Dateien eines Rekorders oder\n"
        "                     ORDNER/NAME für die Dateien NAME-*.csv darin.\n"
        "\n"
        "Server und Port aus der Befehlszeile gelten nur für diesen Lauf; die\n"
        "Einstellungsdatei behält ihre Werte, solange sie im Fenster nicht geändert werden.\n");
}

QString versionText() {
    // WAVELO_VERSION has to be a string literal, since it is joined with its neighbours at compile
    // time.
    return QStringLiteral("wavelo " WAVELO_VERSION "\n");
}

} // namespace wavelo::settings
