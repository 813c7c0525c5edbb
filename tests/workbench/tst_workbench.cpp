// The bench model without a window: the order in which a sample is taken, the outputs a user
// and the TY ramp set, the console's switches and the polling interval's one owner.
#include "device/devicesession.h"
#include "quarlin_simulator.h"
#include "recording/recordingwriter.h"
#include "sim_frame.h"
#include "workbench/consolelog.h"
#include "workbench/workbench.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

using namespace wavelo::device;
using namespace wavelo::workbench;

using quarlinsim::buildFrame;

class WorkbenchTest : public QObject {
    Q_OBJECT
private slots:
    void recordingTakesTheSampleBeforeTheDisplay();
    void outputsFromTheUserAndTheRamp();
    void consoleSwitches_data();
    void consoleSwitches();
    void intervalIsToldOncePerChange();
};

// A display step that fails must not cost the recording its row: the file takes the sample
// first.
void WorkbenchTest::recordingTakesTheSampleBeforeTheDisplay() {
    QTemporaryDir dir;
    Workbench bench(dir.filePath(QStringLiteral("wavelo.log")));
    QStringList caught;
    bench.session().setGuard([&caught](const std::function<void()>& work) {
        try {
            work();
        } catch (const std::exception& e) {
            caught.append(QString::fromUtf8(e.what()));
        }
    });
    const QString path = dir.filePath(QStringLiteral("r.csv"));
    bench.recording().open(path, QStringLiteral(","));
    connect(&bench, &Workbench::sampleTaken, this,
            [] { throw std::runtime_error("display failed"); });
    bench.session().replay(buildFrame(1000, 10, 20, 3) + buildFrame(1010, 11, 21, 4));
    // The first failure ends the read: the second frame of it is not taken.
    QCOMPARE(caught, QStringList{QStringLiteral("display failed")});
    QVERIFY(bench.recording().flush());
    QCOMPARE(bench.recording().rowsWritten(), quint64(1));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("\r\n1000;"));
}

void WorkbenchTest::outputsFromTheUserAndTheRamp() {
    QTemporaryDir dir;
    Workbench bench(dir.filePath(QStringLiteral("wavelo.log")));
    QSignalSpy shown(&bench, &Workbench::outputsChanged);
    QSignalSpy sent(&bench.session(), &DeviceSession::outputsSent);

    // A replay drives the ramp with no device to follow it: nothing is set or sent.
    bench.followRamp(7);
    QCOMPARE(bench.outputs(), 0);
    QCOMPARE(shown.count(), 0);

    QuarlinSimulator device;
    QVERIFY(device.listen());
    QSignalSpy connected(&bench.session(), &DeviceSession::connected);
    bench.session().open(QStringLiteral("127.0.0.1"), QString::number(device.port()));
    QVERIFY(connected.wait(testwaits::BoundMs));

    // A ramp step sends once per new value, and the boxes hear of each new value once.
    bench.followRamp(128);
    bench.followRamp(128);
    bench.followRamp(129);
    QCOMPARE(sent.count(), 2);
    QCOMPARE(shown.count(), 2);
    QCOMPARE(shown.last().at(0).toInt(), 129);
    QTRY_COMPARE(device.outputs(), 129);

    // A user's click always reaches the device, also with the value it holds.
    bench.setOutputs(129);
    QCOMPARE(sent.count(), 3);
    QCOMPARE(shown.count(), 2);
    bench.setOutputs(1);
    QCOMPARE(bench.outputs(), 1);
    QCOMPARE(shown.last().at(0).toInt(), 1);
    QTRY_COMPARE(device.outputs(), 1);
    bench.session().close();
}

void WorkbenchTest::consoleSwitches_data() {
    QTest::addColumn<bool>("echo");
    QTest::addColumn<bool>("serverData");
    QTest::addColumn<int>("linesAdded");
    QTest::newRow("both on") << true << true << 2;
    QTest::newRow("no server data") << true << false << 1;
    QTest::newRow("no echo") << false << true << 0;
}

void WorkbenchTest::consoleSwitches() {
    QFETCH(bool, echo);
    QFETCH(bool, serverData);
    QFETCH(int, linesAdded);
    QTemporaryDir dir;
    Workbench bench(dir.filePath(QStringLiteral("wavelo.log")));
    ConsoleLog& console = bench.console();
    console.setEcho(echo);
    console.setServerData(serverData);
    const qsizetype before = console.lines().size();
    bench.report(QStringLiteral("ein Bericht"));
    bench.session().replay("][12\n34");
    QCOMPARE(console.lines().size() - before, qsizetype(linesAdded));
    if (linesAdded == 2)
        QCOMPARE(console.lines().last(), QStringLiteral("][1234"));

    // Only the newest lines stay; those that left are counted.
    for (int k = 0; k < 40; ++k)
        console.append(QString::number(k));
    QCOMPARE(console.lines().size(), ConsoleLog::Keep + 1);
    QCOMPARE(console.lines().first(), QStringLiteral("19"));
    QCOMPARE(console.dropped(), qint64(before + linesAdded + 40 - ConsoleLog::Keep - 1));
    QSignalSpy cleared(&console, &ConsoleLog::cleared);
    console.clear();
    QCOMPARE(cleared.count(), 1);
    QVERIFY(console.lines().isEmpty());
    QCOMPARE(console.dropped(), qint64(before + linesAdded + 40));
}

void WorkbenchTest::intervalIsToldOncePerChange() {
    QTemporaryDir dir;
    Workbench bench(dir.filePath(QStringLiteral("wavelo.log")));
    QSignalSpy told(&bench, &Workbench::intervalChanged);
    bench.setInterval(25);
    bench.setInterval(25);
    bench.setInterval(0);
    QCOMPARE(told.count(), 2);
    QCOMPARE(bench.interval(), 0);
    QCOMPARE(bench.session().interval(), 0);
}

QTEST_GUILESS_MAIN(WorkbenchTest)
#include "tst_workbench.moc"
