/*
 * Feeds FrameStream whole, cut, joined and noisy reads, and checks which frames come out and how
 * much text waits for the next read. feed returns the frames that a read completes and keeps an
 * unfinished rest, the carry, whose size pendingSize reports and which clear drops. Because the
 * carry links one read to the next, the order of reads matters and each test makes its own stream.
 */
#include "device/frame.h"
#include "device/framestream.h"

#include <QRandomGenerator>
#include <QTest>

using namespace wavelo::device;

namespace {

// Different n give different stamps, so a lost or swapped frame shows up in a comparison. Count A
// repeats after 256: n = 300 gives stamp 1700000000300 and "0044".
QByteArray frameNo(int n) {
    return "][" + QByteArray::number(1700000000000LL + n).rightJustified(13, '0') + " " +
           QByteArray::number(n % 256).rightJustified(4, '0') + " 0128 0005";
}

using Reads = QList<QByteArray>;

struct Fed {
    QList<QByteArray> frames;
    // The peak over the reads, not the final size, so a carry that grows and shrinks again is
    // still noticed.
    qsizetype largestCarry = 0;
};

Fed feedAll(FrameStream& stream, const Reads& reads) {
    Fed fed;
    for (const QByteArray& read : reads) {
        fed.frames += stream.feed(read);
        fed.largestCarry = qMax(fed.largestCarry, stream.pendingSize());
    }
    return fed;
}

} // namespace

class TestFrameStream : public QObject {
    Q_OBJECT

private slots:
    void streams_data();
    void streams();
    void splitAtEveryPosition();
    void clearDropsCarry();
    void noiseKeepsCarrySmall();
    void flood();
};

void TestFrameStream::streams_data() {
    QTest::addColumn<Reads>("reads");
    QTest::addColumn<QList<QByteArray>>("expected");

    const QByteArray f1 = frameNo(1), f2 = frameNo(2), f3 = frameNo(3);
    QTest::newRow("one frame per read") << Reads{f1, f2} << QList<QByteArray>{f1, f2};
    QTest::newRow("two frames in one read") << Reads{f1 + f2} << QList<QByteArray>{f1, f2};
    // The carry is 7 characters after the first read and 20 after the second, which completes f1;
    // the last 10 complete f2.
    QTest::newRow("three reads for two frames")
        << Reads{f1.left(7), f1.mid(7) + f2.left(20), f2.mid(20)} << QList<QByteArray>{f1, f2};
    QTest::newRow("cut-off frame then a good one")
        << Reads{f1.left(17) + f2} << QList<QByteArray>{f2};
    // Counting 30 characters from the first marker would take in the "]" of f2 and lose that
    // frame.
    QTest::newRow("cut-off frame whose last character starts the next")
        << Reads{f1.left(29) + f2} << QList<QByteArray>{f2};
    // The read ends before the "[" shows whether the "]" starts a frame; the broken one goes out
    // to be reported, and the next frame is not lost.
    QTest::newRow("candidate ending in ] at the end of a read")
        << Reads{f1.left(29) + "]", f2.mid(1)} << QList<QByteArray>{f1.left(29) + "]", f2};
    QTest::newRow("cut-off frame across reads")
        << Reads{f1.left(17), f2, f3} << QList<QByteArray>{f2, f3};
    // In "]]]" followed by f2, just the "]" directly before a "[" opens a frame.
    QTest::newRow("noise between frames")
        << Reads{"garbage" + f1 + "O10005 [x]]]" + f2 + "]"} << QList<QByteArray>{f1, f2};
    QTest::newRow("lone ] at the end of a read")
        << Reads{"noise]", f1.mid(1)} << QList<QByteArray>{f1};
    QTest::newRow("[ ] that is not a start")
        << Reads{"[]" + f1.mid(2), f2} << QList<QByteArray>{f2};
    // An empty read must neither drop the carry nor release it; here it holds just the two marker
    // characters.
    QTest::newRow("empty reads") << Reads{QByteArray(), f1.left(2), QByteArray(), f1.mid(2)}
                                 << QList<QByteArray>{f1};
    QTest::newRow("NULs and high bytes")
        << Reads{QByteArray("\0\xff][\0", 5) + f1, QByteArray(1024, '\0')} << QList<QByteArray>{f1};
    // A frame whose fields are bad is still a frame: the decoder reports it, not the stream.
    QTest::newRow("bad field passes through")
        << Reads{"][0000000000999 02a5 0128 0005"}
        << QList<QByteArray>{"][0000000000999 02a5 0128 0005"};
}

void TestFrameStream::streams() {
    QFETCH(Reads, reads);
    QFETCH(QList<QByteArray>, expected);
    FrameStream stream;
    const Fed fed = feedAll(stream, reads);
    QCOMPARE(fed.frames, expected);
    // The carry stays below 30 characters, since a full candidate is handed out or dropped.
    QVERIFY(fed.largestCarry < FrameLength);
}

void TestFrameStream::splitAtEveryPosition() {
    const QByteArray text = frameNo(1) + frameNo(2);
    // The range includes both ends, where one of the two reads is empty.
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        FrameStream stream;
        const Fed fed = feedAll(stream, {text.left(cut), text.mid(cut)});
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        QCOMPARE(fed.frames, (QList<QByteArray>{frameNo(1), frameNo(2)}));
        QCOMPARE(stream.pendingSize(), 0);
    }
}

void TestFrameStream::clearDropsCarry() {
    FrameStream stream;
    QVERIFY(stream.feed(frameNo(1).left(20)).isEmpty());
    QCOMPARE(stream.pendingSize(), 20);
    stream.clear();
    QCOMPARE(stream.pendingSize(), 0);
    // The tail of the old frame must not join anything after a reconnect.
    QCOMPARE(stream.feed(frameNo(1).mid(20) + frameNo(2)), QList<QByteArray>{frameNo(2)});
}

// Random bytes rich in "]" and "[": whatever comes, the carry stays short and every frame
// handed out has the frame's shape.
void TestFrameStream::noiseKeepsCarrySmall() {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator rng(20240611);
    FrameStream stream;
    // sizeof also counts the literal's own terminator, so NUL is drawn for 2 of the 18 indices.
    const char alphabet[] = "][0123456789 -\r\n\0";
    for (int read = 0; read < 2000; ++read) {
        QByteArray bytes(rng.bounded(1, 1025), '\0');
        for (char& c : bytes)
            c = alphabet[rng.bounded(int(sizeof alphabet))];
        for (const QByteArray& frame : stream.feed(bytes))
            QVERIFY(isFrame(frame) && !frame.mid(2).contains("]["));
        QVERIFY(stream.pendingSize() < FrameLength);
    }
    // After the noise, whatever the carry holds, a good frame still comes through.
    const QList<QByteArray> last = stream.feed(frameNo(7));
    // Must come before back(), which needs a list that is not empty.
    QVERIFY(!last.isEmpty());
    QCOMPARE(last.back(), frameNo(7));
}

void TestFrameStream::flood() {
    FrameStream stream;
    QVERIFY(stream.feed(QByteArray(10 * 1024 * 1024, ']')).isEmpty());
    // Just the last "]" can still become a marker, if the next read starts with "[".
    QCOMPARE(stream.pendingSize(), 1);

    QByteArray frames;
    for (int i = 0; i < 10 * 1024 * 1024 / FrameLength; ++i)
        frames += frameNo(i);
    // 10485760 / 30 gives 349525 frames. Without the last 5 characters, 349524 are complete and 25
    // characters wait for the final read. The "]" left from the flood must not spoil the first
    // frame.
    const QList<QByteArray> found = stream.feed(frames.left(frames.size() - 5));
    QCOMPARE(found.size(), 10 * 1024 * 1024 / FrameLength - 1);
    QCOMPARE(found.front(), frameNo(0));
    QCOMPARE(stream.feed(frames.right(5)).size(), 1);
}

QTEST_APPLESS_MAIN(TestFrameStream)
#include "tst_framestream.moc"
