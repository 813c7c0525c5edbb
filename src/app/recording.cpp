// The recorder pages' handlers: start and stop, time bases, channels, and the clipboard export.
#include "app/livepanel.h"
#include "app/mainwindow.h"
#include "app/pagecontrol.h"
#include "app/recorderpages.h"
#include "controls/diagram.h"
#include "link/devicesession.h"
#include "recorders/bitrecorder.h"
#include "recorders/exportrows.h"
#include "recorders/tyrecorder.h"
#include "recorders/xyrecorder.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

// Pages and recorders are joined in both directions: the widgets call the handlers below, and each
// recorder's recordingChanged drives its page's showRecording. That is why the start handlers
// never touch a button's look themselves.
void TForm1::wireRecorders() {
    TyPage* tyPage = TabSheet2;
    handle(tyPage->ytstart, &QPushButton::clicked, &TForm1::ytstartClick);
    // Only the user's picks run the change handlers; selecting from code does not.
    handle(tyPage->Timeyt, &QComboBox::activated, &TForm1::TimeytChange);
    handle(tyPage->ytchannel, &QComboBox::activated, &TForm1::ytchannelChange);
    connect(m_ty, &TyRecorder::recordingChanged, tyPage, &TyPage::showRecording);
    // The ramp goes through setOutputBoxes, so the check boxes and the session's outputs change
    // together at each step.
    m_ty->setRampOutput([this](int r) { setOutputBoxes(r); });

    XyPage* xyPage = TabSheet4;
    handle(xyPage->xystart, &QPushButton::clicked, &TForm1::xystartClick);
    handle(xyPage->xytime, &QComboBox::activated, &TForm1::xytimeChange);
    handle(xyPage->ComboBoxXYX, &QComboBox::activated, &TForm1::ComboBoxXYXChange);
    // Both axis boxes share one handler, because setAxes takes the pair.
    handle(xyPage->ComboBoxXYY, &QComboBox::activated, &TForm1::ComboBoxXYXChange);
    connect(m_xy, &XyRecorder::recordingChanged, xyPage, &XyPage::showRecording);
    connect(m_xy, &XyRecorder::gaugeChanged, xyPage, &XyPage::showGauge);

    BitPage* bitPage = TabSheet5;
    handle(bitPage->ddstart, &QPushButton::clicked, &TForm1::ddstartClick);
    handle(bitPage->timedd, &QComboBox::activated, &TForm1::timeddChange);
    connect(m_bit, &BitRecorder::recordingChanged, bitPage, &BitPage::showRecording);

    // One handler serves the three picture entries, since it looks up the chart from the current
    // page; the text entries differ in their row format and have one each.
    handle(tyPage->Kopieren1, &QAction::triggered, &TForm1::Kopieren1Click);
    handle(xyPage->KopierenalsBild1, &QAction::triggered, &TForm1::Kopieren1Click);
    handle(bitPage->KopierenalsBild2, &QAction::triggered, &TForm1::Kopieren1Click);
    handle(tyPage->KopierenalsText1, &QAction::triggered, &TForm1::KopierenalsText1Click);
    handle(xyPage->KopierenalsText2, &QAction::triggered, &TForm1::KopierenalsText2Click);
    handle(bitPage->MenuItem1, &QAction::triggered, &TForm1::MenuItem1Click);
    handle(tyPage->SpeedButton1, &QToolButton::clicked, &TForm1::SpeedButton1Click);
    handle(xyPage->SpeedButton2, &QToolButton::clicked, &TForm1::SpeedButton2Click);
    handle(bitPage->SpeedButton3, &QToolButton::clicked, &TForm1::SpeedButton3Click);
}

void TForm1::setOutputBoxes(int value) {
    // One ramp step is one output command with the new value: box by box, each carry would
    // send the values in between (127 to 128 passes through 0).
    for (int n = 0; n < 8; ++n) {
        // The blocker lasts for one pass of the loop: the box changes its tick without emitting
        // toggled, and the session is told once, after the loop.
        const QSignalBlocker quiet(Panel1->OutputBoxes[n]);
        // Bit n belongs to box n: a value of 5 ticks boxes 0 and 2 and clears the others.
        Panel1->OutputBoxes[n]->setChecked((value >> n) & 1);
    }
    // The comparison is with the session, not with the boxes, which already show the value here.
    // An unchanged value is not sent again.
    if (value == m_session->outputs())
        return;
    m_session->setOutputs(value);
}

void TForm1::TimeytChange() {
    // The recorder turns the chosen index into a slider position. The slider's signals are not
    // blocked, so a changed position also reaches whatever listens to it.
    Panel1->TrackBar1->setValue(m_ty->applyTimeBase(TabSheet2->Timeyt->currentIndex()));
}

void TForm1::ytstartClick() {
    // The recorder's own state decides between start and stop, not the button's caption. The time
    // base is read at the moment of the click.
    if (m_ty->recording())
        m_ty->stop();
    else
        m_ty->start(TabSheet2->Timeyt->currentIndex());
}

void TForm1::ytchannelChange() {
    m_ty->setChannelSet(TabSheet2->ytchannel->currentIndex());
}

void TForm1::xystartClick() {
    if (m_xy->recording())
        m_xy->stop();
    else
        m_xy->start();
}

void TForm1::xytimeChange() {
    // Here the index becomes an interval for the window's timer; the slider that the other two
    // time base handlers move is left alone.
    setTimerInterval(XySpeedInterval(TabSheet4->xytime->currentIndex()));
}

void TForm1::ComboBoxXYXChange() {
    // Both indices are read afresh, X first, whichever of the two boxes was changed.
    m_xy->setAxes(TabSheet4->ComboBoxXYX->currentIndex(), TabSheet4->ComboBoxXYY->currentIndex());
}

void TForm1::timeddChange() {
    Panel1->TrackBar1->setValue(m_bit->applyTimeBase(TabSheet5->timedd->currentIndex()));
}

void TForm1::ddstartClick() {
    // Unlike the other recorders' start(), this one returns an interval, which is handed to the
    // timer. Stopping leaves the timer interval as it is in this handler.
    if (m_bit->recording())
        m_bit->stop();
    else
        setTimerInterval(m_bit->start(TabSheet5->timedd->currentIndex()));
}

void TForm1::copyText(const QString& rows) {
    // No rows: the clipboard keeps what it holds.
    if (!rows.isEmpty())
        QGuiApplication::clipboard()->setText(rows);
}

void TForm1::KopierenalsText1Click() {
    // QLocale() is the application's default locale. The channel index is the one selected when
    // copying.
    copyText(TyRows(m_ty->records(), TabSheet2->ytchannel->currentIndex(), QLocale()));
}

void TForm1::KopierenalsText2Click() {
    copyText(XyRows(m_xy->records(), QLocale()));
}

void TForm1::MenuItem1Click() {
    copyText(BitRows(m_bit->records(), QLocale()));
}

// On a page that is not a RecorderPage the cast gives null, and the window is copied without the
// extra paint.
void TForm1::Kopieren1Click() {
    // A fresh picture of the whole window: the visible chart runs its paint cycle first, so its
    // recorder redraws the stored data into it.
    if (auto* page = qobject_cast<RecorderPage*>(PageControl1->currentWidget()))
        page->chart()->Paint();
    const QImage picture = grab().toImage();
    QGuiApplication::clipboard()->setImage(picture);
}

void TForm1::popUpAtClientArea(QMenu* menu) {
    // popup() wants screen coordinates, so the window's own origin is mapped first: the menu opens
    // at the window's top left corner, not at the button. The call returns at once, without
    // waiting for a choice.
    menu->popup(mapToGlobal(QPoint(0, 0)));
}

void TForm1::SpeedButton1Click() {
    popUpAtClientArea(TabSheet2->ytmenu);
}

void TForm1::SpeedButton2Click() {
    popUpAtClientArea(TabSheet4->xymenu);
}

void TForm1::SpeedButton3Click() {
    popUpAtClientArea(TabSheet5->ddmenu);
}
