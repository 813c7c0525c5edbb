#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class ConsoleView;
class DeviceSession;
class ErrorReporter;
struct LinkHealthFigures;
class ReconnectPolicy;
class RecordingPanel;

// The "Ver&bindung" page: server and port, the request command, typed text with its line
// ending, the console switches and the console itself. It drives the device session's
// connect, close (both through the reconnect policy) and send, keeps the session's and the
// policy's settings in line with its switches and shows what the session receives.
class ConnectionPage : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionPage(QWidget* parent = nullptr);

    // Wires the page's controls to the session and its reconnect policy, every handler through
    // the error reporter.
    void attach(DeviceSession* session, ReconnectPolicy* reconnect, ErrorReporter& errors);

    void onConnectClicked();
    void onCloseClicked();
    void onSendClicked();
    void onEraseClicked();

    // Writes a line to the console while "A&usgabe" is ticked.
    void consoleWrite(const QString& text);

    // The console keeps only the newest lines: before a line is added, the oldest go until at
    // most this many remain.
    static constexpr int ConsoleKeep = 20;

    // Appends one line to the console (the caller checks the switch).
    void appendConsoleLine(const QString& text);
    void clearConsole();
    QStringList consoleLines() const;

    QWidget* controlsPanel;
    QGroupBox* serverGroup;
    QLabel* serverLabel;
    QComboBox* serverBox;
    QLabel* portLabel;
    QComboBox* portBox;
    QPushButton* closeButton;
    QPushButton* connectButton;
    QGroupBox* pollGroup;
    QCheckBox* pollCheck;
    QComboBox* pollCommandBox;
    QGroupBox* sendGroup;
    QLineEdit* sendEdit;
    QPushButton* sendButton;
    QCheckBox* crCheck;
    QCheckBox* lfCheck;
    QCheckBox* CheckBoxlog;
    QCheckBox* CheckData;
    QCheckBox* Checklogger;
    QPushButton* ButtonErase;
    QLabel* dataWithLabel;
    QCheckBox* autoConnectCheck;
    QLabel* healthLabel;
    // Recording to a file and replay, between the controls and the console.
    RecordingPanel* recordingPanel;
    ConsoleView* console;

    // Shows the link's health in the read-out, while the page is shown (a hidden read-out is
    // left as it is: it costs nothing at 1 ms polling).
    void showHealth(const QString& text);

signals:
    // Whether a connection may be started: the Connect buttons elsewhere follow.
    void connectAllowed(bool allowed);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshView();
    void setSessionControls(bool idle);
    void onConnected();
    void onClosed();
    void onPeerClosed();
    void onDeviceSilent();
    void onReceived(const QByteArray& bytes);
    void onLogFailed();
    void onReconnectPending();
    void onReconnectStopped();

    DeviceSession* m_session = nullptr;
    ReconnectPolicy* m_reconnect = nullptr;

    // The console's lines as written, CR and LF included; the view shows them without.
    QStringList m_lines;
    // Lines that have left the console so far; lets a selection in the view follow its lines.
    qint64 m_dropped = 0;
    // At 1 ms polling the console gets a line per frame: the view is brought up to date at
    // most every ViewRefreshMs, not per line.
    static constexpr int ViewRefreshMs = 40;
    QTimer* m_refresh;
    bool m_viewStale = false;
};

// The link health read-out's two lines, numbers in the locale's way.
QString LinkHealthText(const LinkHealthFigures& figures);

// The server presets of the connection page; the sixth is the default server.
QStringList ServerPresets();
QString DefaultServer();
