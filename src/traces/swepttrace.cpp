#include "traces/swepttrace.h"

#include "traces/timebase.h"

namespace wavelo::traces {

SweptTrace::SweptTrace(int timeBaseIndex, QObject* parent) : QObject(parent) {
    const TimeBaseRow& row = timeBaseAt(timeBaseIndex);
    m_viewSeconds = double(row.xMax());
    m_gridSeconds = double(row.xDiv);
}

int SweptTrace::applyTimeBase(int index) {
    const TimeBaseRow& row = timeBaseAt(index);
    m_viewSeconds = double(row.xMax());
    m_gridSeconds = double(row.xDiv);
    emit viewChanged();
    return row.pollingInterval();
}

double SweptTrace::viewStartSeconds() const {
    return -double(preTriggerMs(m_trigger, qint32(m_viewSeconds * 1000))) / 1000.0;
}

void SweptTrace::setTrigger(const TriggerSetup& trigger) {
    if (trigger == m_trigger)
        return;
    m_trigger = trigger;
    emit viewChanged();
}

const TimeBaseRow& SweptTrace::start(int timeBaseIndex) {
    const TimeBaseRow& row = timeBaseAt(timeBaseIndex);
    const bool wasRecording = m_sweep.running();
    const bool wasArmed = m_sweep.armed();
    m_sweep.start(row.SweepMs, m_trigger);
    emit cleared();
    if (!wasRecording)
        emit recordingChanged(true);
    if (m_sweep.armed() != wasArmed)
        emit armedChanged(m_sweep.armed());
    return row;
}

void SweptTrace::stop() {
    if (!m_sweep.running())
        return;
    const bool wasArmed = m_sweep.armed();
    m_sweep.stop();
    emit recordingChanged(false);
    if (wasArmed)
        emit armedChanged(false);
}

// The sweep that ended has started again, waits for its next trigger or stopped itself.
void SweptTrace::afterEnd(const Sweep::Step& step) {
    if (step.restarted)
        emit cleared();
    else if (step.rearmed)
        emit armedChanged(true);
    else
        emit recordingChanged(false);
}

void SweptTrace::take(const device::DeviceSample& s, bool triggerMet) {
    const Sweep::Step step = m_sweep.take(s, triggerMet);
    switch (step.outcome) {
    case Sweep::Outcome::Ignored:
    case Sweep::Outcome::Waiting:
        return;
    case Sweep::Outcome::steppedBack:
        afterEnd(step);
        emit clockSteppedBack(step.stepMs, step.restarted);
        // The sample that ended the sweep is the first its next one waits with.
        if (step.rearmed)
            take(s, triggerMet);
        return;
    case Sweep::Outcome::Ended:
        afterEnd(step);
        // The sample at the end is the first of the next sweep, or the first it waits with:
        // dropped, it would cost each sweep a poll, at long time bases a whole point.
        if (step.restarted || step.rearmed)
            take(s, triggerMet);
        return;
    case Sweep::Outcome::Started: {
        const auto early = m_sweep.preTrigger();
        for (std::size_t k = 0; k < early.size(); ++k)
            store(early[k].sample, storedElapsed(double(early[k].elapsedMs)), int(k));
        store(s, 0, step.index);
        emit cleared();
        emit armedChanged(false);
        taken(0);
        emit appended(step.index);
        return;
    }
    case Sweep::Outcome::SameSlot:
        taken(step.elapsedMs);
        return;
    case Sweep::Outcome::Stored:
        store(s, storedElapsed(double(step.elapsedMs)), step.index);
        taken(step.elapsedMs);
        emit appended(step.index);
        return;
    }
}

} // namespace wavelo::traces
