// wavelo-record as a program: its command line, its folder and lock, signals, a hard kill, a
// file-size limit, and what it tells systemd through a notify socket this test reads.
#include "ordinaryuser.h"
#include "quarlin_simulator.h"
#include "recordedfiles.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const QString Program = QStringLiteral(WAVELO_RECORD_PROGRAM);

int countOf(const QList<QJsonObject>& lines, const QString& event) {
    return int(std::count_if(lines.begin(), lines.end(), [&](const QJsonObject& line) {
        return line.value("event").toString() == event;
    }));
}

// Whether the file is a recording of whole rows, and how many.
bool wholeRows(const QString& path, int* rows = nullptr) {
    // recordedStamps() gives no value for a file that is not a recording; *rows then keeps its old
    // number, so look at the result before using it.
    const auto stamps = recordedStamps(path);
    if (stamps && rows)
        *rows = int(stamps->size());
    return stamps.has_value();
}

// A recorder process on a folder of its own against the in-process simulator.
struct Run {
    QTemporaryDir dir;
    QuarlinSimulator device;
    QProcess process;

    Run() {
        device.listen();
        process.setProgram(Program);
    }
    // A failed check returns from the test at once and leaves the recorder running; it is killed
    // and waited for here, before its folder goes.
    ~Run() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // Folder and port come from this Run, but the list can start the process of another Run, which
    // is how the tests put two recorders on one folder.
    QStringList arguments(const QString& name = QStringLiteral("bench")) const {
        return {"--server",   "127.0.0.1", "--port", QString::number(device.port()),
                "--interval", "1",         "--out",  dir.path(),
                "--name",     name};
    }
    QString journalPath() const { return dir.filePath("bench-events.jsonl"); }
    QList<QJsonObject> journal() const { return readJournal(journalPath()); }
    // The journal is read anew at each poll, and lines left by earlier processes in the folder
    // count too, so a later run has to wait for a higher count. False means the time ran out.
    bool waitFor(const QString& event, int count = 1) {
        return QTest::qWaitFor([&] { return countOf(journal(), event) >= count; },
                               testwaits::BoundMs);
    }
    QStringList files(const QString& pattern) const {
        return QDir(dir.path()).entryList({pattern}, QDir::Files, QDir::Name);
    }
    void start(const QStringList& args) {
        process.setArguments(args);
        process.start();
    }
    // Call this on a running process: processId() is 0 without one, and kill() with 0 signals the
    // test's whole process group. -1 stands for a time-out as well as a crash, so comparing with 0
    // covers a clean end in time.
    int terminate() {
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(testwaits::BoundMs))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
};

// The program run to its end with these arguments: its status and what it wrote.
struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

Outcome runToEnd(const QStringList& args) {
    QProcess process;
    process.start(Program, args);
    Outcome o;
    // On a time-out the destructor of QProcess kills what still runs, and the caller gets -1 with
    // empty texts.
    if (!process.waitForFinished(testwaits::BoundMs))
        return o;
    o.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    o.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    o.err = QString::fromLocal8Bit(process.readAllStandardError());
    return o;
}

// What runAsNobody answers when the user nobody cannot reach the copy of the program.
constexpr int NobodyCannotReach = 104;

QString nobodyCannotReach(const QTemporaryDir& dir) {
    return QStringLiteral("The user nobody cannot reach %1 (set TMPDIR to a folder every user may "
                          "enter).")
        .arg(dir.path());
}

// Runs wavelo-record with `args` as the user nobody and gives its exit status; standard error
// goes to errPath when one is given. The build folder may lie where nobody cannot go (a clone
// in /root or in a 0700 folder), so nobody runs a copy placed in `dir`.
int runAsNobody(const QTemporaryDir& dir, const QStringList& args, const QString& errPath = {}) {
    const QString copy = dir.filePath("wavelo-record");
    if (!QFile::exists(copy) &&
        (!QFile::copy(Program, copy) ||
         !QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadOther | QFile::ExeOther)))
        return 105;
    const QByteArray program = copy.toLocal8Bit();
    const QByteArray err = errPath.toLocal8Bit();
    std::vector<QByteArray> words{QByteArray("wavelo-record")};
    for (const QString& a : args)
        words.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return asOrdinaryUser([&] {
        if (::access(program.constData(), X_OK) != 0)
            return NobodyCannotReach;
        const pid_t child = ::fork();
        if (child == 0) {
            if (!err.isEmpty()) {
                const int fd = ::open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                ::dup2(fd, 2);
            }
            ::execv(program.constData(), argv.data());
            ::_exit(127);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return 103;
        return WEXITSTATUS(status);
    });
}

} // namespace

class TestRecordProgram : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void settingsFileKnowsItsKeys_data();
    void settingsFileKnowsItsKeys();
    void unreadableSettingsFileNamesTheReason();
    void readOnlyFolderIsRefused();
    void oneRecorderPerFolderAndName();
    void signalsChangeAndCloseTheFile();
    void hardKillLeavesWholeRowsAndTheNextStartClosesThem();
    void fileSizeLimitIsReportedOnceAndRecordingGoesOn();
    void folderMadeAgainKeepsOneRecorder();
    void systemdIsToldReadyWatchdogAndStopping();
};

void TestRecordProgram::commandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--rotate WANN";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "wavelo-record " WAVELO_VERSION;
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << "Unbekannte Option \"bogus\"";
    QTest::newRow("stray argument") << QStringList{"bench"} << 2 << "Unbekanntes Argument";
    QTest::newRow("value missing") << QStringList{"--port"} << 2 << "fehlt ihr Wert";
    QTest::newRow("no port") << QStringList{"--port", "70000"} << 2 << "ist kein Port";
    QTest::newRow("interval 0") << QStringList{"--interval", "0"} << 2 << "Messintervall";
    QTest::newRow("interval over a minute")
        << QStringList{"--interval", "60001"} << 2 << "Messintervall";
    QTest::newRow("rotation in m") << QStringList{"--rotate", "5m"} << 2 << "Dauer";
    QTest::newRow("name out of the folder") << QStringList{"--name", "../x"} << 2 << "kein Name";
    QTest::newRow("unknown locale") << QStringList{"--locale", "xx_XX"} << 2 << "Gebietsschema";
    QTest::newRow("no settings file")
        << QStringList{"--settings", "/nonexistent/record.conf"} << 2
        << "nicht gelesen werden: " + QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("settings file is a folder")
        << QStringList{"--settings", "/etc"} << 2 << "nicht gelesen werden: ist ein Ordner";
    QTest::newRow("empty server") << QStringList{"--server", ""} << 2 << "kein Server";
    QTest::newRow("empty folder") << QStringList{"--out", ""} << 2 << "\"\" ist kein Ordner";
    QTest::newRow("size without a unit") << QStringList{"--rotate", "100"} << 2 << "Dauer";
    QTest::newRow("broker with two ports")
        << QStringList{"--broker", "h:1:2"} << 2 << "\"h:1:2\" ist kein Broker";
    QTest::newRow("prefix of the broker's own topics")
        << QStringList{"--broker", "localhost", "--topic-prefix", "$SYS/x"} << 2
        << "kein Themenpräfix";
    // Taken: the folder is what ends these.
    QTest::newRow("Debian's own locale")
        << QStringList{"--locale", "C.UTF-8", "--out", "/nonexistent/folder"} << 1
        << "gibt es nicht";
    QTest::newRow("locale with its codeset")
        << QStringList{"--locale", "de_DE.UTF-8", "--out", "/nonexistent/folder"} << 1
        << "gibt es nicht";
    QTest::newRow("bench with a wildcard")
        << QStringList{"--broker", "localhost", "--bench", "a+b"} << 2 << "kein Messplatzname";
    QTest::newRow("no password on the command line")
        << QStringList{"--broker", "localhost", "--mqtt-password", "geheim"} << 2
        << "Unbekannte Option \"mqtt-password\"";
    QTest::newRow("unreadable password file")
        << QStringList{"--broker",       "localhost", "--mqtt-user", "u", "--mqtt-password-file",
                       "/nonexistent/pw"}
        << 2 << "Passwortdatei";
    QTest::newRow("alarm with an unknown word")
        << QStringList{"--alarm", "A steigt über 2,5 V -> Ausgang 7 blinkt"} << 2
        << "--alarm \"A steigt über 2,5 V -> Ausgang 7 blinkt\": Stelle 34: „blinkt“ ist nicht "
           "bekannt";
    QTest::newRow("alarm level out of range")
        << QStringList{"--alarm", "B fällt unter 7 V"} << 2 << "Stelle 15: Der Pegel 7 V";
    QTest::newRow("alarm that would wait for ever")
        << QStringList{"--alarm", "A steigt über 2,5 V hyst 3"} << 2
        << "Stelle 26: Mit der Hysterese 3 V müsste A erst unter -0.5 V fallen";
    QTest::newRow("no such folder")
        << QStringList{"--out", "/nonexistent/folder"} << 1 << "gibt es nicht";
    QTest::newRow("folder is a file")
        << QStringList{"--out", "/etc/hostname"} << 1 << "ist kein Ordner";
}

void TestRecordProgram::commandLine() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, text);
    const Outcome o = runToEnd(args);
    QCOMPARE(o.status, status);
    QVERIFY2((status == 0 ? o.out : o.err).contains(text), qPrintable(o.out + o.err));
    if (status == 2)
        QVERIFY(o.err.contains("wavelo-record --help"));
}

void TestRecordProgram::settingsFileKnowsItsKeys_data() {
    QTest::addColumn<QByteArray>("content");
    // Refused with status 2 and this text; or, for status 1, read whole and ended by the folder.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    const QByteArray alarm = "Eingang 3 wird 1 -> markieren";
    QTest::newRow("mistyped key") << QByteArray("[Record]\r\nServer=a\r\nRotation=1h\r\n") << 2
                                  << ", Zeile 3: Den Schlüssel \"Rotation\" kennt der Abschnitt "
                                     "[Record] nicht.";
    QTest::newRow("mistyped key, section in other case")
        << QByteArray("[record]\nKeeps=30\n") << 2 << "Zeile 2: Den Schlüssel \"Keeps\"";
    QTest::newRow("mistyped publishing key")
        << QByteArray("[Publish]\nBrokr=lab\n") << 2 << "\"Brokr\" kennt der Abschnitt [Publish]";
    QTest::newRow("unknown key among the alarms")
        << QByteArray("[Alarms]\nCount=0\nAlarm=" + alarm + "\n") << 2 << "Zeile 3: Den Schlüssel";
    QTest::newRow("mistyped section")
        << QByteArray("[Recrod]\nServer=a\n") << 2 << "Zeile 1: Den Abschnitt [Recrod]";
    QTest::newRow("key before any section")
        << QByteArray("Server=a\n[Record]\n") << 2 << "Zeile 1: Der Schlüssel \"Server\" steht vor";
    QTest::newRow("line without a value")
        << QByteArray("[Record]\nRotate 1h\n") << 2 << "Zeile 2: \"Rotate 1h\" ist keine Zeile";
    QTest::newRow("alarms without a count")
        << QByteArray("[Alarms]\nAlarm1=" + alarm + "\n") << 2 << "Zeile 2: Alarm1 ohne Count";
    QTest::newRow("count no number") << QByteArray("[Alarms]\nCount=abc\nAlarm1=" + alarm + "\n")
                                     << 2 << "Zeile 2: [Alarms] Count: \"abc\" ist keine Anzahl";
    QTest::newRow("count too small")
        << QByteArray("[Alarms]\nCount=1\nAlarm1=" + alarm + "\nAlarm2=" + alarm + "\n") << 2
        << "Zeile 4: Alarm2 steht hinter Count=1";
    QTest::newRow("count too large") << QByteArray("[Alarms]\nCount=2\nAlarm1=" + alarm + "\n") << 2
                                     << "Zeile 2: Count=2, aber Alarm2 fehlt";
    QTest::newRow("refused calibration")
        << QByteArray("[Channels]\nA.Name=Temperatur\nA.Calibration=Tabelle 1=0\n") << 2
        << "[Channels] A.Calibration: Eine Tabelle braucht mindestens zwei Punkte, hier 1.";
    QTest::newRow("refused expression")
        << QByteArray("[Channels]\nDerived1.Name=d\nDerived1.Expression=(A - B\n") << 2
        << "[Channels] Derived1.Expression: \"(A - B\": Zeichen";
    QTest::newRow("mistyped channel key")
        << QByteArray("[Channels]\nA.Calibraton=Faktor 2; Versatz 0\n") << 2
        << "Zeile 2: Den Schlüssel \"A.Calibraton\" kennt der Abschnitt [Channels] nicht.";
    QTest::newRow("channels taken")
        << QByteArray("[channels]\nA.Name=Temperatur\nA.Unit=°C\nA.Calibration=Punkte 0,5=0; "
                      "4,5=100\nDerived1.Name=diff\nDerived1.Expression=A - B\n"
                      "[Record]\nOut=/nonexistent/folder\n")
        << 1 << "gibt es nicht";
    // The window's file: its own sections, keys in its case, an alarm key it emptied.
    QTest::newRow("the window's settings file")
        << QByteArray("[NET]\r\nIP=a\r\nPORT=1080\r\nRECONNECT=1\r\n[YT]\r\nDIAGRAM=2\r\n"
                      "TriggerMode=Auto\r\n[DD]\r\nPEN=3\r\n; a comment\r\n\r\n[alarms]\r\n"
                      "count=1\r\nalarm1=" +
                      alarm + "\r\nAlarm2=\r\n[record]\r\nout=/nonexistent/folder\r\nROTATE=1h\r\n")
        << 1 << "gibt es nicht";
    QFile example(QStringLiteral(WAVELO_RECORD_EXAMPLE));
    QVERIFY(example.open(QIODevice::ReadOnly));
    QTest::newRow("the packaged example")
        << example.readAll().replace("Locale=de_DE", "Locale=de_DE\nOut=/nonexistent/folder") << 1
        << "gibt es nicht";
}

void TestRecordProgram::settingsFileKnowsItsKeys() {
    QFETCH(QByteArray, content);
    QFETCH(int, status);
    QFETCH(QString, text);
    QTemporaryDir dir;
    QFile file(dir.filePath("record.conf"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    const Outcome o = runToEnd({"--settings", file.fileName()});
    QCOMPARE(o.status, status);
    QVERIFY2(o.err.contains(text), qPrintable(o.err));
    if (status == 2)
        QVERIFY2(o.err.startsWith("wavelo-record: " + file.fileName()), qPrintable(o.err));
}

// A file that the service's user may not read (mode 000, so also when the suite is not root).
void TestRecordProgram::unreadableSettingsFileNamesTheReason() {
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::WriteOther | QFile::ExeOther));
    const QString settings = dir.filePath("record.conf");
    QFile file(settings);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Record]\nServer=a\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::Permissions()));
    const QString errPath = dir.filePath("stderr");
    const int rc = runAsNobody(dir, {"--settings", settings}, errPath);
    if (rc == NobodyCannotReach)
        QSKIP(qPrintable(nobodyCannotReach(dir)));
    QCOMPARE(rc, 2);
    QFile err(errPath);
    QVERIFY(err.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(err.readAll());
    QVERIFY2(
        text.contains("nicht gelesen werden: " + QString::fromLocal8Bit(std::strerror(EACCES))),
        qPrintable(text));
}

void TestRecordProgram::readOnlyFolderIsRefused() {
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther));
    const QString readOnly = dir.filePath("ro");
    QVERIFY(QDir().mkdir(readOnly));
    QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                QFile::ExeOther));
    const int rc = runAsNobody(dir, {"--out", readOnly});
    if (rc == NobodyCannotReach)
        QSKIP(qPrintable(nobodyCannotReach(dir)));
    QCOMPARE(rc, 1);
    QVERIFY(QDir(readOnly).isEmpty());
}

void TestRecordProgram::oneRecorderPerFolderAndName() {
    Run a;
    // The folder and the name come from the settings file, the port from the command line.
    const QString settings = a.dir.filePath("record.conf");
    QFile file(settings);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Interval=5 differs from the 1 in arguments(), so the 5 in the journal shows that the file
    // was read.
    file.write(QStringLiteral("[Record]\r\nServer=127.0.0.1\r\nOut=%1\r\nName=bench\r\n"
                              "Interval=5\r\n")
                   .arg(a.dir.path())
                   .toUtf8());
    file.close();
    a.start({"--settings", settings, "--port", QString::number(a.device.port())});
    QVERIFY(a.waitFor("file-opened"));
    const QJsonObject start = a.journal().first();
    QCOMPARE(start.value("intervalMs").toInt(), 5);
    QCOMPARE(start.value("port").toString(), QString::number(a.device.port()));

    const Outcome second = runToEnd(a.arguments());
    QCOMPARE(second.status, 1);
    QVERIFY2(second.err.contains(QStringLiteral("schon ein anderer Recorder")) &&
                 second.err.contains(QString::number(a.process.processId())),
             qPrintable(second.err));
    // Another name in the same folder is another recorder.
    Run other;
    other.start(QStringList(a.arguments("bench2")));
    // journal() reads the bench journal alone, so the second name is watched by its open file.
    QVERIFY(QTest::qWaitFor([&] { return !a.files("bench2-*.csv.part").isEmpty(); },
                            testwaits::BoundMs));
    QCOMPARE(other.terminate(), 0);
    QCOMPARE(a.terminate(), 0);
    QCOMPARE(countOf(a.journal(), "start"), 1);
    // The lock went with the process: the next start is not blocked.
    Run next;
    next.start(a.arguments());
    QVERIFY(
        QTest::qWaitFor([&] { return countOf(a.journal(), "start") == 2; }, testwaits::BoundMs));
    QCOMPARE(next.terminate(), 0);
}

void TestRecordProgram::signalsChangeAndCloseTheFile() {
    Run r;
    r.start(r.arguments());
    // SIGHUP ends a program that has not set a handler; wait until the recorder is at work.
    QVERIFY(r.waitFor("file-opened"));
    ::kill(pid_t(r.process.processId()), SIGHUP);
    QVERIFY(r.waitFor("file-opened", 2));
    QCOMPARE(r.terminate(), 0);
    const QList<QJsonObject> journal = r.journal();
    QCOMPARE(journal.last().value("event").toString(), "stop");
    QCOMPARE(journal.last().value("reason").toString(), "SIGTERM");
    QVERIFY(r.files("*.part").isEmpty());
    const QStringList files = r.files("bench-*.csv");
    QCOMPARE(files.size(), 2);
    int rows = 0;
    int total = 0;
    for (const QString& name : files) {
        // A file may hold no rows when the signals come close together, so the sum is what has to
        // be above 0.
        QVERIFY2(wholeRows(r.dir.filePath(name), &rows), qPrintable(name));
        total += rows;
    }
    // SIGINT ends a run the same way.
    Run again;
    again.start(r.arguments());
    QVERIFY(QTest::qWaitFor([&] { return countOf(r.journal(), "file-opened") == 3; },
                            testwaits::BoundMs));
    ::kill(pid_t(again.process.processId()), SIGINT);
    QVERIFY(again.process.waitForFinished(testwaits::BoundMs));
    QCOMPARE(again.process.exitCode(), 0);
    QCOMPARE(r.journal().last().value("reason").toString(), "SIGINT");
    QVERIFY(total > 0);
}

void TestRecordProgram::hardKillLeavesWholeRowsAndTheNextStartClosesThem() {
    Run r;
    r.start(r.arguments());
    QVERIFY(r.waitFor("file-opened"));
    // Rows reach the file at least once a second; kill while more are on their way.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QStringList parts = r.files("*.part");
            return !parts.isEmpty() && QFileInfo(r.dir.filePath(parts.first())).size() > 5000;
        },
        testwaits::BoundMs));
    // SIGKILL cannot be caught, so the recorder gets no chance to write out rows or rename its
    // file.
    r.process.kill();
    QVERIFY(r.process.waitForFinished(testwaits::BoundMs));
    const QStringList parts = r.files("*.part");
    QCOMPARE(parts.size(), 1);
    QVERIFY(wholeRows(r.dir.filePath(parts.first())));

    Run next;
    next.start(r.arguments());
    QVERIFY(QTest::qWaitFor([&] { return countOf(r.journal(), "recovered") == 1; },
                            testwaits::BoundMs));
    QCOMPARE(next.terminate(), 0);
    // ".part" has five characters: "x.csv.part" becomes "x.csv", the name a normal end would have
    // given.
    const QString recovered = parts.first().chopped(5);
    QVERIFY(r.files("*.part").isEmpty());
    QVERIFY(wholeRows(r.dir.filePath(recovered)));
}

void TestRecordProgram::fileSizeLimitIsReportedOnceAndRecordingGoesOn() {
    Run r;
    constexpr rlim_t Limit = 64 * 1024;
    r.process.setChildProcessModifier([] {
        const rlimit limit{Limit, Limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    r.start(r.arguments());
    QVERIFY(r.waitFor("write-failed"));
    // The limit fails a write; it does not end the recorder.
    QVERIFY(r.process.state() == QProcess::Running);
    QCOMPARE(r.terminate(), 0);
    const QList<QJsonObject> journal = r.journal();
    // Each failure is told once; only a file that worked again can fail again.
    QString last;
    // Every frame is a row of a file or counted as skipped.
    qint64 accounted = 0;
    for (const QJsonObject& line : journal) {
        const QString event = line.value("event").toString();
        if (event == "write-failed")
            QVERIFY(last != "write-failed");
        if (event == "write-failed" || event == "write-resumed")
            last = event;
        accounted += line.value(event == "file-closed" ? "rows" : "skippedRows").toInteger();
    }
    QCOMPARE(accounted, journal.last().value("frames").toInteger());
    const QStringList files = r.files("bench-*.csv");
    QVERIFY(!files.isEmpty());
    for (const QString& name : files) {
        QVERIFY(QFileInfo(r.dir.filePath(name)).size() <= qint64(Limit));
        QVERIFY2(wholeRows(r.dir.filePath(name)), qPrintable(name));
    }
    QVERIFY(r.files("*.part").isEmpty());
}

// The folder removed and made again under a running recorder: the lock and the journal are
// taken anew in the new folder, so a second recorder is still refused there; a new folder
// whose lock another process holds ends the recorder with status 1.
void TestRecordProgram::folderMadeAgainKeepsOneRecorder() {
    Run r;
    r.start(r.arguments());
    QVERIFY(r.waitFor("file-opened"));
    const QString path = r.dir.path();
    QVERIFY(QDir().rename(path, path + ".old"));
    QVERIFY(QDir(path + ".old").removeRecursively());
    QVERIFY(QDir().mkdir(path));
    QVERIFY(r.waitFor("folder-changed"));
    QCOMPARE(r.journal().first().value("event").toString(), "folder-changed");
    const Outcome second = runToEnd(r.arguments());
    QCOMPARE(second.status, 1);
    QVERIFY2(second.err.contains(QString::number(r.process.processId())), qPrintable(second.err));

    // This time the new folder comes with its lock held; a missing folder is waited for.
    const QString next = path + ".next";
    QVERIFY(QDir().mkdir(next));
    const int held = ::open(QFile::encodeName(next + "/bench.lock").constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);
    QVERIFY(QDir().rename(path, path + ".old"));
    QVERIFY(QDir(path + ".old").removeRecursively());
    QVERIFY(QDir().rename(next, path));
    QVERIFY(r.process.waitForFinished(testwaits::BoundMs));
    ::close(held);
    QCOMPARE(r.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(r.process.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(r.process.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("schon ein anderer Recorder")), qPrintable(err));
}

// The test plays systemd: it binds a datagram socket, names it in NOTIFY_SOCKET and collects the
// messages the recorder sends there.
void TestRecordProgram::systemdIsToldReadyWatchdogAndStopping() {
    Run r;
    const QString socketPath = r.dir.filePath("notify");
    // Datagrams keep messages apart, and the non-blocking mode lets read() stop when the queue is
    // empty instead of hanging.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(socketPath);
    // Strictly smaller, so that the zero after the path, there from the initialisation, still
    // fits.
    QVERIFY(size_t(native.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    // Binding creates the socket at the path, so it must come before the start of the recorder.
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // A process environment replaces the whole of the inherited one, so it starts as a copy.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NOTIFY_SOCKET", socketPath);
    // 200000 microseconds are 200 ms, so messages are due 100 ms apart; the check below allows for
    // 80.
    env.insert("WATCHDOG_USEC", "200000");
    r.process.setProcessEnvironment(env);
    r.start(r.arguments());

    QStringList messages;
    QList<qint64> watchdogMs;
    QElapsedTimer clock;
    clock.start();
    // Takes what has arrived and tells whether enough has: four watchdog messages give at least
    // three gaps to measure. The times are those of reading, not of sending.
    const auto read = [&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
            const QString text = QString::fromUtf8(buffer, n);
            messages.append(text);
            if (text == "WATCHDOG=1")
                watchdogMs.append(clock.elapsed());
        }
        return watchdogMs.size() >= 4 && !messages.filter("STATUS=Verbunden").isEmpty();
    };
    QVERIFY(QTest::qWaitFor(read, testwaits::BoundMs));
    QCOMPARE(messages.first(), "READY=1");
    // Half the watchdog time apart: never faster (timers do not fire early by much).
    for (qsizetype i = 1; i < watchdogMs.size(); ++i)
        QVERIFY2(watchdogMs[i] - watchdogMs[i - 1] >= 80,
                 qPrintable(QString::number(watchdogMs[i] - watchdogMs[i - 1])));
    QCOMPARE(r.terminate(), 0);
    // The last message came after the polling stopped; the socket holds it until it is read here.
    read();
    QCOMPARE(messages.last(), "STOPPING=1");
    ::close(fd);
}

QTEST_GUILESS_MAIN(TestRecordProgram)
#include "tst_recordprogram.moc"
