#include "device/devicesession.h"
#include "device/polltimer.h"
#include "formfixture.h"
#include "scriptedserver.h"
#include "testmain.h"
#include "ui/connectionpage.h"
#include "ui/livepanel.h"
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
    QCOMPARE(f->session().interval(), 30);
    QVERIFY(f->session().pollTimer()->isActive());
    QCOMPARE(f->livePanel->trackBar->value(), 20); // not applied to the timer
    QCOMPARE(f->livePanel->trackBar->maximum(), 5000);
    QTRY_COMPARE(f->livePanel->pollStateLabel->text(), QStringLiteral("30-1000-0"));
}

void PollingTest::trackBarSetsInterval() {
    FormFixture f;
    f->livePanel->trackBar->setValue(0);
    QCOMPARE(f->session().interval(), 0);
    QVERIFY(!f->session().pollTimer()->isActive());
    QCOMPARE(f->livePanel->pollStateLabel->text(), QStringLiteral("0"));
    QTest::qWait(60);
    QCOMPARE(f->livePanel->pollStateLabel->text(), QStringLiteral("0")); // no ticks
    f->livePanel->trackBar->setValue(1);
    QVERIFY(f->session().pollTimer()->isActive());
    QTRY_COMPARE(f->livePanel->pollStateLabel->text(), QStringLiteral("1-1000-0"));
    f->livePanel->trackBar->setValue(6000); // the bar keeps its range
    QCOMPARE(f->session().interval(), 5000);
}

void PollingTest::pollsWhileConnected() {
    FormFixture f;
    f->connectionPage->pollCommandBox->setEditText(QStringLiteral("D1"));
    f->connectionPage->crCheck->setChecked(true);
    f->livePanel->trackBar->setValue(5);
    ScriptedServer device;
    f.connectTo(device.port());
    QVERIFY(device.waitForBytes(12));
    QVERIFY(device.received.startsWith("D1\r\nD1\r\nD1\r\n"));

    // Unticked: no more requests; typed text still goes out.
    f->connectionPage->pollCheck->setChecked(false);
    QTest::qWait(30);
    device.received.clear();
    QTest::qWait(50);
    QCOMPARE(device.received, QByteArray());
    f->connectionPage->sendEdit->setText(QStringLiteral("X9"));
    f->connectionPage->onSendClicked();
    QVERIFY(device.waitForBytes(4));
    QCOMPARE(device.received, QByteArray("X9\r\n"));
}

void PollingTest::outputCommandSequence() {
    FormFixture f;
    f->connectionPage->pollCheck->setChecked(false);
    ScriptedServer device;
    f.connectTo(device.port());
    device.waitForClient();
    QTRY_COMPARE(f->livePanel->linkBar->value(), 50);
    f->livePanel->OutputBoxes[0]->setChecked(true);
    f->livePanel->OutputBoxes[2]->setChecked(true);
    f->livePanel->OutputBoxes[0]->setChecked(false);
    f->livePanel->OutputBoxes[2]->setChecked(true); // unchanged: sends nothing
    QVERIFY(device.waitForBytes(21));
    QCOMPARE(device.received, QByteArray("O10001\nO10005\nO10004\n"));
    QCOMPARE(f->session().outputs(), 4);
    for (QCheckBox* box : f->livePanel->OutputBoxes)
        box->setChecked(true);
    QCOMPARE(f->session().outputs(), 255);
    QTRY_VERIFY(device.received.endsWith("O10255\n"));
}

void PollingTest::outputWithoutConnectionReportsError() {
    FormFixture f;
    f->livePanel->OutputBoxes[7]->setChecked(true);
    QCOMPARE(f->session().outputs(), 128);
    QTRY_COMPARE(f.boxes, QStringList{QStringLiteral("Socket is not connected")});
    QCOMPARE(f->statusText(), QStringLiteral("Socket is not connected"));
    QCOMPARE(f->livePanel->linkBar->value(), 10);
    QCOMPARE(f->livePanel->meterA->value(), 512);
    QVERIFY(f->livePanel->OutputBoxes[7]->isChecked());
}

WAVELO_TEST_MAIN(PollingTest)
#include "tst_polling.moc"
