#include "device/linkhealth.h"

#include <algorithm>
#include <cmath>

namespace wavelo::device {

namespace {
// The quantile of the recent offsets taken as the offset, in percent.
constexpr size_t OffsetRankPercent = 10;
// The offsets' spread is judged between these quantiles, robust against a few outliers; for an
// even spread they hold this share of it.
constexpr size_t SpreadRankPercent = 90;
constexpr double SpreadShare = 0.8;
// Fewer recent offsets than this tell nothing sure about their spread.
constexpr size_t MinSpreadSamples = 16;
constexpr qint64 NsPerMs = 1'000'000;
} // namespace

LinkHealth::LinkHealth()
    : m_pending(PendingCapacity), m_roundTrips(RoundTripCapacity), m_recent(RecentCount),
      m_openSkips(RecentCount), m_reactionBins(ReactionBins) {
    m_scratch.reserve(RoundTripCapacity);
}

void LinkHealth::reset(qint64 nowNs) {
    m_resetNs = nowNs;
    m_totals = {};
    m_buckets.fill({});
    m_pendingHead = m_pendingCount = 0;
    m_roundTripNext = m_roundTripCount = 0;
    m_roundTripsWritten = 0;
    m_haveBase = false;
    forgetOffsets();
    m_lastDeviceMs = -1;
    std::fill(m_reactionBins.begin(), m_reactionBins.end(), 0);
    m_reactionWorstNs = 0;
}

void LinkHealth::reactionMeasured(qint64 ns) {
    ns = std::max<qint64>(ns, 0);
    ++m_totals.reactions;
    m_reactionWorstNs = std::max(m_reactionWorstNs, ns);
    ++m_reactionBins[std::min(size_t(ns / ReactionBinNs), ReactionBins - 1)];
}

void LinkHealth::setPollInterval(int ms) {
    m_intervalMs = std::max(0, ms);
}

qint64 LinkHealth::timeoutNs() const {
    return std::max(RequestTimeoutNs, 3 * qint64(m_intervalMs) * NsPerMs);
}

LinkHealth::Bucket& LinkHealth::bucket(qint64 nowNs) {
    const qint64 id = nowNs / BucketNs;
    Bucket& b = m_buckets[size_t(id % Buckets)];
    if (b.id != id)
        b = {id, 0, 0};
    return b;
}

void LinkHealth::dropOldestPending(bool final) {
    Recent r;
    r.sentNs = m_pending[m_pendingHead];
    r.final = final;
    remember(r);
    m_pendingHead = (m_pendingHead + 1) % PendingCapacity;
    --m_pendingCount;
    ++m_totals.unanswered;
}

void LinkHealth::expire(qint64 nowNs) {
    const qint64 limit = nowNs - timeoutNs();
    while (m_pendingCount > 0 && m_pending[m_pendingHead] < limit)
        dropOldestPending(true);
}

void LinkHealth::requestSent(qint64 nowNs) {
    expire(nowNs);
    if (m_pendingCount == PendingCapacity)
        dropOldestPending(true);
    m_pending[(m_pendingHead + m_pendingCount) % PendingCapacity] = nowNs;
    ++m_pendingCount;
    ++m_totals.requests;
    ++bucket(nowNs).requests;
}

void LinkHealth::judgeGap(qint64 deviceMs) {
    if (m_lastDeviceMs >= 0 && m_intervalMs > 0) {
        const qint64 gap = deviceMs - m_lastDeviceMs;
        if (gap > 3 * qint64(m_intervalMs)) {
            ++m_totals.gaps;
            m_totals.largestGapMs = std::max(m_totals.largestGapMs, gap);
        }
    }
    m_lastDeviceMs = deviceMs;
}

qint64 LinkHealth::deviceTimeNs(qint64 deviceMs) {
    if (!m_haveBase || deviceMs - m_baseMs > MaxDeviceSpanMs ||
        m_baseMs - deviceMs > MaxDeviceSpanMs) {
        m_haveBase = true;
        m_baseMs = deviceMs;
        forgetOffsets();
    }
    return (deviceMs - m_baseMs) * NsPerMs;
}

void LinkHealth::forgetOffsets() {
    m_settledNext = m_settledCount = 0;
    m_haveOffset = false;
    m_offsetNs = 0;
    m_pairingsSinceUpdate = 0;
    m_offsetSamples = 0;
    m_offsetStale = true;
    // The recent pairings' stamps belong to the clock that is forgotten.
    m_recentCount = 0;
    m_openSkipCount = 0;
}

// Device stamps come as late as the device takes a request, never before it was sent: a low
// quantile of the offsets is the offset of a request taken at once. Pairings newer than the
// oldest skip that may still be taken back are left out, so a wrong skip cannot teach the offset.
void LinkHealth::updateOffset(qint64 nowNs) {
    m_pairingsSinceUpdate = 0;
    m_offsetStale = false;
    closeOldSkips(nowNs);
    const size_t older =
        m_openSkipCount > 0 ? size_t(m_recentWritten - m_openSkips[m_openSkipHead]) : 0;
    size_t n = 0;
    for (size_t k = older; k < m_recentCount && n < OffsetCount; ++k) {
        const Recent& r = recent(k);
        if (r.answered && r.stamped)
            m_offsetScratch[n++] = r.deviceNs - r.sentNs;
    }
    for (size_t k = 0; k < m_settledCount && n < OffsetCount; ++k)
        m_offsetScratch[n++] = m_settled[(m_settledNext + OffsetCount - 1 - k) % OffsetCount];
    // Only open skips and no pairing before them (a new link): the pairings after them must do.
    for (size_t k = 0; n == 0 && k < older; ++k) {
        const Recent& r = recent(k);
        if (r.answered && r.stamped)
            m_offsetScratch[n++] = r.deviceNs - r.sentNs;
    }
    m_offsetSamples = n;
    m_haveOffset = n > 0;
    if (!m_haveOffset)
        return;
    const auto rank = m_offsetScratch.begin() + qsizetype(n * OffsetRankPercent / 100);
    std::nth_element(m_offsetScratch.begin(), rank, m_offsetScratch.begin() + qsizetype(n));
    m_offsetNs = *rank;
}

qint64 LinkHealth::leapNs() const {
    return std::max(MinLeapNs, 4 * qint64(m_intervalMs) * NsPerMs);
}

// How far past a request an estimate must lie before a later request is the nearer one.
qint64 LinkHealth::skipMarginNs(qint64 olderNs, qint64 newerNs) const {
    return std::max(MinSkipNs, (newerNs - olderNs) / 2);
}

void LinkHealth::skipLost(qint64 sentEstimateNs) {
    while (m_pendingCount >= 2) {
        const qint64 oldest = m_pending[m_pendingHead];
        const qint64 next = m_pending[(m_pendingHead + 1) % PendingCapacity];
        // The next request may be this answer's only if it was sent before the device took it.
        if (next - sentEstimateNs > StampGrainNs ||
            sentEstimateNs - oldest <= skipMarginNs(oldest, next))
            break;
        dropOldestPending(false);
        m_offsetStale = true;
    }
}

quint64 LinkHealth::addRoundTrip(qint64 nowNs, qint64 rttNs) {
    const quint64 serial = m_roundTripsWritten++;
    m_roundTrips[m_roundTripNext] = {nowNs, rttNs};
    m_roundTripNext = (m_roundTripNext + 1) % RoundTripCapacity;
    m_roundTripCount = std::min(m_roundTripCount + 1, RoundTripCapacity);
    return serial;
}

void LinkHealth::setRoundTrip(quint64 serial, qint64 rttNs) {
    if (serial + m_roundTripCount < m_roundTripsWritten || serial >= m_roundTripsWritten)
        return;
    m_roundTrips[serial % RoundTripCapacity].rttNs = rttNs;
}

void LinkHealth::remember(const Recent& r) {
    Recent& slot = m_recent[m_recentWritten % RecentCount];
    if (m_recentCount == RecentCount && slot.answered && slot.stamped) {
        m_settled[m_settledNext] = slot.deviceNs - slot.sentNs;
        m_settledNext = (m_settledNext + 1) % OffsetCount;
        m_settledCount = std::min(m_settledCount + 1, OffsetCount);
    }
    // A skip whose entry leaves the ring can no longer be taken back.
    if (m_openSkipCount > 0 && m_recentCount == RecentCount &&
        m_openSkips[m_openSkipHead] + RecentCount == m_recentWritten) {
        m_openSkipHead = (m_openSkipHead + 1) % RecentCount;
        --m_openSkipCount;
    }
    slot = r;
    if (r.final) {
        // A take-back stops at a request unanswered for good: the skips before it stay.
        m_openSkipCount = 0;
    } else if (!r.answered) {
        m_openSkips[(m_openSkipHead + m_openSkipCount) % RecentCount] = m_recentWritten;
        ++m_openSkipCount;
    }
    ++m_recentWritten;
    m_recentCount = std::min(m_recentCount + 1, RecentCount);
}

LinkHealth::Recent& LinkHealth::recent(size_t fromNewest) {
    return m_recent[(m_recentWritten - 1 - fromNewest) % RecentCount];
}

// Skips of requests sent longer than the timeout ago are right for good; the oldest go first.
void LinkHealth::closeOldSkips(qint64 nowNs) {
    const qint64 openSince = nowNs - timeoutNs();
    while (m_openSkipCount > 0 &&
           m_recent[m_openSkips[m_openSkipHead] % RecentCount].sentNs < openSince) {
        m_openSkipHead = (m_openSkipHead + 1) % RecentCount;
        --m_openSkipCount;
    }
}

void LinkHealth::pair(qint64 nowNs, qint64 sentNs, bool stamped, qint64 deviceNs) {
    Recent r;
    r.sentNs = sentNs;
    r.answered = true;
    r.answerNs = nowNs;
    r.stamped = stamped;
    r.deviceNs = deviceNs;
    r.roundTrip = addRoundTrip(nowNs, nowNs - sentNs);
    remember(r);
    ++m_pairingsSinceUpdate;
    ++m_totals.answers;
    ++bucket(nowNs).answers;
}

// The answer belongs to a request already paired: the last skip was wrong, the device was only
// late. The skipped request was answered after all, each answer since moves back one request, and
// this one takes the request paired last. False when no skip can be taken back.
bool LinkHealth::takeBack(qint64 nowNs, bool stamped, qint64 deviceNs) {
    closeOldSkips(nowNs);
    if (m_openSkipCount == 0)
        return false;
    --m_openSkipCount;
    const size_t skipped =
        size_t(m_recentWritten - 1 - m_openSkips[(m_openSkipHead + m_openSkipCount) % RecentCount]);
    for (size_t k = skipped; k > 0; --k) {
        Recent& to = recent(k);
        const Recent& from = recent(k - 1);
        to.answered = true;
        to.answerNs = from.answerNs;
        to.stamped = from.stamped;
        to.deviceNs = from.deviceNs;
        to.roundTrip = from.roundTrip;
        setRoundTrip(to.roundTrip, to.answerNs - to.sentNs);
    }
    Recent& last = recent(0);
    last.answered = true;
    last.answerNs = nowNs;
    last.stamped = stamped;
    last.deviceNs = deviceNs;
    last.roundTrip = addRoundTrip(nowNs, nowNs - last.sentNs);
    m_offsetStale = true;
    --m_totals.unanswered;
    ++m_totals.answers;
    ++bucket(nowNs).answers;
    return true;
}

void LinkHealth::frameReceived(qint64 nowNs, qint64 deviceMs) {
    expire(nowNs);
    const bool stamped = deviceMs >= 0;
    qint64 deviceNs = 0;
    // When the request of this answer was sent, by its stamp; known once an offset is.
    bool estimated = false;
    qint64 sentEstimate = 0;
    if (stamped) {
        judgeGap(deviceMs);
        deviceNs = deviceTimeNs(deviceMs);
        // The quantile moves slowly; working it out every few answers is as good and costs less.
        if (m_offsetStale || m_pairingsSinceUpdate >= 8 || m_offsetSamples < OffsetCount)
            updateOffset(nowNs);
        estimated = m_haveOffset;
        sentEstimate = deviceNs - m_offsetNs;
    }
    const bool haveRecent = m_recentCount > 0;
    const qint64 lastSent = haveRecent ? recent(0).sentNs : 0;
    if (estimated) {
        // A clock that stepped says nothing about skipped requests: learn the offset afresh. The
        // estimate is judged against both ends of the waiting line's front: after a pause in our
        // own sending (a stalled process), the answer to a request before it lies far before the
        // oldest waiting one, and only a step takes it far from both.
        const qint64 earliest = haveRecent ? lastSent : m_pending[m_pendingHead];
        const qint64 latest = m_pendingCount > 0 ? m_pending[m_pendingHead] : lastSent;
        if (sentEstimate - latest > leapNs() || earliest - sentEstimate > leapNs()) {
            forgetOffsets();
            estimated = false;
        }
    }
    // An answer that finds no request waiting, or whose stamp lies nearer the request paired last
    // than any waiting one, answered a request already paired.
    const bool early =
        estimated && haveRecent && m_pendingCount > 0 &&
        m_pending[m_pendingHead] - sentEstimate > skipMarginNs(lastSent, m_pending[m_pendingHead]);
    if ((m_pendingCount == 0 || early) && takeBack(nowNs, stamped, deviceNs))
        return;
    if (m_pendingCount == 0) {
        ++m_totals.unrequested;
        return;
    }
    if (estimated)
        skipLost(sentEstimate);
    const qint64 sentNs = m_pending[m_pendingHead];
    m_pendingHead = (m_pendingHead + 1) % PendingCapacity;
    --m_pendingCount;
    pair(nowNs, sentNs, stamped, deviceNs);
}

// Judged from the offsets the last estimate used, a few times a second rather than per frame.
// Beyond a whole interval (give or take a stamp's grain), the nearest request to an estimate may
// be a neighbour of its own.
bool LinkHealth::stampsSpreadWide() const {
    const size_t n = m_offsetSamples;
    if (!m_haveOffset || m_intervalMs <= 0 || n < MinSpreadSamples)
        return false;
    std::array<qint64, OffsetCount> offsets = m_offsetScratch;
    const auto low = offsets.begin() + qsizetype(n * OffsetRankPercent / 100);
    const auto high = offsets.begin() + qsizetype(n * SpreadRankPercent / 100);
    std::nth_element(offsets.begin(), high, offsets.begin() + qsizetype(n));
    std::nth_element(offsets.begin(), low, high);
    const double spreadNs = double(*high - *low) / SpreadShare;
    return spreadNs >= double(qint64(m_intervalMs) * NsPerMs + StampGrainNs);
}

LinkHealthFigures LinkHealth::figures(qint64 nowNs) {
    expire(nowNs);
    LinkHealthFigures f = m_totals;

    const qint64 nowId = nowNs / BucketNs;
    quint64 requests = 0;
    quint64 answers = 0;
    for (const Bucket& b : m_buckets) {
        if (b.id > nowId - Buckets && b.id <= nowId) {
            requests += b.requests;
            answers += b.answers;
        }
    }
    const qint64 spanNs = std::min(WindowNs, nowNs - m_resetNs);
    if (spanNs > 0) {
        f.requestsPerSecond = double(requests) * 1e9 / double(spanNs);
        f.answersPerSecond = double(answers) * 1e9 / double(spanNs);
    }

    m_scratch.clear();
    const qint64 since = nowNs - WindowNs;
    for (size_t i = 0; i < m_roundTripCount; ++i) {
        const RoundTrip& r =
            m_roundTrips[(m_roundTripNext + RoundTripCapacity - 1 - i) % RoundTripCapacity];
        if (r.atNs < since)
            break;
        m_scratch.push_back(r.rttNs);
    }
    f.roundTrips = int(m_scratch.size());
    if (!m_scratch.empty()) {
        const size_t n = m_scratch.size();
        const auto at = [this](size_t k) {
            std::nth_element(m_scratch.begin(), m_scratch.begin() + qsizetype(k), m_scratch.end());
            return double(m_scratch[k]) / 1e6;
        };
        f.roundTripMedianMs = at(n / 2);
        f.roundTripP99Ms = at(size_t(std::ceil(0.99 * double(n))) - 1);
    }
    f.roundTripUncertain = !m_scratch.empty() && stampsSpreadWide();
    if (f.reactions > 0) {
        const quint64 half = (f.reactions + 1) / 2;
        quint64 seen = 0;
        size_t bin = 0;
        while (bin + 1 < ReactionBins && (seen += m_reactionBins[bin]) < half)
            ++bin;
        const qint64 medianNs =
            std::min(qint64(bin) * ReactionBinNs + ReactionBinNs / 2, m_reactionWorstNs);
        f.reactionMedianMs = double(medianNs) / NsPerMs;
        f.reactionWorstMs = double(m_reactionWorstNs) / NsPerMs;
    }
    return f;
}

} // namespace wavelo::device
