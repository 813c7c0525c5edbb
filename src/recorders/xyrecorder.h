#pragma once

#include "controls/tcolor.h"

#include <QObject>
#include <QtGlobal>
#include <span>
#include <vector>

class TDefDiagram;

// One stored point of the XY recorder: the X and Y counts chosen when it was recorded.
struct XyPoint {
    qint32 x = 0;
    qint32 y = 0;

    friend bool operator==(const XyPoint&, const XyPoint&) = default;
};

// Room of the XY store; recording writes at most the first XyCapacity points.
inline constexpr int XyBufferSize = 16384;
// Recording stops when XyCapacity points are stored.
inline constexpr int XyCapacity = 8191;
// Range of the store gauge while recording.
inline constexpr int XyGaugeMaximum = 8192;

// Polling interval (ms) of an item of the speed list "Sehr Schnell" .. "Sehr Langsam".
int XySpeedInterval(int index);

// Plots one channel against another like a pen plotter: a marker follows the live point on
// every frame, and while recording each point that differs from the last stored one is stored
// and joined to it.
// Knows no widget but its chart; the store gauge is reported through gaugeChanged.
class XyRecorder : public QObject {
    Q_OBJECT

public:
    // The chart must outlive the recorder.
    explicit XyRecorder(TDefDiagram* chart, QObject* parent = nullptr);

    // Empties the store and clears the chart.
    void start();
    // Keeps the stored points for the repaint and the export.
    void stop();
    bool recording() const { return m_recording; }

    // The recorder step of the sample intake, for every frame with the chosen X and Y counts.
    void XyAddSample(qint32 x, qint32 y);

    // Indexes of the X and Y axis choosers ("A-Eingang" .. "D-Eingang"): captions and scales.
    void setAxes(int xIndex, int yIndex);

    // Pen of the recorded lines; the chart redraws in it at its next paint.
    void setPen(TColor color);
    TColor xypen() const { return m_xypen; }

    // The store gauge: its range is 0 to gaugeMaximum(). Before the first Start it stands as the
    // window lays it out, full at 200.
    int gaugeMaximum() const { return m_gaugeMaximum; }
    int gaugePosition() const { return m_gaugePosition; }

    std::span<const XyPoint> xybuffer() const { return m_xybuffer; }
    int xycount() const { return m_xycount; }
    // The stored points, oldest first.
    std::span<const XyPoint> records() const {
        return std::span<const XyPoint>(m_xybuffer).first(std::size_t(m_xycount));
    }
    // The last live point, in volts; -1 before the first frame.
    double xylastx() const { return m_xylastx; }
    double xylasty() const { return m_xylasty; }
    // Whether the marker stands on the chart at the last live point. A live point may be
    // negative, so this is kept apart from it.
    bool markerShown() const { return m_markerShown; }
    TDefDiagram* xydiagram() const { return m_chart; }

    // Redraws every stored point after the chart has painted its background.
    void xydiagramPainted(TDefDiagram* sender);

signals:
    void recordingChanged(bool recording);
    void gaugeChanged(int maximum, int position);

private:
    void setRecording(bool on);
    void setGauge(int maximum, int position);
    void drawStoredLine(const XyPoint& from, const XyPoint& to);

    TDefDiagram* m_chart;
    std::vector<XyPoint> m_xybuffer;
    int m_xycount = 0;
    double m_xylastx = -1.0;
    double m_xylasty = -1.0;
    bool m_markerShown = false;
    TColor m_xypen = clYellow;
    int m_gaugeMaximum = 200;
    int m_gaugePosition = 200;
    bool m_recording = false;
};
