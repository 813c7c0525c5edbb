// The decoded blocks a recording's reader keeps: within a budget of bytes, the least recently
// used dropped first, so a view that pans over many blocks reads each from the file once.
#include "device/frame.h"
#include "recording/blockcache.h"
#include "recording/indexbuilder.h"
#include "recording/indexreader.h"
#include "recording/recordingformat.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace wavelo::device;
using namespace wavelo::recording;

namespace {

std::vector<RecordedFrame> rowsOf(qint64 firstStamp, int count) {
    std::vector<RecordedFrame> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({firstStamp + i, i % 256, 7, 0});
    return rows;
}

constexpr quint32 BlockRows = 16;

// A recording of `blocks` blocks of 16 rows from `firstStamp` on, and its index.
RecordingIndex writeIndexed(const QString& path, qint64 firstStamp, int blocks) {
    QByteArray bytes(recordingBom.data(), recordingBom.size());
    bytes += recordingHeader() + "\r\n";
    IndexBuilder builder(BlockRows);
    builder.reset(bytes.size());
    RecordingRowWriter writer(",");
    for (int i = 0; i < blocks * int(BlockRows); ++i) {
        const DeviceSample sample{firstStamp + i, i % 256, 3, i % 256, 3, (i / 100) % 256};
        builder.add(bytes.size(), sample.TimeStampMs, sample.CountA, sample.CountB, sample.Inputs);
        writer.append(bytes, sample);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    file.close();
    RecordingIndex index = builder.finish(bytes.size());
    if (const auto described = describeFile(path, index.lastBlockOffset(), bytes.size()))
        index.file = *described;
    return index;
}

} // namespace

class BlockCacheTest : public QObject {
    Q_OBJECT
private slots:
    void leastRecentlyUsedGoesFirst_data();
    void leastRecentlyUsedGoesFirst();
    void aBlockLargerThanTheBudgetIsKeptAlone();
    void spanOfMoreThanAFewHundredBlocksReadTwiceReadsTheFileOnce();
    void readersSharingACacheKeepTheirOwnBlocks();
};

void BlockCacheTest::leastRecentlyUsedGoesFirst_data() {
    // Blocks of 16 rows, a budget of three; "+n" keeps block n, "?n" asks for it.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("kept");
    QTest::newRow("in the order kept")
        << QStringList{"+1", "+2", "+3", "+4"} << QList<int>{2, 3, 4};
    QTest::newRow("the oldest asked for again stays")
        << QStringList{"+1", "+2", "+3", "?1", "+4"} << QList<int>{1, 3, 4};
    QTest::newRow("not by the block's number")
        << QStringList{"+9", "+5", "+7", "?9", "?5", "+1", "+2"} << QList<int>{5, 1, 2};
    QTest::newRow("kept again, counted once")
        << QStringList{"+1", "+2", "+1", "+1", "+3"} << QList<int>{1, 2, 3};
    // A growing file's last blocks dropped ("-n": from block n on); the room is free again.
    QTest::newRow("dropped from a block on")
        << QStringList{"+4", "+1", "+6", "-4", "+2"} << QList<int>{1, 2};
}

void BlockCacheTest::leastRecentlyUsedGoesFirst() {
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, kept);
    const size_t block = BlockCache::bytesOf(rowsOf(0, 16));
    BlockCache cache(3 * block);
    for (const QString& step : steps) {
        const int number = step.mid(1).toInt();
        if (step.startsWith('+')) {
            const auto* rows = cache.insert(size_t(number), rowsOf(number * 1000, 16));
            QCOMPARE(rows->front().TimeStampMs, qint64(number) * 1000);
        } else if (step.startsWith('-')) {
            cache.eraseFrom(size_t(number));
        } else {
            QVERIFY2(cache.find(size_t(number)), qPrintable(step));
        }
        QVERIFY(cache.bytes() <= cache.budget());
    }
    QCOMPARE(cache.blocks(), size_t(kept.size()));
    QCOMPARE(cache.bytes(), kept.size() * block);
    for (const int number : kept) {
        const auto* rows = cache.find(size_t(number));
        QVERIFY2(rows, qPrintable(QString::number(number)));
        QCOMPARE(rows->front().TimeStampMs, qint64(number) * 1000);
    }
}

void BlockCacheTest::aBlockLargerThanTheBudgetIsKeptAlone() {
    BlockCache cache(BlockCache::bytesOf(rowsOf(0, 16)));
    cache.insert(1, rowsOf(1000, 16));
    const auto* large = cache.insert(2, rowsOf(2000, 64));
    QVERIFY(large);
    QCOMPARE(large->size(), size_t(64));
    QCOMPARE(cache.blocks(), size_t(1));
    QVERIFY(!cache.find(1));
    cache.clear();
    QCOMPARE(cache.blocks(), size_t(0));
    QCOMPARE(cache.bytes(), size_t(0));
    QVERIFY(!cache.find(2));
}

// 300 blocks, as a view's columns show several hundred at once: after one pass every block is
// answered again with the file gone to nothing, in the other order.
void BlockCacheTest::spanOfMoreThanAFewHundredBlocksReadTwiceReadsTheFileOnce() {
    constexpr int Blocks = 300;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.csv"));
    const RecordingIndex index = writeIndexed(path, 1700000000000, Blocks);
    QCOMPARE(index.levels.front().size(), size_t(Blocks));

    IndexReader reader;
    QCOMPARE(reader.open(path, index), IndexReader::Status::Ready);
    for (size_t block = 0; block < Blocks; ++block)
        QVERIFY2(reader.blockRows(block), qPrintable(reader.message()));
    QVERIFY(QFile::resize(path, 0));
    for (size_t block = Blocks; block-- > 0;) {
        const auto* rows = reader.blockRows(block);
        QVERIFY2(rows, qPrintable(QStringLiteral("block %1: %2").arg(block).arg(reader.message())));
        QCOMPARE(rows->size(), size_t(BlockRows));
        QCOMPARE(rows->front().TimeStampMs, 1700000000000 + qint64(block * BlockRows));
    }
}

// The files of a timeline share one budget: a block of one file is never taken for the same
// block of another, and a file opened again drops only its own blocks.
void BlockCacheTest::readersSharingACacheKeepTheirOwnBlocks() {
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("a.csv"));
    const QString second = dir.filePath(QStringLiteral("b.csv"));
    const RecordingIndex firstIndex = writeIndexed(first, 1700000000000, 4);
    const RecordingIndex secondIndex = writeIndexed(second, 1800000000000, 4);
    auto cache = std::make_shared<BlockCache>(IndexReader::CacheBytes);
    IndexReader a(cache);
    IndexReader b(cache);
    QCOMPARE(a.open(first, firstIndex), IndexReader::Status::Ready);
    QCOMPARE(b.open(second, secondIndex), IndexReader::Status::Ready);
    for (size_t block = 0; block < 4; ++block) {
        QCOMPARE(a.blockRows(block)->front().TimeStampMs, 1700000000000 + qint64(block * 16));
        QCOMPARE(b.blockRows(block)->front().TimeStampMs, 1800000000000 + qint64(block * 16));
    }
    QCOMPARE(cache->blocks(), size_t(8));
    QCOMPARE(a.open(first, firstIndex), IndexReader::Status::Ready);
    QCOMPARE(cache->blocks(), size_t(4));
    QVERIFY(QFile::resize(second, 0));
    QCOMPARE(b.blockRows(3)->front().TimeStampMs, 1800000000000 + 3 * 16);
}

QTEST_GUILESS_MAIN(BlockCacheTest)
#include "tst_blockcache.moc"
