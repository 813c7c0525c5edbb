#include "device/devicesession.h"
#include "formfixture.h"
#include "pixels.h"
#include "scriptedserver.h"
#include "sim_frame.h"
#include "testmain.h"
#include "traces/bittrace.h"
#include "traces/timebase.h"
#include "traces/timetrace.h"
#include "traces/xytrace.h"
#include "widgets/chartwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

using namespace wavelo::traces;

namespace {
using quarlinsim::buildFrame;
using Page = WindowDriver::Page;
} // namespace

// Qt Test runs the private slots in order and calls a slot once per row of its _data partner.
// Every call builds its own FormFixture, so no recorder state or chosen time base passes from one
// row to the next.
class RecordingTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before the other slots, so each window is built under the German locale; the voltage
    // labels are compared with a decimal comma, as in "2,51".
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void tyRecordsAndDraws();
    void timeBasesMoveTheTrackBar_data();
    void timeBasesMoveTheTrackBar();
    void tySweepEndStops();
    void tyRampSendsOneCommandPerStep();
    void xyReadoutAndAxes();
    void xySpeeds_data();
    void xySpeeds();
    void bitStartSetsInterval_data();
    void bitStartSetsInterval();
    void bitRecordsTraces();
};

void RecordingTest::tyRecordsAndDraws() {
    FormFixture f;
    f->show();
    f.showPage(Page::Time);
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    f.clickStart(Page::Time);
    QCOMPARE(f.startButton(Page::Time)->text(), QStringLiteral("Stop"));
    QVERIFY(!f.timeBaseBox(Page::Time)->isEnabled());
    for (int i = 0; i < 20; ++i)
        f.session().receive(buildFrame(1000 + i * 100, i * 10, 255 - i * 10, 0));
    QCOMPARE(f.ty()->count(), 20);
    QTest::qWait(50);
    const QImage image = f.chart(Page::Time)->image();
    QVERIFY(countColour(image, QColor(255, 255, 0)) > 100); // pen A, yellow
    QVERIFY(countColour(image, QColor(0, 255, 0)) > 100);   // pen B, lime
}

// In these rows the bar's position is the sweep in seconds, held between 20 and 5000: 1 s gives
// 20, 600 s gives 600 and 10800 s gives 5000.
void RecordingTest::timeBasesMoveTheTrackBar_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("position");
    QTest::addColumn<double>("xmax");
    QTest::newRow("1 s") << 0 << 20 << 1.0;
    QTest::newRow("30 s") << 5 << 30 << 30.0;
    QTest::newRow("60 s") << 7 << 60 << 60.0;
    QTest::newRow("10 min") << 10 << 600 << 600.0;
    QTest::newRow("3 h") << 16 << 5000 << 10800.0;
    QTest::newRow("24 h") << 22 << 5000 << 86400.0;
}

void RecordingTest::timeBasesMoveTheTrackBar() {
    QFETCH(int, index);
    QFETCH(int, position);
    QFETCH(double, xmax);
    FormFixture f;
    WindowDriver::choose(f.timeBaseBox(Page::Time), index);
    QCOMPARE(f.trackBar()->value(), position);
    QCOMPARE(f.chart(Page::Time)->xMax(), xmax);
    QCOMPARE(f.chart(Page::Time)->xDiv(), double(timeBaseAt(index).xDiv));
    // The bar's change handler copies a changed position into the timer.
    if (position != 20)
        QCOMPARE(f.session().interval(), position);
    WindowDriver::choose(f.timeBaseBox(Page::Bit), index);
    QCOMPARE(f.chart(Page::Bit)->xMax(), xmax);
    QCOMPARE(f.trackBar()->value(), position);
}

void RecordingTest::tySweepEndStops() {
    FormFixture f;
    WindowDriver::choose(f.timeBaseBox(Page::Time), 0); // 1 s
    f.clickStart(Page::Time);
    f.session().receive(buildFrame(5000, 1, 2, 0));
    f.session().receive(buildFrame(5999, 3, 4, 0));
    QCOMPARE(f.ty()->count(), 2);
    f.session().receive(buildFrame(6000, 5, 6, 0)); // exactly the sweep: ends it, not stored
    QCOMPARE(f.ty()->count(), 2);
    QCOMPARE(f.startButton(Page::Time)->text(), QStringLiteral("Start"));
    QVERIFY(f.timeBaseBox(Page::Time)->isEnabled());
    QVERIFY(f.channelBox()->isEnabled());
    // The later frames still reach the live display.
    QCOMPARE(f.readoutLabel()->text(), QStringLiteral("000"));
    f.session().receive(buildFrame(7000, 5, 6, 0));
    QCOMPARE(f.ty()->count(), 2);
}

void RecordingTest::tyRampSendsOneCommandPerStep() {
    FormFixture f;
    f.pollCheck()->setChecked(false);
    ScriptedServer device;
    f.connectTo(device.port());
    device.waitForClient();
    QTRY_COMPARE(f.linkBar()->value(), 50);
    for (int n = 0; n < 7; ++n)
        f.outputBox(n)->setChecked(true); // 127
    QVERIFY(device.waitForBytes(7 * 7));
    device.received.clear();
    WindowDriver::choose(f.timeBaseBox(Page::Time), 3); // 10 s sweep
    f.continuousCheck(Page::Time)->setChecked(true);
    f.clickStart(Page::Time);
    f.session().receive(buildFrame(100000, 1, 2, 0)); // first frame: the outputs once, and r = 0
    f.session().receive(buildFrame(102500, 1, 2, 0)); // r = 63.75 -> 64
    f.session().receive(buildFrame(104980, 1, 2, 0)); // r = 126.99 -> 127
    f.session().receive(buildFrame(105000, 1, 2, 0)); // r = 127.5 -> 128 (ties to even)
    f.session().receive(buildFrame(105010, 1, 2, 0)); // r = 127.76 -> 128 again: nothing
    // The step from 127 to 128 goes straight there: no value in between reaches the device.
    const QByteArray expected = "O10127\nO10000\nO10064\nO10127\nO10128\n";
    QTRY_COMPARE(device.received, expected);
    QCOMPARE(f.session().outputs(), 128);
    for (int n = 0; n < 8; ++n)
        QCOMPARE(f.outputBox(n)->isChecked(), n == 7);
    // A click on one box still sends at once.
    f.outputBox(0)->click();
    QTRY_COMPARE(device.received, expected + "O10129\n");
    QVERIFY(f.boxes.isEmpty());
}

void RecordingTest::xyReadoutAndAxes() {
    FormFixture f;
    f.session().receive(buildFrame(1000, 128, 255, 0));
    QCOMPARE(f.xVoltsLabel()->text(), QStringLiteral("2,51"));
    QCOMPARE(f.yVoltsLabel()->text(), QStringLiteral("5,00"));
    WindowDriver::choose(f.xChannelBox(), 2); // C repeats A
    WindowDriver::choose(f.yChannelBox(), 0);
    QCOMPARE(f.chart(Page::Xy)->xCaption(), QStringLiteral("U3 in Volt"));
    QCOMPARE(f.chart(Page::Xy)->yCaption(), QStringLiteral("U1 in Volt"));
    f.session().receive(buildFrame(2000, 51, 0, 0));
    QCOMPARE(f.xVoltsLabel()->text(), QStringLiteral("1,00"));
    QCOMPARE(f.yVoltsLabel()->text(), QStringLiteral("1,00"));

    // Recording: moved points are stored, the gauge counts the room left.
    f.clickStart(Page::Xy);
    QCOMPARE(f.startButton(Page::Xy)->text(), QStringLiteral("Stop"));
    QCOMPARE(f.fillBar()->maximum(), 8192);
    QCOMPARE(f.fillBar()->value(), 0);
    f.session().receive(buildFrame(3000, 10, 20, 0));
    f.session().receive(buildFrame(4000, 10, 20, 0)); // not moved
    f.session().receive(buildFrame(5000, 30, 40, 0));
    QCOMPARE(f.xy()->count(), 2);
    QCOMPARE(f.fillBar()->value(), 8191);
    f.clickStart(Page::Xy);
    QCOMPARE(f.startButton(Page::Xy)->text(), QStringLiteral("Start"));
}

void RecordingTest::xySpeeds_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("interval");
    QTest::newRow("Sehr Schnell") << 0 << 10;
    QTest::newRow("Schnell") << 1 << 100;
    QTest::newRow("Mittel") << 2 << 1000;
    QTest::newRow("Langsam") << 3 << 5000;
    QTest::newRow("Sehr Langsam") << 4 << 60000;
}

void RecordingTest::xySpeeds() {
    QFETCH(int, index);
    QFETCH(int, interval);
    FormFixture f;
    QCOMPARE(f.session().interval(), 30); // "Schnell" shows, the timer keeps its start value
    WindowDriver::choose(f.speedBox(), index);
    QCOMPARE(f.session().interval(), interval);
    QCOMPARE(f.trackBar()->value(), 20); // the bar does not move
}

// 57600 ms spreads 1500 requests over 24 h. The same division for 10 s would give about 7 ms, and
// the expected interval is 20.
void RecordingTest::bitStartSetsInterval_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("interval");
    QTest::newRow("10 s") << 3 << 20;
    QTest::newRow("24 h") << 22 << 57600;
}

void RecordingTest::bitStartSetsInterval() {
    QFETCH(int, index);
    QFETCH(int, interval);
    FormFixture f;
    // The list alone, its handler not run: the interval must come from Start.
    f.timeBaseBox(Page::Bit)->setCurrentIndex(index);
    f.clickStart(Page::Bit);
    QCOMPARE(f.session().interval(), interval);
    QCOMPARE(f.startButton(Page::Bit)->text(), QStringLiteral("Stop"));
    QVERIFY(!f.timeBaseBox(Page::Bit)->isEnabled());
    f.clickStart(Page::Bit);
    QCOMPARE(f.session().interval(), interval); // stop keeps it
    QVERIFY(f.timeBaseBox(Page::Bit)->isEnabled());
}

void RecordingTest::bitRecordsTraces() {
    FormFixture f;
    f->show();
    f.showPage(Page::Bit);
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    f.clickStart(Page::Bit);
    f.session().receive(buildFrame(1000, 0, 0, 0));
    f.session().receive(buildFrame(2000, 0, 0, 9999)); // stored unchanged, low bits drawn
    f.session().receive(buildFrame(3000, 0, 0, 1));
    QCOMPARE(f.bit()->count(), 3);
    QCOMPARE(f.bit()->records()[1].inputs, 9999);
    // The restored pen is White.
    QVERIFY(countColour(f.chart(Page::Bit)->image(), QColor(255, 255, 255)) > 100);
}

WAVELO_TEST_MAIN(RecordingTest)
#include "tst_recording.moc"
