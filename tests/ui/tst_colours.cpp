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
#include "ui/recorderpages.h"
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

namespace {
using quarlinsim::buildFrame;

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void pick(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// The user picks a colour entry in a colour box.
void pickColour(ColourComboBox* box, int index) {
    box->setFocus();
    box->showPopup();
    QTest::keyClick(box->view(), Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box->view(), Qt::Key_Down);
    QTest::keyClick(box->view(), Qt::Key_Return);
}

// A window whose settings file cannot be written (its folder does not exist), created, with
// its error boxes recorded.
struct UnwritableForm {
    QTemporaryDir dir;
    MainWindow form{dir.filePath(QStringLiteral("missing/wavelo"))};
    QStringList boxes;

    UnwritableForm() {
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
    for (const auto& [section, key, index] : expected)
        QCOMPARE(ini.readInteger(section, key, -99), index);
    QCOMPARE(ini.readString("Net", "IP", "absent"), QStringLiteral("absent"));

    QCOMPARE(f->tyPage->ytdiagram->colour(), clGreen);
    QCOMPARE(f->tyPage->ytdiagram->gridColour(), clSilver);
    QCOMPARE(f->tyPage->view()->pens()[0], clYellow);
    QCOMPARE(f->tyPage->view()->pens()[1], clLime);
    QCOMPARE(f->tyPage->view()->pens()[2], clRed);
    QCOMPARE(f->tyPage->view()->pens()[3], clWhite);
    QCOMPARE(f->xyPage->xydiagram->colour(), clNavy);
    QCOMPARE(f->xyPage->xydiagram->pointColour(), clYellow);
    QCOMPARE(f->xyPage->view()->pen(), clYellow);
    QCOMPARE(f->bitPage->ddiagram->colour(), clGreen);
    QCOMPARE(f->bitPage->view()->pen(), clWhite);
    // Every selector ends on "Hintergrund", every box on its chart's background.
    QCOMPARE(f->tyPage->colourTargetBox->currentIndex(), 0);
    QCOMPARE(f->tyPage->ytcolor->selectedIndex(), 2);
    QCOMPARE(f->xyPage->colourTargetBox->currentIndex(), 0);
    QCOMPARE(f->xyPage->xycolor->selectedIndex(), 4);
    QCOMPARE(f->bitPage->colourTargetBox->currentIndex(), 0);
    QCOMPARE(f->bitPage->ddcolor->selectedIndex(), 2);
}

void ColoursTest::storedValuesAreRestored() {
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("wavelo"));
    writeFile(settingsFilePath(program),
              "[yt]\r\npen1=0x0B\r\nPEN2=word\r\nDIAGRAM=-1\r\n"
              "GRID=  9\r\n[XY]\r\nPEN=$C\r\nTEXT=51\r\n[Other]\r\nx=1\r\n");
    MainWindow form(program);
    form.restoreSettings();
    QCOMPARE(form.tyPage->view()->pens()[0], clYellow);      // 0x0B
    QCOMPARE(form.tyPage->view()->pens()[1], clLime);        // a word: the default
    QCOMPARE(form.tyPage->ytdiagram->colour(), clScrollBar); // -1: no entry
    QCOMPARE(form.tyPage->ytdiagram->gridColour(), clRed);   // blanks before the number
    QCOMPARE(form.xyPage->view()->pen(), clBlue);            // $C
    QCOMPARE(form.xyPage->xydiagram->textColour(), clScrollBar);
    const IniFile ini(form.settingsPath());
    QCOMPARE(ini.readInteger("YT", "PEN1", 0), 11);
    QCOMPARE(ini.readInteger("YT", "PEN2", 0), 10);
    QCOMPARE(ini.readInteger("YT", "DIAGRAM", 0), -1);
    QCOMPARE(ini.readInteger("XY", "TEXT", 0), -1);
    QCOMPARE(ini.readString("Other", "x", {}), QStringLiteral("1"));
    // Showing that target later selects "Scroll Bar".
    pick(form.tyPage->colourTargetBox, 0);
    QCOMPARE(form.tyPage->ytcolor->selectedIndex(), 45);
}

void ColoursTest::showingATargetWritesNothing() {
    FormFixture f;
    const QByteArray before = readFile(f->settingsPath());
    pick(f->tyPage->colourTargetBox, 2); // "Stift B": Lime
    QCOMPARE(f->tyPage->ytcolor->selectedIndex(), 10);
    pick(f->tyPage->colourTargetBox, 5); // "Gitter": Silver
    QCOMPARE(f->tyPage->ytcolor->selectedIndex(), 8);
    pick(f->xyPage->colourTargetBox, 1); // "Punkt": Yellow
    QCOMPARE(f->xyPage->xycolor->selectedIndex(), 11);
    QCOMPARE(readFile(f->settingsPath()), before);
}

void ColoursTest::pickingNoneStores44() {
    FormFixture f;
    f->show();
    pick(f->bitPage->colourTargetBox, 2); // "Gitter"
    pickColour(f->bitPage->ddcolor, 44);
    QCOMPARE(f->bitPage->ddiagram->gridColour(), clNone);
    QCOMPARE(IniFile(f->settingsPath()).readInteger("DD", "GRID", 0), 44);
}

void ColoursTest::penChangeRedrawsTheRecording() {
    FormFixture f;
    f->show();
    f->pageControl->setCurrentWidget(f->tyPage);
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    f->tyPage->startButton->click();
    for (int i = 0; i < 10; ++i)
        f->session().receive(buildFrame(1000 + 1000 * i, 20 * i, 100, 0));
    auto count = [&](const QColor& c) {
        return countColour(f->tyPage->ytdiagram->image(), c);
    };
    QVERIFY(count(QColor(255, 255, 0)) > 100);
    pick(f->tyPage->colourTargetBox, 1); // "Stift A"
    pickColour(f->tyPage->ytcolor, 13);  // Fuchsia
    QCOMPARE(f->tyPage->view()->pens()[0], clFuchsia);
    QTRY_VERIFY(count(QColor(255, 0, 255)) > 100);
    QCOMPARE(count(QColor(255, 255, 0)), 0);
    QCOMPARE(IniFile(f->settingsPath()).readInteger("YT", "PEN1", 0), 13);
}

void ColoursTest::unwritableSettingsToldOnce() {
    UnwritableForm f;
    MainWindow& form = f.form;
    QStringList& boxes = f.boxes;
    QTRY_COMPARE(boxes.size(), 1);
    QTest::qWait(20);
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.first().startsWith(QStringLiteral("Unable to write to ")));
    // The colours are applied all the same.
    QCOMPARE(form.xyPage->xydiagram->colour(), clNavy);
}

// A pick whose write fails is told in the box and still applied, and the colour box keeps
// answering the user after it.
void ColoursTest::unwritableSettingsToldAtEveryPick() {
    UnwritableForm f;
    MainWindow& form = f.form;
    QStringList& boxes = f.boxes;
    QTRY_COMPARE(boxes.size(), 1);
    form.show();
    pick(form.tyPage->colourTargetBox, 1); // "Stift A"
    pickColour(form.tyPage->ytcolor, 13);
    QCOMPARE(form.tyPage->view()->pens()[0], clFuchsia);
    QCOMPARE(boxes.size(), 2);
    QVERIFY(boxes.last().startsWith(QStringLiteral("Unable to write to ")));
    QVERIFY(boxes.last().endsWith(QLatin1Char('.')));
    pickColour(form.tyPage->ytcolor, 14);
    QCOMPARE(form.tyPage->view()->pens()[0], ColourList[14].colour);
    QCOMPARE(boxes.size(), 3);
}

WAVELO_TEST_MAIN(ColoursTest)
#include "tst_colours.moc"
