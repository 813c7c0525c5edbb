/*
 * Records eight inputs over one sweep at a time and draws them as stepped traces while they
 * arrive. start() empties the sweep, BitAddSample() stores and draws the samples it accepts, and a
 * sample at or past the chart's Xmax ends it: continuous mode begins anew, otherwise recording
 * stops. Only m_ddcount tells how much of the buffer is valid, and a stopped sweep keeps its
 * records for repaints.
 */
#include "recorders/bitrecorder.h"

#include "controls/diagram.h"
#include "recorders/sweep.h"
#include "recorders/timebase.h"

BitRecorder::BitRecorder(TDefDiagram* chart, QObject* parent)
    : QObject(parent), m_chart(chart), m_ddbuffer(SweepCapacity) {
    Q_ASSERT(chart);
    connect(m_chart, &TDefDiagram::OnPainted, this, &BitRecorder::ddiagramPainted);
}

int BitRecorder::applyTimeBase(int index) {
    const TimeBaseRow& row = TimeBaseAt(index);
    m_chart->setXmax(double(row.Xmax()));
    m_chart->setXdiv(double(row.Xdiv));
    return TrackBarPosition(int(m_chart->Xmax()), row.Points);
}

int BitRecorder::start(int timeBaseIndex) {
    const TimeBaseRow& row = TimeBaseAt(timeBaseIndex);
    m_ddcount = 0;
    m_ddduration = row.SweepMs;
    m_chart->Invalidate();
    setRecording(true);
    return row.BitInterval();
}

void BitRecorder::stop() {
    setRecording(false);
}

// Emits on a change only, so start() during a running recording begins a new sweep without a
// second signal.
void BitRecorder::setRecording(bool on) {
    if (on == m_recording)
        return;
    m_recording = on;
    emit recordingChanged(on);
}

void BitRecorder::endSweep(bool continuous) {
    if (continuous) {
        m_ddcount = 0;
        m_chart->Invalidate();
    } else {
        stop();
    }
}

void BitRecorder::BitAddSample(const DeviceSample& s, bool continuous) {
    if (!m_recording)
        return;
    // The first sample sets time zero and skips the step-back check, as m_ddlast still belongs to
    // the sweep before.
    if (m_ddcount == 0) {
        m_ddstarttime = s.TimeStampMs;
    } else if (SteppedBack(s.TimeStampMs, m_ddlast, m_ddduration)) {
        const qint64 stepMs = SweepDifference(m_ddlast, s.TimeStampMs);
        endSweep(continuous);
        emit clockSteppedBack(stepMs, continuous);
        return;
    }
    m_ddlast = s.TimeStampMs;
    const qint64 elapsedMs = SweepDifference(s.TimeStampMs, m_ddstarttime);
    const double elapsed = double(elapsedMs);

    // Xmax is in seconds: at 10, a sample 10000 ms after the start ends the sweep. That sample is
    // dropped, and in continuous mode the next one sets the new start.
    if (elapsed / 1000.0 >= m_chart->Xmax()) {
        endSweep(continuous);
        return;
    }

    // A sample that opens no slot of its own is neither stored nor drawn, so the chart never
    // shows what a repaint or the export would not.
    if (!OpensSlot(elapsedMs, records(), m_ddduration))
        return;
    const BitPoint rec{s.Inputs, StoredElapsed(elapsed)};
    m_ddbuffer[std::size_t(m_ddcount)] = rec;
    if (m_ddcount > 0)
        drawInputs(m_ddbuffer[std::size_t(m_ddcount - 1)], rec);
    ++m_ddcount;
}

void BitRecorder::drawInputs(const BitPoint& from, const BitPoint& to) {
    m_chart->setColorLine(m_ddpen);
    const double tp = from.elapsed / 1000.0;
    const double tn = to.elapsed / 1000.0;
    for (int n = 0; n < 8; ++n) {
        const int p = (from.inputs >> n) & 1;
        const int c = (to.inputs >> n) & 1;
        // Input 3 runs at 3.0 while low and 3.5 while high. The old level is held up to the new
        // record's time, where a change adds the upright edge.
        const double yp = n + 0.5 * p;
        const double yc = n + 0.5 * c;
        m_chart->DrawLine(tp, yp, tn, yp);
        if (p != c)
            m_chart->DrawLine(tn, yc, tn, yp);
    }
}

void BitRecorder::setPen(TColor color) {
    m_ddpen = color;
    m_chart->Invalidate();
}

void BitRecorder::ddiagramPainted(TDefDiagram* /*sender*/) {
    // Drawn with the pen width the paint cycle leaves.
    for (int k = 1; k < m_ddcount; ++k)
        drawInputs(m_ddbuffer[std::size_t(k - 1)], m_ddbuffer[std::size_t(k)]);
}
