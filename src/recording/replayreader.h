#pragma once

#include "device/framestream.h"

#include <deque>
#include <memory>
#include <optional>
#include <QByteArray>
#include <QString>

class QFile;

namespace wavelo::recording {

// A piece of received text for the frame stream, with the device time of the last frame in it
// that decodes (for the pace), and how many such frames it holds. It is empty where the file
// held nothing to play (a broken row, or part of one), so a piece is never much work.
struct ReplayPiece {
    QByteArray bytes;
    std::optional<qint64> stampMs;
    int frames = 0;
};

// Reads a recording file or a raw log piece by piece, so a file of any size plays in little
// memory. A recording gives one frame per row, rebuilt as the device sent it; a raw log gives
// its bytes unchanged, cut at line ends, so the frame stream sees what the socket saw. Only
// what the file held when it was opened is read: a file that grows meanwhile (one being
// recorded) ends there.
class ReplayReader {
public:
    enum class Kind { Recording, RawLog };

    // Throws std::runtime_error with the user's message when the file cannot be opened.
    explicit ReplayReader(const QString& path);
    ~ReplayReader();

    Kind kind() const { return m_kind; }
    const QString& path() const { return m_path; }

    // The next piece; false at the end of the file or when it cannot be read any more (then
    // error() says why).
    bool next(ReplayPiece& piece);

    // Rows of a recording that could not be read and were skipped; a row longer than MaxPiece
    // counts as one.
    int brokenRows() const { return m_brokenRows; }
    const QString& error() const { return m_error; }

    // A raw log is cut at line ends, and after this many bytes where it has none. A recording's
    // row is never that long: a longer one is broken, and skipped to its line end.
    static constexpr qsizetype MaxPiece = 4096;

private:
    // The next line with its line end, or the first MaxPiece bytes of a longer one (then `cut`
    // is set and the next call goes on where this one stopped); false at the end.
    bool nextLine(QByteArray& line, bool& cut);
    bool fill();
    bool nextRecording(ReplayPiece& piece);
    bool nextRawLog(ReplayPiece& piece);

    QString m_path;
    std::unique_ptr<QFile> m_file;
    Kind m_kind = Kind::RawLog;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    // From m_pos up to here the buffer holds no line end: a fill does not search it again.
    qsizetype m_scanned = 0;
    // Bytes of the file's size at opening still to read.
    qint64 m_left = 0;
    bool m_eof = false;
    // The rest of a recording's row that was cut at MaxPiece is being passed over.
    bool m_skippingRow = false;
    int m_brokenRows = 0;
    QString m_error;
    // Finds the frames in a raw log as the session's stream will, to learn their times.
    device::FrameStream m_frames;
};

// The frames of a recording or a raw log one by one, as the frame stream finds them: what a
// simulated device serves, one frame per request, when it plays a file.
class ReplayFrames {
public:
    // Throws std::runtime_error with the user's message when the file cannot be opened.
    explicit ReplayFrames(const QString& path) : m_reader(path) {}

    // The next frame (30 characters, no line end); nothing once the file is over.
    std::optional<QByteArray> next();
    quint64 served() const { return m_served; }
    const ReplayReader& reader() const { return m_reader; }

private:
    ReplayReader m_reader;
    device::FrameStream m_frames;
    std::deque<QByteArray> m_queue;
    quint64 m_served = 0;
};

} // namespace wavelo::recording
