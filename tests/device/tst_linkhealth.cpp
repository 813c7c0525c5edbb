// The link health figures from request and answer events with times passed in: pairing of
// answers with their requests, unanswered requests, round-trip statistics, rates and gaps; and
// the same figures from a live session against a simulator that answers late.
#include "device/devicesession.h"
#include "device/linkhealth.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <set>

using namespace wavelo::device;

namespace {

constexpr qint64 Ms = 1'000'000;

// A polled device played through the health unit: a request every `intervalMs`, each answered
// `rttMs(i)` later (answers keep their order), except those in `dropped`. The device's clock
// runs `clockOffsetMs` ahead and stamps an answer, in whole milliseconds, when the request
// arrives `uplinkMs` after it was sent.
struct PlayedLink {
    int intervalMs = 30;
    qint64 clockOffsetMs = 1'700'000'000'000;
    double uplinkMs = 0.3;
    std::function<double(int)> rttMs = [](int) {
        return 5.0;
    };
    std::set<int> dropped;
    // A device busy elsewhere takes a request this much later than usual (and answers as late).
    std::function<double(int)> lateMs = [](int) {
        return 0.0;
    };
    // Our own process stalls this long after sending request `pauseAfter`: the requests after it
    // go that much later, and answers that came during the stall are read after the first of them.
    int pauseAfter = -1;
    double pauseMs = 0;
    // The true round trips of the answers, in ns, as (arrival, round trip).
    mutable std::vector<std::pair<qint64, qint64>> truth;

    qint64 sentNs(int i) const {
        return qint64(i) * intervalMs * Ms + 1 +
               (i > pauseAfter ? qint64(pauseMs * double(Ms)) : 0);
    }

    LinkHealthFigures play(LinkHealth& health, int requests) const {
        truth.clear();
        health.setPollInterval(intervalMs);
        struct Event {
            qint64 at;
            int request;
            bool answer;
        };
        std::vector<Event> events;
        qint64 lastAnswer = 0;
        for (int i = 0; i < requests; ++i) {
            const qint64 sent = sentNs(i);
            events.push_back({sent, i, false});
            if (dropped.count(i))
                continue;
            lastAnswer = std::max(lastAnswer, sent + qint64((rttMs(i) + lateMs(i)) * double(Ms)));
            if (pauseAfter >= 0 && lastAnswer > sentNs(pauseAfter) &&
                lastAnswer <= sentNs(pauseAfter + 1))
                lastAnswer = sentNs(pauseAfter + 1) + 1;
            events.push_back({lastAnswer, i, true});
        }
        std::stable_sort(events.begin(), events.end(),
                         [](const Event& a, const Event& b) { return a.at < b.at; });
        for (const Event& e : events) {
            if (!e.answer) {
                health.requestSent(e.at);
                continue;
            }
            const qint64 sent = sentNs(e.request);
            const qint64 stamp =
                clockOffsetMs + (sent + qint64((uplinkMs + lateMs(e.request)) * double(Ms))) / Ms;
            health.frameReceived(e.at, stamp);
            truth.emplace_back(e.at, e.at - sent);
        }
        return health.figures(events.back().at);
    }
};

// A link as a real bench sees it: the polling timer stalls now and then and catches one tick
// up, answers come several to a read, several answers may carry one stamp, and the way to the
// device takes a varying time. Sends and answers are made from the parameters alone, so each
// row plays the same every time.
struct BusyLink {
    int intervalMs = 30;
    double delayMs = 5;     // from a request's arrival at the device to its answer's arrival
    double jitterMs = 0;    // the delay spread evenly by up to this either way
    int dropEvery = 0;      // every n-th request unanswered
    int stallEvery = 0;     // every n-th tick the timer stalls ...
    int stallIntervals = 0; // ... for this many intervals, then catches one tick up
    int answersPerRead = 1; // answers handed over together, at the last one's time
    // Answers that carry one stamp: those of one measurement (the first request's time), or,
    // when negative, requests the device took together (the last one's time).
    int answersPerStamp = 1;
    double uplinkMs = 0.05;
    double uplinkJitterMs = 0.1;
    // The device stamps when its answer leaves, not when it takes the request.
    bool stampAtAnswer = false;

    struct Result {
        LinkHealthFigures figures;
        quint64 requests = 0;
        quint64 dropped = 0;
        double trueMedianMs = 0;
    };

    static double spread(int i, double amount) {
        return amount * (double((i * 7919 + 13) % 201) / 100.0 - 1.0);
    }

    Result play(int ticks) const {
        std::vector<qint64> sends;
        qint64 at = 1'000;
        for (int k = 0; k < ticks; ++k) {
            if (stallEvery > 0 && k > 0 && k % stallEvery == 0) {
                // The ticks of the stall are dropped but one, which comes late with the next.
                at += qint64(stallIntervals) * intervalMs * Ms;
                sends.push_back(at);
                at += 20'000;
            }
            sends.push_back(at);
            at += qint64(intervalMs) * Ms;
        }
        struct Answer {
            qint64 at;
            qint64 stamp;
            qint64 sent;
        };
        std::vector<Answer> answers;
        Result result;
        qint64 last = 0;
        qint64 groupStamp = 0;
        int answered = 0;
        for (size_t i = 0; i < sends.size(); ++i) {
            const bool lost =
                dropEvery > 0 && int(i) % dropEvery == dropEvery - 1 && i + 20 < sends.size();
            if (lost) {
                ++result.dropped;
                continue;
            }
            const double uplink = uplinkMs + qAbs(spread(int(i) * 3, uplinkJitterMs));
            const qint64 arrival = sends[i] + qint64(uplink * double(Ms));
            const qint64 stamp = 1'700'000'000'000 + arrival / Ms;
            const int group = qAbs(answersPerStamp);
            if (answered % group == 0)
                groupStamp = stamp;
            if (answersPerStamp < 0) {
                // The device takes the requests of a group together, when the last one comes.
                const size_t lastOfGroup =
                    std::min(sends.size() - 1, i + size_t(group - 1 - answered % group));
                groupStamp =
                    1'700'000'000'000 + (sends[lastOfGroup] + qint64(uplink * double(Ms))) / Ms;
            }
            ++answered;
            const double delay = std::max(0.0, delayMs + spread(int(i), jitterMs));
            last = std::max(last, arrival + qint64(delay * double(Ms)));
            if (stampAtAnswer)
                groupStamp = 1'700'000'000'000 + last / Ms;
            answers.push_back({last, groupStamp, sends[i]});
        }
        // Answers of one read are handed over at the last one's time.
        for (size_t g = 0; g < answers.size(); g += size_t(answersPerRead)) {
            const size_t end = std::min(answers.size(), g + size_t(answersPerRead));
            for (size_t j = g; j < end; ++j)
                answers[j].at = answers[end - 1].at;
        }

        LinkHealth health;
        health.reset(0);
        health.setPollInterval(intervalMs);
        size_t next = 0;
        for (const Answer& a : answers) {
            while (next < sends.size() && sends[next] <= a.at)
                health.requestSent(sends[next++]);
            health.frameReceived(a.at, a.stamp);
        }
        while (next < sends.size())
            health.requestSent(sends[next++]);
        result.figures = health.figures(answers.back().at);
        result.requests = sends.size();
        std::vector<qint64> recent;
        for (const Answer& a : answers) {
            if (a.at >= answers.back().at - LinkHealth::WindowNs)
                recent.push_back(a.at - a.sent);
        }
        std::nth_element(recent.begin(), recent.begin() + qsizetype(recent.size() / 2),
                         recent.end());
        result.trueMedianMs = double(recent[recent.size() / 2]) / 1e6;
        return result;
    }
};

// Runs the event loop itself until the condition holds or the bound passes. QTRY_* waits in steps
// of processing and sleeping, which at 1 ms polling would bunch the requests in tens of ms.
bool runUntil(const std::function<bool()>& condition) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(testwaits::BoundMs, &loop, &QEventLoop::quit);
    check.start(20);
    if (!condition())
        loop.exec();
    return condition();
}

} // namespace

class LinkHealthTest : public QObject {
    Q_OBJECT
private slots:
    void answersPairInOrder_data();
    void answersPairInOrder();
    void pairingSurvivesABusyLink_data();
    void pairingSurvivesABusyLink();
    void stampedAtTakeOrAtAnswer_data();
    void stampedAtTakeOrAtAnswer();
    void hugeDeviceStampsDoNotOverflow();
    void liveAgainstALateSimulator_data();
    void liveAgainstALateSimulator();
    void lateDeviceLosesNoRequest_data();
    void lateDeviceLosesNoRequest();
    void requestWithoutAnswerTimesOut();
    void undecodableFrameStillAnswers();
    void roundTripMedianAndP99();
    void ratesOverTheWindow();
    void gapsLongerThanThreeIntervals();
    void resetForgetsEverything();
    void reactionsMedianAndWorst();
};

void LinkHealthTest::answersPairInOrder_data() {
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("dropEvery");
    QTest::addColumn<double>("rttMs");
    QTest::addColumn<double>("jitterMs");
    // At 1 ms five requests are in flight at once: a skipped answer must not shift the pairing
    // of all later ones.
    QTest::newRow("30 ms, every answer") << 30 << 0 << 5.0 << 0.0;
    QTest::newRow("30 ms, every 50th lost") << 30 << 50 << 5.0 << 3.0;
    QTest::newRow("30 ms, every 3rd lost") << 30 << 3 << 5.0 << 3.0;
    QTest::newRow("10 ms, every 7th lost, slow") << 10 << 7 << 25.0 << 3.0;
    QTest::newRow("5 ms, every 50th lost") << 5 << 50 << 5.0 << 3.0;
    QTest::newRow("1 ms, every 50th lost") << 1 << 50 << 5.0 << 3.0;
    QTest::newRow("1 ms, every answer, jitter") << 1 << 0 << 5.0 << 3.0;
}

void LinkHealthTest::answersPairInOrder() {
    QFETCH(int, intervalMs);
    QFETCH(int, dropEvery);
    QFETCH(double, rttMs);
    QFETCH(double, jitterMs);
    PlayedLink link;
    link.intervalMs = intervalMs;
    // Evenly spread over [rtt - jitter, rtt + jitter], repeatable.
    link.rttMs = [rttMs, jitterMs](int i) {
        return rttMs + jitterMs * (double((i * 7919) % 201) / 100.0 - 1.0);
    };
    const int requests = 5000;
    int drops = 0;
    for (int i = 1; dropEvery > 0 && i * dropEvery <= requests - 10; ++i) {
        link.dropped.insert(i * dropEvery - 1);
        ++drops;
    }
    LinkHealth health;
    health.reset(0);
    const LinkHealthFigures f = link.play(health, requests);
    QCOMPARE(f.requests, quint64(requests));
    QCOMPARE(f.unanswered, quint64(drops));
    QCOMPARE(f.answers, quint64(requests - drops));
    QCOMPARE(f.unrequested, quint64(0));
    // Paired right, the figures are those of the true round trips of the last ten seconds;
    // paired one off, they would be an interval more.
    std::vector<qint64> recent;
    for (const auto& [at, rtt] : link.truth) {
        if (at >= link.truth.back().first - LinkHealth::WindowNs)
            recent.push_back(rtt);
    }
    std::sort(recent.begin(), recent.end());
    QCOMPARE(f.roundTrips, int(recent.size()));
    QCOMPARE(f.roundTripMedianMs, double(recent[recent.size() / 2]) / 1e6);
    QCOMPARE(f.roundTripP99Ms,
             double(recent[size_t(std::ceil(0.99 * double(recent.size()))) - 1]) / 1e6);
    QVERIFY(f.roundTripP99Ms <= rttMs + jitterMs + 0.01);
}

void LinkHealthTest::pairingSurvivesABusyLink_data() {
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<double>("delayMs");
    QTest::addColumn<double>("jitterMs");
    QTest::addColumn<int>("dropEvery");
    QTest::addColumn<int>("stallEvery");
    QTest::addColumn<int>("answersPerRead");
    QTest::addColumn<int>("answersPerStamp");
    // Answers later than several requests, with the timer's stalls and catch-ups, reads that
    // hand over several answers, and stamps that several answers share.
    QTest::newRow("30 ms, 50 ms late") << 30 << 50.0 << 0.0 << 0 << 0 << 1 << 1;
    QTest::newRow("30 ms, 50 ms late, drops") << 30 << 50.0 << 3.0 << 17 << 0 << 1 << 1;
    QTest::newRow("10 ms, 95 ms late, drops, stalls") << 10 << 95.0 << 4.0 << 23 << 97 << 1 << 1;
    QTest::newRow("5 ms, 22 ms late, two per read") << 5 << 22.0 << 2.0 << 31 << 0 << 2 << 1;
    QTest::newRow("2 ms, 9 ms late, stalls, drops") << 2 << 9.0 << 1.0 << 41 << 61 << 1 << 1;
    QTest::newRow("1 ms, 5 ms late") << 1 << 5.0 << 0.0 << 0 << 0 << 1 << 1;
    QTest::newRow("1 ms, 5 ms late, jitter, drops") << 1 << 5.0 << 3.0 << 50 << 0 << 1 << 1;
    QTest::newRow("1 ms, 5 ms late, stalls, reads of 4") << 1 << 5.0 << 1.0 << 0 << 150 << 4 << 1;
    QTest::newRow("10 ms, 35 ms late, pairs share a stamp")
        << 10 << 35.0 << 0.0 << 0 << 0 << 1 << 2;
    QTest::newRow("30 ms, 5 ms, drops, pairs share a stamp")
        << 30 << 5.0 << 1.0 << 11 << 0 << 1 << 2;
    QTest::newRow("10 ms, 35 ms, drops, threes share a stamp")
        << 10 << 35.0 << 1.0 << 11 << 0 << 1 << 3;
    QTest::newRow("1 ms, 5 ms, drops, taken in fours") << 1 << 5.0 << 1.0 << 37 << 0 << 1 << -4;
    QTest::newRow("10 ms, 35 ms, drops, taken in pairs") << 10 << 35.0 << 2.0 << 13 << 0 << 2 << -2;
    QTest::newRow("30 ms, 5 ms, drops, taken in threes") << 30 << 5.0 << 1.0 << 11 << 0 << 1 << -3;
}

void LinkHealthTest::pairingSurvivesABusyLink() {
    BusyLink link;
    QFETCH(int, intervalMs);
    link.intervalMs = intervalMs;
    QFETCH(double, delayMs);
    link.delayMs = delayMs;
    QFETCH(double, jitterMs);
    link.jitterMs = jitterMs;
    QFETCH(int, dropEvery);
    link.dropEvery = dropEvery;
    QFETCH(int, stallEvery);
    link.stallEvery = stallEvery;
    link.stallIntervals = 4;
    QFETCH(int, answersPerRead);
    link.answersPerRead = answersPerRead;
    QFETCH(int, answersPerStamp);
    link.answersPerStamp = answersPerStamp;

    const BusyLink::Result r = link.play(4000);
    const LinkHealthFigures& f = r.figures;
    QCOMPARE(f.requests, r.requests);
    QCOMPARE(f.unanswered, r.dropped);
    QCOMPARE(f.answers, r.requests - r.dropped);
    QCOMPARE(f.unrequested, quint64(0));
    QVERIFY2(qAbs(f.roundTripMedianMs - r.trueMedianMs) <= 0.1 * r.trueMedianMs,
             qPrintable(QStringLiteral("median %1 ms, true %2 ms")
                            .arg(f.roundTripMedianMs)
                            .arg(r.trueMedianMs)));
}

void LinkHealthTest::stampedAtTakeOrAtAnswer_data() {
    QTest::addColumn<bool>("stampAtAnswer");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<double>("delayMs");
    QTest::addColumn<double>("wanderMs");
    QTest::addColumn<int>("dropEvery");
    QTest::addColumn<bool>("uncertain");
    for (const bool atAnswer : {false, true}) {
        const QByteArray model = atAnswer ? "stamped at answer, " : "stamped at take, ";
        QTest::newRow(model + "1 ms, 5 ms late") << atAnswer << 1 << 5.0 << 0.0 << 0 << false;
        QTest::newRow(model + "1 ms, 5 ms late, drops")
            << atAnswer << 1 << 5.0 << 0.3 << 50 << false;
        QTest::newRow(model + "30 ms, 50 ms late") << atAnswer << 30 << 50.0 << 0.0 << 0 << false;
        QTest::newRow(model + "30 ms, 50 ± 10 ms, drops")
            << atAnswer << 30 << 50.0 << 10.0 << 17 << false;
    }
    // A stamp taken at the take tells its request whatever the delay does; one taken at the
    // answer carries the delay's wander, and past half an interval it fits a neighbour too.
    QTest::newRow("stamped at take, 30 ms, 50 ± 25 ms")
        << false << 30 << 50.0 << 25.0 << 0 << false;
    QTest::newRow("stamped at answer, 30 ms, 50 ± 25 ms")
        << true << 30 << 50.0 << 25.0 << 0 << true;
    QTest::newRow("stamped at answer, 1 ms, 5 ± 2 ms, drops")
        << true << 1 << 5.0 << 2.0 << 50 << true;
}

// Either the figures are those of the true round trips, or they say they are uncertain.
void LinkHealthTest::stampedAtTakeOrAtAnswer() {
    QFETCH(bool, stampAtAnswer);
    QFETCH(int, intervalMs);
    QFETCH(double, delayMs);
    QFETCH(double, wanderMs);
    QFETCH(int, dropEvery);
    QFETCH(bool, uncertain);
    BusyLink link;
    link.stampAtAnswer = stampAtAnswer;
    link.intervalMs = intervalMs;
    link.delayMs = delayMs;
    link.jitterMs = wanderMs;
    link.dropEvery = dropEvery;
    const BusyLink::Result r = link.play(4000);
    const LinkHealthFigures& f = r.figures;
    QCOMPARE(f.roundTripUncertain, uncertain);
    QCOMPARE(f.requests, r.requests);
    if (uncertain)
        return;
    QCOMPARE(f.unanswered, r.dropped);
    QCOMPARE(f.unrequested, quint64(0));
    QVERIFY2(qAbs(f.roundTripMedianMs - r.trueMedianMs) <= 0.02 * r.trueMedianMs,
             qPrintable(QStringLiteral("median %1 ms, true %2 ms")
                            .arg(f.roundTripMedianMs)
                            .arg(r.trueMedianMs)));
}

void LinkHealthTest::hugeDeviceStampsDoNotOverflow() {
    // The stamp field has 13 digits; in nanoseconds its largest values pass 64 bits.
    LinkHealth health;
    health.reset(0);
    health.setPollInterval(10);
    const qint64 stamps[] = {9'999'999'999'000, 9'999'999'999'010, 9'999'999'999'020, 5, 15,
                             9'999'999'999'999};
    qint64 at = 0;
    for (qint64 stamp : stamps) {
        health.requestSent(at);
        health.frameReceived(at + 2 * Ms, stamp);
        at += 10 * Ms;
    }
    const LinkHealthFigures f = health.figures(at);
    QCOMPARE(f.answers, quint64(6));
    QCOMPARE(f.unanswered, quint64(0));
    QCOMPARE(f.roundTripMedianMs, 2.0);
}

void LinkHealthTest::liveAgainstALateSimulator_data() {
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("dropEvery");
    QTest::addColumn<int>("answers");
    QTest::addColumn<bool>("stampAtAnswer");
    QTest::addColumn<int>("jitterMs");
    QTest::newRow("30 ms, 50 ms late") << 30 << 50 << 0 << 100 << false << 0;
    QTest::newRow("30 ms, 50 ms late, stamped at answer") << 30 << 50 << 0 << 100 << true << 0;
    QTest::newRow("30 ms, 50 ± 10 ms late, stamped at answer")
        << 30 << 50 << 0 << 150 << true << 10;
    QTest::newRow("10 ms, 25 ms late, every 20th lost") << 10 << 25 << 20 << 300 << false << 0;
    QTest::newRow("1 ms, 5 ms late") << 1 << 5 << 0 << 3000 << false << 0;
    QTest::newRow("1 ms, 5 ms late, stamped at answer") << 1 << 5 << 0 << 3000 << true << 0;
}

// The real session and the simulator's program, stamping when a request comes or when its
// answer leaves. The simulator never answers before its delay (less its jitter) has passed, so a
// round trip shorter than that is a pairing one request off (an interval less); a loaded or
// sanitized machine only answers later, so the upper bound is loose.
void LinkHealthTest::liveAgainstALateSimulator() {
    QFETCH(int, intervalMs);
    QFETCH(int, delayMs);
    QFETCH(int, dropEvery);
    QFETCH(int, answers);
    QFETCH(bool, stampAtAnswer);
    QFETCH(int, jitterMs);
    // The simulator runs as its own program, as a device does: in this process its reads would
    // wait for the test's own work and stamp the requests late.
    QProcess sim;
    QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--delay"),
                     QString::number(delayMs)};
    if (dropEvery > 0)
        args << QStringLiteral("--drop") << QString::number(dropEvery);
    if (stampAtAnswer)
        args << QStringLiteral("--stamp-at-answer");
    if (jitterMs > 0)
        args << QStringLiteral("--jitter") << QString::number(jitterMs);
    sim.start(QStringLiteral(QUARLIN_SIM_PROGRAM), args);
    QVERIFY(sim.waitForStarted(testwaits::BoundMs));
    struct End {
        QProcess& p;
        ~End() {
            p.kill();
            p.waitForFinished(testwaits::BoundMs);
        }
    } end{sim};
    QByteArray banner;
    QVERIFY(runUntil([&] {
        banner += sim.readAllStandardOutput();
        return banner.contains('\n');
    }));
    const QList<QByteArray> words = banner.left(banner.indexOf('\n')).split(' ');
    const quint16 port = quint16(words.last().toUInt());
    QVERIFY2(port > 0, banner.constData());
    QTemporaryDir dir;
    DeviceSession session(dir.filePath(QStringLiteral("wavelo.log")));
    QSignalSpy connected(&session, &DeviceSession::connected);
    session.open(QStringLiteral("127.0.0.1"), QString::number(port));
    QVERIFY(connected.count() > 0 || connected.wait(testwaits::BoundMs));
    session.setPollCommand("A1");
    session.setInterval(intervalMs);
    session.setPolling(true);
    QVERIFY(runUntil([&] { return session.health().answers >= quint64(answers); }));
    session.setPolling(false);
    // What is still in flight comes in, or times out.
    QVERIFY(runUntil([&] {
        const LinkHealthFigures f = session.health();
        return f.requests == f.answers + f.unanswered;
    }));
    const LinkHealthFigures f = session.health();
    const double expectedLost = dropEvery > 0 ? double(f.requests) / dropEvery : 0.0;
    QVERIFY2(qAbs(double(f.unanswered) - expectedLost) <= 2 + 0.02 * double(f.requests),
             qPrintable(QStringLiteral("%1 of %2 unanswered").arg(f.unanswered).arg(f.requests)));
    // The simulator's timers wander by a millisecond or two on a loaded machine: beside 1 ms
    // polling that may well leave the pairing unsure, beside 10 ms and more never.
    QVERIFY(intervalMs < 10 || !f.roundTripUncertain);
    if (!f.roundTripUncertain)
        QVERIFY2(f.roundTripMedianMs >= delayMs - jitterMs &&
                     f.roundTripMedianMs <= delayMs + std::max(intervalMs, 20),
                 qPrintable(QStringLiteral("median %1 ms").arg(f.roundTripMedianMs)));
    // The simulator answers every request: on a busy machine skips go wrong now and then, and a
    // stall of the simulator or of this process must not keep one from being taken back.
    QVERIFY2(f.unrequested == 0, qPrintable(QStringLiteral("%1 unrequested").arg(f.unrequested)));
}

void LinkHealthTest::lateDeviceLosesNoRequest_data() {
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<double>("lateMs");
    QTest::addColumn<int>("lateFrom");
    QTest::addColumn<int>("dropEvery");
    QTest::addColumn<double>("pauseMs");
    // Every 40th request late (or every one from `lateFrom` on), by more than half a step, and by
    // nearly a whole one (its answer then comes after the next request was sent, and its stamp
    // looks like that request's).
    QTest::newRow("two thirds of a step late") << 30 << 20.0 << -1 << 0 << 0.0;
    QTest::newRow("nine tenths of a step late") << 30 << 27.0 << -1 << 0 << 0.0;
    QTest::newRow("nine tenths late, every 50th lost") << 30 << 27.0 << -1 << 50 << 0.0;
    // A device a whole step late from then on looks on time, one request later: nothing but the
    // last answer, which finds no request waiting, shows the skip was wrong, 800 requests later.
    QTest::newRow("1 ms, a step late from the 1200th") << 1 << 1.0 << 1200 << 0 << 0.0;
    // Our process stalls between a skip and the answer that takes it back; that answer lies
    // far before the first request sent after the stall, and is no clock step.
    QTest::newRow("a step late, then our process stalls") << 30 << 29.5 << -1 << 0 << 150.0;
}

void LinkHealthTest::lateDeviceLosesNoRequest() {
    QFETCH(int, intervalMs);
    QFETCH(double, lateMs);
    QFETCH(int, lateFrom);
    QFETCH(int, dropEvery);
    QFETCH(double, pauseMs);
    PlayedLink link;
    link.intervalMs = intervalMs;
    link.lateMs = [lateMs, lateFrom](int i) {
        return (lateFrom >= 0 ? i >= lateFrom : i % 40 == 17) ? lateMs : 0.0;
    };
    if (pauseMs > 0) {
        link.pauseAfter = 18;
        link.pauseMs = pauseMs;
    }
    int drops = 0;
    for (int i = dropEvery - 1; dropEvery > 0 && i < 1990; i += dropEvery) {
        link.dropped.insert(i);
        ++drops;
    }
    LinkHealth health;
    health.reset(0);
    const LinkHealthFigures f = link.play(health, 2000);
    QCOMPARE(f.unanswered, quint64(drops));
    QCOMPARE(f.answers, quint64(2000 - drops));
    QCOMPARE(f.unrequested, quint64(0));
    QCOMPARE(f.roundTripMedianMs, 5.0);
}

void LinkHealthTest::requestWithoutAnswerTimesOut() {
    LinkHealth health;
    health.reset(0);
    health.setPollInterval(100);
    for (int i = 0; i < 30; ++i) // 0 .. 2.9 s
        health.requestSent(qint64(i) * 100 * Ms);
    // At 2.95 s the requests sent before 0.95 s have waited longer than two seconds.
    LinkHealthFigures f = health.figures(2950 * Ms);
    QCOMPARE(f.unanswered, quint64(10));
    QCOMPARE(f.answers, quint64(0));
    // A late answer pairs with the oldest request still waiting.
    health.frameReceived(3000 * Ms, 1000);
    f = health.figures(3000 * Ms);
    QCOMPARE(f.unanswered, quint64(10));
    QCOMPARE(f.answers, quint64(1));
    QCOMPARE(f.roundTripMedianMs, 2000.0);
    // A slow polling interval waits three intervals.
    health.reset(0);
    health.setPollInterval(5000);
    health.requestSent(0);
    QCOMPARE(health.figures(14'999 * Ms).unanswered, quint64(0));
    QCOMPARE(health.figures(15'001 * Ms).unanswered, quint64(1));
}

void LinkHealthTest::undecodableFrameStillAnswers() {
    LinkHealth health;
    health.reset(0);
    health.setPollInterval(10);
    health.requestSent(0);
    health.requestSent(10 * Ms);
    health.frameReceived(4 * Ms, -1);
    health.frameReceived(16 * Ms, 1000);
    // An answer with no request before it.
    health.frameReceived(17 * Ms, 1001);
    const LinkHealthFigures f = health.figures(20 * Ms);
    QCOMPARE(f.answers, quint64(2));
    QCOMPARE(f.unanswered, quint64(0));
    QCOMPARE(f.unrequested, quint64(1));
    QCOMPARE(f.roundTripP99Ms, 6.0);
}

void LinkHealthTest::roundTripMedianAndP99() {
    LinkHealth health;
    health.reset(0);
    health.setPollInterval(0);
    // Round trips 1 .. 200 ms, in a shuffled order; the first 100 fall out of the window.
    for (int i = 0; i < 200; ++i) {
        const qint64 rtt = (i * 37 % 200 + 1) * Ms;
        const qint64 at = (i < 100 ? 1000 : 20'000) * Ms + i * Ms;
        health.requestSent(at - rtt);
        health.frameReceived(at, -1);
    }
    const LinkHealthFigures f = health.figures(20'300 * Ms);
    QCOMPARE(f.roundTrips, 100);
    std::vector<double> kept;
    for (int i = 100; i < 200; ++i)
        kept.push_back(i * 37 % 200 + 1);
    std::sort(kept.begin(), kept.end());
    QCOMPARE(f.roundTripMedianMs, kept[50]);
    QCOMPARE(f.roundTripP99Ms, kept[98]);
    QCOMPARE(f.answers, quint64(200));
}

void LinkHealthTest::ratesOverTheWindow() {
    LinkHealth health;
    health.reset(0);
    health.setPollInterval(10);
    // 100 requests a second for 20 s, every second one answered 2 ms later.
    for (int i = 0; i < 2000; ++i) {
        const qint64 at = qint64(i) * 10 * Ms;
        health.requestSent(at);
        if (i % 2 == 0)
            health.frameReceived(at + 2 * Ms, 1000 + i * 10);
    }
    LinkHealthFigures f = health.figures(20'000 * Ms);
    QVERIFY2(qAbs(f.requestsPerSecond - 100) < 1.5,
             qPrintable(QString::number(f.requestsPerSecond)));
    QVERIFY2(qAbs(f.answersPerSecond - 50) < 1.5, qPrintable(QString::number(f.answersPerSecond)));
    // Since the reset, when that is less than the window.
    health.reset(100'000 * Ms);
    for (int i = 0; i < 100; ++i)
        health.requestSent(100'000 * Ms + qint64(i) * 20 * Ms);
    f = health.figures(102'000 * Ms);
    QVERIFY2(qAbs(f.requestsPerSecond - 50) < 1.5,
             qPrintable(QString::number(f.requestsPerSecond)));
    // Nothing for longer than the window: no rate is left.
    f = health.figures(200'000 * Ms);
    QCOMPARE(f.requestsPerSecond, 0.0);
    QCOMPARE(f.roundTrips, 0);
}

void LinkHealthTest::gapsLongerThanThreeIntervals() {
    LinkHealth health;
    health.reset(0);
    health.setPollInterval(10);
    const qint64 stamps[] = {1000, 1010, 1040, 1041, 1091, 1100, 1300, 1250, 1260};
    qint64 at = 0;
    for (qint64 stamp : stamps)
        health.frameReceived(at += Ms, stamp);
    // 30 is three intervals, not more; 50 and 200 are gaps; a clock that goes back is none.
    LinkHealthFigures f = health.figures(at);
    QCOMPARE(f.gaps, quint64(2));
    QCOMPARE(f.largestGapMs, qint64(200));
    // Without polling no gap is judged.
    health.setPollInterval(0);
    health.frameReceived(at + Ms, 9000);
    QCOMPARE(health.figures(at + Ms).gaps, quint64(2));
}

void LinkHealthTest::resetForgetsEverything() {
    PlayedLink link;
    link.dropped = {3, 4};
    LinkHealth health;
    health.reset(0);
    link.play(health, 100);
    health.reset(10'000 * Ms);
    const LinkHealthFigures f = health.figures(10'001 * Ms);
    QCOMPARE(f.requests, quint64(0));
    QCOMPARE(f.answers, quint64(0));
    QCOMPARE(f.unanswered, quint64(0));
    QCOMPARE(f.roundTrips, 0);
    QCOMPARE(f.requestsPerSecond, 0.0);
    // A first answer after the reset finds no request of the last connection to pair with.
    health.frameReceived(10'002 * Ms, 5);
    QCOMPARE(health.figures(10'003 * Ms).unrequested, quint64(1));
}

// Reactions are binned by 10 µs for the median, the worst is kept exactly, and a reset (a new
// connection) forgets them; a time beyond the last bin still counts as the worst.
void LinkHealthTest::reactionsMedianAndWorst() {
    LinkHealth health;
    health.reset(0);
    QCOMPARE(health.figures(Ms).reactions, quint64(0));
    for (const qint64 us : {12, 24, 31, 37, 45})
        health.reactionMeasured(us * 1000);
    health.reactionMeasured(250'000'000); // 250 ms, beyond the bins
    LinkHealthFigures f = health.figures(Ms);
    QCOMPARE(f.reactions, quint64(6));
    // The third of six lies in the bin 30 to 40 µs: its middle.
    QCOMPARE(f.reactionMedianMs, 0.035);
    QCOMPARE(f.reactionWorstMs, 250.0);
    // The median never exceeds the worst, even when the worst lies low in its bin.
    health.reset(2 * Ms);
    health.reactionMeasured(31'000);
    f = health.figures(3 * Ms);
    QCOMPARE(f.reactionMedianMs, 0.031);
    QCOMPARE(f.reactionWorstMs, 0.031);
}

QTEST_GUILESS_MAIN(LinkHealthTest)
#include "tst_linkhealth.moc"
