#include "ui/connectionpage.h"

#include "device/devicesession.h"
#include "device/frame.h"
#include "device/linkhealth.h"
#include "device/reconnectpolicy.h"
#include "ui/errorreporter.h"
#include "ui/recordingpanel.h"
#include "widgets/consoleview.h"
#include "widgets/formbuilders.h"
#include "widgets/qtcolour.h"
#include "workbench/consolelog.h"
#include "workbench/workbench.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace wavelo::ui {

QStringList serverPresets() {
    return {QStringLiteral("192.168.4.10"), QStringLiteral("192.168.4.11"),
            QStringLiteral("192.168.4.12"), QStringLiteral("192.168.4.13"),
            QStringLiteral("localhost"),    QStringLiteral("192.168.4.1"),
            QStringLiteral("192.168.1.50"), QStringLiteral("192.168.1.51"),
            QStringLiteral("192.168.0.50"), QStringLiteral("192.168.178.50"),
            QStringLiteral("10.0.0.50"),    QStringLiteral("172.16.0.50")};
}

// Index 5 counts from zero, so it is the sixth preset. The constructor selects the same index in
// the server box; whoever reorders the list has to keep both in step.
QString defaultServer() {
    return serverPresets().at(5);
}

ConnectionPage::ConnectionPage(QWidget* parent) : QWidget(parent) {
    m_controlsPanel = new QWidget(this);
    m_controlsPanel->setFixedHeight(ControlsPanelHeight);

    m_serverGroup =
        widgets::makeGroupBox(m_controlsPanel, QStringLiteral("Verbindung"), {8, 0, 209, 113});
    m_serverLabel = widgets::makeLabel(m_serverGroup, QStringLiteral("Server"), {8, 24});
    m_serverBox = widgets::makeComboBox(m_serverGroup, {8, 40, 121, 21}, serverPresets(), true);
    m_serverBox->setCurrentIndex(5);
    m_portLabel = widgets::makeLabel(m_serverGroup, QStringLiteral("Port"), {136, 24});
    m_portBox = widgets::makeComboBox(
        m_serverGroup, {136, 40, 65, 21},
        {QStringLiteral("1080"), QStringLiteral("8000"), QStringLiteral("8001"),
         QStringLiteral("27"), QStringLiteral("34"), QStringLiteral("55"), QStringLiteral("8888")},
        true);
    m_closeButton =
        widgets::makeButton(m_serverGroup, QStringLiteral("S&chliessen"), {8, 72, 89, 21});
    m_closeButton->setEnabled(false);
    m_connectButton =
        widgets::makeButton(m_serverGroup, QStringLiteral("C&onnect"), {104, 72, 97, 22});
    widgets::setBold(m_connectButton);
    widgets::makeDefaultButton(m_connectButton);

    m_pollGroup = widgets::makeGroupBox(m_controlsPanel, QStringLiteral("Messdatenaufforderung"),
                                        {224, 0, 185, 113});
    m_pollCheck = widgets::makeLeftTextCheckBox(
        m_pollGroup, QStringLiteral("Automatisch senden pro Messintervall"), {8, 24, 97, 49}, true);
    m_pollCommandBox = widgets::makeComboBox(m_pollGroup, {120, 36, 41, 21},
                                             {QStringLiteral("A1"), QStringLiteral("D1")}, true);

    m_sendGroup =
        widgets::makeGroupBox(m_controlsPanel, QStringLiteral("Senden"), {8, 120, 401, 57});
    m_sendEdit = new QLineEdit(QStringLiteral("A1"), m_sendGroup);
    m_sendEdit->setGeometry(8, 20, 201, 21);
    m_sendButton = widgets::makeButton(m_sendGroup, QStringLiteral("&Senden"), {216, 20, 81, 21});
    m_sendButton->setEnabled(false);
    m_crCheck = widgets::makeCheckBox(m_sendGroup, QStringLiteral("C&R"), {312, 16, 41, 25}, false);
    m_lfCheck = widgets::makeCheckBox(m_sendGroup, QStringLiteral("&LF"), {352, 16, 41, 25}, true);

    m_echoCheck =
        widgets::makeCheckBox(m_controlsPanel, QStringLiteral("A&usgabe"), {8, 200, 65, 18}, true);
    m_serverDataCheck = widgets::makeCheckBox(m_controlsPanel, QStringLiteral("Server &Daten"),
                                              {72, 200, 89, 18}, true);
    m_logFileCheck = widgets::makeCheckBox(m_controlsPanel, QStringLiteral("Lo&g-Datei"),
                                           {280, 200, 65, 18}, false);
    m_deleteLogButton =
        widgets::makeButton(m_controlsPanel, QStringLiteral("Lösch&en"), {352, 200, 51, 17});
    // Lies under the "Verbindung" group and is never seen.
    m_dataWithLabel = widgets::makeLabel(m_controlsPanel, QStringLiteral("Daten mit:"), {8, 80});
    m_dataWithLabel->hide();

    m_conditionsButton =
        widgets::makeButton(m_controlsPanel, QStringLiteral("Bedingungen…"), {420, 8, 97, 21});
    m_conditionsButton->setToolTip(QStringLiteral("Alarme und ihre Aktionen (Strg+B)"));
    connect(m_conditionsButton, &QPushButton::clicked, this, &ConnectionPage::conditionsRequested);
    m_viewRecordingButton = widgets::makeButton(
        m_controlsPanel, QStringLiteral("Aufzeichnung ansehen…"), {420, 34, 137, 21});
    m_viewRecordingButton->setToolTip(
        QStringLiteral("Eine Aufzeichnung als Ganzes ansehen und zoomen (Strg+O); die Dateien "
                       "eines Rekorders in einem Ordner als eine Zeitachse (Strg+Umschalt+O)"));
    connect(m_viewRecordingButton, &QPushButton::clicked, this,
            &ConnectionPage::recordingBrowserRequested);

    m_autoConnectCheck = widgets::makeCheckBox(
        m_controlsPanel, QStringLiteral("Automatisch &verbinden"), {8, 222, 161, 18}, false);
    m_healthLabel =
        widgets::makeLabel(m_controlsPanel, QString(), QRect(8, 242, 640, HealthLabelHeight));
    m_healthLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_healthLabel->setText(linkHealthText(device::LinkHealthFigures{}));
    widgets::holdSize(m_healthLabel);

    m_recordingPanel = new RecordingPanel(this);
    connect(this, &ConnectionPage::connectAllowed, m_recordingPanel,
            &RecordingPanel::setReplayAllowed);
    connect(m_recordingPanel, &RecordingPanel::replayStatus, this, &ConnectionPage::replayStatus);

    m_console = new widgets::ConsoleView(this);
    QPalette pal = m_console->palette();
    pal.setColor(QPalette::Base, widgets::toQColor(colours::clCream));
    pal.setColor(QPalette::Text, Qt::black);
    m_console->setPalette(pal);
    m_console->setFont(
        widgets::makeFont({QStringLiteral("Consolas"), QStringLiteral("Liberation Mono"),
                           QStringLiteral("DejaVu Sans Mono")},
                          16));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_controlsPanel);
    layout->addWidget(m_recordingPanel);
    layout->addWidget(m_console, 1);
    widgets::nameObjects({{this, "connectionPage"},
                          {m_serverBox, "serverBox"},
                          {m_portBox, "portBox"},
                          {m_closeButton, "closeButton"},
                          {m_connectButton, "connectButton"},
                          {m_pollCheck, "pollCheck"},
                          {m_pollCommandBox, "pollCommandBox"},
                          {m_sendEdit, "sendEdit"},
                          {m_sendButton, "sendButton"},
                          {m_crCheck, "crCheck"},
                          {m_lfCheck, "lfCheck"},
                          {m_echoCheck, "echoCheck"},
                          {m_serverDataCheck, "serverDataCheck"},
                          {m_logFileCheck, "logFileCheck"},
                          {m_deleteLogButton, "deleteLogButton"},
                          {m_autoConnectCheck, "autoConnectCheck"},
                          {m_conditionsButton, "conditionsButton"},
                          {m_viewRecordingButton, "viewRecordingButton"},
                          {m_healthLabel, "healthLabel"},
                          {m_console, "console"}});

    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(ViewRefreshMs);
    connect(m_refresh, &QTimer::timeout, this, &ConnectionPage::refreshView);
}

namespace {
// Drops every CR and LF, wherever it stands, so that one log entry stays one line of the view. The
// log's own entry is left unchanged.
QString shown(const QString& line) {
    QString s = line;
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    return s;
}
} // namespace

QString linkHealthText(const device::LinkHealthFigures& f) {
    // The locale's decimal separator, but no thousands separator: "1,235/s" reads as a
    // decimal to a German.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const auto number = [&locale](double value, int decimals) {
        return locale.toString(value, 'f', decimals);
    };
    const double unansweredShare =
        f.requests > 0 ? 100.0 * double(f.unanswered) / double(f.requests) : 0.0;
    const QString roundTrip =
        f.roundTrips == 0 ? QStringLiteral("Umlaufzeit –")
        : f.roundTripUncertain
            ? QStringLiteral("Umlaufzeit unsicher")
            : QStringLiteral("Umlaufzeit %1 ms (Median), %2 ms (99 %)")
                  .arg(number(f.roundTripMedianMs, 1), number(f.roundTripP99Ms, 1));
    // Only once an alarm has sent, on a line of its own: the two lines stay as they were.
    const QString reaction =
        f.reactions > 0 ? QStringLiteral("\nReaktion %1 ms (Median), %2 ms (schlechteste)")
                              .arg(number(f.reactionMedianMs, 2), number(f.reactionWorstMs, 2))
                        : QString();
    return QStringLiteral("Anfragen %1/s, beantwortet %2/s, ohne Antwort %3 (%4 %)\n"
                          "%5; Lücken %6 (größte %7 ms)%8")
        .arg(number(f.requestsPerSecond, 0), number(f.answersPerSecond, 0))
        .arg(f.unanswered)
        .arg(number(unansweredShare, 1), roundTrip)
        .arg(f.gaps)
        .arg(f.largestGapMs)
        .arg(reaction);
}

void ConnectionPage::showHealth(const QString& text) {
    if (!isVisible())
        return;
    m_healthLabel->setText(text);
    // A line beyond the two (the reactions) pushes what lies below down rather than be cut off.
    const int extraLines = std::max<int>(0, int(text.count(QLatin1Char('\n'))) - 1);
    const int extra = extraLines * m_healthLabel->fontMetrics().lineSpacing();
    if (m_healthLabel->height() != HealthLabelHeight + extra) {
        m_healthLabel->setFixedHeight(HealthLabelHeight + extra);
        m_controlsPanel->setFixedHeight(ControlsPanelHeight + extra);
    }
}

void ConnectionPage::onConsoleAppended() {
    // Set before the visibility test, so that lines arriving on a hidden page are remembered for
    // showEvent().
    m_viewStale = true;
    // A view nobody sees is brought up to date when its page is shown.
    if (isVisible() && !m_refresh->isActive())
        m_refresh->start();
}

void ConnectionPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The flag can only be set once attach() has connected the log, so showing the page earlier
    // does not reach the log pointer while it is null.
    if (m_viewStale)
        refreshView();
}

void ConnectionPage::onConsoleCleared() {
    // A refresh still pending has nothing left to show, so it is cancelled together with the stale
    // mark. Lines appended afterwards start a new one.
    m_refresh->stop();
    m_viewStale = false;
    m_console->setLines({}, m_consoleLog->dropped());
}

// Rebuilds the view from the whole log instead of adding the new lines. Lines the log has
// discarded thus vanish from the view as well, and any number of appends is covered by one call.
void ConnectionPage::refreshView() {
    m_viewStale = false;
    QStringList view;
    view.reserve(m_consoleLog->lines().size());
    for (const QString& line : m_consoleLog->lines())
        view.append(shown(line));
    m_console->setLines(view, m_consoleLog->dropped());
}

void ConnectionPage::attach(workbench::Workbench* bench, ErrorReporter& errors,
                            const FileDialogs* dialogs) {
    m_recordingPanel->attach(bench, errors, dialogs);
    device::DeviceSession* session = &bench->session();
    m_session = session;
    device::ReconnectPolicy* reconnect = &bench->reconnect();
    m_reconnect = reconnect;
    m_consoleLog = &bench->console();
    connect(m_consoleLog, &workbench::ConsoleLog::appended, this,
            &ConnectionPage::onConsoleAppended);
    connect(m_consoleLog, &workbench::ConsoleLog::cleared, this, &ConnectionPage::onConsoleCleared);
    refreshView();
    connectGuarded(errors, m_connectButton, &QPushButton::clicked, this,
                   &ConnectionPage::connectToShownServer);
    connectGuarded(errors, m_closeButton, &QPushButton::clicked, this,
                   &ConnectionPage::onCloseClicked);
    connectGuarded(errors, m_sendButton, &QPushButton::clicked, this,
                   &ConnectionPage::onSendClicked);
    connectGuarded(errors, m_deleteLogButton, &QPushButton::clicked, this,
                   &ConnectionPage::onDeleteLogClicked);

    connectGuarded(errors, bench, &workbench::Workbench::linkStateChanged, this,
                   &ConnectionPage::showLinkState);
    connectGuarded(errors, session, &device::DeviceSession::logFailed, this,
                   &ConnectionPage::onLogFailed);
    // The switches are the session's and the m_console's settings.
    m_consoleLog->setEcho(m_echoCheck->isChecked());
    connect(m_echoCheck, &QCheckBox::toggled, m_consoleLog, &workbench::ConsoleLog::setEcho);
    m_consoleLog->setServerData(m_serverDataCheck->isChecked());
    connect(m_serverDataCheck, &QCheckBox::toggled, m_consoleLog,
            &workbench::ConsoleLog::setServerData);
    const auto lineEnding = [this] {
        m_session->setLineEnding(m_crCheck->isChecked(), m_lfCheck->isChecked());
    };
    lineEnding();
    connect(m_crCheck, &QCheckBox::toggled, this, lineEnding);
    connect(m_lfCheck, &QCheckBox::toggled, this, lineEnding);
    session->setPolling(m_pollCheck->isChecked());
    connect(m_pollCheck, &QCheckBox::toggled, session, &device::DeviceSession::setPolling);
    session->setPollCommand(m_pollCommandBox->currentText().toLatin1());
    connect(m_pollCommandBox, &QComboBox::currentTextChanged, session,
            [session](const QString& text) { session->setPollCommand(text.toLatin1()); });
    session->setLogging(m_logFileCheck->isChecked());
    connect(m_logFileCheck, &QCheckBox::toggled, session, &device::DeviceSession::setLogging);
    reconnect->setAutoReconnect(m_autoConnectCheck->isChecked());
    connectGuarded(errors, m_autoConnectCheck, &QCheckBox::toggled, reconnect,
                   &device::ReconnectPolicy::setAutoReconnect);
}

// Going idle disables Send, but leaving idle does not enable it: an attempt under way is not yet a
// connection. The signal goes out at each call, even when the state is the same as before.
void ConnectionPage::setSessionControls(bool idle) {
    m_serverBox->setEnabled(idle);
    m_portBox->setEnabled(idle);
    m_connectButton->setEnabled(idle);
    m_closeButton->setEnabled(!idle);
    if (idle)
        m_sendButton->setEnabled(false);
    emit connectAllowed(idle);
}

void ConnectionPage::applySettings(const workbench::ConnectionSettings& stored) {
    m_serverBox->setEditText(stored.server);
    m_portBox->setEditText(stored.port);
    m_autoConnectCheck->setChecked(stored.autoReconnect);
}

workbench::ConnectionSettings ConnectionPage::settingsToSave() const {
    return {m_serverBox->currentText(), m_portBox->currentText(), m_autoConnectCheck->isChecked()};
}

void ConnectionPage::showServer(const QString& host) {
    m_serverBox->setEditText(host);
}

void ConnectionPage::showPort(const QString& port) {
    m_portBox->setEditText(port);
}

void ConnectionPage::connectToShownServer() {
    m_reconnect->open(m_serverBox->currentText(), m_portBox->currentText());
}

void ConnectionPage::onCloseClicked() {
    m_reconnect->close();
}

// Passes on the typed text alone; CR and LF are not added here, as the session has been told of
// them through setLineEnding().
void ConnectionPage::onSendClicked() {
    m_session->send(m_sendEdit->text().toLatin1());
}

void ConnectionPage::onDeleteLogClicked() {
    m_session->eraseLog();
}

// Goes through click(), so the handler runs guarded by the error reporter just as for a press by
// the user.
void ConnectionPage::pressConnect() {
    if (m_connectButton->isEnabled())
        m_connectButton->click();
}

// Clearing the shortcut leaves the button's text as it is, so the key can still be read from the
// ampersand: "C&onnect" gives Alt+O. Calling setText() on the button later would set the shortcut
// again.
QKeySequence ConnectionPage::releaseConnectKey() {
    m_connectButton->setShortcut(QKeySequence());
    return QKeySequence::mnemonic(m_connectButton->text());
}

void ConnectionPage::closeRecording() {
    m_recordingPanel->closeRecording();
}

void ConnectionPage::showLinkState(const device::LinkState& link) {
    using Phase = device::LinkState::Phase;
    switch (link.phase) {
    case Phase::Resolving:
    case Phase::Connecting:
        setSessionControls(false);
        return;
    case Phase::Connected:
        m_sendButton->setEnabled(true);
        return;
    case Phase::Waiting:
        // Close stays at hand to end the tries; a connect of the user's would start another run.
        setSessionControls(false);
        m_sendButton->setEnabled(false);
        return;
    case Phase::Refused:
        // A refused port text started nothing: the controls are as they were.
        if (link.end == device::LinkState::End::PortRefused)
            return;
        break;
    case Phase::Idle:
    case Phase::Silent:
        break;
    }
    setSessionControls(true);
}

// Unticking the box emits toggled(), which attach() has connected to the session's setLogging(),
// so box and session are switched off together.
void ConnectionPage::onLogFailed() {
    // Logging stays off until the user ticks it again.
    m_logFileCheck->setChecked(false);
}

} // namespace wavelo::ui
