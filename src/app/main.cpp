/*
 * Runs the program from the command line to the exit status. Requests that need no window are
 * answered first; otherwise the window is built, given its stored settings and then the values
 * from the command line. A publisher is started if the settings ask for one, and a failure there
 * leaves the window running without it. After the event loop the publisher is detached and stopped
 * before the settings are saved.
 */
#include "publish/publisher.h"
#include "settings/commandline.h"
#include "settings/filelocations.h"
#include "settings/inifile.h"
#include "ui/application.h"
#include "ui/mainwindow.h"
#include "widgets/placement.h"
#include "workbench/workbench.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <QSysInfo>

using namespace wavelo::publish;
using namespace wavelo::settings;
using wavelo::workbench::Workbench;
using namespace wavelo::ui;
using namespace wavelo::widgets;

namespace {

// Help, version and errors need no window, so they work without a display too.
int answerWithoutWindow(const CommandLine& line) {
    if (line.action == CommandLine::Action::Error) {
        std::fprintf(stderr, "wavelo: %s\nHilfe: wavelo --help\n", qPrintable(line.error));
        return CommandLineErrorStatus;
    }
    const QString text =
        line.action == CommandLine::Action::Help ? commandLineHelp() : versionText();
    // The temporary byte array lives until the end of this statement, so the pointer from
    // constData stays valid for the call.
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return 0;
}

// The window publishes its frames when the settings file's [Publish] section names a broker or a
// database; the publisher's news go to the console and the raw log.
std::unique_ptr<Publisher> startPublishing(MainWindow& form, const QString& settingsPath) {
    const IniSnapshot settings = IniFile(settingsPath).snapshot();
    PublishOptionsReader reader;
    QString error;
    const auto read = [&settings](const QString& key) {
        return settings.readString(PublishSection.toString(), key, QString());
    };
    if (!reader.takeSection(read, settingsPath, error)) {
        form.errors().show(error);
        return nullptr;
    }
    const std::optional<PublishOptions> options = reader.finish(QSysInfo::machineHostName(), error);
    // A missing value means an error, which is shown; options that are merely not enabled end here
    // without a box.
    if (!options || !options->enabled()) {
        if (!options)
            form.errors().show(error);
        return nullptr;
    }
    Workbench& bench = form.workbench();
    auto publisher = std::make_unique<Publisher>(*options, &bench.session());
    try {
        publisher->start();
    } catch (const std::exception& e) {
        form.errors().show(QString::fromUtf8(e.what()));
        return nullptr;
    }
    QObject::connect(
        publisher.get(), &Publisher::event, &bench,
        [&bench](const QString&, const QJsonObject&, const QString& text) { bench.report(text); });
    // The workbench gets a plain pointer while ownership goes to the caller, which clears the
    // pointer again before the publisher is destroyed.
    bench.setPublisher(publisher.get());
    return publisher;
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    CommandLine line = parseCommandLine(arguments);
    // Options of Qt's own (-platform, -style) are judged once QApplication has taken them.
    if (line.action != CommandLine::Action::Run && !line.onlyWindowSystemOptionsUnknown)
        return answerWithoutWindow(line);

    WaveloApplication app(argc, argv);
    if (line.action != CommandLine::Action::Run) {
        // Qt has removed the options it knows by now, so -platform passes this second parse, while
        // an option unknown to both still ends the program.
        line = parseCommandLine(QCoreApplication::arguments());
        if (line.action != CommandLine::Action::Run)
            return answerWithoutWindow(line);
    }
    FileLocations files = chooseFileLocations(QCoreApplication::applicationFilePath());
    // Replaces the settings path alone; the log file stays where chooseFileLocations put it.
    if (!line.settingsFile.isEmpty())
        files.settings = line.settingsFile;

    MainWindow form(files);
    app.setErrorReporter(&form.errors());
    form.restoreSettings();
    // Applied after restoreSettings, so the values given for this run come after the stored ones.
    if (line.server)
        form.useServerForThisRun(*line.server);
    if (line.port)
        form.usePortForThisRun(*line.port);

    centreOnScreen(form);
    form.show();
    // Declared after the window, so it is destroyed before the session it points to. It is also in
    // place before a connection is requested below.
    const std::unique_ptr<Publisher> publisher = startPublishing(form, files.settings);
    if (line.connect)
        form.connectWhenShown();
    const int rc = app.exec();
    if (publisher) {
        // Detach first, so the workbench no longer holds the publisher while it stops.
        form.workbench().setPublisher(nullptr);
        publisher->stop();
    }
    // A failed save is shown but does not change the exit status.
    try {
        form.saveSettings();
    } catch (const std::exception& e) {
        form.errors().show(ErrorReporter::withFullStop(QString::fromUtf8(e.what())));
    }
    return rc;
}
