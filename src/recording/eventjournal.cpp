#include "recording/eventjournal.h"

#include "recording/recordingfiles.h"
#include "recording/recordingformat.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QFile>
#include <QJsonDocument>
#include <stdexcept>
#include <unistd.h>

namespace wavelo::recording {

EventJournal::EventJournal(Clock utcNowMs) : m_clock(std::move(utcNowMs)) {
}

EventJournal::~EventJournal() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void EventJournal::open(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error(QStringLiteral("Das Ereignisprotokoll \"%1\" kann nicht "
                                                "geöffnet werden: %2")
                                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)))
                                     .toStdString());
    // The old file is closed only once the new one is open, so a failed open leaves the journal on
    // its previous file.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    m_path = path;
}

bool EventJournal::isAtPath() const {
    return m_fd < 0 || pathNamesOpenFile(m_path, m_fd);
}

void EventJournal::write(const QString& event, QJsonObject fields) {
    // insert replaces an existing key, so "event" and "time" in the caller's fields are
    // overwritten.
    fields.insert(QStringLiteral("event"), event);
    fields.insert(QStringLiteral("time"), QString::fromLatin1(isoUtcText(m_clock())));
    QByteArray line = QJsonDocument(fields).toJson(QJsonDocument::Compact);
    line.append('\n');
    if (m_fd >= 0) {
        // One write per line with O_APPEND: a line is whole or missing, never half.
        const ssize_t n = ::write(m_fd, line.constData(), size_t(line.size()));
        if (n != line.size()) {
            // A line cut short by a full disk is taken back: the file holds whole lines.
            const off_t end = n > 0 ? ::lseek(m_fd, 0, SEEK_END) : -1;
            // If 20 bytes of an 80-byte line reached a file now 500 bytes long, it is cut back to
            // 480.
            if (end >= n) {
                [[maybe_unused]] const int cut = ::ftruncate(m_fd, end - n);
            }
            ++m_lost;
        }
    }
    if (m_echo) {
        std::fwrite(line.constData(), 1, size_t(line.size()), m_echo);
        std::fflush(m_echo);
    }
    if (m_listener)
        m_listener(line);
}

} // namespace wavelo::recording
