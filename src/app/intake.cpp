// What the device session takes in: the raw echo, and each decoded frame shown and recorded.
#include "app/connectionpage.h"
#include "app/livepanel.h"
#include "app/mainwindow.h"
#include "app/recorderpages.h"
#include "controls/led.h"
#include "controls/meter.h"
#include "link/devicesession.h"
#include "link/frame.h"
#include "recorders/bitrecorder.h"
#include "recorders/exportrows.h"
#include "recorders/tyrecorder.h"
#include "recorders/xyrecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QTimer>

namespace {
// The count an XY axis chooser picks: "A-Eingang" to "D-Eingang".
qint32 countOf(const DeviceSample& s, int channel) {
    switch (channel) {
    case 1:
        return s.CountB;
    case 2:
        return s.CountC;
    case 3:
        return s.CountD;
    default:
        return s.CountA;
    }
}
} // namespace

void TForm1::takeReceivedText(const QByteArray& text) {
    m_session->receive(text);
}

void TForm1::ClientText(const QByteArray& text) {
    if (TabSheet1->CheckData->isChecked())
        ConsoleWrite(QString::fromLatin1(RemoveLineFeeds(text)));
}

void TForm1::processSample(const DeviceSample& sample, const QByteArray& frame) {
    Panel1->setProgress(300);
    const QLocale locale;
    Panel1->Label5->setText(m_timeTexts.text(frame, sample, locale));

    if (m_ty->recording())
        m_ty->TyAddSample(sample, TabSheet2->ytdauer->isChecked());

    const qint32 x = countOf(sample, TabSheet4->ComboBoxXYX->currentIndex());
    const qint32 y = countOf(sample, TabSheet4->ComboBoxXYY->currentIndex());
    TabSheet4->LabelX->setText(FixedTwo(x / CountsPerVolt, locale));
    TabSheet4->LabelY->setText(FixedTwo(y / CountsPerVolt, locale));
    m_xy->XyAddSample(x, y);

    if (m_bit->recording())
        m_bit->BitAddSample(sample, TabSheet5->bitdauer->isChecked());

    showSample(sample);
}

void TForm1::reportBadFrame(const QString& message) {
    Panel1->setProgress(300);
    const QString text = ErrorReporter::withFullStop(message);
    ConsoleWrite(text);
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
    setStatus(QStringLiteral("Fehlerhafte Frames seit der Meldung: %1").arg(m_badFramesSinceBox));
}

void TForm1::showSample(const DeviceSample& sample) {
    Panel1->Anal1->setValue(sample.CountA);
    Panel1->Anal2->setValue(sample.CountB);
    Panel1->Label8->setText(QString::asprintf("%.3d", sample.Inputs));
    for (TAMAdvLed* led : Panel1->Leds)
        led->setActive((led->Tag() & sample.Inputs) != 0);
}
