#include "traces/xytrace.h"

namespace wavelo::traces {

namespace {

// The count an axis chooser picks: "A-Eingang" to "D-Eingang".
qint32 CountOf(const device::DeviceSample& s, int channel) {
    switch (channel) {
    case 1:
        return s.CountB;
    case 2:
        return s.CountC;
    case 3:
        return s.CountD;
    default:
        return s.CountA;
    }
}

} // namespace

int xySpeedInterval(int index) {
    switch (index) {
    case 0:
        return 10;
    case 1:
        return 100;
    case 2:
        return 1000;
    case 3:
        return 5000;
    case 4:
        return 60000;
    default:
        return 100;
    }
}

XyTrace::XyTrace(QObject* parent)
    : QObject(parent), m_buffer(XyBufferSize), m_stamps(XyBufferSize) {
}

void XyTrace::start() {
    m_count = 0;
    emit cleared();
    setRecording(true);
}

void XyTrace::stop() {
    setRecording(false);
}

void XyTrace::setRecording(bool on) {
    if (on == m_recording)
        return;
    m_recording = on;
    emit recordingChanged(on);
}

void XyTrace::setAxes(int xIndex, int yIndex) {
    m_xAxis = xIndex;
    m_yAxis = yIndex;
    emit viewChanged();
}

void XyTrace::take(const device::DeviceSample& s) {
    const XyPoint point{CountOf(s, m_xAxis), CountOf(s, m_yAxis)};
    // Only a point that differs from the last stored one is stored: a repaint must not make
    // the unmoved live point a second record.
    const bool stores =
        m_recording && (m_count == 0 || m_buffer[std::size_t(m_count - 1)] != point);
    m_live = point;
    m_liveTime = s.TimeStampMs;
    if (stores) {
        const int index = m_count++;
        m_buffer[std::size_t(index)] = point;
        m_stamps[std::size_t(index)] = s.TimeStampMs;
        emit appended(index);
        // The point that fills the store is kept, so the export and every repaint hold what
        // was drawn.
        if (m_count == XyCapacity)
            stop();
    }
    emit sampleTaken(stores);
}

} // namespace wavelo::traces
