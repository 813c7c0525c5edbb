/*
 * Reads a file through a sliding buffer and hands it out line by line as pieces to play. fill()
 * appends blocks, nextLine() cuts lines from them, and next() turns each into a piece according to
 * the kind the constructor found from the header. m_pos marks the first byte not handed out yet
 * and m_scanned how far the search for a line end has come; both move back when fill() drops used
 * bytes. ReplayFrames sits on top, runs the pieces through a frame stream and queues what it
 * finds.
 */
#include "recording/replayreader.h"

#include "device/frame.h"
#include "recording/recordingformat.h"

#include <algorithm>
#include <limits>
#include <QDir>
#include <QFile>
#include <stdexcept>

namespace wavelo::recording {

namespace {
constexpr qint64 ReadBlock = 64 * 1024;
} // namespace

ReplayReader::ReplayReader(const QString& path)
    : m_path(path), m_file(std::make_unique<QFile>(path)) {
    if (!m_file->open(QIODevice::ReadOnly)) {
        throw std::runtime_error(QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden. %2")
                                     .arg(QDir::toNativeSeparators(path), m_file->errorString())
                                     .toStdString());
    }
    // The size of the open file, not of whatever its path names later.
    m_left = m_file->isSequential() ? std::numeric_limits<qint64>::max() : m_file->size();
    fill();
    if (QByteArrayView(m_buffer).startsWith(recordingBom))
        m_pos = recordingBom.size();
    const QByteArray header = recordingHeader();
    // One read may bring less than the whole header. fill() can move m_pos, so the length is
    // worked out anew each time.
    while (m_buffer.size() - m_pos < header.size() && fill()) {
    }
    if (QByteArrayView(m_buffer).sliced(m_pos).startsWith(header)) {
        m_kind = Kind::Recording;
        QByteArray line;
        bool cut = false;
        nextLine(line, cut);
        // The rest of an overlong header line is passed over like that of a row, and is not
        // counted as broken.
        m_skippingRow = cut;
    } else {
        m_kind = Kind::RawLog;
        m_pos = 0;
    }
}

ReplayReader::~ReplayReader() = default;

bool ReplayReader::fill() {
    if (m_eof)
        return false;
    // Dropping the used bytes keeps the buffer at one block plus an unfinished line at most,
    // whatever the file's size.
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_scanned = std::max(qsizetype(0), m_scanned - m_pos);
        m_pos = 0;
    }
    const qint64 want = std::min(ReadBlock, m_left);
    if (want <= 0) {
        m_eof = true;
        return false;
    }
    const qsizetype had = m_buffer.size();
    m_buffer.resize(had + want);
    const qint64 n = m_file->read(m_buffer.data() + had, want);
    if (n < 0) {
        m_error = QStringLiteral("Die Datei \"%1\" kann nicht mehr gelesen werden. %2")
                      .arg(QDir::toNativeSeparators(m_path), m_file->errorString());
        // Cut back to the bytes really read: nextLine() still hands those out before the end is
        // reported.
        m_buffer.resize(had);
        m_eof = true;
        return false;
    }
    m_buffer.resize(had + n);
    m_left -= n;
    // A file that became shorter since it was opened ends here, without an error.
    if (n == 0)
        m_eof = true;
    return n > 0;
}

bool ReplayReader::nextLine(QByteArray& line, bool& cut) {
    // The constructor moves m_pos past a byte order mark without moving m_scanned, so it can lie
    // behind.
    m_scanned = std::max(m_scanned, m_pos);
    for (;;) {
        // The search stops at MaxPiece, line end included: a line of 4096 bytes comes whole, one
        // of 5000 as 4096 with `cut` set and then 904 without.
        const qsizetype limit = std::min(m_buffer.size(), m_pos + MaxPiece);
        const qsizetype end =
            QByteArrayView(m_buffer).sliced(m_scanned, limit - m_scanned).indexOf('\n');
        if (end >= 0) {
            const qsizetype next = m_scanned + end + 1;
            line = m_buffer.sliced(m_pos, next - m_pos);
            m_pos = m_scanned = next;
            cut = false;
            return true;
        }
        m_scanned = limit;
        if (limit - m_pos >= MaxPiece) {
            line = m_buffer.sliced(m_pos, MaxPiece);
            m_pos = m_scanned = limit;
            cut = true;
            return true;
        }
        if (!fill()) {
            cut = false;
            if (m_pos >= m_buffer.size())
                return false;
            // The last line, without a line end.
            line = m_buffer.sliced(m_pos);
            m_pos = m_scanned = m_buffer.size();
            return true;
        }
    }
}

bool ReplayReader::next(ReplayPiece& piece) {
    return m_kind == Kind::Recording ? nextRecording(piece) : nextRawLog(piece);
}

// One line per call, also when it gives no frame: a file of broken rows costs the caller no
// more per piece than one of frames.
bool ReplayReader::nextRecording(ReplayPiece& piece) {
    QByteArray line;
    bool cut = false;
    if (!nextLine(line, cut))
        return false;
    piece.bytes.clear();
    piece.stampMs.reset();
    piece.frames = 0;
    if (m_skippingRow) {
        // Skipping ends with the part that is not cut. A row of 10000 bytes comes as 4096, 4096
        // and 1808: three empty pieces, one broken row.
        m_skippingRow = cut;
        return true;
    }
    if (cut) {
        // No row is this long: a crash's filling, or text of another kind.
        ++m_brokenRows;
        m_skippingRow = true;
        return true;
    }
    QByteArrayView row(line);
    while (!row.isEmpty() && (row.back() == '\n' || row.back() == '\r'))
        row.chop(1);
    // A blank line gives an empty piece but is no broken row.
    if (row.trimmed().isEmpty())
        return true;
    const auto frame = parseRecordingRow(row);
    if (!frame) {
        ++m_brokenRows;
        return true;
    }
    piece.bytes = frameText(*frame) + "\r\n";
    piece.stampMs = frame->TimeStampMs;
    piece.frames = 1;
    return true;
}

bool ReplayReader::nextRawLog(ReplayPiece& piece) {
    QByteArray bytes;
    bool cut = false;
    if (!nextLine(bytes, cut))
        return false;
    piece.stampMs.reset();
    piece.frames = 0;
    // The cleaned copy serves only to find the frames and their times; the piece carries the bytes
    // as read.
    for (const QByteArray& frame : m_frames.feed(device::cleanReceivedText(bytes))) {
        try {
            // A frame that does not decode throws before either field changes, so the time of the
            // last good one stays.
            piece.stampMs = device::decodeFrame(frame).TimeStampMs;
            ++piece.frames;
        } catch (const device::FrameFieldError&) {
            // Played as it is: the session reports it as a bad frame, as it did live.
        }
    }
    piece.bytes = std::move(bytes);
    return true;
}
std::optional<QByteArray> ReplayFrames::next() {
    // A piece may hold no frame or several, so reading goes on until the queue has one; the rest
    // wait for later calls.
    while (m_queue.empty()) {
        ReplayPiece piece;
        if (!m_reader.next(piece))
            return std::nullopt;
        for (QByteArray& frame : m_frames.feed(device::cleanReceivedText(std::move(piece.bytes))))
            m_queue.push_back(std::move(frame));
    }
    QByteArray frame = std::move(m_queue.front());
    m_queue.pop_front();
    ++m_served;
    return frame;
}

} // namespace wavelo::recording
