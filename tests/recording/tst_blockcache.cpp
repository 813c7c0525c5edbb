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

} // namespace

class BlockCacheTest : public QObject {
    Q_OBJECT
private slots:
    void leastRecentlyUsedGoesFirst_data();
    void leastRecentlyUsedGoesFirst();
    void aBlockLargerThanTheBudgetIsKeptAlone();
    void spanOfMoreThanAFewHundredBlocksReadTwiceReadsTheFileOnce();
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
    constexpr quint32 BlockRows = 16;
    constexpr int Blocks = 300;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.csv"));
    QByteArray bytes(recordingBom.data(), recordingBom.size());
    bytes += recordingHeader() + "\r\n";
    IndexBuilder builder(BlockRows);
    builder.reset(bytes.size());
    RecordingRowWriter writer(",");
    for (int i = 0; i < Blocks * int(BlockRows); ++i) {
        const DeviceSample sample{1700000000000 + i, i % 256, 3, i % 256, 3, (i / 100) % 256};
        builder.add(bytes.size(), sample.TimeStampMs, sample.CountA, sample.CountB, sample.Inputs);
        writer.append(bytes, sample);
    }
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    RecordingIndex index = builder.finish(bytes.size());
    const auto described = describeFile(path, index.lastBlockOffset(), bytes.size());
    QVERIFY(described);
    index.file = *described;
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

QTEST_GUILESS_MAIN(BlockCacheTest)
#include "tst_blockcache.moc"
