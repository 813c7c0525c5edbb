#pragma once

#include "device/frame.h"

#include <QObject>
#include <QtGlobal>
#include <span>
#include <vector>

namespace wavelo::traces {

// One stored point of the XY trace: the X and Y counts chosen when it was recorded.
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
int xySpeedInterval(int index);

// One channel against another (the XY recorder's data): the live point of every sample, and
// while recording each point that differs from the last stored one, with its device time.
class XyTrace : public QObject {
    Q_OBJECT

public:
    explicit XyTrace(QObject* parent = nullptr);

    // Empties the store and starts recording.
    void start();
    // Keeps the stored points for the repaint and the export.
    void stop();
    bool recording() const { return m_recording; }

    // Indexes of the X and Y axis choosers ("A-Eingang" .. "D-Eingang"): the counts each
    // sample gives.
    void setAxes(int xIndex, int yIndex);
    int xAxis() const { return m_xAxis; }
    int yAxis() const { return m_yAxis; }

    // The trace's step of the sample intake, for every sample.
    void take(const device::DeviceSample& s);

    // The last live point in counts, and its device time; (0, 0) before the first sample.
    XyPoint live() const { return m_live; }
    qint64 liveTime() const { return m_liveTime; }

    int count() const { return m_count; }
    std::span<const XyPoint> buffer() const { return m_buffer; }
    // The stored points, oldest first, and the device time of each.
    std::span<const XyPoint> records() const {
        return std::span<const XyPoint>(m_buffer).first(std::size_t(m_count));
    }
    std::span<const qint64> stamps() const {
        return std::span<const qint64>(m_stamps).first(std::size_t(m_count));
    }

signals:
    void recordingChanged(bool recording);
    // Start emptied the store.
    void cleared();
    // Point `index` was stored.
    void appended(int index);
    // The axes changed.
    void viewChanged();
    // A sample set the live point; `stored` if it was stored too (appended came first).
    void sampleTaken(bool stored);

private:
    void setRecording(bool on);

    std::vector<XyPoint> m_buffer;
    std::vector<qint64> m_stamps;
    int m_count = 0;
    XyPoint m_live;
    qint64 m_liveTime = 0;
    int m_xAxis = 0;
    int m_yAxis = 1;
    bool m_recording = false;
};

} // namespace wavelo::traces
