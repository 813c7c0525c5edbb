#include "ui/recorderpages.h"

#include "recording/csvfile.h"
#include "recording/exportrows.h"
#include "traces/bittrace.h"
#include "traces/timebase.h"
#include "traces/timetrace.h"
#include "traces/xytrace.h"
#include "ui/bitchartview.h"
#include "ui/coloursettings.h"
#include "ui/errorreporter.h"
#include "ui/filedialogs.h"
#include "ui/measurementswindow.h"
#include "ui/sweptinspector.h"
#include "ui/triggercontrol.h"
#include "ui/tychartview.h"
#include "ui/xychartview.h"
#include "ui/xyinspector.h"
#include "widgets/chartwidget.h"
#include "widgets/colourcombobox.h"
#include "widgets/formbuilders.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace wavelo::ui {

namespace {
// The colours every recorder chart starts with, before the stored colours are restored.
void setChartColours(widgets::ChartWidget* chart) {
    // These values stand until applyColours() restores the stored ones, which can only happen
    // after attach().
    chart->setColour(colours::clNavy);
    chart->setGridColour(colours::clSilver);
    chart->setTextColour(colours::clSilver);
    chart->setPointColour(colours::clYellow);
    chart->setLineColour(colours::clYellow);
}

QStringList timeBaseItems() {
    QStringList items;
    // The items keep the order of the table, so an index in a time base list is also the row that
    // timeBaseAt(), start() and applyTimeBase() are given.
    for (const traces::TimeBaseRow& row : traces::TimeBaseTable)
        items.append(QString::fromLatin1(row.ItemText));
    return items;
}

QComboBox* makeList(QWidget* parent, const QRect& place, const QStringList& items, int selected) {
    QComboBox* box = widgets::makeComboBox(parent, place, items, false);
    // The pages make their lists before they connect them, so this first selection runs no
    // handler.
    box->setCurrentIndex(selected);
    return box;
}

// These helpers pair a getter with a setter for one chart colour. They hold a bare chart pointer,
// which works because the page's ColourSettings, a member, is destroyed before the QWidget base
// deletes the chart as its child.
ColourAccess background(widgets::ChartWidget* d) {
    return {[d] { return d->colour(); },
            [d](colours::StoredColour c) {
                d->setColour(c);
            }};
}
ColourAccess grid(widgets::ChartWidget* d) {
    return {[d] { return d->gridColour(); },
            [d](colours::StoredColour c) {
                d->setGridColour(c);
            }};
}
ColourAccess text(widgets::ChartWidget* d) {
    return {[d] { return d->textColour(); },
            [d](colours::StoredColour c) {
                d->setTextColour(c);
            }};
}

} // namespace

// Leaves m_menuButton and m_inspector null. The derived constructor has to call makeMenuButton()
// and setInspector() before attach(), which connects the button and the menu handlers that use the
// inspector without a check.
RecorderPage::RecorderPage(int panelHeight, const QString& pictureCaption,
                           const QString& textCaption, QWidget* parent)
    : QWidget(parent) {
    m_chart = new widgets::ChartWidget(this);
    setChartColours(m_chart);
    m_panel = new QWidget(this);
    m_panel->setFixedHeight(panelHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The chart has the only stretch factor and the panel a fixed height, so a taller page gives
    // all of its extra height to the chart.
    layout->addWidget(m_chart, 1);
    layout->addWidget(m_panel);

    m_menu = new QMenu(this);
    m_picture = m_menu->addAction(pictureCaption);
    m_text = m_menu->addAction(textCaption);
    m_csv = m_menu->addAction(QStringLiteral("Speichern als &CSV…"));
    m_menu->addSeparator();
    m_pause = m_menu->addAction(QStringLiteral("Anhalten"));
    m_cursorA = m_menu->addAction(QStringLiteral("Cursor A hier"));
    m_cursorB = m_menu->addAction(QStringLiteral("Cursor B hier"));
    m_removeCursors = m_menu->addAction(QStringLiteral("Cursors entfernen"));
    m_resetView = m_menu->addAction(QStringLiteral("Ansicht zurücksetzen"));
    m_menu->addSeparator();
    m_measurements = m_menu->addAction(QStringLiteral("Messwerte…"));
    m_copyMeasurements = m_menu->addAction(QStringLiteral("Messwerte kopieren"));
    m_saveVisible = m_menu->addAction(QStringLiteral("Sichtbaren Bereich als CSV…"));
    m_chart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_chart, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The click position is kept in chart coordinates before the menu opens, because the
        // cursor actions run later and carry no position of their own.
        if (m_inspector)
            m_inspector->setMenuPlace(pos);
        m_menu->popup(m_chart->mapToGlobal(pos));
    });
    // The menu button is absent here because it does not exist yet; makeMenuButton() names it.
    widgets::nameObjects({{m_chart, "chart"},
                          {m_panel, "controlPanel"},
                          {m_menu, "copyMenu"},
                          {m_picture, "copyPictureAction"},
                          {m_text, "copyTextAction"},
                          {m_csv, "saveCsvAction"},
                          {m_pause, "pauseAction"},
                          {m_cursorA, "cursorAAction"},
                          {m_cursorB, "cursorBAction"},
                          {m_removeCursors, "removeCursorsAction"},
                          {m_resetView, "resetViewAction"},
                          {m_measurements, "measurementsAction"},
                          {m_copyMeasurements, "copyMeasurementsAction"},
                          {m_saveVisible, "saveVisibleAction"}});
}

// Defined here and not in the header, where ColourSettings is only forward declared: the
// unique_ptr needs the complete type to delete it.
RecorderPage::~RecorderPage() = default;

void RecorderPage::attach(ErrorReporter& errors, const settings::SettingsStore& store) {
    m_store = &store;
    m_colours = bindColours();
    connect(m_picture, &QAction::triggered, this, &RecorderPage::pictureRequested);
    connectGuarded(errors, m_text, &QAction::triggered, this, &RecorderPage::onCopyTextChosen);
    connectGuarded(errors, m_csv, &QAction::triggered, this, &RecorderPage::onSaveCsvChosen);
    connectGuarded(errors, m_menuButton, &QToolButton::clicked, this,
                   &RecorderPage::onMenuButtonClicked);
    const auto guarded = [&errors, this](QAction* action, auto handler) {
        connect(action, &QAction::triggered, this, [&errors, handler] { errors.run(handler); });
    };
    guarded(m_pause, [this] { m_inspector->setPaused(!m_inspector->paused()); });
    guarded(m_cursorA, [this] { m_inspector->placeCursorAtMenu(0); });
    guarded(m_cursorB, [this] { m_inspector->placeCursorAtMenu(1); });
    guarded(m_removeCursors, [this] { m_inspector->removeCursors(); });
    guarded(m_resetView, [this] { m_inspector->resetView(); });
    connectGuarded(errors, m_measurements, &QAction::triggered, this,
                   &RecorderPage::onMeasurementsChosen);
    connectGuarded(errors, m_copyMeasurements, &QAction::triggered, this,
                   &RecorderPage::onCopyMeasurementsChosen);
    connectGuarded(errors, m_saveVisible, &QAction::triggered, this,
                   &RecorderPage::onSaveVisibleChosen);
    connectGuarded(errors, colourSelector(), &QComboBox::activated, this,
                   &RecorderPage::onColourTargetChosen);
    connectGuarded(errors, colourBox(), &widgets::ColourComboBox::colourChosen, this,
                   &RecorderPage::onColourChosen);
}

QString RecorderPage::applyColours(const workbench::ColourIndexes& stored) {
    return m_colours->restore(stored, *m_store);
}

void RecorderPage::paintChart() {
    m_chart->paint();
}

void RecorderPage::setInspector(ChartInspector* inspector, workbench::Recorder recorder,
                                const QString& name, bool offersCounts) {
    m_inspector = inspector;
    m_inspector->setObjectName(QStringLiteral("inspector"));
    m_recorder = recorder;
    m_recorderName = name;
    m_offersCounts = offersCounts;
    m_cursorB->setVisible(inspector->cursorCount() > 1);
    connect(inspector, &ChartInspector::pausedChanged, this, [this](bool paused) {
        m_pause->setText(paused ? QStringLiteral("Weiter") : QStringLiteral("Anhalten"));
    });
}

void RecorderPage::onMeasurementsChosen() {
    if (!m_measurementsWindow)
        m_measurementsWindow =
            new MeasurementsWindow(m_inspector, m_recorderName, m_recorder, m_store,
                                   m_measurementsPlace, m_offersCounts, this);
    m_measurementsWindow->showInFront();
}

void RecorderPage::onCopyMeasurementsChosen() {
    // Follows the choice made in the measurements window once there is one; before that the copy
    // is in volts. The values come from the inspector and not from the window, so copying works
    // without ever opening it.
    const bool counts = m_measurementsWindow && m_measurementsWindow->counts();
    QGuiApplication::clipboard()->setText(measurementsText(m_inspector->measurements(counts)));
}

void RecorderPage::onSaveVisibleChosen() {
    // Without dialogs, or with no save function in them, the action does nothing. The same check
    // stands in onSaveCsvChosen().
    if (!m_dialogs || !m_dialogs->save)
        return;
    const QString path = m_dialogs->save(window(), QStringLiteral("Sichtbaren Bereich als CSV"),
                                         timedFileName(fileStem()), CsvFilter);
    // An empty path means that no file was chosen, and nothing is written. The text comes from the
    // inspector and covers the view, whereas saveCsv() takes all of exportText().
    if (!path.isEmpty())
        recording::saveCsvFile(path, m_inspector->visibleCsv());
}

void RecorderPage::onMenuButtonClicked() {
    // A click on the button has no position in the chart, so the place left by an earlier
    // right-click is cleared and a cursor action cannot pick it up.
    if (m_inspector)
        m_inspector->setMenuPlace(std::nullopt);
    // At the top left of the window's client area.
    m_menu->popup(window()->mapToGlobal(QPoint(0, 0)));
}

void RecorderPage::onCopyTextChosen() {
    // No rows: the clipboard keeps what it holds.
    const QString rows = exportText();
    if (!rows.isEmpty())
        QGuiApplication::clipboard()->setText(rows);
}

void RecorderPage::onSaveCsvChosen() {
    if (!m_dialogs || !m_dialogs->save)
        return;
    const QString path = m_dialogs->save(window(), QStringLiteral("Speichern als CSV"),
                                         timedFileName(fileStem()), CsvFilter);
    if (!path.isEmpty())
        saveCsv(path);
}

// Joins the header line with the rows of the text copy. Unlike the copy, it has no check for empty
// rows, so a page without records still writes its file.
void RecorderPage::saveCsv(const QString& path) const {
    recording::saveCsvFile(path, recording::csvText(exportHeader(), exportText()));
}

void RecorderPage::onColourTargetChosen() {
    // m_colours cannot be null here: attach() sets it before it connects this handler and
    // onColourChosen().
    m_colours->showTarget();
}

void RecorderPage::onColourChosen() {
    m_colours->applyColour(*m_store);
}

void RecorderPage::makeColourSelector(const QRect& place, const QStringList& targets) {
    m_colourTargetBox = makeList(m_panel, place, targets, 0);
    m_colourTargetBox->setObjectName(QStringLiteral("colourTargetBox"));
}

void RecorderPage::makeColourBox(const QRect& place) {
    m_colourBox = new widgets::ColourComboBox(m_panel);
    m_colourBox->setGeometry(place);
    m_colourBox->setObjectName(QStringLiteral("colourBox"));
}

// Needs the panel and has to run before attach(), which connects the button's click. A left click
// goes through onMenuButtonClicked(); the right click is handled by the connection made here.
void RecorderPage::makeMenuButton(const QRect& place) {
    m_menuButton = new QToolButton(m_panel);
    m_menuButton->setText(QStringLiteral("&="));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setGeometry(place);
    m_menuButton->setObjectName(QStringLiteral("copyMenuButton"));
    // Its own context menu is the page's menu too.
    m_menuButton->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position is relative to the button, so it is mapped from the button and not from the
    // chart.
    connect(m_menuButton, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_menu->popup(m_menuButton->mapToGlobal(pos)); });
}

SweptPage::SweptPage(traces::SweptTrace* trace, int panelHeight, const QString& pictureCaption,
                     const QString& textCaption, QWidget* parent)
    : RecorderPage(panelHeight, pictureCaption, textCaption, parent), m_sweptTrace(trace) {
}

void SweptPage::makeStartButton(const QRect& place) {
    m_startButton = widgets::makeButton(panel(), QStringLiteral("Start"), place);
    widgets::makeDefaultButton(m_startButton);
    m_startButton->setObjectName(QStringLiteral("startButton"));
}

void SweptPage::makeTimeBaseBox(const QRect& place, int selected) {
    m_timeBaseBox = makeList(panel(), place, timeBaseItems(), selected);
    m_timeBaseBox->setMaxVisibleItems(100);
    m_timeBaseBox->setObjectName(QStringLiteral("timeBaseBox"));
}

void SweptPage::makeContinuousCheck(const QRect& place) {
    m_continuousCheck = widgets::makeCheckBox(panel(), QStringLiteral("&Dauer"), place, false);
    m_continuousCheck->setObjectName(QStringLiteral("continuousCheck"));
}

void SweptPage::makeTrigger(workbench::SweepTrigger& trigger, workbench::Recorder recorder,
                            const QString& name, const QRect& place) {
    m_trigger = new TriggerControl(trigger, *m_sweptTrace, m_continuousCheck, recorder, name,
                                   panel(), place, chartMenu());
}

void SweptPage::attach(ErrorReporter& errors, const settings::SettingsStore& store) {
    RecorderPage::attach(errors, store);
    m_trigger->attach(errors, store);
    connectGuarded(errors, m_startButton, &QPushButton::clicked, this, &SweptPage::onStartClicked);
    // Only the user's picks run the change handlers; selecting from code does not.
    connectGuarded(errors, m_timeBaseBox, &QComboBox::activated, this,
                   &SweptPage::onTimeBaseChosen);
    connect(m_sweptTrace, &traces::SweptTrace::recordingChanged, this, &SweptPage::showRecording);
    connect(m_continuousCheck, &QCheckBox::toggled, m_sweptTrace,
            &traces::SweptTrace::setContinuous);
}

void SweptPage::onStartClicked() {
    if (m_sweptTrace->recording())
        m_sweptTrace->stop();
    else
        sweepStarted(m_sweptTrace->start(m_timeBaseBox->currentIndex()));
}

void SweptPage::sweepStarted(const traces::TimeBaseRow&) {
}

void SweptPage::onTimeBaseChosen() {
    emit trackBarPositionRequested(m_sweptTrace->applyTimeBase(m_timeBaseBox->currentIndex()));
}

void SweptPage::showRecording(bool recording) {
    m_startButton->setText(recording ? QStringLiteral("Stop") : QStringLiteral("Start"));
    m_timeBaseBox->setEnabled(!recording);
}

TyPage::TyPage(traces::TimeTrace* trace, workbench::SweepTrigger* trigger, QWidget* parent)
    : SweptPage(trace, 37, QStringLiteral("Kopieren als &Bild"),
                QStringLiteral("Kopieren als Te&xt"), parent),
      m_trace(trace) {
    chart()->setXCaption(QStringLiteral("t in s"));
    chart()->setYCaption(QStringLiteral("U in V"));
    chart()->setYMax(5);
    panel()->setFocusPolicy(Qt::TabFocus);
    makeStartButton({0, 8, 65, 20});
    makeTimeBaseBox({72, 8, 97, 21}, 5);
    // The white background reaches the open list's highlighted row too, under its white text.
    timeBaseBox()->setStyleSheet(QStringLiteral(
        "QComboBox { background: white; selection-background-color: palette(highlight); "
        "selection-color: palette(highlighted-text); }"));
    m_channelBox = makeList(panel(), {176, 8, 89, 21},
                            {QStringLiteral("A-Eingang"), QStringLiteral("B-Eingang"),
                             QStringLiteral("A/B-Eingang"), QStringLiteral("C-Eingang"),
                             QStringLiteral("D-Eingang"), QStringLiteral("C/D-Eingang"),
                             QStringLiteral("ABCD-Eingang")},
                            2);
    makeContinuousCheck({272, 8, 51, 21});
    makeColourBox({328, 8, 80, 22});
    makeColourSelector({416, 8, 80, 21}, {QStringLiteral("Hintergrund"), QStringLiteral("Stift A"),
                                          QStringLiteral("Stift B"), QStringLiteral("Stift C"),
                                          QStringLiteral("Stift D"), QStringLiteral("Gitter"),
                                          QStringLiteral("Schrift")});
    makeMenuButton({504, 8, 25, 21});
    makeTrigger(*trigger, workbench::Recorder::Ty, QStringLiteral("TY-Schreiber"),
                {536, 8, 72, 21});
    // The view shows the trace's time base, 30 s at first.
    m_view = new TyChartView(m_trace, chart(), this);
    setInspector(new SweptInspector(m_view, this), workbench::Recorder::Ty,
                 QStringLiteral("TY-Schreiber"), true);
    widgets::nameObjects({{this, "tyPage"}, {m_view, "view"}, {m_channelBox, "channelBox"}});
}

void TyPage::attach(ErrorReporter& errors, const settings::SettingsStore& store) {
    SweptPage::attach(errors, store);
    connectGuarded(errors, m_channelBox, &QComboBox::activated, this, &TyPage::onChannelsChosen);
}

int TyPage::sweepPoints() const {
    return traces::timeBaseAt(timeBaseBox()->currentIndex()).Points;
}

void TyPage::onChannelsChosen() {
    m_trace->setChannelSet(m_channelBox->currentIndex());
}

QString TyPage::exportText() const {
    return recording::tyRows(m_view->shownRecords(), m_channelBox->currentIndex(), QLocale());
}

QString TyPage::exportHeader() const {
    return recording::tyHeader(m_channelBox->currentIndex());
}

QString TyPage::fileStem() const {
    return QStringLiteral("wavelo-ty");
}

std::unique_ptr<ColourSettings> TyPage::bindColours() {
    TyChartView* ty = m_view;
    std::vector<ColourAccess> access{background(chart())};
    for (int ch = 0; ch < 4; ++ch)
        access.push_back({[ty, ch] { return ty->pens()[std::size_t(ch)]; },
                          [ty, ch](colours::StoredColour c) {
                              ty->setPen(ch, c);
                          }});
    access.push_back(grid(chart()));
    access.push_back(text(chart()));
    return std::make_unique<ColourSettings>(workbench::Recorder::Ty, colourSelector(), colourBox(),
                                            std::move(access));
}

void TyPage::showRecording(bool recording) {
    SweptPage::showRecording(recording);
    m_channelBox->setEnabled(!recording);
}

XyPage::XyPage(traces::XyTrace* trace, QWidget* parent)
    : RecorderPage(61, QStringLiteral("Kopieren als &Bild"), QStringLiteral("Kopieren als Te&xt"),
                   parent),
      m_trace(trace) {
    chart()->setXCaption(QStringLiteral("U1 in Volt"));
    chart()->setYCaption(QStringLiteral("U2 in Volt"));
    chart()->setXMax(5);
    chart()->setYMax(5);
    m_speedBox = makeList(panel(), {8, 8, 81, 21},
                          {QStringLiteral("Sehr Schnell"), QStringLiteral("Schnell"),
                           QStringLiteral("Mittel"), QStringLiteral("Langsam"),
                           QStringLiteral("Sehr Langsam")},
                          1);
    m_speedBox->setToolTip(QStringLiteral("Messfolge"));
    m_startButton = widgets::makeButton(panel(), QStringLiteral("Start"), {8, 32, 81, 25});
    widgets::makeDefaultButton(m_startButton);
    m_xAxisLabel = widgets::makeLabel(panel(), QStringLiteral("X-Achse:"), QRect(104, 8, 43, 21));
    m_yAxisLabel = widgets::makeLabel(panel(), QStringLiteral("Y-Achse:"), QRect(103, 32, 43, 17));
    m_xVoltsLabel = widgets::makeLiveLabel(panel(), QStringLiteral("0,00"), QRect(151, 8, 26, 13));
    m_yVoltsLabel = widgets::makeLiveLabel(panel(), QStringLiteral("0,00"), QRect(151, 32, 26, 13));
    const QStringList channels = {QStringLiteral("A-Eingang"), QStringLiteral("B-Eingang"),
                                  QStringLiteral("C-Eingang"), QStringLiteral("D-Eingang")};
    const QFont chooserFont =
        widgets::makeFont({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                           QStringLiteral("DejaVu Sans")},
                          12);
    m_xChannelBox = makeList(panel(), {184, 8, 78, 21}, channels, 0);
    m_yChannelBox = makeList(panel(), {184, 32, 78, 21}, channels, 1);
    for (QComboBox* box : {m_xChannelBox, m_yChannelBox}) {
        box->setFont(chooserFont);
        box->setFrame(false);
    }
    m_yChannelBox->setMaxVisibleItems(4);
    m_fillBar = new QProgressBar(panel());
    m_fillBar->setOrientation(Qt::Vertical);
    m_fillBar->setGeometry(272, 8, 17, 49);
    m_fillBar->setTextVisible(false);
    m_fillBar->setToolTip(QStringLiteral("Messdatenspeicher"));
    showGauge(200, 200);
    makeColourSelector({304, 8, 79, 21}, {QStringLiteral("Hintergrund"), QStringLiteral("Punkt"),
                                          QStringLiteral("Stift"), QStringLiteral("Gitter"),
                                          QStringLiteral("Schrift")});
    makeColourBox({304, 32, 80, 22});
    makeMenuButton({392, 8, 25, 49});
    m_view = new XyChartView(m_trace, chart(), this);
    setInspector(new XyInspector(m_view, this), workbench::Recorder::Xy,
                 QStringLiteral("XY-Schreiber"), true);
    widgets::nameObjects({{this, "xyPage"},
                          {m_view, "view"},
                          {m_speedBox, "speedBox"},
                          {m_startButton, "startButton"},
                          {m_xVoltsLabel, "xVoltsLabel"},
                          {m_yVoltsLabel, "yVoltsLabel"},
                          {m_xChannelBox, "xChannelBox"},
                          {m_yChannelBox, "yChannelBox"},
                          {m_fillBar, "fillBar"}});
    connect(m_trace, &traces::XyTrace::recordingChanged, this, &XyPage::showRecording);
    connect(m_trace, &traces::XyTrace::cleared, this,
            [this] { showGauge(traces::XyGaugeMaximum, 0); });
    connect(m_trace, &traces::XyTrace::appended, this, [this](int index) {
        showGauge(traces::XyGaugeMaximum, traces::XyGaugeMaximum - index);
    });
    connect(m_trace, &traces::XyTrace::sampleTaken, this, &XyPage::showLivePoint);
    // The trace plots what the choosers show, however they were set.
    for (QComboBox* box : {m_xChannelBox, m_yChannelBox})
        connect(box, &QComboBox::currentIndexChanged, m_trace, [this] {
            m_trace->setAxes(m_xChannelBox->currentIndex(), m_yChannelBox->currentIndex());
        });
}

void XyPage::showStartSpeed() {
    // Setting the index from code does not emit activated, so onSpeedChosen() does not run and no
    // polling interval is requested; only the display changes.
    m_speedBox->setCurrentIndex(1);
}

void XyPage::attach(ErrorReporter& errors, const settings::SettingsStore& store) {
    RecorderPage::attach(errors, store);
    connectGuarded(errors, m_startButton, &QPushButton::clicked, this, &XyPage::onStartClicked);
    connectGuarded(errors, m_speedBox, &QComboBox::activated, this, &XyPage::onSpeedChosen);
}

// Runs for every sample taken. The optionals are empty at first, and an empty optional differs
// from any number, so the first sample writes both labels even if a count is 0.
void XyPage::showLivePoint() {
    const qint32 x = m_trace->live().x;
    const qint32 y = m_trace->live().y;
    // At 1 ms a channel holds its count for many frames: its text is made when it changes.
    if (x != m_shownX || y != m_shownY) {
        const QLocale locale;
        // Each axis is checked again on its own: if only x moved, the text of y is not formatted
        // anew.
        if (x != m_shownX)
            m_xVoltsLabel->setText(recording::fixedTwo(x / device::CountsPerVolt, locale));
        if (y != m_shownY)
            m_yVoltsLabel->setText(recording::fixedTwo(y / device::CountsPerVolt, locale));
        m_shownX = x;
        m_shownY = y;
    }
}

void XyPage::onStartClicked() {
    if (m_trace->recording())
        m_trace->stop();
    else
        m_trace->start();
}

void XyPage::onSpeedChosen() {
    // Asks for the interval directly in milliseconds, not through a track bar position.
    emit pollingIntervalRequested(traces::xySpeedInterval(m_speedBox->currentIndex()));
}

QString XyPage::exportText() const {
    return recording::xyRows(m_view->shownPoints(), QLocale());
}

QString XyPage::exportHeader() const {
    return recording::xyHeader();
}

QString XyPage::fileStem() const {
    return QStringLiteral("wavelo-xy");
}

std::unique_ptr<ColourSettings> XyPage::bindColours() {
    XyChartView* xy = m_view;
    widgets::ChartWidget* xd = chart();
    return std::make_unique<ColourSettings>(
        workbench::Recorder::Xy, colourSelector(), colourBox(),
        std::vector<ColourAccess>{background(xd),
                                  {[xd] { return xd->pointColour(); },
                                   [xd](colours::StoredColour c) {
                                       xd->setPointColour(c);
                                       xd->invalidate();
                                   }},
                                  {[xy] { return xy->pen(); },
                                   [xy](colours::StoredColour c) {
                                       xy->setPen(c);
                                   }},
                                  grid(xd),
                                  text(xd)});
}

void XyPage::showRecording(bool recording) {
    // Only the caption changes. The speed and axis choosers stay enabled, so they can be changed
    // during a recording.
    m_startButton->setText(recording ? QStringLiteral("Stop") : QStringLiteral("Start"));
}

void XyPage::showGauge(int maximum, int position) {
    // The range has to come first, because QProgressBar ignores a value outside its current range:
    // going from (200, 200) to (8192, 8192), the value would otherwise be dropped. The clamp keeps
    // a position below 0 at an empty bar for the same reason.
    m_fillBar->setRange(0, maximum);
    m_fillBar->setValue(std::clamp(position, 0, maximum));
}

BitPage::BitPage(traces::BitTrace* trace, workbench::SweepTrigger* trigger, QWidget* parent)
    : SweptPage(trace, 37, QStringLiteral("Kopieren als Bild"), QStringLiteral("Kopieren als Text"),
                parent),
      m_trace(trace) {
    chart()->setXCaption(QStringLiteral("t in s"));
    chart()->setYCaption(QStringLiteral("Eingänge"));
    chart()->setYMax(8);
    chart()->setYDiv(1);
    makeStartButton({8, 8, 65, 21});
    makeTimeBaseBox({80, 8, 105, 21}, 3);
    makeContinuousCheck({192, 8, 51, 21});
    makeColourSelector({248, 8, 80, 21}, {QStringLiteral("Hintergrund"), QStringLiteral("Stift"),
                                          QStringLiteral("Gitter"), QStringLiteral("Schrift")});
    makeColourBox({332, 8, 149, 22});
    makeMenuButton({520, 8, 25, 21});
    makeTrigger(*trigger, workbench::Recorder::Bit, QStringLiteral("Bit-Schreiber"),
                {552, 8, 72, 21});
    // The view shows the trace's time base, 10 s at first.
    m_view = new BitChartView(m_trace, chart(), this);
    setInspector(new SweptInspector(m_view, this), workbench::Recorder::Bit,
                 QStringLiteral("Bit-Schreiber"), false);
    widgets::nameObjects({{this, "bitPage"}, {m_view, "view"}});
}

void BitPage::showStartTimeBase() {
    timeBaseBox()->setCurrentIndex(3);
}

void BitPage::sweepStarted(const traces::TimeBaseRow& row) {
    emit pollingIntervalRequested(row.bitInterval());
}

QString BitPage::exportText() const {
    return recording::bitRows(m_view->shownRecords(), QLocale());
}

QString BitPage::exportHeader() const {
    return recording::bitHeader();
}

QString BitPage::fileStem() const {
    return QStringLiteral("wavelo-bit");
}

std::unique_ptr<ColourSettings> BitPage::bindColours() {
    BitChartView* bit = m_view;
    widgets::ChartWidget* dd = chart();
    return std::make_unique<ColourSettings>(
        workbench::Recorder::Bit, colourSelector(), colourBox(),
        std::vector<ColourAccess>{background(dd),
                                  {[bit] { return bit->pen(); },
                                   [bit](colours::StoredColour c) {
                                       bit->setPen(c);
                                   }},
                                  grid(dd),
                                  text(dd)});
}

} // namespace wavelo::ui
