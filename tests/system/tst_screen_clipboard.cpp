// The clipboard export on a real X server: what a spreadsheet or an image editor gets.
#include "device/devicesession.h"
#include "formfixture.h"
#include "pixels.h"
#include "sim_frame.h"
#include "testmain.h"
#include "traces/timetrace.h"
#include "traces/xytrace.h"
#include "ui/tychartview.h"
#include "ui/xychartview.h"
#include "widgets/chartwidget.h"
#include "widgets/qtcolour.h"
#include "widgets/wrappingtabwidget.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

using namespace wavelo::widgets;
using Page = WindowDriver::Page;

using quarlinsim::buildFrame;

class ClipboardTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The German locale has to be the default before a window is built, because the texts
        // expected below use a decimal comma.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // A failure in initTestCase makes Qt Test skip the test functions, so on another platform
        // plugin the suite stops here.
        QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"),
                 "this suite needs a real X server");
    }
    void textOfEachRecorder();
    void emptyRecorderKeepsClipboard();
    void pictureOfTheWindow();
    void pictureHoldsTheRecordingWithoutMarker();
    void menuButtonOpensMenu();
};

void ClipboardTest::textOfEachRecorder() {
    FormFixture f;
    f.startButton(Page::Time)->click();
    f.startButton(Page::Xy)->click();
    f.startButton(Page::Bit)->click();
    f.session().receive(buildFrame(1000, 0, 255, 0));
    f.session().receive(buildFrame(3500, 128, 255, 5));

    f.copyTextAction(Page::Time)->trigger();
    QTRY_COMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("0,000\t0,00\t5,00\r\n2,500\t2,51\t5,00\r\n"));
    // Another channel set gives the same rows with other columns.
    f.startButton(Page::Time)->click();
    WindowDriver::choose(f.channelBox(), 1);
    f.copyTextAction(Page::Time)->trigger();
    QTRY_COMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("0,000\t5,00\r\n2,500\t5,00\r\n"));

    f.copyTextAction(Page::Xy)->trigger();
    QTRY_COMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("0,00\t5,00\r\n2,51\t5,00\r\n"));
    f.copyTextAction(Page::Bit)->trigger();
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("0,000\t0\r\n2,500\t5\r\n"));
}

void ClipboardTest::emptyRecorderKeepsClipboard() {
    FormFixture f;
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Wait until the known text has arrived, or the last comparison could not tell a kept
    // clipboard from one that was never filled.
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    f.copyTextAction(Page::Time)->trigger();
    f.copyTextAction(Page::Xy)->trigger();
    f.copyTextAction(Page::Bit)->trigger();
    // A retrying comparison would pass at once, since the text is already right. The fixed wait
    // gives an unwanted late change time to show.
    QTest::qWait(50);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

void ClipboardTest::pictureOfTheWindow() {
    FormFixture f;
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    f.showPage(Page::Bit);
    f.copyPictureAction(Page::Bit)->trigger();
    QTRY_VERIFY(!QGuiApplication::clipboard()->image().isNull());
    const QImage picture = QGuiApplication::clipboard()->image();
    // The picture is measured in device pixels, the window in logical ones.
    QCOMPARE(picture.size(), f->size() * f->devicePixelRatio());
    // The bit page's chart is in it: its background colour fills a large area.
    const QPoint inChart = f.chart(Page::Bit)->mapTo(&f.form(), QPoint(30, 20));
    QCOMPARE(picture.pixelColor(inChart), QColor(0, 128, 0));
}

// The picture is made after the chart has painted itself anew: the stored traces are in it and
// the live marker, which is no record, is not.
void ClipboardTest::pictureHoldsTheRecordingWithoutMarker() {
    FormFixture f;
    f->show();
    f.showPage(Page::Xy);
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    ChartWidget* chart = f.chart(Page::Xy);
    chart->paint();
    const QImage empty = chart->image();
    f.startButton(Page::Xy)->click();
    f.session().receive(buildFrame(1000, 20, 30, 0));
    f.session().receive(buildFrame(1010, 200, 220, 0));
    f.session().receive(buildFrame(1020, 100, 40, 0));
    QVERIFY(f.xyView()->markerShown());
    const QImage live = chart->image();

    f.copyPictureAction(Page::Xy)->trigger();
    QTRY_VERIFY(!QGuiApplication::clipboard()->image().isNull());
    const QImage picture =
        QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    QVERIFY(!f.xyView()->markerShown());
    const QImage redrawn = chart->image().convertToFormat(QImage::Format_RGB32);
    QVERIFY(redrawn != live.convertToFormat(QImage::Format_RGB32));  // the marker went
    QVERIFY(redrawn != empty.convertToFormat(QImage::Format_RGB32)); // the traces stayed
    QVERIFY(countColour(redrawn, toQColor(f.xyView()->pen())) > 100);
    const QRect inWindow(chart->mapTo(&f.form(), QPoint(0, 0)), chart->size());
    QCOMPARE(picture.copy(inWindow), redrawn);
}

void ClipboardTest::menuButtonOpensMenu() {
    FormFixture f;
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    f.showPage(Page::Time);
    f.copyMenuButton(Page::Time)->click();
    QTRY_VERIFY(f.copyMenu(Page::Time)->isVisible());
    QCOMPARE(f.copyMenu(Page::Time)->pos(), f->mapToGlobal(QPoint(0, 0)));
    // The copies first, then the commands that read the chart, then the page's trigger.
    QStringList texts;
    for (const QAction* action : f.copyMenu(Page::Time)->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(texts, QStringList(
                        {QStringLiteral("Kopieren als &Bild"), QStringLiteral("Kopieren als Te&xt"),
                         QStringLiteral("Speichern als &CSV…"), QStringLiteral("-"),
                         QStringLiteral("Anhalten"), QStringLiteral("Cursor A hier"),
                         QStringLiteral("Cursor B hier"), QStringLiteral("Cursors entfernen"),
                         QStringLiteral("Ansicht zurücksetzen"), QStringLiteral("-"),
                         QStringLiteral("Messwerte…"), QStringLiteral("Messwerte kopieren"),
                         QStringLiteral("Sichtbaren Bereich als CSV…"), QStringLiteral("-"),
                         QStringLiteral("Trigger…")}));
    f.copyMenu(Page::Time)->close();
}

WAVELO_TEST_MAIN(ClipboardTest)
#include "tst_screen_clipboard.moc"
