// The window "Aufzeichnung ansehen": a single-record spike in a day shows at the whole-span
// zoom, zoomed in the records stand apart as points, an index is built in the window (or
// rebuilt with the reason shown) and a cancelled build leaves none, and Ctrl+O and --view open
// a recording.
#include "device/frame.h"
#include "formfixture.h"
#include "recording/recordingformat.h"
#include "recording/recordingindex.h"
#include "settings/commandline.h"
#include "testmain.h"
#include "ui/mainwindow.h"
#include "ui/recordingbrowser.h"
#include "ui/recordingplot.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace wavelo;
using namespace wavelo::ui;

namespace {

constexpr qint64 Start = 1767225600000; // 2026-01-01 00:00 UTC
// A day at one record a second, 0 V but for one record at 5 V.
constexpr int Rows = 86400;
constexpr int SpikeRow = 51234;
constexpr QRgb Red = 0xFFFF0000;

void writeDay(const QString& path) {
    QByteArray bytes(recording::recordingBom.data(), recording::recordingBom.size());
    bytes += recording::recordingHeader() + "\r\n";
    recording::RecordingRowWriter rows(",");
    for (int i = 0; i < Rows; ++i)
        rows.append(bytes, device::DeviceSample{Start + qint64(i) * 1000, i == SpikeRow ? 255 : 0,
                                                0, 0, 0, 0});
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The columns of the plot whose pixel at `y` is red.
QList<int> redColumns(const QImage& image, const QRect& plot, int y) {
    QList<int> columns;
    for (int x = plot.left(); x <= plot.right(); ++x)
        if (image.pixel(x, y) == Red)
            columns.append(x);
    return columns;
}

} // namespace

class RecordingBrowserTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void spikeShowsAtTheWholeSpan();
    void zoomedInRecordsAreSingleSteps();
    void damagedIndexIsRebuiltWithItsReason();
    void cancelledBuildLeavesNoIndex();
    void typedTimes_data();
    void typedTimes();
    void ctrlOAndViewOptionOpenARecording();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

void RecordingBrowserTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("tag.csv"));
    writeDay(m_path);
}

void RecordingBrowserTest::spikeShowsAtTheWholeSpan() {
    RecordingBrowser browser;
    browser.resize(1000, 600);
    browser.show();
    browser.open(m_path);
    QTRY_VERIFY_WITH_TIMEOUT(browser.view().ready(), 30000);
    QVERIFY2(!browser.building(), qPrintable(browser.statusText()));
    RecordingPlot* plot = browser.plot();
    QCOMPARE(browser.view().fromMs(), Start);
    QCOMPARE(browser.view().toMs(), Start + qint64(Rows - 1) * 1000 + 1);
    const QImage image = plot->image();
    const QRect area = plot->plotRect();
    // The spike: red at 5 V in its own column only; 0 V red all the way across.
    const QList<int> top = redColumns(image, area, plot->yOfVolts(5.0));
    QCOMPARE(top.size(), 1);
    const int spikeColumn =
        area.left() + int(browser.view().columnOf(Start + qint64(SpikeRow) * 1000));
    QCOMPARE(top.first(), spikeColumn);
    QCOMPARE(redColumns(image, area, plot->yOfVolts(0.0)).size(), area.width());
    QCOMPARE(redColumns(image, area, plot->yOfVolts(2.5)), top);
}

void RecordingBrowserTest::zoomedInRecordsAreSingleSteps() {
    RecordingBrowser browser;
    browser.resize(1000, 600);
    browser.show();
    browser.open(m_path);
    QTRY_VERIFY_WITH_TIMEOUT(browser.view().ready(), 30000);
    // Zoomed in by keys to under 40 s, then to the spike's time as typed.
    while (browser.view().spanMs() > 40000)
        QTest::keyClick(browser.plot(), Qt::Key_Plus);
    QVERIFY(browser.jumpTo(
        QString::fromLatin1(recording::isoUtcText(Start + qint64(SpikeRow) * 1000))));
    QVERIFY(browser.view().showsRecords());
    RecordingPlot* plot = browser.plot();
    const QImage image = plot->image();
    const QRect area = plot->plotRect();
    const int spikeX = area.left() + int(browser.view().columnOf(Start + qint64(SpikeRow) * 1000));
    // The spike held at 5 V from its record to the next.
    const QList<int> top = redColumns(image, area, plot->yOfVolts(5.0));
    QVERIFY(!top.isEmpty());
    QCOMPARE(top.first(), spikeX - 1); // its point
    const int nextX =
        area.left() + int(browser.view().columnOf(Start + qint64(SpikeRow + 1) * 1000));
    QCOMPARE(top.last(), nextX);
    // Up at its record and down at the next, nothing between.
    QCOMPARE(redColumns(image, area, plot->yOfVolts(2.5)), (QList<int>{spikeX, nextX}));
    // Panning by keys moves by a tenth of the span.
    const qint64 from = browser.view().fromMs();
    QTest::keyClick(browser.plot(), Qt::Key_Right);
    QCOMPARE(browser.view().fromMs(), from + std::llround(browser.view().spanMs() * 0.1));
    QTest::keyClick(browser.plot(), Qt::Key_Home);
    QCOMPARE(browser.view().fromMs(), Start);
}

void RecordingBrowserTest::damagedIndexIsRebuiltWithItsReason() {
    const QString path = m_dir.filePath(QStringLiteral("beschaedigt.csv"));
    QVERIFY(QFile::copy(m_path, path));
    {
        RecordingBrowser first;
        first.open(path);
        QTRY_VERIFY_WITH_TIMEOUT(first.view().ready(), 30000);
    }
    QFile index(recording::indexPathBeside(path));
    QVERIFY(index.open(QIODevice::ReadWrite));
    QVERIFY(index.seek(index.size() - 50));
    QCOMPARE(index.write("\x55\x55", 2), 2);
    index.close();
    RecordingBrowser browser;
    browser.show();
    browser.open(path);
    QVERIFY(browser.building());
    QVERIFY2(browser.statusText().contains(QStringLiteral("ist beschädigt")),
             qPrintable(browser.statusText()));
    QTRY_VERIFY_WITH_TIMEOUT(browser.view().ready(), 30000);
    QVERIFY(browser.statusText().contains(QStringLiteral("ist beschädigt")));
    QVERIFY(browser.statusText().contains(QStringLiteral("86400 Datensätze")));
    RecordingBrowser again;
    again.open(path);
    QVERIFY(again.view().ready());
    QVERIFY(!again.statusText().contains(QStringLiteral("beschädigt")));
}

void RecordingBrowserTest::cancelledBuildLeavesNoIndex() {
    const QString path = m_dir.filePath(QStringLiteral("abbruch.csv"));
    QVERIFY(QFile::copy(m_path, path));
    RecordingBrowser browser;
    browser.show();
    browser.open(path);
    QVERIFY(browser.building());
    QPushButton* cancel = nullptr;
    for (QPushButton* button : browser.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Abbrechen"))
            cancel = button;
    QVERIFY(cancel && cancel->isVisible());
    cancel->click();
    QVERIFY(!browser.building());
    QVERIFY(!cancel->isVisible());
    QCoreApplication::processEvents(); // a slice still queued would run now
    QVERIFY(!browser.view().ready());
    QVERIFY(!QFile::exists(recording::indexPathBeside(path)));
    QVERIFY(!QFile::exists(recording::indexPathInCache(path)));
    QVERIFY(browser.statusText().contains(QStringLiteral("abgebrochen")));
}

void RecordingBrowserTest::typedTimes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("ms");
    const qint64 noon = Start + 12 * 3600000LL;
    QTest::newRow("date and time") << "2026-01-01 12:00:00.250" << noon + 250;
    QTest::newRow("ISO with Z") << "2026-01-01T12:00:00.250Z" << noon + 250;
    QTest::newRow("German date") << "01.01.2026 12:00" << noon;
    QTest::newRow("time of the day shown") << " 12:00:01 " << noon + 1000;
    QTest::newRow("no time") << "mittags" << qint64(-1);
    QTest::newRow("no such hour") << "2026-01-01 25:00:00" << qint64(-1);
}

void RecordingBrowserTest::typedTimes() {
    QFETCH(QString, text);
    QFETCH(qint64, ms);
    const auto at = RecordingBrowser::parseUtcTime(text, Start + 3600000);
    QCOMPARE(at.value_or(-1), ms);
}

void RecordingBrowserTest::ctrlOAndViewOptionOpenARecording() {
    const settings::CommandLine line =
        settings::parseCommandLine({QStringLiteral("wavelo"), QStringLiteral("--view"), m_path});
    QCOMPARE(int(line.action), int(settings::CommandLine::Action::Run));
    QCOMPARE(line.viewFile, m_path);
    const settings::CommandLine missing = settings::parseCommandLine(
        {QStringLiteral("wavelo"), QStringLiteral("--view"), m_dir.filePath("fehlt.csv")});
    QCOMPARE(int(missing.action), int(settings::CommandLine::Action::Error));
    QVERIFY(missing.error.contains(QStringLiteral("gibt es nicht")));

    FormFixture f;
    f->show();
    RecordingBrowser* viewed = f->viewRecording(line.viewFile);
    QTRY_VERIFY_WITH_TIMEOUT(viewed->view().ready(), 30000);
    QCOMPARE(viewed->view().path(), m_path);
    QVERIFY(viewed->isVisible());

    // Ctrl+O from a recorder's page asks for the file and opens it.
    QString asked;
    f.fileDialogs().open = [&](QWidget*, const QString& caption, const QString&) {
        asked = caption;
        return m_path;
    };
    f.showPage(WindowDriver::Page::Bit);
    f->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.form()));
    QTest::keyClick(&f.form(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(asked, QStringLiteral("Aufzeichnung ansehen"));
    QTRY_COMPARE(f->findChildren<RecordingBrowser*>().size(), 2);
    QVERIFY(f.boxes.isEmpty());
}

WAVELO_TEST_MAIN(RecordingBrowserTest)
#include "tst_recordingbrowser.moc"
