#pragma once

#include "recording/replayer.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace wavelo::workbench {
class RecordingSession;
class Workbench;
} // namespace wavelo::workbench

namespace wavelo::ui {
class ErrorReporter;
struct FileDialogs;

// The row of the connection page that shows the bench's recording of every decoded frame to a
// file, asks it to start and stop, and plays a recording or a raw log back into the session, as if
// a device sent it.
class RecordingPanel : public QWidget {
    Q_OBJECT
public:
    explicit RecordingPanel(QWidget* parent = nullptr);
    ~RecordingPanel() override;

    // Wires the controls to the bench's recording and replay, every handler through the error
    // reporter; the file choices are asked of `dialogs`, which must outlive the panel.
    void attach(workbench::Workbench* bench, ErrorReporter& errors, const FileDialogs* dialogs);

    // A replay can start while no connection is up or under way.
    void setReplayAllowed(bool allowed);
    // The program ends: the last rows are written and the file closed, and a failure is shown
    // at once (no event loop runs any more to show it later).
    void closeRecording();

    recording::Replayer* replayer() const { return m_replayer; }

signals:
    // How far a replay is, for the window's status line (free while no device is connected).
    void replayStatus(const QString& text);

private:
    void onRecordToggled(bool on);
    // The check box follows the session, whoever started or stopped it.
    void showRecording();
    void onReplayClicked();
    void onStopClicked();
    void onReplayFinished(const recording::Replayer::Summary& summary);
    void showReplayState();
    void refreshLabels();
    // Boxes open once the handler is done: a recording may fail in the middle of a read.
    void showLater(const QString& text);

    // The program ends: boxes open at once, since no event loop runs to open them later.
    bool m_closing = false;
    ErrorReporter* m_errors = nullptr;
    const FileDialogs* m_dialogs = nullptr;
    workbench::RecordingSession* m_recording = nullptr;
    recording::Replayer* m_replayer = nullptr;
    QTimer* m_labels;
    QCheckBox* m_recordCheck;
    QLabel* m_recordLabel;
    QPushButton* m_replayButton;
    QCheckBox* m_paceCheck;
    QPushButton* m_pauseButton;
    QPushButton* m_stopButton;
};

} // namespace wavelo::ui
