#pragma once

#include "recording/replayer.h"

#include <memory>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace wavelo::recording {
class EventJournal;
class RecordingWriter;
} // namespace wavelo::recording

namespace wavelo::workbench {
class Workbench;
}

namespace wavelo::ui {
class ErrorReporter;
struct FileDialogs;

// The row of the connection page that switches the bench's recording of every decoded frame to
// a file and plays a recording or a raw log back into the session, as if a device sent it.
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

    recording::RecordingWriter* writer() const { return m_writer; }
    recording::Replayer* replayer() const { return m_replayer; }

signals:
    // How far a replay is, for the window's status line (free while no device is connected).
    void replayStatus(const QString& text);

private:
    void onRecordToggled(bool on);
    void onRecordingRequested(bool start);
    // `by`: "user" or "alarm", for the journal.
    void recordingStarted(const QString& by);
    // The recording's events journal, beside its file.
    void openJournal(const QString& by);
    void closeJournal(const QString& by);
    void onReplayClicked();
    void onStopClicked();
    void onWriteFailed(const QString& message);
    void onReplayFinished(const recording::Replayer::Summary& summary);
    void showReplayState();
    void refreshLabels();
    // Boxes open once the handler is done: a recording may fail in the middle of a read.
    void showLater(const QString& text);

    // The program ends: boxes open at once, since no event loop runs to open them later.
    bool m_closing = false;
    ErrorReporter* m_errors = nullptr;
    const FileDialogs* m_dialogs = nullptr;
    recording::RecordingWriter* m_writer = nullptr;
    std::unique_ptr<recording::EventJournal> m_journal;
    // Where the last recording went: an alarm's recording goes there too.
    QString m_lastFolder;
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
