// wavelo-generate: writes a recording of any length for the benches and the browser's figures
// (docs/development.md, "Generated recordings"); not part of CI.
#include "generatoroptions.h"

#include <cstdio>
#include <QCoreApplication>
#include <QFileInfo>

using namespace wavelo::generator;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const GeneratorCommandLine line = parseGeneratorCommandLine(app.arguments());
    if (line.action == GeneratorCommandLine::Action::Help) {
        std::fputs(generatorHelp().toUtf8().constData(), stdout);
        return 0;
    }
    if (line.action == GeneratorCommandLine::Action::Error) {
        std::fprintf(stderr, "wavelo-generate: %s\n", line.error.toUtf8().constData());
        return 2;
    }
    int told = -1;
    try {
        const GeneratedRecording made = generateRecording(line.setup, [&told](double done) {
            const int percent = int(done * 100);
            if (percent / 5 != told / 5) {
                told = percent;
                std::fprintf(stderr, "\r%3d %%", percent);
            }
        });
        std::fprintf(stderr, "\n");
        const double rows = double(made.plan.rows);
        std::printf("%llu Zeilen in %lld Datei(en), %.3f GB, %.1f s: %.2f M Zeilen/s, "
                    "%.0f MB/s\n",
                    static_cast<unsigned long long>(made.plan.rows), qint64(made.files.size()),
                    double(made.bytes) / 1e9, made.seconds, rows / made.seconds / 1e6,
                    double(made.bytes) / made.seconds / 1e6);
        std::printf("%lld Spitzen, %lld Lücken: %s\n", qint64(made.plan.spikes.size()),
                    qint64(made.plan.gaps.size()), made.listPath.toUtf8().constData());
        if (!made.journalPath.isEmpty())
            std::printf("Ereignisse: %s\n", made.journalPath.toUtf8().constData());
    } catch (const GeneratorError& e) {
        std::fprintf(stderr, "wavelo-generate: %s\n", e.what());
        return 1;
    }
    return 0;
}
