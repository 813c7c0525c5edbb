#pragma once

#include "device/frame.h"
#include "recording/recordingformat.h"

#include <memory>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <sys/types.h>

class QFile;
class QTimer;

namespace wavelo::recording {

// Appends every decoded frame to a recording file. Rows are collected in memory and written at
// least once a second (and when much has piled up, and at close), so a crash loses at most a
// second and a frame costs no system call. The first write that fails ends the recording: the
// rows written before stay, a row cut off by a full disk is taken back, and failed says why,
// once. So does a file that is no longer the one at its path (deleted, renamed or saved over
// by another program): the recording stops and never writes to that path again.
class RecordingWriter : public QObject {
    Q_OBJECT
public:
    explicit RecordingWriter(QObject* parent = nullptr);
    ~RecordingWriter() override;

    // Starts a new file (an existing one is replaced) with the mark and the header line;
    // `decimalPoint` is the locale's separator. Throws std::runtime_error with the user's
    // message when the file cannot be made.
    void open(const QString& path, const QString& decimalPoint);
    // Writes what is collected and closes the file; nothing happens when none is open.
    void close();
    bool isOpen() const { return m_file != nullptr; }
    // Counts the files opened, so that whoever follows the rows sees a new file begin.
    quint64 filesOpened() const { return m_filesOpened; }
    QString path() const;
    // Whether `path` names the open file, by any spelling or link (the same device and inode).
    bool writesTo(const QString& path) const;

    void append(const device::DeviceSample& sample);
    // Writes the collected rows now; false (after failed) when that did not work.
    bool flush();

    quint64 rowsWritten() const { return m_rowsWritten; }
    // Rows of the file that never reached it: those of the write that failed, past the last
    // whole row it got out.
    quint64 rowsLost() const { return m_rowsLost; }
    // The file's length once the collected rows are written.
    qint64 bytes() const { return m_size + m_pending.size(); }

    static constexpr int FlushIntervalMs = 1000;
    // Collected rows beyond this are written at once, whatever the timer says.
    static constexpr qsizetype FlushBytes = 1 << 20;

signals:
    void failed(const QString& message);
    // The file at `path` was closed with every row written (not after a failure).
    void closed(const QString& path);

private:
    // The bytes that got out, and the system's error of a write that failed (0 when it wrote
    // nothing without one).
    bool writePending(qsizetype& written, int& error);
    // After a failed write: the file ends with the last whole row that got out.
    void keepWholeRows(qsizetype written);
    // Why the open file is no longer the one at its path; empty while it is.
    QString fileGone() const;
    void fail(const QString& reason);

    std::unique_ptr<QFile> m_file;
    // The open file's identity and its absolute path, to see whether the path still names it.
    dev_t m_device = 0;
    ino_t m_inode = 0;
    QByteArray m_nativePath;
    // Bytes in the file: a write cut off by a full disk is taken back to here.
    qint64 m_size = 0;
    QTimer* m_timer;
    RecordingRowWriter m_rows{"."};
    QByteArray m_pending;
    qsizetype m_pendingRows = 0;
    quint64 m_rowsWritten = 0;
    quint64 m_rowsLost = 0;
    quint64 m_filesOpened = 0;
};

} // namespace wavelo::recording
