#pragma once

#include "device/frame.h"
#include "device/linkstate.h"
#include "workbench/channels.h"

#include <memory>
#include <QObject>
#include <QString>

namespace wavelo::device {
class DeviceSession;
class ReconnectPolicy;
} // namespace wavelo::device

namespace wavelo::recording {
class Replayer;
}

namespace wavelo::publish {
class Publisher;
struct PublishOptions;
} // namespace wavelo::publish

namespace wavelo::traces {
class BitTrace;
class TimeTrace;
class XyTrace;
} // namespace wavelo::traces

namespace wavelo::workbench {
class AlarmWatch;
class ConsoleLog;
class RecordingSession;
class SweepTrigger;
struct BenchSettings;

// The bench apart from any window: the device session and its reconnect policy, the console's
// lines, the recording session and the replay, the three traces, the eight outputs, the polling
// interval and the track bar that sets it. Every decoded sample goes through takeSample, in the
// one order written there; windows call the bench and mirror its signals.
class Workbench : public QObject {
    Q_OBJECT
public:
    // The raw log of the session is written to logPath.
    explicit Workbench(const QString& logPath, QObject* parent = nullptr);
    ~Workbench() override;

    device::DeviceSession& session() const { return *m_session; }
    // Whether and when lost connections are tried again.
    device::ReconnectPolicy& reconnect() const { return *m_reconnect; }
    // Where the link to the device stands, as the reconnect policy decided it.
    const device::LinkState& linkState() const;
    ConsoleLog& console() const { return *m_console; }
    // The recording of the samples to a file, with its journal; both programs start it.
    RecordingSession& recording() const { return *m_recording; }
    recording::Replayer& replayer() const { return *m_replayer; }
    traces::TimeTrace& timeTrace() const { return *m_timeTrace; }
    traces::XyTrace& xyTrace() const { return *m_xyTrace; }
    traces::BitTrace& bitTrace() const { return *m_bitTrace; }
    // The alarms each sample is put to before anything else sees it.
    AlarmWatch& alarms() const { return *m_alarms; }
    // What starts the sweeps of the TY and the bit trace.
    SweepTrigger& timeTrigger() const { return *m_timeTrigger; }
    SweepTrigger& bitTrigger() const { return *m_bitTrigger; }

    // The channels in force, and what they gave for the newest sample: the one place every
    // display, file and message takes the quantities from.
    const ChannelModel& channels() const { return *m_channels; }
    const device::DeviceSample& newestSample() const { return m_newestSample; }
    const ChannelValues& newestValues() const { return m_newestValues; }
    // Takes other channels from the next sample on, and the recording's journal says so.
    // Throws ChannelTextError when they cannot be taken; the channels in force stay then.
    void setChannels(const ChannelSettings& channels);

    // The eight outputs, bit n for output n. Setting them sends the output command, also when
    // the value is unchanged (a user's click always reaches the device).
    int outputs() const;
    void setOutputs(int value);
    // A step of the TY ramp: one command with the new value, none when the device holds it
    // already, and none while no device is connected (a replay drives the ramp too).
    void followRamp(int value);
    // An alarm takes the outputs: a running TY ramp stops following the sweep until the TY
    // recorder is started again, and the console and the log say so.
    void holdRamp();
    bool rampHeld() const { return m_rampHeld; }
    // An alarm's output command, sent and handed to the system at once; `who` names the alarms
    // in the console and the log. Returns the session clock's reading once it left.
    qint64 sendAlarmOutputs(int value, const QString& who);

    // The settings both programs share: the alarms, the triggers (those the settings could
    // not judge stay as they are), the channels (as read, refused keys left out) and where
    // samples are published. Publishing starts only with
    // startPublishing.
    void configure(const BenchSettings& settings);
    // Starts the publisher the settings name, if any: each sample of a device goes to the
    // broker or database besides the file (a replay is not published: its frames are no news),
    // and its news go to the console and the raw log. Throws std::runtime_error when it
    // cannot start; nothing is published then.
    void startPublishing();
    // No sample goes to the publisher any more, and what it holds is handed on while it can.
    void drainPublishing();
    // Ends publishing for good.
    void stopPublishing();
    // Once publishing started; else nullptr.
    publish::Publisher* publisher() const { return m_publisher.get(); }

    // The polling interval in ms; 0 stops the timer. Setting it leaves the track bar where it
    // stands: the XY speeds and the bit recorder's Start ask for intervals of their own.
    void setInterval(int ms);
    int interval() const;

    // The track bar's range: a position is a polling interval in ms.
    static constexpr int TrackBarMin = 0;
    static constexpr int TrackBarMax = 5000;
    // Moves the track bar to a position, kept within its range. Only a move sets the polling
    // interval: a position where the bar stands already leaves an interval set otherwise alone.
    // The bar stands at 20 at first, while the session polls at its own starting interval.
    void setTrackBarPosition(int position);
    int trackBarPosition() const { return m_trackBarPosition; }

    // A line of the program's own for the console and the raw log.
    void report(const QString& text);

signals:
    // After the recording file and the traces took the sample: for the live display.
    void sampleTaken(const device::DeviceSample& sample, const QByteArray& frame);
    void outputsChanged(int value);
    // The link's state changed; the one news of the link for the window, the recorder and the
    // publisher.
    void linkStateChanged(const wavelo::device::LinkState& state);
    // The track bar moved, and the polling interval with it.
    void trackBarPositionChanged(int position);

private:
    void takeSample(const device::DeviceSample& sample, const QByteArray& frame);
    void reportClockStep(const QString& recorder, qint64 stepMs, bool restarted);

    device::DeviceSession* m_session;
    device::ReconnectPolicy* m_reconnect;
    ConsoleLog* m_console;
    RecordingSession* m_recording;
    recording::Replayer* m_replayer;
    // What configure named, for startPublishing.
    std::unique_ptr<publish::PublishOptions> m_publishing;
    std::unique_ptr<publish::Publisher> m_publisher;
    // Where the samples go: the publisher until it drains.
    publish::Publisher* m_sampleTarget = nullptr;
    traces::TimeTrace* m_timeTrace;
    traces::XyTrace* m_xyTrace;
    traces::BitTrace* m_bitTrace;
    AlarmWatch* m_alarms;
    std::unique_ptr<ChannelModel> m_channels;
    device::DeviceSample m_newestSample;
    ChannelValues m_newestValues;
    std::unique_ptr<SweepTrigger> m_timeTrigger;
    std::unique_ptr<SweepTrigger> m_bitTrigger;
    bool m_rampHeld = false;
    int m_trackBarPosition = 20;
    // Who sends the output command being sent, for its console and log line: the user, the
    // ramp, an alarm; empty for the session's own.
    QString m_outputSource;
};

} // namespace wavelo::workbench
