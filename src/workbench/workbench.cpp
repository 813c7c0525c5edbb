#include "workbench/workbench.h"

#include "device/devicesession.h"
#include "device/reconnectpolicy.h"
#include "publish/publisher.h"
#include "recording/recordingwriter.h"
#include "recording/replayer.h"
#include "recording/rotatingrecording.h"
#include "traces/bittrace.h"
#include "traces/timetrace.h"
#include "traces/xytrace.h"
#include "workbench/consolelog.h"

#include <QLocale>

namespace wavelo::workbench {

Workbench::Workbench(const QString& logPath, QObject* parent)
    : QObject(parent), m_session(new device::DeviceSession(logPath, this)),
      m_reconnect(new device::ReconnectPolicy(m_session, this)), m_console(new ConsoleLog(this)),
      m_recording(new recording::RecordingWriter(this)),
      m_replayer(new recording::Replayer(m_session, this)),
      m_timeTrace(new traces::TimeTrace(this)), m_xyTrace(new traces::XyTrace(this)),
      m_bitTrace(new traces::BitTrace(this)) {
    // The one listener of the decoded samples: their order of use is takeSample's.
    connect(m_session, &device::DeviceSession::sampleDecoded, this, &Workbench::takeSample);
    connect(m_session, &device::DeviceSession::received, m_console, &ConsoleLog::writeReceived);
    connect(m_session, &device::DeviceSession::outputsSent, m_console,
            [console = m_console](const QByteArray& command) {
                console->write(QString::fromLatin1(command));
            });
    connect(m_session, &device::DeviceSession::connected, m_console, &ConsoleLog::clear);
    connect(m_session, &device::DeviceSession::closed, m_console, &ConsoleLog::clear);
    // Frames of a device and of a file mixed would make no sense to anyone.
    connect(m_session, &device::DeviceSession::connecting, m_replayer, &recording::Replayer::stop);
    connect(m_timeTrace, &traces::TimeTrace::rampValue, this, &Workbench::followRamp);
    // A device clock that went back ended a sweep: the console and the log say what became of it.
    connect(m_timeTrace, &traces::SweptTrace::clockSteppedBack, this,
            [this](qint64 stepMs, bool restarted) {
                reportClockStep(QStringLiteral("TY-Schreiber"), stepMs, restarted);
            });
    connect(m_bitTrace, &traces::SweptTrace::clockSteppedBack, this,
            [this](qint64 stepMs, bool restarted) {
                reportClockStep(QStringLiteral("Bit-Schreiber"), stepMs, restarted);
            });
}

// The recording's last rows are written by the writer's own end.
Workbench::~Workbench() = default;

// The recording file first: it holds the user's measurements, and what a later step raises
// must not cost a row. Then the publisher, which only queues, the traces in their fixed order,
// and the live display.
void Workbench::takeSample(const device::DeviceSample& sample, const QByteArray& frame) {
    if (m_rotation)
        m_rotation->beforeRow();
    m_recording->append(sample);
    if (m_publisher && !m_replayer->isRunning())
        m_publisher->take(sample);
    m_timeTrace->take(sample);
    m_xyTrace->take(sample);
    m_bitTrace->take(sample);
    emit sampleTaken(sample, frame);
}

// The session keeps the byte the device was last told; it is the bench's too.
int Workbench::outputs() const {
    return m_session->outputs();
}

void Workbench::setOutputs(int value) {
    const bool changed = value != m_session->outputs();
    m_session->setOutputs(value);
    if (changed)
        emit outputsChanged(value);
}

void Workbench::followRamp(int value) {
    if (m_session->state() != device::DeviceSession::State::Connected ||
        value == m_session->outputs())
        return;
    m_session->setOutputs(value);
    emit outputsChanged(value);
}

void Workbench::setInterval(int ms) {
    const bool changed = ms != m_session->interval();
    m_session->setInterval(ms);
    if (changed)
        emit intervalChanged(ms);
}

int Workbench::interval() const {
    return m_session->interval();
}

void Workbench::report(const QString& text) {
    m_console->write(text);
    m_session->logEvent(text);
}

void Workbench::reportClockStep(const QString& recorder, qint64 stepMs, bool restarted) {
    report(QStringLiteral("%1: Die Gerätezeit ist um %2 ms zurückgesprungen, %3.")
               .arg(recorder, QLocale().toString(stepMs),
                    restarted ? QStringLiteral("ein neuer Durchlauf beginnt")
                              : QStringLiteral("die Aufzeichnung ist beendet")));
}

} // namespace wavelo::workbench
