/*
 * Passes each device sample to the sweep and turns the outcome into a buffer write by the subclass
 * and into signals. The sweep changes its state first, so a slot connected to cleared already
 * finds a count of 0. A sample that ends a sweep reaches neither store nor taken, and a restarted
 * sweep begins with the one after it.
 */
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
    return trackBarPosition(row.xMax(), row.Points);
}

const TimeBaseRow& SweptTrace::start(int timeBaseIndex) {
    const TimeBaseRow& row = timeBaseAt(timeBaseIndex);
    // Read before the sweep is started, which sets it running: a start during a recording empties
    // the records but announces no change of recording state.
    const bool wasRecording = m_sweep.running();
    m_sweep.start(row.SweepMs);
    emit cleared();
    if (!wasRecording)
        emit recordingChanged(true);
    return row;
}

void SweptTrace::stop() {
    if (!m_sweep.running())
        return;
    m_sweep.stop();
    emit recordingChanged(false);
}

// The sweep that ended has started again or stopped itself.
void SweptTrace::afterEnd(bool restarted) {
    if (restarted)
        emit cleared();
    else
        emit recordingChanged(false);
}

void SweptTrace::take(const device::DeviceSample& s) {
    const Sweep::Step step = m_sweep.take(s.TimeStampMs);
    switch (step.outcome) {
    case Sweep::Outcome::Ignored:
        return;
    case Sweep::Outcome::steppedBack:
        afterEnd(step.restarted);
        emit clockSteppedBack(step.stepMs, step.restarted);
        return;
    case Sweep::Outcome::Ended:
        afterEnd(step.restarted);
        return;
    case Sweep::Outcome::SameSlot:
        taken(step.elapsedMs);
        return;
    case Sweep::Outcome::Stored:
        // The sweep's count already includes this record, so the buffer is written before any
        // signal lets a slot read the records up to it.
        store(s, storedElapsed(double(step.elapsedMs)), step.index);
        taken(step.elapsedMs);
        emit appended(step.index);
        return;
    }
}

} // namespace wavelo::traces
