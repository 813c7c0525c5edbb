// The polling timer, the digital outputs, the console and the log.
#include "app/connectionpage.h"
#include "app/livepanel.h"
#include "app/mainwindow.h"
#include "app/recorderpages.h"
#include "link/commands.h"
#include "link/polltimer.h"
#include "link/socketclient.h"
#include "recorders/timebase.h"
#include "recorders/tyrecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <stdexcept>

void TForm1::setTimerInterval(int ms) {
    Timer1->setInterval(ms);
    if (ms <= 0)
        Timer1->stop();
    else if (!Timer1->isActive())
        Timer1->start();
}

int TForm1::timerInterval() const {
    return Timer1->interval();
}

void TForm1::Timer1Timer() {
    if (SocketClient && SocketClient->state() == TTCPClient::State::Connected &&
        TabSheet1->CheckBoxA1->isChecked()) {
        SocketClient->SendText(withLineEnding(TabSheet1->ComboBoxA1->currentText().toLatin1()));
    }
    Panel1->Label4->setText(QStringLiteral("%1-%2-%3")
                                .arg(timerInterval())
                                .arg(TimeBaseAt(TabSheet2->Timeyt->currentIndex()).Points)
                                .arg(m_ty->ytcount()));
}

void TForm1::TrackBar1Change() {
    setTimerInterval(Panel1->TrackBar1->value());
    Panel1->Label4->setText(QString::number(timerInterval()));
}

void TForm1::CheckBox7Click() {
    int sum = 0;
    for (const QCheckBox* box : Panel1->OutputBoxes) {
        if (box->isChecked())
            sum += TagOf(box);
    }
    digitalout = sum;
    SendDigitalOut();
}

void TForm1::SendDigitalOut() {
    const QByteArray text = withLineEnding(OutputCommand(digitalout));
    ConsoleWrite(QString::fromLatin1(text));
    if (SocketClient)
        SocketClient->SendText(text);
}

void TForm1::ConsoleWrite(const QString& text) {
    if (TabSheet1->CheckBoxlog->isChecked())
        TabSheet1->appendConsoleLine(text);
}

void TForm1::LogWrite(const QByteArray& text) {
    if (!TabSheet1->Checklogger->isChecked())
        return;
    try {
        m_log.Write(text);
    } catch (const std::runtime_error& e) {
        // Told once: logging goes off until the user ticks it again, and the handler goes on,
        // so a log that cannot be written neither costs frames nor brings a box per frame.
        TabSheet1->Checklogger->setChecked(false);
        const QString message = ErrorReporter::withFullStop(QString::fromUtf8(e.what()));
        QTimer::singleShot(0, this, [this, message] { m_errors.show(message); });
    }
}

void TForm1::ButtonEraseClick() {
    m_log.Erase();
}
