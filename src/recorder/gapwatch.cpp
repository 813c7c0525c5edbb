#include "recorder/gapwatch.h"

#include <cstdlib>

namespace wavelo::recorder {

bool GapWatch::take(qint64 stampMs) {
    const bool first = !m_hasLast;
    const qint64 step = stampMs - m_lastMs;
    m_hasLast = true;
    m_lastMs = stampMs;
    if (first || (step >= 0 && step <= m_limitMs))
        return false;
    ++m_total;
    ++m_pending.gaps;
    m_pending.fromMs = stampMs - step;
    m_pending.toMs = stampMs;
    if (std::llabs(step) > std::llabs(m_pending.widestMs))
        m_pending.widestMs = step;
    return true;
}

std::optional<GapWatch::Report> GapWatch::due(qint64 hostMs) {
    if (m_pending.gaps == 0 || (m_told && hostMs - m_toldAtMs < LineGapMs))
        return std::nullopt;
    m_told = true;
    m_toldAtMs = hostMs;
    return std::exchange(m_pending, Report{});
}

} // namespace wavelo::recorder
