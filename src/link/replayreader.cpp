/*
 * Plays back a file as pieces of received text, reading it in blocks through one buffer in which
 * m_pos marks the first unused byte. The constructor decides by the header line whether it is a
 * recording, whose rows are turned back into frames, or a raw log, whose bytes are passed on as
 * they are. ReplayFrames sits on top and splits those pieces into single frames.
 */
#include "link/replayreader.h"

#include "link/frame.h"
#include "link/recordingformat.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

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
    fill();
    if (QByteArrayView(m_buffer).startsWith(RecordingBom))
        m_pos = RecordingBom.size();
    const QByteArray header = RecordingHeader();
    // Each refill removes the used bytes and moves m_pos to 0, so the header is looked for at
    // m_pos and not at a fixed offset.
    while (m_buffer.size() - m_pos < header.size() && fill()) {
    }
    if (QByteArrayView(m_buffer).sliced(m_pos).startsWith(header)) {
        m_kind = Kind::Recording;
        QByteArray line;
        // Consumes the header line, so the first call of next starts at the first data row.
        nextLine(line, false);
    } else {
        m_kind = Kind::RawLog;
        m_pos = 0;
    }
}

ReplayReader::~ReplayReader() = default;

bool ReplayReader::fill() {
    if (m_eof)
        return false;
    // Offsets into the buffer taken before a refill are void after it; nextLine therefore searches
    // again from m_pos.
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    const qsizetype had = m_buffer.size();
    m_buffer.resize(had + ReadBlock);
    const qint64 n = m_file->read(m_buffer.data() + had, ReadBlock);
    // A read error ends the data like the end of the file does; only m_error tells the two apart.
    if (n < 0) {
        m_error = QStringLiteral("Die Datei \"%1\" kann nicht mehr gelesen werden. %2")
                      .arg(QDir::toNativeSeparators(m_path), m_file->errorString());
        m_buffer.resize(had);
        m_eof = true;
        return false;
    }
    m_buffer.resize(had + n);
    if (n == 0)
        m_eof = true;
    return n > 0;
}

bool ReplayReader::nextLine(QByteArray& line, bool cutLong) {
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n', m_pos);
        // The newline counts towards the piece: at offset MaxPiece - 1 it still fits, at offset
        // MaxPiece the line is cut before it and the newline comes alone in the next piece.
        if (end >= 0 && (!cutLong || end - m_pos < MaxPiece)) {
            line = m_buffer.sliced(m_pos, end + 1 - m_pos);
            m_pos = end + 1;
            return true;
        }
        if (cutLong && m_buffer.size() - m_pos >= MaxPiece) {
            line = m_buffer.sliced(m_pos, MaxPiece);
            m_pos += MaxPiece;
            return true;
        }
        if (!fill()) {
            if (m_pos >= m_buffer.size())
                return false;
            // The last line, without a line end.
            line = m_buffer.sliced(m_pos);
            m_pos = m_buffer.size();
            return true;
        }
    }
}

bool ReplayReader::next(ReplayPiece& piece) {
    return m_kind == Kind::Recording ? nextRecording(piece) : nextRawLog(piece);
}

bool ReplayReader::nextRecording(ReplayPiece& piece) {
    QByteArray line;
    // Rows are read uncut, since a part of one could not be parsed. Blank lines are passed over
    // without counting as broken.
    while (nextLine(line, false)) {
        QByteArrayView row(line);
        while (!row.isEmpty() && (row.back() == '\n' || row.back() == '\r'))
            row.chop(1);
        if (row.trimmed().isEmpty())
            continue;
        const auto frame = ParseRecordingRow(row);
        if (!frame) {
            ++m_brokenRows;
            continue;
        }
        piece.bytes = FrameText(*frame) + "\r\n";
        piece.stampMs = frame->TimeStampMs;
        piece.frames = 1;
        return true;
    }
    return false;
}

bool ReplayReader::nextRawLog(ReplayPiece& piece) {
    QByteArray bytes;
    if (!nextLine(bytes, true))
        return false;
    piece.stampMs.reset();
    piece.frames = 0;
    // A piece may complete no frame, leaving the stamp empty, or several: with frames stamped 100
    // and 110, the stamp ends as 110 and frames as 2.
    for (const QByteArray& frame : m_frames.feed(CleanReceivedText(bytes))) {
        try {
            piece.stampMs = DecodeFrame(frame).TimeStampMs;
            ++piece.frames;
        } catch (const FrameFieldError&) {
            // Played as it is: the session reports it as a bad frame, as it did live.
        }
    }
    piece.bytes = std::move(bytes);
    return true;
}

std::optional<QByteArray> ReplayFrames::next() {
    // Pieces and frames do not match one to one, hence the queue: a piece with three frames serves
    // this call and the next two without reading, and one with none makes the loop read on.
    while (m_queue.empty()) {
        ReplayPiece piece;
        if (!m_reader.next(piece))
            return std::nullopt;
        for (QByteArray& frame : m_frames.feed(CleanReceivedText(std::move(piece.bytes))))
            m_queue.push_back(std::move(frame));
    }
    QByteArray frame = std::move(m_queue.front());
    m_queue.pop_front();
    ++m_served;
    return frame;
}
