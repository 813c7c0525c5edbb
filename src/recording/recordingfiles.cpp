#include "recording/recordingfiles.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace wavelo::recording {

namespace {

struct Unit {
    QStringView text;
    qint64 factor;
};

constexpr qint64 DayMs = 24 * 3600 * 1000LL;

// Splits "100MB" into 100 and "MB"; nothing when the number is missing or too long.
std::optional<std::pair<qint64, QStringView>> numberAndUnit(QStringView text) {
    qsizetype digits = 0;
    // isDigit also accepts digits of other scripts; the limit of 128 leaves just 0 to 9.
    while (digits < text.size() && text[digits].isDigit() && text[digits].unicode() < 128)
        ++digits;
    // Fifteen digits stay far below the qint64 limit, so the conversion below cannot overflow.
    if (digits == 0 || digits > 15)
        return std::nullopt;
    return std::pair{text.left(digits).toLongLong(), text.mid(digits)};
}

QString failureText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

std::optional<qint64> parseByteSize(QStringView text) {
    // The empty unit makes a bare number count as bytes. Units are compared exactly, so "kb" is
    // refused. The TB and TiB products need LL, as they do not fit an int.
    static constexpr std::array<Unit, 10> units{{{u"", 1},
                                                 {u"B", 1},
                                                 {u"KB", 1000},
                                                 {u"MB", 1000 * 1000},
                                                 {u"GB", 1000 * 1000 * 1000},
                                                 {u"TB", 1000LL * 1000 * 1000 * 1000},
                                                 {u"KiB", 1024},
                                                 {u"MiB", 1024 * 1024},
                                                 {u"GiB", 1024 * 1024 * 1024},
                                                 {u"TiB", 1024LL * 1024 * 1024 * 1024}}};
    const auto parts = numberAndUnit(text.trimmed());
    if (!parts)
        return std::nullopt;
    for (const Unit& unit : units) {
        if (parts->second != unit.text)
            continue;
        // Dividing the limit instead of multiplying the number keeps the test itself from
        // overflowing: "1048576TiB" is exactly 2^60 and passes, "1048577TiB" does not.
        if (parts->first > (qint64(1) << 60) / unit.factor)
            return std::nullopt;
        return parts->first * unit.factor;
    }
    return std::nullopt;
}

std::optional<Rotation> parseRotation(QStringView text) {
    static constexpr std::array<Unit, 4> periods{
        {{u"s", 1000}, {u"min", 60 * 1000}, {u"h", 3600 * 1000}, {u"d", DayMs}}};
    const auto parts = numberAndUnit(text.trimmed());
    if (!parts || parts->first == 0)
        return std::nullopt;
    for (const Unit& unit : periods) {
        if (parts->second != unit.text)
            continue;
        if (parts->first > 366 * DayMs / unit.factor)
            return std::nullopt;
        return Rotation{Rotation::Kind::Period, parts->first * unit.factor, 0};
    }
    // A bare number could be meant as seconds as well as bytes.
    const std::optional<qint64> bytes =
        parts->second.isEmpty() ? std::nullopt : parseByteSize(text);
    if (!bytes)
        return std::nullopt;
    return Rotation{Rotation::Kind::Size, 0, *bytes};
}

QString rotationText(const Rotation& rotation) {
    switch (rotation.kind) {
    case Rotation::Kind::None:
        return QString();
    case Rotation::Kind::Period:
        if (rotation.periodMs % DayMs == 0)
            return QStringLiteral("%1d").arg(rotation.periodMs / DayMs);
        if (rotation.periodMs % 3600000 == 0)
            return QStringLiteral("%1h").arg(rotation.periodMs / 3600000);
        if (rotation.periodMs % 60000 == 0)
            return QStringLiteral("%1min").arg(rotation.periodMs / 60000);
        return QStringLiteral("%1s").arg(rotation.periodMs / 1000);
    case Rotation::Kind::Size:
        return QString::number(rotation.bytes) + u'B';
    }
    return QString();
}

qint64 nextPeriodBoundary(qint64 ms, qint64 periodMs) {
    // Integer division rounds toward zero, so times before the epoch are rounded down by hand: -1
    // with a period of 1000 gives -1, and the boundary is 0. A time right on a boundary gets the
    // next one: 1000 gives 2000. `periodMs` must be above 0.
    const qint64 floor = ms >= 0 ? ms / periodMs : -((-ms + periodMs - 1) / periodMs);
    return (floor + 1) * periodMs;
}

bool isValidRecorderName(QStringView name) {
    if (name.isEmpty() || name.size() > 64 || name.front() == u'.' || name.front() == u'-')
        return false;
    for (const QChar c : name) {
        // Compared by range rather than with isLetter, which would let in letters beyond ASCII.
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                           (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u'-';
        if (!plain)
            return false;
    }
    return true;
}

QString recordingFileStem(const QString& name, qint64 ms) {
    // The milliseconds are dropped, so two files started within one second share a stem;
    // freeRecordingPath tells them apart.
    return name + u'-' +
           QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(u"yyyyMMdd'T'HHmmss'Z'");
}

bool isRecordingFileOf(const QString& name, const QString& fileName, bool part) {
    if (!fileName.startsWith(name + u'-'))
        return false;
    static const QRegularExpression rest(
        QStringLiteral("^\\d{8}T\\d{6}Z(-[1-9]\\d{0,8})?\\.csv(\\.part)?$"));
    // What follows NAME- must match from its first character on: for the name "a", the file
    // "a-b-20260101T000000Z.csv" leaves "b-2026…", which does not begin with eight digits. Group 2
    // is the ".part" ending.
    const QRegularExpressionMatch match = rest.match(QStringView(fileName).mid(name.size() + 1));
    return match.hasMatch() && match.hasCaptured(2) == part;
}

std::optional<RecordingFileName> parseRecordingFileName(const QString& fileName) {
    // The name is what comes before the last stamp that ends the file name as a recorder's do.
    static const QRegularExpression pattern(
        QStringLiteral("^(.+)-(\\d{8}T\\d{6}Z)(?:-([1-9]\\d{0,8}))?\\.csv(\\.part)?$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch() || !isValidRecorderName(match.capturedView(1)))
        return std::nullopt;
    RecordingFileName parsed;
    parsed.name = match.captured(1);
    parsed.stamp = match.captured(2);
    parsed.number = match.hasCaptured(3) ? match.capturedView(3).toInt() : 1;
    parsed.part = match.hasCaptured(4);
    return parsed;
}

QString freeRecordingPath(const QString& dir, const QString& stem) {
    // The first try has no number, so the second file of a stem is "-2". Nothing is created here:
    // until the caller makes the file, another call gives the same path.
    for (int n = 1;; ++n) {
        const QString path = QDir(dir).filePath(
            n == 1 ? stem + QStringLiteral(".csv") : QStringLiteral("%1-%2.csv").arg(stem).arg(n));
        if (!QFileInfo::exists(path) && !QFileInfo::exists(path + QStringLiteral(".part")))
            return path;
    }
}

RecoveredPart recoverPartFile(const QString& partPath) {
    QFile file(partPath);
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error(file.errorString().toStdString());
    // Rows are short: the last CR LF is found by reading back from the end a block at a time.
    const qint64 size = file.size();
    qint64 keep = 0;
    constexpr qint64 Block = 64 * 1024;
    for (qint64 end = size; end > 0 && keep == 0;) {
        const qint64 start = std::max<qint64>(0, end - Block);
        file.seek(start);
        // One byte more than the block, so a CR LF across blocks is seen.
        const QByteArray data = file.read(std::min(end + 1, size) - start);
        const qsizetype at = data.lastIndexOf("\r\n");
        if (at >= 0)
            keep = start + at + 2;
        end = start;
    }
    // Without a row after the header (a kill before the first write) there is nothing to keep.
    file.seek(0);
    const qsizetype headerEnd = file.read(std::min<qint64>(keep, 4096)).indexOf("\r\n");
    if (keep == 0 || (headerEnd >= 0 && keep == headerEnd + 2)) {
        file.close();
        if (!file.remove())
            throw std::runtime_error(file.errorString().toStdString());
        return {QString(), size};
    }
    if (keep < size && !file.resize(keep))
        throw std::runtime_error(file.errorString().toStdString());
    file.close();
    // A finished file of that name is never replaced: the leftover takes the next free number.
    QString finished = partPath.chopped(5);
    if (QFileInfo::exists(finished)) {
        static const QRegularExpression numbered(QStringLiteral("-[1-9]\\d{0,8}$"));
        QString stem = finished.chopped(4);
        stem.remove(numbered);
        finished = freeRecordingPath(QFileInfo(stem).path(), QFileInfo(stem).fileName());
    }
    if (::rename(QFile::encodeName(partPath).constData(),
                 QFile::encodeName(finished).constData()) != 0)
        throw std::runtime_error(failureText(errno).toStdString());
    return {finished, size - keep};
}

bool pathNamesOpenFile(const QString& path, int fd) {
    struct stat open {};
    struct stat named {};
    if (::fstat(fd, &open) != 0)
        return true;
    if (::stat(QFile::encodeName(path).constData(), &named) != 0)
        return errno != ENOENT && errno != ENOTDIR;
    return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

QString timedFileName(const QString& stem) {
    return stem + QDateTime::currentDateTime().toString(QStringLiteral("-yyyy-MM-dd_HH-mm-ss")) +
           QStringLiteral(".csv");
}

} // namespace wavelo::recording
