// The window "Aufzeichnung ansehen" over a recorder's folder: Ctrl+Shift+O opens it as one
// timeline with the breaks between its files marked, and a file still being written is
// followed as it grows, the span on screen staying at its end.
#include "device/frame.h"
#include "formfixture.h"
#include "recording/recordingformat.h"
#include "testmain.h"
#include "ui/mainwindow.h"
#include "ui/recordingbrowser.h"
#include "ui/recordingplot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace wavelo;
using namespace wavelo::ui;

namespace {

constexpr qint64 Start = 1767225600000; // 2026-01-01 00:00 UTC
constexpr QRgb Gray = 0xFF808080;

QByteArray rows(qint64 from, int count, int a) {
    QByteArray out;
    recording::RecordingRowWriter writer(",");
    for (int i = 0; i < count; ++i)
        writer.append(out, device::DeviceSample{from + qint64(i) * 1000, a, 0, 0, 0, 0});
    return out;
}

QByteArray header() {
    return QByteArray(recording::recordingBom.data(), recording::recordingBom.size()) +
           recording::recordingHeader() + "\r\n";
}

void writeAll(const QString& path, const QByteArray& bytes, bool append = false) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate)));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The plot's columns with gray in more than a third of the rows: a dashed line.
QList<int> dashedColumns(const QImage& image, const QRect& plot) {
    QList<int> columns;
    for (int x = plot.left(); x <= plot.right(); ++x) {
        int gray = 0;
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            gray += image.pixel(x, y) == Gray;
        if (gray * 3 > plot.height())
            columns.append(x);
    }
    return columns;
}

} // namespace

class RecordingFollowTest : public QObject {
    Q_OBJECT
private slots:
    void folderOpensAsOneTimelineWithItsBreaks();
    void manyBreaksAreTicksUntilZoomedIn();
};

void RecordingFollowTest::folderOpensAsOneTimelineWithItsBreaks() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("presse"));
    QVERIFY(QDir().mkpath(folder));
    // An hour, a second hour after it, and a third being written: a record a second.
    writeAll(QDir(folder).filePath("presse-20260101T000000Z.csv"),
             header() + rows(Start, 3600, 50));
    writeAll(QDir(folder).filePath("presse-20260101T010000Z.csv"),
             header() + rows(Start + 3600000, 3600, 100));
    const QString part = QDir(folder).filePath("presse-20260101T020000Z.csv.part");
    writeAll(part, header() + rows(Start + 7200000, 600, 150));

    FormFixture f;
    f->show();
    QString asked;
    f.fileDialogs().openFolder = [&](QWidget*, const QString& caption) {
        asked = caption;
        return folder;
    };
    f->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.form()));
    QTest::keyClick(&f.form(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(asked, QStringLiteral("Ordner ansehen"));
    QTRY_COMPARE(f->findChildren<RecordingBrowser*>().size(), 1);
    RecordingBrowser* browser = f->findChildren<RecordingBrowser*>().front();
    QTRY_VERIFY_WITH_TIMEOUT(browser->view().ready(), 30000);
    QCOMPARE(browser->view().rowCount(), quint64(3600 + 3600 + 600));
    QVERIFY2(browser->statusText().contains("in 3 Dateien von \"presse\""),
             qPrintable(browser->statusText()));
    QVERIFY2(browser->statusText().contains("ist nicht abgeschlossen"),
             qPrintable(browser->statusText()));

    // A dashed line where each file begins.
    RecordingPlot* plot = browser->plot();
    plot->redraw();
    const QList<int> dashed = dashedColumns(plot->image(), plot->plotRect());
    QCOMPARE(dashed.size(), 2);
    const auto breaks = browser->view().breaks();
    QCOMPARE(breaks.size(), size_t(2));
    for (size_t i = 0; i < breaks.size(); ++i)
        QCOMPARE(dashed[qsizetype(i)],
                 plot->plotRect().left() + int(browser->view().columnOf(breaks[i].startMs)));

    // Zoomed in at the end: the span follows the rows being written.
    browser->view().zoom(0.01, 1.0);
    plot->redraw();
    const qint64 span = browser->view().spanMs();
    writeAll(part, rows(Start + 7200000 + 600000, 300, 200), true);
    QTRY_COMPARE(browser->view().rowCount(), quint64(3600 + 3600 + 900));
    QCOMPARE(browser->view().toMs(), browser->view().endMs());
    QCOMPARE(browser->view().endMs(), Start + 7200000 + 899000 + 1);
    QCOMPARE(browser->view().spanMs(), span);
    QVERIFY(f.boxes.isEmpty());
}

// Sixty files of a minute across the plot: dashed lines 15 pixels apart would hide the data,
// so each break is a tick at the top; zoomed to three minutes they are lines again.
void RecordingFollowTest::manyBreaksAreTicksUntilZoomedIn() {
    QTemporaryDir dir;
    for (int i = 0; i < 60; ++i)
        writeAll(
            dir.filePath(QStringLiteral("presse-20260101T00%1").arg(i, 2, 10, QLatin1Char('0')) +
                         QStringLiteral("00Z.csv")),
            header() + rows(Start + qint64(i) * 60000, 60, 100));
    RecordingBrowser browser;
    browser.resize(1000, 700);
    browser.show();
    browser.open(dir.path());
    QTRY_VERIFY2_WITH_TIMEOUT(browser.view().ready(), qPrintable(browser.statusText()), 30000);
    RecordingPlot* plot = browser.plot();
    const QRect area = plot->plotRect();
    plot->redraw();
    QVERIFY(dashedColumns(plot->image(), area).isEmpty());
    int ticks = 0;
    for (int x = area.left(); x <= area.right(); ++x)
        ticks += plot->image().pixel(x, area.top() + 2) == Gray;
    QCOMPARE(ticks, 59);

    browser.view().setSpan(Start + 10 * 60000 - 30000, Start + 13 * 60000 - 30000);
    plot->redraw();
    QCOMPARE(dashedColumns(plot->image(), area).size(), 3);
}

WAVELO_TEST_MAIN(RecordingFollowTest)
#include "tst_recordingfollow.moc"
