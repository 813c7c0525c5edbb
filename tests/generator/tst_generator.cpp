#include "conditions/alarmtext.h"
#include "generatoroptions.h"
#include "recording/eventjournal.h"
#include "recording/recordingformat.h"
#include "recording/recordingwriter.h"
#include "recording/rotatingrecording.h"

#include <QtTest>

using namespace wavelo;
using namespace Qt::StringLiterals;
using namespace wavelo::generator;
using recording::RecordedFrame;

namespace {

// Three spikes of each kind and two gaps of some seconds in half an hour at 10 ms.
GeneratorSetup smallSetup(const QString& dir) {
    GeneratorSetup s;
    s.dir = dir;
    s.name = QStringLiteral("bench-1");
    s.startMs = QDateTime::fromString(QStringLiteral("2026-12-17T10:20:30.005Z"), Qt::ISODateWithMs)
                    .toMSecsSinceEpoch();
    s.durationMs = 30 * 60 * 1000;
    s.intervalMs = 10;
    s.spikes = 6;
    s.gaps = 2;
    return s;
}

struct ReadBack {
    QList<RecordedFrame> frames;
    QStringList fileNames;
    QJsonObject list;
};

ReadBack readBack(const GeneratedRecording& made) {
    ReadBack back;
    QFile listFile(made.listPath);
    if (!listFile.open(QIODevice::ReadOnly))
        return back;
    back.list = QJsonDocument::fromJson(listFile.readAll()).object();
    const QByteArray head =
        QByteArray(recording::recordingBom.data(), recording::recordingBom.size()) +
        recording::recordingHeader() + "\r\n";
    for (const QJsonValue& entry : back.list[u"files"].toArray()) {
        const QString name = entry[u"file"].toString();
        back.fileNames << name;
        QFile file(QFileInfo(made.listPath).dir().filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return back;
        const QByteArray data = file.readAll();
        if (!data.startsWith(head) || !data.endsWith("\r\n"))
            return back;
        qsizetype rows = 0;
        for (qsizetype at = head.size(); at < data.size();) {
            const qsizetype end = data.indexOf("\r\n", at);
            const auto frame =
                recording::parseRecordingRow(QByteArrayView(data).sliced(at, end - at));
            if (!frame)
                return back;
            back.frames << *frame;
            ++rows;
            at = end + 2;
        }
        if (rows != entry[u"rows"].toInteger())
            return back;
    }
    return back;
}

QStringList sortedCsvFiles(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
}

QList<QJsonObject> journalLines(const QString& path) {
    QList<QJsonObject> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        lines << (doc.isObject() ? doc.object()
                                 : QJsonObject{{u"unparsed"_s, QString::fromUtf8(line)}});
    }
    return lines;
}

} // namespace

class TestGenerator : public QObject {
    Q_OBJECT
private slots:
    void readsBackWithItsSpikesAndGaps_data();
    void readsBackWithItsSpikesAndGaps();
    void filesAsWaveloRecordCutsThem();
    void journalLinesParse();
    void refusesWithoutRoom();
    void refusesTakenFolderAndWrongSetups_data();
    void refusesTakenFolderAndWrongSetups();
};

void TestGenerator::readsBackWithItsSpikesAndGaps_data() {
    QTest::addColumn<qint64>("intervalMs");
    QTest::addColumn<QString>("rotate");
    QTest::addColumn<QByteArray>("point");
    QTest::newRow("one file at 1 ms") << qint64(1) << QString() << QByteArray(",");
    QTest::newRow("by the minute at 10 ms") << qint64(10) << u"1min"_s << QByteArray(".");
    QTest::newRow("by 5 min at 7 ms") << qint64(7) << u"5min"_s << QByteArray(",");
}

// Every row parses, the stamps step by the interval but at the listed gaps, and the only rows
// at 5 V on A or 0 V on B are the listed spikes, each alone among its neighbours.
void TestGenerator::readsBackWithItsSpikesAndGaps() {
    QFETCH(qint64, intervalMs);
    QFETCH(QString, rotate);
    QFETCH(QByteArray, point);
    QTemporaryDir dir;
    GeneratorSetup setup = smallSetup(dir.path());
    setup.intervalMs = intervalMs;
    setup.decimalPoint = point;
    if (!rotate.isEmpty())
        setup.rotation = *recording::parseRotation(rotate);
    const GeneratedRecording made = generateRecording(setup);
    const ReadBack back = readBack(made);
    QCOMPARE(back.frames.size(), qsizetype(made.plan.rows));
    QVERIFY(made.plan.rows > 100000);
    QCOMPARE(back.fileNames, sortedCsvFiles(dir.path()));
    QVERIFY(made.bytes <= made.plan.bytesAtMost);
    QCOMPARE(back.list[u"rows"].toInteger(), qint64(made.plan.rows));

    QCOMPARE(back.frames.first().TimeStampMs, setup.startMs);
    QList<GeneratedGap> gapsFound;
    QList<qint64> spikesFound;
    for (qsizetype i = 0; i < back.frames.size(); ++i) {
        const RecordedFrame& f = back.frames[i];
        if (i > 0) {
            const qint64 step = f.TimeStampMs - back.frames[i - 1].TimeStampMs;
            if (step != intervalMs)
                gapsFound.append({back.frames[i - 1].TimeStampMs, f.TimeStampMs});
        }
        if (f.CountA == 255 || f.CountB == 0)
            spikesFound << f.TimeStampMs;
        QVERIFY(f.CountA >= 0 && f.CountA <= 255 && f.CountB >= 0 && f.CountB <= 204);
        QVERIFY(f.Inputs >= 0 && f.Inputs <= 255);
    }
    QCOMPARE(back.frames.last().TimeStampMs,
             setup.startMs + (setup.durationMs - 1) / intervalMs * intervalMs);

    QCOMPARE(gapsFound.size(), made.plan.gaps.size());
    QCOMPARE(made.plan.gaps.size(), setup.gaps);
    for (qsizetype i = 0; i < gapsFound.size(); ++i) {
        QCOMPARE(gapsFound[i].fromMs, made.plan.gaps[i].fromMs);
        QCOMPARE(gapsFound[i].toMs, made.plan.gaps[i].toMs);
        QVERIFY(gapsFound[i].toMs - gapsFound[i].fromMs > 3 * intervalMs);
    }
    QCOMPARE(made.plan.spikes.size(), setup.spikes);
    QCOMPARE(spikesFound.size(), made.plan.spikes.size());
    for (qsizetype i = 0; i < spikesFound.size(); ++i) {
        const GeneratedSpike& spike = made.plan.spikes[i];
        QCOMPARE(spikesFound[i], spike.stampMs);
        const auto at =
            std::find_if(back.frames.begin(), back.frames.end(),
                         [&](const RecordedFrame& f) { return f.TimeStampMs == spike.stampMs; });
        QCOMPARE(spike.channel == 'A' ? at->CountA : at->CountB, spike.counts);
        if (spike.channel == 'A') {
            // Alone: its neighbours on either side are at 0 V.
            QVERIFY(at - back.frames.begin() >= QuietRecords &&
                    back.frames.end() - at > QuietRecords);
            for (int d = 1; d <= QuietRecords; ++d)
                QVERIFY((at - d)->CountA == 0 && (at + d)->CountA == 0);
        }
    }
    // The list names the same spikes and gaps.
    const QJsonArray listed = back.list[u"spikes"].toArray();
    QCOMPARE(listed.size(), made.plan.spikes.size());
    QCOMPARE(listed.last()[u"stampMs"].toInteger(), made.plan.spikes.last().stampMs);
    QCOMPARE(back.list[u"gaps"].toArray().first()[u"toMs"].toInteger(),
             made.plan.gaps.first().toMs);
}

// The same rows through wavelo-record's own rotation and writer, on a clock at each row's
// stamp, make the same files byte for byte and the same file lines in the journal.
void TestGenerator::filesAsWaveloRecordCutsThem() {
    QTemporaryDir dir;
    GeneratorSetup setup = smallSetup(dir.path() + u"/made"_s);
    QDir().mkpath(setup.dir);
    // Rows fall on the periods' edges, where the old file takes none.
    setup.startMs -= 5;
    setup.durationMs = 3600 * 1000;
    setup.intervalMs = 20;
    setup.rotation = *recording::parseRotation(u"5s");
    setup.journal = true;
    const GeneratedRecording made = generateRecording(setup);
    const ReadBack back = readBack(made);
    QCOMPARE(back.frames.size(), qsizetype(made.plan.rows));
    // The fixture has a period without a file: a gap across a whole one.
    bool wholePeriod = false;
    for (const GeneratedGap& gap : made.plan.gaps)
        wholePeriod |= recording::nextPeriodBoundary(gap.fromMs, 5000) + 5000 <= gap.toMs;
    QVERIFY(wholePeriod);

    const QString recorded = dir.path() + u"/recorded"_s;
    QDir().mkpath(recorded);
    qint64 now = 0;
    recording::EventJournal journal([&now] { return now; });
    journal.open(recorded + u"/bench-1-events.jsonl"_s);
    recording::RecordingWriter writer;
    recording::RotatingRecording rotating(
        writer, journal, {recorded, setup.name, setup.rotation, u","_s}, [&now] { return now; });
    for (const RecordedFrame& f : back.frames) {
        now = f.TimeStampMs;
        rotating.beforeRow();
        writer.append({f.TimeStampMs, f.CountA, f.CountB, f.CountA, f.CountB, f.Inputs});
    }
    rotating.closeFile(u"stop"_s);

    const QStringList names = sortedCsvFiles(recorded);
    QCOMPARE(sortedCsvFiles(setup.dir), names);
    QVERIFY(names.size() > 20);
    for (const QString& name : names) {
        QFile ours(QDir(setup.dir).filePath(name));
        QFile theirs(QDir(recorded).filePath(name));
        QVERIFY(ours.open(QIODevice::ReadOnly) && theirs.open(QIODevice::ReadOnly));
        QVERIFY2(ours.readAll() == theirs.readAll(), qPrintable(name));
    }
    auto fileLines = [](const QString& path) {
        QStringList texts;
        for (const QJsonObject& line : journalLines(path))
            if (line[u"event"].toString().startsWith(u"file-"))
                texts << line[u"event"].toString() + u' ' + line[u"file"].toString() + u' ' +
                             QString::number(line[u"rows"].toInteger());
        return texts;
    };
    QCOMPARE(fileLines(made.journalPath), fileLines(journal.path()));
}

// Each line is one JSON object with its event and time, in time order; the alarms are valid
// alarm texts, the marks stand at the spikes and the gap lines at the gaps, each inside a
// connection lost and back.
void TestGenerator::journalLinesParse() {
    QTemporaryDir dir;
    GeneratorSetup setup = smallSetup(dir.path());
    setup.rotation = *recording::parseRotation(u"10min");
    setup.journal = true;
    const GeneratedRecording made = generateRecording(setup);
    const QList<QJsonObject> lines = journalLines(made.journalPath);
    QVERIFY(!lines.isEmpty());
    qint64 last = 0;
    QList<qint64> marks;
    QList<qint64> gapEnds;
    QList<qint64> lost;
    QList<qint64> connected;
    int opened = 0;
    for (const QJsonObject& line : lines) {
        QVERIFY2(line.contains(u"event"), qPrintable(line[u"unparsed"].toString()));
        const QDateTime time = QDateTime::fromString(line[u"time"].toString(), Qt::ISODateWithMs);
        QVERIFY(time.isValid() && time.timeSpec() == Qt::UTC);
        QVERIFY(time.toMSecsSinceEpoch() >= last);
        last = time.toMSecsSinceEpoch();
        const QString event = line[u"event"].toString();
        if (event == u"alarm") {
            const conditions::Alarm alarm =
                conditions::parseAlarm(line[u"alarm"].toString(), QLocale(QLocale::German));
            QCOMPARE(alarm.name, line[u"name"].toString());
            QVERIFY(alarm.actions.mark);
        } else if (event == u"mark") {
            marks << line[u"stamp"].toInteger();
        } else if (event == u"gap") {
            gapEnds << line[u"toMs"].toInteger();
            QCOMPARE(line[u"widestMs"].toInteger(),
                     line[u"toMs"].toInteger() - line[u"fromMs"].toInteger());
        } else if (event == u"lost") {
            lost << last;
        } else if (event == u"connected") {
            connected << last;
        } else if (event == u"file-opened") {
            ++opened;
        }
    }
    QCOMPARE(opened, made.files.size());
    QCOMPARE(marks.size(), made.plan.spikes.size());
    for (qsizetype i = 0; i < marks.size(); ++i)
        QCOMPARE(marks[i], made.plan.spikes[i].stampMs);
    QCOMPARE(gapEnds.size(), made.plan.gaps.size());
    QCOMPARE(lost.size(), gapEnds.size());
    QCOMPARE(connected.size(), gapEnds.size());
    for (qsizetype i = 0; i < gapEnds.size(); ++i) {
        QCOMPARE(gapEnds[i], made.plan.gaps[i].toMs);
        QVERIFY(lost[i] > made.plan.gaps[i].fromMs && lost[i] < connected[i] &&
                connected[i] < made.plan.gaps[i].toMs);
    }
}

// Too little room is refused before anything is written, naming both sizes; exactly enough
// is taken, and the files never grow beyond what was asked for.
void TestGenerator::refusesWithoutRoom() {
    QTemporaryDir dir;
    GeneratorSetup setup = smallSetup(dir.path());
    const qint64 needed = planRecording(setup).bytesAtMost;
    setup.freeBytes = needed - 1;
    try {
        generateRecording(setup);
        QFAIL("generated without room");
    } catch (const GeneratorError& e) {
        const QString message = QString::fromUtf8(e.what());
        QVERIFY2(message.contains(QString::number(needed)) &&
                     message.contains(QString::number(needed - 1)),
                 qPrintable(message));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    setup.freeBytes = needed;
    const GeneratedRecording made = generateRecording(setup);
    QVERIFY(made.bytes > needed * 9 / 10 && made.bytes <= needed);
    QCOMPARE(QFileInfo(made.files.first().path).size(), made.bytes);
}

void TestGenerator::refusesTakenFolderAndWrongSetups_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("a recording of that name")
        << QStringList() << u"bench-1-20200101T000000Z.csv"_s << u"schon eine Aufzeichnung"_s;
    QTest::newRow("its .part") << QStringList() << u"bench-1-20200101T000000Z.csv.part"_s
                               << u"schon eine Aufzeichnung"_s;
    QTest::newRow("its journal") << QStringList() << u"bench-1-events.jsonl"_s
                                 << u"schon eine Aufzeichnung"_s;
    QTest::newRow("other names beside it")
        << QStringList() << u"bench-10-20200101T000000Z.csv"_s << QString();
    QTest::newRow("rotation by size")
        << QStringList{u"--rotate"_s, u"100MB"_s} << QString() << u"--rotate"_s;
    QTest::newRow("duration without unit")
        << QStringList{u"-d"_s, u"3600"_s} << QString() << u"--duration"_s;
    QTest::newRow("start not in UTC")
        << QStringList{u"--start"_s, u"2026-12-17T10:00:00"_s} << QString() << u"--start"_s;
    QTest::newRow("interval of 0") << QStringList{u"-i"_s, u"0"_s} << QString() << u"--interval"_s;
    QTest::newRow("more spikes than records")
        << QStringList{u"-d"_s, u"1s"_s, u"--gaps"_s, u"0"_s} << QString() << u"Spitzen brauchen"_s;
    QTest::newRow("name with a slash")
        << QStringList{u"-n"_s, u"a/b"_s} << QString() << u"Name der Dateien"_s;
}

void TestGenerator::refusesTakenFolderAndWrongSetups() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, existing);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    if (!existing.isEmpty()) {
        QFile file(dir.filePath(existing));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const GeneratorCommandLine line =
        parseGeneratorCommandLine(QStringList{u"wavelo-generate"_s, u"--out"_s, dir.path(), u"-n"_s,
                                              u"bench-1"_s, u"-d"_s, u"1min"_s, u"-i"_s, u"10"_s} +
                                  arguments);
    QString message;
    if (line.action == GeneratorCommandLine::Action::Error) {
        message = line.error;
    } else {
        try {
            generateRecording(line.setup);
        } catch (const GeneratorError& e) {
            message = QString::fromUtf8(e.what());
        }
    }
    const QStringList left = QDir(dir.path()).entryList(QDir::Files);
    if (refusal.isEmpty()) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QCOMPARE(left.size(), 3); // the other file, the recording, its list
    } else {
        QVERIFY2(message.contains(refusal), qPrintable(message));
        QCOMPARE(left, existing.isEmpty() ? QStringList() : QStringList{existing});
    }
}

QTEST_GUILESS_MAIN(TestGenerator)
#include "tst_generator.moc"
