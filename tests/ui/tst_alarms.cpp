// The alarms in the window: their dialog and its refusals, the settings file that keeps them,
// and a run against the simulator in which an input switches an output, marks the recording's
// journal, holds a latched alarm in the status line and starts and stops the recording. And the
// recorders' trigger on the same conditions: its dialog, its settings, a single sweep.
#include "conditions/alarmtext.h"
#include "device/devicesession.h"
#include "device/linkhealth.h"
#include "formfixture.h"
#include "quarlin_simulator.h"
#include "recording/recordingwriter.h"
#include "settings/inifile.h"
#include "sim_frame.h"
#include "testmain.h"
#include "traces/timetrace.h"
#include "ui/alarmsdialog.h"
#include "ui/chartinspector.h"
#include "ui/triggercontrol.h"
#include "ui/triggerdialog.h"
#include "widgets/chartwidget.h"
#include "workbench/alarmwatch.h"
#include "workbench/consolelog.h"
#include "workbench/recordingsession.h"
#include "workbench/sweeptrigger.h"
#include "workbench/workbench.h"

#include <functional>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using namespace wavelo;
using quarlinsim::buildFrame;

namespace {

QList<QJsonObject> journalLines(const QString& path) {
    QFile file(path);
    QList<QJsonObject> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    return lines;
}

QStringList eventNames(const QList<QJsonObject>& lines) {
    QStringList names;
    for (const QJsonObject& line : lines)
        names << line.value(QStringLiteral("event")).toString();
    return names;
}

ui::AlarmsDialog* openDialog(FormFixture& f) {
    f->findChild<QPushButton*>(QStringLiteral("conditionsButton"))->click();
    return f->findChild<ui::AlarmsDialog*>();
}

} // namespace

class AlarmsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void dialogRefusesAddsAndStores();
    void enterTakesTheLineOnce();
    void longLineKeepsTheDialogsWidth();
    void inputSwitchesAnOutputAndMarksTheRecording();
    void triggerDialogRefusesAndSettingsKeepIt();
    void triggerOutOfViewIsReachedByKeyAndMenu_data();
    void triggerOutOfViewIsReachedByKeyAndMenu();
    void singleTriggerGivesOneSweepThatStartsThere();
    void refusedChannelIsToldAndLeftUncalibrated();
};

void AlarmsTest::dialogRefusesAddsAndStores() {
    FormFixture f;
    ui::AlarmsDialog* dialog = openDialog(f);
    QVERIFY(dialog && dialog->isVisible());

    // A word the form does not know: refused with its place, nothing changes.
    dialog->textEdit()->setText(QStringLiteral("A steigt über 2,5 V -> Ausgang 7 blinkt"));
    QVERIFY(!dialog->addAlarm());
    QVERIFY(dialog->problemLabel()->text().startsWith(QStringLiteral("Stelle 34:")));
    QCOMPARE(dialog->textEdit()->cursorPosition(), 33);
    QCOMPARE(f->workbench().alarms().alarms().size(), 0);

    const QString first =
        QStringLiteral("Grenze: A steigt über 2,5 V hyst 0,1 V -> Ausgang 7 ein, markieren");
    const QString second = QStringLiteral("Eingang 3 wird 1 -> halten");
    dialog->textEdit()->setText(first);
    QVERIFY(dialog->addAlarm());
    dialog->textEdit()->setText(second);
    QVERIFY(dialog->addAlarm());
    QCOMPARE(dialog->table()->rowCount(), 2);
    QCOMPARE(dialog->table()->item(1, 0)->text(), QStringLiteral("Alarm 2"));

    // Written when changed, read at the next start.
    const settings::IniFile file(f->settingsPath());
    QCOMPARE(file.readString(QStringLiteral("Alarms"), QStringLiteral("Count"), QString()),
             QStringLiteral("2"));
    QCOMPARE(file.readString(QStringLiteral("Alarms"), QStringLiteral("Alarm1"), QString()), first);
    dialog->table()->selectRow(0);
    dialog->removeAlarm();
    QCOMPARE(file.readString(QStringLiteral("Alarms"), QStringLiteral("Count"), QString()),
             QStringLiteral("1"));
    QCOMPARE(file.readString(QStringLiteral("Alarms"), QStringLiteral("Alarm2"), QString()),
             QString());

    ui::MainWindow again(f.programPath());
    again.restoreSettings();
    QCOMPARE(again.workbench().alarms().texts(), QStringList{second});

    // A settings file that cannot be written: told in a box, and the alarm works all the same.
    QVERIFY(QFile::remove(f->settingsPath()));
    QVERIFY(QDir().mkdir(f->settingsPath()));
    dialog->textEdit()->setText(first);
    QVERIFY(dialog->addAlarm());
    QCOMPARE(f->workbench().alarms().alarms().size(), 2);
    QCOMPARE(f.boxes.size(), 1);
}

// Enter takes the line once, from the text field and from the table alike: the selected row is
// changed, else a line is added; no refusal follows a success. The text field has the focus
// whenever the dialog opens.
void AlarmsTest::enterTakesTheLineOnce() {
    FormFixture f;
    ui::AlarmsDialog* dialog = openDialog(f);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->focusWidget(), dialog->textEdit());
    const settings::IniFile file(f->settingsPath());
    const auto stored = [&] {
        QStringList texts;
        const int count =
            file.readString(QStringLiteral("Alarms"), QStringLiteral("Count"), QString()).toInt();
        for (int i = 1; i <= count; ++i)
            texts << file.readString(QStringLiteral("Alarms"), QStringLiteral("Alarm%1").arg(i),
                                     QString());
        return texts;
    };

    const QString first = QStringLiteral("Eingang 3 wird 1 -> markieren");
    dialog->textEdit()->setText(first);
    QTest::keyClick(dialog->textEdit(), Qt::Key_Return);
    QCOMPARE(f->workbench().alarms().texts(), QStringList{first});
    QCOMPARE(dialog->problemLabel()->text(), QString());

    // Enter on the selected row: that row is taken again, not copied.
    dialog->table()->setFocus();
    dialog->table()->selectRow(0);
    QCOMPARE(dialog->textEdit()->text(), first);
    QTest::keyClick(dialog->table(), Qt::Key_Return);
    QCOMPARE(f->workbench().alarms().texts(), QStringList{first});
    QCOMPARE(stored(), QStringList{first});
    QCOMPARE(dialog->problemLabel()->text(), QString());

    // Changed in the text field, the keypad's Enter changes the selected row.
    const QString changed = QStringLiteral("Eingang 3 wird 0 -> markieren");
    dialog->table()->selectRow(0);
    dialog->textEdit()->setFocus();
    dialog->textEdit()->setText(changed);
    QTest::keyClick(dialog->textEdit(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(f->workbench().alarms().texts(), QStringList{changed});
    QCOMPARE(stored(), QStringList{changed});
    QCOMPARE(dialog->problemLabel()->text(), QString());

    // A refusal is told once and changes nothing.
    dialog->textEdit()->setText(QStringLiteral("Eingang 9 wird 1"));
    QTest::keyClick(dialog->textEdit(), Qt::Key_Return);
    QVERIFY(dialog->problemLabel()->text().startsWith(QStringLiteral("Stelle 9:")));
    QCOMPARE(stored(), QStringList{changed});

    dialog->table()->setFocus();
    dialog->close();
    QCOMPARE(openDialog(f), dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->focusWidget(), dialog->textEdit());
}

// A pasted line of 100,000 characters: the text field keeps a bounded start of it, the refusal
// quotes a few characters, and neither dialog grows wider than it was.
void AlarmsTest::longLineKeepsTheDialogsWidth() {
    const QString pasted(100000, u'A');
    const auto refusedNarrow = [&](QDialog& dialog, QLineEdit* edit, QLabel* problem,
                                   const std::function<void()>& take) {
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const int width = dialog.width();
        edit->setText(pasted);
        QVERIFY(edit->text().size() <= 1000);
        take();
        dialog.layout()->activate();
        QCOMPARE(dialog.width(), width);
        QVERIFY(dialog.minimumSizeHint().width() <= width);
        QVERIFY2(problem->text().contains(QStringLiteral("AAAA…“")), qPrintable(problem->text()));
        QVERIFY(problem->text().size() < 200);
    };

    FormFixture f;
    ui::AlarmsDialog* alarms = openDialog(f);
    refusedNarrow(*alarms, alarms->textEdit(), alarms->problemLabel(),
                  [&] { QVERIFY(!alarms->addAlarm()); });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(f->workbench().alarms().alarms().size(), 0);

    ui::TriggerDialog trigger(QStringLiteral("TY-Schreiber"), {});
    trigger.show();
    refusedNarrow(trigger, trigger.conditionEdit(), trigger.problemLabel(), [&] {
        trigger.accept();
        QCOMPARE(trigger.result(), int(QDialog::Rejected));
    });
}

// The simulator's input 3 goes on after 30 answers and off after 60. The first alarm switches
// output 7, marks and stays latched; the second stops the recording the user started, the third
// starts a new one on its own when input 3 comes on again.
void AlarmsTest::inputSwitchesAnOutputAndMarksTheRecording() {
    QuarlinSimulator device;
    QVERIFY(device.listen());
    int answers = 0;
    device.setFrameSource([&answers] {
        ++answers;
        const int inputs = answers % 90 >= 30 && answers % 90 < 60 ? 8 : 0;
        return buildFrame(1000 + answers, 10, 20, inputs).left(30);
    });
    FormFixture f;
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    QList<conditions::Alarm> alarms;
    for (const char* text : {"Schalter: Eingang 3 wird 1 -> Ausgang 7 ein, markieren, halten",
                             "Eingang 3 wird 0 -> Aufzeichnung stoppen",
                             "Eingänge xxxx1xxx wird wahr -> Aufzeichnung starten"})
        alarms.append(conditions::parseAlarm(QString::fromUtf8(text)));
    f->workbench().alarms().setAlarms(alarms);

    const QString recording = QDir(f.dir()).filePath(QStringLiteral("run.csv"));
    f.fileDialogs().save = [recording](QWidget*, const QString&, const QString&, const QString&) {
        return recording;
    };
    f.recordCheck()->setChecked(true);
    f.session().setInterval(5);
    f.connectTo(device.port());
    QTRY_COMPARE(device.outputs(), 128);
    QVERIFY(f.outputBox(7)->isChecked());
    QCOMPARE(f.latchedAlarmText(), QStringLiteral("Alarm: Schalter (Strg+Q quittiert)"));
    QTRY_VERIFY(!f.recordCheck()->isChecked());
    // Input 3 on again: a new file of the alarm's own beside the first.
    QTRY_VERIFY(f.recordCheck()->isChecked());
    const QString second = f->workbench().recording().path();
    QCOMPARE(QFileInfo(second).absolutePath(), QFileInfo(recording).absolutePath());
    QVERIFY(QFileInfo(second).fileName().startsWith(QStringLiteral("wavelo-")));
    QTRY_VERIFY(!f.recordCheck()->isChecked());
    f.clickClose();
    QTRY_VERIFY(f.healthLabel()->text().contains(QStringLiteral("Reaktion")));

    QTest::keyClick(&f.form(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(f.latchedAlarmText(), QString());
    QCOMPARE(f.boxes, QStringList());

    const QList<QJsonObject> first = journalLines(QDir(f.dir()).filePath("run-events.jsonl"));
    // Input 3 on fires the first alarm and the third (whose start finds the file open), input 3
    // off the second.
    QStringList expected{"recording-started", "alarm", "mark", "alarm", "alarm",
                         "recording-stopped"};
    QCOMPARE(eventNames(first).join(' '), expected.join(' '));
    QCOMPARE(first.at(0).value("by").toString(), QStringLiteral("user"));
    QCOMPARE(first.at(1).value("outputs").toInt(), 128);
    QCOMPARE(first.at(2).value("stamp").toInteger(), first.at(1).value("stamp").toInteger());
    QCOMPARE(first.at(5).value("by").toString(), QStringLiteral("alarm"));
    const QString secondJournal = QFileInfo(second).completeBaseName() + "-events.jsonl";
    const QList<QJsonObject> next = journalLines(QDir(f.dir()).filePath(secondJournal));
    QCOMPARE(next.value(0).value("by").toString(), QStringLiteral("alarm"));
    QVERIFY(eventNames(next).contains("mark"));
    QCOMPARE(eventNames(next).last(), QStringLiteral("recording-stopped"));
}

// The dialog takes a trigger only when it can start a sweep; the page keeps it in [YT], a new
// window starts with it, and "Dauer" is locked outside Auto. A text that is no condition in the
// file is told and leaves the recorder as it always was.
void AlarmsTest::triggerDialogRefusesAndSettingsKeepIt() {
    FormFixture f;
    ui::TriggerDialog dialog(QStringLiteral("TY-Schreiber"), {});
    dialog.modeBox()->setCurrentIndex(2);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(dialog.problemLabel()->text().contains(QStringLiteral("brauchen eine Bedingung")));
    dialog.conditionEdit()->setText(QStringLiteral("A steigt über 2,5 V -> Ausgang 7 ein"));
    dialog.accept();
    QVERIFY(dialog.problemLabel()->text().startsWith(QStringLiteral("Stelle 21:")));
    dialog.conditionEdit()->setText(QStringLiteral("A steigt über 6 V"));
    dialog.accept();
    QVERIFY(dialog.problemLabel()->text().contains(QStringLiteral("6")));
    // Normal would wait for ever: the way back of the hysteresis lies below 0 V.
    dialog.conditionEdit()->setText(QStringLiteral("A steigt über 2,5 V hyst 3"));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(
        dialog.problemLabel()->text().startsWith(QStringLiteral("Stelle 26: Mit der Hysterese")));
    QCOMPARE(dialog.conditionEdit()->cursorPosition(), 25);
    dialog.conditionEdit()->setText(QStringLiteral("A steigt über 2.5 V hyst 0,1"));
    dialog.preTriggerBox()->setValue(20);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.settings().mode, traces::TriggerMode::Single);
    QCOMPARE(dialog.settings().preTriggerPercent, 20);

    f.trigger(WindowDriver::Page::Time)->apply(dialog.settings());
    QVERIFY(!f.continuousCheck(WindowDriver::Page::Time)->isEnabled());
    QCOMPARE(f->workbench().timeTrace().viewStartSeconds(), -6.0);
    const settings::IniSnapshot ini = settings::IniFile(f->settingsPath()).snapshot();
    QCOMPARE(ini.readString("YT", "TriggerMode", {}), QStringLiteral("Einzeln"));
    QCOMPARE(ini.readString("YT", "Trigger", {}), QStringLiteral("A steigt über 2,5 V hyst 0,1 V"));
    QCOMPARE(ini.readInteger("YT", "PreTrigger", 0), 20);
    // While the recorder runs its trigger stays as it started.
    f.clickStart(WindowDriver::Page::Time);
    QVERIFY(!f.control<QPushButton>(WindowDriver::Page::Time, "triggerButton")->isEnabled());
    f.clickStart(WindowDriver::Page::Time);

    ui::MainWindow again(f.programPath());
    again.restoreSettings();
    QCOMPARE(again.workbench().timeTrigger().settings(), dialog.settings());

    settings::IniFile(f->settingsPath()).writeString("DD", "Trigger", "Eingang 9 wird 1");
    settings::IniFile(f->settingsPath()).writeString("DD", "TriggerMode", "Normal");
    ui::MainWindow third(f.programPath());
    third.restoreSettings();
    QCOMPARE(third.workbench().bitTrigger().settings(), workbench::TriggerSettings{});
    QVERIFY(third.workbench().console().lines().join('\n').contains(
        QStringLiteral("Bit-Schreiber: Trigger nicht übernommen")));
}

void AlarmsTest::triggerOutOfViewIsReachedByKeyAndMenu_data() {
    QTest::addColumn<WindowDriver::Page>("page");
    QTest::addColumn<QString>("title");
    QTest::newRow("TY") << WindowDriver::Page::Time << QStringLiteral("Trigger – TY-Schreiber");
    QTest::newRow("bit") << WindowDriver::Page::Bit << QStringLiteral("Trigger – Bit-Schreiber");
}

// At the starting size the page's "Tri&gger…" lies beyond its right edge: its key and the
// chart's menu open the dialog all the same, and the menu's entry is locked with the button.
void AlarmsTest::triggerOutOfViewIsReachedByKeyAndMenu() {
    QFETCH(WindowDriver::Page, page);
    QFETCH(QString, title);
    FormFixture f;
    f.showPage(page);
    f->show();
    f->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.form()));
    QPushButton* button = f.control<QPushButton>(page, "triggerButton");
    QWidget* shown = f.page(page);
    QVERIFY(!shown->rect().contains(button->mapTo(shown, button->rect().center())));

    // The dialog runs its own loop: whoever opened it, this closes it and tells its title.
    QString opened;
    QTimer closer;
    closer.setInterval(10);
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto* dialog = qobject_cast<ui::TriggerDialog*>(QApplication::activeModalWidget())) {
            opened = dialog->windowTitle();
            dialog->reject();
        }
    });
    closer.start();
    // An access key clicks its button a moment later, as a mouse would.
    QTest::keyClick(&f.form(), Qt::Key_G, Qt::AltModifier);
    QTRY_COMPARE(opened, title);
    opened.clear();
    QAction* entry = f.chartAction(page, "triggerAction");
    entry->trigger();
    QCOMPARE(opened, title);

    f.clickStart(page);
    QVERIFY(!entry->isEnabled());
    f.clickStart(page);
    QVERIFY(entry->isEnabled());
}

// Channel A of the simulator climbs 2 counts an answer and falls back to 0 after 255, its clock
// 5 ms an answer. "A steigt über 2,5 V" as a single trigger with 20 % before it: one 1 s sweep
// whose record at t = 0 is the first sample at or above the level, the samples before it with
// negative times (in the text copy too), the trigger marked over the chart's picture only, and
// the recorder stopped.
void AlarmsTest::singleTriggerGivesOneSweepThatStartsThere() {
    QuarlinSimulator device;
    QVERIFY(device.listen());
    int answers = 0;
    device.setFrameSource([&answers] {
        ++answers;
        return buildFrame(1'000'000 + 5 * answers, (2 * answers) % 256, 20, 0).left(30);
    });
    FormFixture f;
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    f.showPage(WindowDriver::Page::Time);
    f.trigger(WindowDriver::Page::Time)
        ->apply({traces::TriggerMode::Single,
                 conditions::parseCondition(QStringLiteral("A steigt über 2,5 V hyst 0,1")), 20});
    WindowDriver::choose(f.timeBaseBox(WindowDriver::Page::Time), 0);
    f.session().setInterval(2);
    f.connectTo(device.port());
    f.clickStart(WindowDriver::Page::Time);
    const traces::TimeTrace& trace = f->workbench().timeTrace();
    QVERIFY(trace.armed());
    QTRY_VERIFY_WITH_TIMEOUT(!trace.recording(), 30000);
    QCOMPARE(f.startButton(WindowDriver::Page::Time)->text(), QStringLiteral("Start"));

    const auto records = trace.records();
    QVERIFY(trace.triggered());
    int zero = -1;
    for (std::size_t k = 0; k < records.size(); ++k)
        if (records[k].elapsed == 0)
            zero = int(k);
    QVERIFY(zero > 0);
    QVERIFY(records[std::size_t(zero)].A >= 128);
    QVERIFY(records[std::size_t(zero - 1)].A < 128);
    QVERIFY(records.front().elapsed >= -200 && records.front().elapsed < 0);
    QCOMPARE(records.back().elapsed, 795);

    f.copyTextAction(WindowDriver::Page::Time)->trigger();
    const QString text = QGuiApplication::clipboard()->text();
    QVERIFY(text.startsWith(QLocale().toString(records.front().elapsed / 1000.0, 'f', 3)));
    QVERIFY(text.startsWith(QStringLiteral("-0,")));

    widgets::ChartWidget* chart = f.chart(WindowDriver::Page::Time);
    chart->repaint();
    const int x = chart->pixelX(0);
    const int flagY = chart->plotContext().PlotTop - 3;
    const QImage shown = chart->grab().toImage();
    const qreal ratio = shown.devicePixelRatio();
    const QColor mark = ui::TriggerMarkColour;
    QCOMPARE(shown.pixelColor(int(x * ratio), int(flagY * ratio)), mark);
    QVERIFY(chart->image().pixelColor(int(x * ratio), int(flagY * ratio)) != mark);
}

// A channel key the window cannot take is told in the console, as a bad alarm is; that channel
// goes on uncalibrated and the others as stored.
void AlarmsTest::refusedChannelIsToldAndLeftUncalibrated() {
    FormFixture f;
    const settings::IniFile ini(f->settingsPath());
    ini.writeString("Channels", "A.Name", "Temperatur");
    ini.writeString("Channels", "A.Calibration", "Tabelle 0=0; 1=10; 2=5");
    ini.writeString("Channels", "B.Name", "Kraft");
    ini.writeString("Channels", "B.Unit", "N");
    ini.writeString("Channels", "B.Calibration", "Faktor 2; Versatz 1");
    ui::MainWindow window(f.programPath());
    window.restoreSettings();
    const QString console = window.workbench().console().lines().join('\n');
    QVERIFY2(console.contains(
                 QStringLiteral("Kanäle: [Channels] A.Calibration nicht übernommen: Punkt 3")),
             qPrintable(console));
    const workbench::ChannelSettings& channels = window.workbench().channels().settings();
    QCOMPARE(channels.analog[0], workbench::ChannelSettings{}.analog[0]);
    QCOMPARE(channels.analog[1].name, QStringLiteral("Kraft"));
    QCOMPARE(channels.analog[1].calibration.quantityOfVolts(2), 5.0);
}

WAVELO_TEST_MAIN(AlarmsTest)
#include "tst_alarms.moc"
