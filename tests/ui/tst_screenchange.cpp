#include "formfixture.h"
#include "testmain.h"
#include "widgets/chartwidget.h"
#include "widgets/needlemeter.h"

#include <QClipboard>
#include <QScreen>
#include <QtTest>
#include <QWindow>

using wavelo::widgets::ChartWidget;
using wavelo::widgets::NeedleMeter;

// Two screens side by side, the second at twice the scale (the suite's platform configuration):
// the window moved from one to the other draws its charts anew at the new ratio, and its
// picture carries the device pixels.
class TestScreenChange : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void chartIsRedrawnAtTheNewScreensRatio();
    void meterIsRedrawnAtTheNewScreensRatio();
    void pictureHoldsTheDevicePixels();

private:
    static void moveTo(FormFixture& f, QScreen* screen);
};

void TestScreenChange::initTestCase() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), 2);
    QCOMPARE(screens[0]->devicePixelRatio(), 1.0);
    QCOMPARE(screens[1]->devicePixelRatio(), 2.0);
}

void TestScreenChange::moveTo(FormFixture& f, QScreen* screen) {
    f->move(screen->geometry().topLeft() + QPoint(40, 40));
    QTRY_COMPARE(f->windowHandle()->screen(), screen);
}

void TestScreenChange::chartIsRedrawnAtTheNewScreensRatio() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    FormFixture f;
    f.showPage(WindowDriver::Page::Xy);
    f->move(screens[0]->geometry().topLeft() + QPoint(40, 40));
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    ChartWidget* chart = f.chart(WindowDriver::Page::Xy);
    QTRY_COMPARE(chart->image().devicePixelRatio(), 1.0);
    QCOMPARE(chart->image().size(), chart->size());

    moveTo(f, screens[1]);
    QTRY_COMPARE(chart->image().devicePixelRatio(), 2.0);
    QCOMPARE(chart->image().size(), chart->size() * 2);

    moveTo(f, screens[0]);
    QTRY_COMPARE(chart->image().devicePixelRatio(), 1.0);
    QCOMPARE(chart->image().size(), chart->size());
}

void TestScreenChange::meterIsRedrawnAtTheNewScreensRatio() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    FormFixture f;
    f->move(screens[0]->geometry().topLeft() + QPoint(40, 40));
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    NeedleMeter* meter = f.meterA();
    QTRY_COMPARE(meter->image().size(), meter->size());

    // The meter keeps its dial and needle pixels as device pixels: on the second screen they
    // are made anew at twice the size, and back on the first at the old one.
    moveTo(f, screens[1]);
    QTRY_COMPARE(meter->image().size(), meter->size() * 2);
    moveTo(f, screens[0]);
    QTRY_COMPARE(meter->image().size(), meter->size());
}

void TestScreenChange::pictureHoldsTheDevicePixels() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    FormFixture f;
    f.showPage(WindowDriver::Page::Bit);
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    moveTo(f, screens[1]);
    QGuiApplication::clipboard()->clear();
    f.copyPictureAction(WindowDriver::Page::Bit)->trigger();
    QTRY_VERIFY(!QGuiApplication::clipboard()->image().isNull());
    const QImage picture = QGuiApplication::clipboard()->image();
    QCOMPARE(picture.size(), f->size() * 2);
    // The chart's image is in it pixel for pixel, at the device resolution.
    ChartWidget* chart = f.chart(WindowDriver::Page::Bit);
    const QPoint at = chart->mapTo(&f.form(), QPoint(0, 0)) * 2;
    QCOMPARE(picture.copy(QRect(at, chart->image().size())).convertToFormat(QImage::Format_RGB32),
             chart->image());
}

WAVELO_TEST_MAIN(TestScreenChange)
#include "tst_screenchange.moc"
