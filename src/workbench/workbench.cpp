#include "workbench/workbench.h"

#include "device/devicesession.h"
#include "device/reconnectpolicy.h"
#include "publish/publisher.h"
#include "recording/replayer.h"
#include "traces/bittrace.h"
#include "traces/timetrace.h"
#include "traces/xytrace.h"
#include "workbench/alarmwatch.h"
#include "workbench/benchsettings.h"
#include "workbench/consolelog.h"
#include "workbench/recordingsession.h"
#include "workbench/sweeptrigger.h"

#include <algorithm>
#include <QScopedValueRollback>

namespace wavelo::workbench {

namespace {
const QString UserSource = QStringLiteral("Benutzer");
}

Workbench::Workbench(const QString& logPath, QObject* parent)
    : QObject(parent), m_session(new device::DeviceSession(logPath, this)),
      m_reconnect(new device::ReconnectPolicy(m_session, this)), m_console(new ConsoleLog(this)),
      m_recording(new RecordingSession(this)), m_replayer(new recording::Replayer(m_session, this)),
      m_timeTrace(new traces::TimeTrace(this)), m_xyTrace(new traces::XyTrace(this)),
      m_bitTrace(new traces::BitTrace(this)), m_alarms(new AlarmWatch(*this)),
      m_channels(std::make_unique<ChannelModel>()),
      m_timeTrigger(std::make_unique<SweepTrigger>(*m_timeTrace)),
      m_bitTrigger(std::make_unique<SweepTrigger>(*m_bitTrace)) {
    // The one listener of the decoded samples: their order of use is takeSample's.
    connect(m_session, &device::DeviceSession::sampleDecoded, this, &Workbench::takeSample);
    connect(m_session, &device::DeviceSession::received, m_console, &ConsoleLog::writeReceived);
    connect(m_alarms, &AlarmWatch::fired, m_recording, &RecordingSession::journalFiring);
    // The log says whose each command is (the user's, the ramp's, an alarm's); the console says
    // so for the ramp's and the alarms', while the user's stand there as sent. The command that
    // brings the outputs in line after a connect is the session's own and stays unmarked.
    connect(m_session, &device::DeviceSession::outputsSent, m_console,
            [this](const QByteArray& command) {
                QString line = QString::fromLatin1(command);
                if (!m_outputSource.isEmpty()) {
                    const QString sent = line.trimmed();
                    m_session->logEvent(
                        QStringLiteral("%1 gesendet (%2)").arg(sent, m_outputSource));
                    if (m_outputSource != UserSource)
                        line.replace(0, sent.size(),
                                     QStringLiteral("%1 (%2)").arg(sent, m_outputSource));
                }
                m_console->write(line);
            });
    // A new connection or a replay is a new stream of samples: no crossing spans two.
    connect(m_session, &device::DeviceSession::connected, m_alarms, &AlarmWatch::reset);
    connect(m_replayer, &recording::Replayer::started, m_alarms, &AlarmWatch::reset);
    // The change since the last sample spans no two streams either.
    connect(m_session, &device::DeviceSession::connected, this, [this] { m_channels->reset(); });
    connect(m_replayer, &recording::Replayer::started, this, [this] { m_channels->reset(); });
    // A trigger judges the samples of its own recording, and of one stream.
    for (const auto& [trace, trigger] :
         {std::pair<traces::SweptTrace*, SweepTrigger*>{m_timeTrace, m_timeTrigger.get()},
          {m_bitTrace, m_bitTrigger.get()}}) {
        connect(trace, &traces::SweptTrace::recordingChanged, this, [trigger](bool recording) {
            if (recording)
                trigger->reset();
        });
        connect(m_session, &device::DeviceSession::connected, this,
                [trigger] { trigger->reset(); });
        connect(m_replayer, &recording::Replayer::started, this, [trigger] { trigger->reset(); });
    }
    connect(m_timeTrace, &traces::SweptTrace::recordingChanged, this, [this](bool recording) {
        if (recording)
            m_rampHeld = false;
    });
    connect(m_reconnect, &device::ReconnectPolicy::linkStateChanged, this,
            [this](const device::LinkState& link) {
                using Phase = device::LinkState::Phase;
                // A new connection, the user's close and an error that closed the link start
                // the console afresh.
                if (link.phase == Phase::Connected || link.end == device::LinkState::End::Closed ||
                    (link.phase == Phase::Refused && link.end == device::LinkState::End::Error))
                    m_console->clear();
                if (m_publisher)
                    m_publisher->setLinkState(link);
                emit linkStateChanged(link);
            });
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

// The recording's last rows are written by the recording session's own end; the publisher goes
// before the device session it reads.
Workbench::~Workbench() {
    m_sampleTarget = nullptr;
    m_publisher.reset();
}

const device::LinkState& Workbench::linkState() const {
    return m_reconnect->linkState();
}

// The alarms and the triggers judge the sample before anyone keeps it. Then the recording file:
// it holds the user's measurements, and what a later step raises must not cost a row. Then the
// publisher, which only queues, the traces in their fixed order, and the live display.
void Workbench::takeSample(const device::DeviceSample& sample, const QByteArray& frame) {
    // The alarms before anything: an output command leaves before this sample costs more time.
    const auto recordingAction = m_alarms->take(sample);
    // Then the triggers, which decide whether this sample starts a sweep.
    const bool timeTriggered = m_timeTrigger->take(sample);
    const bool bitTriggered = m_bitTrigger->take(sample);
    // Once per sample, for everyone after this.
    m_newestSample = sample;
    m_newestValues = m_channels->evaluate(sample);
    if (recordingAction == conditions::Actions::Recording::Start)
        m_recording->startByAlarm();
    m_alarms->tell();
    m_recording->append(sample);
    if (recordingAction == conditions::Actions::Recording::Stop)
        m_recording->stopByAlarm();
    if (m_sampleTarget && !m_replayer->isRunning())
        m_sampleTarget->take(sample);
    m_timeTrace->take(sample, timeTriggered);
    m_xyTrace->take(sample);
    m_bitTrace->take(sample, bitTriggered);
    emit sampleTaken(sample, frame);
}

void Workbench::setChannels(const ChannelSettings& channels) {
    m_channels->set(channels);
    m_recording->setChannels(channels);
}

void Workbench::configure(const BenchSettings& settings) {
    m_alarms->setAlarms(settings.alarms.alarms);
    // readChannels took only what the model takes.
    setChannels(settings.channels.settings);
    for (const auto& [trigger, read] : {std::pair{m_timeTrigger.get(), &settings.timeTrigger},
                                        {m_bitTrigger.get(), &settings.bitTrigger}})
        if (read->refusal.isEmpty())
            trigger->set(read->settings);
    if (settings.publishing)
        m_publishing = std::make_unique<publish::PublishOptions>(*settings.publishing);
    else
        m_publishing.reset();
}

void Workbench::startPublishing() {
    if (!m_publishing || m_publisher)
        return;
    auto publisher = std::make_unique<publish::Publisher>(*m_publishing, m_session);
    publisher->setLinkState(linkState());
    publisher->start();
    connect(publisher.get(), &publish::Publisher::event, this,
            [this](const QString&, const QJsonObject&, const QString& text) { report(text); });
    m_publisher = std::move(publisher);
    m_sampleTarget = m_publisher.get();
}

void Workbench::drainPublishing() {
    m_sampleTarget = nullptr;
    if (m_publisher)
        m_publisher->drain();
}

// The publisher stays until the bench goes: its counts tell what reached the sinks.
void Workbench::stopPublishing() {
    m_sampleTarget = nullptr;
    if (m_publisher)
        m_publisher->stop();
}

// The session keeps the byte the device was last told; it is the bench's too.
int Workbench::outputs() const {
    return m_session->outputs();
}

void Workbench::setOutputs(int value) {
    const bool changed = value != m_session->outputs();
    {
        const QScopedValueRollback source(m_outputSource, UserSource);
        m_session->setOutputs(value);
    }
    if (changed)
        emit outputsChanged(value);
}

void Workbench::followRamp(int value) {
    if (m_rampHeld || m_session->state() != device::DeviceSession::State::Connected ||
        value == m_session->outputs())
        return;
    const QScopedValueRollback source(m_outputSource, QStringLiteral("Rampe"));
    m_session->setOutputs(value);
    emit outputsChanged(value);
}

void Workbench::holdRamp() {
    if (m_rampHeld || !m_timeTrace->continuous() || !m_timeTrace->recording())
        return;
    m_rampHeld = true;
    report(QStringLiteral("Ein Alarm hält die Rampe der Ausgänge an, bis der TY-Schreiber neu "
                          "gestartet wird."));
}

qint64 Workbench::sendAlarmOutputs(int value, const QString& who) {
    const bool changed = value != m_session->outputs();
    qint64 sentNs = 0;
    {
        const QScopedValueRollback source(m_outputSource, who);
        sentNs = m_session->setOutputsNow(value);
    }
    if (changed)
        emit outputsChanged(value);
    return sentNs;
}

void Workbench::setInterval(int ms) {
    m_session->setInterval(ms);
}

int Workbench::interval() const {
    return m_session->interval();
}

void Workbench::setTrackBarPosition(int position) {
    position = std::clamp(position, TrackBarMin, TrackBarMax);
    if (position == m_trackBarPosition)
        return;
    m_trackBarPosition = position;
    m_session->setInterval(position);
    emit trackBarPositionChanged(position);
}

void Workbench::report(const QString& text) {
    m_console->write(text);
    m_session->logEvent(text);
}

void Workbench::reportClockStep(const QString& recorder, qint64 stepMs, bool restarted) {
    report(QStringLiteral("%1: Die Gerätezeit ist um %2 ms zurückgesprungen, %3.")
               .arg(recorder, QString::number(stepMs),
                    restarted ? QStringLiteral("ein neuer Durchlauf beginnt")
                              : QStringLiteral("die Aufzeichnung ist beendet")));
}

} // namespace wavelo::workbench
