#include "recording/recordingwriter.h"

#include <cerrno>
#include <cstring>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace wavelo::recording {

namespace {

QString writeErrorText(int error) {
    // A write that stops short (the disk filled up in its middle) gives no error of its own.
    if (error == 0 || error == ENOSPC)
        return QStringLiteral("Der Datenträger ist voll.");
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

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

bool RecordingWriter::writesTo(const QString& path) const {
    struct stat st {};
    return m_file && ::stat(QFile::encodeName(path).constData(), &st) == 0 &&
           st.st_dev == m_device && st.st_ino == m_inode;
}

void RecordingWriter::open(const QString& path, const QString& decimalPoint) {
    close();
    auto file = std::make_unique<QFile>(path);
    // Unbuffered: the rows are collected here already, and a write must fail where we see it.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        throw std::runtime_error(QStringLiteral("Die Aufzeichnungsdatei \"%1\" kann nicht "
                                                "angelegt werden. %2")
                                     .arg(QDir::toNativeSeparators(path), file->errorString())
                                     .toStdString());
    }
    struct stat st {};
    if (::fstat(file->handle(), &st) == 0) {
        m_device = st.st_dev;
        m_inode = st.st_ino;
    }
    m_nativePath = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    m_size = 0;
    m_file = std::move(file);
    m_rows = RecordingRowWriter(decimalPoint.toUtf8());
    m_pending.clear();
    m_pending.reserve(FlushBytes + 256);
    m_pending.append(recordingBom.data(), recordingBom.size());
    m_pending.append(recordingHeader());
    m_pending.append("\r\n", 2);
    m_pendingRows = 0;
    m_rowsWritten = 0;
    m_rowsLost = 0;
    ++m_filesOpened;
    // The header goes out at once, so a file that cannot be written is told now.
    if (!flush())
        return;
    m_timer->start();
}

void RecordingWriter::close() {
    if (!m_file)
        return;
    flush();
    if (!m_file)
        return;
    m_timer->stop();
    const QString path = m_file->fileName();
    m_file.reset();
    emit closed(path);
}

void RecordingWriter::append(const device::DeviceSample& sample) {
    if (!m_file)
        return;
    m_rows.append(m_pending, sample);
    ++m_pendingRows;
    if (m_pending.size() >= FlushBytes)
        flush();
}

bool RecordingWriter::writePending(qsizetype& written, int& error) {
    const int fd = m_file->handle();
    written = 0;
    while (written < m_pending.size()) {
        const ssize_t n =
            ::write(fd, m_pending.constData() + written, size_t(m_pending.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : 0;
            return false;
        }
        written += n;
    }
    return true;
}

void RecordingWriter::keepWholeRows(qsizetype written) {
    // A new file's collected bytes start with the mark and the header, which are no rows.
    const qsizetype rowsFrom =
        m_size == 0 ? qsizetype(recordingBom.size()) + recordingHeader().size() + 2 : 0;
    qsizetype kept = 0;
    qsizetype rows = 0;
    if (written >= rowsFrom) {
        const QByteArrayView out(m_pending.constData() + rowsFrom, written - rowsFrom);
        kept = rowsFrom + out.lastIndexOf('\n') + 1;
        rows = QByteArrayView(m_pending.constData() + rowsFrom, kept - rowsFrom).count('\n');
    }
    if (::ftruncate(m_file->handle(), m_size + kept) == 0)
        ::lseek(m_file->handle(), m_size + kept, SEEK_SET);
    m_size += kept;
    m_rowsWritten += quint64(rows);
    m_rowsLost = quint64(m_pendingRows - rows);
}

bool RecordingWriter::flush() {
    if (!m_file)
        return false;
    if (m_pending.isEmpty())
        return true;
    int error = 0;
    qsizetype written = 0;
    if (!writePending(written, error)) {
        keepWholeRows(written);
        fail(writeErrorText(error));
        return false;
    }
    m_size += m_pending.size();
    m_rowsWritten += quint64(m_pendingRows);
    m_pending.clear();
    m_pendingRows = 0;
    // The rows went to the file that was opened, which a rename keeps; the path is left to
    // whoever put another file there.
    const QString gone = fileGone();
    if (!gone.isEmpty()) {
        fail(gone);
        return false;
    }
    return true;
}

QString RecordingWriter::fileGone() const {
    struct stat st {};
    if (::stat(m_nativePath.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return QStringLiteral("Die Datei wurde gelöscht oder umbenannt.");
        // The folder cannot be looked into any more; the open file still takes the rows.
        return QString();
    }
    if (st.st_dev != m_device || st.st_ino != m_inode)
        return QStringLiteral("An ihrer Stelle steht jetzt eine andere Datei.");
    return QString();
}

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

} // namespace wavelo::recording
