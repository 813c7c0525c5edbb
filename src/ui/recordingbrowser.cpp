#include "ui/recordingbrowser.h"

#include "recording/journalmarkers.h"
#include "recording/recordingformat.h"
#include "recording/recordingindex.h"
#include "ui/filedialogs.h"
#include "ui/measurementswindow.h"
#include "ui/recordingplot.h"
#include "widgets/formbuilders.h"

#include <memory>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QTimeZone>
#include <QVBoxLayout>

namespace wavelo::ui {

namespace {

// A slice of the index build: well under a frame at the build's speed.
constexpr qint64 BuildSliceBytes = 2 << 20;
// A recording being written is looked at twice a second, each look a slice at most.
constexpr int FollowIntervalMs = 500;

QString spanText(qint64 ms) {
    if (ms < 1000)
        return QStringLiteral("%1 ms").arg(ms);
    if (ms < 120000)
        return QStringLiteral("%1 s").arg(QLocale(QLocale::German).toString(ms / 1000.0, 'f', 3));
    if (ms < 7200000)
        return QStringLiteral("%1 min").arg(
            QLocale(QLocale::German).toString(ms / 60000.0, 'f', 2));
    return QStringLiteral("%1 h").arg(QLocale(QLocale::German).toString(ms / 3600000.0, 'f', 2));
}

// A table as tall as its rows, so the picture above takes the rest of the window.
void fitHeight(QTableWidget* table) {
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    int height = table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth();
    for (int row = 0; row < table->rowCount(); ++row)
        height += table->rowHeight(row);
    if (table->horizontalScrollBar()->isVisible())
        height += table->horizontalScrollBar()->sizeHint().height();
    table->setFixedHeight(height);
}

const QString PngFilter = QStringLiteral("PNG-Bilder (*.png);;Alle Dateien (*)");

} // namespace

// A save of rows runs on a view of its own in a worker: a week's rows take seconds to copy,
// and the window and the device link go on meanwhile.
struct RecordingBrowser::SaveJob {
    QString source;
    QString target;
    qint64 fromMs = 0;
    qint64 toMs = 0;
    quint64 rows = 0;
    // The worker found no index it could read (one kept only in memory): the window saves.
    bool noIndex = false;
    bool ok = false;
    QString message;
};

RecordingBrowser::RecordingBrowser(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(tr("Aufzeichnung ansehen"));
    m_plot = new RecordingPlot(&m_view, this);
    m_plot->setContextMenuPolicy(Qt::CustomContextMenu);
    m_allButton = new QPushButton(tr("&Alles"), this);
    m_allButton->setToolTip(tr("Die ganze Aufzeichnung (Esc)"));
    m_timeEdit = new QLineEdit(this);
    m_timeEdit->setPlaceholderText(tr("JJJJ-MM-TT hh:mm:ss.zzz"));
    m_timeEdit->setToolTip(tr("Zeit in UTC, zu der die Ansicht springt"));
    auto* timeLabel = new QLabel(tr("Zei&t (UTC):"), this);
    timeLabel->setBuddy(m_timeEdit);
    m_jumpButton = new QPushButton(tr("&Springen"), this);
    m_yAxisBox = new QComboBox(this);
    m_yAxisBox->addItems({tr("fest 0–5 V"), tr("folgt den Daten")});
    m_yAxisBox->setToolTip(tr("Die Spannungsachse: fest von 0 bis 5 V, oder vom kleinsten bis "
                              "zum größten sichtbaren Wert von A und B"));
    auto* yAxisLabel = new QLabel(tr("&Y-Achse:"), this);
    yAxisLabel->setBuddy(m_yAxisBox);
    m_saveRowsButton = new QPushButton(tr("Als &CSV speichern…"), this);
    m_saveRowsButton->setToolTip(tr("Die Datensätze zwischen den Cursors, oder ohne beide "
                                    "Cursors die sichtbaren, als Aufzeichnung speichern"));
    m_savePictureButton = new QPushButton(tr("Als &Bild speichern…"), this);
    m_savePictureButton->setToolTip(tr("Das Bild mit Cursors und Markierungen als PNG speichern"));
    m_spanLabel = new QLabel(this);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 1000);
    m_cancelButton = new QPushButton(tr("Abbrechen"), this);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_buildTimer = new QTimer(this);
    m_buildTimer->setInterval(0);

    // The read-out below the picture, in the tables of the recorders' "Messwerte" window.
    auto* readOut = new QGroupBox(tr("Messwerte"), this);
    m_cursorTable = MeasurementsWindow::makeTable(readOut);
    m_statisticsLabel = new QLabel(readOut);
    m_statisticsLabel->setWordWrap(true);
    m_statisticsTable = MeasurementsWindow::makeTable(readOut);
    m_inputsTable = MeasurementsWindow::makeTable(readOut);
    m_noteLabel = new QLabel(readOut);
    m_noteLabel->setWordWrap(true);
    m_countsCheck = new QCheckBox(tr("Statistik in &Zählwerten"), readOut);
    m_copyButton = new QPushButton(tr("Messwerte &kopieren"), readOut);
    auto* readOutButtons = new QHBoxLayout;
    readOutButtons->addWidget(m_countsCheck);
    readOutButtons->addStretch(1);
    readOutButtons->addWidget(m_copyButton);
    auto* atCursors = new QVBoxLayout;
    atCursors->addWidget(m_cursorTable);
    atCursors->addWidget(m_noteLabel);
    atCursors->addStretch(1);
    auto* overSpan = new QVBoxLayout;
    overSpan->addWidget(m_statisticsLabel);
    overSpan->addWidget(m_statisticsTable);
    overSpan->addWidget(m_inputsTable);
    overSpan->addStretch(1);
    overSpan->addLayout(readOutButtons);
    auto* readOutLayout = new QHBoxLayout(readOut);
    readOutLayout->addLayout(atCursors);
    readOutLayout->addLayout(overSpan, 1);

    m_menu = new QMenu(this);
    m_cursorAAction = m_menu->addAction(tr("Cursor A hier"));
    m_cursorBAction = m_menu->addAction(tr("Cursor B hier"));
    m_removeCursorsAction = m_menu->addAction(tr("Cursors entfernen"));
    m_menu->addSeparator();
    m_copyAction = m_menu->addAction(tr("Messwerte kopieren"));
    m_saveRowsAction = m_menu->addAction(tr("Sichtbaren Bereich als CSV…"));
    m_savePictureAction = m_menu->addAction(tr("Als Bild speichern…"));

    auto* controls = new QHBoxLayout;
    controls->addWidget(m_allButton);
    controls->addWidget(timeLabel);
    controls->addWidget(m_timeEdit, 1);
    controls->addWidget(m_jumpButton);
    controls->addSpacing(8);
    controls->addWidget(yAxisLabel);
    controls->addWidget(m_yAxisBox);
    controls->addSpacing(8);
    controls->addWidget(m_saveRowsButton);
    controls->addWidget(m_savePictureButton);
    controls->addWidget(m_spanLabel);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_plot);
    split->addWidget(readOut);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    split->setChildrenCollapsible(false);
    auto* building = new QHBoxLayout;
    building->addWidget(m_progress, 1);
    building->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(split, 1);
    layout->addLayout(building);
    layout->addWidget(m_statusLabel);
    m_progress->hide();
    m_cancelButton->hide();
    resize(1260, 900);
    split->setSizes({height(), 0});
    widgets::nameObjects({{m_plot, "plot"},
                          {m_yAxisBox, "yAxisBox"},
                          {m_saveRowsButton, "saveRowsButton"},
                          {m_savePictureButton, "savePictureButton"},
                          {m_cursorTable, "cursorTable"},
                          {m_statisticsLabel, "spanLabel"},
                          {m_statisticsTable, "statisticsTable"},
                          {m_inputsTable, "inputsTable"},
                          {m_countsCheck, "countsCheck"},
                          {m_copyButton, "copyButton"},
                          {m_menu, "plotMenu"}});

    connect(m_allButton, &QPushButton::clicked, this, &RecordingBrowser::showAll);
    connect(m_jumpButton, &QPushButton::clicked, this, [this] { jumpTo(m_timeEdit->text()); });
    connect(m_timeEdit, &QLineEdit::returnPressed, this, [this] { jumpTo(m_timeEdit->text()); });
    connect(m_yAxisBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_plot->setFollowsData(index == 1); });
    connect(m_saveRowsButton, &QPushButton::clicked, this, &RecordingBrowser::saveRowsChosen);
    connect(m_savePictureButton, &QPushButton::clicked, this, &RecordingBrowser::savePictureChosen);
    connect(m_cancelButton, &QPushButton::clicked, this, &RecordingBrowser::cancelBuild);
    connect(m_buildTimer, &QTimer::timeout, this, &RecordingBrowser::buildSlice);
    connect(m_plot, &RecordingPlot::spanChanged, this, &RecordingBrowser::showSpan);
    connect(m_plot, &RecordingPlot::cursorsChanged, this, &RecordingBrowser::refreshMeasurements);
    connect(m_plot, &RecordingPlot::readFailed, this, [this] { setStatus(m_view.message()); });
    connect(m_plot, &QWidget::customContextMenuRequested, this, &RecordingBrowser::showMenu);
    connect(m_countsCheck, &QCheckBox::toggled, this, &RecordingBrowser::refreshMeasurements);
    connect(m_copyButton, &QPushButton::clicked, this, &RecordingBrowser::copyMeasurements);
    connect(m_cursorAAction, &QAction::triggered, this, [this] {
        if (m_plot->placeCursorAt(0, m_menuPlace.x()))
            m_plot->setFocusedCursor(0);
    });
    connect(m_cursorBAction, &QAction::triggered, this, [this] {
        if (m_plot->placeCursorAt(1, m_menuPlace.x()))
            m_plot->setFocusedCursor(1);
    });
    connect(m_removeCursorsAction, &QAction::triggered, m_plot, &RecordingPlot::removeCursors);
    connect(m_copyAction, &QAction::triggered, this, &RecordingBrowser::copyMeasurements);
    connect(m_saveRowsAction, &QAction::triggered, this, &RecordingBrowser::saveRowsChosen);
    connect(m_savePictureAction, &QAction::triggered, this, &RecordingBrowser::savePictureChosen);
    refreshMeasurements();

    m_followTimer = new QTimer(this);
    m_followTimer->setInterval(FollowIntervalMs);
    connect(m_followTimer, &QTimer::timeout, this, &RecordingBrowser::follow);
}

void RecordingBrowser::follow() {
    if (m_view.building() || !m_view.refresh(BuildSliceBytes))
        return;
    // A recording being written also writes its journal.
    loadMarkers();
    m_plot->viewRefreshed();
    m_plot->requestRedraw();
    showSpan();
    setStatus(openedText());
}

RecordingBrowser::~RecordingBrowser() = default;

void RecordingBrowser::open(const QString& path) {
    m_buildTimer->stop();
    m_followTimer->start();
    setWindowTitle(tr("Aufzeichnung ansehen – %1").arg(QFileInfo(path).fileName()));
    m_plot->removeCursors();
    const auto result = m_view.open(path);
    loadMarkers();
    switch (result) {
    case recording::RecordingView::OpenResult::Ready:
        showOpened();
        return;
    case recording::RecordingView::OpenResult::NotRecording:
        m_plot->redraw();
        setStatus(m_view.message());
        emit opened();
        return;
    case recording::RecordingView::OpenResult::NeedsIndex:
        break;
    }
    const QString building = tr("Der Index wird erstellt …");
    setStatus(m_view.notice().isEmpty() ? building : m_view.notice() + u' ' + building);
    m_progress->setValue(0);
    m_progress->show();
    m_cancelButton->show();
    m_plot->redraw();
    m_buildTimer->start();
}

void RecordingBrowser::buildSlice() {
    const bool over = m_view.buildStep(BuildSliceBytes);
    m_progress->setValue(int(m_view.buildProgress() * 1000));
    if (!over)
        return;
    m_buildTimer->stop();
    m_progress->hide();
    m_cancelButton->hide();
    if (!m_view.ready()) {
        setStatus(m_view.message());
        emit opened();
        return;
    }
    showOpened();
}

void RecordingBrowser::cancelBuild() {
    if (!m_view.building())
        return;
    m_buildTimer->stop();
    m_view.cancelBuild();
    m_progress->hide();
    m_cancelButton->hide();
    setStatus(tr("Das Erstellen des Index wurde abgebrochen; die Aufzeichnung wird nicht "
                 "gezeigt."));
}

void RecordingBrowser::showOpened() {
    m_plot->viewOpened();
    m_plot->redraw();
    showSpan();
    setStatus(openedText());
    emit opened();
}

QString RecordingBrowser::openedText() const {
    QString text =
        tr("%1: %n Datensätze", nullptr, int(std::min<quint64>(m_view.rowCount(), INT_MAX)))
            .arg(QDir::toNativeSeparators(m_view.path()));
    if (const recording::RecordingTimeline& shown = m_view.timeline(); shown.fileCount() > 1)
        text +=
            tr(" in %n Dateien von \"%1\"", nullptr, shown.fileCount()).arg(shown.recorderName());
    if (!m_view.notice().isEmpty())
        text = m_view.notice() + u'\n' + text;
    if (!m_journalNote.isEmpty())
        text += u'\n' + m_journalNote;
    return text;
}

void RecordingBrowser::loadMarkers() {
    std::vector<recording::JournalMarker> markers;
    QStringList notes;
    for (const QString& journalPath : m_view.journalPaths()) {
        recording::JournalMarkers journal = recording::readJournalMarkers(journalPath);
        if (journal.skippedLines > 0)
            notes << tr("Ereignisprotokoll \"%1\": %2 nicht lesbare Zeile(n) übersprungen.")
                         .arg(QDir::toNativeSeparators(journalPath))
                         .arg(journal.skippedLines);
        else if (!journal.message.isEmpty())
            notes << journal.message;
        markers.insert(markers.end(), std::make_move_iterator(journal.markers.begin()),
                       std::make_move_iterator(journal.markers.end()));
    }
    std::stable_sort(markers.begin(), markers.end(),
                     [](const auto& x, const auto& y) { return x.timeMs < y.timeMs; });
    m_journalNote = notes.join(u'\n');
    m_plot->setMarkers(std::move(markers));
}

void RecordingBrowser::showSpan() {
    if (!m_view.ready())
        return;
    m_spanLabel->setText(tr("Breite: %1").arg(spanText(m_view.spanMs())));
    refreshMeasurements();
}

void RecordingBrowser::showAll() {
    m_view.showAll();
    m_plot->requestRedraw();
    showSpan();
}

void RecordingBrowser::setFollowsData(bool on) {
    m_yAxisBox->setCurrentIndex(on ? 1 : 0);
}

bool RecordingBrowser::jumpTo(const QString& text) {
    if (!m_view.ready())
        return false;
    const auto at = parseUtcTime(text, (m_view.fromMs() + m_view.toMs()) / 2);
    if (!at) {
        setStatus(tr("\"%1\" ist keine Zeit; erwartet wird z. B. 2026-01-01 12:00:00.000 (UTC).")
                      .arg(text.trimmed()));
        return false;
    }
    m_view.jumpTo(*at);
    m_plot->requestRedraw();
    showSpan();
    return true;
}

std::optional<qint64> RecordingBrowser::parseUtcTime(const QString& text, qint64 dayMs) {
    QString t = text.trimmed();
    if (t.endsWith(u'Z'))
        t.chop(1);
    t.replace(u'T', u' ');
    for (const QString& format :
         {QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
          QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz"),
          QStringLiteral("dd.MM.yyyy HH:mm:ss"), QStringLiteral("dd.MM.yyyy HH:mm")}) {
        QDateTime at = QDateTime::fromString(t, format);
        if (at.isValid()) {
            at.setTimeZone(QTimeZone::utc());
            return at.toMSecsSinceEpoch();
        }
    }
    const QDate day = QDateTime::fromMSecsSinceEpoch(dayMs, QTimeZone::utc()).date();
    for (const QString& format :
         {QStringLiteral("HH:mm:ss.zzz"), QStringLiteral("HH:mm:ss"), QStringLiteral("HH:mm")}) {
        const QTime time = QTime::fromString(t, format);
        if (time.isValid())
            return QDateTime(day, time, QTimeZone::utc()).toMSecsSinceEpoch();
    }
    return std::nullopt;
}

QString RecordingBrowser::statusText() const {
    return m_statusLabel->text();
}

void RecordingBrowser::setStatus(const QString& text) {
    m_statusLabel->setText(text);
}

bool RecordingBrowser::cursorsChosen() const {
    return m_plot->cursor(0) && m_plot->cursor(1);
}

std::pair<qint64, qint64> RecordingBrowser::chosenSpan() const {
    if (cursorsChosen())
        return std::minmax(m_plot->cursor(0)->TimeStampMs, m_plot->cursor(1)->TimeStampMs);
    return {m_view.fromMs(), m_view.toMs() - 1};
}

bool RecordingBrowser::countsShown() const {
    return m_countsCheck->isChecked();
}

Measurements RecordingBrowser::measurements(bool counts) {
    const QLocale locale;
    if (!m_view.ready())
        return recordingMeasurements(std::nullopt, std::nullopt, std::nullopt, QString(), counts,
                                     locale);
    const auto [from, to] = chosenSpan();
    const QString times = tr("%1 bis %2").arg(utcStampText(from, locale), utcStampText(to, locale));
    const QString spanText = cursorsChosen() ? tr("Cursor A bis B (%1)").arg(times)
                                             : tr("den sichtbaren Bereich (%1)").arg(times);
    // One question to the index, however long the span: whole blocks count by their sums.
    const auto statistics = m_view.statistics(from, to);
    if (!statistics)
        setStatus(m_view.message());
    return recordingMeasurements(m_plot->cursor(0), m_plot->cursor(1), statistics, spanText, counts,
                                 locale);
}

QString RecordingBrowser::measurementsText() {
    return ui::measurementsText(measurements(countsShown()));
}

void RecordingBrowser::copyMeasurements() {
    QApplication::clipboard()->setText(measurementsText());
}

void RecordingBrowser::refreshMeasurements() {
    const bool both = cursorsChosen();
    m_saveRowsAction->setText(both ? tr("Bereich zwischen den Cursors als CSV…")
                                   : tr("Sichtbaren Bereich als CSV…"));
    const bool ready = m_view.ready();
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_saveRowsButton, m_savePictureButton, m_copyButton})
        w->setEnabled(ready && (w != m_saveRowsButton || !m_saving));
    const Measurements m = measurements(countsShown());
    MeasurementsWindow::fill(m_cursorTable, m.cursors);
    m_statisticsLabel->setText(m.span.isEmpty() ? QString() : tr("Statistik über %1").arg(m.span));
    MeasurementsWindow::fill(m_statisticsTable, m.statistics);
    MeasurementsWindow::fill(m_inputsTable, m.inputs);
    for (QTableWidget* table : {m_cursorTable, m_statisticsTable, m_inputsTable})
        fitHeight(table);
    m_noteLabel->setText(m.note);
}

void RecordingBrowser::showMenu(const QPoint& at) {
    m_menuPlace = at;
    const bool ready = m_view.ready();
    for (QAction* action : {m_cursorAAction, m_cursorBAction, m_copyAction, m_savePictureAction})
        action->setEnabled(ready);
    m_removeCursorsAction->setEnabled(m_plot->cursor(0) || m_plot->cursor(1));
    m_saveRowsAction->setEnabled(ready && !m_saving);
    m_menu->popup(m_plot->mapToGlobal(at));
}

QString RecordingBrowser::suggestedPath(const QString& suffix) const {
    const QFileInfo file(m_view.path());
    QString stem = file.fileName();
    if (stem.endsWith(QLatin1String(".part")))
        stem.chop(5);
    if (stem.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        stem.chop(4);
    const QString start = QDateTime::fromMSecsSinceEpoch(chosenSpan().first, QTimeZone::utc())
                              .toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    return file.dir().filePath(stem + u'_' + start + suffix);
}

void RecordingBrowser::saveRowsChosen() {
    if (!m_dialogs || !m_dialogs->save || !m_view.ready() || m_saving)
        return;
    const QString caption = cursorsChosen() ? tr("Bereich zwischen den Cursors als CSV")
                                            : tr("Sichtbaren Bereich als CSV");
    const QString path =
        m_dialogs->save(this, caption, suggestedPath(QStringLiteral(".csv")), CsvFilter);
    if (!path.isEmpty())
        saveRows(path);
}

void RecordingBrowser::savePictureChosen() {
    if (!m_dialogs || !m_dialogs->save || !m_view.ready())
        return;
    const QString path = m_dialogs->save(this, tr("Als Bild speichern"),
                                         suggestedPath(QStringLiteral(".png")), PngFilter);
    if (!path.isEmpty())
        savePicture(path);
}

bool RecordingBrowser::savesOverRecording(const QString& path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    const QString recording = QFileInfo(m_view.path()).canonicalFilePath();
    if (target.isEmpty() ||
        (target != recording &&
         target != QFileInfo(recording::indexPathBeside(recording)).canonicalFilePath()))
        return false;
    // Replaced by a piece of itself, the recording would be lost.
    setStatus(tr("\"%1\" gehört zur Aufzeichnung, die hier gezeigt wird, und wird nicht "
                 "überschrieben; bitte einen anderen Namen wählen.")
                  .arg(QDir::toNativeSeparators(path)));
    return true;
}

bool RecordingBrowser::saveRows(const QString& path) {
    if (!m_view.ready() || m_saving || savesOverRecording(path))
        return false;
    const auto [from, to] = chosenSpan();
    auto job = std::make_shared<SaveJob>();
    job->source = m_view.path();
    job->target = path;
    job->fromMs = from;
    job->toMs = to;
    if (const auto statistics = m_view.statistics(from, to))
        job->rows = statistics->count;
    QThread* worker = QThread::create([job] {
        recording::RecordingView view;
        if (view.open(job->source) != recording::RecordingView::OpenResult::Ready) {
            job->noIndex = true;
            return;
        }
        job->ok = view.saveRows(job->fromMs, job->toMs, job->target);
        job->message = view.message();
    });
    // A window closed meanwhile hears nothing; the file is finished all the same, and the
    // program waits for it before it ends.
    connect(worker, &QThread::finished, this, [this, job] { rowsSaved(*job); });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, worker, [worker] { worker->wait(); });
    m_saving = true;
    refreshMeasurements();
    setStatus(
        tr("Die Datensätze werden in \"%1\" gespeichert …").arg(QDir::toNativeSeparators(path)));
    worker->start();
    return true;
}

void RecordingBrowser::rowsSaved(const SaveJob& job) {
    m_saving = false;
    bool ok = job.ok;
    QString message = job.message;
    if (job.noIndex && job.source == m_view.path()) {
        // The index of this window lives only in memory (its folder and the cache could not
        // take it): the window saves with it.
        ok = m_view.saveRows(job.fromMs, job.toMs, job.target);
        message = m_view.message();
    } else if (job.noIndex) {
        message = tr("Die Datensätze können nicht gespeichert werden: \"%1\" hat keinen "
                     "lesbaren Index mehr.")
                      .arg(QDir::toNativeSeparators(job.source));
    }
    refreshMeasurements();
    if (ok)
        setStatus(tr("Datensätze: %1, gespeichert in \"%2\".")
                      .arg(job.rows)
                      .arg(QDir::toNativeSeparators(job.target)));
    else
        setStatus(message);
    emit saveFinished(ok);
}

bool RecordingBrowser::savePicture(const QString& path) {
    if (!m_view.ready() || savesOverRecording(path))
        return false;
    // The picture saved is the span on screen, not one the worker has still to make.
    if (m_plot->pending())
        m_plot->redraw();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !m_plot->savedPicture().save(&file, "PNG") ||
        !file.commit()) {
        file.cancelWriting();
        setStatus(tr("Das Bild \"%1\" kann nicht gespeichert werden: %2")
                      .arg(QDir::toNativeSeparators(path), file.errorString()));
        return false;
    }
    setStatus(tr("Das Bild ist in \"%1\" gespeichert.").arg(QDir::toNativeSeparators(path)));
    return true;
}

} // namespace wavelo::ui
