// The link health figures from request and answer events with times passed in: pairing of
// answers with their requests, unanswered requests, round-trip statistics, rates and gaps.
#include "link/linkhealth.h"

#include <QtTest>
#include <set>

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
    // The true round trips of the answers, in ns, as (arrival, round trip).
    mutable std::vector<std::pair<qint64, qint64>> truth;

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
            const qint64 sent = qint64(i) * intervalMs * Ms + 1;
            events.push_back({sent, i, false});
            if (dropped.count(i))
                continue;
            lastAnswer = std::max(lastAnswer, sent + qint64((rttMs(i) + lateMs(i)) * double(Ms)));
            events.push_back({lastAnswer, i, true});
        }
        std::stable_sort(events.begin(), events.end(),
                         [](const Event& a, const Event& b) { return a.at < b.at; });
        for (const Event& e : events) {
            if (!e.answer) {
                health.requestSent(e.at);
                continue;
            }
            const qint64 sent = qint64(e.request) * intervalMs * Ms + 1;
            const qint64 stamp =
                clockOffsetMs + (sent + qint64((uplinkMs + lateMs(e.request)) * double(Ms))) / Ms;
            health.frameReceived(e.at, stamp);
            truth.emplace_back(e.at, e.at - sent);
        }
        return health.figures(events.back().at);
    }
};

} // namespace

class LinkHealthTest : public QObject {
    Q_OBJECT
private slots:
    void answersPairInOrder_data();
    void answersPairInOrder();
    void lateDeviceLosesNoRequest_data();
    void lateDeviceLosesNoRequest();
    void requestWithoutAnswerTimesOut();
    void undecodableFrameStillAnswers();
    void roundTripMedianAndP99();
    void ratesOverTheWindow();
    void gapsLongerThanThreeIntervals();
    void resetForgetsEverything();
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

void LinkHealthTest::lateDeviceLosesNoRequest_data() {
    QTest::addColumn<double>("lateMs");
    QTest::addColumn<int>("dropEvery");
    // Late by more than half a step, and by nearly a whole one (its answer then comes after
    // the next request was sent, and its stamp looks like that request's).
    QTest::newRow("two thirds of a step late") << 20.0 << 0;
    QTest::newRow("nine tenths of a step late") << 27.0 << 0;
    QTest::newRow("nine tenths late, every 50th lost") << 27.0 << 50;
}

void LinkHealthTest::lateDeviceLosesNoRequest() {
    QFETCH(double, lateMs);
    QFETCH(int, dropEvery);
    PlayedLink link;
    link.intervalMs = 30;
    link.lateMs = [lateMs](int i) {
        return i % 40 == 17 ? lateMs : 0.0;
    };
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

QTEST_APPLESS_MAIN(LinkHealthTest)
#include "tst_linkhealth.moc"
