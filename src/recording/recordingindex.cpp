#include "recording/recordingindex.h"

#include "recording/recordingformat.h"

#include <algorithm>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>

namespace wavelo::recording {

namespace {

constexpr QByteArrayView Magic("WAVELOIX");
constexpr qsizetype EntrySize = 216;
// Far beyond any sensible block or fan-out; keeps a damaged header from asking for nonsense.
constexpr quint32 MaxBlockRows = 1u << 20;
constexpr quint32 MaxFanOut = 1024;
constexpr qsizetype MaxHeaderLine = 4096;

QString tr(const char* text) {
    return QCoreApplication::translate("wavelo::recording::RecordingIndex", text);
}

void mergeChannel(IndexEntry::Channel& into, const IndexEntry::Channel& next) {
    into.min = std::min(into.min, next.min);
    into.max = std::max(into.max, next.max);
    into.sum += next.sum;
    into.sumOfSquares += next.sumOfSquares;
}

template <typename T> void put(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// Reads little-endian fields in order; past the end it reads zeros and remembers that it did.
class FieldReader {
public:
    explicit FieldReader(QByteArrayView bytes) : m_bytes(bytes) {}
    template <typename T> T get() {
        if (m_bytes.size() - m_pos < qsizetype(sizeof(T))) {
            m_short = true;
            m_pos = m_bytes.size();
            return T{};
        }
        const T value = qFromLittleEndian<T>(m_bytes.data() + m_pos);
        m_pos += sizeof(T);
        return value;
    }
    QByteArrayView take(qsizetype n) {
        if (n < 0 || m_bytes.size() - m_pos < n) {
            m_short = true;
            m_pos = m_bytes.size();
            return {};
        }
        const QByteArrayView part = m_bytes.sliced(m_pos, n);
        m_pos += n;
        return part;
    }
    // Bytes kept for later versions, which this one writes as zeros.
    void skipReserved(qsizetype n) {
        for (const char c : take(n))
            m_short = m_short || c != 0;
    }
    qsizetype left() const { return m_bytes.size() - m_pos; }
    // Read past the end, or found what this version never writes.
    bool isShort() const { return m_short; }

private:
    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
    bool m_short = false;
};

void putChannel(QByteArray& out, const IndexEntry::Channel& c) {
    put<qint32>(out, c.min);
    put<qint32>(out, c.max);
    put<qint64>(out, c.sum);
    put<quint64>(out, c.sumOfSquares);
}

IndexEntry::Channel getChannel(FieldReader& in) {
    IndexEntry::Channel c;
    c.min = in.get<qint32>();
    c.max = in.get<qint32>();
    c.sum = in.get<qint64>();
    c.sumOfSquares = in.get<quint64>();
    return c;
}

void putEntry(QByteArray& out, const IndexEntry& e) {
    put<qint64>(out, e.offset);
    put<quint64>(out, e.count);
    put<qint64>(out, e.firstStamp);
    put<qint64>(out, e.lastStamp);
    putChannel(out, e.a);
    putChannel(out, e.b);
    put<quint8>(out, e.firstInputs);
    put<quint8>(out, e.lastInputs);
    out.append(6, '\0');
    for (const quint64 n : e.high)
        put<quint64>(out, n);
    for (const quint64 n : e.edges)
        put<quint64>(out, n);
}

IndexEntry getEntry(FieldReader& in) {
    IndexEntry e;
    e.offset = in.get<qint64>();
    e.count = in.get<quint64>();
    e.firstStamp = in.get<qint64>();
    e.lastStamp = in.get<qint64>();
    e.a = getChannel(in);
    e.b = getChannel(in);
    e.firstInputs = in.get<quint8>();
    e.lastInputs = in.get<quint8>();
    in.skipReserved(6);
    for (quint64& n : e.high)
        n = in.get<quint64>();
    for (quint64& n : e.edges)
        n = in.get<quint64>();
    return e;
}

bool plausibleChannel(const IndexEntry::Channel& c, quint64 count) {
    // Rows hold counts of four characters; their sums then fit with room to spare.
    if (c.min > c.max || c.min < -999 || c.max > 9999 || count > (quint64(1) << 40))
        return false;
    const qint64 n = qint64(count);
    return c.sum >= qint64(c.min) * n && c.sum <= qint64(c.max) * n;
}

// A block as the builder makes it: rows, stamps in order, counts of rows within reason.
bool plausibleBlock(const IndexEntry& e, quint32 blockRows) {
    if (e.count == 0 || e.count > blockRows || e.firstStamp > e.lastStamp)
        return false;
    if (!plausibleChannel(e.a, e.count) || !plausibleChannel(e.b, e.count))
        return false;
    for (int i = 0; i < 8; ++i) {
        if (e.high[i] > e.count || e.edges[i] >= e.count)
            return false;
    }
    return true;
}

QByteArray sha256(QByteArrayView bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace

void IndexEntry::append(const IndexEntry& next) {
    if (count == 0) {
        *this = next;
        return;
    }
    if (next.count == 0)
        return;
    count += next.count;
    firstStamp = std::min(firstStamp, next.firstStamp);
    lastStamp = std::max(lastStamp, next.lastStamp);
    mergeChannel(a, next.a);
    mergeChannel(b, next.b);
    const quint8 changed = lastInputs ^ next.firstInputs;
    for (int i = 0; i < 8; ++i) {
        high[i] += next.high[i];
        edges[i] += next.edges[i] + ((changed >> i) & 1);
    }
    lastInputs = next.lastInputs;
}

void RecordingIndex::buildLevels(size_t fromBlock) {
    if (levels.empty() || levels.front().empty()) {
        levels.clear();
        return;
    }
    // The first entry of levels[k] that changed: those before it, and the entries above that
    // cover only them, stand as they were.
    size_t changed = fromBlock;
    size_t k = 0;
    for (; levels[k].size() > 1; ++k) {
        if (levels.size() == k + 1)
            levels.emplace_back();
        const std::vector<IndexEntry>& below = levels[k];
        std::vector<IndexEntry>& above = levels[k + 1];
        const size_t first = std::min(changed / fanOut, above.size());
        above.resize(first);
        above.reserve(below.size() / fanOut + 1);
        for (size_t i = first * fanOut; i < below.size(); i += fanOut) {
            IndexEntry sum;
            for (size_t j = i; j < std::min(below.size(), i + fanOut); ++j)
                sum.append(below[j]);
            above.push_back(sum);
        }
        changed = first;
    }
    levels.resize(k + 1);
}

QByteArray serializeIndex(const RecordingIndex& index) {
    QByteArray out;
    qsizetype entries = 0;
    for (const auto& level : index.levels)
        entries += qsizetype(level.size());
    out.reserve(IndexChecksumEnd + index.file.headerLine.size() +
                8 * qsizetype(index.levels.size()) + entries * EntrySize);
    out.append(Magic.data(), Magic.size());
    put<quint32>(out, RecordingIndex::Version);
    put<quint32>(out, index.blockRows);
    put<quint32>(out, index.fanOut);
    put<quint32>(out, quint32(index.levels.size()));
    put<qint64>(out, index.file.size);
    put<qint64>(out, index.file.modifiedMs);
    put<qint64>(out, index.rowsStart);
    put<qint64>(out, index.rowsEnd);
    put<quint64>(out, index.brokenRows);
    put<quint64>(out, index.firstBrokenLine);
    put<quint32>(out, quint32(index.file.headerLine.size()));
    put<quint32>(out, index.tornEnd ? 1u : 0u);
    out.append(index.file.lastBlockHash.leftJustified(32, '\0', true));
    Q_ASSERT(out.size() == IndexChecksumOffset);
    out.append(32, '\0');
    out.append(index.file.headerLine);
    for (const auto& level : index.levels) {
        put<quint64>(out, quint64(level.size()));
        for (const IndexEntry& e : level)
            putEntry(out, e);
    }
    const QByteArray sum = sha256(QByteArrayView(out).sliced(IndexChecksumEnd));
    std::copy(sum.begin(), sum.end(), out.begin() + IndexChecksumOffset);
    return out;
}

std::optional<RecordingIndex> parseIndex(QByteArrayView bytes, QString* why) {
    const auto refuse = [why](const QString& reason) -> std::optional<RecordingIndex> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (bytes.size() < IndexChecksumEnd || !bytes.startsWith(Magic))
        return refuse(tr("keine Indexdatei"));
    FieldReader in(bytes);
    in.take(Magic.size());
    const quint32 version = in.get<quint32>();
    if (version != RecordingIndex::Version)
        return refuse(tr("Version %1 statt %2").arg(version).arg(RecordingIndex::Version));
    if (sha256(bytes.sliced(IndexChecksumEnd)) !=
        bytes.sliced(IndexChecksumOffset, IndexChecksumEnd - IndexChecksumOffset))
        return refuse(tr("die Prüfsumme stimmt nicht"));
    const QString damaged = tr("der Inhalt ist widersprüchlich");
    RecordingIndex index;
    index.blockRows = in.get<quint32>();
    index.fanOut = in.get<quint32>();
    const quint32 levelCount = in.get<quint32>();
    index.file.size = in.get<qint64>();
    index.file.modifiedMs = in.get<qint64>();
    index.rowsStart = in.get<qint64>();
    index.rowsEnd = in.get<qint64>();
    index.brokenRows = in.get<quint64>();
    index.firstBrokenLine = in.get<quint64>();
    const quint32 headerLength = in.get<quint32>();
    const quint32 flags = in.get<quint32>();
    index.tornEnd = flags & 1;
    index.file.lastBlockHash = in.take(32).toByteArray();
    in.take(32);
    if (index.blockRows < 1 || index.blockRows > MaxBlockRows || index.fanOut < 2 ||
        index.fanOut > MaxFanOut || levelCount > 64 || headerLength > MaxHeaderLine || flags > 1 ||
        index.rowsStart < 0 || index.rowsStart > index.rowsEnd || index.rowsEnd > index.file.size ||
        (index.brokenRows == 0) != (index.firstBrokenLine == 0))
        return refuse(damaged);
    index.file.headerLine = in.take(headerLength).toByteArray();
    for (quint32 k = 0; k < levelCount; ++k) {
        const quint64 n = in.get<quint64>();
        if (n == 0 || n > quint64(in.left() / EntrySize))
            return refuse(damaged);
        std::vector<IndexEntry> level;
        level.reserve(size_t(n));
        for (quint64 i = 0; i < n; ++i)
            level.push_back(getEntry(in));
        index.levels.push_back(std::move(level));
    }
    if (in.isShort() || in.left() != 0)
        return refuse(damaged);
    if (levelCount == 0)
        return index.rowsEnd == index.rowsStart ? std::optional(index) : refuse(damaged);
    // The blocks must be what the builder makes, and every level above their sums.
    const std::vector<IndexEntry>& blocks = index.levels.front();
    for (size_t i = 0; i < blocks.size(); ++i) {
        const IndexEntry& e = blocks[i];
        const qint64 start = i == 0 ? index.rowsStart : blocks[i - 1].offset + 1;
        if (!plausibleBlock(e, index.blockRows) || e.offset < start || e.offset >= index.rowsEnd)
            return refuse(damaged);
    }
    RecordingIndex rebuilt;
    rebuilt.fanOut = index.fanOut;
    rebuilt.levels.push_back(blocks);
    rebuilt.buildLevels();
    if (rebuilt.levels != index.levels)
        return refuse(damaged);
    return index;
}

std::optional<IndexedFile> describeFile(const QString& path, qint64 lastBlockOffset,
                                        qint64 rowsEnd) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    IndexedFile described;
    described.size = file.size();
    described.modifiedMs = QFileInfo(file).lastModified().toMSecsSinceEpoch();
    QByteArray first = file.readLine(MaxHeaderLine);
    if (first.startsWith(recordingBom))
        first.remove(0, recordingBom.size());
    while (first.endsWith('\n') || first.endsWith('\r'))
        first.chop(1);
    described.headerLine = first;
    if (lastBlockOffset < 0 || rowsEnd < lastBlockOffset || rowsEnd > described.size ||
        !file.seek(lastBlockOffset))
        return std::nullopt;
    const QByteArray last = file.read(rowsEnd - lastBlockOffset);
    if (last.size() != rowsEnd - lastBlockOffset)
        return std::nullopt;
    described.lastBlockHash = sha256(last);
    return described;
}

QString indexPathBeside(const QString& csvPath) {
    return csvPath + QStringLiteral(".idx");
}

QString indexPathInCache(const QString& csvPath) {
    const QString absolute = QFileInfo(csvPath).absoluteFilePath();
    const QByteArray key =
        QCryptographicHash::hash(absolute.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("recording-index/") + QString::fromLatin1(key) + QLatin1Char('-') +
                  QFileInfo(csvPath).fileName() + QStringLiteral(".idx"));
}

QString writeIndex(const QString& csvPath, const RecordingIndex& index, QString* why) {
    const QByteArray bytes = serializeIndex(index);
    QString error;
    for (const QString& path : {indexPathBeside(csvPath), indexPathInCache(csvPath)}) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile out(path);
        if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit())
            return path;
        error = out.errorString();
    }
    if (why)
        *why = tr("Der Index zu \"%1\" kann nicht geschrieben werden: %2")
                   .arg(QDir::toNativeSeparators(csvPath), error);
    return QString();
}

} // namespace wavelo::recording
