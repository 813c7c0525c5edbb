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

struct CountOption {
    QCommandLineOption option;
    int SimulatorOptions::*field;
};

// A non-negative whole number, or -1 when the text is none.
int parseCount(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= 0 ? value : -1;
}

QHostAddress parseHost(const QString& text) {
    if (text.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost);
    if (text.compare(QLatin1String("any"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::AnyIPv4);
    return QHostAddress(text);
}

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
        std::printf("quarlin-sim: replay over after %llu frames (%s); requests go unanswered\n",
                    static_cast<unsigned long long>(frames.served()),
                    qPrintable(error.isEmpty() ? QStringLiteral("end of file") : error));
        std::fflush(stdout);
    }
    return frame;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quarlin-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulates the Quarlin measurement device on a TCP port. Answers \"A1\" "
                       "and \"D1\" with one frame each and takes \"O1dddd\" as the outputs."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringList{"p", "port"},
                                  QStringLiteral("TCP port to listen on (default 1080)."),
                                  QStringLiteral("N"), QStringLiteral("1080"));
    const QCommandLineOption host(
        QStringList{"host"},
        QStringLiteral("Address to listen on: an IP address, localhost or any "
                       "(default 127.0.0.1)."),
        QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption split(QStringList{"split"},
                                   QStringLiteral("Send each frame in two writes, a pause apart."));
    const QCommandLineOption join(QStringList{"join"},
                                  QStringLiteral("Send two frames in one write (the answer to a "
                                                 "request waits for the next request)."));
    const QCommandLineOption silent(QStringList{"silent"},
                                    QStringLiteral("Accept connections but never answer."));
    const QCommandLineOption reset(
        QStringList{"reset"},
        QStringLiteral("Answer the first request with half a frame, then reset the connection."));
    const QCommandLineOption closeAfter(QStringList{"close-after-frame"},
                                        QStringLiteral("Close the connection after each frame."));
    const QCommandLineOption stampAtAnswer(
        QStringList{"stamp-at-answer"},
        QStringLiteral("Stamp each frame when its answer leaves, not when its request came."));
    const std::vector<CountOption> counts{
        {QCommandLineOption(QStringList{"noise"},
                            QStringLiteral("Send N random bytes before each frame."),
                            QStringLiteral("N")),
         &SimulatorOptions::noiseBytes},
        {QCommandLineOption(QStringList{"bad-field"},
                            QStringLiteral("Every Nth frame has a channel A that is not a "
                                           "number (\"02a5\")."),
                            QStringLiteral("N")),
         &SimulatorOptions::badFieldEvery},
        {QCommandLineOption(QStringList{"flood"},
                            QStringLiteral("Send MB megabytes of noise before the first frame of "
                                           "each connection."),
                            QStringLiteral("MB")),
         &SimulatorOptions::floodMegabytes},
        {QCommandLineOption(QStringList{"pause"},
                            QStringLiteral("Pause inside a split frame and before a reset, in "
                                           "milliseconds (default 50)."),
                            QStringLiteral("MS")),
         &SimulatorOptions::pauseMs},
        {QCommandLineOption(QStringList{"delay"},
                            QStringLiteral("Answer each request MS milliseconds after it came "
                                           "(answers keep their order)."),
                            QStringLiteral("MS")),
         &SimulatorOptions::delayMs},
        {QCommandLineOption(QStringList{"jitter"},
                            QStringLiteral("Spread each answer's delay by up to MS milliseconds "
                                           "either way, evenly."),
                            QStringLiteral("MS")),
         &SimulatorOptions::jitterMs},
        {QCommandLineOption(QStringList{"drop"},
                            QStringLiteral("Leave every Nth request of a connection unanswered."),
                            QStringLiteral("N")),
         &SimulatorOptions::dropEvery},
    };
    const QCommandLineOption replay(
        QStringList{"replay"},
        QStringLiteral("Answer each request with the next frame of FILE (a recording or a raw "
                       "log) instead of the clock; when the file is over, requests go "
                       "unanswered."),
        QStringLiteral("FILE"));
    parser.addOptions({port, host, split, join, silent, reset, closeAfter, stampAtAnswer, replay});
    for (const CountOption& count : counts)
        parser.addOption(count.option);
    parser.process(app);

    SimulatorOptions options;
    options.splitFrames = parser.isSet(split);
    options.joinFrames = parser.isSet(join);
    options.silent = parser.isSet(silent);
    options.resetMidFrame = parser.isSet(reset);
    options.closeAfterFrame = parser.isSet(closeAfter);
    options.stampAtAnswer = parser.isSet(stampAtAnswer);
    // A replayed frame keeps the stamp its file gives it.
    if (options.stampAtAnswer && parser.isSet(replay))
        return fail(QStringLiteral("--stamp-at-answer does not go with --replay"));
    for (const CountOption& count : counts) {
        if (!parser.isSet(count.option))
            continue;
        const QString text = parser.value(count.option);
        const int value = parseCount(text);
        if (value < 0)
            return fail(QStringLiteral("--%1 needs a whole number >= 0, not \"%2\"")
                            .arg(count.option.names().constFirst(), text));
        options.*count.field = value;
    }

    const int portNumber = parseCount(parser.value(port));
    if (portNumber < 0 || portNumber > 65535)
        return fail(QStringLiteral("invalid port \"%1\"").arg(parser.value(port)));
    const QHostAddress address = parseHost(parser.value(host));
    if (address.isNull())
        return fail(QStringLiteral("invalid address \"%1\"").arg(parser.value(host)));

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
        return fail(QStringLiteral("cannot listen on %1 port %2: %3")
                        .arg(address.toString())
                        .arg(portNumber)
                        .arg(simulator.errorString()));
    std::printf("quarlin-sim listening on %s port %u\n", qPrintable(simulator.address().toString()),
                unsigned(simulator.port()));
    std::fflush(stdout);
    return app.exec();
}
