#pragma once

#include <optional>
#include <QByteArray>
#include <QCommandLineOption>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QCommandLineParser;

namespace wavelo::generator {

// The recording a bench reads: the file or the folder of one recorder's rotated files --file
// names, or one file generated into a temporary folder under --dir (--duration, --interval)
// that goes when the bench ends.
class BenchRecording {
public:
    // `stem` names the temporary folder; `defaultDuration` is --duration's default.
    BenchRecording(QString stem, const QString& defaultDuration);
    void addOptions(QCommandLineParser& parser) const;
    // After the parser's process: generates when no file was named. 0, or the exit status with
    // the reason on standard error.
    int take(const QCommandLineParser& parser);
    QString path() const { return m_path; }

private:
    QString m_stem;
    QCommandLineOption m_duration;
    QCommandLineOption m_interval;
    QCommandLineOption m_parent;
    QCommandLineOption m_file;
    std::optional<QTemporaryDir> m_folder;
    QString m_path;
};

// The recording files at `path`: the file itself, or a folder's recording files (NAME-*.csv,
// not the index files or the journal) in the order of their names, which is their stamps'.
QStringList recordingFiles(const QString& path);
// Their bytes together.
qint64 recordingBytes(const QStringList& files);

// How long `wc -l` takes on the files, all in one run: the figure each bench prints beside its
// own.
double wcSeconds(const QStringList& files);

// A line of /proc/self/status in MB ("VmHWM" the peak, "VmRSS" now); -1 where it cannot be read.
double statusMegabytes(const QByteArray& key);

} // namespace wavelo::generator
