#pragma once

#include "conditions/condition.h"
#include "device/frame.h"

#include <functional>
#include <optional>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <vector>

namespace wavelo::recording {
class EventJournal;
}

namespace wavelo::workbench {
class Workbench;

// What one alarm did on one sample.
struct AlarmFiring {
    int index = -1;
    // The alarm's name, or "Alarm N" by its place.
    QString name;
    QString text;
    // The sample that met the condition: the device's stamp and when its read came (UTC).
    qint64 stampMs = 0;
    qint64 receivedUtcMs = 0;
    // The output command the firing sent (-1: none), when it had left (UTC) and how long after
    // the read that was.
    int outputs = -1;
    qint64 sentUtcMs = 0;
    qint64 reactionNs = -1;
    // Why an output command was not sent (not connected, a replay); empty otherwise.
    QString unsent;
    conditions::Actions actions;
};

// The bench's alarms: each sample is put to every condition in list order, and the firing alarms'
// actions are done at once, the output command before anything else, so it leaves in the same
// turn of the event loop as the sample came (before the next poll). Firings are kept (the last
// of each alarm, while the program runs) and told; latched ones wait for an acknowledgement.
class AlarmWatch : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;
    explicit AlarmWatch(Workbench& bench);

    // Replaces the alarms; the last firing of an alarm whose text stays is kept.
    void setAlarms(QList<conditions::Alarm> alarms);
    const QList<conditions::Alarm>& alarms() const { return m_set.alarms(); }
    QStringList texts() const;
    QString displayName(int index) const;
    const std::optional<AlarmFiring>& lastFiring(int index) const;

    // Latched alarms that fired and wait to be acknowledged, in the order they first fired.
    const QList<int>& latched() const { return m_latched; }
    void acknowledge();

    // Conditions start afresh with the next sample (a new connection, a replay).
    void reset() { m_set.reset(); }
    // UTC milliseconds for the firing's times; tests set their own.
    void setUtcClock(Clock clock) { m_utcNowMs = std::move(clock); }

    // The bench's call for each sample, before the file takes it: sends the output command and
    // returns what becomes of the recording (Start before the row, Stop after it). The firings
    // are told by tell(), which the bench calls after a Start, so that a recording an alarm
    // starts has that alarm's firing in its journal, and before a Stop, so that the one it ends
    // has it.
    conditions::Actions::Recording take(const device::DeviceSample& sample);
    void tell();

signals:
    void fired(const workbench::AlarmFiring& firing);
    void alarmsChanged();
    void latchedChanged();

private:
    void act(const device::DeviceSample& sample, const std::vector<int>& hits,
             conditions::Actions::Recording& recording);
    // Of two alarms that switch one output both ways on a sample, the later wins: said once.
    void reportOverrides(const std::vector<int>& hits);

    Workbench& m_bench;
    conditions::AlarmSet m_set;
    std::vector<std::optional<AlarmFiring>> m_last;
    QList<int> m_latched;
    Clock m_utcNowMs;
    // Firings of the sample being taken, told by tell().
    std::vector<AlarmFiring> m_untold;
    bool m_latchedNews = false;
};

// The firing as the events journal's "alarm" line holds it, and its "mark" line when the alarm
// marks: both in NAME-events.jsonl beside the recording, never in the recording's rows.
QJsonObject alarmFields(const AlarmFiring& firing);
void journalFiring(recording::EventJournal& journal, const AlarmFiring& firing);

} // namespace wavelo::workbench
