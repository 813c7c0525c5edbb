/*
 * Checks how the form's controls steer the session's poll timer and what then reaches the device.
 * Each test builds its own form, so none depends on what another left behind. Where a device is
 * needed, a ScriptedServer collects the bytes the form sends, and the test compares them with the
 * requests that the controls should cause.
 */
#include "app/connectionpage.h"
#include "app/livepanel.h"
#include "controls/meter.h"
#include "formfixture.h"
#include "link/devicesession.h"
#include "link/polltimer.h"
#include "scriptedserver.h"
#include "testmain.h"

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
    QCOMPARE(f->Panel1->TrackBar1->value(), 20); // not applied to the timer
    QCOMPARE(f->Panel1->TrackBar1->maximum(), 5000);
    QTRY_COMPARE(f->Panel1->Label4->text(), QStringLiteral("30-1000-0"));
}

void PollingTest::trackBarSetsInterval() {
    FormFixture f;
    // 0 has to stop the timer: a QTimer running with a zero interval would fire on every pass of
    // the event loop.
    f->Panel1->TrackBar1->setValue(0);
    QCOMPARE(f->session().interval(), 0);
    QVERIFY(!f->session().pollTimer()->isActive());
    QCOMPARE(f->Panel1->Label4->text(), QStringLiteral("0"));
    // 60 ms is twice the starting interval of 30 ms, so a timer still running would have rewritten
    // the label.
    QTest::qWait(60);
    QCOMPARE(f->Panel1->Label4->text(), QStringLiteral("0")); // no ticks
    f->Panel1->TrackBar1->setValue(1);
    QVERIFY(f->session().pollTimer()->isActive());
    QTRY_COMPARE(f->Panel1->Label4->text(), QStringLiteral("1-1000-0"));
    f->Panel1->TrackBar1->setValue(6000); // the bar keeps its range
    QCOMPARE(f->session().interval(), 5000);
}

void PollingTest::pollsWhileConnected() {
    FormFixture f;
    f->TabSheet1->ComboBoxA1->setEditText(QStringLiteral("D1"));
    f->TabSheet1->CheckBoxCR->setChecked(true);
    f->Panel1->TrackBar1->setValue(5);
    ScriptedServer device;
    f.connectTo(device.port());
    // Three requests of four bytes each, D1 plus CR and LF. More may have arrived by now, hence
    // startsWith below.
    QVERIFY(device.waitForBytes(12));
    QVERIFY(device.received.startsWith("D1\r\nD1\r\nD1\r\n"));

    // Unticked: no more requests; typed text still goes out.
    f->TabSheet1->CheckBoxA1->setChecked(false);
    // Requests already on their way arrive during this wait and are cleared. The 50 ms after it
    // would hold about ten polls at 5 ms.
    QTest::qWait(30);
    device.received.clear();
    QTest::qWait(50);
    QCOMPARE(device.received, QByteArray());
    f->TabSheet1->Edit3->setText(QStringLiteral("X9"));
    f->TabSheet1->onSendClicked();
    QVERIFY(device.waitForBytes(4));
    QCOMPARE(device.received, QByteArray("X9\r\n"));
}

void PollingTest::outputCommandSequence() {
    FormFixture f;
    // Without polling the device receives only output commands, so its bytes can be compared as a
    // whole.
    f->TabSheet1->CheckBoxA1->setChecked(false);
    ScriptedServer device;
    f.connectTo(device.port());
    device.waitForClient();
    QTRY_COMPARE(f->Panel1->ProgressBar1->value(), 50);
    f->Panel1->OutputBoxes[0]->setChecked(true);
    f->Panel1->OutputBoxes[2]->setChecked(true);
    f->Panel1->OutputBoxes[0]->setChecked(false);
    f->Panel1->OutputBoxes[2]->setChecked(true); // unchanged: sends nothing
    // Each command is 7 bytes long and carries the whole bit mask: 1, then 1 + 4 = 5, then 4 once
    // box 0 is cleared.
    QVERIFY(device.waitForBytes(21));
    QCOMPARE(device.received, QByteArray("O10001\nO10005\nO10004\n"));
    QCOMPARE(f->session().outputs(), 4);
    // Box 2 is ticked already. The others add their bits to 4 one at a time, so commands with
    // partial sums precede the final 255.
    for (QCheckBox* box : f->Panel1->OutputBoxes)
        box->setChecked(true);
    QCOMPARE(f->session().outputs(), 255);
    QTRY_VERIFY(device.received.endsWith("O10255\n"));
}

void PollingTest::outputWithoutConnectionReportsError() {
    FormFixture f;
    f->Panel1->OutputBoxes[7]->setChecked(true);
    // Box 7 is bit 7, so 128. The state is kept and the box stays ticked although the command
    // could not be sent.
    QCOMPARE(f->session().outputs(), 128);
    QTRY_COMPARE(f.boxes, QStringList{QStringLiteral("Socket is not connected")});
    QCOMPARE(f->statusText(), QStringLiteral("Socket is not connected"));
    QCOMPARE(f->Panel1->ProgressBar1->value(), 10);
    QCOMPARE(f->Panel1->Anal1->Value(), 512);
    QVERIFY(f->Panel1->OutputBoxes[7]->isChecked());
}

WAVELO_TEST_MAIN(PollingTest)
#include "tst_polling.moc"
