// Polling on schedule and the screen at the display's rate: what a user who polls at 1 ms gets.
#include "device/devicesession.h"
#include "device/polltimer.h"
#include "formfixture.h"
#include "sim_frame.h"
#include "testmain.h"
#include "widgets/needlemeter.h"
#include "widgets/screenpacer.h"

#include <QBackingStore>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QtTest>

using namespace wavelo::device;
using namespace wavelo::widgets;

using quarlinsim::buildFrame;

namespace {
// Runs the event loop for a while as the program does (QTest::qWait naps between its passes,
// which would starve a 1 ms timer).
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

class PacingTest : public QObject {
    Q_OBJECT
private slots:
    void pollingKeepsItsSchedule();
    void aStallIsCaughtUpOnce();
    void stoppedByZero();
    void refreshDecision_data();
    void refreshDecision();
    void burstReachesTheScreenOnce();
    void steadyFramesRefreshAtTheDisplayRate();
};

// Over a few seconds at 1 ms, every tick of the schedule is either given or, after a stall,
// counted as dropped: the schedule does not slip by the time each tick takes.
void PacingTest::pollingKeepsItsSchedule() {
    PollTimer timer;
    timer.setInterval(1);
    QElapsedTimer clock;
    timer.start();
    clock.start();
    runFor(2000);
    const qint64 elapsedMs = clock.elapsed();
    timer.stop();
    const double scheduled = double(elapsedMs);
    const double accounted = double(timer.ticks() + timer.dropped());
    QVERIFY2(accounted >= 0.97 * scheduled - 2 && accounted <= scheduled + 2,
             qPrintable(QStringLiteral("%1 ticks and %2 dropped in %3 ms")
                            .arg(timer.ticks())
                            .arg(timer.dropped())
                            .arg(elapsedMs)));
    // Most of them are given even on a loaded machine; a relative timer would give none dropped
    // and fall behind instead.
    QVERIFY(double(timer.ticks()) >= 0.5 * scheduled);
}

void PacingTest::aStallIsCaughtUpOnce() {
    PollTimer timer;
    timer.setInterval(20);
    QList<quint64> droppedAtTick;
    connect(&timer, &PollTimer::timeout, this, [&] { droppedAtTick << timer.dropped(); });
    timer.start();
    // The thread does nothing for more than five intervals.
    QThread::msleep(110);
    QTRY_VERIFY(droppedAtTick.size() >= 2);
    // The first read after the stall gives two ticks, one of them the catch-up; the other
    // missed ones are dropped, counted before either tick.
    QVERIFY2(droppedAtTick[0] >= 3, qPrintable(QString::number(droppedAtTick[0])));
    QCOMPARE(droppedAtTick[1], droppedAtTick[0]);
    QCOMPARE(timer.ticks(), quint64(droppedAtTick.size()));
}

void PacingTest::stoppedByZero() {
    PollTimer timer;
    QSignalSpy ticks(&timer, &PollTimer::timeout);
    timer.setInterval(1);
    timer.start();
    QVERIFY(ticks.wait());
    timer.setInterval(0);
    QVERIFY(!timer.isActive());
    const qsizetype after = ticks.size();
    QTest::qWait(20);
    QCOMPARE(ticks.size(), after);
    timer.start(); // an interval of 0 does not start
    QVERIFY(!timer.isActive());
}

void PacingTest::refreshDecision_data() {
    QTest::addColumn<qint64>("now");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<bool>("may");
    QTest::newRow("first ever") << qint64(5) << qint64(-1) << true;
    QTest::newRow("same frame") << qint64(100) << qint64(90) << false;
    QTest::newRow("just before the frame is due") << qint64(105) << qint64(90) << false;
    QTest::newRow("frame due") << qint64(106) << qint64(90) << true;
    QTest::newRow("long idle") << qint64(5000) << qint64(90) << true;
}

void PacingTest::refreshDecision() {
    QFETCH(qint64, now);
    QFETCH(qint64, last);
    QFETCH(bool, may);
    QCOMPARE(ScreenPacer::mayRefresh(now, last, 16), may);
}

// A burst of frames handled in one go changes the meter per frame, and the screen once, with
// the last value: what the window's backing store holds is the meter's picture of it.
void PacingTest::burstReachesTheScreenOnce() {
    FormFixture f;
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    NeedleMeter* meter = f.meterA();
    // Nothing else changes on the window: no polling, no console.
    f.session().setInterval(0);
    f.serverDataCheck()->setChecked(false);
    runFor(100);
    const quint64 before = f.screenRefreshes();
    for (int i = 0; i < 50; ++i)
        f.session().receive(buildFrame(1000 + i, i * 5, 0, 0));
    QCOMPARE(meter->value(), 245);
    QTRY_VERIFY(f.screenRefreshes() > before);
    runFor(100);
    // One refresh for the burst (a second one may show a label that followed it).
    QVERIFY2(f.screenRefreshes() - before <= 2,
             qPrintable(QString::number(f.screenRefreshes() - before)));
    auto* screen = dynamic_cast<QImage*>(f->backingStore()->paintDevice());
    QVERIFY(screen);
    const QRect where(meter->mapTo(&f.form(), QPoint(0, 0)), meter->size());
    QCOMPARE(screen->copy(where).convertToFormat(QImage::Format_RGB32),
             meter->image().convertToFormat(QImage::Format_RGB32));
}

// Frames at 1 ms for a while: the meter takes each one, the screen at most one per display
// frame (a slower machine only shows fewer).
void PacingTest::steadyFramesRefreshAtTheDisplayRate() {
    FormFixture f;
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    QTest::qWait(100);
    PollTimer frames;
    int sent = 0;
    connect(&frames, &PollTimer::timeout, this, [&] {
        f.session().receive(buildFrame(1000 + sent, sent % 256, 0, 0));
        ++sent;
    });
    const quint64 before = f.screenRefreshes();
    QElapsedTimer clock;
    frames.setInterval(1);
    frames.start();
    clock.start();
    runFor(500);
    frames.stop();
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(f.meterA()->value(), (sent - 1) % 256);
    const quint64 refreshes = f.screenRefreshes() - before;
    const quint64 bound = quint64(elapsed / f->findChild<ScreenPacer*>()->frameMs() + 2);
    QVERIFY2(refreshes <= bound, qPrintable(QStringLiteral("%1 refreshes for %2 frames in %3 ms")
                                                .arg(refreshes)
                                                .arg(sent)
                                                .arg(elapsed)));
    QVERIFY(refreshes > 0);
}

WAVELO_TEST_MAIN(PacingTest)
#include "tst_pacing.moc"
