// The recording file: its rows both ways, and the writer against a disk that fills up.
#include "recording/recordingformat.h"
#include "recording/recordingwriter.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/resource.h>

using namespace wavelo::device;
using namespace wavelo::recording;

namespace {

// The two counts fill both pairs of the sample, so a row made from it shows each count twice, as
// 127;45;127;45.
DeviceSample sample(qint64 ms, qint32 a, qint32 b, qint32 inputs) {
    return DeviceSample{ms, a, b, a, b, inputs};
}

QByteArray row(const DeviceSample& s, const QByteArray& point) {
    QByteArray out;
    RecordingRowWriter(point).append(out, s);
    return out;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Lowers this process's file-size limit for as long as it lives. Only the soft limit moves, so
// it can always be put back, also without root; the signal that a write past the limit would
// raise is ignored, so the write fails with an error instead.
class FileSizeLimit {
public:
    // The limit covers the whole process, so it holds for other files the test writes meanwhile, a
    // log in a file included; keep its scope short. The old limit is read first because the
    // destructor needs it.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        // The limit goes back before the handler: the other way round, a write past the limit in
        // between would meet the default action and end the process.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // Check this before writing: if the limit was not set, the writes would simply succeed.
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};

} // namespace

// The first slots check the row text in both directions without a file; the writer slots then work
// on real files and watch failed(), by which the writer tells that it has stopped. The class holds
// no state between them.
class RecordingFileTest : public QObject {
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void parse_data();
    void parse();
    void frameTextDecodesToTheRow_data();
    void frameTextDecodesToTheRow();
    void writerFileStartsWithMarkAndHeader();
    void writerFlushesWithinASecond();
    void writerCannotCreate();
    void writerOnAFullDevice();
    void writerAtTheFileSizeLimitKeepsWholeRows();
    void writerStopsWhenTheFileIsNoLongerAtItsPath_data();
    void writerStopsWhenTheFileIsNoLongerAtItsPath();
};

void RecordingFileTest::rows_data() {
    QTest::addColumn<DeviceSample>("sample");
    QTest::addColumn<QByteArray>("point");
    QTest::addColumn<QByteArray>("expected");
    // Voltages are counts times 5 / 255: 127 gives 2.490 and 45 gives 0.882, printed with two
    // decimals and the chosen point.
    QTest::newRow("German") << sample(1700000000123, 127, 45, 3) << QByteArray(",")
                            << QByteArray("1700000000123;2023-11-14T22:13:20.123Z;127;45;127;45;3;"
                                          "2,49;0,88\r\n");
    QTest::newRow("English") << sample(1700000000123, 255, 0, 255) << QByteArray(".")
                             << QByteArray("1700000000123;2023-11-14T22:13:20.123Z;255;0;255;0;"
                                           "255;5.00;0.00\r\n");
    QTest::newRow("epoch") << sample(0, 0, 0, 0) << QByteArray(",")
                           << QByteArray("0;1970-01-01T00:00:00.000Z;0;0;0;0;0;0,00;0,00\r\n");
    // A stamp before the epoch counts back from the next second.
    QTest::newRow("before epoch") << sample(-1, -1, 9999, 0) << QByteArray(",")
                                  << QByteArray("-1;1969-12-31T23:59:59.999Z;-1;9999;-1;9999;0;"
                                                "-0,02;196,06\r\n");
    QTest::newRow("largest stamp")
        << sample(9999999999999, 1, 2, 128) << QByteArray(",")
        << QByteArray("9999999999999;2286-11-20T17:46:39.999Z;1;2;1;2;128;0,02;0,04\r\n");
    // Like the largest stamp, this one takes 13 characters, here with the sign. It is 1 ms after a
    // whole second, so the milliseconds are 001 and not 999.
    QTest::newRow("smallest stamp")
        << sample(-999999999999, 1, 2, 4) << QByteArray(",")
        << QByteArray("-999999999999;1938-04-24T22:13:20.001Z;1;2;1;2;4;0,02;0,04\r\n");
}

void RecordingFileTest::rows() {
    QFETCH(DeviceSample, sample);
    QFETCH(QByteArray, point);
    QFETCH(QByteArray, expected);
    QCOMPARE(row(sample, point), expected);
}

void RecordingFileTest::parse_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("stamp");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("inputs");
    QTest::newRow("whole") << QByteArray("1700000000123;2023-11-14T22:13:20.123Z;127;45;127;45;3;"
                                         "2,49;0,88")
                           << true << qint64(1700000000123) << 127 << 45 << 3;
    QTest::newRow("volts cut off") << QByteArray("12;1970-01-01T00:00:00.012Z;1;2;1;2;255;0,0")
                                   << true << qint64(12) << 1 << 2 << 255;
    QTest::newRow("no volts") << QByteArray("12;x;1;2;1;2;255") << true << qint64(12) << 1 << 2
                              << 255;
    QTest::newRow("negatives and blanks")
        << QByteArray(" -5 ;t; -999;+12;0;0; 0;;") << true << qint64(-5) << -999 << 12 << 0;
    QTest::newRow("cut in the inputs")
        << QByteArray("12;t;1;2;1;2;") << false << qint64(0) << 0 << 0 << 0;
    QTest::newRow("too few columns") << QByteArray("12;t;1;2") << false << qint64(0) << 0 << 0 << 0;
    QTest::newRow("no time") << QByteArray("12;;1;2;1;2;3") << false << qint64(0) << 0 << 0 << 0;
    QTest::newRow("not a number") << QByteArray("12;t;1a;2;1;2;3") << false << qint64(0) << 0 << 0
                                  << 0;
    QTest::newRow("decimal count")
        << QByteArray("12;t;1,5;2;1;2;3") << false << qint64(0) << 0 << 0 << 0;
    QTest::newRow("count too large")
        << QByteArray("12;t;10000;2;1;2;3") << false << qint64(0) << 0 << 0 << 0;
    QTest::newRow("count too small")
        << QByteArray("12;t;-1000;2;1;2;3") << false << qint64(0) << 0 << 0 << 0;
    QTest::newRow("stamp too large")
        << QByteArray("10000000000000;t;1;2;1;2;3") << false << qint64(0) << 0 << 0 << 0;
    QTest::newRow("header") << recordingHeader() << false << qint64(0) << 0 << 0 << 0;
    QTest::newRow("empty") << QByteArray() << false << qint64(0) << 0 << 0 << 0;
    // What the fields have always taken and refused, row by row, kept as rows are read faster.
    QTest::newRow("a plus before the minus")
        << QByteArray("+-5;t;+-999;2;1;2;3") << true << qint64(-5) << -999 << 2 << 3;
    QTest::newRow("a minus before the plus")
        << QByteArray("-+5;t;1;2;1;2;3") << false << qint64(0) << 0 << 0 << 0;
    QTest::newRow("two pluses") << QByteArray("12;t;++1;2;1;2;3") << false << qint64(0) << 0 << 0
                                << 0;
    QTest::newRow("a sign alone") << QByteArray("12;t;1;2;1;2;-") << false << qint64(0) << 0 << 0
                                  << 0;
    QTest::newRow("a plus and blanks alone")
        << QByteArray("12;t;1; + ;1;2;3") << false << qint64(0) << 0 << 0 << 0;
    QTest::newRow("every ASCII blank around the numbers")
        << QByteArray("\t12\v;t;\f1\r;\n2 ;1;2; 3\r") << true << qint64(12) << 1 << 2 << 3;
    QTest::newRow("a blank within a number")
        << QByteArray("1 2;t;1;2;1;2;3") << false << qint64(0) << 0 << 0 << 0;
    QTest::newRow("a blank after the sign")
        << QByteArray("12;t;- 1;2;1;2;3") << false << qint64(0) << 0 << 0 << 0;
    QTest::newRow("a blank that is not ASCII") << QByteArray("12;t;\xA0"
                                                             "1;2;1;2;3")
                                               << false << qint64(0) << 0 << 0 << 0;
    QTest::newRow("a zero byte after a number")
        << QByteArray("12\0;t;1;2;1;2;3", 15) << false << qint64(0) << 0 << 0 << 0;
    QTest::newRow("zeros in front beyond any width")
        << QByteArray("0000000000000000000000012;t;00000000001;-0000000002;1;2;+000000003") << true
        << qint64(12) << 1 << -2 << 3;
    QTest::newRow("sixteen digits")
        << QByteArray("0000000012345678;t;1;2;1;2;3") << true << qint64(12345678) << 1 << 2 << 3;
    QTest::newRow("digits beyond 64 bits")
        << QByteArray("123456789012345678901234567890;t;1;2;1;2;3") << false << qint64(0) << 0 << 0
        << 0;
    QTest::newRow("the smallest and largest values")
        << QByteArray("-999999999999;t;-999;9999;1;2;9999") << true << qint64(-999999999999) << -999
        << 9999 << 9999;
    QTest::newRow("the largest stamp with zeros in front")
        << QByteArray("0009999999999999;t;1;2;1;2;3") << true << qint64(9999999999999) << 1 << 2
        << 3;
    QTest::newRow("stamp too small")
        << QByteArray("-1000000000000;t;1;2;1;2;3") << false << qint64(0) << 0 << 0 << 0;
    QTest::newRow("minus zero") << QByteArray("-0;t;-0;+0;1;2;-0") << true << qint64(0) << 0 << 0
                                << 0;
    QTest::newRow("a time of one blank")
        << QByteArray("12; ;1;2;1;2;3") << true << qint64(12) << 1 << 2 << 3;
    QTest::newRow("C and D hold anything")
        << QByteArray("12;t;1;2;x y;;3") << true << qint64(12) << 1 << 2 << 3;
    QTest::newRow("more columns than nine")
        << QByteArray("12;t;1;2;1;2;3;4;5;6;7") << true << qint64(12) << 1 << 2 << 3;
    QTest::newRow("inputs of blanks")
        << QByteArray("12;t;1;2;1;2; ;") << false << qint64(0) << 0 << 0 << 0;
    QTest::newRow("separators only") << QByteArray(";;;;;;;;") << false << qint64(0) << 0 << 0 << 0;
    QTest::newRow("no separator") << QByteArray("1797465600000") << false << qint64(0) << 0 << 0
                                  << 0;
}

void RecordingFileTest::parse() {
    QFETCH(QByteArray, row);
    QFETCH(bool, valid);
    const auto frame = parseRecordingRow(row);
    QCOMPARE(frame.has_value(), valid);
    if (!valid)
        return;
    QFETCH(qint64, stamp);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, inputs);
    // The extra brackets keep the commas between the braces from splitting the macro's arguments.
    QCOMPARE(*frame, (RecordedFrame{stamp, a, b, inputs}));
}

void RecordingFileTest::frameTextDecodesToTheRow_data() {
    QTest::addColumn<qint64>("stamp");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("inputs");
    QTest::newRow("usual") << qint64(1700000000123) << 127 << 45 << 3;
    QTest::newRow("largest") << qint64(9999999999999) << 9999 << 9999 << 9999;
    QTest::newRow("smallest") << qint64(-999999999999) << -999 << -999 << -999;
    QTest::newRow("small negatives") << qint64(-1) << -1 << -12 << 0;
}

// One round trip: values to frame text, decoded to a sample, written as a row and parsed back. The
// extremes in the table show that nothing is cut on the way.
void RecordingFileTest::frameTextDecodesToTheRow() {
    QFETCH(qint64, stamp);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, inputs);
    const QByteArray frame = frameText({stamp, a, b, inputs});
    QVERIFY2(isFrame(frame), frame.constData());
    QCOMPARE(decodeFrame(frame), sample(stamp, a, b, inputs));
    // The row written from the decoded frame reads back to the same values.
    const QByteArray written = row(decodeFrame(frame), ",");
    // The parser takes a row without its line end, so CR and LF come off first.
    QCOMPARE(*parseRecordingRow(QByteArrayView(written).chopped(2)),
             (RecordedFrame{stamp, a, b, inputs}));
}

void RecordingFileTest::writerFileStartsWithMarkAndHeader() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.csv"));
    RecordingWriter writer;
    writer.open(path, QStringLiteral(","));
    writer.append(sample(1000, 51, 102, 7));
    writer.close();
    QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBF") + recordingHeader() + "\r\n" +
                                "1000;1970-01-01T00:00:01.000Z;51;102;51;102;7;1,00;2,00\r\n");
    QCOMPARE(writer.rowsWritten(), quint64(1));
    QVERIFY(!writer.isOpen());
}

void RecordingFileTest::writerFlushesWithinASecond() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.csv"));
    RecordingWriter writer;
    writer.open(path, QStringLiteral(","));
    // open() has written the mark and the header by now, so a later change in size would come from
    // a row.
    const qint64 headerSize = QFileInfo(path).size();
    writer.append(sample(1, 2, 3, 4));
    // Collected, not written per row...
    QCOMPARE(QFileInfo(path).size(), headerSize);
    // ...but written by the timer without anyone asking.
    QTRY_COMPARE(writer.rowsWritten(), quint64(1));
    // Two line ends: the header's and the row's. The timer can fire because QTRY_COMPARE runs the
    // event loop while it waits.
    QCOMPARE(readAll(path).count('\n'), 2);
}

void RecordingFileTest::writerCannotCreate() {
    QTemporaryDir dir;
    RecordingWriter writer;
    QSignalSpy failed(&writer, &RecordingWriter::failed);
    // A file that cannot be created is told by the exception alone; failed() is for trouble after
    // the file is open.
    QVERIFY_THROWS_EXCEPTION(
        std::runtime_error,
        writer.open(dir.filePath(QStringLiteral("missing/r.csv")), QStringLiteral(",")));
    QVERIFY(!writer.isOpen());
    QCOMPARE(failed.count(), 0);
}

void RecordingFileTest::writerOnAFullDevice() {
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    RecordingWriter writer;
    // The spy has to be there before open(), which emits failed() itself when the header cannot be
    // written.
    QSignalSpy failed(&writer, &RecordingWriter::failed);
    // The header is written at once, so the full disk shows when the recording starts.
    writer.open(QStringLiteral("/dev/full"), QStringLiteral(","));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(),
             QStringLiteral("In die Aufzeichnungsdatei \"/dev/full\" kann nicht geschrieben "
                            "werden. Der Datenträger ist voll."));
    QVERIFY(!writer.isOpen());
    // Later frames neither write nor tell again.
    writer.append(sample(1, 2, 3, 4));
    QVERIFY(!writer.flush());
    QCOMPARE(failed.count(), 1);
}

void RecordingFileTest::writerAtTheFileSizeLimitKeepsWholeRows() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.csv"));
    constexpr int Limit = 10000;
    RecordingWriter writer;
    QSignalSpy failed(&writer, &RecordingWriter::failed);
    int appended = 0;
    {
        FileSizeLimit limit(Limit);
        QVERIFY(limit.ok());
        writer.open(path, QStringLiteral(","));
        // Flushed in steps, so some rows reach the file before the limit does.
        for (; appended < 1000 && writer.isOpen(); ++appended) {
            writer.append(sample(1700000000000 + appended, appended % 256, 7, 1));
            if (appended % 50 == 49)
                writer.flush();
        }
        writer.flush();
    }
    QCOMPARE(failed.count(), 1);
    // The write that reached the limit stopped short without an error of its own; the next
    // one gives the system's reason.
    const QString message = failed.at(0).at(0).toString();
    QVERIFY2(
        message.endsWith(QStringLiteral("werden. ") + QString::fromLocal8Bit(std::strerror(EFBIG))),
        qPrintable(message));
    QVERIFY(!writer.isOpen());
    const QByteArray text = readAll(path);
    QVERIFY(text.size() <= Limit);
    QVERIFY2(text.endsWith("\r\n"), "a row cut off stays in the file");
    // The whole rows of the failed write stay; only the one cut off is taken back.
    const qsizetype rowBytes = row(sample(1700000000000, 0, 7, 1), ",").size();
    QVERIFY2(text.size() > Limit - rowBytes, qPrintable(QString::number(text.size())));
    const QList<QByteArray> lines = text.chopped(2).split('\n');
    QCOMPARE(quint64(lines.size() - 1), writer.rowsWritten());
    QVERIFY(writer.rowsWritten() >= 50);
    // Every row handed over is in the file or counted as lost.
    QCOMPARE(writer.rowsWritten() + writer.rowsLost(), quint64(appended));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto frame = parseRecordingRow(QByteArrayView(lines.at(i)).chopped(1));
        QVERIFY(frame);
        QCOMPARE(frame->TimeStampMs, 1700000000000 + i - 1);
    }
}

void RecordingFileTest::writerStopsWhenTheFileIsNoLongerAtItsPath_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("reason");
    QTest::newRow("deleted") << "delete"
                             << "Die Datei wurde gelöscht oder umbenannt.";
    QTest::newRow("renamed away") << "rename"
                                  << "Die Datei wurde gelöscht oder umbenannt.";
    // A program that saves over a file writes a new one and renames it into place.
    QTest::newRow("saved over") << "replace"
                                << "An ihrer Stelle steht jetzt eine andere Datei.";
}

void RecordingFileTest::writerStopsWhenTheFileIsNoLongerAtItsPath() {
    QFETCH(QString, change);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.csv"));
    const QString moved = dir.filePath(QStringLiteral("moved.csv"));
    const QByteArray otherText = "A;B\r\n1;2\r\n";
    RecordingWriter writer;
    QSignalSpy failed(&writer, &RecordingWriter::failed);
    writer.open(path, QStringLiteral(","));
    writer.append(sample(1, 2, 3, 4));
    // One row is in the file before the change. An open file can still be written after it is
    // deleted or renamed, so no write error reports this and the writer has to look at the path.
    QVERIFY(writer.flush());

    if (change == "delete") {
        QVERIFY(QFile::remove(path));
    } else if (change == "rename") {
        QVERIFY(QFile::rename(path, moved));
    } else {
        const QString saved = dir.filePath(QStringLiteral("r.csv.tmp"));
        QFile other(saved);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write(otherText);
        other.close();
        // std::rename() replaces an existing target on POSIX; QFile::rename() refuses to, so it
        // cannot play the program that saves.
        QVERIFY(std::rename(QFile::encodeName(saved), QFile::encodeName(path)) == 0);
    }
    writer.append(sample(2, 2, 3, 4));
    // Noticed by the flush of the timer, without anyone asking, and told once.
    QVERIFY(failed.wait(testwaits::BoundMs));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(),
             QStringLiteral("In die Aufzeichnungsdatei \"%1\" kann nicht geschrieben werden. %2")
                 .arg(QDir::toNativeSeparators(path), reason));
    QVERIFY(!writer.isOpen());
    // Later frames go nowhere: what is at the path now is left as it is.
    writer.append(sample(3, 2, 3, 4));
    QVERIFY(!writer.flush());
    writer.close();
    QCOMPARE(failed.count(), 1);
    if (change == "replace")
        QCOMPARE(readAll(path), otherText);
    else
        QVERIFY(!QFile::exists(path));
    // The rows collected went to the file that was open, which a rename keeps whole.
    if (change == "rename") {
        const QByteArray text = readAll(moved);
        // The header, the row flushed before the rename and the row collected after it.
        QCOMPARE(text.count('\n'), 3);
        QVERIFY(text.endsWith("\r\n"));
        QCOMPARE(writer.rowsWritten(), quint64(2));
    }
}

QTEST_GUILESS_MAIN(RecordingFileTest)
#include "tst_recordingfile.moc"
