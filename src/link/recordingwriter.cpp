/*
 * Turns device samples into text rows and collects them in a byte buffer, which goes to the file
 * once it holds FlushBytes, on a timer tick or at close. An open file is the state the calls test:
 * without one, append and flush do nothing. A write that fails ends the recording through fail,
 * which drops both the file and the rows still held.
 */
#include "link/recordingwriter.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <stdexcept>

RecordingWriter::RecordingWriter(QObject* parent) : QObject(parent), m_timer(new QTimer(this)) {
    m_timer->setInterval(FlushIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] { flush(); });
}

RecordingWriter::~RecordingWriter() {
    close();
}

QString RecordingWriter::path() const {
    return m_file ? m_file->fileName() : QString();
}

void RecordingWriter::open(const QString& path, const QString& decimalPoint) {
    close();
    // Kept local until it is open: if this throws, the previous recording is already closed and
    // m_file stays null.
    auto file = std::make_unique<QFile>(path);
    // Unbuffered: the rows are collected here already, and a write must fail where we see it.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        throw std::runtime_error(QStringLiteral("Die Aufzeichnungsdatei \"%1\" kann nicht "
                                                "angelegt werden. %2")
                                     .arg(QDir::toNativeSeparators(path), file->errorString())
                                     .toStdString());
    }
    m_file = std::move(file);
    m_rows = RecordingRowWriter(decimalPoint.toUtf8());
    m_pending.clear();
    m_pending.reserve(FlushBytes + 256);
    m_pending.append(RecordingBom.data(), RecordingBom.size());
    m_pending.append(RecordingHeader());
    m_pending.append("\r\n", 2);
    m_pendingRows = 0;
    m_rowsWritten = 0;
    // The header goes out at once, so a file that cannot be written is told now.
    if (!flush())
        return;
    m_timer->start();
}

void RecordingWriter::close() {
    if (!m_file)
        return;
    // If this fails, fail has already dropped the file, and the two steps below find nothing left
    // to do.
    flush();
    m_timer->stop();
    m_file.reset();
}

void RecordingWriter::append(const DeviceSample& sample) {
    if (!m_file)
        return;
    m_rows.append(m_pending, sample);
    ++m_pendingRows;
    if (m_pending.size() >= FlushBytes)
        flush();
}

bool RecordingWriter::flush() {
    if (!m_file)
        return false;
    if (m_pending.isEmpty())
        return true;
    // End of the last complete batch. If 40 rows are pending and the disk takes only 25, the file
    // is cut back to here and none of the 40 is counted.
    const qint64 before = m_file->pos();
    const qint64 written = m_file->write(m_pending);
    if (written != m_pending.size()) {
        // Take back a row cut off in the middle, so the file ends with whole rows.
        m_file->resize(before);
        fail(m_file->errorString());
        return false;
    }
    m_rowsWritten += quint64(m_pendingRows);
    m_pending.clear();
    m_pendingRows = 0;
    return true;
}

// The message needs the file name, so it is built before the file goes. The signal comes last,
// when a handler already finds the writer closed.
void RecordingWriter::fail(const QString& reason) {
    const QString message =
        QStringLiteral("In die Aufzeichnungsdatei \"%1\" kann nicht geschrieben werden. %2")
            .arg(QDir::toNativeSeparators(m_file->fileName()), reason);
    m_timer->stop();
    m_file.reset();
    m_pending.clear();
    m_pendingRows = 0;
    emit failed(message);
}
