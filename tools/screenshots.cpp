// Starts Wavelo's window against the in-process simulator, records a little on every recorder
// page and saves a picture of each page: the pictures the README shows.
#include "device/devicesession.h"
#include "quarlin_simulator.h"
#include "traces/timetrace.h"
#include "ui/alarmsdialog.h"
#include "ui/application.h"
#include "ui/chartinspector.h"
#include "ui/mainwindow.h"
#include "ui/measurementswindow.h"
#include "ui/triggercontrol.h"
#include "ui/triggerdialog.h"
#include "widgets/chartmapping.h"
#include "widgets/chartwidget.h"
#include "widgets/wrappingtabwidget.h"
#include "windowdriver.h"
#include "workbench/workbench.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextStream>

using namespace wavelo::ui;
using Page = WindowDriver::Page;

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

// The window and a window of its own side by side in one picture.
void saveBeside(MainWindow& form, QWidget& other, const QString& dir, const QString& name) {
    const QImage main = form.grab().toImage();
    const QImage side = other.grab().toImage();
    QImage both(main.width() + side.width() + 8, std::max(main.height(), side.height()),
                QImage::Format_RGB32);
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawImage(0, 0, main);
    painter.drawImage(main.width() + 8, 0, side);
    painter.end();
    const QString path = QDir(dir).filePath(name);
    both.save(path);
    QTextStream(stdout) << "saved " << path << '\n';
}

// A key pressed on a control, as the keyboard would.
void press(QWidget* target, Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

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
    const WindowDriver driver(&form);
    app.setErrorReporter(&form.errors());
    form.errors().setPresenter(
        [](const QString& text) { QTextStream(stderr) << "error box: " << text << '\n'; });
    form.restoreSettings();
    form.resize(900, 680); // taller and wider than at start, so every control is in view
    form.show();
    driver.serverBox()->setEditText(QStringLiteral("127.0.0.1"));
    driver.portBox()->setEditText(QString::number(device.port()));
    driver.clickConnect();
    runFor(500);

    driver.showPage(Page::Title);
    save(form, outDir, QStringLiteral("page-title.png"));
    // The link health read-out with a device that answers 2 to 8 ms late and leaves every 50th
    // request unanswered.
    driver.autoConnectCheck()->setChecked(true);
    driver.showPage(Page::Connection);
    device.setDelayMs(5);
    device.setJitterMs(3);
    device.setDropEvery(50);
    runFor(3000);
    save(form, outDir, QStringLiteral("page-connection.png"));
    device.setOptions(SimulatorOptions{});

    driver.channelBox()->setCurrentIndex(2);
    WindowDriver::choose(driver.timeBaseBox(Page::Time), 2); // 5 second sweeps
    driver.showPage(Page::Time);
    driver.clickStart(Page::Time);
    runFor(3500);
    save(form, outDir, QStringLiteral("page-ty.png"));

    // The same sweep paused, two cursors on it and its "Messwerte" window beside the window.
    driver.chartAction(Page::Time, "pauseAction")->trigger();
    wavelo::widgets::ChartWidget* chart = driver.chart(Page::Time);
    chart->setFocus();
    press(chart, Qt::Key_Home);
    for (int i = 0; i < 30; ++i)
        press(chart, Qt::Key_Right);
    press(chart, Qt::Key_Tab);
    press(chart, Qt::Key_End);
    for (int i = 0; i < 30; ++i)
        press(chart, Qt::Key_Left);
    driver.chartAction(Page::Time, "measurementsAction")->trigger();
    MeasurementsWindow* measurements = driver.measurementsWindow(Page::Time);
    runFor(300);
    saveBeside(form, *measurements, outDir, QStringLiteral("inspect-ty.png"));
    measurements->hide();
    driver.chartAction(Page::Time, "pauseAction")->trigger();
    driver.clickStart(Page::Time);

    driver.showPage(Page::Xy);
    driver.session().setInterval(10);
    driver.clickStart(Page::Xy);
    runFor(2500);
    save(form, outDir, QStringLiteral("page-xy.png"));
    driver.clickStart(Page::Xy);

    driver.showPage(Page::Bit);
    WindowDriver::choose(driver.timeBaseBox(Page::Bit), 1); // 2 second sweeps
    // The TY recorder's continuous ramp drives the outputs, which the simulator echoes as inputs.
    driver.continuousCheck(Page::Time)->setChecked(true);
    WindowDriver::choose(driver.timeBaseBox(Page::Time), 0); // 1 second sweeps, one ramp a second
    driver.clickStart(Page::Time);
    driver.clickStart(Page::Bit);
    runFor(1600);
    save(form, outDir, QStringLiteral("page-bit.png"));

    // The bit sweep paused and zoomed about its middle, the cursors around the edges there.
    driver.chartAction(Page::Bit, "pauseAction")->trigger();
    wavelo::widgets::ChartWidget* bitChart = driver.chart(Page::Bit);
    const auto plotAt = [bitChart](double share) {
        const wavelo::widgets::PlotContext& plot = bitChart->plotContext();
        return QPoint(plot.PlotLeft + int(share * plot.PlotWidth),
                      plot.PlotTop + plot.PlotHeight / 2);
    };
    ChartInspector* bitInspector = driver.inspector(Page::Bit);
    bitInspector->setMenuPlace(plotAt(0.35));
    driver.chartAction(Page::Bit, "cursorAAction")->trigger();
    for (int i = 0; i < 6; ++i)
        press(bitChart, Qt::Key_Plus);
    bitInspector->setMenuPlace(plotAt(0.1));
    driver.chartAction(Page::Bit, "cursorAAction")->trigger();
    bitInspector->setMenuPlace(plotAt(0.9));
    driver.chartAction(Page::Bit, "cursorBAction")->trigger();
    driver.chartAction(Page::Bit, "measurementsAction")->trigger();
    MeasurementsWindow* bitMeasurements = driver.measurementsWindow(Page::Bit);
    runFor(300);
    saveBeside(form, *bitMeasurements, outDir, QStringLiteral("inspect-bit.png"));
    bitMeasurements->hide();
    driver.chartAction(Page::Bit, "pauseAction")->trigger();

    // Alarms typed into "Bedingungen…" as a user does, the ramp and the sweeps stopped so the
    // alarms alone drive the outputs; the first one latched in the status line.
    driver.clickStart(Page::Bit);
    driver.clickStart(Page::Time);
    driver.continuousCheck(Page::Time)->setChecked(false);
    driver.session().setInterval(10);

    // One sweep at the next rise of channel A through 2.5 V, a fifth of it before the trigger;
    // the trigger's dialog beside the window as it was filled in.
    TriggerDialog triggerDialog(QStringLiteral("TY-Schreiber"), {});
    triggerDialog.modeBox()->setCurrentIndex(2);
    triggerDialog.conditionEdit()->setText(QStringLiteral("A steigt über 2,5 V hyst 0,1"));
    triggerDialog.preTriggerBox()->setValue(20);
    triggerDialog.accept();
    driver.trigger(Page::Time)->apply(triggerDialog.settings());
    driver.chartAction(Page::Time, "removeCursorsAction")->trigger();
    WindowDriver::choose(driver.timeBaseBox(Page::Time), 2); // 5 second sweeps
    driver.showPage(Page::Time);
    driver.clickStart(Page::Time);
    QElapsedTimer triggerWait;
    triggerWait.start();
    while (form.workbench().timeTrace().recording() && triggerWait.elapsed() < 30000)
        runFor(100);
    triggerDialog.show();
    runFor(300);
    saveBeside(form, triggerDialog, outDir, QStringLiteral("trigger-ty.png"));
    triggerDialog.hide();
    driver.trigger(Page::Time)->apply({});

    driver.showPage(Page::Connection);
    form.findChild<QPushButton*>(QStringLiteral("conditionsButton"))->click();
    auto* alarms = form.findChild<AlarmsDialog*>();
    for (const char* text :
         {"Schwelle: A steigt über 2,5 V hyst 0,1 -> Ausgang 7 ein, markieren, halten",
          "A fällt unter 2,5 V hyst 0,1 -> Ausgang 7 aus", "Eingang 7 wird 1 -> markieren",
          "B außerhalb 0,5 bis 4,5 V"}) {
        alarms->textEdit()->setText(QString::fromUtf8(text));
        alarms->addAlarm();
    }
    alarms->textEdit()->setText(QStringLiteral("A steigt über 2,5 V -> Ausgang 7 blinkt"));
    alarms->addAlarm();
    QElapsedTimer waited;
    waited.start();
    while (driver.latchedAlarmText().isEmpty() && waited.elapsed() < 30000)
        runFor(100);
    runFor(1500);
    saveBeside(form, *alarms, outDir, QStringLiteral("alarms.png"));
    return 0;
}
