// The whole window after one scripted replay, against pictures and chart files kept in
// tests/system/golden: every page pixel for pixel, every recorder's CSV byte for byte. A change
// inside the program that the user should not see must leave them as they are.
//
// WAVELO_GOLDEN_WRITE=DIR writes what this build shows into DIR instead of comparing: for a
// change the user is meant to see, look at the new pictures before they replace the old ones.
#include "device/frame.h"
#include "recording/recordingformat.h"
#include "recording/replayer.h"
#include "testmain.h"
#include "ui/connectionpage.h"
#include "ui/mainwindow.h"
#include "ui/recorderpages.h"
#include "ui/recordingpanel.h"
#include "widgets/chartwidget.h"
#include "widgets/wrappingtabwidget.h"

#include <cmath>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace wavelo::device;
using namespace wavelo::recording;
using namespace wavelo::ui;

namespace {

const char* const PageNames[] = {"title", "connection", "ty", "xy", "bit"};
const char* const ChartNames[] = {"ty", "xy", "bit"};

// Twelve seconds at 5 ms with every channel and input moving, and the device's clock going
// back by three seconds after eight (a reset), which ends the sweeps that run then.
QByteArray scriptedRecording() {
    QByteArray out = "\xEF\xBB\xBF" + recordingHeader() + "\r\n";
    RecordingRowWriter rows(",");
    qint64 stamp = 1'700'000'000'000;
    for (int k = 0; k < 2400; ++k) {
        const double t = k * 0.005;
        const int triangle = int(std::abs(std::fmod(t, 2.0) - 1.0) * 255.0);
        const int sine = int(std::lround(127.5 + 127.5 * std::sin(t * 2.1)));
        const int ramp = k % 256;
        const int square = (k / 150) % 2 == 0 ? 25 : 225;
        const int inputs = (k / 20) % 256 ^ ((k / 7) & 0x81);
        rows.append(out, DeviceSample{stamp, triangle, sine, ramp, square, inputs});
        stamp += k == 1600 ? -3000 : 5;
    }
    return out;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class GoldenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        qRegisterMetaType<Replayer::Summary>();
    }
    void replayedWindowLooksAsBefore();
};

void GoldenTest::replayedWindowLooksAsBefore() {
    // A fixed folder: the title page shows the paths of the settings and log files.
    QDir home(QStringLiteral("/tmp/wavelo-golden"));
    QVERIFY(home.removeRecursively() || !home.exists());
    QVERIFY(QDir().mkpath(home.path()));
    const QString recording = home.filePath(QStringLiteral("scripted.csv"));
    {
        QFile file(recording);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(scriptedRecording());
    }

    QStringList boxes;
    MainWindow form(home.filePath(QStringLiteral("wavelo")));
    form.errors().setPresenter([&boxes](const QString& text) { boxes.append(text); });
    form.restoreSettings();
    // The host's name and address stand in the console at start; they differ between machines.
    form.connectionPage->clearConsole();
    // The replay hands its bytes on in batches of a time span, so the echo of the received text
    // would cut its lines where the machine's speed does; the program's own lines stay.
    form.connectionPage->serverDataCheck->setChecked(false);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    TyPage* ty = form.tyPage;
    ty->channelBox->setCurrentIndex(6); // ABCD
    ty->onChannelsChosen();
    ty->timeBaseBox->setCurrentIndex(2); // 5 s
    ty->onTimeBaseChosen();
    ty->continuousCheck->setChecked(true);
    XyPage* xy = form.xyPage;
    xy->yChannelBox->setCurrentIndex(3); // D, which the device reports as B
    BitPage* bit = form.bitPage;
    bit->timeBaseBox->setCurrentIndex(1); // 2 s
    bit->onTimeBaseChosen();
    bit->continuousCheck->setChecked(true);
    ty->startButton->click();
    xy->startButton->click();
    bit->startButton->click();

    RecordingPanel* panel = form.connectionPage->recordingPanel;
    panel->paceCheck->setChecked(false);
    form.fileDialogs().open = [recording](QWidget*, const QString&, const QString&) {
        return recording;
    };
    QSignalSpy finished(panel->replayer(), &Replayer::finished);
    panel->replayButton->click();
    // The console brings its view up to date on a timer while shown, at once when shown again:
    // hidden, it shows the last lines whatever the timer did.
    form.pageControl->setCurrentIndex(0);
    QVERIFY(finished.wait(testwaits::BoundMs) || !finished.isEmpty());
    QCOMPARE(finished.at(0).at(0).value<Replayer::Summary>().frames, quint64(2400));
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'\n')));

    const QString writeTo = qEnvironmentVariable("WAVELO_GOLDEN_WRITE");
    const QDir golden(QStringLiteral(WAVELO_GOLDEN_DIR));
    for (int page = 0; page < 5; ++page) {
        form.pageControl->setCurrentIndex(page);
        // As "Kopieren als Bild" does: the chart paints itself whole from its records, so the
        // picture does not depend on when the last repaint came during the replay.
        if (auto* recorderPage = qobject_cast<RecorderPage*>(form.pageControl->currentWidget()))
            recorderPage->chart()->paint();
        QCoreApplication::processEvents();
        const QImage shown = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QString name = QStringLiteral("page-%1.png").arg(PageNames[page]);
        if (!writeTo.isEmpty()) {
            QVERIFY(shown.save(QDir(writeTo).filePath(name)));
            continue;
        }
        const QImage expected = QImage(golden.filePath(name)).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), expected.size());
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                differing += shown.pixel(x, y) != expected.pixel(x, y);
        if (differing > 0)
            shown.save(home.filePath(name));
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1: %2 pixels differ, see %3")
                                                .arg(name)
                                                .arg(differing)
                                                .arg(home.filePath(name))));
    }

    RecorderPage* const charts[] = {ty, xy, bit};
    for (int k = 0; k < 3; ++k) {
        const QString name = QStringLiteral("chart-%1.csv").arg(ChartNames[k]);
        const QString path = writeTo.isEmpty() ? home.filePath(name) : QDir(writeTo).filePath(name);
        charts[k]->saveCsv(path);
        if (writeTo.isEmpty())
            QVERIFY2(readAll(path) == readAll(golden.filePath(name)), qPrintable(name));
    }
    form.saveSettings();
}

WAVELO_TEST_MAIN(GoldenTest)
#include "tst_golden.moc"
