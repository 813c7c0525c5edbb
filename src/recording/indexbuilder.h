#pragma once

#include "recording/recordingformat.h"
#include "recording/recordingindex.h"

#include <array>
#include <memory>
#include <QString>

class QFile;

namespace wavelo::recording {

// Takes a recording's rows one by one, as they are written or read back, and makes their
// index. A row costs a few additions: the inputs' bits are counted per block, not per row.
class IndexBuilder {
public:
    explicit IndexBuilder(quint32 blockRows = RecordingIndex::DefaultBlockRows,
                          quint32 fanOut = RecordingIndex::DefaultFanOut);

    // Starts again for a file whose rows begin at byte `rowsStart`.
    void reset(qint64 rowsStart);
    // A row that starts at byte `offset` of the file.
    void add(qint64 offset, qint64 stampMs, qint32 a, qint32 b, qint32 inputs) {
        if (m_open.count == 0 || m_open.count == m_index.blockRows || stampMs < m_open.lastStamp) {
            startBlock(offset, stampMs, a, b, inputs);
            return;
        }
        ++m_open.count;
        m_open.lastStamp = stampMs;
        addValue(m_open.a, a);
        addValue(m_open.b, b);
        const quint8 bits = quint8(inputs);
        ++m_highs[bits];
        ++m_changes[quint8(bits ^ m_open.lastInputs)];
        m_open.lastInputs = bits;
    }
    void add(qint64 offset, const RecordedFrame& row) {
        add(offset, row.TimeStampMs, row.CountA, row.CountB, row.Inputs);
    }
    // A line that is no row (line numbers count from 1, the header line).
    void addBroken(quint64 line);
    quint64 rows() const { return m_rows + m_open.count; }

    // The index of the rows added, which end at byte `rowsEnd`; the file's description is the
    // caller's to fill in. Starts again afterwards.
    RecordingIndex finish(qint64 rowsEnd, bool tornEnd = false);
    // The index of the rows added so far, the open block included, without ending the build:
    // for a file still being written. `into` is empty or this builder's last snapshot since
    // its reset, whose blocks but the last are kept, so a snapshot costs the blocks added since.
    // The file's description is the caller's to fill in.
    void snapshot(RecordingIndex& into, qint64 rowsEnd) const;

private:
    static void addValue(IndexEntry::Channel& c, qint32 v) {
        c.min = std::min(c.min, v);
        c.max = std::max(c.max, v);
        c.sum += v;
        c.sumOfSquares += quint64(qint64(v) * v);
    }
    void startBlock(qint64 offset, qint64 stampMs, qint32 a, qint32 b, qint32 inputs);
    void closeBlock();
    // The open block with its inputs' counts folded in.
    IndexEntry openBlock() const;

    RecordingIndex m_index;
    IndexEntry m_open;
    quint64 m_rows = 0;
    // How many rows of the open block had each input byte, and each change from the row
    // before; folded into the per-input counts when the block closes.
    std::array<quint32, 256> m_highs{};
    std::array<quint32, 256> m_changes{};
};

// Builds the index of a recording on disk, a slice at a time, so a caller can show progress
// and stop. Only what the file held when it was opened is indexed.
class IndexFileBuild {
public:
    // Throws std::runtime_error with the user's message when the file cannot be read or is no
    // recording.
    explicit IndexFileBuild(const QString& csvPath);
    ~IndexFileBuild();

    // Reads up to `bytes` more; true once the whole file is read (then result() is ready).
    bool step(qint64 bytes = 8 << 20);
    qint64 bytesDone() const { return m_done; }
    qint64 bytesTotal() const { return m_total; }
    // The finished index with its file's description; throws std::runtime_error with the
    // user's message when the file changed beyond reading meanwhile.
    RecordingIndex result();

    // For a file still being written: reads on to its end as it is now, so the next steps take
    // the rows added since. False when the file is shorter than its rows read so far (it was
    // cut or replaced); bytes of a last line that were cut off are dropped.
    bool follow();
    // The index of the rows read so far, the open block included, with the file's description
    // over the bytes it covers; `into` as IndexBuilder::snapshot takes it. Throws like result().
    void snapshot(RecordingIndex& into);
    // The file was renamed (a finished ".part"); the open file is read on.
    void setPath(const QString& csvPath) { m_path = csvPath; }

private:
    void takeLines(bool atEnd);

    QString m_path;
    std::unique_ptr<QFile> m_file;
    IndexBuilder m_builder;
    qint64 m_total = 0;
    qint64 m_done = 0;
    qint64 m_rowsStart = 0;
    // Bytes read but not yet taken (a line's beginning), and where they start in the file.
    QByteArray m_buffer;
    qint64 m_bufferOffset = 0;
    quint64 m_line = 1;
    qint64 m_rowsEnd = 0;
    bool m_torn = false;
    bool m_finished = false;
};

// Builds the index of an existing recording and writes it (beside it or in the cache);
// `progress(done, total)` is asked between slices and stops the build by returning false.
// Gives the path written to; empty when cancelled. Throws std::runtime_error with the user's
// message when the file is no recording or cannot be read, or the index cannot be written.
QString buildIndexFile(const QString& csvPath,
                       const std::function<bool(qint64 done, qint64 total)>& progress = {});

} // namespace wavelo::recording
