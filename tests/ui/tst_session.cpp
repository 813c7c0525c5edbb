#include "device/devicesession.h"
#include "device/devicesocket.h"
#include "device/logfile.h"
#include "formfixture.h"
#include "scriptedserver.h"
#include "settings/inifile.h"
#include "testmain.h"
#include "widgets/consoleview.h"
#include "widgets/needlemeter.h"
#include "workbench/consolelog.h"
#include "workbench/workbench.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>

using namespace wavelo::device;
using namespace wavelo::settings;
using namespace wavelo::ui;

namespace {
// A file that cannot be opened reads as empty, just like an empty one. That lets a polling
// comparison start before the log exists, but an empty result does not prove that a file is there.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True when all four controls are enabled. Its negation therefore proves no more than that at
// least one of them is disabled.
bool connectControlsEnabled(const WindowDriver& window) {
    return window.serverBox()->isEnabled() && window.portBox()->isEnabled() &&
           window.panelConnectButton()->isEnabled() && window.connectButton()->isEnabled();
}
} // namespace

// Qt Test runs each private slot as a test and pairs it with the slot of the same name ending in
// _data, whose rows it repeats the test for.
class SessionTest : public QObject {
    Q_OBJECT
private slots:
    void bannerAtStart();
    void connectAndTypedText_data();
    void connectAndTypedText();
    void peerClose();
    void closeButton();
    void refusedPort();
    void unknownHost();
    void portThatIsNoPort_data();
    void portThatIsNoPort();
    void logHoldsSessionBytes();
    void consoleKeepsNewestLines();
    void logThatFailsIsToldOnce_data();
    void logThatFailsIsToldOnce();
    void logWriteFailureIsReported();
    void oneErrorBoxAtATime();
    void queuedCallsRunWhileABoxIsOpen();
    void fullStopRule_data();
    void fullStopRule();
    void settingsServerAndPort();
    void settingsWriteFailureToldOnce_data();
    void settingsWriteFailureToldOnce();
};

void SessionTest::bannerAtStart() {
    FormFixture f;
    const QStringList lines = f.consoleLines();
    QCOMPARE(lines.size(), 10); // three start lines and the seven banner lines
    QCOMPARE(lines.at(0), QStringLiteral("Testing Quarlin for tcp/ip WiFi"));
    QVERIFY(lines.at(3).startsWith(QStringLiteral("WinSocket Version: Qt")));
    QVERIFY(lines.at(4).startsWith(QStringLiteral("Description: ")));
    QVERIFY(lines.at(5).startsWith(QStringLiteral("SystemStatus: ")));
    QCOMPARE(lines.at(6), QString());
    QCOMPARE(lines.at(7), QStringLiteral("Local Host Name: ") + DeviceSocket::localHostName());
    QVERIFY(lines.at(8).startsWith(QStringLiteral("Local Host Address: ")));
    QCOMPARE(lines.at(9), QString());
    // The lines were recorded before the window was shown; the view has to catch up with them,
    // hence the polling comparison.
    f->show();
    QTRY_COMPARE(f.console()->lines().size(), 10);
}

void SessionTest::connectAndTypedText_data() {
    QTest::addColumn<bool>("cr");
    QTest::addColumn<bool>("lf");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("start settings") << false << true << QByteArray("A1\n");
    QTest::newRow("CR LF") << true << true << QByteArray("A1\r\n");
    QTest::newRow("CR") << true << false << QByteArray("A1\r");
    QTest::newRow("none") << false << false << QByteArray("A1");
}

void SessionTest::connectAndTypedText() {
    QFETCH(bool, cr);
    QFETCH(bool, lf);
    QFETCH(QByteArray, expected);
    FormFixture f;
    f.pollCheck()->setChecked(false); // no polling: only the typed text goes out
    f.crCheck()->setChecked(cr);
    f.lfCheck()->setChecked(lf);
    ScriptedServer server;
    f.connectTo(server.port());
    QCOMPARE(f.statusText(),
             QStringLiteral("Trying to connect to 127.0.0.1 at port %1").arg(server.port()));
    QVERIFY(!connectControlsEnabled(f));
    QVERIFY(f.closeButton()->isEnabled());
    QVERIFY(!f.sendButton()->isEnabled());

    QTRY_COMPARE(f.linkBar()->value(), 50);
    QVERIFY(f.statusText().startsWith(QStringLiteral("Connected to ")));
    QVERIFY(f.statusText().endsWith(QStringLiteral(" (127.0.0.1:%1)").arg(server.port())));
    QVERIFY(f.sendButton()->isEnabled());
    QVERIFY(f.consoleLines().isEmpty());

    f.sendButton()->click();
    QVERIFY(server.waitForBytes(expected.size()));
    QCOMPARE(server.received, expected);
    QVERIFY(f.boxes.isEmpty());
}

void SessionTest::peerClose() {
    FormFixture f;
    f.pollCheck()->setChecked(false);
    f.logFileCheck()->setChecked(true);
    ScriptedServer server;
    f.connectTo(server.port());
    QTRY_COMPARE(f.linkBar()->value(), 50);
    f->workbench().console().write(QStringLiteral("kept"));
    f.meterA()->setValue(77);
    QVERIFY(server.waitForClient());
    server.closeClient();
    QTRY_COMPARE(f.statusText(), QStringLiteral("Connection closed by server!"));
    QCOMPARE(f.linkBar()->value(), 0);
    QVERIFY(connectControlsEnabled(f));
    QVERIFY(!f.closeButton()->isEnabled());
    QVERIFY(!f.sendButton()->isEnabled());
    QCOMPARE(f.consoleLines(), QStringList{QStringLiteral("kept")});
    QCOMPARE(f.meterA()->value(), 77);
    QVERIFY(readFile(f.logPath()).endsWith("Connection closed by server!\r\n"));
    QVERIFY(f.boxes.isEmpty());
    QCOMPARE(f.session().state(), DeviceSocket::State::Idle);

    // And the user can connect again.
    ScriptedServer again;
    f.connectTo(again.port());
    QTRY_COMPARE(f.linkBar()->value(), 50);
}

void SessionTest::closeButton() {
    FormFixture f;
    f.pollCheck()->setChecked(false);
    ScriptedServer server;
    f.connectTo(server.port());
    QTRY_COMPARE(f.linkBar()->value(), 50);
    f->workbench().console().write(QStringLiteral("line"));
    f.clickClose();
    QVERIFY(f.consoleLines().isEmpty());
    QCOMPARE(f.statusText(), QString());
    QCOMPARE(f.meterA()->value(), 512);
    QCOMPARE(f.meterB()->value(), 512);
    QCOMPARE(f.linkBar()->value(), 0);
    QVERIFY(connectControlsEnabled(f));
    QTRY_VERIFY(!server.client() || server.client()->state() != QAbstractSocket::ConnectedState);
}

void SessionTest::refusedPort() {
    FormFixture f;
    f.logFileCheck()->setChecked(true);
    // The box comes first: while it is open, the window still shows the connect attempt.
    QString statusUnderBox;
    bool connectEnabledUnderBox = true;
    int consoleUnderBox = 0;
    f->errors().setPresenter([&](const QString& text) {
        f.boxes.append(text);
        statusUnderBox = f.statusText();
        connectEnabledUnderBox = f.panelConnectButton()->isEnabled();
        consoleUnderBox = int(f.consoleLines().size());
    });
    const quint16 port = unusedPort();
    f.connectTo(port);
    QCOMPARE(f.statusText(), QStringLiteral("Trying to connect to 127.0.0.1 at port %1").arg(port));
    QTRY_COMPARE(f.boxes, QStringList{QStringLiteral("Connection refused")});
    QCOMPARE(statusUnderBox, QStringLiteral("Trying to connect to 127.0.0.1 at port %1").arg(port));
    QVERIFY(!connectEnabledUnderBox);
    QVERIFY(consoleUnderBox > 0);
    QCOMPARE(f.statusText(), QStringLiteral("Connection refused"));
    QCOMPARE(f.linkBar()->value(), 10);
    QVERIFY(connectControlsEnabled(f));
    QVERIFY(f.consoleLines().isEmpty());
    QCOMPARE(readFile(f.logPath()), QByteArray("Connection refused\r\n"));
}

void SessionTest::unknownHost() {
    FormFixture f;
    f.connectTo(QStringLiteral("no-such-device.invalid"), 1080);
    // The name is looked up without blocking; the answer is told as a refused connect is.
    QTRY_COMPARE(f.boxes, QStringList{QStringLiteral("Host not found")});
    QCOMPARE(f.statusText(), QStringLiteral("Host not found"));
    QCOMPARE(f.linkBar()->value(), 10);
    QVERIFY(connectControlsEnabled(f));
}

void SessionTest::portThatIsNoPort_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message");
    // The messages stand here without a full stop: the status line shows them so, while the box
    // adds one.
    QTest::newRow("letters") << "12ab"
                             << "'12ab' is not a valid integer value";
    QTest::newRow("negative") << "-1"
                              << "'-1' is not a valid port number";
    // Ports are 16 bits wide, so 65535 is the highest; 70000 is a valid integer and fails on
    // range, unlike "12ab", which fails as a number.
    QTest::newRow("too large") << "70000"
                               << "'70000' is not a valid port number";
}

// The status line tells the refusal instead of an attempt that never started, and the box
// tells it as any handler's error.
void SessionTest::portThatIsNoPort() {
    QFETCH(QString, port);
    QFETCH(QString, message);
    FormFixture f;
    f.serverBox()->setEditText(QStringLiteral("127.0.0.1"));
    f.portBox()->setEditText(port);
    f.clickConnect();
    QCOMPARE(f.boxes, QStringList{message + QLatin1Char('.')});
    QCOMPARE(f.statusText(), message);
    QCOMPARE(f.linkBar()->value(), 10);
    QVERIFY(connectControlsEnabled(f));
    QCOMPARE(f.session().state(), DeviceSocket::State::Idle);

    // The program goes on: the next click is told the same way.
    f.statusLabel()->clear();
    f.clickConnect();
    QCOMPARE(f.boxes, QStringList(2, message + QLatin1Char('.')));
    QCOMPARE(f.statusText(), message);
}

void SessionTest::logHoldsSessionBytes() {
    FormFixture f;
    f.pollCheck()->setChecked(false);
    f.logFileCheck()->setChecked(true);
    ScriptedServer server;
    f.connectTo(server.port());
    QTRY_COMPARE(f.linkBar()->value(), 50);
    QVERIFY(server.waitForClient());
    const QByteArray frames[] = {"][0000000001000;0001;0002;0003\r\n",
                                 "][0000000002000;0004;0005;0006\r\n", "noise\n"};
    QByteArray expected = "Connect.\r\n";
    for (const QByteArray& frame : frames) {
        server.send(frame);
        expected += frame;
        QTRY_COMPARE(readFile(f.logPath()), expected);
    }
    server.closeClient();
    expected += "Connection closed by server!\r\n";
    QTRY_COMPARE(readFile(f.logPath()), expected);

    f.deleteLogButton()->click();
    QVERIFY(!QFile::exists(f.logPath()));
    f.deleteLogButton()->click(); // nothing there: does nothing
    QVERIFY(!QFile::exists(f.logPath()));
}

void SessionTest::consoleKeepsNewestLines() {
    FormFixture f;
    f->show();
    // Removes the start lines, so that the count below comes from the loop alone.
    f->workbench().console().clear();
    for (int i = 1; i <= 30; ++i)
        f->workbench().console().write(QStringLiteral("line %1").arg(i));
    const QStringList lines = f.consoleLines();
    QCOMPARE(lines.size(), 21);
    QCOMPARE(lines.first(), QStringLiteral("line 10"));
    QCOMPARE(lines.last(), QStringLiteral("line 30"));
    // The view follows within a moment, with the same lines.
    QTRY_COMPARE(f.console()->lines().size(), 21);
    QCOMPARE(f.console()->lines().first(), QStringLiteral("line 10"));
    QCOMPARE(f.console()->lines().last(), QStringLiteral("line 30"));

    // Behind another page the view waits, and is up to date when its page comes to the front.
    f.showPage(WindowDriver::Page::Time);
    f->workbench().console().write(QStringLiteral("line 31"));
    // Leaves time for an update that must not happen; without this wait the next check would pass
    // even if the hidden view did refresh.
    QTest::qWait(100);
    QCOMPARE(f.console()->lines().last(), QStringLiteral("line 30"));
    f.showPage(WindowDriver::Page::Connection);
    // No polling here: the new line must be there as soon as the page has been brought to the
    // front.
    QCOMPARE(f.console()->lines().last(), QStringLiteral("line 31"));

    f.echoCheck()->setChecked(false);
    f->workbench().console().write(QStringLiteral("not shown"));
    QCOMPARE(f.consoleLines().last(), QStringLiteral("line 31"));
}

void SessionTest::logThatFailsIsToldOnce_data() {
    QTest::addColumn<bool>("diskFull");
    QTest::addRow("a folder in its place: cannot be opened") << false;
    QTest::addRow("disk full: cannot be written") << true;
}

void SessionTest::logThatFailsIsToldOnce() {
    QFETCH(bool, diskFull);
    FormFixture f;
    // Either a folder stands where the log would be, or the log is a device that is always full.
    const QString log = f.logPath();
    if (diskFull)
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), log));
    else
        QVERIFY(QDir(f.dir()).mkdir(QFileInfo(log).fileName()));
    f.pollCheck()->setChecked(false);
    ScriptedServer server;
    f.connectTo(server.port());
    QVERIFY(server.waitForClient());
    QTRY_COMPARE(f.linkBar()->value(), 50);
    const QByteArray frame = "][0000000001000;0001;0002;0003\r\n";

    f.logFileCheck()->setChecked(true);
    server.send(frame);
    // The frame is taken all the same; logging is off, and the box comes once.
    QTRY_COMPARE(f.framesProcessed(), quint64(1));
    QVERIFY(!f.logFileCheck()->isChecked());
    QTRY_COMPARE(f.boxes.size(), 1);
    QVERIFY2(f.boxes.first().contains(QDir::toNativeSeparators(log)), qPrintable(f.boxes.first()));
    server.send(frame);
    QTRY_COMPARE(f.framesProcessed(), quint64(2));
    QTest::qWait(0);
    QCOMPARE(f.boxes.size(), 1);

    // Ticking it again tries again.
    f.logFileCheck()->setChecked(true);
    server.send(frame);
    QTRY_COMPARE(f.boxes.size(), 2);
    QVERIFY(!f.logFileCheck()->isChecked());
    QCOMPARE(f.framesProcessed(), quint64(3));
    QCOMPARE(f.session().state(), DeviceSocket::State::Connected);
}

void SessionTest::logWriteFailureIsReported() {
    // So few bytes could sit in a write buffer, where the full device would go unnoticed. The
    // exception has to come out of this expression, not at some later write.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             LogFile(QStringLiteral("/dev/full")).write(QByteArray(100, 'x')));
}

void SessionTest::oneErrorBoxAtATime() {
    ErrorReporter reporter;
    QStringList shown;
    // While the first box is open, two more errors come in (as timer ticks or socket events
    // would inside the box's own event loop).
    reporter.setPresenter([&](const QString& text) {
        // Nested calls return at once without reaching this presenter; if they did, it would call
        // itself without end.
        shown.append(text);
        reporter.show(QStringLiteral("second"));
        reporter.show(QStringLiteral("third"));
    });
    reporter.show(QStringLiteral("first"));
    QCOMPARE(shown, QStringList{QStringLiteral("first")});
    // Errors that arrive during a box are counted and dropped, not queued for later.
    QCOMPARE(reporter.suppressed(), 2);
    QVERIFY(!reporter.isShowing());
    reporter.show(QStringLiteral("later"));
    // Showing "later" raises the two nested errors again; they are suppressed as before, so
    // "later" stays the last entry.
    QCOMPARE(shown.last(), QStringLiteral("later"));
}

void SessionTest::queuedCallsRunWhileABoxIsOpen() {
    // The socket client hands over its reads as queued calls. A box opened from one queued
    // call while the next is already waiting must not hold that one back until it closes.
    ErrorReporter reporter;
    // Receiver of both queued calls; they are delivered when the event loop of this thread runs.
    QObject context;
    bool waitingCallRan = false;
    bool ranInsideBox = false;
    // Stands for a modal box by running a nested event loop, which closes itself once the waiting
    // call has run.
    reporter.setPresenter([&](const QString&) {
        QEventLoop box;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &box, [&] {
            if (waitingCallRan)
                box.quit();
        });
        poll.start(1);
        // Upper bound for the nested loop: if the waiting call is held back, the box closes anyway
        // and the test fails instead of hanging.
        QTimer::singleShot(testwaits::BoundMs, &box, &QEventLoop::quit);
        box.exec();
        // Sampled before the box returns. Afterwards the call could run in the outer loop, and
        // `waitingCallRan` alone could not tell the two cases apart.
        ranInsideBox = waitingCallRan;
    });
    // Both calls are posted before any event loop runs, so the second is already waiting when the
    // first opens the box.
    QMetaObject::invokeMethod(
        &context, [&] { reporter.show(QStringLiteral("bad frame")); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        &context, [&] { waitingCallRan = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(waitingCallRan);
    QVERIFY(ranInsideBox);
}

void SessionTest::fullStopRule_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // The last character decides by its place in the character order: one that sorts after the
    // full stop (0x2E) gets a full stop added, one at or before it does not. So "5" (0x35) gets
    // one, while ")" (0x29) and "!" (0x21) do not.
    QTest::newRow("letter") << "Invalid value"
                            << "Invalid value.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    // The quotes stand inside the text; the last character is the letter "e", so this follows the
    // letter rule.
    QTest::newRow("quote") << "'02a5' is not a valid integer value"
                           << "'02a5' is not a valid integer value.";
    QTest::newRow("closing parenthesis sorts before") << "Failed (x)"
                                                      << "Failed (x)";
    QTest::newRow("exclamation") << "Stop!"
                                 << "Stop!";
    QTest::newRow("digit sorts after") << "Code 5"
                                       << "Code 5.";
    // Without a last character there is nothing to judge, and the text stays empty.
    QTest::newRow("empty") << ""
                           << "";
}

void SessionTest::fullStopRule() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(ErrorReporter::withFullStop(text), shown);
}

void SessionTest::settingsServerAndPort() {
    QString program;
    {
        FormFixture f;
        // The second window below is given the same program path, so that it reads the settings
        // file this one writes.
        program = f.programPath();
        // Without settings: the sixth of the server presets and the first port.
        QCOMPARE(f.serverBox()->currentText(), QStringLiteral("192.168.4.1"));
        QCOMPARE(f.portBox()->currentText(), QStringLiteral("1080"));
        f.serverBox()->setEditText(QStringLiteral("localhost"));
        f.portBox()->setEditText(QStringLiteral("http,x")); // stored as it stands
        // Saving does not check the port text; a port that is no number is refused when
        // connecting.
        f->saveSettings();
        // Reads the file on its own, so that saving is checked separately from restoring. The
        // comma must come back as part of one value.
        const IniFile ini(f->settingsPath());
        QCOMPARE(ini.readString("Net", "IP", {}), QStringLiteral("localhost"));
        QCOMPARE(ini.readString("Net", "PORT", {}), QStringLiteral("http,x"));

        MainWindow next(program);
        const WindowDriver nextWindow(&next);
        next.restoreSettings();
        QCOMPARE(nextWindow.serverBox()->currentText(), QStringLiteral("localhost"));
        QCOMPARE(nextWindow.portBox()->currentText(), QStringLiteral("http,x"));
    }
}

void SessionTest::settingsWriteFailureToldOnce_data() {
    QTest::addColumn<bool>("fromStart");
    QTest::newRow("unwritable from the start: told at start") << true;
    QTest::newRow("unwritable at the end: told at the end") << false;
}

// Whenever the settings file turns out unwritable, the run tells it once.
void SessionTest::settingsWriteFailureToldOnce() {
    QFETCH(bool, fromStart);
    QTemporaryDir dir;
    // The settings file's folder is missing, so a write must fail (also for root).
    const QString folder = dir.filePath(QStringLiteral("settings"));
    if (!fromStart)
        QVERIFY(QDir().mkdir(folder));
    const QString program = folder + QStringLiteral("/wavelo");
    QStringList boxes;
    MainWindow form(program);
    const WindowDriver window(&form);
    form.errors().setPresenter([&boxes](const QString& text) { boxes.append(text); });
    form.restoreSettings();
    QCOMPARE(window.portBox()->currentText(), QStringLiteral("1080"));
    QTRY_COMPARE(boxes.size(), fromStart ? 1 : 0);
    if (!fromStart)
        QVERIFY(QDir(folder).removeRecursively());
    const QString failure =
        QStringLiteral("Unable to write to ") + dir.filePath(QStringLiteral("settings/wavelo.ini"));
    // As the program ends: what saveSettings raises is shown in a box.
    try {
        form.saveSettings();
    } catch (const std::exception& e) {
        QCOMPARE(QString::fromUtf8(e.what()), failure);
        boxes.append(QString::fromUtf8(e.what()) + QLatin1Char('.'));
    }
    QCOMPARE(boxes, QStringList{failure + QLatin1Char('.')});
    QCOMPARE(WindowDriver(&form).session().state(),
             DeviceSocket::State::Idle); // released all the same
}

WAVELO_TEST_MAIN(SessionTest)
#include "tst_session.moc"
