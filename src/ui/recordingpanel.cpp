#include "ui/recordingpanel.h"

#include "ui/errorreporter.h"
#include "ui/filedialogs.h"
#include "widgets/formbuilders.h"
#include "workbench/recordingsession.h"
#include "workbench/workbench.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <stdexcept>

namespace wavelo::ui {

namespace {
// In milliseconds: the counts are polled twice a second instead of being pushed for each row or
// frame.
constexpr int LabelRefreshMs = 500;

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}
} // namespace

RecordingPanel::RecordingPanel(QWidget* parent) : QWidget(parent), m_labels(new QTimer(this)) {
    setFixedHeight(48);
    m_recordCheck =
        widgets::makeCheckBox(this, QStringLiteral("Auf&zeichnen"), {8, 2, 97, 21}, false);
    m_recordLabel = widgets::makeLabel(this, QString(), QRect{112, 4, 297, 17});
    m_replayButton = widgets::makeButton(this, QStringLiteral("Wiederg&abe…"), {8, 26, 97, 21});
    m_paceCheck =
        widgets::makeCheckBox(this, QStringLiteral("Origi&naltempo"), {112, 26, 105, 21}, true);
    m_paceCheck->setToolTip(
        QStringLiteral("Im Tempo der Aufzeichnung wiedergeben, sonst so schnell wie möglich"));
    m_pauseButton = widgets::makeButton(this, QStringLiteral("&Pause"), {224, 26, 89, 21});
    m_pauseButton->setCheckable(true);
    m_stopButton = widgets::makeButton(this, QStringLiteral("Stopp"), {320, 26, 89, 21});
    // Both buttons stay off until showReplayState finds a replay running.
    m_pauseButton->setEnabled(false);
    m_stopButton->setEnabled(false);
    widgets::nameObjects({{this, "recordingPanel"},
                          {m_recordCheck, "recordCheck"},
                          {m_recordLabel, "recordLabel"},
                          {m_replayButton, "replayButton"},
                          {m_paceCheck, "paceCheck"},
                          {m_pauseButton, "pauseButton"},
                          {m_stopButton, "stopButton"}});
    // The timer is only set up here; an opened recording or a running replay starts it, and
    // refreshLabels stops it.
    m_labels->setInterval(LabelRefreshMs);
    connect(m_labels, &QTimer::timeout, this, &RecordingPanel::refreshLabels);
}

// A window that ends without its closing steps still has the last rows written: the bench's
// recording session writes them at its own end.
RecordingPanel::~RecordingPanel() = default;

void RecordingPanel::closeRecording() {
    m_closing = true;
    m_labels->stop();
    m_recording->stop(QStringLiteral("end"));
}

void RecordingPanel::attach(workbench::Workbench* bench, ErrorReporter& errors,
                            const FileDialogs* dialogs) {
    m_errors = &errors;
    m_dialogs = dialogs;
    m_recording = &bench->recording();
    m_replayer = &bench->replayer();

    connect(m_recording, &workbench::RecordingSession::runningChanged, this,
            &RecordingPanel::showRecording);
    connect(m_recording, &workbench::RecordingSession::failed, this,
            [this](const QString& message) { showLater(ErrorReporter::withFullStop(message)); });
    connectGuarded(errors, m_recordCheck, &QCheckBox::toggled, this,
                   &RecordingPanel::onRecordToggled);

    connectGuarded(errors, m_replayButton, &QPushButton::clicked, this,
                   &RecordingPanel::onReplayClicked);
    connectGuarded(errors, m_stopButton, &QPushButton::clicked, this,
                   &RecordingPanel::onStopClicked);
    connect(m_pauseButton, &QPushButton::toggled, m_replayer, &recording::Replayer::setPaused);
    connect(m_paceCheck, &QCheckBox::toggled, m_replayer, &recording::Replayer::setRealTime);
    connect(m_replayer, &recording::Replayer::started, this, &RecordingPanel::showReplayState);
    connect(m_replayer, &recording::Replayer::pausedChanged, this,
            &RecordingPanel::showReplayState);
    connect(m_replayer, &recording::Replayer::finished, this, &RecordingPanel::onReplayFinished);
}

void RecordingPanel::onRecordToggled(bool on) {
    if (!on) {
        m_recording->stop(QStringLiteral("user"));
        return;
    }
    const QString path = m_dialogs && m_dialogs->save
                             ? m_dialogs->save(window(), QStringLiteral("Aufzeichnen in Datei"),
                                               timedFileName(QStringLiteral("wavelo")), CsvFilter)
                             : QString();
    if (!path.isEmpty()) {
        try {
            m_recording->start(path);
        } catch (...) {
            showRecording();
            throw;
        }
    }
    // Cancelled, or the header could not be written (failed has said so).
    showRecording();
}

void RecordingPanel::showRecording() {
    const bool running = m_recording->isRunning();
    {
        const QSignalBlocker quiet(m_recordCheck);
        m_recordCheck->setChecked(running);
    }
    if (running)
        m_labels->start();
    refreshLabels();
}

void RecordingPanel::onReplayClicked() {
    if (!m_dialogs || !m_dialogs->open)
        return;
    const QString path = m_dialogs->open(
        window(), QStringLiteral("Wiedergabe"),
        QStringLiteral("Aufzeichnungen und Log-Dateien (*.csv *.log);;Alle Dateien (*)"));
    if (path.isEmpty())
        return;
    // Each replayed frame would be recorded into the file being played and read again.
    if (m_recording->writesTo(path)) {
        throw std::runtime_error(
            QStringLiteral("Die Datei \"%1\" wird gerade aufgezeichnet und kann nicht "
                           "wiedergegeben werden. Schalten Sie zuerst \"Aufzeichnen\" aus.")
                .arg(QDir::toNativeSeparators(path))
                .toStdString());
    }
    m_replayer->setRealTime(m_paceCheck->isChecked());
    m_replayer->start(path);
}

// Leaves the controls alone; they change when the replayer's signals arrive.
void RecordingPanel::onStopClicked() {
    m_replayer->stop();
}

void RecordingPanel::setReplayAllowed(bool allowed) {
    m_replayButton->setEnabled(allowed);
}

// Serves started, pausedChanged and the end of a replay alike by reading the replayer's state
// afresh.
void RecordingPanel::showReplayState() {
    const bool running = m_replayer->isRunning();
    m_pauseButton->setEnabled(running);
    m_stopButton->setEnabled(running);
    {
        const QSignalBlocker quiet(m_pauseButton);
        // The test for running lets the button spring back up when a replay ends while paused.
        m_pauseButton->setChecked(running && m_replayer->isPaused());
    }
    // There is no stop in the other case, because a recording may still need the timer;
    // refreshLabels decides that.
    if (running)
        m_labels->start();
    refreshLabels();
}

void RecordingPanel::refreshLabels() {
    // Counts without a thousands separator: "1,307" reads as a decimal to a German.
    if (m_recording->isRunning()) {
        m_recordLabel->setText(
            QStringLiteral("%1: %2 Zeilen")
                .arg(fileName(m_recording->path()), QString::number(m_recording->rowsWritten())));
    } else {
        m_recordLabel->clear();
    }
    if (m_replayer && m_replayer->isRunning()) {
        emit replayStatus(
            QStringLiteral("Wiedergabe%1: %2 Frames")
                .arg(m_replayer->isPaused() ? QStringLiteral(" angehalten") : QString(),
                     QString::number(m_replayer->framesPlayed())));
    }
    if (!m_recording->isRunning() && !(m_replayer && m_replayer->isRunning()))
        m_labels->stop();
}

void RecordingPanel::onReplayFinished(const recording::Replayer::Summary& summary) {
    showReplayState();
    const QString frames = QString::number(summary.frames);
    emit replayStatus((summary.stopped ? QStringLiteral("Wiedergabe gestoppt: %1 Frames")
                                       : QStringLiteral("Wiedergabe beendet: %1 Frames"))
                          .arg(frames));
    QStringList text;
    const QString file = QDir::toNativeSeparators(summary.path);
    if (!summary.error.isEmpty())
        text << ErrorReporter::withFullStop(summary.error)
             << QStringLiteral("Bis dahin wurden %1 Frames wiedergegeben.").arg(frames);
    else if (summary.frames == 0 && !summary.stopped)
        text << QStringLiteral("Die Datei \"%1\" enthält keine Frames.").arg(file);
    if (summary.brokenRows > 0)
        text << QStringLiteral("Fehlerhafte Zeilen übersprungen: %1.").arg(summary.brokenRows);
    if (!text.isEmpty())
        showLater(text.join(u' '));
}

void RecordingPanel::showLater(const QString& text) {
    if (m_closing) {
        m_errors->show(text);
        return;
    }
    // A zero timer fires once control is back in the event loop. With this as context the call is
    // dropped if the panel is destroyed first, and the text is captured by value because the
    // caller's string may be gone by then.
    QTimer::singleShot(0, this, [this, text] { m_errors->show(text); });
}

} // namespace wavelo::ui
