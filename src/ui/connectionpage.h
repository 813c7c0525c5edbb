#pragma once

#include "workbench/benchsettings.h"

#include <QKeySequence>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace wavelo::device {
class DeviceSession;
struct LinkHealthFigures;
struct LinkState;
class ReconnectPolicy;
} // namespace wavelo::device

namespace wavelo::widgets {
class ConsoleView;
}

namespace wavelo::workbench {
class ConsoleLog;
class Workbench;
} // namespace wavelo::workbench

namespace wavelo::ui {
class ErrorReporter;
struct FileDialogs;
class RecordingPanel;

// The "Ver&bindung" page: server and port, the request command, typed text with its line
// ending, the console switches and the console itself. It drives the device session's
// connect, close (both through the bench's reconnect policy) and send, keeps the session's and
// the policy's settings and the console's switches in line with its boxes and shows the
// bench's console lines.
class ConnectionPage : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionPage(QWidget* parent = nullptr);

    // Wires the page's controls to the bench's session, console, recording and replay, every
    // handler through the error reporter; the file choices are asked of `dialogs`, which must
    // outlive the page.
    void attach(workbench::Workbench* bench, ErrorReporter& errors, const FileDialogs* dialogs);

    // Shows server, port and the reconnect switch as read at start-up.
    void applySettings(const workbench::ConnectionSettings& stored);
    // What the page shows, to be stored at the end.
    workbench::ConnectionSettings settingsToSave() const;
    // A server or port for this run only, shown in its field.
    void showServer(const QString& host);
    void showPort(const QString& port);

    // Presses "C&onnect" if it is enabled.
    void pressConnect();
    // What "C&onnect" does: connects to the server and port shown, through the reconnect
    // policy. Another Connect button of the window runs it too.
    void connectToShownServer();
    // The button's access key, which the button gives up: the window takes it for both
    // Connect buttons.
    QKeySequence releaseConnectKey();
    // The program ends: the recording's last rows are written and the file closed.
    void closeRecording();

    // Shows the link's health in the read-out, while the page is shown (a hidden read-out is
    // left as it is: it costs nothing at 1 ms polling).
    void showHealth(const QString& text);

signals:
    // Whether a connection may be started: the Connect buttons elsewhere follow.
    void connectAllowed(bool allowed);
    // How far a replay is, for the window's status line.
    void replayStatus(const QString& text);
    // "Bedingungen…" was pressed.
    void conditionsRequested();
    // "Aufzeichnung ansehen…".
    void recordingBrowserRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onCloseClicked();
    void onSendClicked();
    void onDeleteLogClicked();
    void refreshView();
    void onConsoleAppended();
    void onConsoleCleared();
    void setSessionControls(bool idle);
    void showLinkState(const device::LinkState& link);
    void onLogFailed();

    device::DeviceSession* m_session = nullptr;
    device::ReconnectPolicy* m_reconnect = nullptr;
    workbench::ConsoleLog* m_consoleLog = nullptr;
    // At 1 ms polling the console gets a line per frame: the view is brought up to date at
    // most every ViewRefreshMs, not per line.
    static constexpr int ViewRefreshMs = 40;
    // The controls as the page starts, with two lines of link health at its foot.
    static constexpr int ControlsPanelHeight = 276;
    static constexpr int HealthLabelHeight = 30;
    QTimer* m_refresh;
    bool m_viewStale = false;

    QWidget* m_controlsPanel;
    QGroupBox* m_serverGroup;
    QLabel* m_serverLabel;
    QComboBox* m_serverBox;
    QLabel* m_portLabel;
    QComboBox* m_portBox;
    QPushButton* m_closeButton;
    QPushButton* m_connectButton;
    QGroupBox* m_pollGroup;
    QCheckBox* m_pollCheck;
    QComboBox* m_pollCommandBox;
    QGroupBox* m_sendGroup;
    QLineEdit* m_sendEdit;
    QPushButton* m_sendButton;
    QCheckBox* m_crCheck;
    QCheckBox* m_lfCheck;
    QCheckBox* m_echoCheck;
    QCheckBox* m_serverDataCheck;
    QCheckBox* m_logFileCheck;
    QPushButton* m_deleteLogButton;
    QLabel* m_dataWithLabel;
    QCheckBox* m_autoConnectCheck;
    QPushButton* m_conditionsButton;
    QPushButton* m_viewRecordingButton;
    QLabel* m_healthLabel;
    // Recording to a file and replay, between the controls and the console.
    RecordingPanel* m_recordingPanel;
    widgets::ConsoleView* m_console;
};

// The link health read-out's two lines, numbers in the locale's way.
QString linkHealthText(const device::LinkHealthFigures& figures);

// The server presets of the connection page; the sixth is the default server.
QStringList serverPresets();
QString defaultServer();

} // namespace wavelo::ui
