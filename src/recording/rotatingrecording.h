#pragma once

#include "recording/recordingfiles.h"

#include <functional>
#include <QObject>
#include <QString>

namespace wavelo::recording {

class EventJournal;
class RecordingWriter;

// Cuts a long recording into files for a recorder without a user: the bench's writer takes the
// rows, and before each row this decides which file it goes to. A file is written as
// "….csv.part" and renamed to "….csv" when it is closed, so whatever reads the folder sees only
// finished files under their own name. Files open at the first row after a change, so a long
// loss of the device leaves no files of headers only. Rows that no file can take (the disk is
// low, the last write failed) are counted and told when writing resumes.
class RotatingRecording : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;
    struct Setup {
        QString dir;
        QString name;
        Rotation rotation;
        QString decimalPoint;
    };
    RotatingRecording(RecordingWriter& writer, EventJournal& journal, Setup setup, Clock utcNowMs,
                      QObject* parent = nullptr);
    ~RotatingRecording() override;

    // The bench calls this before the writer takes a row.
    void beforeRow();
    // Closes the file at a period's end also when no row comes, and tries again the renames
    // that failed; called about once a second.
    void tick();
    // Closes the file (renamed); the next row starts a new one. `reason` goes to the journal.
    void closeFile(const QString& reason);
    // While held, rows are skipped and counted and the file is closed; the journal's lines
    // about why are the caller's. Letting go returns the rows skipped meanwhile.
    void hold(const QString& reason);
    quint64 release();
    bool held() const { return m_held; }

    // The file being written ("….csv.part"), or empty.
    const QString& partPath() const { return m_partPath; }
    quint64 skippedRows() const { return m_skipped; }

    // After a failed write a new file is tried no sooner than this.
    static constexpr qint64 RetryMs = 10000;

signals:
    // A finished file is in the folder under its own name.
    void fileFinished(const QString& path);

private:
    void openFile(qint64 nowMs);
    void onWriteFailed(const QString& message);
    // Renames the closed ".part" (or removes it when empty) and tells the journal.
    void finishPart(const QString& reason);
    // A closed file whose rename failed: tried again at each tick.
    struct Unrenamed {
        QString partPath;
        quint64 rows;
        QString reason;
    };
    void tellFinished(const Unrenamed& closed);
    void retryRenames();

    RecordingWriter& m_writer;
    EventJournal& m_journal;
    Setup m_setup;
    Clock m_clock;
    QString m_partPath;
    qint64 m_boundaryMs = 0;
    quint64 m_rowsInFile = 0;
    bool m_held = false;
    // When the last write or open failed; 0 while writing works.
    qint64 m_failedAtMs = 0;
    quint64 m_skipped = 0;
    QList<Unrenamed> m_unrenamed;
};

} // namespace wavelo::recording
