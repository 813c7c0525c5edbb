#include "device/devicesession.h"
#include "device/polltimer.h"
#include "formfixture.h"
#include "scriptedserver.h"
#include "testmain.h"
#include "widgets/needlemeter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>
#include <QtTest>

class PollingTest : public QObject {
    Q_OBJECT
private slots:
    void startState();
    void trackBarSetsInterval();
    void pollsWhileConnected();
    void outputCommandSequence();
    void outputWithoutConnectionReportsError();
};

void PollingTest::startState() {
    FormFixture f;
    QCOMPARE(f.session().interval(), 30);
    QVERIFY(f.session().pollTimer()->isActive());
    QCOMPARE(f.trackBar()->value(), 20); // not applied to the timer
    QCOMPARE(f.trackBar()->maximum(), 5000);
    QTRY_COMPARE(f.pollStateLabel()->text(), QStringLiteral("30-1000-0"));
}

void PollingTest::trackBarSetsInterval() {
    FormFixture f;
    f.trackBar()->setValue(0);
    QCOMPARE(f.session().interval(), 0);
    QVERIFY(!f.session().pollTimer()->isActive());
    QCOMPARE(f.pollStateLabel()->text(), QStringLiteral("0"));
    QTest::qWait(60);
    QCOMPARE(f.pollStateLabel()->text(), QStringLiteral("0")); // no ticks
    f.trackBar()->setValue(1);
    QVERIFY(f.session().pollTimer()->isActive());
    QTRY_COMPARE(f.pollStateLabel()->text(), QStringLiteral("1-1000-0"));
    f.trackBar()->setValue(6000); // the bar keeps its range
    QCOMPARE(f.session().interval(), 5000);
}

void PollingTest::pollsWhileConnected() {
    FormFixture f;
    f.pollCommandBox()->setEditText(QStringLiteral("D1"));
    f.crCheck()->setChecked(true);
    f.trackBar()->setValue(5);
    ScriptedServer device;
    f.connectTo(device.port());
    // One request is "D1" plus CR and LF, 4 bytes, so 12 bytes prove that the timer repeats the
    // command.
    QVERIFY(device.waitForBytes(12));
    QVERIFY(device.received.startsWith("D1\r\nD1\r\nD1\r\n"));

    // Unticked: no more requests; typed text still goes out.
    f.pollCheck()->setChecked(false);
    // Lets requests already under way arrive before the buffer is cleared; the next wait then
    // spans ten 5 ms intervals and must stay silent.
    QTest::qWait(30);
    device.received.clear();
    QTest::qWait(50);
    QCOMPARE(device.received, QByteArray());
    f.sendEdit()->setText(QStringLiteral("X9"));
    f.sendButton()->click();
    QVERIFY(device.waitForBytes(4));
    QCOMPARE(device.received, QByteArray("X9\r\n"));
}

void PollingTest::outputCommandSequence() {
    FormFixture f;
    f.pollCheck()->setChecked(false);
    ScriptedServer device;
    f.connectTo(device.port());
    device.waitForClient();
    QTRY_COMPARE(f.linkBar()->value(), 50);
    f.outputBox(0)->setChecked(true);
    f.outputBox(2)->setChecked(true);
    f.outputBox(0)->setChecked(false);
    f.outputBox(2)->setChecked(true); // unchanged: sends nothing
    QVERIFY(device.waitForBytes(21));
    QCOMPARE(device.received, QByteArray("O10001\nO10005\nO10004\n"));
    QCOMPARE(f.session().outputs(), 4);
    for (int bit = 0; bit < 8; ++bit)
        f.outputBox(bit)->setChecked(true);
    QCOMPARE(f.session().outputs(), 255);
    QTRY_VERIFY(device.received.endsWith("O10255\n"));
}

void PollingTest::outputWithoutConnectionReportsError() {
    FormFixture f;
    f.outputBox(7)->setChecked(true);
    QCOMPARE(f.session().outputs(), 128);
    QTRY_COMPARE(f.boxes, QStringList{QStringLiteral("Socket is not connected")});
    QCOMPARE(f.statusText(), QStringLiteral("Socket is not connected"));
    QCOMPARE(f.linkBar()->value(), 10);
    QCOMPARE(f.meterA()->value(), 512);
    QVERIFY(f.outputBox(7)->isChecked());
}

WAVELO_TEST_MAIN(PollingTest)
#include "tst_polling.moc"
