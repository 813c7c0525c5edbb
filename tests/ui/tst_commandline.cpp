#include "brokers.h"
#include "device/devicesession.h"
#include "formfixture.h"
#include "quarlin_simulator.h"
#include "recording/recordingformat.h"
#include "recording/recordingindex.h"
#include "settings/commandline.h"
#include "settings/inifile.h"
#include "testmain.h"
#include "ui/mainwindow.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace wavelo::device;
using namespace wavelo::settings;
using namespace wavelo::ui;

using Action = CommandLine::Action;

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void settingsFile();
    void program_data();
    void program();
    void runValuesAreNotStored_data();
    void runValuesAreNotStored();
    void connectOnStart();
    void windowPublishesWhatItsSettingsName();
    void viewOptionOpensTheRecording();
    void viewTakesAFileAFolderOrARecorder_data();
    void viewTakesAFileAFolderOrARecorder();
};

// Each row gives the arguments without the program name and the expected result. For error rows
// only the action and the message fragment count, because parse() returns before it compares
// server, port and connect.
void CommandLineTest::parse_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("connect");
    // For errors: what the message must contain.
    QTest::addColumn<QString>("error");

    // The enum values travel as int so that the column needs no metatype of its own; parse() casts
    // the parsed action the same way.
    const int run = int(Action::Run), help = int(Action::Help), version = int(Action::Version),
              error = int(Action::Error);
    QTest::newRow("nothing") << QStringList{} << run << ""
                             << "" << false << "";
    QTest::newRow("all") << QStringList{"--server", "127.0.0.1", "--port", "1080", "--connect"}
                         << run << "127.0.0.1"
                         << "1080" << true << "";
    QTest::newRow("with =") << QStringList{"--server=dev.lab", "--port=2000"} << run << "dev.lab"
                            << "2000" << false << "";
    QTest::newRow("one dash") << QStringList{"-server", "::1", "-connect"} << run << "::1"
                              << "" << true << "";
    // 65535 is also the highest port accepted; the row "port too big" tests the value just above
    // it.
    QTest::newRow("last wins") << QStringList{"--port", "1", "--port", "65535"} << run << ""
                               << "65535" << false << "";
    // The port is kept as text but normalised, so 01080 comes back as 1080.
    QTest::newRow("leading zeros") << QStringList{"--port", "01080"} << run << ""
                                   << "1080" << false << "";
    QTest::newRow("help") << QStringList{"--help"} << help << ""
                          << "" << false << "";
    QTest::newRow("-h") << QStringList{"-h"} << help << ""
                        << "" << false << "";
    // Help wins although --version stands before it, and the valid port 9 is not reported either:
    // a help result carries no port.
    QTest::newRow("help beats the rest")
        << QStringList{"--port", "9", "--version", "--help"} << help << ""
        << "" << false << "";
    QTest::newRow("version") << QStringList{"--version"} << version << ""
                             << "" << false << "";
    QTest::newRow("-v") << QStringList{"-v"} << version << ""
                        << "" << false << "";

    QTest::newRow("unknown") << QStringList{"--bogus"} << error << ""
                             << "" << false << "Unbekannte Option \"--bogus\"";
    QTest::newRow("unknown letter") << QStringList{"-x"} << error << ""
                                    << "" << false << "Unbekannte Option \"-x\"";
    QTest::newRow("positional") << QStringList{"192.168.4.1"} << error << ""
                                << "" << false << "Unerwartetes Argument \"192.168.4.1\"";
    QTest::newRow("port missing") << QStringList{"--port"} << error << ""
                                  << "" << false << "Nach \"--port\" fehlt der Wert";
    // The valid --connect before it does not rescue the line; one bad argument turns the whole
    // result into an error.
    QTest::newRow("server missing") << QStringList{"--connect", "--server"} << error << ""
                                    << "" << false << "Nach \"--server\" fehlt der Wert";
    QTest::newRow("flag with value") << QStringList{"--connect=yes"} << error << ""
                                     << "" << false << "\"--connect\" nimmt keinen Wert";
    QTest::newRow("port 0") << QStringList{"--port", "0"} << error << ""
                            << "" << false << "Ungültiger Port \"0\"";
    QTest::newRow("port too big") << QStringList{"--port", "65536"} << error << ""
                                  << "" << false << "Ungültiger Port \"65536\"";
    // This number does not fit into 32 bits, so a conversion that wrapped round could mistake it
    // for a valid port.
    QTest::newRow("port huge") << QStringList{"--port", "99999999999"} << error << ""
                               << "" << false << "Ungültiger Port";
    QTest::newRow("port name") << QStringList{"--port", "http"} << error << ""
                               << "" << false << "Ungültiger Port \"http\"";
    QTest::newRow("port negative") << QStringList{"--port=-5"} << error << ""
                                   << "" << false << "Ungültiger Port \"-5\"";
    // The equals sign counts as giving a value, so the complaint is about an invalid port and not
    // about a missing value as in "port missing".
    QTest::newRow("port empty") << QStringList{"--port="} << error << ""
                                << "" << false << "Ungültiger Port \"\"";
    // The word after --port is taken as its value even if it looks like an option. The error
    // therefore names the port, and --connect is not acted on.
    QTest::newRow("port swallows option") << QStringList{"--port", "--connect"} << error << ""
                                          << "" << false << "Ungültiger Port \"--connect\"";
    QTest::newRow("server empty") << QStringList{"--server", ""} << error << ""
                                  << "" << false << "Ungültiger Server \"\"";
    QTest::newRow("server blank") << QStringList{"--server", "a b"} << error << ""
                                  << "" << false << "Ungültiger Server \"a b\"";
    QTest::newRow("server swallows option") << QStringList{"--server", "--connect"} << error << ""
                                            << "" << false << "Ungültiger Server";
    // Errors outrank help: the unknown option is reported even though --help came first.
    QTest::newRow("bad value despite help") << QStringList{"--help", "--nope"} << error << ""
                                            << "" << false << "Unbekannte Option";
}

void CommandLineTest::parse() {
    QFETCH(QStringList, args);
    QFETCH(int, action);
    QFETCH(QString, server);
    QFETCH(QString, port);
    QFETCH(bool, connect);
    QFETCH(QString, error);

    // The parser expects the program name as first element, as in QCoreApplication::arguments(),
    // and the rows leave it out.
    const CommandLine line = parseCommandLine(QStringList{"wavelo"} + args);
    QCOMPARE(int(line.action), action);
    if (line.action == Action::Error) {
        QVERIFY2(line.error.contains(error), qPrintable(line.error));
        // No row holds an option of Qt's own, so an error here must not be excused as one that
        // QApplication would take.
        QVERIFY(!line.onlyWindowSystemOptionsUnknown);
        return;
    }
    QCOMPARE(line.server.value_or(QString()), server);
    // value_or() alone cannot tell an absent server from one present but empty; this line requires
    // that it is absent whenever the row expects none.
    QCOMPARE(line.server.has_value(), !server.isEmpty());
    QCOMPARE(line.port.value_or(QString()), port);
    QCOMPARE(line.connect, connect);
    QVERIFY(line.settingsFile.isEmpty());
}

// Covers which paths --settings accepts and how errors caused by Qt's options are told from real
// ones.
void CommandLineTest::settingsFile() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.ini"));
    // bench.ini does not exist yet. That is no error as long as its folder does.
    CommandLine line = parseCommandLine({"wavelo", "--settings", file});
    QCOMPARE(int(line.action), int(Action::Run));
    QCOMPARE(line.settingsFile, file);

    // Relative to the current folder, made absolute so a later change of folder cannot move it.
    line = parseCommandLine({"wavelo", "--settings", "some.ini"});
    QCOMPARE(line.settingsFile, QDir::current().absoluteFilePath(QStringLiteral("some.ini")));

    // The path exists but is a folder, so it cannot serve as a settings file.
    line = parseCommandLine({"wavelo", "--settings", dir.path()});
    QCOMPARE(int(line.action), int(Action::Error));
    QVERIFY2(line.error.contains(QStringLiteral("ist ein Ordner")), qPrintable(line.error));

    // Here the parent folder "no" is missing, so the file could not be created later either.
    line = parseCommandLine({"wavelo", "--settings", dir.filePath(QStringLiteral("no/x.ini"))});
    QCOMPARE(int(line.action), int(Action::Error));
    QVERIFY2(line.error.contains(QStringLiteral("gibt es nicht")), qPrintable(line.error));

    // Qt's own options are left for QApplication to take; ours are still judged afterwards.
    line = parseCommandLine({"wavelo", "-platform", "offscreen", "--connect"});
    QCOMPARE(int(line.action), int(Action::Error));
    // The flag tells the caller that this error may vanish once QApplication has removed its
    // options, so parsing again is worthwhile.
    QVERIFY(line.onlyWindowSystemOptionsUnknown);
    line = parseCommandLine({"wavelo", "-platform", "offscreen", "--bogus"});
    // One option that nobody knows is enough to clear the flag, even beside a valid Qt option.
    QVERIFY(!line.onlyWindowSystemOptionsUnknown);
}

// The real program, with no display: help, version and errors must not need one.
void CommandLineTest::program_data() {
    // The texts in out and err are fragments that program() searches for, not the complete output.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("help") << QStringList{"--help"} << 0 << "--server HOST"
                          << "";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "wavelo " WAVELO_VERSION "\n"
                             << "";
    // Status 2 marks a wrong command line. This row spells out the message in full, with the
    // program name in front and the hint at help behind.
    QTest::newRow("unknown") << QStringList{"--bogus"} << 2 << ""
                             << "wavelo: Unbekannte Option \"--bogus\".\nHilfe: wavelo --help\n";
    QTest::newRow("bad port") << QStringList{"--port", "x"} << 2 << ""
                              << "Ungültiger Port";
    // A Qt option first makes the program open its application; the offscreen one needs no
    // display, and the bad option is still found.
    QTest::newRow("qt option and bad port")
        << QStringList{"-platform", "offscreen", "--port", "0"} << 2 << ""
        << "Ungültiger Port";
    QTest::newRow("qt option and version") << QStringList{"-platform", "offscreen", "--version"}
                                           << 0 << "wavelo " WAVELO_VERSION << "";
}

// Starts the built executable once per row and checks exit status, standard output and standard
// error.
void CommandLineTest::program() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: if the test itself runs offscreen, a child inheriting that would
    // start even if help wrongly opened a window system.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(WAVELO_PROGRAM), args);
    // Also false when the program could not be started, so a wrong path fails here. QProcess
    // buffers both streams meanwhile, and they can be read after the end.
    QVERIFY(process.waitForFinished(60000));
    const QString stdOut = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(process.readAllStandardError());
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == status, qPrintable(stdErr));
    QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
    QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
    // A failed run writes nothing to standard output, so a script reading it does not take an
    // error for a result.
    if (status != 0)
        QVERIFY(stdOut.isEmpty());
}

void CommandLineTest::runValuesAreNotStored_data() {
    QTest::addColumn<QString>("typedServer");
    QTest::addColumn<QString>("storedServer");
    QTest::addColumn<QString>("storedPort");

    QTest::newRow("left as given") << ""
                                   << "bench-7"
                                   << "2001";
    // Server and port are judged separately: the edited server is stored, while the untouched port
    // keeps the file's 2001 and not the run's 1080.
    QTest::newRow("changed by the user") << "10.0.0.9"
                                         << "10.0.0.9"
                                         << "2001";
}

void CommandLineTest::runValuesAreNotStored() {
    QFETCH(QString, typedServer);
    QFETCH(QString, storedServer);
    QFETCH(QString, storedPort);

    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("bench.ini"));
    const IniFile ini(settings);
    ini.writeString(QStringLiteral("Net"), QStringLiteral("IP"), QStringLiteral("bench-7"));
    ini.writeString(QStringLiteral("Net"), QStringLiteral("PORT"), QStringLiteral("2001"));

    MainWindow form(FileLocations{settings, dir.filePath(QStringLiteral("bench.log"))});
    const WindowDriver driver(&form);
    // The stored values go in first and the run's values on top, the order in which a start with
    // arguments needs them.
    form.restoreSettings();
    form.useServerForThisRun(QStringLiteral("127.0.0.1"));
    form.usePortForThisRun(QStringLiteral("1080"));
    QCOMPARE(driver.serverBox()->currentText(), QStringLiteral("127.0.0.1"));
    QCOMPARE(driver.portBox()->currentText(), QStringLiteral("1080"));
    // Stands for the user typing another server, which turns a value for this run into one worth
    // keeping.
    if (!typedServer.isEmpty())
        driver.serverBox()->setEditText(typedServer);
    form.saveSettings();

    QCOMPARE(ini.readString(QStringLiteral("Net"), QStringLiteral("IP"), {}), storedServer);
    QCOMPARE(ini.readString(QStringLiteral("Net"), QStringLiteral("PORT"), {}), storedPort);
}

void CommandLineTest::connectOnStart() {
    QuarlinSimulator sim;
    QVERIFY(sim.listen());
    FormFixture f;
    f->useServerForThisRun(QStringLiteral("127.0.0.1"));
    f->usePortForThisRun(QString::number(sim.port()));
    f->show();
    f->connectWhenShown();
    QCOMPARE(f.session().state(), DeviceSocket::State::Idle); // not before the loop runs
    QTRY_COMPARE(f.session().state(), DeviceSocket::State::Connected);
    QVERIFY(f.boxes.isEmpty());
    f.session().closeQuietly();
}

// The window's [Publish] section: the program started as a user starts it sends its frames to
// the broker under the bench's name.
void CommandLineTest::windowPublishesWhatItsSettingsName() {
    // Declared first and so destroyed last, after the broker and the other objects that may still
    // use the folder.
    QTemporaryDir dir;
    MosquittoBroker broker(dir.path());
    QVERIFY(broker.start());
    MqttSubscriber subscriber(broker.port(), {"lab/fenster/#"});
    // Subscribing must be complete before the program starts, or its first messages could pass
    // unseen.
    QVERIFY(subscriber.waitSubscribed());
    QuarlinSimulator sim;
    QVERIFY(sim.listen());
    const QString settings = dir.filePath(QStringLiteral("wavelo.ini"));
    const IniFile ini(settings);
    const QString section = QStringLiteral("Publish");
    // Written only now because the broker's port is known once it runs.
    ini.writeString(section, QStringLiteral("Broker"),
                    QStringLiteral("127.0.0.1:%1").arg(broker.port()));
    ini.writeString(section, QStringLiteral("Bench"), QStringLiteral("fenster"));
    ini.writeString(section, QStringLiteral("TopicPrefix"), QStringLiteral("lab"));

    QProcess window;
    // The child's messages appear in the test's own output, which helps when no frames arrive.
    window.setProcessChannelMode(QProcess::ForwardedChannels);
    // The device's address comes from the arguments and the broker's from the file, so both
    // sources must work in one start.
    window.start(QStringLiteral(WAVELO_PROGRAM),
                 {"-platform", "offscreen", "--settings", settings, "--server", "127.0.0.1",
                  "--port", QString::number(sim.port()), "--connect"});
    // Waits for start, connection, polling and publishing together; twenty frames show a running
    // stream and not a single message.
    QTRY_VERIFY(subscriber.lines("/frames").size() >= 20);
    for (const QByteArray& line : subscriber.lines("/frames"))
        QVERIFY2(line.startsWith("quarlin,bench=fenster a="), line.constData());
    QVERIFY(!subscriber.lines("/status").isEmpty());
    // The window would run on by itself. Waiting after the kill makes sure it has ended before the
    // broker and the simulator are destroyed.
    window.kill();
    QVERIFY(window.waitForFinished(60000));
}

// The program started with --view opens the browser on the file: a file without an index gets
// it built there.
void CommandLineTest::viewOptionOpensTheRecording() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("messung.csv"));
    QByteArray bytes(wavelo::recording::recordingBom.data(),
                     wavelo::recording::recordingBom.size());
    bytes += wavelo::recording::recordingHeader() + "\r\n";
    wavelo::recording::RecordingRowWriter rows(",");
    for (int i = 0; i < 5000; ++i)
        rows.append(bytes, DeviceSample{1767225600000 + i, i % 256, 0, 0, 0, 0});
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    QProcess window;
    window.setProcessChannelMode(QProcess::ForwardedChannels);
    window.start(QStringLiteral(WAVELO_PROGRAM),
                 {"-platform", "offscreen", "--settings", dir.filePath(QStringLiteral("w.ini")),
                  "--view", path});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(wavelo::recording::indexPathBeside(path)), 60000);
    window.kill();
    QVERIFY(window.waitForFinished(60000));
}

void CommandLineTest::viewTakesAFileAFolderOrARecorder_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a file") << "messung.csv" << true;
    QTest::newRow("a file being written") << "ordner/presse-20260101T000000Z.csv.part" << true;
    QTest::newRow("a folder") << "ordner" << true;
    QTest::newRow("a recorder in its folder") << "ordner/presse" << true;
    QTest::newRow("a recorder without files") << "ordner/walze" << false;
    QTest::newRow("a pattern is no recorder") << "ordner/pres*" << false;
    QTest::newRow("a file that is not there") << "fehlt.csv" << false;
    QTest::newRow("in a folder that is not there") << "fehlt/presse" << false;
}

// --view takes what the window opens: a file, a folder, or FOLDER/NAME of a recorder's files.
void CommandLineTest::viewTakesAFileAFolderOrARecorder() {
    QFETCH(QString, path);
    QFETCH(bool, taken);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("ordner")));
    for (const char* name : {"messung.csv", "ordner/presse-20260101T000000Z.csv.part"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const CommandLine line =
        parseCommandLine({QStringLiteral("wavelo"), QStringLiteral("--view"), dir.filePath(path)});
    if (!taken) {
        QCOMPARE(int(line.action), int(Action::Error));
        QVERIFY2(line.error.contains(QStringLiteral("gibt es nicht")), qPrintable(line.error));
        return;
    }
    QCOMPARE(int(line.action), int(Action::Run));
    QCOMPARE(line.viewFile, QFileInfo(dir.filePath(path)).absoluteFilePath());
}

// Q_OBJECT in a .cpp file needs the moc output included below, or the class does not link.
WAVELO_TEST_MAIN(CommandLineTest)
#include "tst_commandline.moc"
