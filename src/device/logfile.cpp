#include "device/logfile.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace wavelo::device {

void LogFile::write(const QByteArray& bytes) const {
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2")
                                     .arg(QDir::toNativeSeparators(m_path), file.errorString())
                                     .toStdString());
    }
    // The write only fills QFile's buffer; a full disk or a size limit shows at the flush.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        throw std::runtime_error(QStringLiteral("Cannot write to file \"%1\". %2")
                                     .arg(QDir::toNativeSeparators(m_path), file.errorString())
                                     .toStdString());
    }
}

void LogFile::erase() const {
    if (QFile::exists(m_path))
        QFile::remove(m_path);
}

} // namespace wavelo::device
