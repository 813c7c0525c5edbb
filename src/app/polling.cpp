// The polling timer, the digital outputs, the console and the log.
#include "app/connectionpage.h"
#include "app/livepanel.h"
#include "app/mainwindow.h"
#include "app/recorderpages.h"
#include "link/devicesession.h"
#include "recorders/timebase.h"
#include "recorders/tyrecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTimer>

void TForm1::setTimerInterval(int ms) {
    m_session->setInterval(ms);
}

int TForm1::timerInterval() const {
    return m_session->interval();
}

// After every tick of the polling timer, which has sent the request while polling is on.
void TForm1::Timer1Timer() {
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
    m_session->setOutputs(sum);
}

void TForm1::ConsoleWrite(const QString& text) {
    if (TabSheet1->CheckBoxlog->isChecked())
        TabSheet1->appendConsoleLine(text);
}

void TForm1::ButtonEraseClick() {
    m_session->eraseLog();
}
