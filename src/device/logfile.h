#pragma once

#include <QByteArray>
#include <QString>

namespace wavelo::device {

// The raw log beside the program: every write opens the file, appends the bytes unchanged and
// closes it again, so other programs can read it while we run and nothing is held open.
class LogFile {
public:
    explicit LogFile(QString path) : m_path(std::move(path)) {}

    const QString& path() const { return m_path; }

    // Appends the bytes; throws std::runtime_error naming the file and the reason when the file
    // can be neither opened nor created, or when not all bytes reach it.
    void write(const QByteArray& bytes) const;
    // Deletes the file if it exists; says nothing, also when that fails.
    void erase() const;

private:
    QString m_path;
};

} // namespace wavelo::device
