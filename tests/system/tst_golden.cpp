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
#include "ui/mainwindow.h"
#include "widgets/chartwidget.h"
#include "widgets/wrappingtabwidget.h"
#include "windowdriver.h"
#include "workbench/consolelog.h"
#include "workbench/workbench.h"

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

using Page = WindowDriver::Page;
const Page Pages[] = {Page::Title, Page::Connection, Page::Time, Page::Xy, Page::Bit};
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
    const WindowDriver driver(&form);
    form.restoreSettings();
    // The host's name and address stand in the console at start; they differ between machines.
    form.workbench().console().clear();
    // The replay hands its bytes on in batches of a time span, so the echo of the received text
    // would cut its lines where the machine's speed does; the program's own lines stay.
    driver.serverDataCheck()->setChecked(false);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    WindowDriver::choose(driver.channelBox(), 6);            // ABCD
    WindowDriver::choose(driver.timeBaseBox(Page::Time), 2); // 5 s
    driver.continuousCheck(Page::Time)->setChecked(true);
    driver.yChannelBox()->setCurrentIndex(3);               // D, which the device reports as B
    WindowDriver::choose(driver.timeBaseBox(Page::Bit), 1); // 2 s
    driver.continuousCheck(Page::Bit)->setChecked(true);
    driver.clickStart(Page::Time);
    driver.clickStart(Page::Xy);
    driver.clickStart(Page::Bit);

    driver.paceCheck()->setChecked(false);
    driver.fileDialogs().open = [recording](QWidget*, const QString&, const QString&) {
        return recording;
    };
    QSignalSpy finished(&form.workbench().replayer(), &Replayer::finished);
    driver.replayButton()->click();
    // The console brings its view up to date on a timer while shown, at once when shown again:
    // hidden, it shows the last lines whatever the timer did.
    driver.showPage(Page::Title);
    QVERIFY(finished.wait(testwaits::BoundMs) || !finished.isEmpty());
    QCOMPARE(finished.at(0).at(0).value<Replayer::Summary>().frames, quint64(2400));
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'\n')));

    const QString writeTo = qEnvironmentVariable("WAVELO_GOLDEN_WRITE");
    const QDir golden(QStringLiteral(WAVELO_GOLDEN_DIR));
    for (int page = 0; page < 5; ++page) {
        driver.showPage(Pages[page]);
        // As "Kopieren als Bild" does: the chart paints itself whole from its records, so the
        // picture does not depend on when the last repaint came during the replay.
        if (page >= 2)
            driver.chart(Pages[page])->paint();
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

    for (int k = 0; k < 3; ++k) {
        const QString name = QStringLiteral("chart-%1.csv").arg(ChartNames[k]);
        const QString path = writeTo.isEmpty() ? home.filePath(name) : QDir(writeTo).filePath(name);
        driver.fileDialogs().save = [path](QWidget*, const QString&, const QString&,
                                           const QString&) {
            return path;
        };
        driver.saveCsvAction(Pages[k + 2])->trigger();
        if (writeTo.isEmpty())
            QVERIFY2(readAll(path) == readAll(golden.filePath(name)), qPrintable(name));
    }
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'\n')));
    form.saveSettings();
}

WAVELO_TEST_MAIN(GoldenTest)
#include "tst_golden.moc"
