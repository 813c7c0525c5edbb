/*
 * Builds the connection page and links its controls to a device session. Button clicks become
 * calls on the session, and the session's signals come back to switch the controls and feed the
 * console. Console text is kept in m_lines, and the view is redrawn from that list by a
 * single-shot timer, so many lines can share one redraw. Until attach has run the buttons are
 * connected to nothing, and the click handlers need the session pointer it sets.
 */
#include "app/connectionpage.h"

#include "app/errorreporter.h"
#include "app/widgets.h"
#include "link/devicesession.h"
#include "link/frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

// The order matters: DefaultServer and the constructor both pick position 5, the sixth entry. An
// entry inserted before it changes the default in both places.
QStringList ServerPresets() {
    return {QStringLiteral("192.168.4.10"), QStringLiteral("192.168.4.11"),
            QStringLiteral("192.168.4.12"), QStringLiteral("192.168.4.13"),
            QStringLiteral("localhost"),    QStringLiteral("192.168.4.1"),
            QStringLiteral("192.168.1.50"), QStringLiteral("192.168.1.51"),
            QStringLiteral("192.168.0.50"), QStringLiteral("192.168.178.50"),
            QStringLiteral("10.0.0.50"),    QStringLiteral("172.16.0.50")};
}

QString DefaultServer() {
    return ServerPresets().at(5);
}

ConnectionPage::ConnectionPage(QWidget* parent) : QWidget(parent) {
    Panel2 = new QWidget(this);
    // The controls inside have fixed positions, so the height must cover the lowest row: it starts
    // at 200 and is 18 high, ending at 218 of 225.
    Panel2->setFixedHeight(225);

    GroupBox2 = makeGroupBox(Panel2, QStringLiteral("Verbindung"), {8, 0, 209, 113});
    Label1 = makeLabel(GroupBox2, QStringLiteral("Server"), {8, 24});
    Edit1 = makeComboBox(GroupBox2, {8, 40, 121, 21}, ServerPresets(), true);
    Edit1->setCurrentIndex(5);
    Label2 = makeLabel(GroupBox2, QStringLiteral("Port"), {136, 24});
    Edit2 = makeComboBox(GroupBox2, {136, 40, 65, 21},
                         {QStringLiteral("1080"), QStringLiteral("8000"), QStringLiteral("8001"),
                          QStringLiteral("27"), QStringLiteral("34"), QStringLiteral("55"),
                          QStringLiteral("8888")},
                         true);
    Button2 = makeButton(GroupBox2, QStringLiteral("S&chliessen"), {8, 72, 89, 21});
    // Close and Send start disabled because there is no connection yet. Close is enabled by
    // setSessionControls, Send by onConnected.
    Button2->setEnabled(false);
    Button4 = makeButton(GroupBox2, QStringLiteral("C&onnect"), {104, 72, 97, 22});
    setBold(Button4);
    makeDefaultButton(Button4);

    GroupBox1 = makeGroupBox(Panel2, QStringLiteral("Messdatenaufforderung"), {224, 0, 185, 113});
    CheckBoxA1 = makeLeftTextCheckBox(
        GroupBox1, QStringLiteral("Automatisch senden pro Messintervall"), {8, 24, 97, 49}, true);
    ComboBoxA1 = makeComboBox(GroupBox1, {120, 36, 41, 21},
                              {QStringLiteral("A1"), QStringLiteral("D1")}, true);

    GroupBox3 = makeGroupBox(Panel2, QStringLiteral("Senden"), {8, 120, 401, 57});
    Edit3 = new QLineEdit(QStringLiteral("A1"), GroupBox3);
    Edit3->setGeometry(8, 20, 201, 21);
    Button3 = makeButton(GroupBox3, QStringLiteral("&Senden"), {216, 20, 81, 21});
    Button3->setEnabled(false);
    CheckBoxCR = makeCheckBox(GroupBox3, QStringLiteral("C&R"), {312, 16, 41, 25}, false);
    CheckBoxLF = makeCheckBox(GroupBox3, QStringLiteral("&LF"), {352, 16, 41, 25}, true);

    CheckBoxlog = makeCheckBox(Panel2, QStringLiteral("A&usgabe"), {8, 200, 65, 18}, true);
    CheckData = makeCheckBox(Panel2, QStringLiteral("Server &Daten"), {72, 200, 89, 18}, true);
    Checklogger = makeCheckBox(Panel2, QStringLiteral("Lo&g-Datei"), {280, 200, 65, 18}, false);
    ButtonErase = makeButton(Panel2, QStringLiteral("Lösch&en"), {352, 200, 51, 17});
    // Lies under the "Verbindung" group and is never seen.
    Label3 = makeLabel(Panel2, QStringLiteral("Daten mit:"), {8, 80});
    Label3->hide();

    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Each refresh replaces the text through a cursor, and with undo on, each of those edits would
    // be kept in the document's history.
    Memo1->setUndoRedoEnabled(false);
    QPalette pal = Memo1->palette();
    pal.setColor(QPalette::Base, toQColor(clCream));
    pal.setColor(QPalette::Text, Qt::black);
    Memo1->setPalette(pal);
    Memo1->setFont(makeFont({QStringLiteral("Consolas"), QStringLiteral("Liberation Mono"),
                             QStringLiteral("DejaVu Sans Mono")},
                            16));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel2);
    // The stretch of 1 gives the console all the height left over by the fixed panel.
    layout->addWidget(Memo1, 1);

    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(ViewRefreshMs);
    connect(m_refresh, &QTimer::timeout, this, &ConnectionPage::refreshView);

    m_lines = {QStringLiteral("Testing Quarlin for tcp/ip WiFi"), QString(), QString()};
    refreshView();
}

namespace {
// Frames end in CR LF. Left in, these would break one entry of m_lines into several lines on
// screen.
QString shown(const QString& line) {
    QString s = line;
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    return s;
}
} // namespace

// Trims before it appends, so the list can hold one line more than ConsoleKeep. With 20 lines
// nothing is removed and the list grows to 21; the next call removes one and is back at 21.
void ConnectionPage::appendConsoleLine(const QString& text) {
    const qsizetype excess = m_lines.size() - ConsoleKeep;
    if (excess > 0)
        m_lines.erase(m_lines.begin(), m_lines.begin() + excess);
    m_lines.append(text);
    // Set even while the page is hidden, as showEvent relies on it to catch up. A timer already
    // running is not started again, or a steady stream of lines would keep putting the refresh
    // off.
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

void ConnectionPage::clearConsole() {
    m_lines.clear();
    // A refresh still pending would have nothing left to draw.
    m_refresh->stop();
    m_viewStale = false;
    Memo1->clear();
}

void ConnectionPage::refreshView() {
    m_viewStale = false;
    QStringList view;
    view.reserve(m_lines.size());
    for (const QString& line : m_lines)
        view.append(shown(line));
    // Replacing the text in place costs a quarter of setPlainText, which rebuilds the whole
    // document and its layout: at 1 ms polling every refresh replaces every line.
    QTextCursor all(Memo1->document());
    // The edit block joins removing the old text and inserting the new, so the document is laid
    // out once for both.
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.insertText(view.join(QLatin1Char('\n')));
    all.endEditBlock();
    // Keeps the newest line in sight after the replacement.
    Memo1->moveCursor(QTextCursor::End);
}

QStringList ConnectionPage::consoleLines() const {
    return m_lines;
}

// Meant to run once per session: a second call would connect the handlers again, and one click
// would then act twice.
void ConnectionPage::attach(DeviceSession* session, ErrorReporter& errors) {
    m_session = session;
    connectGuarded(errors, Button4, &QPushButton::clicked, this, &ConnectionPage::onConnectClicked);
    connectGuarded(errors, Button2, &QPushButton::clicked, this, &ConnectionPage::onCloseClicked);
    connectGuarded(errors, Button3, &QPushButton::clicked, this, &ConnectionPage::onSendClicked);
    connectGuarded(errors, ButtonErase, &QPushButton::clicked, this,
                   &ConnectionPage::onEraseClicked);

    connect(session, &DeviceSession::connecting, this, [this] { setSessionControls(false); });
    connectGuarded(errors, session, &DeviceSession::connected, this, &ConnectionPage::onConnected);
    connectGuarded(errors, session, &DeviceSession::closed, this, &ConnectionPage::onClosed);
    connectGuarded(errors, session, &DeviceSession::peerClosed, this,
                   &ConnectionPage::onPeerClosed);
    connectGuarded(errors, session, &DeviceSession::received, this, &ConnectionPage::onReceived);
    connectGuarded(errors, session, &DeviceSession::logFailed, this, &ConnectionPage::onLogFailed);
    connect(session, &DeviceSession::outputsSent, this,
            [this](const QByteArray& command) { consoleWrite(QString::fromLatin1(command)); });

    // The switches are the session's settings.
    const auto lineEnding = [this] {
        m_session->setLineEnding(CheckBoxCR->isChecked(), CheckBoxLF->isChecked());
    };
    // The toggled signal reports changes only, so the present state is handed over once by hand.
    // The same goes for polling, the poll command and logging below.
    lineEnding();
    connect(CheckBoxCR, &QCheckBox::toggled, this, lineEnding);
    connect(CheckBoxLF, &QCheckBox::toggled, this, lineEnding);
    session->setPolling(CheckBoxA1->isChecked());
    connect(CheckBoxA1, &QCheckBox::toggled, session, &DeviceSession::setPolling);
    session->setPollCommand(ComboBoxA1->currentText().toLatin1());
    connect(ComboBoxA1, &QComboBox::currentTextChanged, session,
            [session](const QString& text) { session->setPollCommand(text.toLatin1()); });
    session->setLogging(Checklogger->isChecked());
    connect(Checklogger, &QCheckBox::toggled, session, &DeviceSession::setLogging);
}

// Send is not enabled here when idle is false, because that state begins while the connection is
// still being made. The connectAllowed signal lets controls outside this page follow.
void ConnectionPage::setSessionControls(bool idle) {
    Edit1->setEnabled(idle);
    Edit2->setEnabled(idle);
    Button4->setEnabled(idle);
    Button2->setEnabled(!idle);
    if (idle)
        Button3->setEnabled(false);
    emit connectAllowed(idle);
}

void ConnectionPage::onConnectClicked() {
    m_session->open(Edit1->currentText(), Edit2->currentText());
}

void ConnectionPage::onCloseClicked() {
    m_session->close();
}

void ConnectionPage::onSendClicked() {
    m_session->send(Edit3->text().toLatin1());
}

void ConnectionPage::onEraseClicked() {
    m_session->eraseLog();
}

void ConnectionPage::consoleWrite(const QString& text) {
    if (CheckBoxlog->isChecked())
        appendConsoleLine(text);
}

void ConnectionPage::onConnected() {
    clearConsole();
    Button3->setEnabled(true);
}

// Clears the console, unlike onPeerClosed, which leaves the last lines there to read.
void ConnectionPage::onClosed() {
    setSessionControls(true);
    clearConsole();
}

void ConnectionPage::onPeerClosed() {
    setSessionControls(true);
}

void ConnectionPage::onReceived(const QByteArray& bytes) {
    // Received data has to pass two switches: CheckData here and CheckBoxlog in consoleWrite. Sent
    // output commands pass only the second.
    if (CheckData->isChecked())
        consoleWrite(QString::fromLatin1(RemoveLineFeeds(bytes)));
}

void ConnectionPage::onLogFailed() {
    // Logging stays off until the user ticks it again.
    Checklogger->setChecked(false);
}
