#pragma once

#include "recording/blockcache.h"
#include "recording/recordingformat.h"
#include "recording/recordingindex.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <QList>
#include <QString>
#include <vector>

class QFile;

namespace wavelo::recording {

// What one pixel column of a view covers: its rows' extremes, in counts; `inputsLow` has the
// bit of each input that was low in some row, `inputsHigh` of each that was high.
struct ColumnExtent {
    quint64 count = 0;
    qint32 minA = 0;
    qint32 maxA = 0;
    qint32 minB = 0;
    qint32 maxB = 0;
    quint8 inputsLow = 0;
    quint8 inputsHigh = 0;
};

// The "Messwerte" of a span of rows, in volts.
struct SpanStatistics {
    struct Channel {
        double min = 0;
        double max = 0;
        double mean = 0;
        double rms = 0;
        double peakToPeak = 0;
        double standardDeviation = 0;
    };
    quint64 count = 0;
    qint64 firstStamp = 0;
    qint64 lastStamp = 0;
    Channel a;
    Channel b;
    // Per input: the share of rows it is high in (0 to 1), and its changes between rows.
    std::array<double, 8> shareHigh{};
    std::array<quint64, 8> edges{};
    // The sums they come from, exact.
    IndexEntry sums;

    static SpanStatistics of(const IndexEntry& sums);
};

// Answers a view's and a read-out's questions about a recording from its index, reading rows
// only where a question is finer than a block. The index is believed only after it is checked
// against the file; a question that finds the file changed since gets no answer.
class IndexReader {
public:
    enum class Status { Ready, Missing, Stale, Damaged };

    // `cache`: where the decoded blocks are kept, shared by the readers of one timeline so that
    // its files together stay within one budget; none: a cache of the reader's own.
    explicit IndexReader(std::shared_ptr<BlockCache> cache = nullptr);
    ~IndexReader();

    // Finds the index of `csvPath` (beside it, else in the cache) and checks it: Ready, or
    // why not with message() (German) saying so; then the index is to be built anew.
    Status open(const QString& csvPath);
    // Takes an index already in memory (just built), checked against the file like one read.
    Status open(const QString& csvPath, RecordingIndex index);
    // For a file still being written, which has no index file yet: `grow` brings the index
    // held (empty at first, else the one it brought before) up to what the file holds now, and
    // it is checked only over the bytes it covers (the file at least as long, its header line,
    // its last block). Blocks decoded before are kept but for the last, which may have grown.
    // `grow` may throw std::runtime_error with the user's message: then the index is refused.
    Status follow(const QString& csvPath, const std::function<void(RecordingIndex&)>& grow);
    Status status() const { return m_status; }
    // Why the index cannot be used, or why a question got no answer.
    const QString& message() const { return m_message; }
    // What the file holds that is no row, for the user: empty when nothing.
    QString fileNotes() const;

    const RecordingIndex& index() const { return m_index; }
    quint64 rowCount() const { return m_index.rowCount(); }

    // Per column of `columns` over [fromMs, toMs): the extremes of the rows whose stamps fall
    // in it. A block that fits in a column counts whole where its first row falls, so a
    // column's edge may be off by less than a block; the span's own edges are exact. Nothing
    // when the rows cannot be read (message() says why).
    std::optional<QList<ColumnExtent>> columns(qint64 fromMs, qint64 toMs, int columns);
    // Exactly the rows from `firstRow` to `lastRow` (counted from 0, both included).
    std::optional<SpanStatistics> statistics(quint64 firstRow, quint64 lastRow);
    // Exactly the rows whose stamps lie in [fromMs, toMs], taken in the file's order (so the
    // edges are those between neighbouring rows of the span); a count of 0 when none.
    std::optional<SpanStatistics> statisticsOfTimes(qint64 fromMs, qint64 toMs);
    // The stored row nearest to `ms`, the earlier of two as near; nothing in a file without
    // rows, and nothing with message() set when the rows cannot be read.
    std::optional<RecordedFrame> rowNear(qint64 ms);
    // Hands `sink` each row whose stamp lies in [fromMs, toMs], in the file's order, as the
    // file holds it (without its line end); stops when `sink` returns false. False when the
    // rows cannot be read (message() says why) or `sink` stopped.
    bool copyRows(qint64 fromMs, qint64 toMs, const std::function<bool(QByteArrayView)>& sink);
    // The rows of one block, read from the file; kept for the next questions.
    const std::vector<RecordedFrame>* blockRows(size_t block);

    // What the decoded blocks kept for the next questions may take: about 2,700 blocks of 1,024
    // rows, more than a view of 1,920 columns shows and pans by a third.
    static constexpr size_t CacheBytes = size_t(64) << 20;

private:
    Status refuse(Status status, const QString& message);
    void visit(size_t level, size_t entry);
    bool sumTimes(size_t level, size_t entry, qint64 fromMs, qint64 toMs, IndexEntry& sum);
    std::optional<QByteArray> blockBytes(size_t block);
    IndexEntry wholeBlocks(size_t from, size_t to) const;
    std::optional<IndexEntry> rowsOf(size_t block, quint64 from, quint64 to);
    Status check(const QString& csvPath, RecordingIndex index, const QString& indexPath,
                 bool growing = false);

    QString m_path;
    std::unique_ptr<QFile> m_file;
    RecordingIndex m_index;
    // The number of the first row of each block.
    std::vector<quint64> m_firstRow;
    Status m_status = Status::Missing;
    QString m_message;
    // Kept under keys of this reader's own (its number above the block's), so that readers
    // sharing the cache drop only their own blocks.
    std::shared_ptr<BlockCache> m_cache;
    size_t m_cacheKey = 0;
    size_t cacheKey(size_t block) const { return m_cacheKey | block; }
    void dropCachedFrom(size_t block) {
        m_cache->eraseRange(cacheKey(block), cacheKey(BlocksPerReader - 1));
    }
    static constexpr size_t BlocksPerReader = size_t(1) << 40;
    // The question being answered by visit().
    struct ColumnQuestion {
        qint64 from = 0;
        qint64 to = 0;
        int columns = 0;
        QList<ColumnExtent>* out = nullptr;
        bool failed = false;
    } m_question;
};

} // namespace wavelo::recording
