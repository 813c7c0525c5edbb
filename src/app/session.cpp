// The connection session: connect, close, typed text and the socket client's notifications.
#include "app/connectionpage.h"
#include "app/livepanel.h"
#include "app/mainwindow.h"
#include "controls/meter.h"
#include "link/commands.h"
#include "link/socketclient.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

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

QByteArray TForm1::withLineEnding(const QByteArray& text) const {
    return LineEnding(text, TabSheet1->CheckBoxCR->isChecked(), TabSheet1->CheckBoxLF->isChecked());
}

void TForm1::Button1Click() {
    const QString host = TabSheet1->Edit1->currentText();
    const QString port = TabSheet1->Edit2->currentText();
    SocketClient->setHost(host);
    SocketClient->setPort(port);
    setStatus(QStringLiteral("Trying to connect to ") + host + QStringLiteral(" at port ") + port);
    SocketClient->Open();
    if (SocketClient->state() == TTCPClient::State::Connecting) {
        m_frames.clear();
        setSessionControls(false);
    }
}

void TForm1::closeSteps() {
    SocketClient->Close();
    m_frames.clear();
    setSessionControls(true);
    TabSheet1->clearConsole();
    setStatus(QString());
    ParkMeters();
    Panel1->setProgress(0);
}

void TForm1::Button2Click() {
    closeSteps();
}

void TForm1::Button3Click() {
    SocketClient->SendText(withLineEnding(TabSheet1->Edit3->text().toLatin1()));
}

void TForm1::ClientConnect() {
    m_frames.clear();
    m_badFrameBoxShown = false;
    TabSheet1->clearConsole();
    setStatus(QStringLiteral("Connected to ") + SocketClient->PeerName() + QStringLiteral(" (") +
              SocketClient->PeerAddress() + QLatin1Char(':') + SocketClient->PeerPort() +
              QLatin1Char(')'));
    TabSheet1->Button3->setEnabled(true);
    Panel1->setProgress(50);
    LogWrite("Connect.\r\n");
}

void TForm1::ClientClose() {
    SocketClient->Close();
    m_frames.clear();
    setSessionControls(true);
    const QString text = QStringLiteral("Connection closed by server!");
    setStatus(text);
    Panel1->setProgress(0);
    LogWrite(text.toLatin1() + "\r\n");
}

void TForm1::ClientError(int, const QString& message) {
    m_errors.show(message);
    closeSteps();
    setStatus(message);
    Panel1->setProgress(10);
    LogWrite(message.toLatin1() + "\r\n");
}

void TForm1::ParkMeters() {
    Panel1->Anal1->setValue(512);
    Panel1->Anal2->setValue(512);
}
