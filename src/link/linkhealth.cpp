#include "link/linkhealth.h"

#include <algorithm>
#include <cmath>

namespace {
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
    m_haveOffset = false;
    m_lastDeviceMs = -1;
    m_lastSkipped = 0;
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

void LinkHealth::dropOldestPending() {
    m_pendingHead = (m_pendingHead + 1) % PendingCapacity;
    --m_pendingCount;
    ++m_totals.unanswered;
}

void LinkHealth::expire(qint64 nowNs) {
    const qint64 limit = nowNs - timeoutNs();
    while (m_pendingCount > 0 && m_pending[m_pendingHead] < limit)
        dropOldestPending();
}

void LinkHealth::requestSent(qint64 nowNs) {
    expire(nowNs);
    if (m_pendingCount == PendingCapacity)
        dropOldestPending();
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

void LinkHealth::frameReceived(qint64 nowNs, qint64 deviceMs) {
    expire(nowNs);
    const bool stamped = deviceMs >= 0;
    if (stamped)
        judgeGap(deviceMs);
    if (m_pendingCount == 0) {
        // The last answer skipped a request that was only late: it answered that one, and
        // this one the request it was paired with.
        if (m_lastSkipped > 0) {
            --m_lastSkipped;
            --m_totals.unanswered;
            ++m_totals.answers;
            ++bucket(nowNs).answers;
            return;
        }
        ++m_totals.unrequested;
        return;
    }
    m_lastSkipped = 0;
    const qint64 deviceNs = deviceMs * NsPerMs;
    if (stamped && m_haveOffset) {
        // A device clock that jumped says nothing about skipped requests: follow it afresh.
        const qint64 leap = 2 * qint64(m_intervalMs) * NsPerMs + 10 * NsPerMs;
        const qint64 drift = deviceNs - m_pending[m_pendingHead] - m_offsetNs;
        if (drift > leap || drift < -leap) {
            m_haveOffset = false;
        } else {
            const qint64 sentEstimate = deviceNs - m_offsetNs;
            while (m_pendingCount >= 2) {
                const qint64 oldest = m_pending[m_pendingHead];
                const qint64 next = m_pending[(m_pendingHead + 1) % PendingCapacity];
                // Three quarters of a step: the stamps count whole milliseconds, and a device
                // that answers late stamps late; a lost request puts the stamp a whole step on.
                if (sentEstimate - oldest <= (next - oldest) * 3 / 4)
                    break;
                dropOldestPending();
                ++m_lastSkipped;
            }
        }
    }
    const qint64 sentNs = m_pending[m_pendingHead];
    m_pendingHead = (m_pendingHead + 1) % PendingCapacity;
    --m_pendingCount;
    if (stamped) {
        const qint64 offset = deviceNs - sentNs;
        if (!m_haveOffset) {
            m_offsetNs = offset;
            m_haveOffset = true;
        } else {
            m_offsetNs += (offset - m_offsetNs) / 16;
        }
    }
    m_roundTrips[m_roundTripNext] = {nowNs, nowNs - sentNs};
    m_roundTripNext = (m_roundTripNext + 1) % RoundTripCapacity;
    m_roundTripCount = std::min(m_roundTripCount + 1, RoundTripCapacity);
    ++m_totals.answers;
    ++bucket(nowNs).answers;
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
