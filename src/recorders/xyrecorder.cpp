#include "recorders/xyrecorder.h"

#include "controls/diagram.h"
#include "link/frame.h"

namespace {

// Outside a frame's step the XY canvas is in copy mode; this also holds when a drawing step
// throws half-way.
struct CopyModeOnExit {
    Canvas& canvas;
    ~CopyModeOnExit() { canvas.setPenMode(PenMode::Copy); }
};

QString AxisCaption(int index) {
    return QStringLiteral("U%1 in Volt").arg(index + 1);
}

} // namespace

int XySpeedInterval(int index) {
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

XyRecorder::XyRecorder(TDefDiagram* chart, QObject* parent)
    : QObject(parent), m_chart(chart), m_xybuffer(XyBufferSize) {
    Q_ASSERT(chart);
    connect(m_chart, &TDefDiagram::OnPainted, this, &XyRecorder::xydiagramPainted);
}

void XyRecorder::start() {
    m_xycount = 0;
    m_chart->Invalidate();
    setGauge(XyGaugeMaximum, m_xycount);
    setRecording(true);
}

void XyRecorder::stop() {
    setRecording(false);
}

void XyRecorder::setRecording(bool on) {
    if (on == m_recording)
        return;
    m_recording = on;
    emit recordingChanged(on);
}

void XyRecorder::setGauge(int maximum, int position) {
    m_gaugeMaximum = maximum;
    m_gaugePosition = position;
    emit gaugeChanged(maximum, position);
}

void XyRecorder::XyAddSample(qint32 x, qint32 y) {
    const double xv = x / CountsPerVolt;
    const double yv = y / CountsPerVolt;
    Canvas& canvas = m_chart->GetCanvas();
    const CopyModeOnExit copyModeOnExit{canvas};
    canvas.setPenMode(PenMode::Xor);

    // Only a point that differs from the last stored one is stored: a repaint must not make
    // the unmoved live point a second record. After a repaint wiped the marker, the marker is
    // drawn again even where the point stands still.
    const XyPoint point{x, y};
    const bool stores =
        m_recording && (m_xycount == 0 || m_xybuffer[std::size_t(m_xycount - 1)] != point);
    const bool moved = xv != m_xylastx || yv != m_xylasty;
    if (!moved && m_markerShown && !stores)
        return;

    // The old marker goes before the line is drawn, so that erasing it restores the old line.
    if (m_markerShown) {
        m_chart->DrawPoint(m_xylastx, m_xylasty);
        m_markerShown = false;
    }

    if (stores) {
        m_xybuffer[std::size_t(m_xycount)] = point;
        if (m_xycount > 0) {
            m_chart->setColorLine(m_xypen);
            canvas.setPenMode(PenMode::Copy);
            canvas.setPenWidth(3);
            drawStoredLine(m_xybuffer[std::size_t(m_xycount - 1)], point);
            canvas.setPenWidth(1);
            canvas.setPenMode(PenMode::Xor);
        }
        setGauge(m_gaugeMaximum, XyGaugeMaximum - m_xycount);
        ++m_xycount;
        // The point that fills the store is kept with its line, so the export and every
        // repaint hold what was drawn.
        if (m_xycount == XyCapacity)
            stop();
    }

    m_chart->DrawPoint(xv, yv);
    m_markerShown = true;
    m_xylastx = xv;
    m_xylasty = yv;
}

void XyRecorder::setAxes(int xIndex, int yIndex) {
    m_chart->setCaptionX(AxisCaption(xIndex));
    m_chart->setCaptionY(AxisCaption(yIndex));
    m_chart->setXmax(5.0);
    m_chart->setYmax(5.0);
    m_chart->setDiaType(ltXLINYLIN);
    m_chart->Invalidate();
}

void XyRecorder::setPen(TColor color) {
    m_xypen = color;
    m_chart->Invalidate();
}

void XyRecorder::drawStoredLine(const XyPoint& from, const XyPoint& to) {
    m_chart->DrawLine(from.x / CountsPerVolt, from.y / CountsPerVolt, to.x / CountsPerVolt,
                      to.y / CountsPerVolt);
}

void XyRecorder::xydiagramPainted(TDefDiagram* /*sender*/) {
    Canvas& canvas = m_chart->GetCanvas();
    m_chart->setColorLine(m_xypen);
    canvas.setPenWidth(3);
    for (int k = 1; k < m_xycount; ++k)
        drawStoredLine(m_xybuffer[std::size_t(k - 1)], m_xybuffer[std::size_t(k)]);
    canvas.setPenWidth(1);
    // The paint wiped the marker; the next frame must not erase it again.
    m_markerShown = false;
}
