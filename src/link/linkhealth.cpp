#include "link/linkhealth.h"

#include <algorithm>
#include <cmath>

namespace {
// The quantile of the recent offsets taken as the offset, in percent.
constexpr size_t OffsetRankPercent = 10;
constexpr qint64 NsPerMs = 1'000'000;
} // namespace

LinkHealth::LinkHealth() : m_pending(PendingCapacity), m_roundTrips(RoundTripCapacity) {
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
    m_recentNext = m_recentCount = 0;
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
    m_offsetCount = 0;
    m_offsetsSinceUpdate = 0;
    m_offsetStale = false;
    m_offsetNs = 0;
}

quint64 LinkHealth::addOffset(qint64 offsetNs) {
    const quint64 serial = m_offsetsWritten++;
    m_offsets[serial % OffsetCount] = offsetNs;
    m_offsetCount = std::min(m_offsetCount + 1, OffsetCount);
    // The quantile moves slowly; working it out every few answers is as good and costs less.
    if (m_offsetCount < OffsetCount || m_offsetStale || ++m_offsetsSinceUpdate >= 8)
        updateOffset();
    return serial;
}

void LinkHealth::setOffset(quint64 serial, qint64 offsetNs) {
    if (serial + m_offsetCount < m_offsetsWritten || serial >= m_offsetsWritten)
        return;
    m_offsets[serial % OffsetCount] = offsetNs;
    m_offsetStale = true;
}

// Device stamps come as late as the device takes a request, never before it was sent: a low
// quantile of the offsets is the offset of a request taken at once.
void LinkHealth::updateOffset() {
    m_offsetsSinceUpdate = 0;
    m_offsetStale = false;
    const size_t n = m_offsetCount;
    const quint64 first = m_offsetsWritten - n;
    for (size_t i = 0; i < n; ++i)
        m_offsetScratch[i] = m_offsets[(first + i) % OffsetCount];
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
    m_recent[m_recentNext] = r;
    m_recentNext = (m_recentNext + 1) % RecentCount;
    m_recentCount = std::min(m_recentCount + 1, RecentCount);
}

LinkHealth::Recent& LinkHealth::recent(size_t fromNewest) {
    return m_recent[(m_recentNext + RecentCount - 1 - fromNewest) % RecentCount];
}

void LinkHealth::pair(qint64 nowNs, qint64 sentNs, bool stamped, qint64 deviceNs) {
    Recent r;
    r.sentNs = sentNs;
    r.answered = true;
    r.answerNs = nowNs;
    r.stamped = stamped;
    r.deviceNs = deviceNs;
    r.roundTrip = addRoundTrip(nowNs, nowNs - sentNs);
    if (stamped)
        r.offset = addOffset(deviceNs - sentNs);
    remember(r);
    ++m_totals.answers;
    ++bucket(nowNs).answers;
}

// The answer belongs to a request already paired: the last skip was wrong, the device was only
// late. The skipped request was answered after all, each answer since moves back one request, and
// this one takes the request paired last. False when no skip can be taken back.
bool LinkHealth::takeBack(qint64 nowNs, bool stamped, qint64 deviceNs) {
    size_t skipped = 0;
    while (skipped < m_recentCount && recent(skipped).answered)
        ++skipped;
    if (skipped == 0 || skipped == m_recentCount || recent(skipped).final ||
        recent(skipped).sentNs < nowNs - timeoutNs())
        return false;
    for (size_t k = skipped; k > 0; --k) {
        Recent& to = recent(k);
        const Recent& from = recent(k - 1);
        to.answered = true;
        to.answerNs = from.answerNs;
        to.stamped = from.stamped;
        to.deviceNs = from.deviceNs;
        to.roundTrip = from.roundTrip;
        to.offset = from.offset;
        setRoundTrip(to.roundTrip, to.answerNs - to.sentNs);
        if (to.stamped)
            setOffset(to.offset, to.deviceNs - to.sentNs);
    }
    Recent& last = recent(0);
    last.answerNs = nowNs;
    last.stamped = stamped;
    last.deviceNs = deviceNs;
    last.roundTrip = addRoundTrip(nowNs, nowNs - last.sentNs);
    if (stamped)
        last.offset = addOffset(deviceNs - last.sentNs);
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
        estimated = m_offsetCount > 0;
        sentEstimate = deviceNs - m_offsetNs;
    }
    const bool haveRecent = m_recentCount > 0;
    const qint64 lastSent = haveRecent ? recent(0).sentNs : 0;
    if (estimated) {
        // A clock that stepped says nothing about skipped requests: learn the offset afresh.
        const qint64 reference = m_pendingCount > 0 ? m_pending[m_pendingHead] : lastSent;
        if (sentEstimate - reference > leapNs() || reference - sentEstimate > leapNs()) {
            forgetOffsets();
            estimated = false;
            m_recentCount = 0;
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
    return f;
}
