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

QString defaultServer() {
    return serverPresets().at(5);
}

ConnectionPage::ConnectionPage(QWidget* parent) : QWidget(parent) {
    controlsPanel = new QWidget(this);
    controlsPanel->setFixedHeight(276);

    serverGroup =
        widgets::makeGroupBox(controlsPanel, QStringLiteral("Verbindung"), {8, 0, 209, 113});
    serverLabel = widgets::makeLabel(serverGroup, QStringLiteral("Server"), {8, 24});
    serverBox = widgets::makeComboBox(serverGroup, {8, 40, 121, 21}, serverPresets(), true);
    serverBox->setCurrentIndex(5);
    portLabel = widgets::makeLabel(serverGroup, QStringLiteral("Port"), {136, 24});
    portBox = widgets::makeComboBox(
        serverGroup, {136, 40, 65, 21},
        {QStringLiteral("1080"), QStringLiteral("8000"), QStringLiteral("8001"),
         QStringLiteral("27"), QStringLiteral("34"), QStringLiteral("55"), QStringLiteral("8888")},
        true);
    closeButton = widgets::makeButton(serverGroup, QStringLiteral("S&chliessen"), {8, 72, 89, 21});
    closeButton->setEnabled(false);
    connectButton = widgets::makeButton(serverGroup, QStringLiteral("C&onnect"), {104, 72, 97, 22});
    widgets::setBold(connectButton);
    widgets::makeDefaultButton(connectButton);

    pollGroup = widgets::makeGroupBox(controlsPanel, QStringLiteral("Messdatenaufforderung"),
                                      {224, 0, 185, 113});
    pollCheck = widgets::makeLeftTextCheckBox(
        pollGroup, QStringLiteral("Automatisch senden pro Messintervall"), {8, 24, 97, 49}, true);
    pollCommandBox = widgets::makeComboBox(pollGroup, {120, 36, 41, 21},
                                           {QStringLiteral("A1"), QStringLiteral("D1")}, true);

    sendGroup = widgets::makeGroupBox(controlsPanel, QStringLiteral("Senden"), {8, 120, 401, 57});
    sendEdit = new QLineEdit(QStringLiteral("A1"), sendGroup);
    sendEdit->setGeometry(8, 20, 201, 21);
    sendButton = widgets::makeButton(sendGroup, QStringLiteral("&Senden"), {216, 20, 81, 21});
    sendButton->setEnabled(false);
    crCheck = widgets::makeCheckBox(sendGroup, QStringLiteral("C&R"), {312, 16, 41, 25}, false);
    lfCheck = widgets::makeCheckBox(sendGroup, QStringLiteral("&LF"), {352, 16, 41, 25}, true);

    echoCheck =
        widgets::makeCheckBox(controlsPanel, QStringLiteral("A&usgabe"), {8, 200, 65, 18}, true);
    serverDataCheck = widgets::makeCheckBox(controlsPanel, QStringLiteral("Server &Daten"),
                                            {72, 200, 89, 18}, true);
    logFileCheck = widgets::makeCheckBox(controlsPanel, QStringLiteral("Lo&g-Datei"),
                                         {280, 200, 65, 18}, false);
    clearConsoleButton =
        widgets::makeButton(controlsPanel, QStringLiteral("Lösch&en"), {352, 200, 51, 17});
    // Lies under the "Verbindung" group and is never seen.
    dataWithLabel = widgets::makeLabel(controlsPanel, QStringLiteral("Daten mit:"), {8, 80});
    dataWithLabel->hide();

    autoConnectCheck = widgets::makeCheckBox(
        controlsPanel, QStringLiteral("Automatisch &verbinden"), {8, 222, 161, 18}, false);
    healthLabel = widgets::makeLabel(controlsPanel, QString(), QRect(8, 242, 401, 30));
    healthLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    healthLabel->setText(linkHealthText(device::LinkHealthFigures{}));
    widgets::holdSize(healthLabel);

    recordingPanel = new RecordingPanel(this);
    connect(this, &ConnectionPage::connectAllowed, recordingPanel,
            &RecordingPanel::setReplayAllowed);

    console = new widgets::ConsoleView(this);
    QPalette pal = console->palette();
    pal.setColor(QPalette::Base, widgets::toQColor(colours::clCream));
    pal.setColor(QPalette::Text, Qt::black);
    console->setPalette(pal);
    console->setFont(
        widgets::makeFont({QStringLiteral("Consolas"), QStringLiteral("Liberation Mono"),
                           QStringLiteral("DejaVu Sans Mono")},
                          16));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(controlsPanel);
    layout->addWidget(recordingPanel);
    layout->addWidget(console, 1);
    widgets::nameObjects({{this, "connectionPage"},
                          {serverBox, "serverBox"},
                          {portBox, "portBox"},
                          {closeButton, "closeButton"},
                          {connectButton, "connectButton"},
                          {pollCheck, "pollCheck"},
                          {pollCommandBox, "pollCommandBox"},
                          {sendEdit, "sendEdit"},
                          {sendButton, "sendButton"},
                          {crCheck, "crCheck"},
                          {lfCheck, "lfCheck"},
                          {echoCheck, "echoCheck"},
                          {serverDataCheck, "serverDataCheck"},
                          {logFileCheck, "logFileCheck"},
                          {clearConsoleButton, "clearConsoleButton"},
                          {autoConnectCheck, "autoConnectCheck"},
                          {healthLabel, "healthLabel"},
                          {console, "console"}});

    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(ViewRefreshMs);
    connect(m_refresh, &QTimer::timeout, this, &ConnectionPage::refreshView);
}

namespace {
QString shown(const QString& line) {
    QString s = line;
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    return s;
}
} // namespace

QString linkHealthText(const device::LinkHealthFigures& f) {
    const QLocale locale;
    const auto number = [&locale](double value, int decimals) {
        return locale.toString(value, 'f', decimals);
    };
    const double unansweredShare =
        f.requests > 0 ? 100.0 * double(f.unanswered) / double(f.requests) : 0.0;
    const QString roundTrip =
        f.roundTrips > 0 ? QStringLiteral("Umlaufzeit %1 ms (Median), %2 ms (99 %)")
                               .arg(number(f.roundTripMedianMs, 1), number(f.roundTripP99Ms, 1))
                         : QStringLiteral("Umlaufzeit –");
    return QStringLiteral("Anfragen %1/s, beantwortet %2/s, ohne Antwort %3 (%4 %)\n"
                          "%5; Lücken %6 (größte %7 ms)")
        .arg(number(f.requestsPerSecond, 0), number(f.answersPerSecond, 0))
        .arg(f.unanswered)
        .arg(number(unansweredShare, 1), roundTrip)
        .arg(f.gaps)
        .arg(f.largestGapMs);
}

void ConnectionPage::showHealth(const QString& text) {
    if (isVisible())
        healthLabel->setText(text);
}

void ConnectionPage::onConsoleAppended() {
    m_viewStale = true;
    // A view nobody sees is brought up to date when its page is shown.
    if (isVisible() && !m_refresh->isActive())
        m_refresh->start();
}

void ConnectionPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_viewStale)
        refreshView();
}

void ConnectionPage::onConsoleCleared() {
    m_refresh->stop();
    m_viewStale = false;
    console->setLines({}, m_console->dropped());
}

void ConnectionPage::clearConsole() {
    m_console->clear();
}

void ConnectionPage::refreshView() {
    m_viewStale = false;
    QStringList view;
    view.reserve(m_console->lines().size());
    for (const QString& line : m_console->lines())
        view.append(shown(line));
    console->setLines(view, m_console->dropped());
}

QStringList ConnectionPage::consoleLines() const {
    return m_console->lines();
}

void ConnectionPage::attach(workbench::Workbench* bench, ErrorReporter& errors) {
    device::DeviceSession* session = &bench->session();
    m_session = session;
    device::ReconnectPolicy* reconnect = &bench->reconnect();
    m_reconnect = reconnect;
    m_console = &bench->console();
    connect(m_console, &workbench::ConsoleLog::appended, this, &ConnectionPage::onConsoleAppended);
    connect(m_console, &workbench::ConsoleLog::cleared, this, &ConnectionPage::onConsoleCleared);
    refreshView();
    connectGuarded(errors, connectButton, &QPushButton::clicked, this,
                   &ConnectionPage::onConnectClicked);
    connectGuarded(errors, closeButton, &QPushButton::clicked, this,
                   &ConnectionPage::onCloseClicked);
    connectGuarded(errors, sendButton, &QPushButton::clicked, this, &ConnectionPage::onSendClicked);
    connectGuarded(errors, clearConsoleButton, &QPushButton::clicked, this,
                   &ConnectionPage::onEraseClicked);

    connect(session, &device::DeviceSession::connecting, this,
            [this] { setSessionControls(false); });
    connectGuarded(errors, session, &device::DeviceSession::connected, this,
                   &ConnectionPage::onConnected);
    connectGuarded(errors, session, &device::DeviceSession::closed, this,
                   &ConnectionPage::onClosed);
    // The ends the policy does not try again, and its tries.
    connectGuarded(errors, reconnect, &device::ReconnectPolicy::peerClosed, this,
                   &ConnectionPage::onPeerClosed);
    connectGuarded(errors, reconnect, &device::ReconnectPolicy::deviceSilent, this,
                   &ConnectionPage::onDeviceSilent);
    connectGuarded(errors, session, &device::DeviceSession::logFailed, this,
                   &ConnectionPage::onLogFailed);
    connectGuarded(errors, reconnect, &device::ReconnectPolicy::reconnectPending, this,
                   &ConnectionPage::onReconnectPending);
    connectGuarded(errors, reconnect, &device::ReconnectPolicy::reconnectStopped, this,
                   &ConnectionPage::onReconnectStopped);
    // The switches are the session's and the console's settings.
    m_console->setEcho(echoCheck->isChecked());
    connect(echoCheck, &QCheckBox::toggled, m_console, &workbench::ConsoleLog::setEcho);
    m_console->setServerData(serverDataCheck->isChecked());
    connect(serverDataCheck, &QCheckBox::toggled, m_console, &workbench::ConsoleLog::setServerData);
    const auto lineEnding = [this] {
        m_session->setLineEnding(crCheck->isChecked(), lfCheck->isChecked());
    };
    lineEnding();
    connect(crCheck, &QCheckBox::toggled, this, lineEnding);
    connect(lfCheck, &QCheckBox::toggled, this, lineEnding);
    session->setPolling(pollCheck->isChecked());
    connect(pollCheck, &QCheckBox::toggled, session, &device::DeviceSession::setPolling);
    session->setPollCommand(pollCommandBox->currentText().toLatin1());
    connect(pollCommandBox, &QComboBox::currentTextChanged, session,
            [session](const QString& text) { session->setPollCommand(text.toLatin1()); });
    session->setLogging(logFileCheck->isChecked());
    connect(logFileCheck, &QCheckBox::toggled, session, &device::DeviceSession::setLogging);
    reconnect->setAutoReconnect(autoConnectCheck->isChecked());
    connectGuarded(errors, autoConnectCheck, &QCheckBox::toggled, reconnect,
                   &device::ReconnectPolicy::setAutoReconnect);
}

void ConnectionPage::setSessionControls(bool idle) {
    serverBox->setEnabled(idle);
    portBox->setEnabled(idle);
    connectButton->setEnabled(idle);
    closeButton->setEnabled(!idle);
    if (idle)
        sendButton->setEnabled(false);
    emit connectAllowed(idle);
}

void ConnectionPage::applySettings(const settings::ConnectionSettings& stored) {
    serverBox->setEditText(stored.server);
    portBox->setEditText(stored.port);
    autoConnectCheck->setChecked(stored.autoReconnect);
}

settings::ConnectionSettings ConnectionPage::settingsToSave() const {
    return {serverBox->currentText(), portBox->currentText(), autoConnectCheck->isChecked()};
}

void ConnectionPage::showServer(const QString& host) {
    serverBox->setEditText(host);
}

void ConnectionPage::showPort(const QString& port) {
    portBox->setEditText(port);
}

void ConnectionPage::onConnectClicked() {
    m_reconnect->open(serverBox->currentText(), portBox->currentText());
}

void ConnectionPage::onCloseClicked() {
    m_reconnect->close();
}

void ConnectionPage::onSendClicked() {
    m_session->send(sendEdit->text().toLatin1());
}

void ConnectionPage::onEraseClicked() {
    m_session->eraseLog();
}

void ConnectionPage::consoleWrite(const QString& text) {
    m_console->write(text);
}

void ConnectionPage::onConnected() {
    sendButton->setEnabled(true);
}

void ConnectionPage::onClosed() {
    setSessionControls(true);
}

void ConnectionPage::onPeerClosed() {
    setSessionControls(true);
}

void ConnectionPage::onDeviceSilent() {
    // Tried again, the controls stay as the tries want them.
    if (!m_reconnect->reconnecting())
        setSessionControls(true);
}

void ConnectionPage::onReconnectPending() {
    // Close stays at hand to end the tries; a connect of the user's would start another run.
    setSessionControls(false);
    sendButton->setEnabled(false);
}

void ConnectionPage::onReconnectStopped() {
    setSessionControls(true);
}

void ConnectionPage::onLogFailed() {
    // Logging stays off until the user ticks it again.
    logFileCheck->setChecked(false);
}

} // namespace wavelo::ui
