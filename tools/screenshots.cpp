// Starts Wavelo's window against the in-process simulator, records a little on every recorder
// page and saves a picture of each page: the pictures the README shows.
#include "device/devicesession.h"
#include "quarlin_simulator.h"
#include "ui/application.h"
#include "ui/connectionpage.h"
#include "ui/livepanel.h"
#include "ui/mainwindow.h"
#include "ui/recorderpages.h"
#include "widgets/chartwidget.h"
#include "widgets/wrappingtabwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>

using namespace wavelo::ui;

namespace {
void runFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void save(MainWindow& form, const QString& dir, const QString& name) {
    runFor(150);
    const QString path = QDir(dir).filePath(name);
    form.grab().save(path);
    QTextStream(stdout) << "saved " << path << '\n';
}
} // namespace

int main(int argc, char** argv) {
    WaveloApplication app(argc, argv);
    // The pictures show the window as a German desktop does, whatever this machine's locale:
    // decimal commas in the read-outs, as in the files.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(outDir);

    QuarlinSimulator device;
    device.listen();
    QTemporaryDir programDir;
    MainWindow form(programDir.filePath(QStringLiteral("wavelo")));
    app.setErrorReporter(&form.errors());
    form.errors().setPresenter(
        [](const QString& text) { QTextStream(stderr) << "error box: " << text << '\n'; });
    form.restoreSettings();
    form.resize(900, 680); // taller and wider than at start, so every control is in view
    form.show();
    form.connectionPage->serverBox->setEditText(QStringLiteral("127.0.0.1"));
    form.connectionPage->portBox->setEditText(QString::number(device.port()));
    form.connectionPage->onConnectClicked();
    runFor(500);

    form.pageControl->setCurrentIndex(0);
    save(form, outDir, QStringLiteral("page-title.png"));
    // The link health read-out with a device that answers 2 to 8 ms late and leaves every 50th
    // request unanswered.
    form.connectionPage->autoConnectCheck->setChecked(true);
    form.pageControl->setCurrentWidget(form.connectionPage);
    device.setDelayMs(5);
    device.setJitterMs(3);
    device.setDropEvery(50);
    runFor(3000);
    save(form, outDir, QStringLiteral("page-connection.png"));
    device.setOptions(SimulatorOptions{});

    form.tyPage->channelBox->setCurrentIndex(2);
    form.tyPage->timeBaseBox->setCurrentIndex(2); // 5 second sweeps
    form.tyPage->onTimeBaseChosen();
    form.pageControl->setCurrentWidget(form.tyPage);
    form.tyPage->onStartClicked();
    runFor(3500);
    save(form, outDir, QStringLiteral("page-ty.png"));
    form.tyPage->onStartClicked();

    form.pageControl->setCurrentWidget(form.xyPage);
    form.session().setInterval(10);
    form.xyPage->onStartClicked();
    runFor(2500);
    save(form, outDir, QStringLiteral("page-xy.png"));
    form.xyPage->onStartClicked();

    form.pageControl->setCurrentWidget(form.bitPage);
    form.bitPage->timeBaseBox->setCurrentIndex(1); // 2 second sweeps
    form.bitPage->onTimeBaseChosen();
    // The TY recorder's continuous ramp drives the outputs, which the simulator echoes as inputs.
    form.tyPage->continuousCheck->setChecked(true);
    form.tyPage->timeBaseBox->setCurrentIndex(0); // 1 second sweeps, one ramp a second
    form.tyPage->onTimeBaseChosen();
    form.tyPage->onStartClicked();
    form.bitPage->onStartClicked();
    runFor(1600);
    save(form, outDir, QStringLiteral("page-bit.png"));
    return 0;
}
