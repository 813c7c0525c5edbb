/*
 * Builds a fresh main window in each test and checks its start-up texts and sizes, the right-hand
 * panel's geometry, how the charts follow a resize, and that Enter presses the start button. Only
 * the default locale is shared between tests. Tests that need a laid-out or focused window show
 * it, select the page where one matters and wait for exposure. The pixel values belong to the
 * start size of 645 x 488.
 */
#include "app/connectionpage.h"
#include "app/livepanel.h"
#include "app/pagecontrol.h"
#include "app/recorderpages.h"
#include "app/titlepage.h"
#include "controls/diagram.h"
#include "controls/led.h"
#include "controls/meter.h"
#include "formfixture.h"
#include "testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QtTest>

class WindowTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test. Default-constructed QLocale objects pick up German only
    // from here on, so this has to precede the first form.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void windowAndPages();
    void rightHandPanel();
    void chartsFillTheirPages();
    void controlsBeyondTheEdgeComeIntoView();
    void enterPressesTheDefaultButton();
};

void WindowTest::windowAndPages() {
    FormFixture f;
    QCOMPARE(f->windowTitle(), QStringLiteral("Wavelo"));
    QCOMPARE(f->size(), QSize(645, 488));
    QVERIFY(!f->menuBar()->isVisible());
    const QList<QAction*> menus = f->menuBar()->actions();
    QCOMPARE(menus.size(), 3);
    for (const QAction* a : menus)
        QVERIFY(!a->isVisible());
    QCOMPARE(menus[0]->text(), QStringLiteral("Darei"));
    QCOMPARE(f->PageControl1->count(), 5);
    const QStringList captions = {"&Wavelo", "Ver&bindung", "&TY-Schreiber", "&XY-Schreiber",
                                  "B&it-Schreiber"};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(f->PageControl1->tabText(i), captions[i]);
    QCOMPARE(f->PageControl1->currentWidget(), f->TabSheet1);
    QCOMPARE(f->statusBar()->height(), 19);
    QCOMPARE(f->TabSheet1->Edit1->count(), 12);
    QCOMPARE(f->TabSheet1->Edit1->itemText(4), QStringLiteral("localhost"));
    QCOMPARE(f->TabSheet1->consoleLines().first(),
             QStringLiteral("Testing Quarlin for tcp/ip WiFi"));
}

void WindowTest::rightHandPanel() {
    FormFixture f;
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    LivePanel* p = f->Panel1;
    QCOMPARE(p->width(), 219);
    QCOMPARE(p->Anal1->geometry(), QRect(7, 7, 189, 124));
    QCOMPARE(p->Anal2->geometry(), QRect(7, 137, 189, 124));
    QCOMPARE(p->Anal1->BKColor(), clHighlightText);
    QCOMPARE(p->Button1->geometry(), QRect(8, 408, 201, 33));
    QCOMPARE(p->ProgressBar1->geometry(), QRect(7, 448, 202, 21));
    // LEDs: bits 7 to 0 from left to right, the read-out between bit 4 and bit 3.
    for (int i = 0; i < 8; ++i) {
        // The tag is the LED's bit value, not its number: Leds[0] carries 128 and Leds[7] carries
        // 1.
        QCOMPARE(p->Leds[i]->Tag(), 128 >> i);
        QCOMPARE(p->Leds[i]->y(), 278);
    }
    // Leds[3] has tag 16, which is bit 4, and Leds[4] has tag 8, which is bit 3.
    QVERIFY(p->Leds[3]->x() < p->Label8->x() && p->Label8->x() < p->Leds[4]->x());
    for (int bit = 0; bit < 8; ++bit) {
        // Here the index is the bit number itself, the reverse of Leds, so box 7 stands left of
        // box 0.
        QCOMPARE(p->OutputBoxes[bit]->text(), QStringLiteral("&%1").arg(bit));
        QCOMPARE(p->OutputBoxes[bit]->toolTip(), QStringLiteral("digital out"));
        QCOMPARE(p->OutputBoxes[bit]->y(), 344);
    }
    QVERIFY(p->OutputBoxes[7]->x() < p->OutputBoxes[0]->x());
    // The "Testbed" group starts below the panel's bottom at the start size.
    QCOMPARE(p->GroupBox4->y(), 480);
    QVERIFY(p->GroupBox4->y() > p->height());
    QCOMPARE(p->TrackBar1->tickInterval(), 200);
}

void WindowTest::chartsFillTheirPages() {
    FormFixture f;
    f->show();
    for (RecorderPage* page :
         {static_cast<RecorderPage*>(f->TabSheet2), static_cast<RecorderPage*>(f->TabSheet4),
          static_cast<RecorderPage*>(f->TabSheet5)}) {
        // Qt holds back resize events for hidden widgets, so the page must be current before its
        // chart is measured.
        f->PageControl1->setCurrentWidget(page);
        QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
        QCOMPARE(page->chart()->width(), page->width());
        QCOMPARE(page->chart()->x(), 0);
        QCOMPARE(page->chart()->y(), 0);
        f->resize(900, 700);
        // The new size reaches the chart through the event loop, hence the retry. Its image must
        // then have grown with it.
        QTRY_COMPARE(page->chart()->width(), page->width());
        QCOMPARE(page->chart()->image().size(), page->chart()->size());
        f->resize(645, 488);
    }
    QCOMPARE(f->TabSheet4->xydiagram->height() + 61, f->TabSheet4->height());
    // At a page height of 441 the chart is 404 high and leaves 37 pixels below it.
    QCOMPARE(f->TabSheet2->ytdiagram->height() + 37, f->TabSheet2->height());
}

void WindowTest::controlsBeyondTheEdgeComeIntoView() {
    FormFixture f;
    f->show();
    f->PageControl1->setCurrentWidget(f->TabSheet2);
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    QCOMPARE(f->TabSheet2->ytcolorsel->x(), 416);
    QCOMPARE(f->TabSheet2->size(), QSize(414, 441)); // the pages of the layout
    // The control starts at 416, past the page width of 414.
    QVERIFY(f->TabSheet2->ytcolorsel->x() > f->TabSheet2->Panel3->width());
    // Dragging the splitter to the right brings it into view.
    f->Splitter1->setSizes({560, f->Splitter1->width() - 560 - f->Splitter1->handleWidth()});
    // right() is x + width - 1, the last column covered, so a value below the panel width means
    // the whole control fits.
    QTRY_VERIFY(f->TabSheet2->ytcolorsel->geometry().right() < f->TabSheet2->Panel3->width());
}

void WindowTest::enterPressesTheDefaultButton() {
    FormFixture f;
    f->show();
    f->PageControl1->setCurrentWidget(f->TabSheet2);
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    // The focus is on an input control, not the button, so the key has to be passed on to start
    // the recording.
    f->TabSheet2->ytchannel->setFocus();
    QTest::keyClick(f->TabSheet2->ytchannel, Qt::Key_Return);
    QCOMPARE(f->TabSheet2->ytstart->text(), QStringLiteral("Stop"));
    f->PageControl1->setCurrentWidget(f->TabSheet4);
    f->TabSheet4->ComboBoxXYX->setFocus();
    // Key_Enter is the keypad key and Key_Return the main one; the two pages together cover both.
    QTest::keyClick(f->TabSheet4->ComboBoxXYX, Qt::Key_Enter);
    QCOMPARE(f->TabSheet4->xystart->text(), QStringLiteral("Stop"));
}

WAVELO_TEST_MAIN(WindowTest)
#include "tst_window.moc"
