#include "recorder/recorder.h"
#include "recorder/recordercommandline.h"
#include "recorder/servicenotifier.h"
#include "recorder/signalpipe.h"
#include "workbench/workbench.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <QCoreApplication>
#include <QSysInfo>

using namespace wavelo::recorder;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // systemd may give several folders, separated by colons; the first is ours.
    const QString state = qEnvironmentVariable("STATE_DIRECTORY").section(u':', 0, 0);
    const RecorderCommandLine line =
        parseRecorderCommandLine(app.arguments(), state, QSysInfo::machineHostName());
    switch (line.action) {
    case RecorderCommandLine::Action::Error:
        std::fprintf(stderr, "wavelo-record: %s\nHilfe: wavelo-record --help\n",
                     qPrintable(line.error));
        return RecorderUsageStatus;
    case RecorderCommandLine::Action::Help:
        std::fputs(recorderHelp().toLocal8Bit().constData(), stdout);
        return 0;
    case RecorderCommandLine::Action::Version:
        std::fputs(recorderVersion().toLocal8Bit().constData(), stdout);
        return 0;
    case RecorderCommandLine::Action::Run:
        break;
    }

    SignalPipe signalPipe;
    ServiceNotifier service;
    // No raw log: the journal tells what happened, and the rows are the measurements.
    wavelo::workbench::Workbench bench{QString()};
    Recorder recorder(bench, line.settings, Recorder::systemEnvironment());
    try {
        recorder.start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wavelo-record: %s\n", e.what());
        return RecorderStartStatus;
    }
    QObject::connect(&recorder, &Recorder::statusChanged, &service, &ServiceNotifier::status);
    QObject::connect(&signalPipe, &SignalPipe::hangUp, &recorder, &Recorder::startNewFile);
    QObject::connect(&recorder, &Recorder::failed, &app, [&](const QString& message) {
        std::fprintf(stderr, "wavelo-record: %s\n", qPrintable(message));
        service.stopping();
        QCoreApplication::exit(RecorderStartStatus);
    });
    QObject::connect(&signalPipe, &SignalPipe::terminate, &app, [&](int number) {
        service.stopping();
        recorder.stop(number == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM"));
        QCoreApplication::quit();
    });
    service.ready();
    return app.exec();
}
