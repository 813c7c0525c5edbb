#pragma once

#include "device/frame.h"
#include "traces/sweep.h"

#include <QObject>
#include <QtGlobal>

namespace wavelo::traces {
struct TimeBaseRow;

// What the TY and bit traces share: a sweep over the device's time, the view range a chart
// shows it in, and the signals a chart view draws from. The view range is kept apart from the
// sweep, so a stopped sweep can be shown against another time base.
class SweptTrace : public QObject {
    Q_OBJECT

public:
    // Sets the view range to that row's and returns the polling interval it asks of the track
    // bar.
    // Throws std::out_of_range for an index outside the table.
    int applyTimeBase(int index);
    // The range a chart shows, in seconds, and its grid step (0: the chart's own). The range
    // starts before 0 by the pre-trigger part of a sweep that waits for a trigger.
    double viewSeconds() const { return m_viewSeconds; }
    double viewStartSeconds() const;
    double gridSeconds() const { return m_gridSeconds; }

    // Empties the records for a sweep of that time base and starts recording; returns its row.
    // Throws std::out_of_range for an index outside the table.
    const TimeBaseRow& start(int timeBaseIndex);
    // Keeps the records for the repaint and the export.
    void stop();
    bool recording() const { return m_sweep.running(); }

    // Whether a sweep starts again at its end ("Dauer") instead of stopping.
    void setContinuous(bool on) { m_sweep.setContinuous(on); }
    bool continuous() const { return m_sweep.continuous(); }

    // How the next start finds its sweeps' beginning; the view range follows it at once.
    void setTrigger(const TriggerSetup& trigger);
    const TriggerSetup& trigger() const { return m_trigger; }
    // Recording, waiting for the trigger.
    bool armed() const { return m_sweep.armed(); }
    // Whether the stored sweep began at a condition's trigger, which is t = 0.
    bool triggered() const { return m_sweep.triggered(); }

    // The trace's step of the sample intake; ignored while stopped. `triggerMet`: the sample
    // meets the trigger's condition.
    void take(const device::DeviceSample& s, bool triggerMet = false);

    // Records of the current sweep.
    int count() const { return m_sweep.count(); }
    // Time stamp of the sweep's first sample, or of its trigger (t = 0).
    qint64 startTime() const { return m_sweep.startMs(); }
    // Duration (ms) of the time base chosen at start.
    qint32 sweepMs() const { return m_sweep.durationMs(); }

signals:
    void recordingChanged(bool recording);
    // The records were emptied: by start, or by a continuous sweep starting again.
    void cleared();
    // Record `index` was stored.
    void appended(int index);
    // The view range changed.
    void viewChanged();
    // The device's clock went back by `stepMs` (more than a slot of the sweep) and ended the
    // sweep: a new one starts with the next sample (`restarted`), or recording stopped and kept
    // its records.
    void clockSteppedBack(qint64 stepMs, bool restarted);
    // The sweep began or ended waiting for its trigger. A finished sweep's records stay while
    // it waits; a trigger replaces them all at once (cleared, then appended).
    void armedChanged(bool armed);

protected:
    SweptTrace(int timeBaseIndex, QObject* parent);
    // Writes the sample as record `index` of the buffer.
    virtual void store(const device::DeviceSample& s, qint32 elapsedMs, int index) = 0;
    // Every sample the sweep takes, stored or not, after it is stored and before it is announced.
    virtual void taken(qint64 /*elapsedMs*/) {}

private:
    void afterEnd(const Sweep::Step& step);

    Sweep m_sweep;
    TriggerSetup m_trigger;
    double m_viewSeconds = 0;
    double m_gridSeconds = 0;
};

} // namespace wavelo::traces
