/*
 * Encodes a text and writes it through QSaveFile, which replaces the target only at commit.
 */
#include "recording/csvfile.h"

#include <QDir>
#include <QSaveFile>
#include <stdexcept>

namespace wavelo::recording {

void saveCsvFile(const QString& path, const QString& text) {
    QSaveFile file(path);
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += text.toUtf8();
    // The order matters: a failed open or a short write skips commit, so the target keeps its old
    // content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error(
            QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden. %2")
                .arg(QDir::toNativeSeparators(path), file.errorString())
                .toStdString());
    }
}

} // namespace wavelo::recording
