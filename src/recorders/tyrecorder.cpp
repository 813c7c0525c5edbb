/*
 * Turns device samples into stored records and live volt traces over one sweep. start empties the
 * buffer and fixes the sweep duration; TyAddSample then dates each sample from the first one, ends
 * the sweep on a clock step back or at the chart's right edge, and stores and draws at most one
 * record per slot. The chart's OnPainted signal redraws the traces from the same buffer, so
 * m_ytcount governs live drawing, repaint and records() alike.
 */
#include "recorders/tyrecorder.h"

#include "controls/diagram.h"
#include "recorders/sweep.h"
#include "recorders/timebase.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int ChannelA = 1;
constexpr int ChannelB = 2;
constexpr int ChannelC = 4;
constexpr int ChannelD = 8;

// The 8-bit output ramp over the sweep. Elapsed is below the sweep duration, but may be
// negative when the device clock went back; the outputs then stay at the bottom of the ramp.
int RampValue(double elapsedMs, qint32 durationMs) {
    // Halfway through a 2000 ms sweep, 1000 * 255 / 2000 = 127.5 rounds to 128 in the default
    // rounding mode. The clamp comes before the cast, so an extreme elapsed time cannot overflow
    // the int.
    const double r = std::nearbyint(elapsedMs * 255.0 / double(durationMs));
    return int(std::clamp(r, 0.0, 255.0));
}

} // namespace

int TyChannelMask(int channelSet) {
    switch (channelSet) {
    case 0:
        return ChannelA;
    case 1:
        return ChannelB;
    case 2:
        return ChannelA | ChannelB;
    case 3:
        return ChannelC;
    case 4:
        return ChannelD;
    case 5:
        return ChannelC | ChannelD;
    case 6:
        return ChannelA | ChannelB | ChannelC | ChannelD;
    default:
        return 0;
    }
}

qint32 TyChannelCount(const TyPoint& p, int channel) {
    switch (channel) {
    case 0:
        return p.A;
    case 1:
        return p.B;
    case 2:
        return p.C;
    default:
        return p.D;
    }
}

TyRecorder::TyRecorder(TDefDiagram* chart, QObject* parent)
    : QObject(parent), m_chart(chart), m_ytbuffer(SweepCapacity) {
    Q_ASSERT(chart);
    connect(m_chart, &TDefDiagram::OnPainted, this, &TyRecorder::ytdiagramPainted);
}

int TyRecorder::applyTimeBase(int index) {
    const TimeBaseRow& row = TimeBaseAt(index);
    m_chart->setXmax(double(row.Xmax()));
    m_chart->setXdiv(double(row.Xdiv));
    return TrackBarPosition(int(m_chart->Xmax()), row.Points);
}

void TyRecorder::start(int timeBaseIndex) {
    const TimeBaseRow& row = TimeBaseAt(timeBaseIndex);
    m_ytcount = 0;
    m_ytduration = row.SweepMs;
    m_chart->Invalidate();
    setRecording(true);
}

void TyRecorder::stop() {
    setRecording(false);
}

void TyRecorder::setRecording(bool on) {
    // A start during a running sweep ends here, so recordingChanged goes out only on a real
    // change.
    if (on == m_recording)
        return;
    m_recording = on;
    emit recordingChanged(on);
}

void TyRecorder::endSweep(bool continuous) {
    if (continuous) {
        // m_recording stays on; the zero count makes the next sample set a new start time.
        m_ytcount = 0;
        m_chart->Invalidate();
    } else {
        stop();
    }
}

void TyRecorder::TyAddSample(const DeviceSample& s, bool continuous) {
    if (!m_recording)
        return;
    if (m_ytcount == 0) {
        m_ytstarttime = s.TimeStampMs;
    } else if (SteppedBack(s.TimeStampMs, m_ytlast, m_ytduration)) {
        const qint64 stepMs = SweepDifference(m_ytlast, s.TimeStampMs);
        // The sample that stepped back is dropped in both cases. When the recorder stops,
        // recordingChanged goes out before clockSteppedBack.
        endSweep(continuous);
        emit clockSteppedBack(stepMs, continuous);
        return;
    }
    // Set before the slot test, so a later step back is measured from the newest sample even if
    // that one was not stored.
    m_ytlast = s.TimeStampMs;
    const qint64 elapsedMs = SweepDifference(s.TimeStampMs, m_ytstarttime);
    const double elapsed = double(elapsedMs);

    // Xmax is in seconds and read at each sample, so a time base applied mid-sweep moves the end
    // while the slots keep the duration from start. With Xmax at 2, a sample at 2000 ms ends the
    // sweep and is not stored.
    if (elapsed / 1000.0 >= m_chart->Xmax()) {
        endSweep(continuous);
        return;
    }

    // A sample that opens no slot of its own is neither stored nor drawn, so the chart never
    // shows what a repaint or the export would not; the ramp still follows every sample.
    const bool stored = OpensSlot(elapsedMs, records(), m_ytduration);
    const TyPoint rec{s.CountA, s.CountB, s.CountC, s.CountD, StoredElapsed(elapsed)};
    if (stored)
        m_ytbuffer[std::size_t(m_ytcount)] = rec;

    if (continuous && m_ramp)
        m_ramp(RampValue(elapsed, m_ytduration));

    if (!stored)
        return;
    if (m_ytcount > 0) {
        // The count is raised only after drawing, so m_ytcount - 1 is still the record before rec.
        const TyPoint& previous = m_ytbuffer[std::size_t(m_ytcount - 1)];
        for (int channel = 0; channel < TyChannels; ++channel)
            if (TyChannelShown(m_channelSet, channel))
                drawChannel(channel, previous, rec);
    }
    ++m_ytcount;
}

void TyRecorder::drawChannel(int channel, const TyPoint& from, const TyPoint& to) {
    m_chart->setColorLine(m_ytpen[std::size_t(channel)]);
    m_chart->DrawLine(from.elapsed / 1000.0, TyChannelCount(from, channel) / CountsPerVolt,
                      to.elapsed / 1000.0, TyChannelCount(to, channel) / CountsPerVolt);
}

void TyRecorder::setChannelSet(int index) {
    m_channelSet = index;
    m_chart->setYmax(5.0);
    m_chart->setDiaType(ltXLINYLIN);
    m_chart->Invalidate();
}

void TyRecorder::setPen(int channel, TColor color) {
    if (channel < 0 || channel >= TyChannels)
        return;
    m_ytpen[std::size_t(channel)] = color;
    m_chart->Invalidate();
}

void TyRecorder::ytdiagramPainted(TDefDiagram* /*sender*/) {
    // The live drawing between paints keeps this width.
    m_chart->GetCanvas().setPenWidth(3);
    for (int channel = 0; channel < TyChannels; ++channel) {
        if (!TyChannelShown(m_channelSet, channel))
            continue;
        // A line needs two records, so a single one draws nothing.
        for (int k = 1; k < m_ytcount; ++k)
            drawChannel(channel, m_ytbuffer[std::size_t(k - 1)], m_ytbuffer[std::size_t(k)]);
    }
}
