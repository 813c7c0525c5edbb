#include "recording/rotatingrecording.h"

#include "recording/eventjournal.h"
#include "recording/recordingwriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace wavelo::recording {

namespace {

QString fileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

} // namespace

RotatingRecording::RotatingRecording(RecordingWriter& writer, EventJournal& journal, Setup setup,
                                     Clock utcNowMs, QObject* parent)
    : QObject(parent), m_writer(writer), m_journal(journal), m_setup(std::move(setup)),
      m_clock(std::move(utcNowMs)) {
    connect(&m_writer, &RecordingWriter::failed, this, &RotatingRecording::onWriteFailed);
}

RotatingRecording::~RotatingRecording() = default;

void RotatingRecording::beforeRow() {
    const qint64 now = m_clock();
    if (m_writer.isOpen()) {
        // The limit is tested before the row, so a file can end a little above it: with a limit of
        // 1000 bytes, a file at 990 takes one more row and is closed before the one after.
        const Rotation& r = m_setup.rotation;
        // The size counts whole rows: a file always takes at least its first one.
        if (r.kind == Rotation::Kind::Period && now >= m_boundaryMs)
            closeFile(QStringLiteral("period"));
        else if (r.kind == Rotation::Kind::Size && m_writer.bytes() >= r.bytes && m_rowsInFile > 0)
            closeFile(QStringLiteral("size"));
    }
    if (m_writer.isOpen()) {
        ++m_rowsInFile;
        return;
    }
    // After a failure at 50000 rows are skipped up to 59999, and the first row from 60000 on tries
    // a new file.
    if (m_held || (m_failedAtMs != 0 && now < m_failedAtMs + RetryMs)) {
        ++m_skipped;
        return;
    }
    openFile(now);
    if (m_writer.isOpen())
        ++m_rowsInFile;
    else
        ++m_skipped;
}

void RotatingRecording::tick() {
    retryRenames();
    if (m_writer.isOpen() && m_setup.rotation.kind == Rotation::Kind::Period &&
        m_clock() >= m_boundaryMs)
        closeFile(QStringLiteral("period"));
}

void RotatingRecording::openFile(qint64 nowMs) {
    const QString path = freeRecordingPath(m_setup.dir, recordingFileStem(m_setup.name, nowMs)) +
                         QStringLiteral(".part");
    // Set before the open, because the writer can fail while it writes the header, and
    // onWriteFailed() then needs the path to finish the file.
    m_partPath = path;
    try {
        m_writer.open(path, m_setup.decimalPoint);
    } catch (const std::exception& e) {
        m_partPath.clear();
        // Told once per episode: a failure while one is pending only moves the next try.
        if (std::exchange(m_failedAtMs, nowMs) == 0) {
            m_journal.write(QStringLiteral("write-failed"),
                            {{QStringLiteral("message"), QString::fromUtf8(e.what())}});
        }
        return;
    }
    // A header that could not be written failed the writer already (onWriteFailed).
    if (!m_writer.isOpen())
        return;
    if (m_setup.rotation.kind == Rotation::Kind::Period)
        m_boundaryMs = nextPeriodBoundary(nowMs, m_setup.rotation.periodMs);
    m_rowsInFile = 0;
    if (m_failedAtMs != 0) {
        m_journal.write(QStringLiteral("write-resumed"),
                        {{QStringLiteral("skippedRows"), qint64(m_skipped)}});
        // Told in the journal, so cleared: release() would otherwise return the same rows again.
        m_skipped = 0;
        m_failedAtMs = 0;
    }
    // Chopping five characters takes ".part" off, so the journal shows the final name.
    m_journal.write(QStringLiteral("file-opened"),
                    {{QStringLiteral("file"), fileNameOf(path.chopped(5))}});
}

void RotatingRecording::closeFile(const QString& reason) {
    if (!m_writer.isOpen())
        return;
    m_writer.close();
    // A last write that failed has finished the file already.
    if (!m_partPath.isEmpty())
        finishPart(reason);
}

void RotatingRecording::onWriteFailed(const QString& message) {
    m_skipped += m_writer.rowsLost();
    if (std::exchange(m_failedAtMs, m_clock()) == 0) {
        m_journal.write(QStringLiteral("write-failed"), {{QStringLiteral("message"), message}});
    }
    if (!m_partPath.isEmpty())
        finishPart(QStringLiteral("write-failed"));
}

void RotatingRecording::finishPart(const QString& reason) {
    const QString part = std::exchange(m_partPath, QString());
    const QString finished = part.chopped(5);
    const QByteArray from = QFile::encodeName(part);
    if (QFileInfo(part).size() == 0) {
        // Not even the header reached the disk: there is nothing to keep.
        QFile::remove(part);
        return;
    }
    const Unrenamed closed{part, m_writer.rowsWritten(), reason};
    if (std::rename(from.constData(), QFile::encodeName(finished).constData()) != 0) {
        m_journal.write(
            QStringLiteral("rename-failed"),
            {{QStringLiteral("file"), fileNameOf(part)},
             {QStringLiteral("message"), QString::fromLocal8Bit(std::strerror(errno))}});
        m_unrenamed.append(closed);
        return;
    }
    tellFinished(closed);
}

void RotatingRecording::tellFinished(const Unrenamed& closed) {
    const QString finished = closed.partPath.chopped(5);
    m_journal.write(QStringLiteral("file-closed"), {{QStringLiteral("file"), fileNameOf(finished)},
                                                    {QStringLiteral("rows"), qint64(closed.rows)},
                                                    {QStringLiteral("reason"), closed.reason}});
    emit fileFinished(finished);
}

// Told once when it failed; a folder that is writable again gets its finished names.
void RotatingRecording::retryRenames() {
    for (qsizetype i = 0; i < m_unrenamed.size();) {
        const Unrenamed closed = m_unrenamed.at(i);
        const QString finished = closed.partPath.chopped(5);
        if (QFileInfo::exists(finished) ||
            std::rename(QFile::encodeName(closed.partPath).constData(),
                        QFile::encodeName(finished).constData()) != 0) {
            ++i;
            continue;
        }
        m_unrenamed.removeAt(i);
        tellFinished(closed);
    }
}

void RotatingRecording::hold(const QString& reason) {
    // Set before the close, so that whatever listens to fileFinished already sees held().
    m_held = true;
    closeFile(reason);
}

quint64 RotatingRecording::release() {
    // A pending failure is not cleared: beforeRow() still waits out RetryMs before it opens a
    // file. The count returned takes in rows skipped for that failure too.
    m_held = false;
    return std::exchange(m_skipped, 0);
}

} // namespace wavelo::recording
