#include "ui/mainwindow.h"

#include "conditions/alarmtext.h"
#include "device/devicesession.h"
#include "device/devicesocket.h"
#include "device/linkhealth.h"
#include "device/reconnectpolicy.h"
#include "settings/inifile.h"
#include "settings/settingsstore.h"
#include "traces/bittrace.h"
#include "traces/timetrace.h"
#include "traces/xytrace.h"
#include "ui/alarmsdialog.h"
#include "ui/connectionpage.h"
#include "ui/livepanel.h"
#include "ui/recorderpages.h"
#include "ui/recordingbrowser.h"
#include "ui/recordingpanel.h"
#include "ui/titlepage.h"
#include "ui/triggercontrol.h"
#include "widgets/chartwidget.h"
#include "widgets/formbuilders.h"
#include "widgets/screenpacer.h"
#include "widgets/wrappingtabwidget.h"
#include "workbench/alarmwatch.h"
#include "workbench/benchsettings.h"
#include "workbench/consolelog.h"
#include "workbench/workbench.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QSysInfo>
#include <QTimer>
#include <QWindow>

namespace wavelo::ui {

MainWindow::MainWindow(const QString& programPath, QWidget* parent)
    : MainWindow(settings::FileLocations{settings::settingsFilePath(programPath),
                                         settings::logFilePath(programPath)},
                 parent) {
}

MainWindow::MainWindow(const settings::FileLocations& files, QWidget* parent)
    : QMainWindow(parent), m_ownStore(std::make_unique<settings::SettingsStore>(files.settings)),
      m_ownBench(std::make_unique<workbench::Workbench>(files.log)), m_store(m_ownStore.get()),
      m_workbench(m_ownBench.get()) {
    buildWindow();
}

MainWindow::MainWindow(workbench::Workbench& bench, const settings::SettingsStore& store,
                       QWidget* parent)
    : QMainWindow(parent), m_store(&store), m_workbench(&bench) {
    buildWindow();
}

// The pages and their chart views go first: they hold on to the bench's traces and files. A
// bench that outlives the window no longer reports into its error box.
MainWindow::~MainWindow() {
    delete takeCentralWidget();
    m_session->setGuard({});
}

QString MainWindow::settingsPath() const {
    return m_store->path();
}

void MainWindow::buildWindow() {
    setWindowTitle(QStringLiteral("Wavelo"));
    setWindowOpacity(1.0); // blended, at full opacity
    setFont(widgets::makeFont({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                               QStringLiteral("DejaVu Sans")},
                              11));

    // The main menu exists with its three entries, all hidden.
    for (const QString& title :
         {QStringLiteral("Darei"), QStringLiteral("Bearbeiten"), QStringLiteral("Ansicht")}) {
        menuBar()->addMenu(title)->menuAction()->setVisible(false);
    }
    menuBar()->setVisible(false);

    m_session = &m_workbench->session();
    m_reconnect = &m_workbench->reconnect();

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setHandleWidth(4);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setOpaqueResize(true);

    m_pages = new widgets::WrappingTabWidget(m_splitter);
    m_pages->setMinimumWidth(4);
    m_titlePage = new TitlePage;
    m_connectionPage = new ConnectionPage;
    m_pages->addTab(m_titlePage, QStringLiteral("&Wavelo"));
    m_tyPage = new TyPage(&m_workbench->timeTrace(), &m_workbench->timeTrigger());
    m_xyPage = new XyPage(&m_workbench->xyTrace());
    m_bitPage = new BitPage(&m_workbench->bitTrace(), &m_workbench->bitTrigger());
    m_pages->addTab(m_connectionPage, QStringLiteral("Ver&bindung"));
    m_pages->addTab(m_tyPage, QStringLiteral("&TY-Schreiber"));
    m_pages->addTab(m_xyPage, QStringLiteral("&XY-Schreiber"));
    m_pages->addTab(m_bitPage, QStringLiteral("B&it-Schreiber"));
    m_pages->setCurrentWidget(m_connectionPage);

    m_livePanel = new LivePanel(m_splitter);
    m_livePanel->setMinimumWidth(4);
    m_splitter->addWidget(m_pages);
    m_splitter->addWidget(m_livePanel);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    m_splitter->setSizes({422, 219});
    setCentralWidget(m_splitter);

    m_statusLabel = new QLabel;
    statusBar()->setSizeGripEnabled(false);
    statusBar()->setFixedHeight(19);
    statusBar()->addWidget(m_statusLabel, 1);
    // A latched alarm stands at the right, beside whatever the session last said on the left:
    // the connection's news never hides it, and it never hides theirs.
    m_alarmLabel = new QLabel;
    m_alarmLabel->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    m_alarmLabel->hide();
    statusBar()->addPermanentWidget(m_alarmLabel);
    widgets::nameObjects({{m_splitter, "splitter"},
                          {m_pages, "pages"},
                          {m_titlePage, "titlePage"},
                          {m_statusLabel, "statusLabel"},
                          {m_alarmLabel, "alarmLabel"}});

    resize(645, 488);

    m_titlePage->showFiles(m_store->path(), m_session->logPath());

    // What a listener raises while a read is handled ends that read and is shown.
    m_session->setGuard([this](const std::function<void()>& work) { m_errors.run(work); });
    m_connectionPage->attach(m_workbench, m_errors, &m_dialogs);
    m_livePanel->attach(m_workbench, m_errors);
    for (RecorderPage* page : recorderPages()) {
        page->attach(m_errors, *m_store);
        page->setFileDialogs(&m_dialogs);
    }
    wire();

    m_pacer = new widgets::ScreenPacer(this);
}

std::array<RecorderPage*, 3> MainWindow::recorderPages() const {
    return {m_tyPage, m_xyPage, m_bitPage};
}

// Everything that crosses from one part of the window to another.
void MainWindow::wire() {
    ConnectionPage* connection = m_connectionPage;
    LivePanel* panel = m_livePanel;

    // The panel's Connect does what the page's does. Both show Alt+O; two buttons with one key
    // would only move the focus between them, so the key belongs to the window.
    connectGuarded(m_errors, panel, &LivePanel::connectClicked, connection,
                   &ConnectionPage::connectToShownServer);
    connection->releaseConnectKey();
    auto* connectKey = new QShortcut(panel->releaseConnectKey(), this);
    connect(connectKey, &QShortcut::activated, panel, &LivePanel::pressConnect);
    connect(connection, &ConnectionPage::connectAllowed, panel, &LivePanel::setConnectAllowed);

    // The link's state belongs to the status line and the panel; an error the policy tells
    // opens a box before the state it led to is shown.
    device::DeviceSession* session = m_session;
    handle(m_workbench, &workbench::Workbench::linkStateChanged, &MainWindow::showLinkState);
    handle(m_reconnect, &device::ReconnectPolicy::errorOccurred, &MainWindow::onSessionError);
    handle(session, &device::DeviceSession::logFailed, &MainWindow::onLogFailed);
    handle(session, &device::DeviceSession::polled, &MainWindow::onPolled);
    auto* healthRefresh = new QTimer(this);
    healthRefresh->setInterval(HealthRefreshMs);
    handle(healthRefresh, &QTimer::timeout, &MainWindow::showHealth);
    healthRefresh->start();
    // These run inside the guard of the read that brought the frame: what a recorder raises
    // ends the read.
    connect(m_workbench, &workbench::Workbench::sampleTaken, this, &MainWindow::onSample);
    connect(session, &device::DeviceSession::decodeFailed, this, &MainWindow::onBadFrame);

    handle(connection, &ConnectionPage::replayStatus, &MainWindow::onReplayStatus);

    // The alarms: their dialog from the page's button and Ctrl+B, an acknowledgement by Ctrl+Q.
    handle(connection, &ConnectionPage::conditionsRequested, &MainWindow::showAlarmsDialog);
    auto* conditionsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), this);
    handle(conditionsKey, &QShortcut::activated, &MainWindow::showAlarmsDialog);
    handle(connection, &ConnectionPage::recordingBrowserRequested,
           &MainWindow::chooseRecordingToView);
    auto* viewKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    handle(viewKey, &QShortcut::activated, &MainWindow::chooseRecordingToView);
    auto* viewFolderKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), this);
    handle(viewFolderKey, &QShortcut::activated, &MainWindow::chooseFolderToView);
    auto* acknowledgeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(acknowledgeKey, &QShortcut::activated, &m_workbench->alarms(),
            &workbench::AlarmWatch::acknowledge);
    connect(&m_workbench->alarms(), &workbench::AlarmWatch::latchedChanged, this,
            &MainWindow::showLatchedAlarms);

    // Recorders ask the bench for a polling interval, through its track bar or directly; the
    // panel's track bar mirrors the bench's.
    for (RecorderPage* page : recorderPages()) {
        connect(page, &RecorderPage::trackBarPositionRequested, m_workbench,
                &workbench::Workbench::setTrackBarPosition);
        connect(page, &RecorderPage::pollingIntervalRequested, m_workbench,
                &workbench::Workbench::setInterval);
        handle(page, &RecorderPage::pictureRequested, &MainWindow::copyPicture);
    }
}

workbench::BenchSettings MainWindow::readSettings() const {
    return workbench::readBenchSettings(m_store->snapshot(), m_store->path(), defaultServer(),
                                        QSysInfo::machineHostName());
}

void MainWindow::restoreSettings() {
    restoreSettings(readSettings());
}

void MainWindow::restoreSettings(const workbench::BenchSettings& stored) {
    m_connectionPage->applySettings(stored.connection);
    if (stored.runOnly.server)
        useServerForThisRun(*stored.runOnly.server);
    if (stored.runOnly.port)
        usePortForThisRun(*stored.runOnly.port);
    restoreColours(stored.colours);
    const std::array<RecorderPage*, 3> pages = recorderPages();
    for (std::size_t i = 0; i < pages.size(); ++i)
        pages[i]->setMeasurementsPlace(stored.measurementsPlaces[i]);
    // The recorders' buffers were made with the window; the lists show their start items.
    m_xyPage->showStartSpeed();
    m_bitPage->showStartTimeBase();
    // A stored text that is no alarm or no trigger (edited by hand) is told and left in the
    // file: it is written over only when the user changes it. The recorder then starts as it
    // always did.
    for (const workbench::AlarmRefusal& refused : stored.alarms.refusals)
        m_workbench->report(QStringLiteral("Bedingung \"%1\" nicht übernommen: %2")
                                .arg(refused.text, refused.reason));
    for (const workbench::ReadTrigger* trigger : {&stored.timeTrigger, &stored.bitTrigger})
        if (!trigger->refusal.isEmpty())
            m_workbench->report(trigger->refusal);
    for (const workbench::ChannelRefusal& refused : stored.channels.refusals)
        m_workbench->report(QStringLiteral("Kanäle: [%1] %2 nicht übernommen: %3")
                                .arg(workbench::ChannelSection, refused.key, refused.reason));
    m_workbench->configure(stored);
    for (TriggerControl* trigger : {m_tyPage->trigger(), m_bitPage->trigger()})
        trigger->showState();

    workbench::ConsoleLog& console = m_workbench->console();
    console.write(QStringLiteral("WinSocket Version: ") + device::DeviceSocket::version());
    console.write(QStringLiteral("Description: ") + device::DeviceSocket::description());
    console.write(QStringLiteral("SystemStatus: ") + device::DeviceSocket::systemStatus());
    console.write(QString());
    console.write(QStringLiteral("Local Host Name: ") + device::DeviceSocket::localHostName());
    console.write(QStringLiteral("Local Host Address: ") +
                  device::DeviceSocket::localHostAddress());
    console.write(QString());
}

void MainWindow::startPublishing(const workbench::BenchSettings& stored) {
    if (!stored.publishingRefusal.isEmpty()) {
        m_errors.show(stored.publishingRefusal);
        return;
    }
    try {
        m_workbench->startPublishing();
    } catch (const std::exception& e) {
        m_errors.show(QString::fromUtf8(e.what()));
    }
}

void MainWindow::chooseRecordingToView() {
    const QString path = m_dialogs.open(this, tr("Aufzeichnung ansehen"), CsvFilter);
    if (!path.isEmpty())
        viewRecording(path);
}

void MainWindow::chooseFolderToView() {
    const QString path = m_dialogs.openFolder(this, tr("Ordner ansehen"));
    if (!path.isEmpty())
        viewRecording(path);
}

RecordingBrowser* MainWindow::viewRecording(const QString& path) {
    auto* browser = new RecordingBrowser(this);
    browser->setFileDialogs(&m_dialogs);
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->show();
    browser->open(path);
    return browser;
}

void MainWindow::showAlarmsDialog() {
    if (!m_alarmsDialog) {
        m_alarmsDialog = new AlarmsDialog(
            m_workbench->alarms(),
            // A file that cannot be written is told in a box; the alarms work meanwhile.
            [this](const QStringList& texts) {
                m_errors.run([&] { workbench::writeAlarmTexts(*m_store, texts); });
            },
            this);
    }
    m_alarmsDialog->show();
    m_alarmsDialog->raise();
    m_alarmsDialog->activateWindow();
}

void MainWindow::showLatchedAlarms() {
    const workbench::AlarmWatch& alarms = m_workbench->alarms();
    if (alarms.latched().isEmpty()) {
        m_alarmLabel->hide();
        m_alarmLabel->clear();
        return;
    }
    QStringList names;
    for (const int i : alarms.latched())
        names << alarms.displayName(i);
    m_alarmLabel->setText(
        QStringLiteral("Alarm: %1 (Strg+Q quittiert)").arg(names.join(QStringLiteral(", "))));
    m_alarmLabel->show();
}

void MainWindow::saveSettings() {
    // End the connection whatever the writes do: the program ends either way.
    struct Release {
        device::ReconnectPolicy* reconnect;
        ~Release() { reconnect->closeQuietly(); }
    } release{m_reconnect};
    // The recording's last rows, and a failure to write them, come before the settings: the
    // rows are the user's measurements.
    m_connectionPage->closeRecording();
    try {
        workbench::writeConnectionSettings(*m_store, m_connectionPage->settingsToSave(), m_runOnly);
    } catch (const settings::SettingsWriteError&) {
        // The user has already heard that the file cannot be written; once is enough.
        if (m_settingsFailureTold)
            return;
        m_settingsFailureTold = true;
        throw;
    }
}

void MainWindow::useServerForThisRun(const QString& host) {
    m_runOnly.server = host;
    m_connectionPage->showServer(host);
}

void MainWindow::usePortForThisRun(const QString& port) {
    m_runOnly.port = port;
    m_connectionPage->showPort(port);
}

void MainWindow::connectWhenShown() {
    QTimer::singleShot(0, this, [this] { m_connectionPage->pressConnect(); });
}

void MainWindow::setStatus(const QString& text) {
    m_statusLabel->setText(text);
}

void MainWindow::restoreColours(const workbench::ColourIndexes& stored) {
    QString error;
    for (RecorderPage* page : recorderPages()) {
        const QString e = page->applyColours(stored);
        if (error.isEmpty())
            error = e;
    }
    // The settings file could not be written: say so once, when the window is up, and go on
    // with the colours as they are.
    if (error.isEmpty())
        return;
    m_settingsFailureTold = true;
    QTimer::singleShot(0, this,
                       [this, error] { m_errors.show(ErrorReporter::withFullStop(error)); });
}

// The status line has several writers. The link's state (an attempt, the connection, its end
// for whatever reason, the countdown of the tries, a refused port) always writes: it is the
// newest word on the link. The bad-frame count writes over the connection's line, but not over
// a replay's count; a replay's count writes only while no connection is up, under way or tried
// again (a connect that ends a replay is told, not the replay's stop).
void MainWindow::showLinkState(const device::LinkState& link) {
    using Phase = device::LinkState::Phase;
    using End = device::LinkState::End;
    switch (link.phase) {
    case Phase::Resolving:
    case Phase::Connecting:
        // A try keeps the countdown's line until it connects or is lost again.
        if (link.tryNumber == 0)
            setStatus(QStringLiteral("Trying to connect to ") + m_session->host() +
                      QStringLiteral(" at port ") + m_session->port());
        return;
    case Phase::Connected: {
        m_badFrameBoxShown = false;
        QString address = m_session->peerAddress();
        // "::1:1080" would not say where the address ends.
        if (address.contains(QLatin1Char(':')))
            address = QLatin1Char('[') + address + QLatin1Char(']');
        setStatus(QStringLiteral("Connected to ") + m_session->peerName() + QStringLiteral(" (") +
                  address + QLatin1Char(':') + m_session->peerPort() + QLatin1Char(')'));
        m_livePanel->setProgress(50);
        return;
    }
    case Phase::Silent:
        setStatus(silenceText(link.silentSeconds));
        m_livePanel->setProgress(0);
        return;
    case Phase::Waiting: {
        // A connection lost to the device's silence keeps that reason in front of the countdown.
        const QString lost = link.silentSeconds > 0 ? silenceText(link.silentSeconds)
                                                    : QStringLiteral("Verbindung verloren");
        setStatus(QStringLiteral("%1, neuer Versuch in %2 s (Versuch %3)")
                      .arg(lost)
                      .arg(link.seconds)
                      .arg(link.tryNumber));
        m_livePanel->setProgress(0);
        return;
    }
    case Phase::Refused:
        // An error closed the link: its box has been confirmed; the meters rest as at a close.
        if (link.end == End::Error)
            m_livePanel->parkMeters();
        setStatus(link.message);
        m_livePanel->setProgress(10);
        return;
    case Phase::Idle:
        break;
    }
    switch (link.end) {
    case End::Closed:
        setStatus(QString());
        m_livePanel->parkMeters();
        break;
    case End::PeerClosed:
        setStatus(QStringLiteral("Connection closed by server!"));
        break;
    case End::TriesStopped:
        setStatus(QStringLiteral("Verbindung verloren"));
        break;
    default:
        return;
    }
    m_livePanel->setProgress(0);
}

QString MainWindow::silenceText(int seconds) {
    return QStringLiteral("Keine Antwort vom Gerät seit %1 s").arg(seconds);
}

void MainWindow::onReplayStatus(const QString& text) {
    using Phase = device::LinkState::Phase;
    const Phase phase = m_workbench->linkState().phase;
    if (phase != Phase::Idle && phase != Phase::Silent && phase != Phase::Refused)
        return;
    setStatus(text);
}

void MainWindow::onSessionError(const QString& message) {
    // The box comes first; the link's state that the error led to follows once it is confirmed.
    m_errors.show(message);
}

void MainWindow::onLogFailed(const QString& message) {
    // Told once, when the handler is done: the read goes on meanwhile.
    const QString text = ErrorReporter::withFullStop(message);
    QTimer::singleShot(0, this, [this, text] { m_errors.show(text); });
}

void MainWindow::onSample(const device::DeviceSample& sample, const QByteArray& frame) {
    m_livePanel->showFrameTime(frame, sample);
    m_livePanel->showSample(sample);
}

void MainWindow::onBadFrame(const QString& message) {
    m_livePanel->setProgress(300);
    const QString text = ErrorReporter::withFullStop(message);
    m_workbench->console().write(text);
    // One box per connection: a device that keeps sending bad frames would otherwise bring a
    // box within one polling interval of every OK, and the user could never reach Close.
    if (!m_badFrameBoxShown) {
        m_badFrameBoxShown = true;
        m_badFramesSinceBox = 0;
        // The box opens once this handler is done, so the frames of this read after the bad
        // one are still handled in order.
        QTimer::singleShot(0, this, [this, text] { m_errors.show(text); });
        return;
    }
    ++m_badFramesSinceBox;
    if (!m_workbench->replayer().isRunning())
        setStatus(
            QStringLiteral("Fehlerhafte Frames seit der Meldung: %1").arg(m_badFramesSinceBox));
}

void MainWindow::showHealth() {
    const QString text = linkHealthText(m_session->health());
    m_statusLabel->setToolTip(text);
    m_connectionPage->showHealth(text);
}

void MainWindow::onPolled() {
    m_livePanel->showPollState(m_tyPage->sweepPoints(), m_workbench->timeTrace().count());
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The window handle exists from the first show on.
    if (QWindow* window = windowHandle())
        connect(window, &QWindow::screenChanged, this, &MainWindow::repaintForScreen,
                Qt::UniqueConnection);
}

void MainWindow::repaintForScreen() {
    const QList<QWidget*> controls = findChildren<QWidget*>();
    for (QWidget* control : controls)
        control->update();
}

void MainWindow::copyPicture() {
    // The visible chart runs its paint cycle first, so its recorder redraws the stored data
    // into it.
    if (auto* page = qobject_cast<RecorderPage*>(m_pages->currentWidget()))
        page->paintChart();
    QGuiApplication::clipboard()->setImage(grab().toImage());
}

} // namespace wavelo::ui
