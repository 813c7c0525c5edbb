#include "device/devicesession.h"
#include "device/devicesocket.h"
#include "formfixture.h"
#include "quarlin_simulator.h"
#include "scriptedserver.h"
#include "sim_frame.h"
#include "testmain.h"
#include "traces/bittrace.h"
#include "traces/timetrace.h"
#include "widgets/indicatorled.h"
#include "widgets/needlemeter.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

using namespace wavelo::device;
using namespace wavelo::ui;
using namespace wavelo::widgets;
using Page = WindowDriver::Page;

namespace {
using quarlinsim::buildFrame;

// The input LEDs as they stand, bit 7 first.
QString ledPattern(const WindowDriver& driver) {
    QString s;
    for (int bit = 7; bit >= 0; --bit)
        s += driver.inputLed(bit)->isActive() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// A window connected to a scripted device, polling off, so the test decides what arrives.
struct ScriptedSession {
    FormFixture f;
    ScriptedServer device;
    ScriptedSession() {
        f.pollCheck()->setChecked(false);
        f.connectTo(device.port());
        device.waitForClient();
        QTRY_COMPARE(f.linkBar()->value(), 50);
    }
    void send(const QByteArray& bytes) { device.send(bytes); }
};
} // namespace

class IntakeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void liveDisplay_data();
    void liveDisplay();
    void firstFrameSendsOutputsOnce();
    void framesSplitJoinedAndNoisy();
    void echoKeepsCarriageReturn();
    void badFramesOneBoxPerConnection();
    void deviceClockResetEndsSweeps();
    void againstSimulator();
};

void IntakeTest::liveDisplay_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("time");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<QString>("readout");
    QTest::addColumn<QString>("leds");
    QTest::newRow("inputs 5") << buildFrame(999, 128, 255, 5) << "01.01.1970 00:00:00.999" << 128
                              << 255 << "005"
                              << "00000101";
    QTest::newRow("inputs 9999") << buildFrame(0, 0, 0, 9999) << "01.01.1970 00:00:00.000" << 0 << 0
                                 << "9999"
                                 << "00001111";
    QTest::newRow("inputs 255, year 2100") << buildFrame(4102444800123, 9999, 1, 255)
                                           << "01.01.2100 00:00:00.123" << 9999 << 1 << "255"
                                           << "11111111";
    QTest::newRow("signed and blank fields") << QByteArray("][0000000000500; 255;-001;+007\n")
                                             << "01.01.1970 00:00:00.500" << 255 << -1 << "007"
                                             << "00000111";
    QTest::newRow("negative inputs") << QByteArray("][0000000000500;0001;0002;-005\n")
                                     << "01.01.1970 00:00:00.500" << 1 << 2 << "-005"
                                     << "11111011";
}

void IntakeTest::liveDisplay() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, time);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(QString, readout);
    QFETCH(QString, leds);
    ScriptedSession s;
    s.send(bytes);
    QTRY_COMPARE(s.f.timeLabel()->text(), time);
    QCOMPARE(s.f.meterA()->value(), a);
    QCOMPARE(s.f.meterB()->value(), b);
    QCOMPARE(s.f.readoutLabel()->text(), readout);
    QCOMPARE(ledPattern(s.f), leds);
    QCOMPARE(s.f.linkBar()->value(), 100);
    QVERIFY(s.f.boxes.isEmpty());
}

void IntakeTest::firstFrameSendsOutputsOnce() {
    ScriptedSession s;
    s.f.outputBox(0)->setChecked(true); // a box set from code sends like a click
    QVERIFY(s.device.waitForBytes(7));
    QCOMPARE(s.device.received, QByteArray("O10001\n"));
    s.device.received.clear();
    s.send(buildFrame(1000, 1, 2, 3));
    QVERIFY(s.device.waitForBytes(7));
    QCOMPARE(s.device.received, QByteArray("O10001\n"));
    QVERIFY(s.f.consoleLines().contains(QStringLiteral("O10001\n")));
    s.send(buildFrame(2000, 1, 2, 3));
    QTRY_COMPARE(s.f.framesProcessed(), quint64(2));
    QTest::qWait(50);
    QCOMPARE(s.device.received, QByteArray("O10001\n"));

    // Close, connect again: the first frame sends it again.
    s.f.clickClose();
    ScriptedServer again;
    s.f.connectTo(again.port());
    again.waitForClient();
    QTRY_COMPARE(s.f.linkBar()->value(), 50);
    again.send(buildFrame(3000, 1, 2, 3));
    QVERIFY(again.waitForBytes(7));
    QCOMPARE(again.received, QByteArray("O10001\n"));
}

void IntakeTest::framesSplitJoinedAndNoisy() {
    ScriptedSession s;
    const QByteArray f1 = buildFrame(1000, 10, 20, 1);
    const QByteArray f2 = buildFrame(2000, 11, 21, 2);
    const QByteArray f3 = buildFrame(3000, 12, 22, 4);
    // Split over two reads, two joined in one, noise and a cut-off frame before a good one.
    s.send(f1.left(11));
    QTest::qWait(20);
    s.send(f1.mid(11) + f2);
    QTRY_COMPARE(s.f.framesProcessed(), quint64(2));
    QCOMPARE(s.f.meterA()->value(), 11);
    s.send("\x01\xff]garbage[]" + buildFrame(9, 9, 9, 9).left(17) + f3);
    QTRY_COMPARE(s.f.framesProcessed(), quint64(3));
    QCOMPARE(s.f.meterA()->value(), 12);
    QCOMPARE(s.f.readoutLabel()->text(), QStringLiteral("004"));
    QVERIFY(s.f.boxes.isEmpty());
}

void IntakeTest::echoKeepsCarriageReturn() {
    ScriptedSession s;
    s.f.logFileCheck()->setChecked(true);
    const QByteArray f1 = buildFrame(1000, 1, 2, 3);
    s.send(f1);
    QTRY_COMPARE(s.f.framesProcessed(), quint64(1));
    QCOMPARE(s.f.consoleLines().first(), QString::fromLatin1(buildFrame(1000, 1, 2, 3).chopped(1)));
}

void IntakeTest::badFramesOneBoxPerConnection() {
    ScriptedSession s;
    // The box stays open a while, as a real one does, while the other bad frames come in.
    s.f->errors().setPresenter([&](const QString& text) {
        s.f.boxes.append(text);
        QTest::qWait(200);
    });
    const QByteArray bad = "][0000000001000;02a5;0002;0003\r\n";
    const QString message = QStringLiteral("'02a5' is not a valid integer value.");
    s.send(bad.repeated(5));
    QTRY_COMPARE(s.f.framesProcessed(), quint64(5));
    QTRY_COMPARE(s.f.boxes, QStringList{message});
    QCOMPARE(s.f.timeLabel()->text(), QStringLiteral("---"));
    // After the box, more bad frames open none: the console names each, the status counts them.
    s.send(bad.repeated(3));
    QTRY_COMPARE(s.f.badFrames(), quint64(8));
    QCOMPARE(s.f.statusText(), QStringLiteral("Fehlerhafte Frames seit der Meldung: 7"));
    QCOMPARE(s.f.consoleLines().count(message), 8);
    QTest::qWait(0);
    QCOMPARE(s.f.boxes.size(), 1);
    // The session goes on and the next good frame is shown.
    s.send(buildFrame(999, 7, 8, 9));
    QTRY_COMPARE(s.f.meterA()->value(), 7);
    QCOMPARE(s.f.session().state(), DeviceSocket::State::Connected);

    // A new connection tells the first bad frame again.
    s.f.clickClose();
    ScriptedServer again;
    s.f.connectTo(again.port());
    QVERIFY(again.waitForClient());
    QTRY_COMPARE(s.f.linkBar()->value(), 50);
    again.send(bad);
    QTRY_COMPARE(s.f.boxes.size(), 2);
}

// A device that resets starts its clock again: the TY recorder, ticked "Dauer", starts a new
// sweep and the bit recorder, unticked, stops with its records; console and log say which.
void IntakeTest::deviceClockResetEndsSweeps() {
    ScriptedSession s;
    s.f.logFileCheck()->setChecked(true);
    s.f.continuousCheck(Page::Time)->setChecked(true);
    s.f.startButton(Page::Time)->click();
    s.f.startButton(Page::Bit)->click();
    QVERIFY(s.f.ty()->recording() && s.f.bit()->recording());
    s.send(buildFrame(1'700'000'000'000, 1, 2, 3) + buildFrame(1'700'000'001'000, 1, 2, 3));
    QTRY_COMPARE(s.f.bit()->count(), 2);
    s.send(buildFrame(5'000, 1, 2, 3));
    QTRY_COMPARE(s.f.framesProcessed(), quint64(3));
    QVERIFY(s.f.ty()->recording());
    QCOMPARE(s.f.ty()->count(), 0);
    QVERIFY(!s.f.bit()->recording());
    QCOMPARE(s.f.bit()->count(), 2);
    const QString ty = QStringLiteral("TY-Schreiber: Die Gerätezeit ist um 1699999996000 ms "
                                      "zurückgesprungen, ein neuer Durchlauf beginnt.");
    const QString bit = QStringLiteral("Bit-Schreiber: Die Gerätezeit ist um 1699999996000 ms "
                                       "zurückgesprungen, die Aufzeichnung ist beendet.");
    const QStringList lines = s.f.consoleLines();
    QVERIFY2(lines.contains(ty) && lines.contains(bit), qPrintable(lines.join(u'|')));
    QFile log(s.f.logPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    QVERIFY(logged.contains((ty + QStringLiteral("\r\n")).toUtf8()));
    QVERIFY(logged.contains((bit + QStringLiteral("\r\n")).toUtf8()));
}

void IntakeTest::againstSimulator() {
    QuarlinSimulator sim;
    QVERIFY(sim.listen());
    QSignalSpy outputs(&sim, &QuarlinSimulator::outputCommandReceived);
    FormFixture f;
    f.connectTo(sim.port());
    // Polling at the start interval brings frames; the first one sends the outputs once.
    QTRY_VERIFY(f.framesProcessed() >= 5);
    QCOMPARE(outputs.count(), 1);
    QCOMPARE(outputs.at(0).at(0).toInt(), 0);
    QCOMPARE(f.readoutLabel()->text(), QStringLiteral("000"));
    QVERIFY(f.timeLabel()->text() != QStringLiteral("---"));

    // The simulator's inputs follow its outputs: the display follows the boxes.
    f.outputBox(0)->setChecked(true);
    f.outputBox(2)->setChecked(true);
    QTRY_COMPARE(f.readoutLabel()->text(), QStringLiteral("005"));
    QCOMPARE(ledPattern(f), QStringLiteral("00000101"));
    QCOMPARE(outputs.count(), 3);
    QCOMPARE(outputs.at(1).at(0).toInt(), 1);
    QCOMPARE(outputs.at(2).at(0).toInt(), 5);

    // Faster polling through the track bar; the split and joined answers still all arrive.
    f.trackBar()->setValue(5);
    QCOMPARE(f.session().interval(), 5);
    sim.setSplitFrames(true);
    const quint64 before = f.framesProcessed();
    QTRY_VERIFY(f.framesProcessed() >= before + 20);
    sim.setSplitFrames(false);
    sim.setJoinFrames(true);
    const quint64 joined = f.framesProcessed();
    QTRY_VERIFY(f.framesProcessed() >= joined + 20);
    QVERIFY(f.boxes.isEmpty());
}

WAVELO_TEST_MAIN(IntakeTest)
#include "tst_intake.moc"
