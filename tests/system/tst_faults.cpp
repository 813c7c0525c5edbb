// The whole window against a misbehaving device: each fault of the simulator in turn, with all
// three recorders running and fast polling. Whatever the device does, the window must stay
// responsive, open at most one error box at a time, keep memory bounded, and record exactly
// the well-formed frames the device sent that each recorder keeps, in order.
#include "device/devicesession.h"
#include "device/devicesocket.h"
#include "formfixture.h"
#include "quarlin_simulator.h"
#include "testmain.h"
#include "traces/bittrace.h"
#include "traces/timebase.h"
#include "traces/timetrace.h"
#include "traces/xytrace.h"

#include <map>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QtTest>

using namespace wavelo::device;
using namespace wavelo::traces;
using Page = WindowDriver::Page;

namespace {

constexpr int PollMs = 3;
// Requests the device sees per row: about a second of polling.
constexpr int RunRequests = 300;
// How long a recorded error box stays "open", running a nested event loop as a modal box does.
constexpr int BoxMs = 50;
// A window that is busy with a fault (a flood read in one go, a box that holds back the
// reads) misses this by seconds; a loaded machine's scheduling by far less.
constexpr int ResponsiveMs = 3000;
constexpr qint64 RssGrowthBoundKb = 20 * 1024;
// Connects in the rows where the device ends every session.
constexpr int Sessions = 4;

const QString ClosedByServer = QStringLiteral("Connection closed by server!");

enum class Fault {
    Split,
    Join,
    Noise,
    NoiseSplitJoin,
    BadField,
    SilentMidway,
    SilentFromAccept,
    ResetMidFrame,
    Flood,
    CloseAfterFrame,
};

// Resident memory of this process in kB, from /proc.
qint64 residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// A frame as the device built it, read back by position.
struct SentFrame {
    qint64 ms = 0;
    qint32 a = 0;
    qint32 b = 0;
    qint32 inputs = 0;
};

SentFrame parseSent(const QByteArray& wire) {
    return {wire.mid(2, 13).toLongLong(), wire.mid(16, 4).toInt(), wire.mid(21, 4).toInt(),
            wire.mid(26, 4).toInt()};
}

// A shown window with all three recorders running continuously and fast polling, a simulator,
// and error boxes that hold a nested event loop for a moment like a real modal box.
struct FaultBench {
    QuarlinSimulator sim;
    FormFixture f;
    QList<SentFrame> sent;
    int openBoxes = 0;
    int maxOpenBoxes = 0;
    int socketErrors = 0;
    // Destroyed first, so no lambda of ours outlives the objects it uses.
    QObject context;

    FaultBench() {
        QVERIFY(sim.listen());
        QObject::connect(&sim, &QuarlinSimulator::wellFormedFramesWritten, &context,
                         [this](const QList<QByteArray>& frames) {
                             for (const QByteArray& wire : frames)
                                 sent.append(parseSent(wire));
                         });
        QObject::connect(&f.session(), &DeviceSession::errorOccurred, &context,
                         [this] { ++socketErrors; });
        f->errors().setPresenter([this](const QString& text) {
            f.boxes.append(text);
            maxOpenBoxes = qMax(maxOpenBoxes, ++openBoxes);
            QEventLoop box;
            QTimer::singleShot(BoxMs, &box, &QEventLoop::quit);
            const quint64 before = f.framesProcessed();
            box.exec();
            qWarning("box: %llu in box", f.framesProcessed() - before);
            --openBoxes;
        });
        f->show();
        f.continuousCheck(Page::Time)->setChecked(true);
        f.continuousCheck(Page::Bit)->setChecked(true);
        f.startButton(Page::Time)->click();
        f.startButton(Page::Xy)->click();
        f.startButton(Page::Bit)->click();
        // After the Starts: the bit recorder's Start sets an interval of its own.
        setPolling(PollMs);
    }

    void setPolling(int ms) { f.moveTrackBar(ms); }

    // Frames that reached decoding and failed.
    qint64 decodeFailures() { return qint64(f.badFrames()); }
    qint64 decodedFrames() { return qint64(f.framesProcessed()) - decodeFailures(); }

    // How long a zero-timer posted now waits for the event loop; -1 if it never ran.
    qint64 eventLoopDelayMs() {
        QElapsedTimer clock;
        qint64 delay = -1;
        clock.start();
        QTimer::singleShot(0, &context, [&] { delay = clock.elapsed(); });
        if (!QTest::qWaitFor([&] { return delay >= 0; }, testwaits::BoundMs))
            return -1;
        return delay;
    }

    // Waits until every well-formed frame sent has been decoded. How long that takes depends on
    // the machine (a 10 MB flood in a sanitized build takes a while), so the wait only gives
    // up when the count has stood still for the whole bound.
    bool drained() {
        qint64 last = -1;
        QElapsedTimer still;
        still.start();
        while (decodedFrames() != qint64(sent.size())) {
            if (decodedFrames() != last) {
                last = decodedFrames();
                still.restart();
            } else if (still.hasExpired(testwaits::BoundMs)) {
                return false;
            }
            QTest::qWait(10);
        }
        return true;
    }

    int progress() { return f.linkBar()->value(); }
};

// The points the XY recorder stores for a run of frames: each one that moves the live point.
QList<XyPoint> movedPoints(const QList<SentFrame>& frames) {
    QList<XyPoint> points;
    for (const SentFrame& s : frames) {
        if (points.isEmpty() || points.last().x != s.a || points.last().y != s.b)
            points.append(XyPoint{s.a, s.b});
    }
    return points;
}

// The frames a sweep of that duration keeps, from the time stamps alone: the sweep is cut into
// SweepCapacity equal slots from the first frame on, and each slot that frames fall in keeps the
// first of them.
QList<SentFrame> framesKept(const QList<SentFrame>& frames, qint64 sweepMs) {
    std::map<qint64, SentFrame> firstInSlot;
    for (const SentFrame& s : frames)
        firstInSlot.try_emplace((s.ms - frames.first().ms) * SweepCapacity / sweepMs, s);
    QList<SentFrame> kept;
    for (const auto& [slot, s] : firstInSlot)
        kept.append(s);
    return kept;
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class FaultsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void misbehavingDevice_data();
    void misbehavingDevice();
};

void FaultsTest::misbehavingDevice_data() {
    QTest::addColumn<Fault>("fault");
    QTest::newRow("split frames") << Fault::Split;
    QTest::newRow("joined frames") << Fault::Join;
    QTest::newRow("noise") << Fault::Noise;
    QTest::newRow("noise, split and joined") << Fault::NoiseSplitJoin;
    QTest::newRow("bad number fields") << Fault::BadField;
    QTest::newRow("silence midway") << Fault::SilentMidway;
    QTest::newRow("accepts, never answers") << Fault::SilentFromAccept;
    QTest::newRow("reset mid-frame") << Fault::ResetMidFrame;
    QTest::newRow("flood of 10 MB noise") << Fault::Flood;
    QTest::newRow("close after every frame") << Fault::CloseAfterFrame;
}

void FaultsTest::misbehavingDevice() {
    QFETCH(Fault, fault);
    FaultBench bench;
    QuarlinSimulator& sim = bench.sim;
    FormFixture& f = bench.f;
    QTest::qWait(0);
    const qint64 rssBefore = residentKb();
    QVERIFY(rssBefore > 0);

    switch (fault) {
    case Fault::Split:
        sim.setSplitFrames(true);
        sim.setPauseMs(2);
        break;
    case Fault::Join:
        sim.setJoinFrames(true);
        break;
    case Fault::Noise:
        sim.setNoiseBytes(40);
        break;
    case Fault::NoiseSplitJoin:
        sim.setNoiseBytes(40);
        sim.setSplitFrames(true);
        sim.setJoinFrames(true);
        sim.setPauseMs(2);
        break;
    case Fault::BadField:
        sim.setBadFieldEvery(7);
        break;
    case Fault::SilentFromAccept:
        sim.setSilent(true);
        break;
    case Fault::ResetMidFrame:
        sim.setPauseMs(10);
        break;
    case Fault::Flood:
        sim.setFloodMegabytes(10);
        break;
    case Fault::CloseAfterFrame:
        sim.setCloseAfterFrame(true);
        break;
    case Fault::SilentMidway:
        break;
    }

    f.connectTo(sim.port());
    const bool endsSessions = fault == Fault::ResetMidFrame || fault == Fault::CloseAfterFrame;
    if (endsSessions) {
        // The reset comes in the middle of a running session first, then at once on connect.
        if (fault == Fault::ResetMidFrame) {
            QTRY_VERIFY_WITH_TIMEOUT(sim.requestsReceived() >= RunRequests / 3, testwaits::BoundMs);
            sim.setResetMidFrame(true);
        }
        for (int session = 1; session <= Sessions; ++session) {
            const qint64 decodedBefore = bench.decodedFrames();
            QTRY_COMPARE_WITH_TIMEOUT(f.session().state(), DeviceSocket::State::Idle,
                                      testwaits::BoundMs);
            // The end is either the peer's close or a socket error, each with its own picture.
            if (bench.progress() == 10) {
                QVERIFY(!f.boxes.isEmpty());
                QCOMPARE(f.statusText(), f.boxes.last());
            } else {
                QCOMPARE(f.statusText(), ClosedByServer);
                QCOMPARE(bench.progress(), 0);
            }
            QVERIFY(f.panelConnectButton()->isEnabled());
            // One request, one frame, then the end; a reset at connect leaves half of one.
            if (fault == Fault::CloseAfterFrame)
                QCOMPARE(bench.decodedFrames() - decodedBefore, qint64(1));
            else if (session > 1)
                QCOMPARE(bench.decodedFrames() - decodedBefore, qint64(0));
            if (session < Sessions)
                f.clickConnect();
        }
    } else {
        // A silent device may be given up before a busy machine has sent all the requests.
        const auto givenUp = [&](bool silent) {
            return silent && f.session().state() == DeviceSocket::State::Idle;
        };
        QTRY_VERIFY_WITH_TIMEOUT(sim.requestsReceived() >= RunRequests ||
                                     givenUp(fault == Fault::SilentFromAccept),
                                 testwaits::BoundMs);
        if (fault == Fault::SilentMidway) {
            QVERIFY(f.framesProcessed() > 0);
            sim.setSilent(true);
            const qint64 requests = sim.requestsReceived();
            QTRY_VERIFY_WITH_TIMEOUT(sim.requestsReceived() >= requests + RunRequests ||
                                         givenUp(true),
                                     testwaits::BoundMs);
        }
        // A silence longer than the session's limit (a slow machine's second of requests) ends
        // the connection, and says so.
        const bool silent = fault == Fault::SilentMidway || fault == Fault::SilentFromAccept;
        if (silent && f.session().state() == DeviceSocket::State::Idle)
            QCOMPARE(f.statusText(), QStringLiteral("Keine Antwort vom Gerät seit 2 s"));
        else
            QCOMPARE(f.session().state(), DeviceSocket::State::Connected);
    }

    // Still polling: the event loop answers at once.
    const qint64 delay = bench.eventLoopDelayMs();
    QVERIFY2(delay >= 0 && delay < ResponsiveMs, qPrintable(QString::number(delay)));

    // Every well-formed frame sent is taken in, once polling stops and the link is drained.
    bench.setPolling(0);
    QVERIFY2(bench.drained(), qPrintable(QStringLiteral("%1 of %2 frames decoded")
                                             .arg(bench.decodedFrames())
                                             .arg(bench.sent.size())));
    QCOMPARE(sim.wellFormedFramesSent(), qint64(bench.sent.size()));
    QTRY_VERIFY(!f->errors().isShowing());

    // Error boxes: never more than one open, and only of the kind this fault can cause.
    QCOMPARE(bench.maxOpenBoxes, f.boxes.isEmpty() ? 0 : 1);
    const qint64 badSent = sim.framesSent() - sim.wellFormedFramesSent();
    switch (fault) {
    case Fault::BadField:
        QVERIFY(badSent > 0);
        QCOMPARE(bench.decodeFailures(), badSent);
        QVERIFY(!f.boxes.isEmpty());
        break;
    case Fault::Noise:
    case Fault::NoiseSplitJoin:
    case Fault::Flood:
        // Noise may look like a frame now and then; such a frame fails decoding.
        QCOMPARE(bench.socketErrors, 0);
        break;
    case Fault::ResetMidFrame:
        QCOMPARE(bench.decodeFailures(), 0);
        break;
    default:
        QCOMPARE(f.boxes, QStringList());
        QCOMPARE(f->errors().suppressed(), 0);
    }
    // A bad frame opens a box once per connection; these rows stay in one connection.
    int decodingBoxes = 0;
    for (const QString& box : std::as_const(f.boxes)) {
        const bool decoding = box.contains(QStringLiteral("is not a valid"));
        QVERIFY2(fault == Fault::ResetMidFrame ? !decoding : decoding, qPrintable(box));
        decodingBoxes += decoding ? 1 : 0;
    }
    QCOMPARE(decodingBoxes, bench.decodeFailures() > 0 ? 1 : 0);

    // The recorders hold exactly the decoded frames that open a slot of their sweeps, in order:
    // nothing lost, nothing invented. Neither sweep (30 s, 10 s) has come round.
    const QList<SentFrame>& sent = bench.sent;
    QVERIFY(sent.size() < SweepCapacity);
    if (fault != Fault::SilentFromAccept)
        QVERIFY(!sent.isEmpty());
    QVERIFY(f.ty()->recording());
    QVERIFY(f.bit()->recording());
    QVERIFY(f.xy()->recording());
    const QList<SentFrame> tyKept =
        framesKept(sent, timeBaseAt(f.timeBaseBox(Page::Time)->currentIndex()).SweepMs);
    const QList<SentFrame> bitKept =
        framesKept(sent, timeBaseAt(f.timeBaseBox(Page::Bit)->currentIndex()).SweepMs);
    QCOMPARE(f.ty()->count(), int(tyKept.size()));
    QCOMPARE(f.bit()->count(), int(bitKept.size()));
    if (!sent.isEmpty()) {
        QCOMPARE(f.ty()->startTime(), sent.first().ms);
        QCOMPARE(f.bit()->startTime(), sent.first().ms);
    }
    for (int i = 0; i < tyKept.size(); ++i) {
        const TyPoint& ty = f.ty()->records()[std::size_t(i)];
        const SentFrame& s = tyKept[i];
        QCOMPARE(f.ty()->startTime() + ty.elapsed, s.ms);
        QCOMPARE(ty, (TyPoint{s.a, s.b, s.a, s.b, ty.elapsed}));
    }
    for (int i = 0; i < bitKept.size(); ++i) {
        const BitPoint& bit = f.bit()->records()[std::size_t(i)];
        const SentFrame& s = bitKept[i];
        QCOMPARE(f.bit()->startTime() + bit.elapsed, s.ms);
        QCOMPARE(bit.inputs, s.inputs);
    }
    const auto xy = f.xy()->records();
    const QList<XyPoint> moved = movedPoints(sent);
    QCOMPARE(qsizetype(xy.size()), moved.size());
    QVERIFY(QList<XyPoint>(xy.begin(), xy.end()) == moved);

    const qint64 growth = residentKb() - rssBefore;
    QVERIFY2(growth < RssGrowthBoundKb, qPrintable(QStringLiteral("%1 kB").arg(growth)));
}

WAVELO_TEST_MAIN(FaultsTest)
#include "tst_faults.moc"
