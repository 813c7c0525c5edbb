#pragma once

#include "app/errorreporter.h"
#include "link/framestream.h"
#include "link/logfile.h"

#include <QMainWindow>

class ConnectionPage;
class LivePanel;
class QLabel;
class QSplitter;
class QTabWidget;
class QTimer;
class TTCPClient;
struct DeviceSample;

// The one window. It composes the pages and the right-hand panel and wires their handlers;
// the session, the intake, the polling and the outputs are its own handlers, split over
// several source files by subject.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // programPath names the program file; the settings and log files lie beside it.
    explicit TForm1(const QString& programPath, QWidget* parent = nullptr);
    ~TForm1() override;

    ErrorReporter& errors() { return m_errors; }
    QString settingsPath() const;
    QString logPath() const { return m_log.path(); }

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
    void SendDigitalOut();
    // Console and log.
    void ConsoleWrite(const QString& text);
    void LogWrite(const QByteArray& text);
    void ButtonEraseClick();
    void ParkMeters();

    // What the status line shows.
    QString statusText() const;
    // The polling timer's interval; 0 means stopped.
    void setTimerInterval(int ms);
    int timerInterval() const;
    int digitalOut() const { return digitalout; }
    // Frames found and handed to decoding since start; the load bench reads it.
    quint64 framesProcessed() const { return m_framesProcessed; }

    QTabWidget* PageControl1;
    QSplitter* Splitter1;
    QWidget* TabSheet3;
    ConnectionPage* TabSheet1;
    LivePanel* Panel1;
    QLabel* StatusBar1;
    QTimer* Timer1;
    TTCPClient* SocketClient = nullptr;

private:
    void ClientConnect();
    void ClientData();
    void ClientClose();
    void ClientError(int code, const QString& message);
    void closeSteps();
    void setSessionControls(bool idle);
    void setStatus(const QString& text);
    void processFrame(const QByteArray& frame);
    void showSample(const DeviceSample& sample);
    QByteArray withLineEnding(const QByteArray& text) const;
    void buildWindow();

    QString m_programPath;
    ErrorReporter m_errors;
    LogFile m_log;
    // Frames may be split over reads or joined in one; the stream finds them across reads.
    FrameStream m_frames;
    int digitalout = 0;
    quint64 m_framesProcessed = 0;
};
