#pragma once

#include "app/errorreporter.h"
#include "link/frame.h"

#include <memory>
#include <QMainWindow>

class BitPage;
class ColourSettings;
class BitRecorder;
class ConnectionPage;
class LivePanel;
class TyPage;
class TyRecorder;
class XyPage;
class XyRecorder;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class TPageControl;
class DeviceSession;
class ScreenPacer;
struct DeviceSample;

// The one window. It composes the pages and the right-hand panel and wires their handlers to
// the device session; what the session tells is shown by handlers split over several source
// files by subject.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // programPath names the program file; the settings and log files lie beside it.
    explicit TForm1(const QString& programPath, QWidget* parent = nullptr);
    ~TForm1() override;

    ErrorReporter& errors() { return m_errors; }
    QString settingsPath() const;
    QString logPath() const;
    DeviceSession& session() const { return *m_session; }

    // The create and destroy steps, in their fixed order.
    void FormCreate();
    void FormDestroy();

    // Session.
    void Button1Click();
    void Button2Click();
    void Button3Click();
    // Polling and outputs.
    void Timer1Timer();
    void TrackBar1Change();
    void CheckBox7Click();
    // The intake of one received text, as one read delivered it: log, echo, frames.
    void takeReceivedText(const QByteArray& text);
    // Recorders.
    void TimeytChange();
    void ytstartClick();
    void ytchannelChange();
    void xystartClick();
    void xytimeChange();
    void ComboBoxXYXChange();
    void timeddChange();
    void ddstartClick();
    // Clipboard export.
    void Kopieren1Click();
    void KopierenalsText1Click();
    void KopierenalsText2Click();
    void MenuItem1Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    // Colour settings.
    void ytcolorselChange();
    void xycolorselChange();
    void ddcolorselChange();
    void ytcolorChange();
    void xycolorChange();
    void ddcolorChange();
    // Console and log.
    void ConsoleWrite(const QString& text);
    void ButtonEraseClick();
    void ParkMeters();

    // What the status line shows.
    QString statusText() const;
    // The polling timer's interval; 0 means stopped.
    void setTimerInterval(int ms);
    int timerInterval() const;
    int digitalOut() const;
    // Frames found and handed to decoding since start; the load bench reads it.
    quint64 framesProcessed() const;
    // Frames found that failed decoding since start.
    quint64 badFrames() const;
    // Repaints of the window that reached the screen since start (at most one per display frame).
    quint64 screenRefreshes() const;

    TPageControl* PageControl1;
    QSplitter* Splitter1;
    QWidget* TabSheet3;
    ConnectionPage* TabSheet1;
    TyPage* TabSheet2;
    XyPage* TabSheet4;
    BitPage* TabSheet5;
    LivePanel* Panel1;
    QLabel* StatusBar1;
    // The recorders with their buffers, made by the create step.
    TyRecorder* ty() const { return m_ty; }
    XyRecorder* xy() const { return m_xy; }
    BitRecorder* bit() const { return m_bit; }

protected:
    // Enter that the focused control leaves unused presses the default button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Connects a signal to one of the window's handlers. What the handler raises is shown in the
    // error box right there and goes no further: it would otherwise unwind through the
    // emitting widget's code.
    template <typename Sender, typename Signal, typename... Args>
    void handle(const Sender* sender, Signal signal, void (TForm1::*handler)(Args...)) {
        connect(sender, signal, this, [this, handler](Args... args) {
            m_errors.run([&] { (this->*handler)(args...); });
        });
    }
    QPushButton* defaultButtonFor(QWidget* focus) const;
    void wireSession();
    void SessionAttempt(const QString& host, const QString& port);
    void ClientConnect();
    void ClientClose();
    void ClientError(const QString& message);
    void SessionClosed();
    void ClientText(const QByteArray& text);
    void LogFailed(const QString& message);
    void setSessionControls(bool idle);
    void setStatus(const QString& text);
    void processSample(const DeviceSample& sample, const QByteArray& frame);
    void showSample(const DeviceSample& sample);
    void reportBadFrame(const QString& message);
    void buildWindow();
    void wireRecorders();
    void wireColours();
    void restoreColours();
    void setOutputBoxes(int value);
    void copyText(const QString& rows);
    void popUpAtClientArea(QMenu* menu);

    QString m_programPath;
    ErrorReporter m_errors;
    DeviceSession* m_session = nullptr;
    FrameTimeTexts m_timeTexts;
    // The box for a bad frame comes once per connection; later ones are counted in the status.
    bool m_badFrameBoxShown = false;
    int m_badFramesSinceBox = 0;
    TyRecorder* m_ty = nullptr;
    XyRecorder* m_xy = nullptr;
    BitRecorder* m_bit = nullptr;
    ScreenPacer* m_pacer = nullptr;
    std::unique_ptr<ColourSettings> m_tyColours;
    std::unique_ptr<ColourSettings> m_xyColours;
    std::unique_ptr<ColourSettings> m_bitColours;
};
