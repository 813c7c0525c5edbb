#include "workbench/sweeptrigger.h"

#include "traces/swepttrace.h"

#include <stdexcept>

namespace wavelo::workbench {

QString triggerProblem(const TriggerSettings& settings) {
    if (settings.preTriggerPercent < 0 || settings.preTriggerPercent > 100)
        return QStringLiteral("Der Vortrigger muss zwischen 0 und 100 % liegen.");
    if (!settings.condition) {
        if (settings.mode != traces::TriggerMode::Auto)
            return QStringLiteral("„Normal“ und „Einzeln“ brauchen eine Bedingung.");
        return {};
    }
    return conditions::conditionProblem(*settings.condition);
}

void SweepTrigger::set(const TriggerSettings& settings) {
    // A sweep keeps the trigger it started with, and so does the chart's time axis.
    if (m_trace.recording())
        throw std::invalid_argument(
            "Der Trigger lässt sich nur ändern, während der Schreiber steht.");
    if (const QString problem = triggerProblem(settings); !problem.isEmpty())
        throw std::invalid_argument(problem.toStdString());
    m_settings = settings;
    if (settings.condition)
        m_watch.emplace(*settings.condition);
    else
        m_watch.reset();
    m_trace.setTrigger({settings.mode, settings.condition.has_value(),
                        settings.condition ? settings.preTriggerPercent : 0});
}

bool SweepTrigger::take(const device::DeviceSample& sample) {
    return m_watch && m_trace.recording() && m_watch->take(sample);
}

void SweepTrigger::reset() {
    if (m_watch)
        m_watch->reset();
}

} // namespace wavelo::workbench
