#include "windowdriver.h"

#include "device/devicesession.h"
#include "device/reconnectpolicy.h"
#include "traces/bittrace.h"
#include "traces/timetrace.h"
#include "traces/xytrace.h"
#include "ui/bitchartview.h"
#include "ui/connectionpage.h"
#include "ui/livepanel.h"
#include "ui/mainwindow.h"
#include "ui/measurementswindow.h"
#include "ui/sweptinspector.h"
#include "ui/triggercontrol.h"
#include "ui/tychartview.h"
#include "ui/xychartview.h"
#include "ui/xyinspector.h"
#include "widgets/chartwidget.h"
#include "widgets/colourcombobox.h"
#include "widgets/consoleview.h"
#include "widgets/indicatorled.h"
#include "widgets/needlemeter.h"
#include "widgets/screenpacer.h"
#include "widgets/wrappingtabwidget.h"
#include "workbench/consolelog.h"
#include "workbench/workbench.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QToolButton>

using namespace wavelo;

namespace {
// Gives the object name of a page, which is also the place where a new Page value has to be
// entered. With no default in the switch, a compiler that warns about unhandled enum values can
// point to a missing case. The return after it covers a value outside the enum.
const char* pageName(WindowDriver::Page which) {
    switch (which) {
    case WindowDriver::Page::Title:
        return "titlePage";
    case WindowDriver::Page::Connection:
        return "connectionPage";
    case WindowDriver::Page::Time:
        return "tyPage";
    case WindowDriver::Page::Xy:
        return "xyPage";
    case WindowDriver::Page::Bit:
        return "bitPage";
    }
    return "";
}
} // namespace

// Searches all levels below root, but not root itself, and gives the first object that has both
// the name and the class. A derived class matches too, so asking for QWidget finds a button. It
// works on QObject and not QWidget so that actions and other objects without a surface are found
// as well. A null root or no match gives null.
QObject* WindowDriver::findNamed(const QObject* root, const char* name, const QMetaObject& type) {
    if (!root)
        return nullptr;
    const QString wanted = QString::fromLatin1(name);
    // The first match wins, so a name has to be unique for its class below the given root. Where
    // it is not, start from a smaller root, as panelConnectButton() does.
    for (QObject* child : root->findChildren<QObject*>(wanted))
        if (child->metaObject()->inherits(&type))
            return child;
    return nullptr;
}

// Passes a found object through and ends the program with qFatal on null. The message names the
// control and the root searched, which tells a wrong name from a missing window. Whoever gets a
// pointer from here can use it without a null test.
QObject* WindowDriver::checked(const QObject* root, QObject* found, const char* name) {
    if (!found)
        qFatal("WindowDriver: no control \"%s\" in \"%s\"", name,
               root ? qPrintable(root->objectName()) : "(no window)");
    return found;
}

// Gives a part of the window as the root for a further search, which keeps names that also occur
// elsewhere apart.
QObject* WindowDriver::part(const char* name) const {
    return found<QWidget>(m_window, name);
}

device::DeviceSession& WindowDriver::session() const {
    return m_window->workbench().session();
}

device::ReconnectPolicy& WindowDriver::reconnect() const {
    return m_window->workbench().reconnect();
}

QString WindowDriver::logPath() const {
    return session().logPath();
}

quint64 WindowDriver::framesProcessed() const {
    return session().framesProcessed();
}

quint64 WindowDriver::badFrames() const {
    return session().badFrames();
}

traces::TimeTrace* WindowDriver::ty() const {
    return &m_window->workbench().timeTrace();
}

traces::XyTrace* WindowDriver::xy() const {
    return &m_window->workbench().xyTrace();
}

traces::BitTrace* WindowDriver::bit() const {
    return &m_window->workbench().bitTrace();
}

ui::FileDialogs& WindowDriver::fileDialogs() const {
    return m_window->m_dialogs;
}

quint64 WindowDriver::screenRefreshes() const {
    return m_window->m_pacer->refreshes();
}

QString WindowDriver::statusText() const {
    return statusLabel()->text();
}

QString WindowDriver::latchedAlarmText() const {
    const QLabel* alarms = found<QLabel>(m_window, "alarmLabel");
    return alarms->isHidden() ? QString() : alarms->text();
}

widgets::WrappingTabWidget* WindowDriver::pages() const {
    return found<widgets::WrappingTabWidget>(m_window, "pages");
}
QWidget* WindowDriver::page(Page which) const {
    return found<QWidget>(m_window, pageName(which));
}
// Selects by page widget and not by index, so the order of the tabs does not matter here.
void WindowDriver::showPage(Page which) const {
    pages()->setCurrentWidget(page(which));
}
// Qt emits activated only when a user picks an entry, not on setCurrentIndex(), so it is emitted
// by hand for the slots that listen to it. It comes after the index is set, so that they read the
// new choice. It is also emitted when the index was current already, as when a user picks the same
// entry again.
void WindowDriver::choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
}
QSplitter* WindowDriver::splitter() const {
    return found<QSplitter>(m_window, "splitter");
}
QLabel* WindowDriver::statusLabel() const {
    return found<QLabel>(m_window, "statusLabel");
}

QLabel* WindowDriver::editionLabel() const {
    return control<QLabel>(Page::Title, "editionLabel");
}
QLabel* WindowDriver::homePageLink() const {
    return control<QLabel>(Page::Title, "homePageLink");
}
QLabel* WindowDriver::filesLabel() const {
    return control<QLabel>(Page::Title, "filesLabel");
}

QComboBox* WindowDriver::serverBox() const {
    return control<QComboBox>(Page::Connection, "serverBox");
}
QComboBox* WindowDriver::portBox() const {
    return control<QComboBox>(Page::Connection, "portBox");
}
QPushButton* WindowDriver::connectButton() const {
    return control<QPushButton>(Page::Connection, "connectButton");
}
QPushButton* WindowDriver::closeButton() const {
    return control<QPushButton>(Page::Connection, "closeButton");
}
QCheckBox* WindowDriver::pollCheck() const {
    return control<QCheckBox>(Page::Connection, "pollCheck");
}
QComboBox* WindowDriver::pollCommandBox() const {
    return control<QComboBox>(Page::Connection, "pollCommandBox");
}
QLineEdit* WindowDriver::sendEdit() const {
    return control<QLineEdit>(Page::Connection, "sendEdit");
}
QPushButton* WindowDriver::sendButton() const {
    return control<QPushButton>(Page::Connection, "sendButton");
}
QCheckBox* WindowDriver::crCheck() const {
    return control<QCheckBox>(Page::Connection, "crCheck");
}
QCheckBox* WindowDriver::lfCheck() const {
    return control<QCheckBox>(Page::Connection, "lfCheck");
}
QCheckBox* WindowDriver::echoCheck() const {
    return control<QCheckBox>(Page::Connection, "echoCheck");
}
QCheckBox* WindowDriver::serverDataCheck() const {
    return control<QCheckBox>(Page::Connection, "serverDataCheck");
}
QCheckBox* WindowDriver::logFileCheck() const {
    return control<QCheckBox>(Page::Connection, "logFileCheck");
}
QPushButton* WindowDriver::deleteLogButton() const {
    return control<QPushButton>(Page::Connection, "deleteLogButton");
}
QCheckBox* WindowDriver::autoConnectCheck() const {
    return control<QCheckBox>(Page::Connection, "autoConnectCheck");
}
QLabel* WindowDriver::healthLabel() const {
    return control<QLabel>(Page::Connection, "healthLabel");
}
// Uses the window's own formatting function, so a caller can work out the text for given figures
// without repeating the format.
QString WindowDriver::healthText(const device::LinkHealthFigures& figures) {
    return ui::linkHealthText(figures);
}
widgets::ConsoleView* WindowDriver::console() const {
    return control<widgets::ConsoleView>(Page::Connection, "console");
}

void WindowDriver::connectTo(quint16 port) const {
    connectTo(QStringLiteral("127.0.0.1"), port);
}
// Both fields are filled before the click, since the click is what starts the connection.
// setEditText() changes the text in the box and adds no entry to its list. The method returns
// without waiting for the device to answer.
void WindowDriver::connectTo(const QString& host, quint16 port) const {
    serverBox()->setEditText(host);
    portBox()->setEditText(QString::number(port));
    clickConnect();
}
// QAbstractButton::click() does nothing on a disabled button, so a call in the wrong state passes
// silently. The same goes for the other methods here that click.
void WindowDriver::clickConnect() const {
    connectButton()->click();
}
void WindowDriver::clickClose() const {
    closeButton()->click();
}
void WindowDriver::send(const QString& text) const {
    sendEdit()->setText(text);
    sendButton()->click();
}
// Reads the log model and not the text on screen, so the result does not depend on what the view
// has drawn. The log keeps only its newest lines, so early ones may have gone.
QStringList WindowDriver::consoleLines() const {
    return m_window->workbench().console().lines();
}

QCheckBox* WindowDriver::recordCheck() const {
    return control<QCheckBox>(Page::Connection, "recordCheck");
}
QLabel* WindowDriver::recordLabel() const {
    return control<QLabel>(Page::Connection, "recordLabel");
}
QPushButton* WindowDriver::replayButton() const {
    return control<QPushButton>(Page::Connection, "replayButton");
}
QCheckBox* WindowDriver::paceCheck() const {
    return control<QCheckBox>(Page::Connection, "paceCheck");
}
QPushButton* WindowDriver::pauseButton() const {
    return control<QPushButton>(Page::Connection, "pauseButton");
}
QPushButton* WindowDriver::stopButton() const {
    return control<QPushButton>(Page::Connection, "stopButton");
}

QWidget* WindowDriver::rightPanel() const {
    return found<QWidget>(m_window, "livePanel");
}
widgets::NeedleMeter* WindowDriver::meterA() const {
    return found<widgets::NeedleMeter>(part("livePanel"), "meterA");
}
widgets::NeedleMeter* WindowDriver::meterB() const {
    return found<widgets::NeedleMeter>(part("livePanel"), "meterB");
}
QLabel* WindowDriver::readoutLabel() const {
    return found<QLabel>(part("livePanel"), "readoutLabel");
}
// The LEDs are numbered in their object names: bit 3 is looked up as "inputLed3". The range is not
// checked here, so a number without an LED is simply a name that is not found.
widgets::IndicatorLed* WindowDriver::inputLed(int bit) const {
    // The array is held in a variable because constData() points into it and must stay valid
    // during the search.
    const QByteArray name = "inputLed" + QByteArray::number(bit);
    return found<widgets::IndicatorLed>(part("livePanel"), name.constData());
}
QCheckBox* WindowDriver::outputBox(int bit) const {
    const QByteArray name = "outputBox" + QByteArray::number(bit);
    return found<QCheckBox>(part("livePanel"), name.constData());
}
QLabel* WindowDriver::timeLabel() const {
    return found<QLabel>(part("livePanel"), "timeLabel");
}
// The connection page has a "connectButton" too. Starting from the live panel picks the panel's
// one.
QPushButton* WindowDriver::panelConnectButton() const {
    return found<QPushButton>(part("livePanel"), "connectButton");
}
QProgressBar* WindowDriver::linkBar() const {
    return found<QProgressBar>(part("livePanel"), "linkBar");
}
QGroupBox* WindowDriver::testbedGroup() const {
    return found<QGroupBox>(part("livePanel"), "testbedGroup");
}
QSlider* WindowDriver::trackBar() const {
    return found<QSlider>(part("livePanel"), "trackBar");
}
QLabel* WindowDriver::pollStateLabel() const {
    return found<QLabel>(part("livePanel"), "pollStateLabel");
}
// Makes the slider report a move even if it already stands at the wanted position. QSlider emits
// valueChanged only when the value changes, so it is first set one step aside. With a maximum of
// 10, a slider at 4 asked for 4 goes to 5 and back; one at 10 asked for 10 goes to 9 and back.
// Listeners then see two changes, the last with the wanted value.
void WindowDriver::moveTrackBar(int position) const {
    QSlider* bar = trackBar();
    // At the maximum the side step has to go down, as setValue() would limit maximum + 1 to the
    // maximum and nothing would change.
    if (bar->value() == position)
        bar->setValue(position == bar->maximum() ? position - 1 : position + 1);
    bar->setValue(position);
}
void WindowDriver::styleAsWindowMeter(widgets::NeedleMeter& meter) {
    ui::styleWindowMeter(meter);
}

widgets::ChartWidget* WindowDriver::chart(Page recorder) const {
    return control<widgets::ChartWidget>(recorder, "chart");
}
QWidget* WindowDriver::controlPanel(Page recorder) const {
    return control<QWidget>(recorder, "controlPanel");
}
QPushButton* WindowDriver::startButton(Page recorder) const {
    return control<QPushButton>(recorder, "startButton");
}
QComboBox* WindowDriver::colourTargetBox(Page recorder) const {
    return control<QComboBox>(recorder, "colourTargetBox");
}
widgets::ColourComboBox* WindowDriver::colourBox(Page recorder) const {
    return control<widgets::ColourComboBox>(recorder, "colourBox");
}
QToolButton* WindowDriver::copyMenuButton(Page recorder) const {
    return control<QToolButton>(recorder, "copyMenuButton");
}
QMenu* WindowDriver::copyMenu(Page recorder) const {
    return control<QMenu>(recorder, "copyMenu");
}
QAction* WindowDriver::copyPictureAction(Page recorder) const {
    return control<QAction>(recorder, "copyPictureAction");
}
QAction* WindowDriver::copyTextAction(Page recorder) const {
    return control<QAction>(recorder, "copyTextAction");
}
QAction* WindowDriver::saveCsvAction(Page recorder) const {
    return control<QAction>(recorder, "saveCsvAction");
}
void WindowDriver::clickStart(Page recorder) const {
    startButton(recorder)->click();
}
void WindowDriver::startTimeRecording() const {
    if (!ty()->recording())
        clickStart(Page::Time);
}
void WindowDriver::startXyRecording() const {
    if (!xy()->recording())
        clickStart(Page::Xy);
}
void WindowDriver::startBitRecording() const {
    if (!bit()->recording())
        clickStart(Page::Bit);
}

QComboBox* WindowDriver::timeBaseBox(Page recorder) const {
    return control<QComboBox>(recorder, "timeBaseBox");
}
QCheckBox* WindowDriver::continuousCheck(Page recorder) const {
    return control<QCheckBox>(recorder, "continuousCheck");
}
ui::TriggerControl* WindowDriver::trigger(Page recorder) const {
    return control<ui::TriggerControl>(recorder, "trigger");
}
QComboBox* WindowDriver::channelBox() const {
    return control<QComboBox>(Page::Time, "channelBox");
}
ui::ChartInspector* WindowDriver::inspector(Page recorder) const {
    return control<ui::ChartInspector>(recorder, "inspector");
}
ui::SweptInspector* WindowDriver::sweptInspector(Page recorder) const {
    return control<ui::SweptInspector>(recorder, "inspector");
}
ui::XyInspector* WindowDriver::xyInspector() const {
    return control<ui::XyInspector>(Page::Xy, "inspector");
}
QAction* WindowDriver::chartAction(Page recorder, const char* name) const {
    return control<QAction>(recorder, name);
}
ui::MeasurementsWindow* WindowDriver::measurementsWindow(Page recorder) const {
    return control<ui::MeasurementsWindow>(recorder, "measurementsWindow");
}
ui::TyChartView* WindowDriver::tyView() const {
    return control<ui::TyChartView>(Page::Time, "view");
}
ui::BitChartView* WindowDriver::bitView() const {
    return control<ui::BitChartView>(Page::Bit, "view");
}

// These controls are asked for on the XY page alone, so the getters from here on take no page
// argument.
QComboBox* WindowDriver::speedBox() const {
    return control<QComboBox>(Page::Xy, "speedBox");
}
QComboBox* WindowDriver::xChannelBox() const {
    return control<QComboBox>(Page::Xy, "xChannelBox");
}
QComboBox* WindowDriver::yChannelBox() const {
    return control<QComboBox>(Page::Xy, "yChannelBox");
}
QLabel* WindowDriver::xVoltsLabel() const {
    return control<QLabel>(Page::Xy, "xVoltsLabel");
}
QLabel* WindowDriver::yVoltsLabel() const {
    return control<QLabel>(Page::Xy, "yVoltsLabel");
}
QProgressBar* WindowDriver::fillBar() const {
    return control<QProgressBar>(Page::Xy, "fillBar");
}
ui::XyChartView* WindowDriver::xyView() const {
    return control<ui::XyChartView>(Page::Xy, "view");
}
