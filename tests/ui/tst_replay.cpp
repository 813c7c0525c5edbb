// Recording to a file, saving a chart as CSV and playing files back: through the reader alone,
// through the whole window, and served by the simulator.
#include "device/devicesession.h"
#include "device/linkhealth.h"
#include "formfixture.h"
#include "quarlin_simulator.h"
#include "recording/exportrows.h"
#include "recording/recordingformat.h"
#include "recording/recordingwriter.h"
#include "recording/replayer.h"
#include "recording/replayreader.h"
#include "sim_frame.h"
#include "testmain.h"
#include "traces/bittrace.h"
#include "traces/timetrace.h"
#include "traces/xytrace.h"
#include "widgets/indicatorled.h"
#include "widgets/needlemeter.h"
#include "workbench/consolelog.h"
#include "workbench/recordingsession.h"
#include "workbench/workbench.h"

#include <cerrno>
#include <cstring>
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <sys/resource.h>
#include <unistd.h>

using namespace wavelo::device;
using namespace wavelo::recording;
using namespace wavelo::ui;
using namespace wavelo::widgets;

using quarlinsim::buildFrame;
using Page = WindowDriver::Page;

namespace {

const QByteArray Bom("\xEF\xBB\xBF");

QByteArray recordingRow(qint64 ms, int a, int b, int inputs) {
    QByteArray out;
    RecordingRowWriter(",").append(out, DeviceSample{ms, a, b, a, b, inputs});
    return out;
}

QByteArray recordingHead() {
    return Bom + recordingHeader() + "\r\n";
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A raw log as the session writes it: events, noise, frames split over line ends (a CR LF in
// the middle of a frame is dropped by the frame search, as it was live) and one frame cut over
// the reader's piece size by a long run of noise without a line end.
QByteArray rawLog(QList<qint64>& stamps) {
    QByteArray log = "Connect.\r\n";
    auto frame = [&](qint64 ms) {
        stamps.append(ms);
        return buildFrame(ms, int(ms % 256), 7, 3);
    };
    log += frame(1000);
    log += "]x][garbage\r\n";
    const QByteArray split = frame(1010);
    log += split.left(11) + "\r\n" + split.mid(11);
    log += frame(1020);
    log += frame(1030); // joined to the one before in one read
    // The reader cuts a run without line end every MaxPiece bytes from the run's start.
    const qsizetype run = log.size() - (log.lastIndexOf('\n') + 1);
    log += QByteArray(ReplayReader::MaxPiece - run - 10, 'n');
    log += frame(1040); // begins 10 bytes before a piece ends
    log += "Connection closed by server!\r\n";
    return log;
}

// Answers the file dialog with `path` and presses "Wiedergabe…", at the recorded pace or not.
void startReplay(FormFixture& f, const QString& path, bool realTime) {
    f.paceCheck()->setChecked(realTime);
    f.fileDialogs().open = [path](QWidget*, const QString&, const QString&) {
        return path;
    };
    f.replayButton()->click();
}

// Waits until the window's replay has ended and returns what it said.
Replayer::Summary runToEnd(FormFixture& f, const QString& path, bool realTime = false) {
    QSignalSpy finished(&f->workbench().replayer(), &Replayer::finished);
    startReplay(f, path, realTime);
    if (!finished.wait(testwaits::BoundMs) && finished.isEmpty())
        return {};
    return finished.at(0).at(0).value<Replayer::Summary>();
}

} // namespace

class ReplayTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        qRegisterMetaType<Replayer::Summary>();
    }
    void readerFiles_data();
    void readerFiles();
    void replayLogWithSplitFramesIntoTheWindow();
    void liveRecordingReplaysToTheSameRows();
    void badFiles_data();
    void badFiles();
    void countsTakeNoThousandsSeparator_data();
    void countsTakeNoThousandsSeparator();
    void recordingThatCannotBeWritten();
    void pauseStopAndPace();
    void fileGoesWhilePlaying_data();
    void fileGoesWhilePlaying();
    void saveChartAsCsv();
    void simulatorServesAFile();
    void replayOfTheFileBeingRecorded_data();
    void replayOfTheFileBeingRecorded();
    void fileThatGrowsWhilePlayingEndsAtItsStartSize();
    void pacedReplayLetsTheWindowRun_data();
    void pacedReplayLetsTheWindowRun();
    void recordingAtTheFileSizeLimitIsReported();
    void closingStepsWriteTheLastRows_data();
    void closingStepsWriteTheLastRows();
    void replayLeavesTheLinkHealthAlone();
    void replayEchoesEachFrameOnItsLine();
};

void ReplayTest::readerFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("recording");
    QTest::addColumn<QList<qint64>>("stamps");
    QTest::addColumn<int>("brokenRows");

    const QByteArray rows = recordingRow(1000, 1, 2, 3) + recordingRow(1010, 4, 5, 6);
    QTest::newRow("recording") << recordingHead() + rows << true << QList<qint64>{1000, 1010} << 0;
    QTest::newRow("recording without mark, LF only")
        << recordingHeader() + "\n" + QByteArray(rows).replace("\r\n", "\n") << true
        << QList<qint64>{1000, 1010} << 0;
    QTest::newRow("broken rows") << recordingHead() + recordingRow(1000, 1, 2, 3) +
                                        "1005;t;x;2;3;4;5;6;7\r\n\r\n" + "garbage\r\n" +
                                        recordingRow(1010, 4, 5, 6)
                                 << true << QList<qint64>{1000, 1010} << 2;
    QTest::newRow("last row cut in the volts")
        << recordingHead() + rows + recordingRow(1020, 7, 8, 9).left(45) << true
        << QList<qint64>{1000, 1010, 1020} << 0;
    QTest::newRow("last row cut in the counts")
        << recordingHead() + rows + recordingRow(1020, 7, 8, 9).left(34) << true
        << QList<qint64>{1000, 1010} << 1;
    QTest::newRow("header only") << recordingHead() << true << QList<qint64>{} << 0;
    QTest::newRow("empty") << QByteArray() << false << QList<qint64>{} << 0;
    static const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR][";
    QTest::newRow("another kind") << QByteArray(png, sizeof png - 1) << false << QList<qint64>{}
                                  << 0;
    // No row is that long: cut at a piece, counted once, and skipped to its line end, also
    // when what it begins with would read as a row.
    QTest::newRow("row longer than a piece")
        << recordingHead() + recordingRow(1000, 1, 2, 3) + "1005;t;1;2;1;2;3;" +
               QByteArray(3 * ReplayReader::MaxPiece, ' ') + "\r\n" + recordingRow(1010, 4, 5, 6)
        << true << QList<qint64>{1000, 1010} << 1;
    // What a crash can leave at the end of a file.
    QTest::newRow("tail of zeros without line end")
        << recordingHead() + rows + QByteArray(50 * ReplayReader::MaxPiece, '\0') << true
        << QList<qint64>{1000, 1010} << 1;
    QList<qint64> logStamps;
    const QByteArray log = rawLog(logStamps);
    QTest::newRow("raw log") << log << false << logStamps << 0;
}

void ReplayTest::readerFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, recording);
    QFETCH(QList<qint64>, stamps);
    QFETCH(int, brokenRows);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    writeFile(path, bytes);

    // The pieces: their frames and times.
    ReplayReader reader(path);
    QCOMPARE(reader.kind() == ReplayReader::Kind::Recording, recording);
    ReplayPiece piece;
    int frames = 0;
    QList<qint64> lastStamps;
    while (reader.next(piece)) {
        frames += piece.frames;
        QVERIFY(piece.bytes.size() <= ReplayReader::MaxPiece);
        if (piece.stampMs)
            lastStamps.append(*piece.stampMs);
    }
    QCOMPARE(frames, stamps.size());
    QCOMPARE(reader.brokenRows(), brokenRows);
    QVERIFY(reader.error().isEmpty());
    if (!stamps.isEmpty())
        QCOMPARE(lastStamps.last(), stamps.last());

    // The frames one by one, as the simulator serves them.
    ReplayFrames source(path);
    QList<qint64> served;
    while (const auto frame = source.next())
        served.append(decodeFrame(*frame).TimeStampMs);
    QCOMPARE(served, stamps);
    QVERIFY(!source.next());
}

void ReplayTest::replayLogWithSplitFramesIntoTheWindow() {
    FormFixture f;
    QList<qint64> stamps;
    // The window's own log, played while logging is on.
    const QString path = f.logPath();
    writeFile(path, rawLog(stamps));
    f.logFileCheck()->setChecked(true);
    QList<qint64> seen;
    connect(&f.session(), &DeviceSession::sampleDecoded, this,
            [&seen](const DeviceSample& s) { seen.append(s.TimeStampMs); });
    QSignalSpy sent(&f.session(), &DeviceSession::outputsSent);
    QSignalSpy errors(&f.session(), &DeviceSession::errorOccurred);
    f.clickStart(Page::Bit);
    // The TY ramp would drive the outputs: with no device, nothing is sent.
    f.continuousCheck(Page::Time)->setChecked(true);
    f.clickStart(Page::Time);

    const Replayer::Summary summary = runToEnd(f, path);
    QCOMPARE(summary.frames, quint64(stamps.size()));
    QCOMPARE(seen, stamps);
    QVERIFY(!summary.stopped);
    // Without a device nothing is sent, and nothing complains that nothing could be.
    QCOMPARE(sent.count(), 0);
    QCOMPARE(errors.count(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(f.boxes, QStringList());
    // Meters, read-out and LEDs show the last frame; the bit recorder took the frames.
    QCOMPARE(f.meterA()->value(), int(stamps.last() % 256));
    QCOMPARE(f.meterB()->value(), 7);
    QCOMPARE(f.readoutLabel()->text(), QStringLiteral("003"));
    for (int bit = 0; bit < 8; ++bit)
        QCOMPARE(f.inputLed(bit)->isActive(), bit < 2);
    QVERIFY(f.bit()->records().size() > 0);
    QCOMPARE(f.statusText(), QStringLiteral("Wiedergabe beendet: 5 Frames"));
    // Replaying the log leaves it as it was, also with logging on.
    QCOMPARE(readAll(path).size(), rawLog(stamps).size());
}

namespace {
// Starts the three recorders of a window.
void startRecorders(FormFixture& f) {
    f.clickStart(Page::Time);
    f.clickStart(Page::Xy);
    f.clickStart(Page::Bit);
    QVERIFY(f.ty()->recording() && f.xy()->recording() && f.bit()->recording());
}

QList<QByteArray> chartFiles(FormFixture& f, const QString& stem) {
    QList<QByteArray> files;
    for (const Page page : {Page::Time, Page::Xy, Page::Bit}) {
        const QString path = f.dir() + u'/' + stem + QString::number(files.size()) + ".csv";
        f.fileDialogs().save = [path](QWidget*, const QString&, const QString&, const QString&) {
            return path;
        };
        f.saveCsvAction(page)->trigger();
        files.append(readAll(path));
    }
    return files;
}
} // namespace

void ReplayTest::liveRecordingReplaysToTheSameRows() {
    QuarlinSimulator device;
    QVERIFY(device.listen());
    FormFixture live;
    const QString recording = live.dir() + QStringLiteral("/run.csv");
    live.fileDialogs().save = [recording](QWidget*, const QString&, const QString& suggested,
                                          const QString&) {
        // A name with the date and time is offered.
        return suggested.startsWith(QStringLiteral("wavelo-2")) ? recording : QString();
    };
    live.recordCheck()->setChecked(true);
    QVERIFY(live->workbench().recording().isRunning());
    startRecorders(live);
    live.session().setInterval(10);
    live.connectTo(device.port());
    QTRY_VERIFY(live.session().framesProcessed() >= 300);
    // A reconnect does not end the recording.
    live.clickClose();
    live.connectTo(device.port());
    const quint64 before = live.session().framesProcessed();
    QTRY_VERIFY(live.session().framesProcessed() >= before + 50);
    live.clickClose();
    live.recordCheck()->setChecked(false);
    QVERIFY(!live->workbench().recording().isRunning());
    QCOMPARE(live.boxes, QStringList());

    // One row per frame, in German.
    const QByteArray text = readAll(recording);
    QVERIFY(text.startsWith(recordingHead()));
    const QList<QByteArray> lines = text.chopped(2).split('\n');
    QCOMPARE(quint64(lines.size() - 1), live.session().framesProcessed());
    QVERIFY(lines.at(1).contains(','));
    QCOMPARE(lines.at(1).count(';'), 8);

    FormFixture replay;
    startRecorders(replay);
    const Replayer::Summary summary = runToEnd(replay, recording);
    QCOMPARE(summary.frames, live.session().framesProcessed());
    QCOMPARE(summary.brokenRows, 0);
    const QList<QByteArray> liveFiles = chartFiles(live, QStringLiteral("live"));
    QCOMPARE(chartFiles(replay, QStringLiteral("replay")), liveFiles);
    QVERIFY(liveFiles.at(0).count('\n') > 10);
    QCOMPARE(live.boxes + replay.boxes, QStringList());
}

void ReplayTest::badFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<quint64>("frames");
    QTest::addColumn<QString>("box");
    QTest::newRow("empty") << QByteArray() << true << quint64(0)
                           << QStringLiteral("Die Datei \"%1\" enthält keine Frames.");
    QTest::newRow("another kind") << QByteArray(5000, '\x01') << true << quint64(0)
                                  << QStringLiteral("Die Datei \"%1\" enthält keine Frames.");
    QTest::newRow("only broken rows")
        << recordingHead() + "a;b;c\r\n1;2\r\n"
        << true << quint64(0)
        << QStringLiteral(
               "Die Datei \"%1\" enthält keine Frames. Fehlerhafte Zeilen übersprungen: 2.");
    QTest::newRow("some broken rows")
        << recordingHead() + recordingRow(5, 1, 2, 3) + "x\r\n" + recordingRow(6, 1, 2, 3) << true
        << quint64(2) << QStringLiteral("Fehlerhafte Zeilen übersprungen: 1.");
    QTest::newRow("missing") << QByteArray() << false << quint64(0)
                             << QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden.");
}

void ReplayTest::badFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    QFETCH(quint64, frames);
    QFETCH(QString, box);
    FormFixture f;
    const QString path = f.dir() + QStringLiteral("/file.csv");
    if (exists)
        writeFile(path, bytes);
    if (!exists) {
        f.fileDialogs().open = [path](QWidget*, const QString&, const QString&) {
            return path;
        };
        f.replayButton()->click();
        QCOMPARE(f.boxes.size(), 1);
        QVERIFY2(f.boxes.at(0).startsWith(box.arg(QDir::toNativeSeparators(path))),
                 qPrintable(f.boxes.at(0)));
        QVERIFY(!f->workbench().replayer().isRunning());
        return;
    }
    const Replayer::Summary summary = runToEnd(f, path);
    QCOMPARE(summary.frames, frames);
    QTRY_COMPARE(f.boxes.size(), 1);
    QCOMPARE(f.boxes.at(0), box.contains(u'%') ? box.arg(QDir::toNativeSeparators(path)) : box);
}

void ReplayTest::countsTakeNoThousandsSeparator_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("C") << QLocale::c();
}

// "1,307 Frames" reads as 1.307 to a German, whose window this is; "1.307" as 1.307 to others.
void ReplayTest::countsTakeNoThousandsSeparator() {
    QFETCH(QLocale, locale);
    QLocale::setDefault(locale);
    const auto restore =
        qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); });
    FormFixture f;
    const QString path = f.dir() + QStringLiteral("/file.csv");
    QByteArray bytes = recordingHead();
    for (int k = 0; k < 1307; ++k)
        bytes += recordingRow(1000 + k, 1, 2, 3);
    for (int k = 0; k < 1200; ++k)
        bytes += "x\r\n";
    writeFile(path, bytes);
    QCOMPARE(runToEnd(f, path).frames, quint64(1307));
    QCOMPARE(f.statusText(), QStringLiteral("Wiedergabe beendet: 1307 Frames"));
    QTRY_COMPARE(f.boxes, QStringList{QStringLiteral("Fehlerhafte Zeilen übersprungen: 1200.")});
}

void ReplayTest::recordingThatCannotBeWritten() {
    FormFixture f;
    // Cancelled: no recording, no box.
    f.fileDialogs().save = [](QWidget*, const QString&, const QString&, const QString&) {
        return QString();
    };
    f.recordCheck()->setChecked(true);
    QVERIFY(!f.recordCheck()->isChecked());
    QCOMPARE(f.boxes, QStringList());
    // A folder that is not there: one box, the switch goes off.
    const QString missing = f.dir() + QStringLiteral("/missing/r.csv");
    f.fileDialogs().save = [missing](QWidget*, const QString&, const QString&, const QString&) {
        return missing;
    };
    f.recordCheck()->click();
    QVERIFY(!f.recordCheck()->isChecked());
    QCOMPARE(f.boxes.size(), 1);
    QVERIFY(f.boxes.at(0).contains(QStringLiteral("kann nicht angelegt werden")));
    if (!QFile::exists(QStringLiteral("/dev/full")))
        return;
    // A disk that is full: told once, when the handler is done.
    f.fileDialogs().save = [](QWidget*, const QString&, const QString&, const QString&) {
        return QStringLiteral("/dev/full");
    };
    f.recordCheck()->click();
    QVERIFY(!f.recordCheck()->isChecked());
    QTRY_COMPARE(f.boxes.size(), 2);
    QVERIFY(f.boxes.at(1).contains(QStringLiteral("kann nicht geschrieben werden")));
}

void ReplayTest::pauseStopAndPace() {
    FormFixture f;
    const QString path = f.dir() + QStringLiteral("/hours.csv");
    // An hour between rows: played as a few seconds' pause each.
    writeFile(path, recordingHead() + recordingRow(0, 1, 1, 1) + recordingRow(3600000, 2, 2, 2) +
                        recordingRow(7200000, 3, 3, 3));
    Replayer* replayer = &f->workbench().replayer();
    startReplay(f, path, true);
    QVERIFY(replayer->isRunning());
    QVERIFY(f.stopButton()->isEnabled());
    QTRY_COMPARE(replayer->framesPlayed(), quint64(1));
    f.pauseButton()->click();
    QVERIFY(replayer->isPaused());
    QSignalSpy finished(replayer, &Replayer::finished);
    f.stopButton()->click();
    QCOMPARE(finished.count(), 1);
    const auto stopped = finished.at(0).at(0).value<Replayer::Summary>();
    QVERIFY(stopped.stopped);
    // The pause is seconds long: the rest had not played.
    QVERIFY(stopped.frames < 3);
    QVERIFY(!f.stopButton()->isEnabled() && !f.pauseButton()->isChecked());
    QVERIFY(f.statusText().startsWith(QStringLiteral("Wiedergabe gestoppt")));

    // Started again at the recorded pace, then switched to full speed: the rest plays at once.
    f.replayButton()->click();
    QTRY_COMPARE(replayer->framesPlayed(), quint64(1));
    f.paceCheck()->setChecked(false);
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(finished.at(1).at(0).value<Replayer::Summary>().frames, quint64(3));
    QCOMPARE(f.meterA()->value(), 3);
    QCoreApplication::processEvents();
    QCOMPARE(f.boxes, QStringList());

    // A connection that starts ends a replay.
    f.replayButton()->click();
    QVERIFY(replayer->isRunning());
    QuarlinSimulator device;
    QVERIFY(device.listen());
    f.connectTo(device.port());
    QVERIFY(!replayer->isRunning());
    QVERIFY(!f.replayButton()->isEnabled());
    f.clickClose();
    QVERIFY(f.replayButton()->isEnabled());
}

void ReplayTest::fileGoesWhilePlaying_data() {
    QTest::addColumn<bool>("truncate");
    QTest::newRow("deleted") << false;
    QTest::newRow("cut short in a row") << true;
}

void ReplayTest::fileGoesWhilePlaying() {
    QFETCH(bool, truncate);
    FormFixture f;
    const QString path = f.dir() + QStringLiteral("/long.csv");
    // Far more than the reader holds at once, an hour between rows.
    constexpr int Rows = 5000;
    QByteArray text = recordingHead();
    for (int i = 0; i < Rows; ++i)
        text += recordingRow(qint64(i) * 3600000, i % 256, 1, 2);
    writeFile(path, text);
    Replayer* replayer = &f->workbench().replayer();
    QSignalSpy finished(replayer, &Replayer::finished);
    startReplay(f, path, true);
    QTRY_COMPARE(replayer->framesPlayed(), quint64(1));
    if (truncate)
        QVERIFY(QFile::resize(path, text.size() / 2 + 7));
    else
        QVERIFY(QFile::remove(path));
    f.paceCheck()->setChecked(false);
    QTRY_COMPARE(finished.count(), 1);
    const auto summary = finished.at(0).at(0).value<Replayer::Summary>();
    if (truncate) {
        // What was read before and what is left is played; the row cut off is skipped.
        QVERIFY(summary.frames > 1 && summary.frames < Rows);
        QVERIFY(summary.brokenRows <= 1);
    } else {
        // An open file stays readable to its end.
        QCOMPARE(summary.frames, quint64(Rows));
    }
    QVERIFY(summary.error.isEmpty());
}

void ReplayTest::saveChartAsCsv() {
    FormFixture f;
    const QString path = f.dir() + QStringLiteral("/r.csv");
    writeFile(path, recordingHead() + recordingRow(1000, 51, 102, 5) +
                        recordingRow(1500, 102, 51, 6) + recordingRow(2000, 153, 0, 7));
    startRecorders(f);
    QCOMPARE(runToEnd(f, path).frames, quint64(3));

    QStringList offered;
    QString answer = f.dir() + QStringLiteral("/ty.csv");
    f.fileDialogs().save = [&](QWidget*, const QString&, const QString& suggested, const QString&) {
        offered.append(suggested);
        return answer;
    };
    f.saveCsvAction(Page::Time)->trigger();
    QCOMPARE(offered.size(), 1);
    QVERIFY(offered.at(0).startsWith(QStringLiteral("wavelo-ty-")));
    // A and B, as the channel list shows at start.
    const int channels = f.channelBox()->currentIndex();
    const QString rows = wavelo::recording::tyRows(f.ty()->records(), channels, QLocale());
    QCOMPARE(rows.count(u'\n'), 3);
    QCOMPARE(readAll(answer),
             Bom + "Zeit [s];A [V];B [V]\r\n" + QString(rows).replace(u'\t', u';').toUtf8());

    answer = f.dir() + QStringLiteral("/bit.csv");
    f.saveCsvAction(Page::Bit)->trigger();
    QVERIFY(readAll(answer).startsWith(Bom + "Zeit [s];Eing\xC3\xA4nge\r\n0,000;5\r\n"));
    answer = f.dir() + QStringLiteral("/xy.csv");
    f.saveCsvAction(Page::Xy)->trigger();
    QVERIFY(readAll(answer).startsWith(Bom + "X [V];Y [V]\r\n"));

    // A file that cannot be written is told and an old one keeps its content.
    answer = f.dir() + QStringLiteral("/missing/ty.csv");
    f.saveCsvAction(Page::Time)->trigger();
    QCOMPARE(f.boxes.size(), 1);
    QVERIFY(f.boxes.at(0).contains(QStringLiteral("kann nicht geschrieben werden")));
    // Cancelled: nothing written.
    answer.clear();
    f.saveCsvAction(Page::Time)->trigger();
    QCOMPARE(f.boxes.size(), 1);
}

void ReplayTest::simulatorServesAFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.csv"));
    QList<qint64> stamps;
    QByteArray text = recordingHead();
    for (int i = 0; i < 20; ++i) {
        stamps.append(5000 + 10 * i);
        text += recordingRow(5000 + 10 * i, i, 2 * i, i % 4);
    }
    writeFile(path, text);
    ReplayFrames frames(path);
    QuarlinSimulator device;
    device.setFrameSource([&frames] { return frames.next(); });
    QVERIFY(device.listen());

    FormFixture f;
    QList<qint64> seen;
    connect(&f.session(), &DeviceSession::sampleDecoded, this,
            [&seen](const DeviceSample& s) { seen.append(s.TimeStampMs); });
    f.session().setInterval(5);
    f.connectTo(device.port());
    QTRY_COMPARE(seen.size(), stamps.size());
    QCOMPARE(seen, stamps);
    // The file is over: further requests go unanswered.
    const qint64 requests = device.requestsReceived();
    QTRY_VERIFY(device.requestsReceived() > requests + 5);
    QCOMPARE(seen.size(), stamps.size());
    QCOMPARE(device.framesSent(), qint64(stamps.size()));
}

namespace {
// Records what the window's session decodes into `path`, through the save dialog's answer.
void startRecording(FormFixture& f, const QString& path) {
    f.fileDialogs().save = [path](QWidget*, const QString&, const QString&, const QString&) {
        return path;
    };
    f.recordCheck()->setChecked(true);
    QVERIFY(f->workbench().recording().isRunning());
}

// Lowers this process's file-size limit for as long as it lives; the signal a write past it
// raises is left to the program.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    bool m_ok = false;
};
} // namespace

void ReplayTest::replayOfTheFileBeingRecorded_data() {
    QTest::addColumn<QString>("named");
    QTest::addColumn<bool>("refused");
    QTest::newRow("its own path") << "path" << true;
    QTest::newRow("another spelling") << "spelling" << true;
    QTest::newRow("hard link") << "hard link" << true;
    QTest::newRow("symbolic link") << "symbolic link" << true;
    QTest::newRow("a copy") << "copy" << false;
}

void ReplayTest::replayOfTheFileBeingRecorded() {
    QFETCH(QString, named);
    QFETCH(bool, refused);
    FormFixture f;
    const QString recording = f.dir() + QStringLiteral("/x.csv");
    startRecording(f, recording);
    constexpr int Frames = 20;
    for (int i = 0; i < Frames; ++i)
        f.session().receive(buildFrame(1000 + 10 * i, i, 2, 3));
    QVERIFY(f->workbench().recording().writer().flush());

    QString chosen = f.dir() + QStringLiteral("/other.csv");
    if (named == "path") {
        chosen = recording;
    } else if (named == "spelling") {
        QVERIFY(QDir(f.dir()).mkdir(QStringLiteral("sub")));
        chosen = f.dir() + QStringLiteral("/sub/.././x.csv");
    } else if (named == "hard link") {
        QCOMPARE(
            ::link(QFile::encodeName(recording).constData(), QFile::encodeName(chosen).constData()),
            0);
    } else if (named == "symbolic link") {
        QVERIFY(QFile::link(recording, chosen));
    } else {
        QVERIFY(QFile::copy(recording, chosen));
    }
    Replayer* replayer = &f->workbench().replayer();
    QSignalSpy finished(replayer, &Replayer::finished);
    startReplay(f, chosen, false);
    if (refused) {
        QCOMPARE(f.boxes,
                 QStringList(QStringLiteral("Die Datei \"%1\" wird gerade aufgezeichnet und kann "
                                            "nicht wiedergegeben werden. Schalten Sie zuerst "
                                            "\"Aufzeichnen\" aus.")
                                 .arg(QDir::toNativeSeparators(chosen))));
        QVERIFY(!replayer->isRunning());
        QCOMPARE(finished.count(), 0);
    } else {
        QVERIFY(finished.wait(testwaits::BoundMs));
        QCOMPARE(finished.at(0).at(0).value<Replayer::Summary>().frames, quint64(Frames));
        QCOMPARE(f.boxes, QStringList());
    }
    // The recording went on: a copy's frames are recorded as any decoded frame.
    QVERIFY(f.recordCheck()->isChecked());
    f.recordCheck()->setChecked(false);
    QCOMPARE(readAll(recording).count('\n'), 1 + (refused ? Frames : 2 * Frames));
}

void ReplayTest::fileThatGrowsWhilePlayingEndsAtItsStartSize() {
    FormFixture f;
    // As a recorder writes its file: another program appends while it plays.
    const QString path = f.dir() + QStringLiteral("/run.csv.part");
    constexpr int Rows = 10;
    QByteArray text = recordingHead();
    for (int i = 0; i < Rows; ++i)
        text += recordingRow(qint64(i) * 3600000, i, 1, 2);
    writeFile(path, text);
    Replayer* replayer = &f->workbench().replayer();
    QSignalSpy finished(replayer, &Replayer::finished);
    startReplay(f, path, true);
    QTRY_COMPARE(replayer->framesPlayed(), quint64(1));
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    for (int i = Rows; i < 4 * Rows; ++i)
        file.write(recordingRow(qint64(i) * 3600000, i, 1, 2));
    file.close();
    f.paceCheck()->setChecked(false);
    QTRY_COMPARE(finished.count(), 1);
    const auto summary = finished.at(0).at(0).value<Replayer::Summary>();
    QCOMPARE(summary.frames, quint64(Rows));
    QCOMPARE(summary.brokenRows, 0);
    QCOMPARE(f.meterA()->value(), Rows - 1);
}

void ReplayTest::pacedReplayLetsTheWindowRun_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<quint64>("frames");
    constexpr int Lines = 300;
    QByteArray noise;
    for (int i = 0; i < Lines; ++i)
        noise += QByteArray(100, 'n') + "\r\n";
    QTest::newRow("noise without a time") << noise << Lines << quint64(0);
    QByteArray stuck = recordingHead();
    for (int i = 0; i < Lines; ++i)
        stuck += recordingRow(5000, i % 256, 1, 2);
    QTest::newRow("a clock that stood still") << stuck << Lines << quint64(Lines);
}

void ReplayTest::pacedReplayLetsTheWindowRun() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, pieces);
    QFETCH(quint64, frames);
    FormFixture f;
    const QString path = f.dir() + QStringLiteral("/file.csv");
    writeFile(path, bytes);
    // Every piece takes a millisecond at least, so no machine is fast enough to play the file
    // in one turn of the replay.
    int played = 0;
    connect(&f.session(), &DeviceSession::received, this, [&played] {
        ++played;
        QThread::usleep(1000);
    });
    Replayer* replayer = &f->workbench().replayer();
    QList<int> playedAtProbe;
    QTimer probe;
    probe.setInterval(0);
    connect(&probe, &QTimer::timeout, this, [&] {
        if (replayer->isRunning())
            playedAtProbe.append(played);
    });
    probe.start();
    const Replayer::Summary summary = runToEnd(f, path, true);
    probe.stop();
    QCOMPARE(played, pieces);
    QCOMPARE(summary.frames, frames);
    // The event loop ran between the turns while the file played.
    const auto between = std::count_if(playedAtProbe.begin(), playedAtProbe.end(),
                                       [pieces](int n) { return n > 0 && n < pieces; });
    QVERIFY2(between >= 3, qPrintable(QString::number(between)));
}

void ReplayTest::recordingAtTheFileSizeLimitIsReported() {
    FormFixture f;
    const QString path = f.dir() + QStringLiteral("/r.csv");
    startRecording(f, path);
    const qint64 header = QFileInfo(path).size();
    {
        // The program ignores the signal that a write past the limit raises, so the write
        // fails and is told; otherwise this test would end here.
        FileSizeLimit limit(rlim_t(header + 500));
        QVERIFY(limit.ok());
        for (int i = 0; i < 100; ++i)
            f.session().receive(buildFrame(1000 + 10 * i, i, 2, 3));
        QVERIFY(!f->workbench().recording().writer().flush());
    }
    QTRY_COMPARE(f.boxes.size(), 1);
    QCOMPARE(
        f.boxes.at(0),
        ErrorReporter::withFullStop(
            QStringLiteral("In die Aufzeichnungsdatei \"%1\" kann nicht geschrieben werden. %2")
                .arg(QDir::toNativeSeparators(path),
                     QString::fromLocal8Bit(std::strerror(EFBIG)))));
    QVERIFY(!f.recordCheck()->isChecked());
    QVERIFY(readAll(path).endsWith("\r\n"));
}

void ReplayTest::closingStepsWriteTheLastRows_data() {
    QTest::addColumn<bool>("deleted");
    QTest::newRow("rows still collected") << false;
    QTest::newRow("file deleted meanwhile") << true;
}

void ReplayTest::closingStepsWriteTheLastRows() {
    QFETCH(bool, deleted);
    FormFixture f;
    const QString path = f.dir() + QStringLiteral("/r.csv");
    startRecording(f, path);
    // Collected, and not written yet: no event loop has turned since.
    for (int i = 0; i < 5; ++i)
        f.session().receive(buildFrame(1000 + 10 * i, i, 2, 3));
    QCOMPARE(readAll(path).count('\n'), 1);
    if (deleted)
        QVERIFY(QFile::remove(path));
    f->saveSettings();
    QVERIFY(!f->workbench().recording().isRunning());
    if (deleted) {
        // Told during the closing steps: the program ends right after them.
        QCOMPARE(f.boxes.size(), 1);
        QVERIFY2(f.boxes.at(0).endsWith(QStringLiteral("Die Datei wurde gelöscht oder umbenannt.")),
                 qPrintable(f.boxes.at(0)));
        QVERIFY(!QFile::exists(path));
    } else {
        QCOMPARE(f.boxes, QStringList());
        QCOMPARE(readAll(path).count('\n'), 6);
    }
}

void ReplayTest::replayLeavesTheLinkHealthAlone() {
    QuarlinSimulator device;
    QVERIFY(device.listen());
    FormFixture f;
    f.pollCheck()->setChecked(true);
    f.session().setInterval(10);
    f.connectTo(device.port());
    QTRY_VERIFY(f.session().health().answers >= 20);
    f.clickClose();
    const LinkHealthFigures before = f.session().health();

    // A log with a minute's pause and a bad frame: neither answers a request.
    const QString path = f.dir() + QStringLiteral("/r.log");
    writeFile(path, buildFrame(1000, 1, 2, 3) + buildFrame(61030, 1, 2, 3) +
                        quarlinsim::withBadChannelA(buildFrame(61040, 1, 2, 3)));
    QCOMPARE(runToEnd(f, path).frames, quint64(2));
    const LinkHealthFigures after = f.session().health();
    QCOMPARE(after.answers, before.answers);
    QCOMPARE(after.unrequested, before.unrequested);
    QCOMPARE(after.gaps, before.gaps);
    QCOMPARE(after.largestGapMs, before.largestGapMs);
}

// At the fastest pace frames are taken in batches; the console still shows each frame of a
// recording on a line of its own, as it came live.
void ReplayTest::replayEchoesEachFrameOnItsLine() {
    FormFixture f;
    QByteArray rows;
    QStringList frames;
    // Fewer than the console keeps, more than a batch.
    for (int i = 0; i < 12; ++i) {
        rows += recordingRow(1000 + i * 10, i, 7, 3);
        frames.append(QString::fromLatin1(buildFrame(1000 + i * 10, i, 7, 3)).remove(u'\n'));
    }
    const QString csv = f.dir() + QStringLiteral("/r.csv");
    writeFile(csv, recordingHead() + rows);
    QCOMPARE(runToEnd(f, csv).frames, quint64(12));
    QStringList shown = f->workbench().console().lines();
    shown.removeIf([](const QString& line) { return !line.contains(QStringLiteral("][")); });
    QCOMPARE(shown, frames);
}

WAVELO_TEST_MAIN(ReplayTest)
#include "tst_replay.moc"
