#include "ui/recordingpanel.h"

#include "device/devicesession.h"
#include "recording/eventjournal.h"
#include "recording/recordingwriter.h"
#include "ui/errorreporter.h"
#include "ui/filedialogs.h"
#include "widgets/formbuilders.h"
#include "workbench/alarmwatch.h"
#include "workbench/workbench.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <stdexcept>

namespace wavelo::ui {

namespace {
constexpr int LabelRefreshMs = 500;

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

// "messung.csv" keeps its events in "messung-events.jsonl" beside it, as wavelo-record's do.
QString journalPathFor(const QString& recordingPath) {
    const QFileInfo info(recordingPath);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-events.jsonl"));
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
    m_pauseButton->setEnabled(false);
    m_stopButton->setEnabled(false);
    widgets::nameObjects({{this, "recordingPanel"},
                          {m_recordCheck, "recordCheck"},
                          {m_recordLabel, "recordLabel"},
                          {m_replayButton, "replayButton"},
                          {m_paceCheck, "paceCheck"},
                          {m_pauseButton, "pauseButton"},
                          {m_stopButton, "stopButton"}});
    m_labels->setInterval(LabelRefreshMs);
    connect(m_labels, &QTimer::timeout, this, &RecordingPanel::refreshLabels);
}

// A window that ends without its closing steps still writes the last rows, but tells nobody:
// the writer outlives this object's own part, and must not call it.
RecordingPanel::~RecordingPanel() {
    if (!m_writer)
        return;
    disconnect(m_writer, nullptr, this, nullptr);
    m_writer->close();
    closeJournal(QStringLiteral("end"));
}

void RecordingPanel::closeRecording() {
    m_closing = true;
    m_labels->stop();
    m_writer->close();
    closeJournal(QStringLiteral("end"));
}

void RecordingPanel::attach(workbench::Workbench* bench, ErrorReporter& errors,
                            const FileDialogs* dialogs) {
    m_errors = &errors;
    m_dialogs = dialogs;
    m_writer = &bench->recording();
    m_replayer = &bench->replayer();

    connect(m_writer, &recording::RecordingWriter::failed, this, &RecordingPanel::onWriteFailed);
    connect(&bench->alarms(), &workbench::AlarmWatch::fired, this,
            [this](const workbench::AlarmFiring& firing) {
                if (m_journal)
                    workbench::journalFiring(*m_journal, firing);
            });
    connectGuarded(errors, bench, &workbench::Workbench::recordingRequested, this,
                   &RecordingPanel::onRecordingRequested);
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
        m_writer->close();
        closeJournal(QStringLiteral("user"));
        refreshLabels();
        return;
    }
    const QString path = m_dialogs && m_dialogs->save
                             ? m_dialogs->save(window(), QStringLiteral("Aufzeichnen in Datei"),
                                               timedFileName(QStringLiteral("wavelo")), CsvFilter)
                             : QString();
    if (path.isEmpty()) {
        const QSignalBlocker quiet(m_recordCheck);
        m_recordCheck->setChecked(false);
        return;
    }
    try {
        m_writer->open(path, QLocale().decimalPoint());
    } catch (...) {
        const QSignalBlocker quiet(m_recordCheck);
        m_recordCheck->setChecked(false);
        throw;
    }
    if (!m_writer->isOpen())
        return; // the header could not be written: failed has said so
    recordingStarted(QStringLiteral("user"));
}

void RecordingPanel::recordingStarted(const QString& by) {
    m_lastFolder = QFileInfo(m_writer->path()).absolutePath();
    openJournal(by);
    m_labels->start();
    refreshLabels();
}

// An alarm starts a file without asking: a dialog in the middle of a measurement would hold up
// what the alarm is there to catch. It goes where the last recording went, else the current
// folder, under a name of its time.
void RecordingPanel::onRecordingRequested(bool start) {
    if (start == m_writer->isOpen())
        return;
    if (!start) {
        {
            const QSignalBlocker quiet(m_recordCheck);
            m_recordCheck->setChecked(false);
        }
        m_writer->close();
        closeJournal(QStringLiteral("alarm"));
        refreshLabels();
        return;
    }
    const QString folder = m_lastFolder.isEmpty() ? QDir::currentPath() : m_lastFolder;
    m_writer->open(QDir(folder).filePath(timedFileName(QStringLiteral("wavelo"))),
                   QLocale().decimalPoint());
    if (!m_writer->isOpen())
        return;
    {
        const QSignalBlocker quiet(m_recordCheck);
        m_recordCheck->setChecked(true);
    }
    recordingStarted(QStringLiteral("alarm"));
}

void RecordingPanel::openJournal(const QString& by) {
    const QString path = journalPathFor(m_writer->path());
    auto journal = std::make_unique<recording::EventJournal>(
        [] { return QDateTime::currentMSecsSinceEpoch(); });
    try {
        journal->open(path);
    } catch (const std::runtime_error& e) {
        // The rows matter more than their notes: the recording goes on without a journal.
        showLater(ErrorReporter::withFullStop(QString::fromUtf8(e.what())));
        return;
    }
    m_journal = std::move(journal);
    m_journal->write(QStringLiteral("recording-started"),
                     {{QStringLiteral("file"), QFileInfo(m_writer->path()).absoluteFilePath()},
                      {QStringLiteral("by"), by}});
}

void RecordingPanel::closeJournal(const QString& by) {
    if (!m_journal)
        return;
    m_journal->write(
        QStringLiteral("recording-stopped"),
        {{QStringLiteral("rows"), qint64(m_writer->rowsWritten())}, {QStringLiteral("by"), by}});
    m_journal.reset();
}

void RecordingPanel::onWriteFailed(const QString& message) {
    closeJournal(QStringLiteral("error"));
    {
        const QSignalBlocker quiet(m_recordCheck);
        m_recordCheck->setChecked(false);
    }
    refreshLabels();
    showLater(ErrorReporter::withFullStop(message));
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
    if (m_writer->writesTo(path)) {
        throw std::runtime_error(
            QStringLiteral("Die Datei \"%1\" wird gerade aufgezeichnet und kann nicht "
                           "wiedergegeben werden. Schalten Sie zuerst \"Aufzeichnen\" aus.")
                .arg(QDir::toNativeSeparators(path))
                .toStdString());
    }
    m_replayer->setRealTime(m_paceCheck->isChecked());
    m_replayer->start(path);
}

void RecordingPanel::onStopClicked() {
    m_replayer->stop();
}

void RecordingPanel::setReplayAllowed(bool allowed) {
    m_replayButton->setEnabled(allowed);
}

void RecordingPanel::showReplayState() {
    const bool running = m_replayer->isRunning();
    m_pauseButton->setEnabled(running);
    m_stopButton->setEnabled(running);
    {
        const QSignalBlocker quiet(m_pauseButton);
        m_pauseButton->setChecked(running && m_replayer->isPaused());
    }
    if (running)
        m_labels->start();
    refreshLabels();
}

void RecordingPanel::refreshLabels() {
    // Counts without a thousands separator: "1,307" reads as a decimal to a German.
    if (m_writer->isOpen()) {
        m_recordLabel->setText(
            QStringLiteral("%1: %2 Zeilen")
                .arg(fileName(m_writer->path()), QString::number(m_writer->rowsWritten())));
    } else {
        m_recordLabel->clear();
    }
    if (m_replayer && m_replayer->isRunning()) {
        emit replayStatus(
            QStringLiteral("Wiedergabe%1: %2 Frames")
                .arg(m_replayer->isPaused() ? QStringLiteral(" angehalten") : QString(),
                     QString::number(m_replayer->framesPlayed())));
    }
    if (!m_writer->isOpen() && !(m_replayer && m_replayer->isRunning()))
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
    QTimer::singleShot(0, this, [this, text] { m_errors->show(text); });
}

} // namespace wavelo::ui
