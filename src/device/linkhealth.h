#pragma once

#include <array>
#include <QtGlobal>
#include <vector>

namespace wavelo::device {

// What the link health read-out shows, as of one moment.
struct LinkHealthFigures {
    // Over the last window (or since the reset, when that is shorter).
    double requestsPerSecond = 0;
    double answersPerSecond = 0;
    // Round-trip times of the answers received in the last window; none when count is 0.
    int roundTrips = 0;
    double roundTripMedianMs = 0;
    double roundTripP99Ms = 0;
    // The stamps no longer tell which request an answer belongs to: their distance from the send
    // times wanders by half the polling interval or more, so the round trips are a guess.
    bool roundTripUncertain = false;
    // Since the reset.
    quint64 requests = 0;
    quint64 answers = 0;
    quint64 unanswered = 0;
    // Frames that came while no request was waiting (typed requests, a replay).
    quint64 unrequested = 0;
    // Steps of the device's time stamps longer than three polling intervals, and the longest.
    quint64 gaps = 0;
    qint64 largestGapMs = 0;
    // Alarms' commands since the reset: how long after the sample that fired them they were
    // written to the socket (the median to 10 µs, the worst exactly).
    quint64 reactions = 0;
    double reactionMedianMs = 0;
    double reactionWorstMs = 0;
};

// How well a polled link keeps up, fed with every request sent and every frame received. Times
// are passed in (monotonic nanoseconds), so the figures follow from the events alone.
//
// The device answers in order and may leave a request unanswered, while several requests are in
// flight. An answer's stamp tells when the device took its request, never before it was sent but
// often later (a busy device takes several requests at once). The offset between the device's
// clock and our send times (a low quantile of the recent pairings) turns a stamp into an estimate
// of when its request was sent: an answer pairs with the oldest waiting request unless a later
// one, sent before the estimate, lies nearer it (the ones before are unanswered). An answer that
// finds no request waiting, or whose estimate lies nearer the request paired last than any
// waiting one, shows that the last skip was wrong: the skipped request was answered, and every
// answer since moves back one request, round trips and offsets with it. So one late answer cannot
// shift the pairing of all later ones. The pairings made after a skip that may still be taken back
// stay out of the offset: a wrong skip pairs every later answer one request late, and were the
// offset to follow them, the shift would look right and never be taken back. A request still
// waiting after RequestTimeoutNs (or three polling intervals, if longer) is unanswered for good,
// and a skip stays open as long: a wrong one may go uncontradicted for hundreds of requests.
//
// The offset holds whether a device stamps when it takes a request or when its answer leaves: the
// two differ by the device's delay, which the offset takes in as long as it stays put. A delay
// that wanders moves the estimates with it; once the recent offsets spread over half the
// polling interval either way, a stamp may fit a neighbouring request as well as its own, and
// with no sequence number in the frames the round trips are marked uncertain.
class LinkHealth {
public:
    static constexpr qint64 WindowNs = 10'000'000'000;
    static constexpr qint64 RequestTimeoutNs = 2'000'000'000;

    LinkHealth();

    // Forgets everything: a new connection.
    void reset(qint64 nowNs);
    // The polling interval in ms, or 0 while no polling runs (no gaps are judged then).
    void setPollInterval(int ms);

    void requestSent(qint64 nowNs);
    // deviceMs is the frame's time stamp, or a negative number for a frame that failed decoding
    // (it still answers a request, but tells no time).
    void frameReceived(qint64 nowNs, qint64 deviceMs);

    // An alarm's command was written this long after its sample was received.
    void reactionMeasured(qint64 ns);

    LinkHealthFigures figures(qint64 nowNs);

private:
    struct Bucket {
        qint64 id = -1;
        quint32 requests = 0;
        quint32 answers = 0;
    };
    struct RoundTrip {
        qint64 atNs = 0;
        qint64 rttNs = 0;
    };
    static constexpr qint64 BucketNs = 100'000'000;
    static constexpr int Buckets = int(WindowNs / BucketNs);
    static constexpr size_t PendingCapacity = 8192;
    static constexpr size_t RoundTripCapacity = 16384;
    static constexpr size_t OffsetCount = 63;
    // Requests answered or given up lately, whose pairing a later answer may still correct: twice
    // what a timeout's span holds at 1 ms polling, so that a skip stays open as long as its
    // request could still be answered.
    static constexpr size_t RecentCount = 4096;
    // A stamp counts whole milliseconds: within this of a request it may still be that one.
    static constexpr qint64 MinSkipNs = 750'000;
    // How much later than its request's send time an estimate may come from the stamp's
    // whole milliseconds alone.
    static constexpr qint64 StampGrainNs = 1'000'000;
    // Beyond this from its own past, the device's clock has stepped (NTP, a reset): the offset is
    // learnt afresh.
    static constexpr qint64 MinLeapNs = 100'000'000;
    // A stamp this far from the first one starts the device's time afresh (about 11 days).
    static constexpr qint64 MaxDeviceSpanMs = 1'000'000'000;

    // A request that left the waiting line: answered (by which answer) or counted unanswered.
    struct Recent {
        qint64 sentNs = 0;
        qint64 answerNs = 0;
        qint64 deviceNs = 0;
        // Serial number of its answer's round-trip sample.
        quint64 roundTrip = 0;
        bool answered = false;
        // Unanswered for good: it timed out, or fell out of a full waiting line.
        bool final = false;
        bool stamped = false;
    };

    Bucket& bucket(qint64 nowNs);
    void expire(qint64 nowNs);
    void dropOldestPending(bool final);
    void judgeGap(qint64 deviceMs);
    qint64 timeoutNs() const;
    qint64 deviceTimeNs(qint64 deviceMs);
    void updateOffset(qint64 nowNs);
    void forgetOffsets();
    qint64 leapNs() const;
    qint64 skipMarginNs(qint64 olderNs, qint64 newerNs) const;
    void skipLost(qint64 sentEstimateNs);
    quint64 addRoundTrip(qint64 nowNs, qint64 rttNs);
    void setRoundTrip(quint64 serial, qint64 rttNs);
    void pair(qint64 nowNs, qint64 sentNs, bool stamped, qint64 deviceNs);
    bool takeBack(qint64 nowNs, bool stamped, qint64 deviceNs);
    bool stampsSpreadWide() const;
    void remember(const Recent& recent);
    Recent& recent(size_t fromNewest);
    void closeOldSkips(qint64 nowNs);

    qint64 m_resetNs = 0;
    int m_intervalMs = 0;
    LinkHealthFigures m_totals;
    std::array<Bucket, Buckets> m_buckets{};

    // Send times of the requests still waiting, oldest first (a ring).
    std::vector<qint64> m_pending;
    size_t m_pendingHead = 0;
    size_t m_pendingCount = 0;

    std::vector<RoundTrip> m_roundTrips;
    size_t m_roundTripNext = 0;
    size_t m_roundTripCount = 0;
    quint64 m_roundTripsWritten = 0;
    std::vector<qint64> m_scratch;

    // Device stamps are taken relative to the first one, so that turning them into
    // nanoseconds cannot overflow whatever the 13 digits hold.
    bool m_haveBase = false;
    qint64 m_baseMs = 0;
    // Device time minus send time of the pairings that left the recent ones, newest last; with
    // the recent ones before any open skip, a low quantile of them is the offset.
    std::array<qint64, OffsetCount> m_settled{};
    size_t m_settledNext = 0;
    size_t m_settledCount = 0;
    bool m_haveOffset = false;
    qint64 m_offsetNs = 0;
    size_t m_pairingsSinceUpdate = 0;
    // Pairings the offset was last worked out from, in m_offsetScratch.
    size_t m_offsetSamples = 0;
    bool m_offsetStale = true;
    std::array<qint64, OffsetCount> m_offsetScratch{};
    qint64 m_lastDeviceMs = -1;
    // A ring; an entry's serial number is the count of those remembered before it.
    std::vector<Recent> m_recent;
    quint64 m_recentWritten = 0;
    size_t m_recentCount = 0;
    // Serial numbers of the recent skips that may still be taken back, oldest first (a ring): a
    // take-back undoes the newest, and skips close oldest first, so none is looked for.
    std::vector<quint64> m_openSkips;
    size_t m_openSkipHead = 0;
    size_t m_openSkipCount = 0;
    // Reaction times in bins of 10 µs up to 100 ms, the last bin taking all longer ones: the
    // median since connect without keeping every time.
    static constexpr qint64 ReactionBinNs = 10'000;
    static constexpr size_t ReactionBins = 10'000;
    std::vector<quint32> m_reactionBins;
    qint64 m_reactionWorstNs = 0;
};

} // namespace wavelo::device
