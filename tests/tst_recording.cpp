/*
 * Runs a recording through the whole form: device frames go in as received text, and the test
 * looks for the two traces in the chart's picture. The recording must be started before the first
 * frame, and the window exposed so that the chart gets its paint events.
 */
#include "app/livepanel.h"
#include "app/recorderpages.h"
#include "controls/diagram.h"
#include "formfixture.h"
#include "recorders/bitrecorder.h"
#include "recorders/tyrecorder.h"
#include "recorders/xyrecorder.h"
#include "testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QtTest>

namespace {
// Fields are zero-padded: frame(1000, 0, 255, 0) gives ][0000000001000;0000;0255;0000 and CR LF. A
// longer number is not cut.
QByteArray frame(qint64 ms, int a, int b, int inputs) {
    return QByteArray("][") + QByteArray::number(ms).rightJustified(13, '0') + ';' +
           QByteArray::number(a).rightJustified(4, '0') + ';' +
           QByteArray::number(b).rightJustified(4, '0') + ';' +
           QByteArray::number(inputs).rightJustified(4, '0') + "\r\n";
}

int countColour(const QImage& image, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}
} // namespace

class RecordingTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the tests, so default-constructed locales are German on any
    // machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void tyRecordsAndDraws();
};

void RecordingTest::tyRecordsAndDraws() {
    FormFixture f;
    f->show();
    f->PageControl1->setCurrentWidget(f->TabSheet2);
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    f->TabSheet2->ytstart->click();
    QCOMPARE(f->TabSheet2->ytstart->text(), QStringLiteral("Stop"));
    QVERIFY(!f->TabSheet2->Timeyt->isEnabled());
    // A climbs from 0 to 190 while B falls from 255 to 65, both within 0..255.
    for (int i = 0; i < 20; ++i)
        f->takeReceivedText(frame(1000 + i * 100, i * 10, 255 - i * 10, 0));
    QCOMPARE(f->ty()->ytcount(), 20);
    QTest::qWait(50);
    const QImage image = f->TabSheet2->ytdiagram->image();
    QVERIFY(countColour(image, QColor(255, 255, 0)) > 100); // pen A, yellow
    QVERIFY(countColour(image, QColor(0, 255, 0)) > 100);   // pen B, lime
}

WAVELO_TEST_MAIN(RecordingTest)
#include "tst_recording.moc"
