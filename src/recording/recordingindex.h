#pragma once

#include <array>
#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

namespace wavelo::recording {

// The index beside a recording file (docs/recording-index.md): per block of rows what a view
// or a statistic needs without reading the rows, and coarser levels above. It is derived from
// the file and checked against it before it is believed.

// What a span of rows holds: a block, an entry of a coarser level, or any run of rows.
struct IndexEntry {
    struct Channel {
        qint32 min = 0;
        qint32 max = 0;
        qint64 sum = 0;
        quint64 sumOfSquares = 0;
        friend bool operator==(const Channel&, const Channel&) = default;
    };
    // The byte offset of the first row in the file.
    qint64 offset = 0;
    quint64 count = 0;
    // The least and greatest stamp. A block ends where the device clock steps back, so in a
    // block these are its first and last row's.
    qint64 firstStamp = 0;
    qint64 lastStamp = 0;
    Channel a;
    Channel b;
    // The inputs of the first and last row, for the edges between neighbouring spans.
    quint8 firstInputs = 0;
    quint8 lastInputs = 0;
    // Per input: the rows it is high in, and how often it changes between neighbouring rows.
    std::array<quint64, 8> high{};
    std::array<quint64, 8> edges{};

    // Adds the rows of `next`, which follow this entry's in the file.
    void append(const IndexEntry& next);
    friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

// What the index was made from: a file that no longer matches all of it is another file.
struct IndexedFile {
    qint64 size = 0;
    qint64 modifiedMs = 0;
    // The first line, without the byte order mark and the line end.
    QByteArray headerLine;
    // SHA-256 of the bytes from the last block's first row to the end of the last whole row.
    QByteArray lastBlockHash;
};

struct RecordingIndex {
    static constexpr quint32 Version = 1;
    // 1,024 rows a block keep the index near 0.4 % of the file (an entry is 216 bytes, a row
    // at least 48); 16 entries a level put a pixel column of a week at 1 kHz on a few hundred.
    static constexpr quint32 DefaultBlockRows = 1024;
    static constexpr quint32 DefaultFanOut = 16;

    quint32 blockRows = DefaultBlockRows;
    quint32 fanOut = DefaultFanOut;
    IndexedFile file;
    // Where the rows start (after the header line) and end (after the last whole row).
    qint64 rowsStart = 0;
    qint64 rowsEnd = 0;
    // Lines that are no recording rows, skipped; the first of them (1 = the header line).
    quint64 brokenRows = 0;
    quint64 firstBrokenLine = 0;
    // The file ends in a row without its line end (a recording cut off): not indexed.
    bool tornEnd = false;
    // levels[0] are the blocks; each entry of levels[k + 1] sums up fanOut of levels[k].
    std::vector<std::vector<IndexEntry>> levels;

    quint64 rowCount() const { return levels.empty() ? 0 : levels.back().front().count; }
    // Where the last block starts: the bytes its hash covers start here.
    qint64 lastBlockOffset() const {
        return levels.empty() ? rowsStart : levels.front().back().offset;
    }
    // Builds levels[1…] from the blocks; the entries above blocks before `fromBlock` are kept,
    // so a file still being written costs its new blocks, not all of them.
    void buildLevels(size_t fromBlock = 0);
};

QByteArray serializeIndex(const RecordingIndex& index);
// The index in `bytes`; nothing, and why in `why` (German, for a message), when they are no
// index of this version or are damaged.
std::optional<RecordingIndex> parseIndex(QByteArrayView bytes, QString* why = nullptr);
// Where the index's own checksum is kept, and from where it covers the bytes to the end.
inline constexpr qsizetype IndexChecksumOffset = 112;
inline constexpr qsizetype IndexChecksumEnd = 144;

// Size, time, header line and last block of the file at `path` as an index built over
// [lastBlockOffset, rowsEnd) would record them; nothing when it cannot be read.
std::optional<IndexedFile> describeFile(const QString& path, qint64 lastBlockOffset,
                                        qint64 rowsEnd);

// The index beside the file ("messung.csv.idx"), and the one in the user's cache folder for a
// file whose folder cannot be written, named after the file's absolute path.
QString indexPathBeside(const QString& csvPath);
QString indexPathInCache(const QString& csvPath);
// Writes the index beside the file, or in the cache where that fails; the path it went to, or
// empty (and why in `why`).
QString writeIndex(const QString& csvPath, const RecordingIndex& index, QString* why = nullptr);

} // namespace wavelo::recording
