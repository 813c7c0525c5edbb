#pragma once

#include "conditions/condition.h"
#include "device/frame.h"
#include "traces/sweep.h"

#include <optional>
#include <QString>

namespace wavelo::traces {
class SweptTrace;
}

namespace wavelo::workbench {

// What starts the sweeps of the TY or bit recorder: the mode, the condition and the share of
// the sweep before the trigger.
struct TriggerSettings {
    traces::TriggerMode mode = traces::TriggerMode::Auto;
    std::optional<conditions::Condition> condition;
    int preTriggerPercent = 0;

    friend bool operator==(const TriggerSettings&, const TriggerSettings&) = default;
};

// Why these settings cannot start a sweep (Normal and "Einzeln" without a condition, a share
// outside 0 … 100 %, a condition that cannot be watched); empty when they can.
QString triggerProblem(const TriggerSettings& settings);

// A recorder's trigger: its condition is judged on every sample the recorder takes, from the
// first after its start, before the sweep takes the sample.
class SweepTrigger {
public:
    // The trace must outlive the trigger.
    explicit SweepTrigger(traces::SweptTrace& trace) : m_trace(trace) {}

    // Applies to the trace's next start. Throws std::invalid_argument with triggerProblem's
    // text for settings that cannot start a sweep.
    void set(const TriggerSettings& settings);
    const TriggerSettings& settings() const { return m_settings; }

    // Whether the sample meets the condition; false without one or while the trace is stopped.
    bool take(const device::DeviceSample& sample);
    // The next sample only tells where the signal stands (a start, a connection, a replay).
    void reset();

private:
    traces::SweptTrace& m_trace;
    TriggerSettings m_settings;
    std::optional<conditions::ConditionWatch> m_watch;
};

} // namespace wavelo::workbench
