// The connection session: connect, close, typed text, and what the device session tells.
#include "app/connectionpage.h"
#include "app/livepanel.h"
#include "app/mainwindow.h"
#include "controls/meter.h"
#include "link/devicesession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

// Joins the device session to the window. Signals from the session run the handlers below; the
// switches on the connection page are written to the session once and then kept in step by
// connections.
void TForm1::wireSession() {
    DeviceSession* session = m_session;
    // What a listener raises while a read is handled ends that read and is shown here.
    session->setGuard([this](const std::function<void()>& work) { m_errors.run(work); });
    handle(session, &DeviceSession::attempting, &TForm1::SessionAttempt);
    connect(session, &DeviceSession::connecting, this, [this] { setSessionControls(false); });
    handle(session, &DeviceSession::connected, &TForm1::ClientConnect);
    handle(session, &DeviceSession::closed, &TForm1::SessionClosed);
    handle(session, &DeviceSession::peerClosed, &TForm1::ClientClose);
    handle(session, &DeviceSession::errorOccurred, &TForm1::ClientError);
    handle(session, &DeviceSession::received, &TForm1::ClientText);
    handle(session, &DeviceSession::logFailed, &TForm1::LogFailed);
    handle(session, &DeviceSession::polled, &TForm1::Timer1Timer);
    connect(session, &DeviceSession::outputsSent, this,
            [this](const QByteArray& command) { ConsoleWrite(QString::fromLatin1(command)); });
    // Runs inside the guard of the read that brought the frame: what a recorder raises ends
    // the read.
    connect(session, &DeviceSession::sampleDecoded, this, &TForm1::processSample);
    connect(session, &DeviceSession::decodeFailed, this, &TForm1::reportBadFrame);

    // The page's switches are the session's settings.
    ConnectionPage* page = TabSheet1;
    const auto lineEnding = [page, session] {
        session->setLineEnding(page->CheckBoxCR->isChecked(), page->CheckBoxLF->isChecked());
    };
    // toggled fires only on a change, so the starting state has to be handed over by this call.
    // The lambda reads both boxes each time and ignores which one was toggled.
    lineEnding();
    connect(page->CheckBoxCR, &QCheckBox::toggled, this, lineEnding);
    connect(page->CheckBoxLF, &QCheckBox::toggled, this, lineEnding);
    session->setPolling(page->CheckBoxA1->isChecked());
    connect(page->CheckBoxA1, &QCheckBox::toggled, session, &DeviceSession::setPolling);
    session->setPollCommand(page->ComboBoxA1->currentText().toLatin1());
    connect(page->ComboBoxA1, &QComboBox::currentTextChanged, this,
            [session](const QString& text) { session->setPollCommand(text.toLatin1()); });
    session->setLogging(page->Checklogger->isChecked());
    connect(page->Checklogger, &QCheckBox::toggled, session, &DeviceSession::setLogging);
}

// With idle true the address fields and connect buttons are usable and the close button is not;
// false reverses that. Button3, which sends the typed text, is only ever switched off here:
// connecting is not yet connected, so ClientConnect switches it on.
void TForm1::setSessionControls(bool idle) {
    ConnectionPage* page = TabSheet1;
    page->Edit1->setEnabled(idle);
    page->Edit2->setEnabled(idle);
    Panel1->Button1->setEnabled(idle);
    page->Button4->setEnabled(idle);
    page->Button2->setEnabled(!idle);
    if (idle)
        page->Button3->setEnabled(false);
}

void TForm1::Button1Click() {
    m_session->open(TabSheet1->Edit1->currentText(), TabSheet1->Edit2->currentText());
}

void TForm1::SessionAttempt(const QString& host, const QString& port) {
    setStatus(QStringLiteral("Trying to connect to ") + host + QStringLiteral(" at port ") + port);
}

// This empties the status line and the progress display, so a message that is to stay must be set
// after it has run.
void TForm1::SessionClosed() {
    setSessionControls(true);
    TabSheet1->clearConsole();
    setStatus(QString());
    ParkMeters();
    Panel1->setProgress(0);
}

void TForm1::Button2Click() {
    m_session->close();
}

void TForm1::Button3Click() {
    m_session->send(TabSheet1->Edit3->text().toLatin1());
}

void TForm1::ClientConnect() {
    // Cleared for every new connection, so the flag never carries over from the previous one.
    m_badFrameBoxShown = false;
    TabSheet1->clearConsole();
    setStatus(QStringLiteral("Connected to ") + m_session->peerName() + QStringLiteral(" (") +
              m_session->peerAddress() + QLatin1Char(':') + m_session->peerPort() +
              QLatin1Char(')'));
    TabSheet1->Button3->setEnabled(true);
    Panel1->setProgress(50);
}

// When the other side closes, the console text and the meters are left as they are, unlike in
// SessionClosed, and the status line says why the link ended.
void TForm1::ClientClose() {
    setSessionControls(true);
    setStatus(QStringLiteral("Connection closed by server!"));
    Panel1->setProgress(0);
}

void TForm1::ClientError(const QString& message) {
    // The box comes first; the close steps follow once it is confirmed.
    m_errors.show(message);
    // The session is closed before status and progress are set. In the other order, a
    // SessionClosed run brought about by close() would wipe the error text and put the progress
    // back to 0.
    m_session->close();
    setStatus(message);
    Panel1->setProgress(10);
}

void TForm1::LogFailed(const QString& message) {
    // Told once: the switch goes off until the user ticks it again.
    TabSheet1->Checklogger->setChecked(false);
    const QString text = ErrorReporter::withFullStop(message);
    // The zero timer shows the box from the event loop, after this handler has returned, so the
    // signal's sender is not held up by it. The text is captured by value because the message
    // reference may be gone by then.
    QTimer::singleShot(0, this, [this, text] { m_errors.show(text); });
}

void TForm1::ParkMeters() {
    // Both meters go to the same resting value, so no last reading stays on show after closing.
    Panel1->Anal1->setValue(512);
    Panel1->Anal2->setValue(512);
}
