// The recorder without a display in this process, against the simulator, with a clock and a
// free-space figure the test sets: files changed on schedule without waiting for the hour,
// every frame in exactly one file, the journal, and a device that misbehaves.
#include "conditions/alarmtext.h"
#include "device/devicesession.h"
#include "quarlin_simulator.h"
#include "recordedfiles.h"
#include "recorder/recorder.h"
#include "recording/recordingformat.h"
#include "recording/replayreader.h"
#include "recording/rotatingrecording.h"
#include "sim_frame.h"
#include "workbench/workbench.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace wavelo;
using namespace wavelo::recorder;
using recording::Rotation;

namespace {

// The trailing Z in the text makes the result UTC, so a test's times don't depend on the time zone
// of the machine it runs on.
qint64 utc(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// One recorder in a folder of its own, polling a simulated device whose stamps the test
// chooses: by default 1000, 1001, 1002 … one per request.
struct Bench {
    QTemporaryDir dir;
    qint64 now = utc("2026-12-18T10:04:30.250Z");
    qint64 free = qint64(1) << 40;
    QuarlinSimulator device;
    QList<qint64> script;
    qint64 nextStamp = 1000;
    // The recorder's bench outlives it, as in the program.
    std::unique_ptr<workbench::Workbench> recorderBench;
    std::unique_ptr<Recorder> recorder;

    Bench() {
        device.setFrameSource([this]() -> std::optional<QByteArray> {
            const qint64 stamp = script.isEmpty() ? nextStamp++ : script.takeFirst();
            return quarlinsim::buildFrame(stamp, int(stamp % 200), 7, 0).left(30);
        });
        device.listen();
    }
    workbench::BenchSettings options() const {
        workbench::BenchSettings o;
        o.connection.server = QStringLiteral("127.0.0.1");
        o.connection.port = QString::number(device.port());
        o.pollingIntervalMs = 1;
        o.recording.folder = dir.path();
        o.recording.name = QStringLiteral("bench");
        o.recording.locale = QLocale(QLocale::German, QLocale::Germany);
        return o;
    }
    void start(const workbench::BenchSettings& o) {
        Recorder::Environment env;
        env.utcNowMs = [this] {
            return now;
        };
        env.freeBytes = [this](const QString&) {
            return std::optional<qint64>(free);
        };
        recorder.reset();
        recorderBench = std::make_unique<workbench::Workbench>(QString());
        recorder = std::make_unique<Recorder>(*recorderBench, o, env);
        recorder->start();
    }
    quint64 frames() const { return recorder->bench().session().framesProcessed(); }
    // Waits until `n` more frames have come.
    bool waitFrames(quint64 n) {
        const quint64 until = frames() + n;
        return testwaits::runUntil([&] { return frames() >= until; });
    }
    // Finished files in the order they were written ("…Z-2.csv" sorts before "…Z.csv").
    QStringList finished() const {
        const QStringList present =
            QDir(dir.path()).entryList({QStringLiteral("bench-*.csv")}, QDir::Files, QDir::Name);
        QStringList ordered;
        for (const QJsonObject& line : journal())
            if (line.value("event").toString() == "file-closed" ||
                line.value("event").toString() == "recovered")
                ordered.append(line.value("file").toString());
        for (const QString& name : present)
            if (!ordered.contains(name))
                ordered.append(name);
        return ordered;
    }
    QList<QJsonObject> journal() const {
        return readJournal(dir.filePath(QStringLiteral("bench-events.jsonl")));
    }
    QList<QJsonObject> events(const QString& kind) const {
        QList<QJsonObject> found;
        for (const QJsonObject& line : journal())
            if (line.value(QStringLiteral("event")).toString() == kind)
                found.append(line);
        return found;
    }
    // The device stamps of a file's rows; {-1} unless it holds the header and whole rows.
    QList<qint64> stamps(const QString& fileName) const {
        return recordedStamps(dir.filePath(fileName)).value_or(QList<qint64>{-1});
    }
    QList<qint64> allStamps() const {
        QList<qint64> all;
        for (const QString& name : finished())
            all += stamps(name);
        return all;
    }
};

// Stamps from `first` on, one apart, with none missing or twice.
bool consecutive(const QList<qint64>& stamps, qint64 first) {
    for (qsizetype i = 0; i < stamps.size(); ++i)
        if (stamps[i] != first + i)
            return false;
    // An empty list fails, so a recorder that wrote nothing can't pass as one that lost nothing.
    return !stamps.isEmpty();
}

QStringList fileEvents(const QList<QJsonObject>& lines, const QString& kind) {
    QStringList names;
    for (const QJsonObject& line : lines)
        if (line.value("event").toString() == kind)
            names.append(line.value("file").toString());
    return names;
}

} // namespace

class TestRecorder : public QObject {
    Q_OBJECT
private slots:
    void periodChangesFilesOnTheClockWithoutLosingAFrame();
    void sizeChangesFilesWithWholeRows();
    void signalAndStopAtABoundary();
    void keepDeletesOnlyThisRecordersOldFiles();
    void benchOutlivesItsRecorder();
    void leftoverPartIsClosedAtStart();
    void failedRenameIsTriedAgain();
    void statusTellsMissingFrames();
    void cutFramesAreBadFrames();
    void publishingLineWritesAnIpv6BrokerInBrackets();
    void lowDiskSkipsRowsAndResumes();
    void alarmsSwitchMarkAndHoldRows();
    void lostDeviceIsJournaledAndTriedAgain_data();
    void lostDeviceIsJournaledAndTriedAgain();
    void stampJumpsAreToldAtMostOnceASecond();
    void badFramesAreCountedAndTheFirstShown();
    void replayOpensTheFiles();
};

void TestRecorder::periodChangesFilesOnTheClockWithoutLosingAFrame() {
    Bench b;
    workbench::BenchSettings o = b.options();
    o.recording.rotation = {Rotation::Kind::Period, 5 * 60 * 1000, 0};
    b.start(o);
    QVERIFY(b.waitFrames(50));
    // Past the boundary of 10:05: the next row opens the next file; no row comes between.
    const quint64 before = b.frames();
    b.now = utc("2026-12-18T10:05:00.000Z");
    QVERIFY(b.waitFrames(50));
    b.recorder->tick();
    b.now = utc("2026-12-18T10:09:59.999Z");
    QVERIFY(b.waitFrames(20));
    b.recorder->tick();
    // No row after 10:10: the file is finished by the clock alone.
    b.recorder->bench().session().setPolling(false);
    const quint64 frames = b.frames();
    b.now = utc("2026-12-18T10:10:00.000Z");
    b.recorder->tick();
    QCOMPARE(b.finished(),
             QStringList({"bench-20261218T100430Z.csv", "bench-20261218T100500Z.csv"}));
    QVERIFY(!QFileInfo::exists(b.dir.filePath("bench-20261218T100500Z.csv.part")));
    QVERIFY(consecutive(b.allStamps(), 1000));
    QCOMPARE(quint64(b.allStamps().size()), frames);
    QCOMPARE(quint64(b.stamps("bench-20261218T100430Z.csv").size()), before);
    const auto closed = b.events("file-closed");
    QCOMPARE(closed.size(), 2);
    QCOMPARE(closed.at(1).value("reason").toString(), "period");
    QCOMPARE(closed.at(1).value("rows").toInteger(), qint64(frames - before));
    // German numbers in the volt columns, as the option asked.
    QFile first(b.dir.filePath("bench-20261218T100430Z.csv"));
    QVERIFY(first.open(QIODevice::ReadOnly));
    first.readLine();
    QVERIFY(first.readLine().endsWith(",14\r\n")); // 7 counts are 0,14 V
}

void TestRecorder::sizeChangesFilesWithWholeRows() {
    Bench b;
    workbench::BenchSettings o = b.options();
    o.recording.rotation = {Rotation::Kind::Size, 0, 2000};
    b.start(o);
    QVERIFY(b.waitFrames(300));
    // Every file changes at the first row past the size, all within one second.
    QTRY_VERIFY(b.finished().size() >= 4);
    b.recorder->stop(QStringLiteral("test"));
    const QStringList files = b.finished();
    QCOMPARE(files.at(0), "bench-20261218T100430Z.csv");
    QCOMPARE(files.at(1), "bench-20261218T100430Z-2.csv");
    for (const QString& name : files) {
        QVERIFY2(QFileInfo(b.dir.filePath(name)).size() < 2000 + 100, qPrintable(name));
        QVERIFY(!b.stamps(name).contains(-1));
    }
    QVERIFY(consecutive(b.allStamps(), 1000));
    QCOMPARE(quint64(b.allStamps().size()), b.frames());
}

void TestRecorder::signalAndStopAtABoundary() {
    Bench b;
    workbench::BenchSettings o = b.options();
    o.recording.rotation = {Rotation::Kind::Period, 60 * 60 * 1000, 0};
    b.start(o);
    QVERIFY(b.waitFrames(20));
    // The hour ends and a SIGHUP comes in the same moment, before any row: one new file, not two.
    b.now = utc("2026-12-18T11:00:00.000Z");
    b.recorder->tick();
    b.recorder->startNewFile();
    QVERIFY(b.waitFrames(20));
    b.recorder->startNewFile();
    QVERIFY(b.waitFrames(20));
    // SIGTERM on the next boundary.
    b.now = utc("2026-12-18T12:00:00.000Z");
    b.recorder->stop(QStringLiteral("SIGTERM"));
    QCOMPARE(b.finished(), QStringList({"bench-20261218T100430Z.csv", "bench-20261218T110000Z.csv",
                                        "bench-20261218T110000Z-2.csv"}));
    QVERIFY(consecutive(b.allStamps(), 1000));
    QCOMPARE(quint64(b.allStamps().size()), b.frames());
    QCOMPARE(b.journal().last().value("event").toString(), "stop");
    QCOMPARE(b.journal().last().value("reason").toString(), "SIGTERM");
    QStringList reasons;
    for (const QJsonObject& line : b.events("file-closed"))
        reasons.append(line.value("reason").toString());
    QCOMPARE(reasons, QStringList({"period", "signal", "stop"}));
}

// The program's bench outlives its recorder: a recorder that goes without a stop leaves its file
// closed, and a sample the bench takes afterwards reaches no file or journal of the recorder's.
void TestRecorder::benchOutlivesItsRecorder() {
    Bench b;
    b.start(b.options());
    QVERIFY(b.waitFrames(5));
    b.recorder.reset();
    b.recorderBench->session().replay(quarlinsim::buildFrame(b.nextStamp++, 7, 7, 0).left(30));
    QCOMPARE(QDir(b.dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
    QCOMPARE(b.finished().size(), 1);
    QVERIFY(b.stamps(b.finished().first()).size() >= 5);
}

void TestRecorder::keepDeletesOnlyThisRecordersOldFiles() {
    Bench b;
    const QDateTime old = QDateTime::fromMSecsSinceEpoch(b.now - 8LL * 24 * 3600 * 1000, Qt::UTC);
    const QDateTime recent = QDateTime::fromMSecsSinceEpoch(b.now - 156LL * 3600 * 1000, Qt::UTC);
    const QList<std::pair<QString, QDateTime>> files{{"bench-20261209T000000Z.csv", old},
                                                     {"bench-20261209T000000Z-2.csv", old},
                                                     {"bench-20261212T000000Z.csv", recent},
                                                     {"bench-other-20261209T000000Z.csv", old},
                                                     {"benchmark-20261209T000000Z.csv", old},
                                                     {"bench-20261209T000000Z.csv.bak", old},
                                                     {"bench-20261209T000000Z.csv.idx", old},
                                                     {"bench-20261212T000000Z.csv.idx", recent},
                                                     {"notes.txt", old},
                                                     {"bench-20261209T000000Z (Kopie).csv", old}};
    for (const auto& [name, time] : files) {
        QFile file(b.dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x\r\n");
        file.flush();
        QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    workbench::BenchSettings o = b.options();
    o.recording.keepDays = 7;
    b.start(o);
    QStringList left = QDir(b.dir.path()).entryList(QDir::Files);
    for (const auto& [name, time] : files)
        QCOMPARE(left.contains(name), name != "bench-20261209T000000Z.csv" &&
                                          name != "bench-20261209T000000Z-2.csv" &&
                                          name != "bench-20261209T000000Z.csv.idx");
    QCOMPARE(fileEvents(b.journal(), "deleted"),
             QStringList({"bench-20261209T000000Z-2.csv", "bench-20261209T000000Z.csv"}));
    // A day later the hourly look finds the next one.
    b.now += 24LL * 3600 * 1000;
    b.recorder->tick();
    QVERIFY(!QFileInfo::exists(b.dir.filePath("bench-20261212T000000Z.csv")));
    // Its index goes with it, however recent: an index is nothing without its file.
    QVERIFY(!QFileInfo::exists(b.dir.filePath("bench-20261212T000000Z.csv.idx")));
    QVERIFY(QFileInfo::exists(b.dir.filePath("bench-other-20261209T000000Z.csv")));
}

void TestRecorder::leftoverPartIsClosedAtStart() {
    Bench b;
    const QByteArray head =
        QByteArray(recording::recordingBom.data(), 3) + recording::recordingHeader() + "\r\n";
    const QByteArray rows = "500;1970-01-01T00:00:00.500Z;1;2;1;2;0;0,02;0,04\r\n"
                            "501;1970-01-01T00:00:00.501Z;1;2;1;2;0;0,02;0,04\r\n";
    QFile part(b.dir.filePath("bench-20261217T230000Z.csv.part"));
    QVERIFY(part.open(QIODevice::WriteOnly));
    part.write(head + rows + "502;1970-01-01T00:00");
    part.close();
    // Another recorder's leftover is not ours to touch.
    QFile other(b.dir.filePath("bench-other-20261217T230000Z.csv.part"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("502;1970");
    other.close();
    // Killed before a row came: nothing to keep.
    const auto write = [&](const QString& name, const QByteArray& content) {
        QFile file(b.dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    };
    QVERIFY(write("bench-20261217T220000Z.csv.part", head));
    QVERIFY(write("bench-20261217T210000Z.csv.part", QByteArray()));
    // A finished file of the same name stays; the leftover takes the next number.
    QVERIFY(write("bench-20261217T200000Z.csv", head + rows));
    QVERIFY(write("bench-20261217T200000Z.csv.part", head + rows.left(rows.size() / 2)));
    b.start(b.options());
    QCOMPARE(b.stamps("bench-20261217T230000Z.csv"), QList<qint64>({500, 501}));
    QCOMPARE(b.stamps("bench-20261217T200000Z.csv"), QList<qint64>({500, 501}));
    QCOMPARE(b.stamps("bench-20261217T200000Z-2.csv"), QList<qint64>({500}));
    QVERIFY(QFileInfo::exists(other.fileName()));
    QCOMPARE(QDir(b.dir.path()).entryList({"bench-2026121*"}, QDir::Files, QDir::Name),
             QStringList({"bench-20261217T200000Z-2.csv", "bench-20261217T200000Z.csv",
                          "bench-20261217T230000Z.csv"}));
    const auto recovered = b.events("recovered");
    QCOMPARE(recovered.size(), 2);
    QCOMPARE(recovered.at(0).value("file").toString(), "bench-20261217T200000Z-2.csv");
    QCOMPARE(recovered.at(1).value("from").toString(), "bench-20261217T230000Z.csv.part");
    QCOMPARE(recovered.at(1).value("bytesCut").toInteger(), 20);
    QCOMPARE(fileEvents(b.events("leftover-removed"), "leftover-removed"),
             QStringList({"bench-20261217T210000Z.csv.part", "bench-20261217T220000Z.csv.part"}));
    QVERIFY(b.events("recover-failed").isEmpty());
}

// A closed file whose rename failed (here: a folder stood in its name) gets its name once the
// way is free, at the next tick.
void TestRecorder::failedRenameIsTriedAgain() {
    Bench b;
    b.start(b.options());
    QTRY_VERIFY(!b.recorder->files().partPath().isEmpty());
    const QString part = b.recorder->files().partPath();
    const QString finished = part.chopped(5);
    QVERIFY(QDir().mkdir(finished));
    b.recorder->startNewFile();
    QCOMPARE(b.events("rename-failed").size(), 1);
    b.recorder->tick();
    QVERIFY(QFileInfo::exists(part));
    QVERIFY(QDir().rmdir(finished));
    b.recorder->tick();
    QVERIFY(!QFileInfo::exists(part));
    QVERIFY(b.stamps(QFileInfo(finished).fileName()) != QList<qint64>{-1});
    const auto closed = b.events("file-closed");
    QCOMPARE(closed.size(), 1);
    QCOMPARE(closed.at(0).value("file").toString(), QFileInfo(finished).fileName());
    QCOMPARE(closed.at(0).value("reason").toString(), "signal");
    QCOMPARE(b.events("rename-failed").size(), 1);
    b.recorder->stop(QStringLiteral("test"));
    QVERIFY(consecutive(b.allStamps(), 1000));
}

// A device that keeps the connection but sends no frame is lost only after its silence limit;
// the status says meanwhile that frames are missing, and all is well again with the next one.
void TestRecorder::statusTellsMissingFrames() {
    Bench b;
    bool answering = true;
    b.device.setFrameSource([&]() -> std::optional<QByteArray> {
        if (!answering)
            return std::nullopt;
        return quarlinsim::buildFrame(b.nextStamp++, 7, 7, 0).left(30);
    });
    b.start(b.options());
    QSignalSpy status(b.recorder.get(), &Recorder::statusChanged);
    QVERIFY(b.waitFrames(5));
    const QString connected = QStringLiteral("Verbunden mit 127.0.0.1:%1").arg(b.device.port());
    QCOMPARE(status.last().at(0).toString(), connected);
    b.now += 900;
    b.recorder->tick();
    QCOMPARE(status.last().at(0).toString(), connected);
    answering = false;
    const qint64 asked = b.device.requestsReceived();
    QTRY_VERIFY(b.device.requestsReceived() > asked + 10);
    b.now += 3000;
    b.recorder->tick();
    QCOMPARE(status.last().at(0).toString(), connected + ", aber seit 3 s keine Frames");
    answering = true;
    QVERIFY(b.waitFrames(1));
    QCOMPARE(status.last().at(0).toString(), connected);
}

void TestRecorder::cutFramesAreBadFrames() {
    Bench b;
    b.device.setFrameSource([&]() -> std::optional<QByteArray> {
        const qint64 stamp = b.nextStamp++;
        const QByteArray frame = quarlinsim::buildFrame(stamp, 7, 7, 0).left(30);
        return stamp % 4 == 0 ? frame.left(20) : frame;
    });
    b.start(b.options());
    QVERIFY(b.waitFrames(30));
    b.recorder->stop(QStringLiteral("test"));
    const auto bad = b.events("bad-frame");
    QVERIFY(!bad.isEmpty());
    QCOMPARE(bad.at(0).value("message").toString(), "Frame abgeschnitten");
    QCOMPARE(bad.at(0).value("bytes").toString().size(), 20);
    QVERIFY(bad.at(0).value("bytes").toString().startsWith("]["));
    // Every stamp the device sent whole is in the file, and every cut one is counted.
    const QList<qint64> stamps = b.allStamps();
    QVERIFY(!stamps.isEmpty());
    qint64 cut = 0;
    for (qint64 s = stamps.first(); s <= stamps.last(); ++s) {
        if (s % 4 == 0)
            ++cut;
        else
            QVERIFY(stamps.contains(s));
    }
    QVERIFY(b.journal().last().value("badFrames").toInteger() >= cut);
}

// Where the frames go, as one can paste it back into --broker.
void TestRecorder::publishingLineWritesAnIpv6BrokerInBrackets() {
    Bench b;
    workbench::BenchSettings o = b.options();
    o.publishing.emplace();
    o.publishing->bench = QStringLiteral("bench");
    publish::MqttOptions mqtt;
    mqtt.host = QStringLiteral("::1");
    mqtt.port = 1;
    o.publishing->mqtt = mqtt;
    b.start(o);
    b.recorder->stop(QStringLiteral("test"));
    const auto publishing = b.events("publishing");
    QCOMPARE(publishing.size(), 1);
    QCOMPARE(publishing.at(0).value("broker").toString(), "[::1]:1");
}

void TestRecorder::lowDiskSkipsRowsAndResumes() {
    Bench b;
    workbench::BenchSettings o = b.options();
    o.recording.minFreeBytes = 500'000'000;
    b.free = 400'000'000;
    b.start(o);
    QVERIFY(b.waitFrames(30));
    QVERIFY(b.finished().isEmpty());
    QCOMPARE(b.events("disk-low").size(), 1);
    // Just at the bound is not yet back: a margin keeps writing from flickering.
    b.free = o.recording.minFreeBytes;
    b.recorder->tick();
    QVERIFY(b.events("disk-ok").isEmpty());
    b.now += 1000;
    b.free = 2 * o.recording.minFreeBytes;
    b.recorder->tick();
    const quint64 skipped = b.frames();
    QVERIFY(b.waitFrames(30));
    // Low again: the file is closed with what it has.
    b.free = 1;
    b.recorder->tick();
    QVERIFY(b.waitFrames(10));
    b.recorder->stop(QStringLiteral("test"));
    const auto ok = b.events("disk-ok");
    QCOMPARE(ok.size(), 1);
    QVERIFY(ok.at(0).value("skippedRows").toInteger() >= qint64(skipped) - 1);
    QCOMPARE(b.events("disk-low").size(), 2);
    QCOMPARE(b.finished().size(), 1);
    const QList<qint64> kept = b.stamps(b.finished().at(0));
    QVERIFY(consecutive(kept, kept.value(0)));
    QVERIFY(kept.size() >= 30);
    QCOMPARE(quint64(kept.size()) + b.recorder->files().skippedRows() +
                 quint64(ok.at(0).value("skippedRows").toInteger()),
             b.frames());
}

// Channel A counts stamp % 200: it rises over 2 V at 102, over 3 V at 153, and falls under 1 V
// when it wraps to 0. The alarms switch output 7 and mark at 2 V, stop the rows after 3 V and
// start them again at the wrap; every row the alarms let through is in the file.
void TestRecorder::alarmsSwitchMarkAndHoldRows() {
    Bench b;
    workbench::BenchSettings o = b.options();
    const QLocale german(QLocale::German, QLocale::Germany);
    for (const char* text :
         {"Zwei Volt: A steigt über 2 V -> Ausgang 7 ein, markieren",
          "A steigt über 3 V -> Aufzeichnung stoppen", "A fällt unter 1 V -> Aufzeichnung starten"})
        o.alarms.alarms.append(conditions::parseAlarm(QString::fromUtf8(text), german));
    b.start(o);
    QVERIFY(b.waitFrames(650));
    b.recorder->stop(QStringLiteral("test"));

    const auto alarms = b.events(QStringLiteral("alarm"));
    const auto marks = b.events(QStringLiteral("mark"));
    QVERIFY(marks.size() >= 3);
    for (const QJsonObject& mark : marks) {
        QCOMPARE(mark.value("name").toString(), QStringLiteral("Zwei Volt"));
        QCOMPARE(mark.value("stamp").toInteger() % 200, 102);
    }
    int switching = 0;
    for (const QJsonObject& alarm : alarms) {
        if (alarm.value("name").toString() != QStringLiteral("Zwei Volt"))
            continue;
        ++switching;
        QCOMPARE(alarm.value("outputs").toInt(), 128);
        QVERIFY(alarm.value("reactionUs").toDouble() >= 0);
        QVERIFY(!alarm.value("sent").toString().isEmpty());
    }
    QCOMPARE(switching, marks.size());
    QCOMPARE(b.device.outputs(), 128);
    QVERIFY(b.events(QStringLiteral("recording-stopped")).size() >= 3);
    QVERIFY(b.events(QStringLiteral("recording-started")).size() >= 2);

    // Rows from the first sample to 153, then from each wrap to 153 again.
    const QList<qint64> rows = b.allStamps();
    QVERIFY(!rows.isEmpty());
    QList<qint64> expected;
    for (qint64 stamp = rows.first(); stamp <= rows.last(); ++stamp)
        if (stamp % 200 <= 153)
            expected.append(stamp);
    QCOMPARE(rows, expected);
}

void TestRecorder::lostDeviceIsJournaledAndTriedAgain_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("device closes") << "close"
                                   << "closed";
    // A reset is journaled with the same reason as an orderly close.
    QTest::newRow("reset in mid-frame") << "reset"
                                        << "closed";
    QTest::newRow("device falls silent") << "silent"
                                         << "silent";
}

void TestRecorder::lostDeviceIsJournaledAndTriedAgain() {
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    Bench b;
    b.start(b.options());
    QVERIFY(b.waitFrames(20));
    if (fault == "close") {
        // Kept because the recorder tries again at the port from its options; the device has to
        // come back on that one.
        const quint16 port = b.device.port();
        b.device.close();
        QTRY_VERIFY(!b.events("lost").isEmpty());
        QVERIFY(b.device.listen(QHostAddress::LocalHost, port));
    } else if (fault == "reset") {
        b.device.setResetMidFrame(true);
        QTRY_VERIFY(!b.events("lost").isEmpty());
        // Lifted only after the loss is in the journal, so that the fault surely struck and the
        // next connection can hold.
        b.device.setResetMidFrame(false);
    } else {
        b.device.setSilent(true);
        QTRY_VERIFY(!b.events("lost").isEmpty());
        b.device.setSilent(false);
    }
    QCOMPARE(b.events("lost").at(0).value("reason").toString(), reason);
    QTRY_VERIFY(!b.events("reconnect-try").isEmpty());
    // The loss is told before the try it leads to.
    QStringList order;
    for (const QJsonObject& line : b.journal())
        order.append(line.value("event").toString());
    // indexOf() gives -1 for a missing event, which would pass as "before"; the waits above have
    // shown that both are there.
    QVERIFY(order.indexOf("lost") < order.indexOf("reconnect-try"));
    QTRY_COMPARE(b.events("connected").size(), 2);
    QVERIFY(b.waitFrames(20));
    b.recorder->stop(QStringLiteral("test"));
    // One file across the loss: whole rows, every frame that decoded, in order.
    QCOMPARE(b.finished().size(), 1);
    const QList<qint64> stamps = b.allStamps();
    QVERIFY(!stamps.contains(-1));
    // Sorted but not necessarily consecutive: the device uses up a stamp per request, and one
    // whose answer was lost in the fault is not sent again.
    QVERIFY(std::is_sorted(stamps.begin(), stamps.end()));
    QCOMPARE(quint64(stamps.size()), b.frames());
}

void TestRecorder::stampJumpsAreToldAtMostOnceASecond() {
    Bench b;
    // Forward by a second, back by two, and a burst of small jumps.
    b.script = {10, 11, 12, 1012, 1013, 13, 14};
    for (int i = 0; i < 10; ++i)
        b.script.append(100 + 10 * i);
    b.nextStamp = 1000;
    workbench::BenchSettings o = b.options();
    o.pollingIntervalMs = 2;
    b.start(o);
    QVERIFY(b.waitFrames(40));
    // Only the first gap was told at once; the others wait for the next second.
    auto gaps = b.events("gap");
    QCOMPARE(gaps.size(), 1);
    QCOMPARE(gaps.at(0).value("gaps").toInteger(), 1);
    QCOMPARE(gaps.at(0).value("fromMs").toInteger(), 12);
    QCOMPARE(gaps.at(0).value("toMs").toInteger(), 1012);
    b.now += 1000;
    b.recorder->tick();
    gaps = b.events("gap");
    QCOMPARE(gaps.size(), 2);
    // Back to 13, forward to 100, nine steps of 10 and back to 1000 again.
    QCOMPARE(gaps.at(1).value("gaps").toInteger(), 1 + 1 + 9 + 1);
    QCOMPARE(gaps.at(1).value("widestMs").toInteger(), 13 - 1013);
    // Every row is kept, jumps and all.
    b.recorder->stop(QStringLiteral("test"));
    QCOMPARE(b.allStamps().mid(0, 7), QList<qint64>({10, 11, 12, 1012, 1013, 13, 14}));
    QCOMPARE(quint64(b.allStamps().size()), b.frames());
}

void TestRecorder::badFramesAreCountedAndTheFirstShown() {
    Bench b;
    b.device.setBadFieldEvery(3);
    b.start(b.options());
    // Waits for more bad frames than are told one by one, so that the limit on single lines is
    // reached.
    QTRY_VERIFY(b.recorder->bench().session().badFrames() >= 10);
    QVERIFY(b.waitFrames(3));
    // Bad frames beyond the limit are summed up in a "bad-frames" line once a second has passed on
    // the test's clock.
    b.now += 1000;
    b.recorder->tick();
    b.recorder->stop(QStringLiteral("test"));
    const auto bad = b.events("bad-frame");
    QCOMPARE(bad.size(), Recorder::ToldBadFrames);
    QVERIFY(bad.at(0).value("bytes").toString().contains("02a5"));
    // Each line carries the running count, so the fifth says 5.
    QCOMPARE(bad.at(4).value("count").toInteger(), 5);
    QVERIFY(!b.events("bad-frames").isEmpty());
    const qint64 bads = qint64(b.recorder->bench().session().badFrames());
    // The last line is the one stop() writes, and it gives the total, including bad frames that
    // got no line of their own.
    QCOMPARE(b.journal().last().value("badFrames").toInteger(), bads);
    // The good frames around them are all in the file.
    QCOMPARE(qint64(b.allStamps().size()), qint64(b.frames()) - bads);
    QVERIFY(!b.allStamps().contains(-1));
}

void TestRecorder::replayOpensTheFiles() {
    Bench b;
    workbench::BenchSettings o = b.options();
    o.recording.rotation = {Rotation::Kind::Size, 0, 1500};
    b.start(o);
    QTRY_VERIFY(b.finished().size() >= 2);
    b.recorder->stop(QStringLiteral("test"));
    for (const QString& name : b.finished()) {
        recording::ReplayReader reader(b.dir.filePath(name));
        QCOMPARE(reader.kind(), recording::ReplayReader::Kind::Recording);
        recording::ReplayPiece piece;
        int frames = 0;
        while (reader.next(piece))
            frames += piece.frames;
        QCOMPARE(reader.brokenRows(), 0);
        QCOMPARE(frames, b.stamps(name).size());
    }
}

// Runs without a GUI application but still with an event loop, which the sockets and qWaitFor
// need.
QTEST_GUILESS_MAIN(TestRecorder)
#include "tst_recorder.moc"
