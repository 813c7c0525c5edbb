#include "ui/alarmsdialog.h"

#include "conditions/alarmtext.h"
#include "workbench/alarmwatch.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace wavelo::ui {

namespace {

enum Column { NameColumn, TextColumn, FiredColumn, Columns };

QString lastFiringText(const std::optional<workbench::AlarmFiring>& f) {
    if (!f)
        return QStringLiteral("–");
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // UTC, as the window shows the device's time.
    QString text = QDateTime::fromMSecsSinceEpoch(f->receivedUtcMs, Qt::UTC)
                       .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz"));
    if (f->reactionNs >= 0)
        text += QStringLiteral(", Reaktion %1 ms")
                    .arg(locale.toString(double(f->reactionNs) / 1e6, 'f', 3));
    else if (!f->unsent.isEmpty())
        text += QStringLiteral(", %1: kein Befehl gesendet").arg(f->unsent);
    return text;
}

} // namespace

void keepWidth(QLabel* problem) {
    // The label wraps into more lines; it never asks the dialog for more width.
    QSizePolicy policy = problem->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    problem->setSizePolicy(policy);
}

AlarmsDialog::AlarmsDialog(workbench::AlarmWatch& alarms, Store store, QWidget* parent)
    : QDialog(parent), m_alarms(alarms), m_store(std::move(store)),
      m_table(new QTableWidget(0, Columns, this)), m_edit(new QLineEdit(this)),
      m_problem(new QLabel(this)), m_addButton(new QPushButton(QStringLiteral("&Hinzufügen"))),
      m_replaceButton(new QPushButton(QStringLiteral("Ä&ndern"))),
      m_removeButton(new QPushButton(QStringLiteral("&Entfernen"))),
      m_acknowledgeButton(new QPushButton(QStringLiteral("&Quittieren"))),
      m_firingsDue(new QTimer(this)) {
    setWindowTitle(QStringLiteral("Bedingungen"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Name"),
                                        QStringLiteral("Bedingung -> Aktionen"),
                                        QStringLiteral("Zuletzt ausgelöst")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->setWordWrap(false);
    m_table->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(TextColumn, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(FiredColumn, QHeaderView::ResizeToContents);
    m_edit->setPlaceholderText(
        QStringLiteral("etwa: Eingang 3 wird 1 -> Ausgang 7 ein, markieren"));
    m_edit->setMaxLength(int(conditions::MaxAlarmTextLength));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
    keepWidth(m_problem);
    auto* close = new QPushButton(QStringLiteral("Schließen"));

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_addButton, m_replaceButton, m_removeButton, m_acknowledgeButton})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addWidget(m_edit);
    layout->addWidget(m_problem);
    layout->addLayout(buttons);
    resize(900, 320);

    connect(m_addButton, &QPushButton::clicked, this, &AlarmsDialog::addAlarm);
    connect(m_replaceButton, &QPushButton::clicked, this, &AlarmsDialog::replaceAlarm);
    connect(m_removeButton, &QPushButton::clicked, this, &AlarmsDialog::removeAlarm);
    connect(m_acknowledgeButton, &QPushButton::clicked, &m_alarms,
            &workbench::AlarmWatch::acknowledge);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &AlarmsDialog::onSelection);
    connect(&m_alarms, &workbench::AlarmWatch::alarmsChanged, this, &AlarmsDialog::refresh);
    // Alarms firing at 1 ms would otherwise rewrite the table a thousand times a second.
    m_firingsDue->setSingleShot(true);
    m_firingsDue->setInterval(FiringsRefreshMs);
    connect(m_firingsDue, &QTimer::timeout, this, &AlarmsDialog::refreshFirings);
    connect(&m_alarms, &workbench::AlarmWatch::fired, this, [this] {
        if (isVisible() && !m_firingsDue->isActive())
            m_firingsDue->start();
    });
    connect(&m_alarms, &workbench::AlarmWatch::latchedChanged, this, &AlarmsDialog::refreshFirings);
    refresh();
}

void AlarmsDialog::refresh() {
    const QSignalBlocker quiet(m_table);
    const QList<conditions::Alarm>& alarms = m_alarms.alarms();
    m_table->setRowCount(int(alarms.size()));
    for (int row = 0; row < alarms.size(); ++row) {
        m_table->setItem(row, NameColumn, new QTableWidgetItem(m_alarms.displayName(row)));
        m_table->setItem(row, TextColumn, new QTableWidgetItem(conditions::alarmText(alarms[row])));
        m_table->setItem(row, FiredColumn, new QTableWidgetItem);
    }
    m_table->clearSelection();
    m_table->setCurrentCell(-1, -1);
    refreshFirings();
    onSelection();
}

void AlarmsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    refreshFirings();
    m_edit->setFocus();
}

void AlarmsDialog::keyPressEvent(QKeyEvent* event) {
    // Enter from the text field or the table takes the line once, here: the dialog's default
    // button would take it a second time (and from the table add a copy of the selected row).
    // A focused button takes Enter itself and never comes here.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (m_table->currentRow() >= 0 && !m_table->selectedItems().isEmpty())
            replaceAlarm();
        else
            addAlarm();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AlarmsDialog::refreshFirings() {
    m_firingsDue->stop();
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QString text = lastFiringText(m_alarms.lastFiring(row));
        if (m_alarms.latched().contains(row))
            text += QStringLiteral(" – nicht quittiert");
        m_table->item(row, FiredColumn)->setText(text);
    }
    m_acknowledgeButton->setEnabled(!m_alarms.latched().isEmpty());
}

void AlarmsDialog::onSelection() {
    const int row = m_table->currentRow();
    const bool selected = row >= 0 && !m_table->selectedItems().isEmpty();
    m_replaceButton->setEnabled(selected);
    m_removeButton->setEnabled(selected);
    if (selected)
        m_edit->setText(m_table->item(row, TextColumn)->text());
    m_problem->clear();
}

bool AlarmsDialog::takeText(int replacing) {
    conditions::Alarm alarm;
    try {
        alarm = conditions::parseAlarm(m_edit->text());
    } catch (const conditions::AlarmTextError& e) {
        m_problem->setText(e.message());
        m_edit->setFocus();
        m_edit->setCursorPosition(int(e.position()));
        return false;
    }
    QList<conditions::Alarm> alarms = m_alarms.alarms();
    if (replacing >= 0)
        alarms[replacing] = alarm;
    else
        alarms.append(alarm);
    m_alarms.setAlarms(alarms);
    m_store(m_alarms.texts());
    m_edit->clear();
    return true;
}

bool AlarmsDialog::addAlarm() {
    return takeText(-1);
}

bool AlarmsDialog::replaceAlarm() {
    const int row = m_table->currentRow();
    return row >= 0 && takeText(row);
}

void AlarmsDialog::removeAlarm() {
    const int row = m_table->currentRow();
    if (row < 0)
        return;
    QList<conditions::Alarm> alarms = m_alarms.alarms();
    alarms.removeAt(row);
    m_alarms.setAlarms(alarms);
    m_store(m_alarms.texts());
}

} // namespace wavelo::ui
