#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QSplitter;
class QToolButton;
class QWidget;

namespace wavelo::device {
class DeviceSession;
struct LinkHealthFigures;
class ReconnectPolicy;
} // namespace wavelo::device

namespace wavelo::traces {
class BitTrace;
class TimeTrace;
class XyTrace;
} // namespace wavelo::traces

namespace wavelo::ui {
class BitChartView;
class ChartInspector;
struct FileDialogs;
class MainWindow;
class MeasurementsWindow;
class SweptInspector;
class TriggerControl;
class XyInspector;
class TyChartView;
class XyChartView;
} // namespace wavelo::ui

namespace wavelo::widgets {
class ChartWidget;
class ColourComboBox;
class ConsoleView;
class IndicatorLed;
class NeedleMeter;
class WrappingTabWidget;
} // namespace wavelo::widgets

// Drives the window as a user does, through its controls found by their object names: the pages
// keep their widgets to themselves, and tests and benches reach them only through here. A
// control that is missing is a broken test, and ends the program with its name.
class WindowDriver {
public:
    enum class Page { Title, Connection, Time, Xy, Bit };

    explicit WindowDriver(wavelo::ui::MainWindow* window = nullptr) : m_window(window) {}

    wavelo::ui::MainWindow& window() const { return *m_window; }

    // What the window holds, as its bench has it.
    wavelo::device::DeviceSession& session() const;
    // Whether the session's lost connections are tried again.
    wavelo::device::ReconnectPolicy& reconnect() const;
    QString logPath() const;
    // Frames found and handed to decoding since start, and those that failed decoding.
    quint64 framesProcessed() const;
    quint64 badFrames() const;
    // The recorders' data: the bench's traces, which the pages draw.
    wavelo::traces::TimeTrace* ty() const;
    wavelo::traces::XyTrace* xy() const;
    wavelo::traces::BitTrace* bit() const;
    // The file choices of every page, which tests answer.
    wavelo::ui::FileDialogs& fileDialogs() const;
    // Repaints of the window that reached the screen since start (at most one per display frame).
    quint64 screenRefreshes() const;

    // The tab bar's pages and the panel on the right.
    wavelo::widgets::WrappingTabWidget* pages() const;
    QWidget* page(Page which) const;
    void showPage(Page which) const;
    QSplitter* splitter() const;
    QLabel* statusLabel() const;
    // What the status line shows; the latched alarms stand apart at its right end (empty while
    // none waits for an acknowledgement).
    QString statusText() const;
    QString latchedAlarmText() const;
    // Picks an item of a list as the user does: the list's page hears of it.
    static void choose(QComboBox* box, int index);
    // Any control of a page by its object name.
    template <typename T> T* control(Page which, const char* name) const {
        return found<T>(page(which), name);
    }

    // "&Wavelo"
    QLabel* editionLabel() const;
    QLabel* homePageLink() const;
    QLabel* filesLabel() const;

    // "Ver&bindung"
    QComboBox* serverBox() const;
    QComboBox* portBox() const;
    QPushButton* connectButton() const;
    QPushButton* closeButton() const;
    QCheckBox* pollCheck() const;
    QComboBox* pollCommandBox() const;
    QLineEdit* sendEdit() const;
    QPushButton* sendButton() const;
    QCheckBox* crCheck() const;
    QCheckBox* lfCheck() const;
    QCheckBox* echoCheck() const;
    QCheckBox* serverDataCheck() const;
    QCheckBox* logFileCheck() const;
    QPushButton* deleteLogButton() const;
    QCheckBox* autoConnectCheck() const;
    QLabel* healthLabel() const;
    // The text the health read-out shows for these figures, in the current locale.
    static QString healthText(const wavelo::device::LinkHealthFigures& figures);
    wavelo::widgets::ConsoleView* console() const;
    // Enters 127.0.0.1 (or host) and the port and clicks Connect.
    void connectTo(quint16 port) const;
    void connectTo(const QString& host, quint16 port) const;
    void clickConnect() const;
    void clickClose() const;
    // Types the text into the send field and clicks "&Senden".
    void send(const QString& text) const;
    // The console's lines as written, line ends included.
    QStringList consoleLines() const;

    // The recording row of "Ver&bindung".
    QCheckBox* recordCheck() const;
    QLabel* recordLabel() const;
    QPushButton* replayButton() const;
    QCheckBox* paceCheck() const;
    QPushButton* pauseButton() const;
    QPushButton* stopButton() const;

    // The panel on the right.
    QWidget* rightPanel() const;
    wavelo::widgets::NeedleMeter* meterA() const;
    wavelo::widgets::NeedleMeter* meterB() const;
    QLabel* readoutLabel() const;
    wavelo::widgets::IndicatorLed* inputLed(int bit) const;
    QCheckBox* outputBox(int bit) const;
    QLabel* timeLabel() const;
    QPushButton* panelConnectButton() const;
    QProgressBar* linkBar() const;
    QGroupBox* testbedGroup() const;
    QSlider* trackBar() const;
    QLabel* pollStateLabel() const;
    // Moves the track bar to a position as a drag would end there, even where it stands.
    void moveTrackBar(int position) const;
    // Gives a meter of its own the size and colours of the panel's two, for tests and benches
    // that watch one meter without a window.
    static void styleAsWindowMeter(wavelo::widgets::NeedleMeter& meter);

    // What the three recorder pages share.
    wavelo::widgets::ChartWidget* chart(Page recorder) const;
    // The strip of controls below the chart.
    QWidget* controlPanel(Page recorder) const;
    QPushButton* startButton(Page recorder) const;
    QComboBox* colourTargetBox(Page recorder) const;
    wavelo::widgets::ColourComboBox* colourBox(Page recorder) const;
    QToolButton* copyMenuButton(Page recorder) const;
    QMenu* copyMenu(Page recorder) const;
    QAction* copyPictureAction(Page recorder) const;
    QAction* copyTextAction(Page recorder) const;
    QAction* saveCsvAction(Page recorder) const;
    // Reading a chart: its inspector, an action of its menu by name ("pauseAction",
    // "cursorAAction", "measurementsAction", ...), and the "Messwerte" window once opened.
    wavelo::ui::ChartInspector* inspector(Page recorder) const;
    wavelo::ui::SweptInspector* sweptInspector(Page recorder) const;
    wavelo::ui::XyInspector* xyInspector() const;
    QAction* chartAction(Page recorder, const char* name) const;
    wavelo::ui::MeasurementsWindow* measurementsWindow(Page recorder) const;
    // Clicks Start (or Stop: the button toggles).
    void clickStart(Page recorder) const;
    // Start a recorder that is not recording yet.
    void startTimeRecording() const;
    void startXyRecording() const;
    void startBitRecording() const;

    // "&TY-Schreiber" and "B&it-Schreiber"
    QComboBox* timeBaseBox(Page recorder) const;
    QCheckBox* continuousCheck(Page recorder) const;
    // "Trigger…" of the TY and bit pages, with what it sets.
    wavelo::ui::TriggerControl* trigger(Page recorder) const;
    QComboBox* channelBox() const;
    wavelo::ui::TyChartView* tyView() const;
    wavelo::ui::BitChartView* bitView() const;

    // "&XY-Schreiber"
    QComboBox* speedBox() const;
    QComboBox* xChannelBox() const;
    QComboBox* yChannelBox() const;
    QLabel* xVoltsLabel() const;
    QLabel* yVoltsLabel() const;
    QProgressBar* fillBar() const;
    wavelo::ui::XyChartView* xyView() const;

protected:
    void bind(wavelo::ui::MainWindow* window) { m_window = window; }

private:
    QObject* part(const char* name) const;
    template <typename T> static T* found(const QObject* root, const char* name) {
        return static_cast<T*>(checked(root, findNamed(root, name, T::staticMetaObject), name));
    }
    static QObject* findNamed(const QObject* root, const char* name, const QMetaObject& type);
    static QObject* checked(const QObject* root, QObject* found, const char* name);

    wavelo::ui::MainWindow* m_window;
};
