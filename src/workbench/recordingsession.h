#pragma once

#include "device/frame.h"
#include "recording/indexbuilder.h"
#include "recording/recordingwriter.h"
#include "recording/rotatingrecording.h"
#include "workbench/channels.h"

#include <memory>
#include <QObject>
#include <QString>

namespace wavelo::recording {
class EventJournal;
}

namespace wavelo::workbench {
struct AlarmFiring;

// The one owner of a recording: the writer that takes the rows, the events journal beside
// them, who started it, and what an alarm's start and stop do to it. Which file takes the rows
// is chosen in one of two ways, fixed at the start: the one file the window's user chose (an
// alarm's stop ends it, an alarm's start opens a file of its time in the same folder), or the
// files a RotatingRecording cuts for wavelo-record (an alarm's stop holds the rows, its start
// lets them go; a low disk holds them too).
class RecordingSession : public QObject {
    Q_OBJECT
public:
    // Why the rotating files' rows are held; each holds until it is released.
    enum class Hold { Alarm = 1, DiskLow = 2 };

    explicit RecordingSession(QObject* parent = nullptr);
    // A recording still open is closed and its journal told "end"; nobody else is told.
    ~RecordingSession() override;

    // Rows go to `path` (an existing file is replaced), decimals with the locale's separator,
    // the events to NAME-events.jsonl beside it. Throws std::runtime_error with the user's
    // message when the file cannot be made; a journal that cannot be opened is told by failed
    // and the rows go on without it.
    void start(const QString& path, const QString& by = QStringLiteral("user"));
    // The rows go to the rotating files (whose writer is writer()), the events and the alarms'
    // lines to `journal`, until stop; neither is owned.
    void start(recording::RotatingRecording& files, recording::EventJournal& journal);
    // Closes the file; `by` ("user", "alarm", "end"; the rotating files' reason) goes to the
    // journal.
    void stop(const QString& by);
    bool isRunning() const { return m_running; }
    // The file being written, or empty (also while the rotating files wait for a row).
    QString path() const { return m_writer.path(); }
    // "user" or "alarm" for a chosen file; empty for the rotating files and when stopped.
    const QString& startedBy() const { return m_startedBy; }
    quint64 rowsWritten() const { return m_writer.rowsWritten(); }
    // Whether `path` names the file being written, by any spelling or link.
    bool writesTo(const QString& path) const { return m_writer.writesTo(path); }
    recording::RecordingWriter& writer() { return m_writer; }

    // The bench's calls for each sample: an alarm's start before the row, so the file begins
    // with its sample; the row; an alarm's stop after it.
    void startByAlarm();
    void append(const device::DeviceSample& sample) {
        if (m_rotation)
            m_rotation->beforeRow();
        if (m_writer.isOpen()) {
            if (m_writer.filesOpened() != m_indexedFile)
                startIndex();
            m_index.add(m_writer.bytes(), sample.TimeStampMs, sample.CountA, sample.CountB,
                        sample.Inputs);
        }
        m_writer.append(sample);
    }
    void stopByAlarm();
    // The channels in force go into the journal ("channels") at each start and, while
    // recording, whenever they change.
    void setChannels(const ChannelSettings& channels);
    // An alarm's firing goes into the journal of the recording, while there is one.
    void journalFiring(const AlarmFiring& firing);

    // The rotating files only, while they take the rows: the first reason holds the rows (the file
    // is closed, rows are skipped and counted); releasing the last returns the rows skipped
    // meanwhile, 0 while another reason still holds them.
    void hold(Hold why);
    quint64 release(Hold why);

signals:
    void runningChanged(bool running);
    // Why the chosen file stopped (a write failed) or why its journal could not be opened: the
    // user's message, for a box once the read that caused it is over.
    void failed(const QString& message);

private:
    void openJournal(const QString& by);
    void closeJournal(const QString& by);
    void onWriteFailed(const QString& message);
    void startIndex();
    // Writes the index of the file just closed; a ".part" file's under its finished name.
    void finishIndex(const QString& path);
    void setRunning(bool running);
    void journalChannels();
    void journalChannelsAtStart();

    recording::RecordingWriter m_writer;
    // The index of the file being written, and which of the writer's files it is of.
    recording::IndexBuilder m_index;
    quint64 m_indexedFile = 0;
    recording::RotatingRecording* m_rotation = nullptr;
    // The journal being written: the chosen file's own, or the recorder's; nullptr: none.
    recording::EventJournal* m_journal = nullptr;
    std::unique_ptr<recording::EventJournal> m_ownJournal;
    QString m_startedBy;
    // Where the last chosen file went: an alarm's file goes there too.
    QString m_lastFolder;
    // Once wavelo-record's files took the rows, an alarm never opens a file of its own.
    bool m_rotates = false;
    int m_holds = 0;
    ChannelSettings m_channels;
    bool m_running = false;
};

} // namespace wavelo::workbench
