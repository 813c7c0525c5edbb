#include "recording/indexreader.h"

#include "device/frame.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtEndian>
#include <stdexcept>

namespace wavelo::recording {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("wavelo::recording::IndexReader", text);
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Longer spans or more columns would overflow the column arithmetic; no view needs them.
constexpr int MaxColumns = 100000;
constexpr qint64 MaxSpanMs = 20000000000000LL;

SpanStatistics::Channel channelOf(const IndexEntry::Channel& c, quint64 count) {
    SpanStatistics::Channel out;
    if (count == 0)
        return out;
    const long double n = count;
    const long double sum = c.sum;
    const long double squares = c.sumOfSquares;
    const long double volt = device::CountsPerVolt;
    out.min = c.min / device::CountsPerVolt;
    out.max = c.max / device::CountsPerVolt;
    out.peakToPeak = (c.max - c.min) / device::CountsPerVolt;
    out.mean = double(sum / n / volt);
    out.rms = double(std::sqrt(squares / n) / volt);
    const long double variance = std::max<long double>(0, (squares - sum * sum / n) / n);
    out.standardDeviation = double(std::sqrt(variance) / volt);
    return out;
}

void addToColumn(ColumnExtent& column, const IndexEntry& e) {
    if (e.count == 0)
        return;
    quint8 low = 0;
    quint8 high = 0;
    for (int i = 0; i < 8; ++i) {
        if (e.high[i] < e.count)
            low |= quint8(1 << i);
        if (e.high[i] > 0)
            high |= quint8(1 << i);
    }
    if (column.count == 0) {
        column = {e.count, e.a.min, e.a.max, e.b.min, e.b.max, low, high};
        return;
    }
    column.count += e.count;
    column.minA = std::min(column.minA, e.a.min);
    column.maxA = std::max(column.maxA, e.a.max);
    column.minB = std::min(column.minB, e.b.min);
    column.maxB = std::max(column.maxB, e.b.max);
    column.inputsLow |= low;
    column.inputsHigh |= high;
}

// A row straight into its column: the finest zooms fold a million rows a picture, and an
// index entry per row would cost them twice the time.
void addRowToColumn(ColumnExtent& column, const RecordedFrame& row) {
    const quint8 inputs = quint8(row.Inputs);
    if (column.count++ == 0) {
        column.minA = column.maxA = row.CountA;
        column.minB = column.maxB = row.CountB;
        column.inputsLow = quint8(~inputs);
        column.inputsHigh = inputs;
        return;
    }
    column.minA = std::min(column.minA, row.CountA);
    column.maxA = std::max(column.maxA, row.CountA);
    column.minB = std::min(column.minB, row.CountB);
    column.maxB = std::max(column.maxB, row.CountB);
    column.inputsLow |= quint8(~inputs);
    column.inputsHigh |= inputs;
}

IndexEntry entryOfRow(const RecordedFrame& row) {
    IndexEntry e;
    e.count = 1;
    e.firstStamp = e.lastStamp = row.TimeStampMs;
    e.a = {row.CountA, row.CountA, row.CountA, quint64(qint64(row.CountA) * row.CountA)};
    e.b = {row.CountB, row.CountB, row.CountB, quint64(qint64(row.CountB) * row.CountB)};
    e.firstInputs = e.lastInputs = quint8(row.Inputs);
    for (int i = 0; i < 8; ++i)
        e.high[i] = (row.Inputs >> i) & 1;
    return e;
}

} // namespace

SpanStatistics SpanStatistics::of(const IndexEntry& sums) {
    SpanStatistics s;
    s.sums = sums;
    s.count = sums.count;
    s.firstStamp = sums.firstStamp;
    s.lastStamp = sums.lastStamp;
    s.a = channelOf(sums.a, sums.count);
    s.b = channelOf(sums.b, sums.count);
    for (int i = 0; i < 8; ++i) {
        s.shareHigh[i] = sums.count == 0 ? 0.0 : double(sums.high[i]) / double(sums.count);
        s.edges[i] = sums.edges[i];
    }
    return s;
}

IndexReader::IndexReader(std::shared_ptr<BlockCache> cache)
    : m_cache(cache ? std::move(cache) : std::make_shared<BlockCache>(CacheBytes)) {
    static std::atomic<size_t> readers = 0;
    m_cacheKey = (++readers % (SIZE_MAX / BlocksPerReader)) * BlocksPerReader;
}
IndexReader::~IndexReader() = default;

IndexReader::Status IndexReader::refuse(Status status, const QString& message) {
    m_status = status;
    m_message = message;
    m_index = RecordingIndex();
    m_firstRow.clear();
    dropCachedFrom(0);
    m_file.reset();
    return status;
}

IndexReader::Status IndexReader::open(const QString& csvPath) {
    std::optional<std::pair<Status, QString>> firstRefusal;
    for (const QString& indexPath : {indexPathBeside(csvPath), indexPathInCache(csvPath)}) {
        QFile file(indexPath);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        QString why;
        auto index = parseIndex(bytes, &why);
        if (!index) {
            // Another version's index is not damaged, only not ours to read.
            const bool otherVersion =
                bytes.startsWith("WAVELOIX") && bytes.size() >= 12 &&
                qFromLittleEndian<quint32>(bytes.constData() + 8) != RecordingIndex::Version;
            if (!firstRefusal) {
                firstRefusal =
                    otherVersion
                        ? std::pair(Status::Stale, tr("Der Index \"%1\" passt nicht mehr zur "
                                                      "Aufzeichnung (%2); er wird neu erstellt.")
                                                       .arg(native(indexPath), why))
                        : std::pair(Status::Damaged, tr("Der Index \"%1\" ist beschädigt (%2); er "
                                                        "wird neu erstellt.")
                                                         .arg(native(indexPath), why));
            }
            continue;
        }
        const Status status = check(csvPath, std::move(*index), indexPath);
        if (status == Status::Ready)
            return status;
        if (!firstRefusal)
            firstRefusal = std::pair(status, m_message);
    }
    if (firstRefusal)
        return refuse(firstRefusal->first, firstRefusal->second);
    return refuse(Status::Missing,
                  tr("Zur Aufzeichnung \"%1\" gibt es noch keinen Index.").arg(native(csvPath)));
}

IndexReader::Status IndexReader::open(const QString& csvPath, RecordingIndex index) {
    return check(csvPath, std::move(index), indexPathBeside(csvPath));
}

IndexReader::Status IndexReader::follow(const QString& csvPath,
                                        const std::function<void(RecordingIndex&)>& grow) {
    const bool same = m_status == Status::Ready && m_path == csvPath;
    if (!same) {
        m_index = RecordingIndex();
        dropCachedFrom(0);
    }
    const size_t settled = same && !m_index.levels.empty() ? m_index.levels.front().size() - 1 : 0;
    try {
        grow(m_index);
    } catch (const std::runtime_error& e) {
        m_path = csvPath;
        return refuse(Status::Stale, QString::fromUtf8(e.what()));
    }
    dropCachedFrom(settled);
    RecordingIndex grown = std::move(m_index);
    return check(csvPath, std::move(grown), indexPathBeside(csvPath), true);
}

IndexReader::Status IndexReader::check(const QString& csvPath, RecordingIndex index,
                                       const QString& indexPath, bool growing) {
    m_path = csvPath;
    const auto stale = [this, &indexPath](const QString& reason) {
        return refuse(Status::Stale,
                      tr("Der Index \"%1\" passt nicht mehr zur Aufzeichnung (%2); er wird neu "
                         "erstellt.")
                          .arg(native(indexPath), reason));
    };
    const auto now = describeFile(csvPath, index.lastBlockOffset(), index.rowsEnd);
    if (!now) {
        const qint64 size = QFileInfo(csvPath).size();
        if (QFileInfo::exists(csvPath) && size < index.file.size)
            return stale(tr("die Datei ist kürzer geworden"));
        return stale(tr("die Datei kann nicht gelesen werden"));
    }
    // A file still being written grows and changes its time; what it held stays.
    if (now->size > index.file.size && !growing)
        return stale(tr("die Datei ist gewachsen"));
    if (now->size < index.file.size)
        return stale(tr("die Datei ist kürzer geworden"));
    if (now->headerLine != index.file.headerLine)
        return stale(tr("ihre Kopfzeile ist eine andere"));
    if (now->modifiedMs != index.file.modifiedMs && !growing)
        return stale(tr("die Datei wurde geändert"));
    if (now->lastBlockHash != index.file.lastBlockHash)
        return stale(tr("ihr letzter Block ist ein anderer"));
    auto file = std::make_unique<QFile>(csvPath);
    if (!file->open(QIODevice::ReadOnly))
        return stale(tr("die Datei kann nicht gelesen werden"));
    m_file = std::move(file);
    m_index = std::move(index);
    if (!growing)
        dropCachedFrom(0);
    m_firstRow.clear();
    if (!m_index.levels.empty()) {
        m_firstRow.reserve(m_index.levels.front().size());
        quint64 row = 0;
        for (const IndexEntry& block : m_index.levels.front()) {
            m_firstRow.push_back(row);
            row += block.count;
        }
    }
    m_status = Status::Ready;
    m_message.clear();
    return m_status;
}

QString IndexReader::fileNotes() const {
    QStringList notes;
    if (m_index.brokenRows > 0) {
        notes << tr("%1 Zeilen der Aufzeichnung \"%2\" sind keine Aufzeichnungszeilen und "
                    "werden übergangen (die erste ist Zeile %3).")
                     .arg(m_index.brokenRows)
                     .arg(native(m_path))
                     .arg(m_index.firstBrokenLine);
    }
    if (m_index.tornEnd) {
        notes << tr("Die letzte Zeile der Aufzeichnung \"%1\" ist unvollständig (die Aufzeichnung "
                    "wurde abgebrochen) und wird nicht gezählt.")
                     .arg(native(m_path));
    }
    return notes.join(QLatin1Char('\n'));
}

std::optional<QByteArray> IndexReader::blockBytes(size_t block) {
    if (m_status != Status::Ready || m_index.levels.empty() ||
        block >= m_index.levels.front().size())
        return std::nullopt;
    const std::vector<IndexEntry>& blocks = m_index.levels.front();
    const IndexEntry& entry = blocks[block];
    const qint64 end = block + 1 < blocks.size() ? blocks[block + 1].offset : m_index.rowsEnd;
    QByteArray bytes;
    if (m_file->seek(entry.offset))
        bytes = m_file->read(end - entry.offset);
    if (bytes.size() != end - entry.offset) {
        refuse(Status::Stale, tr("Die Aufzeichnung \"%1\" passt nicht mehr zu ihrem Index (%2).")
                                  .arg(native(m_path), tr("die Datei ist kürzer geworden")));
        return std::nullopt;
    }
    return bytes;
}

namespace {

// Each line of `bytes` without its line end, with the row it holds (none for a broken line).
template <typename Take> void forEachLine(const QByteArray& bytes, Take take) {
    const char* data = bytes.constData();
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const void* found = std::memchr(data + pos, '\n', size_t(bytes.size() - pos));
        const qsizetype lineEnd = found ? static_cast<const char*>(found) - data : bytes.size();
        const qsizetype length =
            lineEnd > pos && data[lineEnd - 1] == '\r' ? lineEnd - 1 - pos : lineEnd - pos;
        const QByteArrayView line(data + pos, length);
        if (!take(line, parseRecordingRow(line)))
            return;
        pos = lineEnd + 1;
    }
}

} // namespace

const std::vector<RecordedFrame>* IndexReader::blockRows(size_t block) {
    if (const auto* cached = m_cache->find(cacheKey(block)))
        return cached;
    const auto bytes = blockBytes(block);
    if (!bytes)
        return nullptr;
    const IndexEntry& entry = m_index.levels.front()[block];
    std::vector<RecordedFrame> rows;
    rows.reserve(size_t(entry.count));
    forEachLine(*bytes, [&rows](QByteArrayView, const std::optional<RecordedFrame>& row) {
        if (row)
            rows.push_back(*row);
        return true;
    });
    if (rows.size() != entry.count || rows.front().TimeStampMs != entry.firstStamp ||
        rows.back().TimeStampMs != entry.lastStamp) {
        refuse(Status::Stale, tr("Die Aufzeichnung \"%1\" passt nicht mehr zu ihrem Index (%2).")
                                  .arg(native(m_path), tr("ihre Zeilen sind andere")));
        return nullptr;
    }
    return m_cache->insert(cacheKey(block), std::move(rows));
}

bool IndexReader::sumTimes(size_t level, size_t entry, qint64 fromMs, qint64 toMs,
                           IndexEntry& sum) {
    const IndexEntry& e = m_index.levels[level][entry];
    if (e.lastStamp < fromMs || e.firstStamp > toMs)
        return true;
    if (e.firstStamp >= fromMs && e.lastStamp <= toMs) {
        sum.append(e);
        return true;
    }
    if (level > 0) {
        const size_t below = m_index.levels[level - 1].size();
        const size_t first = entry * m_index.fanOut;
        for (size_t j = first; j < std::min(below, first + m_index.fanOut); ++j)
            if (!sumTimes(level - 1, j, fromMs, toMs, sum))
                return false;
        return true;
    }
    const std::vector<RecordedFrame>* rows = blockRows(entry);
    if (!rows)
        return false;
    for (const RecordedFrame& row : *rows)
        if (row.TimeStampMs >= fromMs && row.TimeStampMs <= toMs)
            sum.append(entryOfRow(row));
    return true;
}

std::optional<SpanStatistics> IndexReader::statisticsOfTimes(qint64 fromMs, qint64 toMs) {
    if (m_status != Status::Ready)
        return std::nullopt;
    IndexEntry sum;
    if (!m_index.levels.empty() && fromMs <= toMs) {
        const size_t top = m_index.levels.size() - 1;
        for (size_t i = 0; i < m_index.levels[top].size(); ++i)
            if (!sumTimes(top, i, fromMs, toMs, sum))
                return std::nullopt;
    }
    return SpanStatistics::of(sum);
}

std::optional<RecordedFrame> IndexReader::rowNear(qint64 ms) {
    if (m_status != Status::Ready || m_index.levels.empty())
        return std::nullopt;
    const std::vector<IndexEntry>& blocks = m_index.levels.front();
    // A block's stamps never fall, so the nearest row lies in a block whose span holds `ms`
    // or that ends or starts nearest to it; a scan of the entries costs less than one block.
    const auto distance = [ms](const IndexEntry& b) {
        return ms < b.firstStamp ? b.firstStamp - ms : (ms > b.lastStamp ? ms - b.lastStamp : 0);
    };
    qint64 best = std::numeric_limits<qint64>::max();
    for (const IndexEntry& b : blocks)
        best = std::min(best, distance(b));
    std::optional<RecordedFrame> nearest;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (distance(blocks[i]) != best)
            continue;
        const std::vector<RecordedFrame>* rows = blockRows(i);
        if (!rows)
            return std::nullopt;
        for (const RecordedFrame& row : *rows) {
            const qint64 d = std::abs(row.TimeStampMs - ms);
            const qint64 held = nearest ? std::abs(nearest->TimeStampMs - ms) : 0;
            if (!nearest || d < held || (d == held && row.TimeStampMs < nearest->TimeStampMs))
                nearest = row;
        }
    }
    return nearest;
}

bool IndexReader::copyRows(qint64 fromMs, qint64 toMs,
                           const std::function<bool(QByteArrayView)>& sink) {
    if (m_status != Status::Ready)
        return false;
    if (m_index.levels.empty())
        return true;
    const std::vector<IndexEntry>& blocks = m_index.levels.front();
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].lastStamp < fromMs || blocks[i].firstStamp > toMs)
            continue;
        const auto bytes = blockBytes(i);
        if (!bytes)
            return false;
        bool going = true;
        forEachLine(*bytes, [&](QByteArrayView line, const std::optional<RecordedFrame>& row) {
            if (row && row->TimeStampMs >= fromMs && row->TimeStampMs <= toMs)
                going = sink(line);
            return going;
        });
        if (!going)
            return false;
    }
    return true;
}

std::optional<QList<ColumnExtent>> IndexReader::columns(qint64 fromMs, qint64 toMs, int columns) {
    if (m_status != Status::Ready)
        return std::nullopt;
    QList<ColumnExtent> out(std::clamp(columns, 0, MaxColumns));
    if (out.isEmpty() || toMs <= fromMs || m_index.levels.empty())
        return out;
    toMs = std::min(toMs, fromMs + MaxSpanMs);
    m_question = {fromMs, toMs, int(out.size()), &out, false};
    const size_t top = m_index.levels.size() - 1;
    for (size_t i = 0; i < m_index.levels[top].size(); ++i)
        visit(top, i);
    m_question.out = nullptr;
    if (m_question.failed)
        return std::nullopt;
    return out;
}

void IndexReader::visit(size_t level, size_t entry) {
    ColumnQuestion& q = m_question;
    if (q.failed)
        return;
    const IndexEntry& e = m_index.levels[level][entry];
    if (e.lastStamp < q.from || e.firstStamp >= q.to)
        return;
    const qint64 span = q.to - q.from;
    const auto column = [&q, span](qint64 stamp) {
        return int((stamp - q.from) * q.columns / span);
    };
    const bool inside = e.firstStamp >= q.from && e.lastStamp < q.to;
    if (inside && column(e.firstStamp) == column(e.lastStamp)) {
        addToColumn((*q.out)[column(e.firstStamp)], e);
        return;
    }
    if (level > 0) {
        const size_t below = m_index.levels[level - 1].size();
        const size_t first = entry * m_index.fanOut;
        for (size_t j = first; j < std::min(below, first + m_index.fanOut); ++j)
            visit(level - 1, j);
        return;
    }
    // A block shorter than a column counts where it starts; only finer columns read its rows.
    if (inside && (e.lastStamp - e.firstStamp) * q.columns < span) {
        addToColumn((*q.out)[column(e.firstStamp)], e);
        return;
    }
    const std::vector<RecordedFrame>* rows = blockRows(entry);
    if (!rows) {
        q.failed = true;
        return;
    }
    for (const RecordedFrame& row : *rows) {
        if (row.TimeStampMs >= q.from && row.TimeStampMs < q.to)
            addRowToColumn((*q.out)[column(row.TimeStampMs)], row);
    }
}

IndexEntry IndexReader::wholeBlocks(size_t from, size_t to) const {
    IndexEntry sum;
    size_t i = from;
    while (i < to) {
        // The coarsest entry that starts at block i and ends at or before `to`.
        size_t level = 0;
        size_t width = 1;
        while (level + 1 < m_index.levels.size() && i % (width * m_index.fanOut) == 0 &&
               i + width * m_index.fanOut <= to) {
            width *= m_index.fanOut;
            ++level;
        }
        sum.append(m_index.levels[level][i / width]);
        i += width;
    }
    return sum;
}

std::optional<IndexEntry> IndexReader::rowsOf(size_t block, quint64 from, quint64 to) {
    const IndexEntry& entry = m_index.levels.front()[block];
    if (from == 0 && to + 1 == entry.count)
        return entry;
    const std::vector<RecordedFrame>* rows = blockRows(block);
    if (!rows)
        return std::nullopt;
    IndexEntry sum;
    for (quint64 i = from; i <= to; ++i)
        sum.append(entryOfRow((*rows)[size_t(i)]));
    return sum;
}

std::optional<SpanStatistics> IndexReader::statistics(quint64 firstRow, quint64 lastRow) {
    if (m_status != Status::Ready)
        return std::nullopt;
    if (firstRow > lastRow || lastRow >= rowCount()) {
        m_message = tr("Die Zeilen %1 bis %2 liegen nicht in der Aufzeichnung \"%3\".")
                        .arg(firstRow)
                        .arg(lastRow)
                        .arg(native(m_path));
        return std::nullopt;
    }
    const auto blockOf = [this](quint64 row) {
        return size_t(std::upper_bound(m_firstRow.begin(), m_firstRow.end(), row) -
                      m_firstRow.begin() - 1);
    };
    const size_t head = blockOf(firstRow);
    const size_t tail = blockOf(lastRow);
    if (head == tail) {
        const auto sums = rowsOf(head, firstRow - m_firstRow[head], lastRow - m_firstRow[head]);
        return sums ? std::optional(SpanStatistics::of(*sums)) : std::nullopt;
    }
    auto sums = rowsOf(head, firstRow - m_firstRow[head], m_index.levels.front()[head].count - 1);
    const auto last = rowsOf(tail, 0, lastRow - m_firstRow[tail]);
    if (!sums || !last)
        return std::nullopt;
    sums->append(wholeBlocks(head + 1, tail));
    sums->append(*last);
    return SpanStatistics::of(*sums);
}

} // namespace wavelo::recording
