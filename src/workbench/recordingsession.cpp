#include "workbench/recordingsession.h"

#include "recording/eventjournal.h"
#include "recording/recordingfiles.h"
#include "workbench/alarmwatch.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <stdexcept>

namespace wavelo::workbench {

namespace {

// "messung.csv" keeps its events in "messung-events.jsonl" beside it, as wavelo-record's do.
QString journalPathFor(const QString& recordingPath) {
    const QFileInfo info(recordingPath);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-events.jsonl"));
}

const QString AlarmSource = QStringLiteral("alarm");

} // namespace

RecordingSession::RecordingSession(QObject* parent) : QObject(parent) {
    connect(&m_writer, &recording::RecordingWriter::failed, this, &RecordingSession::onWriteFailed);
    connect(&m_writer, &recording::RecordingWriter::closed, this, &RecordingSession::finishIndex);
}

// The writer outlives this object's own part and must not call it while it writes its last
// rows.
RecordingSession::~RecordingSession() {
    disconnect(&m_writer, &recording::RecordingWriter::failed, this, nullptr);
    if (!m_rotation) {
        m_writer.close();
        closeJournal(QStringLiteral("end"));
    }
    disconnect(&m_writer, nullptr, this, nullptr);
}

void RecordingSession::start(const QString& path, const QString& by) {
    m_writer.open(path, QLocale().decimalPoint());
    if (!m_writer.isOpen())
        return; // the header could not be written: failed has said so
    m_startedBy = by;
    m_lastFolder = QFileInfo(m_writer.path()).absolutePath();
    openJournal(by);
    setRunning(true);
}

void RecordingSession::start(recording::RotatingRecording& files,
                             recording::EventJournal& journal) {
    m_rotates = true;
    m_rotation = &files;
    m_journal = &journal;
    m_holds = 0;
    m_startedBy.clear();
    journalChannelsAtStart();
    setRunning(true);
}

void RecordingSession::stop(const QString& by) {
    if (m_rotation) {
        m_rotation->closeFile(by);
        m_rotation = nullptr;
        m_journal = nullptr;
        setRunning(false);
        return;
    }
    // A close whose last write fails has told "error" already; then nothing is left to tell.
    m_writer.close();
    closeJournal(by);
    setRunning(false);
}

// An alarm starts a file without asking: a dialog in the middle of a measurement would hold up
// what the alarm is there to catch. It goes where the last recording went, else the current
// folder, under a name of its time.
void RecordingSession::startByAlarm() {
    if (m_rotates) {
        if (!m_running || !(m_holds & int(Hold::Alarm)))
            return;
        const quint64 skipped = release(Hold::Alarm);
        m_journal->write(QStringLiteral("recording-started"),
                         {{QStringLiteral("by"), AlarmSource},
                          {QStringLiteral("skippedRows"), qint64(skipped)}});
        return;
    }
    if (m_running)
        return;
    const QString folder = m_lastFolder.isEmpty() ? QDir::currentPath() : m_lastFolder;
    try {
        // A name of the second it starts in; a second file in that second takes the next number
        // instead of emptying the first.
        const QString name = recording::timedFileName(QStringLiteral("wavelo"));
        start(recording::freeRecordingPath(folder, QFileInfo(name).completeBaseName()),
              AlarmSource);
    } catch (const std::runtime_error& e) {
        // The sample that fired goes on to the traces and the display.
        emit failed(QString::fromUtf8(e.what()));
    }
}

// An alarm's stop ends the chosen file; the rotating files' rows it holds as a low disk does.
void RecordingSession::stopByAlarm() {
    if (!m_running)
        return;
    if (m_rotates) {
        if (m_holds & int(Hold::Alarm))
            return;
        m_journal->write(QStringLiteral("recording-stopped"),
                         {{QStringLiteral("by"), AlarmSource}});
        hold(Hold::Alarm);
        return;
    }
    stop(AlarmSource);
}

void RecordingSession::setChannels(const ChannelSettings& channels) {
    if (channels == m_channels)
        return;
    m_channels = channels;
    if (m_running)
        journalChannels();
}

// A journal without "channels" is one of plain A and B in volts, as before there were any.
void RecordingSession::journalChannelsAtStart() {
    if (m_channels != ChannelSettings{})
        journalChannels();
}

// Each channel with what makes its quantity, so a file can be read in its quantities later
// whatever is in force by then.
void RecordingSession::journalChannels() {
    if (!m_journal)
        return;
    QJsonObject fields;
    for (std::size_t i = 0; i < m_channels.analog.size(); ++i) {
        const AnalogChannel& a = m_channels.analog[i];
        fields.insert(i == 0 ? QStringLiteral("A") : QStringLiteral("B"),
                      QJsonObject{{QStringLiteral("name"), a.name},
                                  {QStringLiteral("unit"), a.unit},
                                  {QStringLiteral("calibration"), a.calibration.text()}});
    }
    QJsonArray derived;
    for (const DerivedChannel& d : m_channels.derived)
        derived.append(QJsonObject{{QStringLiteral("name"), d.name},
                                   {QStringLiteral("unit"), d.unit},
                                   {QStringLiteral("expression"), d.expression}});
    fields.insert(QStringLiteral("derived"), derived);
    m_journal->write(QStringLiteral("channels"), fields);
}

void RecordingSession::journalFiring(const AlarmFiring& firing) {
    if (m_journal)
        workbench::journalFiring(*m_journal, firing);
}

void RecordingSession::hold(Hold why) {
    if (!m_rotation)
        return;
    m_holds |= int(why);
    if (!m_rotation->held())
        m_rotation->hold(why == Hold::Alarm ? AlarmSource : QStringLiteral("disk-low"));
}

quint64 RecordingSession::release(Hold why) {
    m_holds &= ~int(why);
    return m_holds != 0 || !m_rotation ? 0 : m_rotation->release();
}

void RecordingSession::openJournal(const QString& by) {
    auto journal = std::make_unique<recording::EventJournal>(
        [] { return QDateTime::currentMSecsSinceEpoch(); });
    try {
        journal->open(journalPathFor(m_writer.path()));
    } catch (const std::runtime_error& e) {
        // The rows matter more than their notes: the recording goes on without a journal.
        emit failed(QString::fromUtf8(e.what()));
        return;
    }
    m_ownJournal = std::move(journal);
    m_journal = m_ownJournal.get();
    m_journal->write(QStringLiteral("recording-started"),
                     {{QStringLiteral("file"), QFileInfo(m_writer.path()).absoluteFilePath()},
                      {QStringLiteral("by"), by}});
    journalChannelsAtStart();
}

void RecordingSession::closeJournal(const QString& by) {
    if (!m_ownJournal)
        return;
    m_ownJournal->write(
        QStringLiteral("recording-stopped"),
        {{QStringLiteral("rows"), qint64(m_writer.rowsWritten())}, {QStringLiteral("by"), by}});
    m_journal = nullptr;
    m_ownJournal.reset();
}

// The rotating files mend a failed write themselves; the chosen file ends with it.
void RecordingSession::onWriteFailed(const QString& message) {
    if (m_rotation)
        return;
    closeJournal(QStringLiteral("error"));
    setRunning(false);
    emit failed(message);
}

void RecordingSession::startIndex() {
    m_indexedFile = m_writer.filesOpened();
    m_index.reset(m_writer.bytes());
}

// The index is derived: where it cannot be made the file is still whole, and whoever opens it
// builds its index then.
void RecordingSession::finishIndex(const QString& path) {
    const bool ours = m_indexedFile == m_writer.filesOpened();
    m_indexedFile = 0;
    if (!ours) {
        m_index.reset(0);
        return; // a file of its header only
    }
    const qint64 size = m_writer.bytes();
    recording::RecordingIndex index = m_index.finish(size);
    const auto file = recording::describeFile(path, index.lastBlockOffset(), size);
    if (!file || file->size != size)
        return;
    index.file = *file;
    const QString finished = path.endsWith(QStringLiteral(".part")) ? path.chopped(5) : path;
    recording::writeIndex(finished, index);
}

void RecordingSession::setRunning(bool running) {
    if (running == m_running)
        return;
    m_running = running;
    if (!running)
        m_startedBy.clear();
    emit runningChanged(running);
}

} // namespace wavelo::workbench
