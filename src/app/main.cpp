#include "settings/commandline.h"
#include "settings/filelocations.h"
#include "settings/settingsstore.h"
#include "ui/application.h"
#include "ui/connectionpage.h"
#include "ui/mainwindow.h"
#include "widgets/placement.h"
#include "workbench/benchsettings.h"
#include "workbench/workbench.h"

#include <cstdio>
#include <exception>
#include <QSysInfo>

using namespace wavelo::settings;
using wavelo::workbench::BenchSettings;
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
        line = parseCommandLine(QCoreApplication::arguments());
        if (line.action != CommandLine::Action::Run)
            return answerWithoutWindow(line);
    }
    FileLocations files = chooseFileLocations(QCoreApplication::applicationFilePath());
    if (!line.settingsFile.isEmpty())
        files.settings = line.settingsFile;

    // The settings file is read once here; the window and its bench take what it holds.
    const SettingsStore store(files.settings);
    BenchSettings settings = wavelo::workbench::readBenchSettings(
        store.snapshot(), store.path(), defaultServer(), QSysInfo::machineHostName());
    settings.runOnly = {line.server, line.port};
    Workbench bench(files.log);
    MainWindow form(bench, store);
    app.setErrorReporter(&form.errors());
    form.restoreSettings(settings);

    centreOnScreen(form);
    form.show();
    form.startPublishing(settings);
    if (line.connect)
        form.connectWhenShown();
    if (!line.viewFile.isEmpty())
        form.viewRecording(line.viewFile);
    const int rc = app.exec();
    bench.stopPublishing();
    try {
        form.saveSettings();
    } catch (const std::exception& e) {
        form.errors().show(ErrorReporter::withFullStop(QString::fromUtf8(e.what())));
    }
    // The window's reporter goes with the window, before the application.
    app.setErrorReporter(nullptr);
    return rc;
}
