#pragma once

#include <optional>
#include <QString>
#include <QStringView>

namespace wavelo::recording {

// How a recorder that runs for days cuts its rows into files: at whole multiples of a period
// counted from the epoch (so "1h" changes on the hour and "1d" at midnight UTC), or when a file
// has reached a size. None keeps one file per run.
struct Rotation {
    enum class Kind { None, Period, Size };
    Kind kind = Kind::None;
    qint64 periodMs = 0;
    qint64 bytes = 0;
    friend bool operator==(const Rotation&, const Rotation&) = default;
};

// "30s", "5min", "1h", "1d" (whole numbers) or a size with its unit as parseByteSize reads it
// ("5000B", "100MB"); nothing for any other text, a bare number, zero or a period beyond a year.
std::optional<Rotation> parseRotation(QStringView text);
// "0", "500KB", "100MB", "2GB" (powers of 1000), "64KiB", "100MiB", "1GiB" (of 1024); a bare
// number is bytes. Nothing for any other text or beyond an exabyte.
std::optional<qint64> parseByteSize(QStringView text);
// The text parseRotation reads back, for the journal.
QString rotationText(const Rotation& rotation);

// The first whole multiple of the period after `ms` (ms since the epoch, UTC).
qint64 nextPeriodBoundary(qint64 ms, qint64 periodMs);

// A recorder's name becomes part of its file names: letters, digits, ".", "_" and "-", not
// starting with "." or "-" (no hidden file, no option), at most 64 characters. A "/" would
// lead the files out of their folder.
bool isValidRecorderName(QStringView name);

// "NAME-YYYYMMDDTHHMMSSZ" for a file that starts at `ms` (UTC); the recorder adds "-2", "-3" …
// when that name is taken, and ".csv".
QString recordingFileStem(const QString& name, qint64 ms);

// Whether the whole file name is a finished recording of this recorder:
// NAME-YYYYMMDDTHHMMSSZ.csv or NAME-YYYYMMDDTHHMMSSZ-N.csv. With `part`, the same names with
// ".part" after them (a file being written). "NAME-other-…" is never one of NAME's.
bool isRecordingFileOf(const QString& name, const QString& fileName, bool part = false);

// What the name of a recorder's file says: whose it is and where it stands among its files.
struct RecordingFileName {
    QString name;
    // "YYYYMMDDTHHMMSSZ": the files' order is that of these, then of their numbers.
    QString stamp;
    // 2, 3, … for "-2.csv", "-3.csv"; 1 without a number.
    int number = 1;
    // "….csv.part": still being written, or left by a recorder that was killed.
    bool part = false;
    // Whether this file comes before `other` of the same recorder.
    bool before(const RecordingFileName& other) const {
        return stamp != other.stamp ? stamp < other.stamp : number < other.number;
    }
};
// The parts of a file name that isRecordingFileOf(name, fileName, part) takes; nothing for any
// other name.
std::optional<RecordingFileName> parseRecordingFileName(const QString& fileName);

// What closing a leftover ".part" did.
struct RecoveredPart {
    // Empty when the leftover held no row and was removed.
    QString finishedPath;
    // Bytes of a partial last row that were cut off (all of them when it was removed).
    qint64 bytesCut = 0;
};
// Closes a file that a recorder left while writing it: a partial last row (after the last
// CR LF) is cut off and the file renamed without ".part", to the next free "-2", "-3" … if
// that name is taken; one without a whole row after its header is removed. Throws
// std::runtime_error with the reason when the file cannot be cut, renamed or removed.
RecoveredPart recoverPartFile(const QString& partPath);

// Whether `path` still names the file open as `fd` (the same device and inode). False only when
// it names another file or none; a path that cannot be looked into counts as unchanged.
bool pathNamesOpenFile(const QString& path, int fd);

// The first free path among DIR/STEM.csv, DIR/STEM-2.csv, … where neither the file nor its
// ".part" exists.
QString freeRecordingPath(const QString& dir, const QString& stem);

// "<stem>-2026-12-17_10-20-03.csv": the local date and time of now, so that files made one
// after another do not overwrite each other.
QString timedFileName(const QString& stem);

} // namespace wavelo::recording
