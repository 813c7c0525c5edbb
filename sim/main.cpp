#include "quarlin_simulator.h"
#include "recording/replayreader.h"

#include <cstdio>
#include <memory>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <stdexcept>

using namespace wavelo::recording;

namespace {

// Ties a command-line option to the SimulatorOptions member it fills, so that one loop in main can
// read and check all the numeric options. A new one needs just another entry in the counts list.
struct CountOption {
    QCommandLineOption option;
    int SimulatorOptions::*field;
};

// A non-negative whole number, or -1 when the text is none.
int parseCount(const QString& text) {
    bool ok = false;
    // An empty text, "12x" or a number too large for int leaves ok false, so the caller gets -1,
    // just as for "-5".
    const int value = text.toInt(&ok);
    return ok && value >= 0 ? value : -1;
}

// The two words are matched in any case; other text must be a literal IP address, as QHostAddress
// looks up no names. Text it cannot read gives a null address, which main tests for. "any" covers
// IPv4 interfaces only.
QHostAddress parseHost(const QString& text) {
    if (text.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost);
    if (text.compare(QLatin1String("any"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::AnyIPv4);
    return QHostAddress(text);
}

// Returns the exit status 1, so that main can report and leave in one statement.
int fail(const QString& message) {
    std::fprintf(stderr, "quarlin-sim: %s\n", qPrintable(message));
    return 1;
}

// Serves the file's frames and says once when it is over.
std::optional<QByteArray> nextFileFrame(ReplayFrames& frames, bool& told) {
    std::optional<QByteArray> frame = frames.next();
    if (!frame && !told) {
        told = true;
        const QString& error = frames.reader().error();
        std::printf("quarlin-sim: Wiedergabe nach %llu Rahmen zu Ende (%s); Anfragen bleiben "
                    "unbeantwortet\n",
                    static_cast<unsigned long long>(frames.served()),
                    qPrintable(error.isEmpty() ? QStringLiteral("Dateiende") : error));
        std::fflush(stdout);
    }
    return frame;
}

// In the form of the other two programs' help, which QCommandLineParser's English one is not.
QString helpText(const std::vector<QCommandLineOption>& options) {
    constexpr qsizetype Column = 24;
    constexpr qsizetype Width = 79;
    QString text = QStringLiteral(
        "Aufruf: quarlin-sim [Optionen]\n"
        "Spielt das Quarlin-Messgerät an einem TCP-Port. Beantwortet \"A1\" und \"D1\" mit\n"
        "je einem Rahmen und nimmt \"O1dddd\" als die Ausgänge.\n"
        "\n"
        "Optionen:\n");
    for (const QCommandLineOption& option : options) {
        QStringList names;
        for (const QString& name : option.names())
            names.append((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
        QString head = QStringLiteral("  ") + names.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty())
            head += u' ' + option.valueName();
        QString line = head.size() < Column - 1 ? head.leftJustified(Column)
                                                : head + u'\n' + QString(Column, u' ');
        qsizetype used = Column;
        for (const QString& word : option.description().split(u' ')) {
            if (used > Column && used + 1 + word.size() > Width) {
                line += u'\n' + QString(Column, u' ');
                used = Column;
            } else if (used > Column) {
                line += u' ';
                ++used;
            }
            line += word;
            used += word.size();
        }
        text += line + u'\n';
    }
    return text;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quarlin-sim"));

    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{"h", "help"},
                                  QStringLiteral("Diese Hilfe zeigen und beenden."));
    const QCommandLineOption port(QStringList{"p", "port"},
                                  QStringLiteral("TCP-Port, an dem er wartet (Vorgabe: 1080)."),
                                  QStringLiteral("N"), QStringLiteral("1080"));
    const QCommandLineOption host(
        QStringList{"host"},
        QStringLiteral("Adresse, an der er wartet: eine IP-Adresse, localhost oder any "
                       "(Vorgabe: 127.0.0.1)."),
        QStringLiteral("ADRESSE"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption split(
        QStringList{"split"},
        QStringLiteral("Jeden Rahmen in zwei Schreibvorgängen senden, eine Pause dazwischen."));
    const QCommandLineOption join(QStringList{"join"},
                                  QStringLiteral("Zwei Rahmen in einem Schreibvorgang senden (die "
                                                 "Antwort wartet auf die nächste Anfrage)."));
    const QCommandLineOption silent(QStringList{"silent"},
                                    QStringLiteral("Verbindungen annehmen, aber nie antworten."));
    const QCommandLineOption reset(
        QStringList{"reset"},
        QStringLiteral("Die erste Anfrage mit einem halben Rahmen beantworten, dann die Verbindung "
                       "zurücksetzen."));
    const QCommandLineOption closeAfter(
        QStringList{"close-after-frame"},
        QStringLiteral("Die Verbindung nach jedem Rahmen schließen."));
    const QCommandLineOption stampAtAnswer(
        QStringList{"stamp-at-answer"},
        QStringLiteral(
            "Den Zeitstempel nehmen, wenn die Antwort abgeht, nicht wenn die Anfrage kam."));
    const std::vector<CountOption> counts{
        {QCommandLineOption(QStringList{"noise"},
                            QStringLiteral("Vor jedem Rahmen N zufällige Bytes senden."),
                            QStringLiteral("N")),
         &SimulatorOptions::noiseBytes},
        {QCommandLineOption(QStringList{"bad-field"},
                            QStringLiteral("Jeder N-te Rahmen hat in Kanal A keine Zahl "
                                           "(\"02a5\")."),
                            QStringLiteral("N")),
         &SimulatorOptions::badFieldEvery},
        {QCommandLineOption(QStringList{"flood"},
                            QStringLiteral("Vor dem ersten Rahmen jeder Verbindung MB Megabyte "
                                           "Rauschen senden."),
                            QStringLiteral("MB")),
         &SimulatorOptions::floodMegabytes},
        {QCommandLineOption(QStringList{"pause"},
                            QStringLiteral("Pause in einem geteilten Rahmen und vor einem "
                                           "Zurücksetzen, in Millisekunden (Vorgabe: 50)."),
                            QStringLiteral("MS")),
         &SimulatorOptions::pauseMs},
        {QCommandLineOption(QStringList{"delay"},
                            QStringLiteral("Jede Anfrage MS Millisekunden nach ihrem Eingang "
                                           "beantworten (Antworten behalten ihre Reihenfolge)."),
                            QStringLiteral("MS")),
         &SimulatorOptions::delayMs},
        {QCommandLineOption(
             QStringList{"jitter"},
             QStringLiteral("Die Verzögerung jeder Antwort um bis zu MS "
                            "Millisekunden nach beiden Seiten streuen, gleichmäßig."),
             QStringLiteral("MS")),
         &SimulatorOptions::jitterMs},
        {QCommandLineOption(
             QStringList{"drop"},
             QStringLiteral("Jede N-te Anfrage einer Verbindung unbeantwortet lassen."),
             QStringLiteral("N")),
         &SimulatorOptions::dropEvery},
    };
    const QCommandLineOption replay(
        QStringList{"replay"},
        QStringLiteral("Jede Anfrage mit dem nächsten Rahmen aus DATEI (einer Aufzeichnung oder "
                       "einem Rohprotokoll) statt der Uhr beantworten; ist die Datei zu Ende, "
                       "bleiben Anfragen unbeantwortet."),
        QStringLiteral("DATEI"));
    std::vector<QCommandLineOption> all{help,   port,  host,       split,         join,
                                        silent, reset, closeAfter, stampAtAnswer, replay};
    for (const CountOption& count : counts)
        all.push_back(count.option);
    for (const QCommandLineOption& option : all)
        parser.addOption(option);
    if (!parser.parse(app.arguments())) {
        // Qt words its refusals in English; the two it makes are told here in German.
        const QStringList unknown = parser.unknownOptionNames();
        const QString reason =
            unknown.isEmpty()
                ? QStringLiteral("eine Option ohne ihren Wert oder mit einem, den sie nicht nimmt")
                : QStringLiteral("unbekannte Option \"%1\"").arg(unknown.constFirst());
        return fail(reason + QStringLiteral("\nHilfe: quarlin-sim --help"));
    }
    if (parser.isSet(help)) {
        std::fputs(qPrintable(helpText(all)), stdout);
        return 0;
    }

    SimulatorOptions options;
    options.splitFrames = parser.isSet(split);
    options.joinFrames = parser.isSet(join);
    options.silent = parser.isSet(silent);
    options.resetMidFrame = parser.isSet(reset);
    options.closeAfterFrame = parser.isSet(closeAfter);
    options.stampAtAnswer = parser.isSet(stampAtAnswer);
    // A replayed frame keeps the stamp its file gives it.
    if (options.stampAtAnswer && parser.isSet(replay))
        return fail(QStringLiteral("--stamp-at-answer passt nicht zu --replay"));
    for (const CountOption& count : counts) {
        if (!parser.isSet(count.option))
            continue;
        const QString text = parser.value(count.option);
        const int value = parseCount(text);
        if (value < 0)
            return fail(QStringLiteral("--%1 braucht eine ganze Zahl ab 0, nicht \"%2\"")
                            .arg(count.option.names().constFirst(), text));
        options.*count.field = value;
    }

    const int portNumber = parseCount(parser.value(port));
    if (portNumber < 0 || portNumber > 65535)
        return fail(QStringLiteral("ungültiger Port \"%1\"").arg(parser.value(port)));
    const QHostAddress address = parseHost(parser.value(host));
    if (address.isNull())
        return fail(QStringLiteral("ungültige Adresse \"%1\"").arg(parser.value(host)));

    QuarlinSimulator simulator(options);
    std::shared_ptr<ReplayFrames> fileFrames;
    if (parser.isSet(replay)) {
        try {
            fileFrames = std::make_shared<ReplayFrames>(parser.value(replay));
        } catch (const std::runtime_error& e) {
            return fail(QString::fromUtf8(e.what()));
        }
        auto told = std::make_shared<bool>(false);
        simulator.setFrameSource([fileFrames, told] { return nextFileFrame(*fileFrames, *told); });
    }
    if (!simulator.listen(address, quint16(portNumber)))
        return fail(QStringLiteral("kann nicht an %1 Port %2 warten: %3")
                        .arg(address.toString())
                        .arg(portNumber)
                        .arg(simulator.errorString()));
    std::printf("quarlin-sim listening on %s port %u\n", qPrintable(simulator.address().toString()),
                unsigned(simulator.port()));
    std::fflush(stdout);
    return app.exec();
}
