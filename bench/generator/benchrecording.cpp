#include "benchrecording.h"

#include "recording/recordingfiles.h"
#include "recordinggenerator.h"

#include <cstdio>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace wavelo::generator {

BenchRecording::BenchRecording(QString stem, const QString& defaultDuration)
    : m_stem(std::move(stem)),
      m_duration(QStringLiteral("duration"), QString(), QStringLiteral("SPAN"), defaultDuration),
      m_interval(QStringLiteral("interval"), QString(), QStringLiteral("MS"), QStringLiteral("1")),
      m_parent(QStringLiteral("dir"), QString(), QStringLiteral("PARENT")),
      m_file(QStringLiteral("file"), QString(), QStringLiteral("CSV|FOLDER")) {
}

void BenchRecording::addOptions(QCommandLineParser& parser) const {
    parser.addOptions({m_duration, m_interval, m_parent, m_file});
}

int BenchRecording::take(const QCommandLineParser& parser) {
    m_path = parser.value(m_file);
    if (!m_path.isEmpty())
        return 0;
    const auto span = recording::parseRotation(parser.value(m_duration));
    if (!span || span->kind != recording::Rotation::Kind::Period) {
        std::fprintf(stderr, "--duration: 30s, 10min, 24h …\n");
        return 2;
    }
    const QString base = parser.isSet(m_parent) ? parser.value(m_parent) : QDir::tempPath();
    m_folder.emplace(base + u'/' + m_stem + QStringLiteral("-XXXXXX"));
    if (!m_folder->isValid()) {
        std::fprintf(stderr, "no temporary folder: %s\n",
                     m_folder->errorString().toUtf8().constData());
        return 1;
    }
    GeneratorSetup setup;
    setup.dir = m_folder->path();
    setup.startMs = QDateTime(QDate(2026, 12, 17), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    setup.durationMs = span->periodMs;
    setup.intervalMs = parser.value(m_interval).toLongLong();
    try {
        const GeneratedRecording made = generateRecording(setup);
        m_path = made.files.first().path;
        std::printf("generated %llu rows in %.1f s (%.2f M rows/s)\n",
                    static_cast<unsigned long long>(made.plan.rows), made.seconds,
                    double(made.plan.rows) / made.seconds / 1e6);
    } catch (const GeneratorError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

QStringList recordingFiles(const QString& path) {
    const QFileInfo info(path);
    if (!info.isDir())
        return {path};
    QStringList files;
    const QDir dir(path);
    for (const QString& name :
         dir.entryList({QStringLiteral("*.csv")}, QDir::Files | QDir::Readable, QDir::Name))
        files << dir.filePath(name);
    return files;
}

qint64 recordingBytes(const QStringList& files) {
    qint64 bytes = 0;
    for (const QString& file : files)
        bytes += QFileInfo(file).size();
    return bytes;
}

double wcSeconds(const QStringList& files) {
    QElapsedTimer clock;
    clock.start();
    QProcess wc;
    wc.start(QStringLiteral("wc"), QStringList{QStringLiteral("-l")} + files);
    wc.waitForFinished(-1);
    return double(clock.nsecsElapsed()) / 1e9;
}

double statusMegabytes(const QByteArray& key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

} // namespace wavelo::generator
