#pragma once

#include <array>
#include <QtGlobal>
#include <vector>

// What the link health read-out shows, as of one moment.
struct LinkHealthFigures {
    // Over the last window (or since the reset, when that is shorter).
    double requestsPerSecond = 0;
    double answersPerSecond = 0;
    // Round-trip times of the answers received in the last window; none when count is 0.
    int roundTrips = 0;
    double roundTripMedianMs = 0;
    double roundTripP99Ms = 0;
    // Since the reset.
    quint64 requests = 0;
    quint64 answers = 0;
    quint64 unanswered = 0;
    // Frames that came while no request was waiting (typed requests, a replay).
    quint64 unrequested = 0;
    // Steps of the device's time stamps longer than three polling intervals, and the longest.
    quint64 gaps = 0;
    qint64 largestGapMs = 0;
};

// How well a polled link keeps up, fed with every request sent and every frame received. Times
// are passed in (monotonic nanoseconds), so the figures follow from the events alone.
//
// The device answers in order and may leave a request unanswered. An answer is paired with the
// oldest waiting request, unless its time stamp says the device took it later: the offset
// between the device's clock and the send times of the requests is followed, and a request the
// answer's time stamp has passed by more than three quarters of a polling step is counted as
// unanswered and skipped (and taken back if the next answer finds no request left: the device
// was only late). A request still waiting after RequestTimeoutNs (or three polling intervals,
// if longer) is unanswered too.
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

    Bucket& bucket(qint64 nowNs);
    void expire(qint64 nowNs);
    void dropOldestPending();
    void judgeGap(qint64 deviceMs);
    qint64 timeoutNs() const;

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
    std::vector<qint64> m_scratch;

    // Device time minus send time, followed over the recent answers.
    bool m_haveOffset = false;
    qint64 m_offsetNs = 0;
    qint64 m_lastDeviceMs = -1;
    // Requests the last answer skipped as unanswered.
    quint64 m_lastSkipped = 0;
};
