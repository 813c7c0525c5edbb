#pragma once

#include <optional>
#include <QByteArray>
#include <QCommandLineOption>
#include <QString>
#include <QTemporaryDir>

class QCommandLineParser;

namespace wavelo::generator {

// The recording a bench reads: the file --file names, or one generated into a temporary folder
// under --dir (--duration, --interval) that goes when the bench ends.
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

// How long `wc -l` takes on the file: the figure each bench prints beside its own.
double wcSeconds(const QString& path);

// A line of /proc/self/status in MB ("VmHWM" the peak, "VmRSS" now); -1 where it cannot be read.
double statusMegabytes(const QByteArray& key);

} // namespace wavelo::generator
