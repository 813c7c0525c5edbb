#include "colours/colourlist.h"
#include "device/devicesession.h"
#include "formfixture.h"
#include "pixels.h"
#include "settings/inifile.h"
#include "sim_frame.h"
#include "testmain.h"
#include "traces/bittrace.h"
#include "traces/timetrace.h"
#include "traces/xytrace.h"
#include "ui/bitchartview.h"
#include "ui/tychartview.h"
#include "ui/xychartview.h"
#include "widgets/chartwidget.h"
#include "widgets/colourcombobox.h"
#include "widgets/wrappingtabwidget.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QtTest>

using namespace wavelo::colours;
using namespace wavelo::settings;
using namespace wavelo::ui;
using namespace wavelo::widgets;
using Page = WindowDriver::Page;

namespace {
using quarlinsim::buildFrame;

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // The file is closed when f goes out of scope, so the bytes are on disk before the caller
    // builds a form that reads them. Without text mode, the line ends are written exactly as
    // given.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void pick(QComboBox* box, int index) {
    // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so it
    // is emitted by hand. This also works when the index is already the current one.
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// The user picks a colour entry in a colour box.
void pickColour(ColourComboBox* box, int index) {
    box->setFocus();
    box->showPopup();
    // Home moves to entry 0 whatever was selected before, so the number of Down presses equals the
    // index: entry 13 takes 13 presses, and Return confirms it. The callers show the form first,
    // so that the popup can take the keys.
    QTest::keyClick(box->view(), Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box->view(), Qt::Key_Down);
    QTest::keyClick(box->view(), Qt::Key_Return);
}

// A window whose settings file cannot be written (its folder does not exist), created, with
// its error boxes recorded.
struct UnwritableForm {
    // Members are built in this order: the form's path comes from dir, and the driver needs the
    // form.
    QTemporaryDir dir;
    MainWindow form{dir.filePath(QStringLiteral("missing/wavelo"))};
    WindowDriver driver{&form};
    QStringList boxes;

    UnwritableForm() {
        // Set before restoreSettings, whose writes already fail, so that the first error is
        // recorded too.
        form.errors().setPresenter([this](const QString& text) { boxes.append(text); });
        form.restoreSettings();
    }
};
} // namespace

class ColoursTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartWritesDefaults();
    void storedValuesAreRestored();
    void showingATargetWritesNothing();
    void pickingNoneStores44();
    void penChangeRedrawsTheRecording();
    void unwritableSettingsToldOnce();
    void unwritableSettingsToldAtEveryPick();
};

void ColoursTest::firstStartWritesDefaults() {
    FormFixture f;
    const IniFile ini(f->settingsPath());
    const QList<std::tuple<const char*, const char*, int>> expected = {
        {"YT", "PEN1", 11}, {"YT", "PEN2", 10}, {"YT", "PEN3", 9},    {"YT", "PEN4", 15},
        {"YT", "GRID", 8},  {"YT", "TEXT", 8},  {"YT", "DIAGRAM", 2}, {"XY", "POINT", 11},
        {"XY", "PEN", 11},  {"XY", "GRID", 8},  {"XY", "TEXT", 8},    {"XY", "DIAGRAM", 4},
        {"DD", "PEN", 15},  {"DD", "GRID", 8},  {"DD", "TEXT", 8},    {"DD", "DIAGRAM", 2}};
    // No expected index is -99, so a missing key fails the comparison instead of passing by
    // chance.
    for (const auto& [section, key, index] : expected)
        QCOMPARE(ini.readInteger(section, key, -99), index);
    // The network address is not among the defaults written at first start.
    QCOMPARE(ini.readString("Net", "IP", "absent"), QStringLiteral("absent"));

    QCOMPARE(f.chart(Page::Time)->colour(), clGreen);
    QCOMPARE(f.chart(Page::Time)->gridColour(), clSilver);
    QCOMPARE(f.tyView()->pens()[0], clYellow);
    QCOMPARE(f.tyView()->pens()[1], clLime);
    QCOMPARE(f.tyView()->pens()[2], clRed);
    QCOMPARE(f.tyView()->pens()[3], clWhite);
    QCOMPARE(f.chart(Page::Xy)->colour(), clNavy);
    QCOMPARE(f.chart(Page::Xy)->pointColour(), clYellow);
    QCOMPARE(f.xyView()->pen(), clYellow);
    QCOMPARE(f.chart(Page::Bit)->colour(), clGreen);
    QCOMPARE(f.bitView()->pen(), clWhite);
    // Every selector ends on "Hintergrund", every box on its chart's background.
    QCOMPARE(f.colourTargetBox(Page::Time)->currentIndex(), 0);
    QCOMPARE(f.colourBox(Page::Time)->selectedIndex(), 2);
    QCOMPARE(f.colourTargetBox(Page::Xy)->currentIndex(), 0);
    QCOMPARE(f.colourBox(Page::Xy)->selectedIndex(), 4);
    QCOMPARE(f.colourTargetBox(Page::Bit)->currentIndex(), 0);
    QCOMPARE(f.colourBox(Page::Bit)->selectedIndex(), 2);
}

// Feeds the parser uneven input: lower-case names, hexadecimal in two notations, blanks, a word,
// and indices without an entry.
void ColoursTest::storedValuesAreRestored() {
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("wavelo"));
    writeFile(settingsFilePath(program),
              "[yt]\r\npen1=0x0B\r\nPEN2=word\r\nDIAGRAM=-1\r\n"
              "GRID=  9\r\n[XY]\r\nPEN=$C\r\nTEXT=51\r\n[Other]\r\nx=1\r\n");
    MainWindow form(program);
    const WindowDriver driver(&form);
    form.restoreSettings();
    QCOMPARE(driver.tyView()->pens()[0], clYellow);            // 0x0B
    QCOMPARE(driver.tyView()->pens()[1], clLime);              // a word: the default
    QCOMPARE(driver.chart(Page::Time)->colour(), clScrollBar); // -1: no entry
    QCOMPARE(driver.chart(Page::Time)->gridColour(), clRed);   // blanks before the number
    QCOMPARE(driver.xyView()->pen(), clBlue);                  // $C
    // 51 has no entry in the list, so it is treated like -1.
    QCOMPARE(driver.chart(Page::Xy)->textColour(), clScrollBar);
    // Opened after the restore, so it sees what was written back: the word became the default 10,
    // and 51 became -1. Sections that hold no colours are kept.
    const IniFile ini(form.settingsPath());
    QCOMPARE(ini.readInteger("YT", "PEN1", 0), 11);
    QCOMPARE(ini.readInteger("YT", "PEN2", 0), 10);
    QCOMPARE(ini.readInteger("YT", "DIAGRAM", 0), -1);
    QCOMPARE(ini.readInteger("XY", "TEXT", 0), -1);
    QCOMPARE(ini.readString("Other", "x", {}), QStringLiteral("1"));
    // Showing that target later selects "Scroll Bar".
    pick(driver.colourTargetBox(Page::Time), 0);
    // The file holds -1 while the box shows 45, so a box index is not always the stored number.
    QCOMPARE(driver.colourBox(Page::Time)->selectedIndex(), 45);
}

void ColoursTest::showingATargetWritesNothing() {
    FormFixture f;
    // Comparing the raw bytes also catches a rewrite that leaves the values unchanged.
    const QByteArray before = readFile(f->settingsPath());
    pick(f.colourTargetBox(Page::Time), 2); // "Stift B": Lime
    QCOMPARE(f.colourBox(Page::Time)->selectedIndex(), 10);
    pick(f.colourTargetBox(Page::Time), 5); // "Gitter": Silver
    QCOMPARE(f.colourBox(Page::Time)->selectedIndex(), 8);
    pick(f.colourTargetBox(Page::Xy), 1); // "Punkt": Yellow
    QCOMPARE(f.colourBox(Page::Xy)->selectedIndex(), 11);
    QCOMPARE(readFile(f->settingsPath()), before);
}

void ColoursTest::pickingNoneStores44() {
    FormFixture f;
    f->show();
    // Target indices differ between pages: the grid is entry 2 here but entry 5 on the time page.
    pick(f.colourTargetBox(Page::Bit), 2); // "Gitter"
    pickColour(f.colourBox(Page::Bit), 44);
    QCOMPARE(f.chart(Page::Bit)->gridColour(), clNone);
    QCOMPARE(IniFile(f->settingsPath()).readInteger("DD", "GRID", 0), 44);
}

void ColoursTest::penChangeRedrawsTheRecording() {
    FormFixture f;
    f->show();
    f.showPage(Page::Time);
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    f.startButton(Page::Time)->click();
    for (int i = 0; i < 10; ++i)
        f.session().receive(buildFrame(1000 + 1000 * i, 20 * i, 100, 0));
    auto count = [&](const QColor& c) {
        return countColour(f.chart(Page::Time)->image(), c);
    };
    QVERIFY(count(QColor(255, 255, 0)) > 100);
    pick(f.colourTargetBox(Page::Time), 1);  // "Stift A"
    pickColour(f.colourBox(Page::Time), 13); // Fuchsia
    QCOMPARE(f.tyView()->pens()[0], clFuchsia);
    QTRY_VERIFY(count(QColor(255, 0, 255)) > 100);
    QCOMPARE(count(QColor(255, 255, 0)), 0);
    QCOMPARE(IniFile(f->settingsPath()).readInteger("YT", "PEN1", 0), 13);
}

void ColoursTest::unwritableSettingsToldOnce() {
    UnwritableForm f;
    const WindowDriver& driver = f.driver;
    QStringList& boxes = f.boxes;
    QTRY_COMPARE(boxes.size(), 1);
    // Keeps the event loop running a little longer, to give a second box time to turn up.
    QTest::qWait(20);
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.first().startsWith(QStringLiteral("Unable to write to ")));
    // The colours are applied all the same.
    QCOMPARE(driver.chart(Page::Xy)->colour(), clNavy);
}

// A pick whose write fails is told in the box and still applied, and the colour box keeps
// answering the user after it.
void ColoursTest::unwritableSettingsToldAtEveryPick() {
    UnwritableForm f;
    MainWindow& form = f.form;
    const WindowDriver& driver = f.driver;
    QStringList& boxes = f.boxes;
    // The box from the restore has to arrive first, because the counts below build on it: one from
    // the restore, two after the first pick, three after the second.
    QTRY_COMPARE(boxes.size(), 1);
    form.show();
    pick(driver.colourTargetBox(Page::Time), 1); // "Stift A"
    pickColour(driver.colourBox(Page::Time), 13);
    QCOMPARE(driver.tyView()->pens()[0], clFuchsia);
    QCOMPARE(boxes.size(), 2);
    QVERIFY(boxes.last().startsWith(QStringLiteral("Unable to write to ")));
    QVERIFY(boxes.last().endsWith(QLatin1Char('.')));
    pickColour(driver.colourBox(Page::Time), 14);
    QCOMPARE(driver.tyView()->pens()[0], ColourList[14].colour);
    QCOMPARE(boxes.size(), 3);
}

WAVELO_TEST_MAIN(ColoursTest)
#include "tst_colours.moc"
