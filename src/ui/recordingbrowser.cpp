#include "ui/recordingbrowser.h"

#include "recording/recordingformat.h"
#include "ui/recordingplot.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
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

} // namespace

RecordingBrowser::RecordingBrowser(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(tr("Aufzeichnung ansehen"));
    m_plot = new RecordingPlot(&m_view, this);
    m_allButton = new QPushButton(tr("Alles"), this);
    m_timeEdit = new QLineEdit(this);
    m_timeEdit->setPlaceholderText(tr("JJJJ-MM-TT hh:mm:ss.zzz"));
    m_timeEdit->setToolTip(tr("Zeit in UTC, zu der die Ansicht springt"));
    m_jumpButton = new QPushButton(tr("Springen"), this);
    m_spanLabel = new QLabel(this);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 1000);
    m_cancelButton = new QPushButton(tr("Abbrechen"), this);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_buildTimer = new QTimer(this);
    m_buildTimer->setInterval(0);

    auto* controls = new QHBoxLayout;
    controls->addWidget(m_allButton);
    controls->addWidget(new QLabel(tr("Zeit (UTC):"), this));
    controls->addWidget(m_timeEdit, 1);
    controls->addWidget(m_jumpButton);
    controls->addWidget(m_spanLabel);
    auto* building = new QHBoxLayout;
    building->addWidget(m_progress, 1);
    building->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(m_plot, 1);
    layout->addLayout(building);
    layout->addWidget(m_statusLabel);
    m_progress->hide();
    m_cancelButton->hide();
    resize(1000, 640);

    connect(m_allButton, &QPushButton::clicked, this, &RecordingBrowser::showAll);
    connect(m_jumpButton, &QPushButton::clicked, this, [this] { jumpTo(m_timeEdit->text()); });
    connect(m_timeEdit, &QLineEdit::returnPressed, this, [this] { jumpTo(m_timeEdit->text()); });
    connect(m_cancelButton, &QPushButton::clicked, this, &RecordingBrowser::cancelBuild);
    connect(m_buildTimer, &QTimer::timeout, this, &RecordingBrowser::buildSlice);
    connect(m_plot, &RecordingPlot::spanChanged, this, &RecordingBrowser::showSpan);
    connect(m_plot, &RecordingPlot::readFailed, this, [this] { setStatus(m_view.message()); });

    m_followTimer = new QTimer(this);
    m_followTimer->setInterval(FollowIntervalMs);
    connect(m_followTimer, &QTimer::timeout, this, &RecordingBrowser::follow);
}

void RecordingBrowser::follow() {
    if (m_view.building() || !m_view.refresh(BuildSliceBytes))
        return;
    m_plot->redraw();
    showSpan();
    setStatus(openedText());
}

RecordingBrowser::~RecordingBrowser() = default;

void RecordingBrowser::open(const QString& path) {
    m_buildTimer->stop();
    m_followTimer->start();
    setWindowTitle(tr("Aufzeichnung ansehen – %1").arg(QFileInfo(path).fileName()));
    switch (m_view.open(path)) {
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
    return text;
}

void RecordingBrowser::showSpan() {
    if (!m_view.ready())
        return;
    m_spanLabel->setText(tr("Breite: %1").arg(spanText(m_view.spanMs())));
}

void RecordingBrowser::showAll() {
    m_view.showAll();
    m_plot->redraw();
    showSpan();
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
    m_plot->redraw();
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

} // namespace wavelo::ui
