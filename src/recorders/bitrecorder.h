#pragma once

#include "controls/tcolor.h"
#include "link/frame.h"

#include <QObject>
#include <QtGlobal>
#include <span>
#include <vector>

class TDefDiagram;

// One stored sample of the bit recorder: the input byte as received and the milliseconds since
// the sweep's first sample.
struct BitPoint {
    qint32 inputs = 0;
    qint32 elapsed = 0;

    friend bool operator==(const BitPoint&, const BitPoint&) = default;
};

// Records the eight digital inputs against the device's time over one sweep and draws them as
// stepped traces, input n at height n while low and n + 0.5 while high. Knows no widget but its
// chart; the polling interval its Start asks for is returned to the window.
class BitRecorder : public QObject {
    Q_OBJECT

public:
    // The chart must outlive the recorder.
    explicit BitRecorder(TDefDiagram* chart, QObject* parent = nullptr);

    // Puts the time base of that row on the chart and returns the polling interval for the
    // track bar. Throws std::out_of_range for an index outside the table.
    int applyTimeBase(int index);

    // Empties the buffer and clears the chart; returns the polling interval of one sample per
    // point of the sweep, for the window's timer.
    int start(int timeBaseIndex);
    // Keeps the records for the repaint and the export.
    void stop();
    bool recording() const { return m_recording; }

    // The recorder step of the sample intake; ignored while stopped. `continuous` is the state
    // of the "&Dauer" box at this sample.
    void BitAddSample(const DeviceSample& s, bool continuous);

    // Pen of all eight traces; the chart redraws in it at its next paint.
    void setPen(TColor color);
    TColor ddpen() const { return m_ddpen; }

    std::span<const BitPoint> ddbuffer() const { return m_ddbuffer; }
    int ddcount() const { return m_ddcount; }
    // The stored records of the current sweep, oldest first.
    std::span<const BitPoint> records() const {
        return std::span<const BitPoint>(m_ddbuffer).first(std::size_t(m_ddcount));
    }
    qint64 ddstarttime() const { return m_ddstarttime; }
    // Sweep duration (ms) of the time base chosen at Start.
    qint32 ddduration() const { return m_ddduration; }
    TDefDiagram* ddiagram() const { return m_chart; }

    // Redraws every stored record after the chart has painted its background.
    void ddiagramPainted(TDefDiagram* sender);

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
    void drawInputs(const BitPoint& from, const BitPoint& to);

    TDefDiagram* m_chart;
    std::vector<BitPoint> m_ddbuffer;
    int m_ddcount = 0;
    qint64 m_ddstarttime = 0;
    // The time of the last sample taken in this sweep, stored or not.
    qint64 m_ddlast = 0;
    qint32 m_ddduration = 0;
    TColor m_ddpen = clYellow;
    bool m_recording = false;
};
