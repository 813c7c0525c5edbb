// Every received text enters here: logged and echoed raw, then searched for frames, each of
// which is decoded and shown.
#include "app/connectionpage.h"
#include "app/livepanel.h"
#include "app/mainwindow.h"
#include "controls/led.h"
#include "controls/meter.h"
#include "link/frame.h"
#include "link/socketclient.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QTimer>

void TForm1::ClientData() {
    QByteArray text = SocketClient->ReadText();
    LogWrite(text);
    text = RemoveLineFeeds(std::move(text));
    if (TabSheet1->CheckData->isChecked())
        ConsoleWrite(QString::fromLatin1(text));
    text = RemoveCarriageReturns(std::move(text));
    const QList<QByteArray> frames = m_frames.feed(text);
    for (const QByteArray& frame : frames)
        processFrame(frame);
}

void TForm1::processFrame(const QByteArray& frame) {
    ++m_framesProcessed;
    // The first frame since a connect, close or error brings the device's outputs in line.
    if (Panel1->ProgressBar1->value() < Panel1->ProgressBar1->maximum())
        SendDigitalOut();
    Panel1->setProgress(300);

    DeviceSample sample;
    try {
        sample = DecodeFrame(frame);
    } catch (const FrameFieldError& e) {
        // The box opens once this handler is done, so the frames of this read after the bad
        // one are still handled in order, and a burst of bad frames opens only one box.
        const QString text = ErrorReporter::withFullStop(QString::fromUtf8(e.what()));
        QTimer::singleShot(0, this, [this, text] { m_errors.show(text); });
        return;
    }
    Panel1->Label5->setText(FrameTimeText(frame, sample, QLocale()));
    showSample(sample);
}

void TForm1::showSample(const DeviceSample& sample) {
    Panel1->Anal1->setValue(sample.CountA);
    Panel1->Anal2->setValue(sample.CountB);
    Panel1->Label8->setText(QString::asprintf("%.3d", sample.Inputs));
    for (TAMAdvLed* led : Panel1->Leds)
        led->setActive((led->Tag() & sample.Inputs) != 0);
}
