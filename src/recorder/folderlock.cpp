#include "recorder/folderlock.h"

#include "recording/recordingfiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QByteArray>
#include <QFile>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace wavelo::recorder {

FolderLock::~FolderLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void FolderLock::take(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error(QStringLiteral("Die Sperrdatei \"%1\" kann nicht angelegt werden: "
                                                "%2")
                                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)))
                                     .toStdString());
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        char pid[32] = {};
        const ssize_t n = ::pread(fd, pid, sizeof pid - 1, 0);
        ::close(fd);
        if (error == EWOULDBLOCK) {
            const QByteArray holder = QByteArray(pid, n > 0 ? int(n) : 0).trimmed();
            throw std::runtime_error(
                QStringLiteral("Hier zeichnet schon ein anderer Recorder unter diesem Namen auf "
                               "(Prozess %1, Sperre \"%2\").")
                    .arg(holder.isEmpty() ? QStringLiteral("?") : QString::fromLatin1(holder), path)
                    .toStdString());
        }
        throw std::runtime_error(QStringLiteral("Die Sperrdatei \"%1\" kann nicht gesperrt werden: "
                                                "%2")
                                     .arg(path, QString::fromLocal8Bit(std::strerror(error)))
                                     .toStdString());
    }
    const QByteArray text = QByteArray::number(qint64(::getpid())) + '\n';
    // The id only helps the message of a second recorder; the lock holds without it.
    [[maybe_unused]] const bool written =
        ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.constData(), size_t(text.size()), 0) > 0;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    m_path = path;
}

bool FolderLock::isAtPath() const {
    return m_fd < 0 || recording::pathNamesOpenFile(m_path, m_fd);
}

} // namespace wavelo::recorder
