#include "device/devicesession.h"
#include "device/devicesocket.h"
#include "device/hostresolver.h"
#include "device/linkhealth.h"
#include "formfixture.h"
#include "scriptedserver.h"
#include "settings/inifile.h"
#include "testmain.h"
#include "ui/connectionpage.h"
#include "ui/recordingpanel.h"
#include "widgets/chartwidget.h"
#include "widgets/formbuilders.h"
#include "widgets/indicatorled.h"
#include "widgets/needlemeter.h"
#include "widgets/placement.h"
#include "widgets/wrappingtabwidget.h"

#include <cmath>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

using namespace wavelo::colours;
using namespace wavelo::device;
using namespace wavelo::settings;
using namespace wavelo::ui;
using namespace wavelo::widgets;
using Page = WindowDriver::Page;

class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void windowAndPages();
    void rightHandPanel();
    void titlePageShowsFiles();
    void chartsFillTheirPages();
    void controlsBeyondTheEdgeComeIntoView();
    void enterPressesTheDefaultButton();
    void accessKeys_data();
    void accessKeys();
    void typedTextIsNoPreset();
    void startingValues_data();
    void startingValues();
    void closingWhileConnected();
    void centredWithFrame_data();
    void centredWithFrame();
    void groupBoxKeepsItsLook();
    void qtOwnDialogsSpeakGerman();
    void openListShowsItsHighlight_data();
    void openListShowsItsHighlight();
    void healthReadOutInTheLocalesWay_data();
    void healthReadOutInTheLocalesWay();
    void healthReadOutFitsTheStartingWindow();
};

namespace {

// A control of the window by the name it has in the layout.
QWidget* control(const WindowDriver& f, const QString& name) {
    // The table is built anew on each call because its pointers belong to the window passed in. A
    // name it does not hold gives a null pointer, which startingValues() reports as a failure.
    const QHash<QString, QWidget*> controls{
        {"pollCheck", f.pollCheck()},
        {"pollCommandBox", f.pollCommandBox()},
        {"portBox", f.portBox()},
        {"crCheck", f.crCheck()},
        {"lfCheck", f.lfCheck()},
        {"CheckBoxlog", f.echoCheck()},
        {"CheckData", f.serverDataCheck()},
        {"Checklogger", f.logFileCheck()},
        {"Timeyt", f.timeBaseBox(Page::Time)},
        {"ytchannel", f.channelBox()},
        {"ytdauer", f.continuousCheck(Page::Time)},
        {"ytcolorsel", f.colourTargetBox(Page::Time)},
        {"xytime", f.speedBox()},
        {"ComboBoxXYX", f.xChannelBox()},
        {"ComboBoxXYY", f.yChannelBox()},
        {"xycolorsel", f.colourTargetBox(Page::Xy)},
        {"timedd", f.timeBaseBox(Page::Bit)},
        {"bitdauer", f.continuousCheck(Page::Bit)},
        {"ddcolorsel", f.colourTargetBox(Page::Bit)},
    };
    return controls.value(name);
}

} // namespace

void WindowTest::accessKeys_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("key");
    // The caption of the one button or tab the key must press; nothing else may answer it.
    QTest::addColumn<QString>("caption");
    // These are positions in the tab bar, in the order that windowAndPages() checks. XY, number 3,
    // is missing because no row starts there.
    const int title = 0, connection = 1, ty = 2, bit = 4;
    QTest::newRow("Alt+O connects, from the page")
        << connection << false << int(Qt::Key_O) << "C&onnect";
    QTest::newRow("Alt+O connects, from the title page")
        << title << false << int(Qt::Key_O) << "C&onnect";
    // Closing and sending act on a link, so these two rows start with one.
    QTest::newRow("Alt+C closes") << connection << true << int(Qt::Key_C) << "S&chliessen";
    QTest::newRow("Alt+S sends") << connection << true << int(Qt::Key_S) << "&Senden";
    QTest::newRow("Alt+R") << connection << false << int(Qt::Key_R) << "C&R";
    QTest::newRow("Alt+L") << connection << false << int(Qt::Key_L) << "&LF";
    QTest::newRow("Alt+U") << connection << false << int(Qt::Key_U) << "A&usgabe";
    // Alt+D belongs to a different control on the connection page than on the TY and bit pages.
    // The three rows show that only the page in front answers.
    QTest::newRow("Alt+D, connection") << connection << false << int(Qt::Key_D) << "Server &Daten";
    QTest::newRow("Alt+G") << connection << false << int(Qt::Key_G) << "Lo&g-Datei";
    QTest::newRow("Alt+E deletes the log") << connection << false << int(Qt::Key_E) << "Lösch&en";
    QTest::newRow("Alt+V") << connection << false << int(Qt::Key_V) << "Automatisch &verbinden";
    QTest::newRow("Alt+0") << connection << false << int(Qt::Key_0) << "&0";
    QTest::newRow("Alt+7") << ty << false << int(Qt::Key_7) << "&7";
    QTest::newRow("Alt+D, TY") << ty << false << int(Qt::Key_D) << "&Dauer";
    QTest::newRow("Alt+D, bit") << bit << false << int(Qt::Key_D) << "&Dauer";
    // A row for a tab has to start on another page, or the change could not be seen. This one
    // therefore starts on the connection page, while the other tab rows start on the title page.
    QTest::newRow("Alt+W") << connection << false << int(Qt::Key_W) << "&Wavelo";
    QTest::newRow("Alt+B") << title << false << int(Qt::Key_B) << "Ver&bindung";
    QTest::newRow("Alt+T") << title << false << int(Qt::Key_T) << "&TY-Schreiber";
    QTest::newRow("Alt+X") << title << false << int(Qt::Key_X) << "&XY-Schreiber";
    QTest::newRow("Alt+I") << title << false << int(Qt::Key_I) << "B&it-Schreiber";
}

void WindowTest::accessKeys() {
    QFETCH(int, page);
    QFETCH(bool, connected);
    QFETCH(int, key);
    QFETCH(QString, caption);
    FormFixture f;
    ScriptedServer server;
    // Polling is switched off before any connection is made; the link bar is then expected to
    // settle at 50.
    f.pollCheck()->setChecked(false);
    if (connected) {
        f.connectTo(server.port());
        // The key may only be sent once the link stands, since the connected rows press buttons
        // that depend on it.
        QTRY_COMPARE(f.linkBar()->value(), 50);
    } else {
        // Where Connect is pressed, it finds nothing listening on this machine.
        f.serverBox()->setEditText(QStringLiteral("127.0.0.1"));
        f.portBox()->setEditText(QString::number(unusedPort()));
    }
    f.pages()->setCurrentIndex(page);
    f->show();
    f->activateWindow();
    // Qt matches shortcuts against the active window, so being exposed is not enough here; without
    // activation the key press could go unanswered.
    QVERIFY(QTest::qWaitForWindowActive(&f.form()));

    // QSignalSpy cannot be copied, so the list holds shared pointers. The spies have to be in
    // place before the key is sent, or the click would be missed.
    QList<std::shared_ptr<QSignalSpy>> clicks;
    for (QAbstractButton* b : f->findChildren<QAbstractButton*>()) {
        // Hidden buttons are left out because a caption can occur on several pages: "&Dauer"
        // stands on both the TY and the bit page.
        if (b->text() == caption && b->isVisible())
            clicks.append(std::make_shared<QSignalSpy>(b, &QAbstractButton::clicked));
    }
    // The key goes to the window itself and not to the control expected to answer, so finding the
    // right one is left to Qt's shortcut handling.
    QTest::keyClick(&f.form(), Qt::Key(key), Qt::AltModifier);
    int tab = -1;
    for (int i = 0; i < f.pages()->count(); ++i) {
        if (f.pages()->tabText(i) == caption)
            tab = i;
    }
    // A caption found in the tab bar must belong to no visible button as well. The row ends here,
    // since a tab shows its answer by becoming current and has no click to count.
    if (tab >= 0) {
        QVERIFY(clicks.isEmpty());
        QCOMPARE(f.pages()->currentIndex(), tab);
        return;
    }
    // Without this check a changed caption would look like a key that nobody answers.
    QVERIFY2(!clicks.isEmpty(), "no visible control carries this caption");
    // Visible buttons with the same caption are counted together, so a press that reached two of
    // them would give 2 and fail.
    const auto total = [&] {
        int n = 0;
        for (const auto& spy : std::as_const(clicks))
            n += int(spy->count());
        return n;
    };
    // A button's own access key clicks it the way a mouse would, a moment later.
    QTRY_VERIFY(total() > 0);
    // The wait above ends with the first click it sees; this comparison then makes sure that there
    // was exactly one.
    QCOMPARE(total(), 1);
}

// Knows no name and says so at once: a lookup of the system's would still run when the test
// ends, and its memory would never be freed.
class NoNames : public HostResolver {
public:
    // The answer is queued and not given inside the call, so the caller has the number 1 in hand
    // before the answer arrives. An empty QHostInfo carries no address. With this object as the
    // timer's context, a pending answer is dropped if the resolver is destroyed.
    int lookUp(const QString&, Answer answer) override {
        QTimer::singleShot(0, this, [answer] { answer(QHostInfo()); });
        return 1;
    }
    // There is no running lookup to stop; an answer already queued still arrives.
    void cancel(int) override {}
};

void WindowTest::typedTextIsNoPreset() {
    NoNames names;
    FormFixture f;
    f.session().setResolver(&names);
    f->show();
    for (QComboBox* box : {f.serverBox(), f.portBox(), f.pollCommandBox()}) {
        const int presets = box->count();
        box->setFocus();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), QStringLiteral("X9"));
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QCOMPARE(box->count(), presets);
        QCOMPARE(box->currentText(), QStringLiteral("X9"));
        // Enter also pressed Connect; while "X9" is looked up the fields are locked.
        if (f.closeButton()->isEnabled())
            f.closeButton()->click();
    }
}

void WindowTest::startingValues_data() {
    QTest::addColumn<QString>("name");
    // Ticked (1) or not (0) for a check box; the selected item for a list.
    QTest::addColumn<int>("value");
    // The names must match the keys in control(). For a list the number is a position counted from
    // zero, so "ytchannel" with 2 starts on its third entry.
    const QList<std::pair<const char*, int>> rows{
        {"pollCheck", 1},  {"crCheck", 0},        {"lfCheck", 1},     {"CheckBoxlog", 1},
        {"CheckData", 1},  {"Checklogger", 0},    {"ytdauer", 0},     {"bitdauer", 0},
        {"portBox", 0},    {"pollCommandBox", 0}, {"Timeyt", 5},      {"ytchannel", 2},
        {"ytcolorsel", 0}, {"xytime", 1},         {"ComboBoxXYX", 0}, {"ComboBoxXYY", 1},
        {"xycolorsel", 0}, {"timedd", 3},         {"ddcolorsel", 0}};
    for (const auto& [name, value] : rows)
        QTest::newRow(name) << QString::fromLatin1(name) << value;
}

void WindowTest::startingValues() {
    QFETCH(QString, name);
    QFETCH(int, value);
    FormFixture f;
    QWidget* w = control(f, name);
    QVERIFY(w);
    // A check box turns into 1 or 0, which lets one number column serve both kinds of control.
    if (auto* box = qobject_cast<QCheckBox*>(w))
        QCOMPARE(int(box->isChecked()), value);
    else
        QCOMPARE(qobject_cast<QComboBox*>(w)->currentIndex(), value);
}

void WindowTest::centredWithFrame_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("frame");
    QTest::newRow("bare window") << QRect(0, 0, 1280, 1024) << QSize(645, 488);
    QTest::newRow("with title bar and border") << QRect(0, 0, 1280, 1024) << QSize(655, 517);
    QTest::newRow("panel at the top, odd sizes") << QRect(0, 27, 1366, 741) << QSize(651, 515);
    // The area's own origin has to be added: the middle of this screen is at 1920 + 640 = 2560, so
    // the left edge belongs at 2237 or 2238.
    QTest::newRow("second screen") << QRect(1920, 0, 1280, 1024) << QSize(645, 488);
    // A frame that is too large stays centred and is not pushed back onto the screen: (640 - 655)
    // / 2 = -7.5 across and (480 - 517) / 2 = -18.5 down, so both coordinates are negative.
    QTest::newRow("larger than the screen") << QRect(0, 0, 640, 480) << QSize(655, 517);
}

void WindowTest::centredWithFrame() {
    QFETCH(QRect, available);
    QFETCH(QSize, frame);
    const QPoint topLeft = centredFrameTopLeft(available, frame);
    // The frame's middle and the area's middle meet, to the half pixel that odd sizes leave.
    const double dx =
        (topLeft.x() + frame.width() / 2.0) - (available.x() + available.width() / 2.0);
    const double dy =
        (topLeft.y() + frame.height() / 2.0) - (available.y() + available.height() / 2.0);
    // Half a pixel is the best whole coordinates can do. For a width of 645 in 1280, a left edge
    // of 317 puts the middle at 639.5 and 318 puts it at 640.5, against a wanted 640; both pass.
    QVERIFY2(std::abs(dx) <= 0.5 && std::abs(dy) <= 0.5,
             qPrintable(QStringLiteral("%1, %2").arg(dx).arg(dy)));
}

void WindowTest::closingWhileConnected() {
    FormFixture f;
    f.pollCheck()->setChecked(false);
    ScriptedServer server;
    f.connectTo(server.port());
    QVERIFY(server.waitForClient());
    QTRY_COMPARE(f.linkBar()->value(), 50);
    QSignalSpy closes(&f.session(), &DeviceSession::closed);
    QSignalSpy peerCloses(&f.session(), &DeviceSession::peerClosed);
    const QString status = f.statusText();
    f->saveSettings();
    // Server and port are kept; the client is gone without a close notification, and the
    // window shows what it showed.
    const IniFile ini(f->settingsPath());
    QCOMPARE(ini.readString(QStringLiteral("Net"), QStringLiteral("IP"), QString()),
             QStringLiteral("127.0.0.1"));
    QCOMPARE(ini.readString(QStringLiteral("Net"), QStringLiteral("PORT"), QString()),
             QString::number(server.port()));
    QCOMPARE(f.session().state(), DeviceSocket::State::Idle);
    QCOMPARE(closes.count(), 0);
    QCOMPARE(peerCloses.count(), 0);
    QCOMPARE(f.statusText(), status);
    QVERIFY(!f.panelConnectButton()->isEnabled());
    QTRY_VERIFY(!server.client() || server.client()->state() != QAbstractSocket::ConnectedState);
}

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
    QCOMPARE(f.pages()->count(), 5);
    const QStringList captions = {"&Wavelo", "Ver&bindung", "&TY-Schreiber", "&XY-Schreiber",
                                  "B&it-Schreiber"};
    // The order matters beyond the looks: accessKeys_data() addresses the pages by these
    // positions.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(f.pages()->tabText(i), captions[i]);
    QCOMPARE(f.pages()->currentWidget(), f.page(Page::Connection));
    QCOMPARE(f->statusBar()->height(), 19);
    QCOMPARE(f.serverBox()->count(), 12);
    QCOMPARE(f.serverBox()->itemText(4), QStringLiteral("localhost"));
    QCOMPARE(f.consoleLines().first(), QStringLiteral("Testing Quarlin for tcp/ip WiFi"));
}

// The files in use, between the edition line and the link; a long path loses its middle but
// keeps its file name.
void WindowTest::titlePageShowsFiles() {
    FormFixture f;
    f->show();
    f.showPage(Page::Title);
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    QCOMPARE(f.filesLabel()->text(), QStringLiteral("Einstellungen: ") + f->settingsPath() +
                                         QStringLiteral("\nLog-Datei: ") + f.logPath());
    QVERIFY(f.filesLabel()->geometry().top() >= f.editionLabel()->geometry().bottom());
    QVERIFY(f.filesLabel()->geometry().bottom() < f.homePageLink()->geometry().top());

    // A window whose files lie deep down; it only shows them, it reads and writes neither.
    const QString deep = QStringLiteral("/home/user") + QStringLiteral("/folder").repeated(40);
    QStringList boxes;
    MainWindow deepWindow(
        FileLocations{deep + QStringLiteral("/wavelo.ini"), deep + QStringLiteral("/wavelo.log")});
    deepWindow.errors().setPresenter([&boxes](const QString& text) { boxes.append(text); });
    const WindowDriver deepDriver(&deepWindow);
    deepWindow.show();
    deepDriver.showPage(Page::Title);
    QVERIFY(QTest::qWaitForWindowExposed(&deepWindow));
    const QLabel* files = deepDriver.filesLabel();
    const QStringList lines = files->text().split(u'\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith(QStringLiteral("Einstellungen: /home/user")));
    QVERIFY(lines[0].endsWith(QStringLiteral("/wavelo.ini")));
    QVERIFY(lines[1].endsWith(QStringLiteral("/wavelo.log")));
    const QFontMetrics metrics(files->font());
    for (const QString& line : lines)
        QVERIFY(metrics.horizontalAdvance(line) <= files->width());
    QVERIFY(files->toolTip().contains(deep + QStringLiteral("/wavelo.log")));
    QVERIFY(boxes.isEmpty());
}

void WindowTest::rightHandPanel() {
    FormFixture f;
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    const QWidget* panel = f.rightPanel();
    QCOMPARE(panel->width(), 219);
    QCOMPARE(f.meterA()->geometry(), QRect(7, 7, 189, 124));
    QCOMPARE(f.meterB()->geometry(), QRect(7, 137, 189, 124));
    QCOMPARE(f.meterA()->faceColour(), clHighlightText);
    QCOMPARE(f.panelConnectButton()->geometry(), QRect(8, 408, 201, 33));
    QCOMPARE(f.linkBar()->geometry(), QRect(7, 448, 202, 21));
    // LEDs: bits 7 to 0 from left to right, the read-out between bit 4 and bit 3.
    for (int bit = 0; bit < 8; ++bit) {
        // The tag is the bit's mask, so bit 0 carries 1 and bit 7 carries 128.
        QCOMPARE(f.inputLed(bit)->tag(), 1 << bit);
        QCOMPARE(f.inputLed(bit)->y(), 278);
        if (bit > 0)
            QVERIFY(f.inputLed(bit)->x() < f.inputLed(bit - 1)->x());
    }
    QVERIFY(f.inputLed(4)->x() < f.readoutLabel()->x() &&
            f.readoutLabel()->x() < f.inputLed(3)->x());
    for (int bit = 0; bit < 8; ++bit) {
        // The ampersand makes the digit an access key, which the Alt+0 row of accessKeys_data()
        // presses.
        QCOMPARE(f.outputBox(bit)->text(), QStringLiteral("&%1").arg(bit));
        QCOMPARE(f.outputBox(bit)->toolTip(), QStringLiteral("digital out"));
        QCOMPARE(f.outputBox(bit)->y(), 344);
    }
    QVERIFY(f.outputBox(7)->x() < f.outputBox(0)->x());
    // The "Testbed" group starts below the panel's bottom at the start size.
    QCOMPARE(f.testbedGroup()->y(), 480);
    QVERIFY(f.testbedGroup()->y() > panel->height());
    QCOMPARE(f.trackBar()->tickInterval(), 200);
}

void WindowTest::chartsFillTheirPages() {
    FormFixture f;
    f->show();
    for (const Page recorder : {Page::Time, Page::Xy, Page::Bit}) {
        f.showPage(recorder);
        const QWidget* page = f.page(recorder);
        const ChartWidget* chart = f.chart(recorder);
        QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
        QCOMPARE(chart->width(), page->width());
        QCOMPARE(chart->x(), 0);
        QCOMPARE(chart->y(), 0);
        f->resize(900, 700);
        // The new layout is settled through events, so the width is awaited. Once it is right, the
        // chart's image must already have the new size too.
        QTRY_COMPARE(chart->width(), page->width());
        QCOMPARE(chart->image().size(), chart->size());
        // Back to the starting size, so that the next recorder is checked under the same
        // conditions.
        f->resize(645, 488);
    }
    // The chart starts at the top of its page, so these differences are the strips left free below
    // it: 61 pixels on the XY page and 37 on the time page.
    QCOMPARE(f.chart(Page::Xy)->height() + 61, f.page(Page::Xy)->height());
    QCOMPARE(f.chart(Page::Time)->height() + 37, f.page(Page::Time)->height());
}

void WindowTest::controlsBeyondTheEdgeComeIntoView() {
    FormFixture f;
    f->show();
    f.showPage(Page::Time);
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    // The box starts at 416 on a page 414 wide, so at the start size it lies wholly past the right
    // edge.
    QCOMPARE(f.colourTargetBox(Page::Time)->x(), 416);
    QCOMPARE(f.page(Page::Time)->size(), QSize(414, 441)); // the pages of the layout
    QVERIFY(f.colourTargetBox(Page::Time)->x() > f.controlPanel(Page::Time)->width());
    // Dragging the splitter to the right brings it into view.
    f.splitter()->setSizes({560, f.splitter()->width() - 560 - f.splitter()->handleWidth()});
    QTRY_VERIFY(f.colourTargetBox(Page::Time)->geometry().right() <
                f.controlPanel(Page::Time)->width());
}

void WindowTest::enterPressesTheDefaultButton() {
    FormFixture f;
    f->show();
    f.showPage(Page::Time);
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    f.channelBox()->setFocus();
    // The focus is on a list and not on the button, so "Stop" appears only if the key is passed on
    // to the start button of the page in front.
    QTest::keyClick(f.channelBox(), Qt::Key_Return);
    QCOMPARE(f.startButton(Page::Time)->text(), QStringLiteral("Stop"));
    f.showPage(Page::Xy);
    f.xChannelBox()->setFocus();
    // The second page uses the keypad's Enter, which Qt reports as a different key from Return.
    QTest::keyClick(f.xChannelBox(), Qt::Key_Enter);
    QCOMPARE(f.startButton(Page::Xy)->text(), QStringLiteral("Stop"));
}

void WindowTest::healthReadOutInTheLocalesWay_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("text");
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("German")
        << german << true
        << "Anfragen 1235/s, beantwortet 33/s, ohne Antwort 2 (1,7 %)\n"
           "Umlaufzeit 0,2 ms (Median), 18,0 ms (99 %); Lücken 1 (größte 95 ms)";
    QTest::newRow("German, nothing answered")
        << german << false
        << "Anfragen 0/s, beantwortet 0/s, ohne Antwort 0 (0,0 %)\n"
           "Umlaufzeit –; Lücken 0 (größte 0 ms)";
    QTest::newRow("English")
        << english << true
        << "Anfragen 1235/s, beantwortet 33/s, ohne Antwort 2 (1.7 %)\n"
           "Umlaufzeit 0.2 ms (Median), 18.0 ms (99 %); Lücken 1 (größte 95 ms)";
}

// The read-out's numbers take the locale's decimal separator, as the recording and CSV files do,
// and no thousands separator, which a German would read as a decimal one in English figures.
void WindowTest::healthReadOutInTheLocalesWay() {
    QFETCH(QLocale, locale);
    QFETCH(bool, answered);
    QFETCH(QString, text);
    LinkHealthFigures figures;
    if (answered) {
        figures.requestsPerSecond = 1234.6;
        figures.answersPerSecond = 33.2;
        figures.roundTrips = 5;
        figures.roundTripMedianMs = 0.2;
        figures.roundTripP99Ms = 17.96;
        figures.requests = 120;
        figures.unanswered = 2;
        figures.gaps = 1;
        figures.largestGapMs = 95;
    }
    // A QLocale built without arguments is a copy of the current default, so this keeps the
    // setting to go back to.
    const QLocale before;
    QLocale::setDefault(locale);
    const QString shown = WindowDriver::healthText(figures);
    // The window is built while the row's locale is in force, because its first read-out is
    // formatted then.
    FormFixture f;
    const QString atStart = f.healthLabel()->text();
    // The old locale returns before any comparison, since a failing QCOMPARE leaves the function
    // at once and later tests would run with the wrong one.
    QLocale::setDefault(before);
    QCOMPARE(shown, text);
    // The window's read-out before any connection.
    QVERIFY2(
        atStart.contains(QStringLiteral("(0") + locale.decimalPoint() + QStringLiteral("0 %)")),
        qPrintable(atStart));
}

// Every line of the read-out with its widest figures, reactions too, is whole in the window as it
// starts: nothing runs past the page's edge.
void WindowTest::healthReadOutFitsTheStartingWindow() {
    LinkHealthFigures figures;
    figures.requestsPerSecond = 1000;
    figures.answersPerSecond = 1000;
    figures.requests = 1'999'999;
    figures.unanswered = 63039;
    figures.roundTrips = 10;
    figures.roundTripMedianMs = 150.4;
    figures.roundTripP99Ms = 999.9;
    figures.gaps = 63039;
    figures.largestGapMs = 10000;
    figures.reactions = 12;
    figures.reactionMedianMs = 10.05;
    figures.reactionWorstMs = 250.25;
    FormFixture f;
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    f.showPage(Page::Connection);
    QLabel* label = f.healthLabel();
    QTRY_VERIFY(label->isVisible());
    QCoreApplication::processEvents();
    const QString uncertain = [&] {
        LinkHealthFigures u = figures;
        u.roundTripUncertain = true;
        return WindowDriver::healthText(u);
    }();
    QVERIFY2(uncertain.contains(QStringLiteral("\nUmlaufzeit unsicher; Lücken 63039")),
             qPrintable(uncertain));
    auto* page = f->findChild<wavelo::ui::ConnectionPage*>();
    QVERIFY(page);
    auto* recording = page->findChild<wavelo::ui::RecordingPanel*>();
    QVERIFY(recording);
    const int recordingTop = recording->y();
    for (const QString& text : {WindowDriver::healthText(figures), uncertain}) {
        page->showHealth(text);
        QCOMPARE(label->text(), text);
        const QStringList lines = text.split(QLatin1Char('\n'));
        QVERIFY(label->height() >= int(lines.size()) * label->fontMetrics().lineSpacing());
        // What lies below moves down, not under the read-out.
        QTRY_COMPARE(recording->y(), recordingTop + label->height() - 30);
        const int visible = label->parentWidget()->width() - label->x();
        for (const QString& line : lines) {
            const int width = label->fontMetrics().horizontalAdvance(line);
            QVERIFY2(
                width <= std::min(visible, label->width()),
                qPrintable(QStringLiteral("%1 px of %2: %3").arg(width).arg(visible).arg(line)));
        }
    }
}

WAVELO_TEST_MAIN(WindowTest)
// The window's group boxes keep their painting between changes: they must look exactly as the
// style paints a group box, and change with their state.
// Qt's own texts, the file dialog's and the standard buttons', are German like the window's.
void WindowTest::qtOwnDialogsSpeakGerman() {
    QFileDialog dialog(nullptr, QStringLiteral("Aufzeichnung öffnen"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    const auto* fileName = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    const auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(lookIn && fileName && buttons);
    QCOMPARE(lookIn->text(), QStringLiteral("Suchen in:"));
    QCOMPARE(fileName->text().remove(QLatin1Char('&')), QStringLiteral("Dateiname:"));
    QStringList texts;
    for (const QAbstractButton* button : buttons->buttons())
        texts << button->text().remove(QLatin1Char('&'));
    texts.sort();
    QCOMPARE(texts, QStringList({QStringLiteral("Abbrechen"), QStringLiteral("Speichern")}));
}

void WindowTest::groupBoxKeepsItsLook() {
    QWidget parent;
    parent.resize(420, 120);
    QGroupBox plain(QStringLiteral("Testbed"), &parent);
    plain.setGeometry(0, 0, 201, 105);
    QGroupBox* kept = makeGroupBox(&parent, QStringLiteral("Testbed"), {210, 0, 201, 105});
    // Drawn once into a picture and then onto the window, a half-transparent pixel may round
    // one step differently: that is the same look.
    const auto same = [&] {
        const QImage a = kept->grab().toImage();
        const QImage b = plain.grab().toImage();
        if (a.size() != b.size())
            return false;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                if (std::abs(qRed(p) - qRed(q)) > 1 || std::abs(qGreen(p) - qGreen(q)) > 1 ||
                    std::abs(qBlue(p) - qBlue(q)) > 1 || std::abs(qAlpha(p) - qAlpha(q)) > 1)
                    return false;
            }
        return true;
    };
    QVERIFY(same());
    kept->setEnabled(false);
    plain.setEnabled(false);
    QVERIFY(same());
    kept->setTitle(QStringLiteral("Verbindung"));
    QVERIFY(!same());
    plain.setTitle(QStringLiteral("Verbindung"));
    QVERIFY(same());
}

void WindowTest::openListShowsItsHighlight_data() {
    QTest::addColumn<int>("page");
    QTest::newRow("Timeyt, white") << int(Page::Time);
    QTest::newRow("timedd") << int(Page::Bit);
}

// The highlighted row of an open list must stand out from its background: the text differs
// clearly from the colour most of the row has.
void WindowTest::openListShowsItsHighlight() {
    QFETCH(int, page);
    FormFixture f;
    f->show();
    f.showPage(Page(page));
    QComboBox* box = f.timeBaseBox(Page(page));
    box->showPopup();
    QAbstractItemView* view = box->view();
    QTRY_VERIFY(view->isVisible());
    const QRect row = view->visualRect(box->model()->index(box->currentIndex(), 0));
    const QImage image = view->viewport()->grab(row).toImage();
    box->hidePopup();
    QHash<QRgb, int> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++colours[image.pixel(x, y)];
    QRgb background = 0;
    for (auto it = colours.cbegin(); it != colours.cend(); ++it)
        if (it.value() > colours.value(background))
            background = it.key();
    int strongest = 0;
    for (auto it = colours.cbegin(); it != colours.cend(); ++it)
        strongest = std::max(strongest, std::abs(qGray(it.key()) - qGray(background)));
    QVERIFY2(strongest > 100, qPrintable(QStringLiteral("text contrast %1").arg(strongest)));
}

#include "tst_window.moc"
