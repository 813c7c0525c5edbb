// The recording session without a window: what an alarm's start and stop do to the user's
// chosen file and to wavelo-record's rotating files, the holds of an alarm and a low disk
// together, and a file or journal that fails.
#include "conditions/alarmtext.h"
#include "device/devicesession.h"
#include "recording/eventjournal.h"
#include "recording/indexbuilder.h"
#include "recording/indexreader.h"
#include "recording/rotatingrecording.h"
#include "sim_frame.h"
#include "workbench/alarmwatch.h"
#include "workbench/recordingsession.h"
#include "workbench/workbench.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace wavelo;
using namespace wavelo::workbench;

using quarlinsim::buildFrame;

namespace {

// Input 3 on stops the recording, off starts it again.
const QStringList StopAndStart{QStringLiteral("Eingang 3 wird 1 -> Aufzeichnung stoppen"),
                               QStringLiteral("Eingang 3 wird 0 -> Aufzeichnung starten")};

struct Bench {
    QTemporaryDir dir;
    Workbench bench{dir.filePath(QStringLiteral("wavelo.log"))};

    Bench() {
        QList<conditions::Alarm> alarms;
        for (const QString& text : StopAndStart)
            alarms.append(conditions::parseAlarm(text, QLocale::c()));
        bench.alarms().setAlarms(alarms);
    }
    RecordingSession& recording() const { return bench.recording(); }
    // One frame per stamp, input 3 on where `inputs` says so.
    void read(std::initializer_list<std::pair<qint64, bool>> frames) {
        QByteArray bytes;
        for (const auto& [stamp, on] : frames)
            bytes += buildFrame(stamp, 10, 20, on ? 8 : 0);
        bench.session().replay(bytes);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
};

QList<qint64> stamps(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<qint64> stamps;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            stamps.append(lines[i].left(lines[i].indexOf(';')).toLongLong());
    return stamps;
}

QList<QJsonObject> journalLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QJsonObject> lines;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    return lines;
}

// "event by" for the lines of a recording's start and stop, "event" for the others.
QStringList events(const QList<QJsonObject>& lines, const QStringList& kept) {
    QStringList names;
    for (const QJsonObject& line : lines) {
        const QString event = line.value("event").toString();
        if (!kept.contains(event))
            continue;
        const QString by = line.value("by").toString();
        names.append(by.isEmpty() ? event : event + ' ' + by);
    }
    return names;
}

} // namespace

class RecordingSessionTest : public QObject {
    Q_OBJECT
private slots:
    void alarmsEndAndOpenTheChosenFile();
    void alarmFilesWithinASecondKeepEachOther();
    void alarmAndLowDiskHoldTheRotatingFilesTogether();
    void failedWriteEndsTheChosenFile();
    void journalThatCannotOpenLeavesTheRows();
    void alarmFileThatCannotBeMadeCostsNoSample();
    void indexIsWrittenBesideTheChosenFile();
};

// The stop ends the user's file after its sample's row; the start opens a file of its time in
// the same folder before its sample's row. Each journal has its own firings.
void RecordingSessionTest::alarmsEndAndOpenTheChosenFile() {
    Bench b;
    QSignalSpy running(&b.recording(), &RecordingSession::runningChanged);
    b.recording().start(b.path("run.csv"));
    QCOMPARE(b.recording().startedBy(), QStringLiteral("user"));
    b.read({{1000, false}, {1001, true}, {1002, true}});
    QVERIFY(!b.recording().isRunning());
    b.read({{1003, false}});
    QVERIFY(b.recording().isRunning());
    QCOMPARE(b.recording().startedBy(), QStringLiteral("alarm"));
    const QString second = b.recording().path();
    QCOMPARE(QFileInfo(second).absolutePath(), QFileInfo(b.path("run.csv")).absolutePath());
    QVERIFY(QFileInfo(second).fileName().startsWith(QStringLiteral("wavelo-")));
    b.read({{1004, false}});
    b.recording().stop(QStringLiteral("user"));

    QCOMPARE(running.size(), 4);
    QCOMPARE(stamps(b.path("run.csv")), (QList<qint64>{1000, 1001}));
    QCOMPARE(stamps(second), (QList<qint64>{1003, 1004}));
    const QStringList kept{"recording-started", "recording-stopped", "alarm"};
    const QList<QJsonObject> first = journalLines(b.path("run-events.jsonl"));
    QCOMPARE(events(first, kept),
             (QStringList{"recording-started user", "alarm", "recording-stopped alarm"}));
    QCOMPARE(first.last().value("rows").toInteger(), 2);
    const QList<QJsonObject> next = journalLines(
        QFileInfo(second).dir().filePath(QFileInfo(second).completeBaseName() + "-events.jsonl"));
    QCOMPARE(events(next, kept),
             (QStringList{"recording-started alarm", "alarm", "recording-stopped user"}));
    QCOMPARE(next.first().value("file").toString(), QFileInfo(second).absoluteFilePath());
}

// An alarm's files are named by the second they start in; a second one in that second must not
// empty the first.
void RecordingSessionTest::alarmFilesWithinASecondKeepEachOther() {
    Bench b;
    b.recording().start(b.path("run.csv"));
    b.read({{1000, false}, {1001, true}, {1002, false}, {1003, true}, {1004, false}});
    QVERIFY(b.recording().isRunning());
    const QString third = b.recording().path();
    b.recording().stop(QStringLiteral("user"));
    const QStringList files =
        QDir(b.dir.path()).entryList({QStringLiteral("wavelo-*.csv")}, QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 2);
    QList<qint64> rows;
    for (const QString& name : files)
        rows += stamps(b.path(name));
    std::sort(rows.begin(), rows.end());
    QCOMPARE(rows, (QList<qint64>{1002, 1003, 1004}));
    QCOMPARE(stamps(third), (QList<qint64>{1004}));
}

// wavelo-record's rows are held, not ended: the alarm's start lets them go only once the low
// disk lets them go too, and the rows skipped meanwhile are counted once.
void RecordingSessionTest::alarmAndLowDiskHoldTheRotatingFilesTogether() {
    Bench b;
    qint64 now = 1'800'000'000'000;
    recording::EventJournal journal([&now] { return now; });
    journal.open(b.path("rec-events.jsonl"));
    recording::RotatingRecording files(b.recording().writer(), journal,
                                       {b.dir.path(), QStringLiteral("rec"), {}, "."},
                                       [&now] { return now; });
    b.recording().start(files, journal);
    b.read({{1000, false}, {1001, true}, {1002, true}});
    QVERIFY(files.held());
    b.read({{1003, false}, {1004, true}});
    b.recording().hold(RecordingSession::Hold::DiskLow);
    b.read({{1005, false}, {1006, false}});
    QVERIFY(files.held());
    QCOMPARE(b.recording().release(RecordingSession::Hold::DiskLow), quint64(2));
    b.read({{1007, false}});
    QVERIFY(!files.held());
    b.recording().stop(QStringLiteral("stop"));
    QVERIFY(!b.recording().isRunning());

    const QStringList finished =
        QDir(b.dir.path()).entryList({QStringLiteral("rec-*.csv")}, QDir::Files, QDir::Name);
    QList<qint64> rows;
    for (const QString& name : finished)
        rows += stamps(b.path(name));
    std::sort(rows.begin(), rows.end());
    QCOMPARE(rows, (QList<qint64>{1000, 1001, 1003, 1004, 1007}));
    const QList<QJsonObject> lines = journalLines(journal.path());
    QCOMPARE(events(lines, {"recording-started", "recording-stopped"}),
             (QStringList{"recording-stopped alarm", "recording-started alarm",
                          "recording-stopped alarm", "recording-started alarm"}));
    QList<qint64> skipped;
    for (const QJsonObject& line : lines)
        if (line.value("event").toString() == "recording-started")
            skipped.append(line.value("skippedRows").toInteger());
    // The first start finds the disk well; the second finds it low and lets nothing go.
    QCOMPARE(skipped, (QList<qint64>{1, 0}));
    QCOMPARE(finished.size(), 3);
    // Each finished file has its index under its own name, not the ".part"'s.
    for (const QString& name : finished) {
        recording::IndexReader index;
        QCOMPARE(index.open(b.path(name)), recording::IndexReader::Status::Ready);
        QCOMPARE(index.rowCount(), quint64(stamps(b.path(name)).size()));
    }
    QVERIFY(QDir(b.dir.path()).entryList({QStringLiteral("*.part*")}).isEmpty());
}

void RecordingSessionTest::failedWriteEndsTheChosenFile() {
    Bench b;
    QSignalSpy failed(&b.recording(), &RecordingSession::failed);
    b.recording().start(b.path("run.csv"));
    b.read({{1000, false}});
    QVERIFY(QFile::remove(b.path("run.csv")));
    QVERIFY(!b.recording().writer().flush());
    QVERIFY(!b.recording().isRunning());
    QCOMPARE(failed.size(), 1);
    QVERIFY(!failed.at(0).at(0).toString().isEmpty());
    const QList<QJsonObject> lines = journalLines(b.path("run-events.jsonl"));
    QCOMPARE(events(lines, {"recording-started", "recording-stopped"}),
             (QStringList{"recording-started user", "recording-stopped error"}));
    // The user's stop afterwards has nothing left to tell.
    b.recording().stop(QStringLiteral("user"));
    QCOMPARE(journalLines(b.path("run-events.jsonl")).size(), lines.size());
}

void RecordingSessionTest::journalThatCannotOpenLeavesTheRows() {
    Bench b;
    QVERIFY(QDir(b.dir.path()).mkdir(QStringLiteral("run-events.jsonl")));
    QSignalSpy failed(&b.recording(), &RecordingSession::failed);
    b.recording().start(b.path("run.csv"));
    QCOMPARE(failed.size(), 1);
    QVERIFY(b.recording().isRunning());
    b.read({{1000, false}, {1001, true}});
    QVERIFY(!b.recording().isRunning());
    QCOMPARE(stamps(b.path("run.csv")), (QList<qint64>{1000, 1001}));
}

// A box in the middle of a read would hold up the sample that fired: the failure is told, and
// the sample goes on to the traces and the display.
void RecordingSessionTest::alarmFileThatCannotBeMadeCostsNoSample() {
    Bench b;
    const QString folder = b.path("gone");
    QVERIFY(QDir(b.dir.path()).mkdir(QStringLiteral("gone")));
    b.recording().start(QDir(folder).filePath("run.csv"));
    b.read({{999, false}, {1000, true}});
    QVERIFY(!b.recording().isRunning());
    QVERIFY(QDir(folder).removeRecursively());
    QSignalSpy failed(&b.recording(), &RecordingSession::failed);
    QSignalSpy taken(&b.bench, &Workbench::sampleTaken);
    b.read({{1001, false}});
    QCOMPARE(failed.size(), 1);
    QCOMPARE(taken.size(), 1);
    QVERIFY(!b.recording().isRunning());
}

// The index written while recording is the one a build from the finished file gives.
void RecordingSessionTest::indexIsWrittenBesideTheChosenFile() {
    Bench b;
    b.recording().start(b.path("long.csv"));
    QByteArray bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += buildFrame(1000 + i, i % 200, 255 - i % 256, (i / 7) % 2 ? 1 : 0);
    b.bench.session().replay(bytes);
    b.recording().stop(QStringLiteral("user"));

    recording::IndexReader live;
    QCOMPARE(live.open(b.path("long.csv")), recording::IndexReader::Status::Ready);
    QCOMPARE(live.rowCount(), quint64(5000));
    const recording::RecordingIndex written = live.index();
    QVERIFY(QFile::remove(recording::indexPathBeside(b.path("long.csv"))));
    recording::buildIndexFile(b.path("long.csv"));
    recording::IndexReader rebuilt;
    QCOMPARE(rebuilt.open(b.path("long.csv")), recording::IndexReader::Status::Ready);
    QVERIFY(rebuilt.index().levels == written.levels);
    QCOMPARE(rebuilt.index().file.lastBlockHash, written.file.lastBlockHash);
}

QTEST_GUILESS_MAIN(RecordingSessionTest)
#include "tst_recordingsession.moc"
