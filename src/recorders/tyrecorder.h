#pragma once

#include "controls/tcolor.h"
#include "link/frame.h"

#include <array>
#include <functional>
#include <QObject>
#include <QtGlobal>
#include <span>
#include <vector>

class TDefDiagram;

// One stored sample of the TY recorder: the four channel counts and the milliseconds since the
// sweep's first sample.
struct TyPoint {
    qint32 A = 0;
    qint32 B = 0;
    qint32 C = 0;
    qint32 D = 0;
    qint32 elapsed = 0;

    friend bool operator==(const TyPoint&, const TyPoint&) = default;
};

inline constexpr int TyChannels = 4;

// The channels an item of the channel-set list draws and exports, as bits A 1, B 2, C 4, D 8.
// An index outside the list selects none.
int TyChannelMask(int channelSet);
inline bool TyChannelShown(int channelSet, int channel) {
    return (TyChannelMask(channelSet) >> channel) & 1;
}
// The count of channel 0 (A) to 3 (D).
qint32 TyChannelCount(const TyPoint& p, int channel);

// Records the channel counts of each sample against the device's time over one sweep and draws
// them as volts on its chart. Knows no widget but the chart: what the window reads from its
// controls comes in as arguments, and what it writes to them goes out through the return
// values, the signal and the ramp callback.
class TyRecorder : public QObject {
    Q_OBJECT

public:
    // Receives each ramp value of a continuous sweep, 0 to 255, to show on the output boxes.
    using RampOutput = std::function<void(int)>;

    // The chart must outlive the recorder.
    explicit TyRecorder(TDefDiagram* chart, QObject* parent = nullptr);

    // Puts the time base of that row on the chart and returns the polling interval for the
    // track bar. Throws std::out_of_range for an index outside the table.
    int applyTimeBase(int index);

    // Empties the buffer and clears the chart for a sweep of that time base.
    void start(int timeBaseIndex);
    // Keeps the records for the repaint and the export.
    void stop();
    bool recording() const { return m_recording; }

    // The recorder step of the sample intake; ignored while stopped. `continuous` is the state
    // of the "&Dauer" box at this sample.
    void TyAddSample(const DeviceSample& s, bool continuous);

    // Index into the channel-set list ("A-Eingang" .. "ABCD-Eingang"); rescales and redraws.
    void setChannelSet(int index);
    int channelSet() const { return m_channelSet; }

    // Pen of channel 0 (A) to 3 (D); the chart redraws in it at its next paint.
    void setPen(int channel, TColor color);
    const std::array<TColor, TyChannels>& ytpen() const { return m_ytpen; }

    void setRampOutput(RampOutput output) { m_ramp = std::move(output); }

    std::span<const TyPoint> ytbuffer() const { return m_ytbuffer; }
    int ytcount() const { return m_ytcount; }
    // The stored records of the current sweep, oldest first.
    std::span<const TyPoint> records() const {
        return std::span<const TyPoint>(m_ytbuffer).first(std::size_t(m_ytcount));
    }
    qint64 ytstarttime() const { return m_ytstarttime; }
    qint32 ytduration() const { return m_ytduration; }
    TDefDiagram* ytdiagram() const { return m_chart; }

    // Redraws every stored record after the chart has painted its background.
    void ytdiagramPainted(TDefDiagram* sender);

signals:
    void recordingChanged(bool recording);
    // The device's clock went back by `stepMs` (more than a slot of the sweep) and ended the
    // sweep: a new one started with the next sample (`restarted`), or the recorder stopped and
    // kept its records.
    void clockSteppedBack(qint64 stepMs, bool restarted);

private:
    void setRecording(bool on);
    // The sweep is over: a continuous one starts again with the next sample, any other stops.
    void endSweep(bool continuous);
    void drawChannel(int channel, const TyPoint& from, const TyPoint& to);

    TDefDiagram* m_chart;
    std::vector<TyPoint> m_ytbuffer;
    int m_ytcount = 0;
    qint64 m_ytstarttime = 0;
    // The time of the last sample taken in this sweep, stored or not.
    qint64 m_ytlast = 0;
    qint32 m_ytduration = 0;
    std::array<TColor, TyChannels> m_ytpen{clYellow, clLime, clRed, clWhite};
    int m_channelSet = 2;
    bool m_recording = false;
    RampOutput m_ramp;
};
