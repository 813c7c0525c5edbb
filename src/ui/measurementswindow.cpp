#include "ui/measurementswindow.h"

#include "settings/settingsstore.h"
#include "ui/chartinspector.h"
#include "widgets/formbuilders.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace wavelo::ui {

QTableWidget* MeasurementsWindow::makeTable(QWidget* parent) {
    auto* table = new QTableWidget(parent);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    // Sized to the contents when a text's length changes, not on every new text: a running
    // chart renews most cells a few times a second.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    return table;
}

MeasurementsWindow::MeasurementsWindow(ChartInspector* inspector, const QString& recorderName,
                                       workbench::Recorder recorder,
                                       const settings::SettingsStore* store,
                                       std::optional<QRect> keptPlace, bool offersCounts,
                                       QWidget* parent)
    : QWidget(parent, Qt::Window), m_inspector(inspector), m_store(store), m_recorder(recorder),
      m_keptPlace(keptPlace) {
    setWindowTitle(QStringLiteral("Messwerte – ") + recorderName);
    m_cursorTable = makeTable(this);
    m_spanLabel = new QLabel(this);
    m_statisticsTable = makeTable(this);
    m_noteLabel = new QLabel(this);
    m_noteLabel->setWordWrap(true);
    m_countsCheck = new QCheckBox(QStringLiteral("Statistik in &Zählwerten"), this);
    m_countsCheck->setVisible(offersCounts);
    m_copyButton = new QPushButton(QStringLiteral("&Kopieren"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_countsCheck);
    buttons->addStretch(1);
    buttons->addWidget(m_copyButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_cursorTable, 3);
    layout->addWidget(m_spanLabel);
    layout->addWidget(m_statisticsTable, 2);
    layout->addWidget(m_noteLabel);
    layout->addLayout(buttons);
    resize(640, 600);
    widgets::nameObjects({{this, "measurementsWindow"},
                          {m_cursorTable, "cursorTable"},
                          {m_spanLabel, "spanLabel"},
                          {m_statisticsTable, "statisticsTable"},
                          {m_noteLabel, "noteLabel"},
                          {m_countsCheck, "countsCheck"},
                          {m_copyButton, "copyButton"}});
    connect(m_inspector, &ChartInspector::measurementsChanged, this, [this] {
        if (isVisible())
            refresh();
    });
    connect(m_countsCheck, &QCheckBox::toggled, this, &MeasurementsWindow::refresh);
    connect(m_copyButton, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(text()); });
}

// Once this destructor has finished, a hide event no longer reaches the override in this class, so
// an open window has to store its place here. A hidden one did so when it was hidden.
MeasurementsWindow::~MeasurementsWindow() {
    if (isVisible())
        storePlace();
}

void MeasurementsWindow::showInFront() {
    // Only the first call restores the place; later ones leave the window where the user put it
    // during this run. It happens before show() so that the window does not open elsewhere and
    // then jump.
    if (!m_placed) {
        restorePlace();
        m_placed = true;
    }
    show();
    // Needed when the window is already open but lies behind others, where show() alone changes
    // nothing.
    raise();
    activateWindow();
}

// A recorder without the choice has its box hidden, so the answer there is false and the
// statistics stay in volts.
bool MeasurementsWindow::counts() const {
    return m_countsCheck->isVisible() && m_countsCheck->isChecked();
}

QString MeasurementsWindow::text() const {
    return measurementsText(m_inspector->measurements(counts()));
}

void MeasurementsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void MeasurementsWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    storePlace();
}

void MeasurementsWindow::refresh() {
    // One set fills everything, so tables, span text and note belong to the same state of the
    // recorder.
    const Measurements m = m_inspector->measurements(counts());
    fill(m_cursorTable, m.cursors);
    m_spanLabel->setText(QStringLiteral("Statistik über ") + m.span);
    fill(m_statisticsTable, m.statistics);
    m_noteLabel->setText(m.note);
}

// Brings the table in line with the rows while reusing its items. The first row holds the column
// names, so table row r comes from entry r + 1; without any row the table stays as it was.
void MeasurementsWindow::fill(QTableWidget* table, const MeasurementTable& rows) {
    if (rows.rows.empty())
        return;
    const QStringList& header = rows.rows.front();
    const int rowCount = int(rows.rows.size()) - 1;
    // Names are set only when the number of columns changes, so a table's headings must stay the
    // same as long as its width does.
    if (table->columnCount() != header.size()) {
        table->setColumnCount(int(header.size()));
        table->setHorizontalHeaderLabels(header);
    }
    // Surplus rows are dropped with their items; added rows start without items and get them in
    // the loop.
    if (table->rowCount() != rowCount)
        table->setRowCount(rowCount);
    bool resize = false;
    for (int r = 0; r < rowCount; ++r) {
        const QStringList& cells = rows.rows[std::size_t(r) + 1];
        for (int c = 0; c < header.size(); ++c) {
            // A row shorter than the heading leaves its remaining cells blank.
            const QString text = c < cells.size() ? cells[c] : QString();
            QTableWidgetItem* item = table->item(r, c);
            // Only changed texts are set: a running chart refreshes the window often.
            if (!item) {
                item = new QTableWidgetItem(text);
                item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                              : Qt::AlignRight | Qt::AlignVCenter);
                // The table takes ownership of the item.
                table->setItem(r, c, item);
                resize = true;
            } else if (item->text() != text) {
                // From "1,234" to "1,235" the columns stay as they are; from "9,999" to "10,000"
                // they are fitted again, once, after the loop.
                resize = resize || item->text().size() != text.size();
                item->setText(text);
            }
        }
    }
    if (resize)
        table->resizeColumnsToContents();
}

void MeasurementsWindow::storePlace() const {
    if (!m_store)
        return;
    try {
        workbench::writeMeasurementsPlace(*m_store, m_recorder, geometry());
    } catch (const settings::SettingsWriteError&) {
        // The place is a comfort: a settings file that cannot be written is told when the
        // program ends, as for every other setting.
    }
}

void MeasurementsWindow::restorePlace() {
    if (!m_keptPlace)
        return;
    // A place on a screen that is gone is not taken: the window would open out of sight.
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(*m_keptPlace)) {
            setGeometry(*m_keptPlace);
            return;
        }
}

} // namespace wavelo::ui
