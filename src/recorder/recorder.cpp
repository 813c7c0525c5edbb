#include "recorder/recorder.h"

#include "conditions/alarmtext.h"
#include "device/devicesession.h"
#include "device/reconnectpolicy.h"
#include "publish/publisher.h"
#include "recording/recordingfiles.h"
#include "recording/recordingindex.h"
#include "recording/recordingwriter.h"
#include "recording/rotatingrecording.h"
#include "workbench/alarmwatch.h"
#include "workbench/benchsettings.h"
#include "workbench/consolelog.h"
#include "workbench/recordingsession.h"
#include "workbench/workbench.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTimer>
#include <stdexcept>
#include <sys/statvfs.h>
#include <unistd.h>

namespace wavelo::recorder {

namespace {

constexpr qint64 DayMs = 24 * 3600 * 1000LL;

QStringList alarmTexts(const QList<conditions::Alarm>& alarms, const QLocale& locale) {
    QStringList texts;
    for (const conditions::Alarm& alarm : alarms)
        texts << conditions::alarmText(alarm, locale);
    return texts;
}

std::runtime_error startError(const QString& text) {
    return std::runtime_error(text.toStdString());
}

} // namespace

Recorder::Environment Recorder::systemEnvironment() {
    Environment env;
    env.utcNowMs = [] {
        return QDateTime::currentMSecsSinceEpoch();
    };
    env.freeBytes = [](const QString& dir) -> std::optional<qint64> {
        struct statvfs st {};
        if (::statvfs(QFile::encodeName(dir).constData(), &st) != 0)
            return std::nullopt;
        return qint64(st.f_bavail) * qint64(st.f_frsize);
    };
    env.echo = stderr;
    return env;
}

Recorder::Recorder(workbench::Workbench& bench, workbench::BenchSettings settings,
                   Environment environment, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_env(std::move(environment)),
      m_journal(m_env.utcNowMs), m_bench(&bench), m_ticker(new QTimer(this)) {
    const workbench::RecordingSettings& files = m_settings.recording;
    m_files = new recording::RotatingRecording(
        m_bench->recording().writer(), m_journal,
        {files.folder, files.name, files.rotation, files.locale.decimalPoint()}, m_env.utcNowMs,
        this);
    m_journal.setEcho(m_env.echo);
    m_ticker->setInterval(TickMs);
    connect(m_ticker, &QTimer::timeout, this, &Recorder::tick);
}

// The bench outlives its shell: it must not keep writing to the files and journal that go with
// the recorder.
Recorder::~Recorder() {
    if (running())
        m_bench->recording().stop(QStringLiteral("stop"));
}

publish::Publisher* Recorder::publisher() const {
    return m_bench->publisher();
}

bool Recorder::running() const {
    return m_ticker->isActive();
}

QString Recorder::journalPath() const {
    return QDir(m_settings.recording.folder)
        .filePath(m_settings.recording.name + QStringLiteral("-events.jsonl"));
}

QString Recorder::lockPath() const {
    return QDir(m_settings.recording.folder)
        .filePath(m_settings.recording.name + QStringLiteral(".lock"));
}

void Recorder::checkFolder() const {
    const QFileInfo dir(m_settings.recording.folder);
    if (!dir.exists())
        throw startError(
            QStringLiteral("Den Ordner \"%1\" gibt es nicht.").arg(m_settings.recording.folder));
    if (!dir.isDir())
        throw startError(
            QStringLiteral("\"%1\" ist kein Ordner.").arg(m_settings.recording.folder));
    if (::access(QFile::encodeName(m_settings.recording.folder).constData(), W_OK | X_OK) != 0)
        throw startError(QStringLiteral("In den Ordner \"%1\" kann nicht geschrieben werden.")
                             .arg(m_settings.recording.folder));
}

void Recorder::start() {
    checkFolder();
    m_lock.take(lockPath());
    m_journal.open(journalPath());
    startPublishing();

    const workbench::BenchSettings& s = m_settings;
    const workbench::RecordingSettings& o = s.recording;
    journal(QStringLiteral("start"),
            {{QStringLiteral("version"), QStringLiteral(WAVELO_VERSION)},
             {QStringLiteral("pid"), qint64(::getpid())},
             {QStringLiteral("server"), s.connection.server},
             {QStringLiteral("port"), s.connection.port},
             {QStringLiteral("intervalMs"), s.pollingIntervalMs},
             {QStringLiteral("out"), QFileInfo(o.folder).absoluteFilePath()},
             {QStringLiteral("name"), o.name},
             {QStringLiteral("rotate"), recording::rotationText(o.rotation)},
             {QStringLiteral("keepDays"), o.keepDays},
             {QStringLiteral("minFreeBytes"), o.minFreeBytes},
             {QStringLiteral("locale"), o.locale.name()},
             {QStringLiteral("settings"), s.settingsFile},
             {QStringLiteral("alarms"),
              QJsonArray::fromStringList(alarmTexts(s.alarms.alarms, o.locale))}});
    if (publisher())
        journalPublishing();
    recoverLeftovers();
    deleteOldFiles();

    device::DeviceSession& session = m_bench->session();
    session.setPollCommand(QByteArrayLiteral("A1"));
    session.setPolling(true);
    // Nobody reads a console here; its lines would only cost time at 1 ms.
    m_bench->console().setEcho(false);
    m_bench->console().setServerData(false);
    m_bench->setInterval(s.pollingIntervalMs);
    m_bench->recording().start(*m_files, m_journal);
    m_gaps.setInterval(s.pollingIntervalMs);
    m_bench->alarms().setUtcClock(m_env.utcNowMs);
    connect(m_files, &recording::RotatingRecording::fileFinished, this,
            [this] { deleteOldFiles(); });
    wireJournal();
    m_bench->reconnect().setAutoReconnect(true);
    m_bench->reconnect().open(s.connection.server, s.connection.port);
    checkDisk();
    m_ticker->start();
}

// The journal's lines go to the broker too, from the start on; the publisher's own news go into
// the journal.
void Recorder::startPublishing() {
    // Options that name neither a broker nor a database publish nothing.
    if (m_settings.publishing && !m_settings.publishing->enabled())
        m_settings.publishing.reset();
    m_bench->configure(m_settings);
    try {
        m_bench->startPublishing();
    } catch (const std::runtime_error& e) {
        throw startError(QString::fromUtf8(e.what()));
    }
    publish::Publisher* publisher = m_bench->publisher();
    if (!publisher)
        return;
    connect(publisher, &publish::Publisher::event, this,
            [this](const QString& name, const QJsonObject& eventFields) {
                journal(name, eventFields);
            });
    m_journal.setListener([publisher](const QByteArray& line) { publisher->publishEvent(line); });
}

// Where the frames go, without the passwords, which are never written anywhere.
void Recorder::journalPublishing() {
    const publish::PublishOptions& p = *m_settings.publishing;
    QJsonObject fields{{QStringLiteral("bench"), p.bench},
                       {QStringLiteral("topicPrefix"), p.topicPrefix}};
    if (p.mqtt) {
        fields.insert(QStringLiteral("broker"), p.mqtt->address());
        fields.insert(QStringLiteral("qos"), p.mqtt->frameQos);
        fields.insert(QStringLiteral("tls"), p.mqtt->tls());
        if (!p.mqtt->user.isEmpty())
            fields.insert(QStringLiteral("mqttUser"), p.mqtt->user);
    }
    if (p.influx) {
        fields.insert(QStringLiteral("influx"), p.influx->url.toString(QUrl::RemoveUserInfo));
        fields.insert(QStringLiteral("influxDb"), p.influx->database);
        if (!p.influx->user.isEmpty())
            fields.insert(QStringLiteral("influxUser"), p.influx->user);
    }
    journal(QStringLiteral("publishing"), fields);
}

void Recorder::wireJournal() {
    device::DeviceSession* session = &m_bench->session();
    connect(m_bench, &workbench::Workbench::linkStateChanged, this, &Recorder::journalLink);
    connect(session, &device::DeviceSession::decodeFailed, this, &Recorder::onBadFrame);
    connect(session, &device::DeviceSession::frameCutShort, this, [this](const QByteArray& bytes) {
        onBadFrame(QStringLiteral("Frame abgeschnitten"), bytes);
    });
    connect(m_bench, &workbench::Workbench::sampleTaken, this,
            [this](const device::DeviceSample& sample) {
                m_frameAtMs = m_env.utcNowMs();
                if (std::exchange(m_framesMissing, false))
                    emit statusChanged(connectedText());
                if (!m_gaps.take(sample.TimeStampMs))
                    return;
                if (const auto report = m_gaps.due(m_env.utcNowMs()))
                    writeGap(*report);
            });
}

// The journal takes each connect, each end of a connection or attempt, and each try once; the
// status says whether the device is reached.
void Recorder::journalLink(const device::LinkState& link) {
    using Phase = device::LinkState::Phase;
    using End = device::LinkState::End;
    if (link.phase == Phase::Connected) {
        m_linkLive = true;
        m_connected = true;
        m_lastTry = 0;
        m_gaps.restart();
        m_frameAtMs = m_env.utcNowMs();
        m_framesMissing = false;
        const device::DeviceSession& session = m_bench->session();
        journal(QStringLiteral("connected"), {{QStringLiteral("address"), session.peerAddress()},
                                              {QStringLiteral("port"), session.peerPort()}});
        emit statusChanged(connectedText());
        return;
    }
    if (link.live()) {
        m_linkLive = true;
        return;
    }
    // Our own close is no loss; a refused port text started nothing.
    if (std::exchange(m_linkLive, false) &&
        (link.end == End::PeerClosed || link.end == End::Silent || link.end == End::Error)) {
        QJsonObject fields;
        if (link.end == End::Silent)
            fields.insert(QStringLiteral("seconds"), link.silentSeconds);
        else if (link.end == End::Error)
            fields.insert(QStringLiteral("message"), link.message);
        fields.insert(QStringLiteral("reason"),
                      link.end == End::PeerClosed ? QStringLiteral("closed")
                      : link.end == End::Silent   ? QStringLiteral("silent")
                                                  : QStringLiteral("error"));
        const bool wasConnected = std::exchange(m_connected, false);
        journal(wasConnected ? QStringLiteral("lost") : QStringLiteral("connect-failed"), fields);
        emit statusChanged(QStringLiteral("Keine Verbindung zu %1:%2")
                               .arg(m_settings.connection.server, m_settings.connection.port));
    }
    // Told again each second while it waits; the journal takes each try once.
    if (link.phase == Phase::Waiting && link.tryNumber != m_lastTry) {
        m_lastTry = link.tryNumber;
        journal(QStringLiteral("reconnect-try"), {{QStringLiteral("try"), link.tryNumber},
                                                  {QStringLiteral("inSeconds"), link.seconds}});
    }
}

QString Recorder::connectedText() const {
    return QStringLiteral("Verbunden mit %1:%2")
        .arg(m_settings.connection.server, m_settings.connection.port);
}

// A device that keeps the connection but stops answering is lost only after its silence limit
// (20 intervals at a slow poll); until then the status must not say all is well.
void Recorder::tellMissingFrames() {
    const qint64 silentMs = m_env.utcNowMs() - m_frameAtMs;
    if (!m_connected || silentMs < std::max<qint64>(TickMs, 3LL * m_settings.pollingIntervalMs))
        return;
    m_framesMissing = true;
    emit statusChanged(QStringLiteral("%1, aber seit %2 s keine Frames")
                           .arg(connectedText())
                           .arg(silentMs / 1000));
}

void Recorder::writeGap(const GapWatch::Report& r) {
    journal(QStringLiteral("gap"), {{QStringLiteral("gaps"), qint64(r.gaps)},
                                    {QStringLiteral("fromMs"), r.fromMs},
                                    {QStringLiteral("toMs"), r.toMs},
                                    {QStringLiteral("widestMs"), r.widestMs}});
}

void Recorder::onBadFrame(const QString& message, const QByteArray& frame) {
    ++m_badFrames;
    if (m_badFrames <= quint64(ToldBadFrames)) {
        journal(QStringLiteral("bad-frame"),
                {{QStringLiteral("count"), qint64(m_badFrames)},
                 {QStringLiteral("message"), message},
                 {QStringLiteral("bytes"), QString::fromLatin1(frame)}});
        m_badToldAtMs = m_env.utcNowMs();
        return;
    }
    ++m_badUntold;
    tellBadFrames();
}

void Recorder::tellBadFrames() {
    const qint64 now = m_env.utcNowMs();
    if (m_badUntold == 0 || now - m_badToldAtMs < GapWatch::LineGapMs)
        return;
    journal(QStringLiteral("bad-frames"), {{QStringLiteral("since"), qint64(m_badUntold)},
                                           {QStringLiteral("count"), qint64(m_badFrames)}});
    m_badUntold = 0;
    m_badToldAtMs = now;
}

void Recorder::recoverLeftovers() {
    const QDir dir(m_settings.recording.folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        if (!recording::isRecordingFileOf(m_settings.recording.name, name, true))
            continue;
        try {
            const recording::RecoveredPart done = recording::recoverPartFile(dir.filePath(name));
            if (done.finishedPath.isEmpty()) {
                journal(QStringLiteral("leftover-removed"),
                        {{QStringLiteral("file"), name}, {QStringLiteral("bytes"), done.bytesCut}});
                continue;
            }
            journal(QStringLiteral("recovered"),
                    {{QStringLiteral("from"), name},
                     {QStringLiteral("file"), QFileInfo(done.finishedPath).fileName()},
                     {QStringLiteral("bytesCut"), done.bytesCut}});
        } catch (const std::exception& e) {
            journal(QStringLiteral("recover-failed"),
                    {{QStringLiteral("file"), name},
                     {QStringLiteral("message"), QString::fromUtf8(e.what())}});
        }
    }
}

void Recorder::deleteOldFiles() {
    const qint64 now = m_env.utcNowMs();
    m_keptAtMs = now;
    if (m_settings.recording.keepDays <= 0)
        return;
    const qint64 limit = now - m_settings.recording.keepDays * DayMs;
    const QDir dir(m_settings.recording.folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& file : files) {
        if (!recording::isRecordingFileOf(m_settings.recording.name, file.fileName()) ||
            file.lastModified().toMSecsSinceEpoch() >= limit)
            continue;
        if (QFile::remove(file.filePath())) {
            journal(QStringLiteral("deleted"), {{QStringLiteral("file"), file.fileName()}});
            // The index is derived from the file and worth nothing without it; left behind,
            // months of them would fill the folder.
            QFile::remove(recording::indexPathBeside(file.filePath()));
            QFile::remove(recording::indexPathInCache(file.filePath()));
        } else {
            journal(QStringLiteral("delete-failed"), {{QStringLiteral("file"), file.fileName()}});
        }
    }
}

void Recorder::checkDisk() {
    if (m_settings.recording.minFreeBytes <= 0)
        return;
    const std::optional<qint64> free = m_env.freeBytes(m_settings.recording.folder);
    if (!free)
        return;
    if (!m_diskLow && *free < m_settings.recording.minFreeBytes) {
        m_diskLow = true;
        journal(QStringLiteral("disk-low"),
                {{QStringLiteral("freeBytes"), *free},
                 {QStringLiteral("minFreeBytes"), m_settings.recording.minFreeBytes}});
        m_bench->recording().hold(workbench::RecordingSession::Hold::DiskLow);
    } else if (m_diskLow && *free >= m_settings.recording.minFreeBytes + FreeMarginBytes) {
        m_diskLow = false;
        // An alarm that stopped the rows keeps them stopped.
        const quint64 skipped =
            m_bench->recording().release(workbench::RecordingSession::Hold::DiskLow);
        journal(QStringLiteral("disk-ok"), {{QStringLiteral("freeBytes"), *free},
                                            {QStringLiteral("skippedRows"), qint64(skipped)}});
    }
}

bool Recorder::keepFolderFiles() {
    const bool lockMoved = !m_lock.isAtPath();
    const bool journalMoved = !m_journal.isAtPath();
    // A folder removed and not made again yet is waited for; its rows are skipped meanwhile.
    if ((!lockMoved && !journalMoved) || !QFileInfo(m_settings.recording.folder).isDir())
        return true;
    QJsonArray renewed;
    try {
        // The lock first: while another recorder holds it, its journal is not ours to write.
        if (lockMoved) {
            m_lock.take(lockPath());
            renewed.append(QFileInfo(lockPath()).fileName());
        }
        if (journalMoved) {
            m_journal.open(journalPath());
            renewed.append(QFileInfo(journalPath()).fileName());
        }
    } catch (const std::runtime_error& e) {
        const QString message = QString::fromUtf8(e.what());
        journal(QStringLiteral("folder-changed"), {{QStringLiteral("message"), message}});
        stop(QStringLiteral("folder-changed"));
        emit failed(message);
        return false;
    }
    journal(QStringLiteral("folder-changed"), {{QStringLiteral("renewed"), renewed}});
    return true;
}

void Recorder::tick() {
    if (!running() || !keepFolderFiles())
        return;
    m_files->tick();
    checkDisk();
    if (const auto report = m_gaps.due(m_env.utcNowMs()))
        writeGap(*report);
    tellBadFrames();
    tellMissingFrames();
    if (m_env.utcNowMs() - m_keptAtMs >= KeepCheckMs)
        deleteOldFiles();
}

void Recorder::startNewFile() {
    if (running())
        m_files->closeFile(QStringLiteral("signal"));
}

void Recorder::stop(const QString& reason) {
    if (!running())
        return;
    m_ticker->stop();
    m_bench->recording().stop(QStringLiteral("stop"));
    m_bench->reconnect().closeQuietly();
    if (const auto report = m_gaps.due(m_env.utcNowMs() + GapWatch::LineGapMs))
        writeGap(*report);
    // What the sinks could not take in the end is told before the last line.
    m_bench->drainPublishing();
    journal(QStringLiteral("stop"),
            {{QStringLiteral("reason"), reason},
             {QStringLiteral("frames"), qint64(m_bench->session().framesProcessed())},
             {QStringLiteral("badFrames"), qint64(m_badFrames)},
             {QStringLiteral("gaps"), qint64(m_gaps.totalGaps())},
             {QStringLiteral("skippedRows"), qint64(m_files->skippedRows())}});
    if (publisher()) {
        m_bench->stopPublishing();
        m_journal.setListener({});
    }
}

} // namespace wavelo::recorder
