#include "generatoroptions.h"

#include <QCommandLineParser>
#include <QDateTime>

namespace wavelo::generator {

namespace {

// The first record of a run without --start: a fixed time, so two runs make the same files.
constexpr QStringView DefaultStart = u"2026-12-17T00:00:00Z";

std::optional<qint64> parseStart(const QString& text) {
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid() || time.timeSpec() != Qt::UTC)
        return std::nullopt;
    return time.toMSecsSinceEpoch();
}

std::optional<qint64> parsePeriod(const QString& text) {
    const auto period = recording::parseRotation(text);
    if (!period || period->kind != recording::Rotation::Kind::Period)
        return std::nullopt;
    return period->periodMs;
}

std::optional<qint64> parseCount(const QString& text, qint64 max) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0 || value > max)
        return std::nullopt;
    return value;
}

} // namespace

QString generatorHelp() {
    return QStringLiteral(
        "Aufruf: wavelo-generate --out ORDNER [Optionen]\n"
        "Schreibt eine Aufzeichnung im Format des Fensters und von wavelo-record: A ein "
        "langsamer Sinus,\nB eine Rampe, die Eingänge zählend, Spitzen eines Datensatzes und "
        "Lücken; dazu NAME-generated.json\nmit den Dateien, Spitzen und Lücken.\n\n"
        "  -o, --out ORDNER        Ordner der Dateien (muss bestehen)\n"
        "  -n, --name NAME         Anfang der Dateinamen (wavelo)\n"
        "      --start ZEIT        erster Datensatz, ISO 8601 UTC (2026-12-17T00:00:00Z)\n"
        "  -d, --duration DAUER    Spanne: 30s, 10min, 24h, 7d (1h)\n"
        "  -i, --interval MS       Abstand der Datensätze, 1 bis 60000 ms (1)\n"
        "  -r, --rotate WANN       eine Datei je Periode wie wavelo-record --rotate (1h …)\n"
        "      --journal           auch NAME-events.jsonl wie wavelo-record\n"
        "      --spikes N          Spitzen (8)\n"
        "      --gaps N            Lücken (3)\n"
        "      --variant N         Variante: wählt Lage und Breite (1)\n"
        "      --decimal-point Z   Dezimaltrenner der Volt-Spalten (,)\n"
        "      --free-bytes GRÖSSE so viel freien Platz annehmen statt des Ordners eigenem\n"
        "  -h, --help              diese Hilfe\n");
}

GeneratorCommandLine parseGeneratorCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption out({QStringLiteral("o"), QStringLiteral("out")}, QString(),
                                 QStringLiteral("DIR"));
    const QCommandLineOption name({QStringLiteral("n"), QStringLiteral("name")}, QString(),
                                  QStringLiteral("NAME"));
    const QCommandLineOption start(QStringLiteral("start"), QString(), QStringLiteral("TIME"));
    const QCommandLineOption duration({QStringLiteral("d"), QStringLiteral("duration")}, QString(),
                                      QStringLiteral("SPAN"));
    const QCommandLineOption interval({QStringLiteral("i"), QStringLiteral("interval")}, QString(),
                                      QStringLiteral("MS"));
    const QCommandLineOption rotate({QStringLiteral("r"), QStringLiteral("rotate")}, QString(),
                                    QStringLiteral("WHEN"));
    const QCommandLineOption journal(QStringLiteral("journal"));
    const QCommandLineOption spikes(QStringLiteral("spikes"), QString(), QStringLiteral("N"));
    const QCommandLineOption gaps(QStringLiteral("gaps"), QString(), QStringLiteral("N"));
    const QCommandLineOption variant(QStringLiteral("variant"), QString(), QStringLiteral("N"));
    const QCommandLineOption point(QStringLiteral("decimal-point"), QString(),
                                   QStringLiteral("CHAR"));
    const QCommandLineOption freeBytes(QStringLiteral("free-bytes"), QString(),
                                       QStringLiteral("SIZE"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({out, name, start, duration, interval, rotate, journal, spikes, gaps, variant,
                       point, freeBytes, help});

    GeneratorCommandLine result;
    auto refuse = [&result](const QString& why) {
        result.action = GeneratorCommandLine::Action::Error;
        result.error = why;
        return result;
    };
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    if (parser.isSet(help)) {
        result.action = GeneratorCommandLine::Action::Help;
        return result;
    }
    if (!parser.positionalArguments().isEmpty())
        return refuse(
            QStringLiteral("Unbekanntes Argument „%1“.").arg(parser.positionalArguments().first()));
    GeneratorSetup& s = result.setup;
    s.dir = parser.value(out);
    if (s.dir.isEmpty())
        return refuse(QStringLiteral("--out ORDNER fehlt."));
    if (parser.isSet(name))
        s.name = parser.value(name);
    const auto first =
        parseStart(parser.isSet(start) ? parser.value(start) : DefaultStart.toString());
    if (!first)
        return refuse(QStringLiteral("--start: „%1“ ist keine Zeit in UTC wie %2.")
                          .arg(parser.value(start), DefaultStart));
    s.startMs = *first;
    const auto span =
        parsePeriod(parser.isSet(duration) ? parser.value(duration) : QStringLiteral("1h"));
    if (!span)
        return refuse(QStringLiteral("--duration: „%1“ ist keine Dauer wie 30s, 10min, 24h, 7d.")
                          .arg(parser.value(duration)));
    s.durationMs = *span;
    if (parser.isSet(interval)) {
        const auto ms = parseCount(parser.value(interval), 60000);
        if (!ms || *ms < 1)
            return refuse(QStringLiteral("--interval: „%1“ ist kein Abstand von 1 bis 60000 ms.")
                              .arg(parser.value(interval)));
        s.intervalMs = *ms;
    }
    if (parser.isSet(rotate)) {
        const auto period = parsePeriod(parser.value(rotate));
        if (!period)
            return refuse(QStringLiteral("--rotate: „%1“ ist keine Periode wie 5min, 1h, 1d.")
                              .arg(parser.value(rotate)));
        s.rotation = {recording::Rotation::Kind::Period, *period, 0};
    }
    s.journal = parser.isSet(journal);
    for (const auto& [option, target] :
         {std::pair{&spikes, &s.spikes}, std::pair{&gaps, &s.gaps}}) {
        if (!parser.isSet(*option))
            continue;
        const auto n = parseCount(parser.value(*option), 1000000);
        if (!n)
            return refuse(QStringLiteral("--%1: „%2“ ist keine Zahl von 0 bis 1000000.")
                              .arg(option->names().first(), parser.value(*option)));
        *target = int(*n);
    }
    if (parser.isSet(variant)) {
        const auto n = parseCount(parser.value(variant), std::numeric_limits<qint64>::max());
        if (!n)
            return refuse(
                QStringLiteral("--variant: „%1“ ist keine Zahl.").arg(parser.value(variant)));
        s.variant = quint64(*n);
    }
    if (parser.isSet(point)) {
        const QString text = parser.value(point);
        if (text != u"," && text != u".")
            return refuse(QStringLiteral("--decimal-point: „,“ oder „.“, nicht „%1“.").arg(text));
        s.decimalPoint = text.toUtf8();
    }
    if (parser.isSet(freeBytes)) {
        const auto bytes = recording::parseByteSize(parser.value(freeBytes));
        if (!bytes)
            return refuse(QStringLiteral("--free-bytes: „%1“ ist keine Größe wie 500MB, 2GB.")
                              .arg(parser.value(freeBytes)));
        s.freeBytes = *bytes;
    }
    return result;
}

} // namespace wavelo::generator
