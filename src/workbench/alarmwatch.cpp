#include "workbench/alarmwatch.h"

#include "conditions/alarmtext.h"
#include "device/devicesession.h"
#include "recording/eventjournal.h"
#include "workbench/workbench.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <utility>

namespace wavelo::workbench {

using conditions::Actions;

namespace {

constexpr qint64 NsPerMs = 1'000'000;

QString isoUtc(qint64 utcMs) {
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC).toString(Qt::ISODateWithMs);
}

} // namespace

AlarmWatch::AlarmWatch(Workbench& bench)
    : QObject(&bench), m_bench(bench),
      m_utcNowMs([] { return QDateTime::currentMSecsSinceEpoch(); }) {
}

void AlarmWatch::setAlarms(QList<conditions::Alarm> alarms) {
    std::vector<std::optional<AlarmFiring>> last(size_t(alarms.size()));
    for (qsizetype i = 0; i < alarms.size(); ++i) {
        for (qsizetype j = 0; j < m_set.alarms().size(); ++j) {
            if (m_set.alarms()[j] == alarms[i] && m_last[size_t(j)]) {
                last[size_t(i)] = m_last[size_t(j)];
                last[size_t(i)]->index = int(i);
                break;
            }
        }
    }
    m_set = conditions::AlarmSet(std::move(alarms));
    m_last = std::move(last);
    const bool hadLatched = !m_latched.isEmpty();
    m_latched.clear();
    emit alarmsChanged();
    if (hadLatched)
        emit latchedChanged();
}

QStringList AlarmWatch::texts() const {
    QStringList texts;
    for (const conditions::Alarm& alarm : m_set.alarms())
        texts << conditions::alarmText(alarm);
    return texts;
}

QString AlarmWatch::displayName(int index) const {
    const QString& name = m_set.alarms()[index].name;
    return name.isEmpty() ? QStringLiteral("Alarm %1").arg(index + 1) : name;
}

const std::optional<AlarmFiring>& AlarmWatch::lastFiring(int index) const {
    return m_last[size_t(index)];
}

void AlarmWatch::acknowledge() {
    if (m_latched.isEmpty())
        return;
    m_latched.clear();
    emit latchedChanged();
}

Actions::Recording AlarmWatch::take(const device::DeviceSample& sample) {
    Actions::Recording recording = Actions::Recording::Keep;
    if (m_set.alarms().isEmpty())
        return recording;
    const std::vector<int>& fired = m_set.take(sample);
    if (!fired.empty())
        act(sample, fired, recording);
    return recording;
}

// The command first: the reaction time is what a device under test sees, and every other
// action (a journal line, the console) may take its time after it has left.
void AlarmWatch::act(const device::DeviceSample& sample, const std::vector<int>& hits,
                     Actions::Recording& recording) {
    device::DeviceSession& session = m_bench.session();
    const QList<conditions::Alarm>& alarms = m_set.alarms();
    const qint64 readNs = session.readNs();

    bool switches = false;
    QStringList switchers;
    bool holdsRamp = false;
    for (const int i : hits) {
        const Actions& a = alarms[i].actions;
        if (a.switchesOutputs()) {
            switches = true;
            switchers << QStringLiteral("„%1“").arg(displayName(i));
        }
        holdsRamp = holdsRamp || a.switchesOutputs() || a.stopRamp;
        if (a.recording != Actions::Recording::Keep)
            recording = a.recording; // the later alarm in the list decides
    }
    int sent = -1;
    qint64 sentNs = -1;
    QString unsent;
    if (switches) {
        const int outputs = m_set.outputsAfter(m_bench.outputs(), hits);
        if (session.replaying())
            unsent = QStringLiteral("Wiedergabe");
        else if (session.state() != device::DeviceSession::State::Connected)
            unsent = QStringLiteral("nicht verbunden");
        else {
            sentNs = m_bench.sendAlarmOutputs(outputs, QStringLiteral("Alarm ") +
                                                           switchers.join(QStringLiteral(", ")));
            sent = outputs;
            session.reactionMeasured(sentNs - readNs);
        }
    }
    // After the command, before the traces take the sample: the ramp would overwrite the
    // outputs with its next step.
    if (holdsRamp)
        m_bench.holdRamp();
    if (switchers.size() > 1)
        reportOverrides(hits);

    const qint64 nowUtc = m_utcNowMs();
    const qint64 nowNs = session.clockNs();
    const qint64 receivedUtc = session.replaying() ? nowUtc : nowUtc - (nowNs - readNs) / NsPerMs;
    bool latchedNews = false;
    for (const int i : hits) {
        const conditions::Alarm& alarm = alarms[i];
        AlarmFiring f;
        f.index = i;
        f.name = displayName(i);
        f.text = conditions::alarmText(alarm);
        f.stampMs = sample.TimeStampMs;
        f.receivedUtcMs = receivedUtc;
        f.actions = alarm.actions;
        if (alarm.actions.switchesOutputs()) {
            f.outputs = sent;
            f.unsent = unsent;
            if (sent >= 0) {
                f.reactionNs = sentNs - readNs;
                f.sentUtcMs = nowUtc - (nowNs - sentNs) / NsPerMs;
            }
        }
        m_last[size_t(i)] = f;
        if (alarm.latched && !m_latched.contains(i)) {
            m_latched << i;
            latchedNews = true;
        }
        m_untold.push_back(std::move(f));
    }
    m_latchedNews = m_latchedNews || latchedNews;
}

void AlarmWatch::tell() {
    // Cleared before anything is told: a listener that raises must not leave firings to be told
    // twice with the next sample.
    std::vector<AlarmFiring> firings;
    firings.swap(m_untold);
    const bool latchedNews = std::exchange(m_latchedNews, false);
    for (const AlarmFiring& f : firings) {
        QString line = QStringLiteral("Alarm „%1“ ausgelöst").arg(f.name);
        if (!f.unsent.isEmpty())
            line += QStringLiteral(" (%1: kein Befehl gesendet)").arg(f.unsent);
        m_bench.report(line);
        emit fired(f);
    }
    if (latchedNews)
        emit latchedChanged();
}

void AlarmWatch::reportOverrides(const std::vector<int>& hits) {
    const QList<conditions::Alarm>& alarms = m_set.alarms();
    for (int bit = 0; bit < 8; ++bit) {
        int by = -1;
        bool on = false;
        for (const int i : hits) {
            const Actions& a = alarms[i].actions;
            const bool sets = (a.setOutputs >> bit) & 1;
            if (!sets && !((a.clearOutputs >> bit) & 1))
                continue;
            if (by >= 0 && sets != on)
                m_bench.report(QStringLiteral("Ausgang %1: Alarm „%2“ hebt Alarm „%3“ auf (%4)")
                                   .arg(bit)
                                   .arg(displayName(i), displayName(by),
                                        sets ? QStringLiteral("ein") : QStringLiteral("aus")));
            by = i;
            on = sets;
        }
    }
}

QJsonObject alarmFields(const AlarmFiring& f) {
    QJsonObject fields{{QStringLiteral("name"), f.name},
                       {QStringLiteral("alarm"), f.text},
                       {QStringLiteral("stamp"), f.stampMs},
                       {QStringLiteral("received"), isoUtc(f.receivedUtcMs)}};
    if (f.outputs >= 0) {
        fields.insert(QStringLiteral("outputs"), f.outputs);
        fields.insert(QStringLiteral("sent"), isoUtc(f.sentUtcMs));
        fields.insert(QStringLiteral("reactionUs"), double(f.reactionNs / 100) / 10.0);
    }
    if (!f.unsent.isEmpty())
        fields.insert(QStringLiteral("unsent"), f.unsent);
    return fields;
}

void journalFiring(recording::EventJournal& journal, const AlarmFiring& f) {
    journal.write(QStringLiteral("alarm"), alarmFields(f));
    if (f.actions.mark)
        journal.write(QStringLiteral("mark"),
                      {{QStringLiteral("name"), f.name}, {QStringLiteral("stamp"), f.stampMs}});
}

} // namespace wavelo::workbench
