#pragma once

#include <optional>
#include <QtGlobal>

namespace wavelo::recorder {

// Gaps in the device's stamps: a step of more than three polling intervals, or back. At 1 ms a
// disturbed link gives hundreds a second, so they are told at most once a second, each line
// standing for the gaps since the last one.
class GapWatch {
public:
    struct Report {
        quint64 gaps = 0;
        // The last gap's stamps before and after, and the widest step (signed) among them.
        qint64 fromMs = 0;
        qint64 toMs = 0;
        qint64 widestMs = 0;
    };
    static constexpr qint64 LineGapMs = 1000;

    void setInterval(int ms) { m_limitMs = 3 * qint64(ms); }
    // A new connection: its first stamp is no gap.
    void restart() { m_hasLast = false; }
    // Whether the stamp ends a gap; then due() says whether its line may go now. Per frame, so
    // it reads no clock.
    bool take(qint64 stampMs);
    // Gaps not yet told, once their line may go.
    std::optional<Report> due(qint64 hostMs);
    quint64 totalGaps() const { return m_total; }

private:
    qint64 m_limitMs = 60;
    bool m_hasLast = false;
    qint64 m_lastMs = 0;
    Report m_pending;
    bool m_told = false;
    qint64 m_toldAtMs = 0;
    quint64 m_total = 0;
};

} // namespace wavelo::recorder
