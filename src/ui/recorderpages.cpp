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
#include "ui/tychartview.h"
#include "ui/xychartview.h"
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
    chart->setColour(colours::clNavy);
    chart->setGridColour(colours::clSilver);
    chart->setTextColour(colours::clSilver);
    chart->setPointColour(colours::clYellow);
    chart->setLineColour(colours::clYellow);
}

QStringList timeBaseItems() {
    QStringList items;
    for (const traces::TimeBaseRow& row : traces::TimeBaseTable)
        items.append(QString::fromLatin1(row.ItemText));
    return items;
}

QComboBox* makeList(QWidget* parent, const QRect& place, const QStringList& items, int selected) {
    QComboBox* box = widgets::makeComboBox(parent, place, items, false);
    box->setCurrentIndex(selected);
    return box;
}

widgets::ColourComboBox* makeColorBox(QWidget* parent, const QRect& place) {
    auto* box = new widgets::ColourComboBox(parent);
    box->setGeometry(place);
    return box;
}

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
    layout->addWidget(m_chart, 1);
    layout->addWidget(m_panel);

    m_menu = new QMenu(this);
    m_picture = m_menu->addAction(pictureCaption);
    m_text = m_menu->addAction(textCaption);
    m_csv = m_menu->addAction(QStringLiteral("Speichern als &CSV…"));
    m_chart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_chart, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_menu->popup(m_chart->mapToGlobal(pos)); });
    widgets::nameObjects({{m_chart, "chart"},
                          {m_panel, "controlPanel"},
                          {m_menu, "copyMenu"},
                          {m_picture, "copyPictureAction"},
                          {m_text, "copyTextAction"},
                          {m_csv, "saveCsvAction"}});
}

RecorderPage::~RecorderPage() = default;

void RecorderPage::attach(ErrorReporter& errors, const QString& settingsPath) {
    m_settingsPath = settingsPath;
    m_colours = bindColours();
    connect(m_picture, &QAction::triggered, this, &RecorderPage::pictureRequested);
    connectGuarded(errors, m_text, &QAction::triggered, this, &RecorderPage::onCopyTextChosen);
    connectGuarded(errors, m_csv, &QAction::triggered, this, &RecorderPage::onSaveCsvChosen);
    connectGuarded(errors, m_menuButton, &QToolButton::clicked, this,
                   &RecorderPage::onMenuButtonClicked);
    connectGuarded(errors, colourSelector(), &QComboBox::activated, this,
                   &RecorderPage::onColourTargetChosen);
    connectGuarded(errors, colourBox(), &widgets::ColourComboBox::colourChosen, this,
                   &RecorderPage::onColourChosen);
}

QString RecorderPage::applyColours(const settings::ColourIndexes& stored) {
    return m_colours->restore(stored, m_settingsPath);
}

void RecorderPage::onMenuButtonClicked() {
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

void RecorderPage::saveCsv(const QString& path) const {
    recording::saveCsvFile(path, recording::csvText(exportHeader(), exportText()));
}

void RecorderPage::onColourTargetChosen() {
    m_colours->showTarget();
}

void RecorderPage::onColourChosen() {
    m_colours->applyColour(m_settingsPath);
}

QToolButton* RecorderPage::makeMenuButton(const QRect& place) {
    m_menuButton = new QToolButton(m_panel);
    m_menuButton->setText(QStringLiteral("&="));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setGeometry(place);
    m_menuButton->setObjectName(QStringLiteral("copyMenuButton"));
    // Its own context menu is the page's menu too.
    m_menuButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_menuButton, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_menu->popup(m_menuButton->mapToGlobal(pos)); });
    return m_menuButton;
}

TyPage::TyPage(traces::TimeTrace* trace, QWidget* parent)
    : RecorderPage(37, QStringLiteral("Kopieren als &Bild"), QStringLiteral("Kopieren als Te&xt"),
                   parent),
      m_trace(trace) {
    ytdiagram = chart();
    ytdiagram->setXCaption(QStringLiteral("t in s"));
    ytdiagram->setYCaption(QStringLiteral("U in V"));
    ytdiagram->setYMax(5);
    timeControls = panel();
    timeControls->setFocusPolicy(Qt::TabFocus);
    startButton = widgets::makeButton(timeControls, QStringLiteral("Start"), {0, 8, 65, 20});
    widgets::makeDefaultButton(startButton);
    timeBaseBox = makeList(timeControls, {72, 8, 97, 21}, timeBaseItems(), 5);
    timeBaseBox->setMaxVisibleItems(100);
    timeBaseBox->setStyleSheet(QStringLiteral("QComboBox { background: white; }"));
    channelBox = makeList(timeControls, {176, 8, 89, 21},
                          {QStringLiteral("A-Eingang"), QStringLiteral("B-Eingang"),
                           QStringLiteral("A/B-Eingang"), QStringLiteral("C-Eingang"),
                           QStringLiteral("D-Eingang"), QStringLiteral("C/D-Eingang"),
                           QStringLiteral("ABCD-Eingang")},
                          2);
    continuousCheck =
        widgets::makeCheckBox(timeControls, QStringLiteral("&Dauer"), {272, 8, 51, 21}, false);
    ytcolor = makeColorBox(timeControls, {328, 8, 80, 22});
    colourTargetBox =
        makeList(timeControls, {416, 8, 80, 21},
                 {QStringLiteral("Hintergrund"), QStringLiteral("Stift A"),
                  QStringLiteral("Stift B"), QStringLiteral("Stift C"), QStringLiteral("Stift D"),
                  QStringLiteral("Gitter"), QStringLiteral("Schrift")},
                 0);
    copyMenuButton = makeMenuButton({504, 8, 25, 21});
    copyMenu = menu();
    copyPictureAction = pictureAction();
    copyTextAction = textAction();
    // The view shows the trace's time base, 30 s at first.
    m_view = new TyChartView(m_trace, ytdiagram, this);
    widgets::nameObjects({{this, "tyPage"},
                          {m_view, "view"},
                          {startButton, "startButton"},
                          {timeBaseBox, "timeBaseBox"},
                          {channelBox, "channelBox"},
                          {continuousCheck, "continuousCheck"},
                          {ytcolor, "colourBox"},
                          {colourTargetBox, "colourTargetBox"}});
}

void TyPage::attach(ErrorReporter& errors, const QString& settingsPath) {
    RecorderPage::attach(errors, settingsPath);
    connectGuarded(errors, startButton, &QPushButton::clicked, this, &TyPage::onStartClicked);
    // Only the user's picks run the change handlers; selecting from code does not.
    connectGuarded(errors, timeBaseBox, &QComboBox::activated, this, &TyPage::onTimeBaseChosen);
    connectGuarded(errors, channelBox, &QComboBox::activated, this, &TyPage::onChannelsChosen);
    connect(m_trace, &traces::SweptTrace::recordingChanged, this, &TyPage::showRecording);
    connect(continuousCheck, &QCheckBox::toggled, m_trace, &traces::SweptTrace::setContinuous);
}

int TyPage::sweepPoints() const {
    return traces::timeBaseAt(timeBaseBox->currentIndex()).Points;
}

void TyPage::onStartClicked() {
    if (m_trace->recording())
        m_trace->stop();
    else
        m_trace->start(timeBaseBox->currentIndex());
}

void TyPage::onTimeBaseChosen() {
    emit trackBarPositionRequested(m_trace->applyTimeBase(timeBaseBox->currentIndex()));
}

void TyPage::onChannelsChosen() {
    m_trace->setChannelSet(channelBox->currentIndex());
}

QString TyPage::exportText() const {
    return recording::tyRows(m_trace->records(), channelBox->currentIndex(), QLocale());
}

QString TyPage::exportHeader() const {
    return recording::tyHeader(channelBox->currentIndex());
}

QString TyPage::fileStem() const {
    return QStringLiteral("wavelo-ty");
}

std::unique_ptr<ColourSettings> TyPage::bindColours() {
    TyChartView* ty = m_view;
    std::vector<ColourAccess> access{background(ytdiagram)};
    for (int ch = 0; ch < 4; ++ch)
        access.push_back({[ty, ch] { return ty->pens()[std::size_t(ch)]; },
                          [ty, ch](colours::StoredColour c) {
                              ty->setPen(ch, c);
                          }});
    access.push_back(grid(ytdiagram));
    access.push_back(text(ytdiagram));
    return std::make_unique<ColourSettings>(settings::Recorder::Ty, colourTargetBox, ytcolor,
                                            std::move(access));
}

void TyPage::showRecording(bool recording) {
    startButton->setText(recording ? QStringLiteral("Stop") : QStringLiteral("Start"));
    timeBaseBox->setEnabled(!recording);
    channelBox->setEnabled(!recording);
}

XyPage::XyPage(traces::XyTrace* trace, QWidget* parent)
    : RecorderPage(61, QStringLiteral("Kopieren als &Bild"), QStringLiteral("Kopieren als Te&xt"),
                   parent),
      m_trace(trace) {
    xydiagram = chart();
    xydiagram->setXCaption(QStringLiteral("U1 in Volt"));
    xydiagram->setYCaption(QStringLiteral("U2 in Volt"));
    xydiagram->setXMax(5);
    xydiagram->setYMax(5);
    xyControls = panel();
    speedBox = makeList(xyControls, {8, 8, 81, 21},
                        {QStringLiteral("Sehr Schnell"), QStringLiteral("Schnell"),
                         QStringLiteral("Mittel"), QStringLiteral("Langsam"),
                         QStringLiteral("Sehr Langsam")},
                        1);
    speedBox->setToolTip(QStringLiteral("Messfolge"));
    startButton = widgets::makeButton(xyControls, QStringLiteral("Start"), {8, 32, 81, 25});
    widgets::makeDefaultButton(startButton);
    xAxisLabel = widgets::makeLabel(xyControls, QStringLiteral("X-Achse:"), QRect(104, 8, 43, 21));
    yAxisLabel = widgets::makeLabel(xyControls, QStringLiteral("Y-Achse:"), QRect(103, 32, 43, 17));
    xVoltsLabel = widgets::makeLiveLabel(xyControls, QStringLiteral("0,00"), QRect(151, 8, 26, 13));
    yVoltsLabel =
        widgets::makeLiveLabel(xyControls, QStringLiteral("0,00"), QRect(151, 32, 26, 13));
    const QStringList channels = {QStringLiteral("A-Eingang"), QStringLiteral("B-Eingang"),
                                  QStringLiteral("C-Eingang"), QStringLiteral("D-Eingang")};
    const QFont chooserFont =
        widgets::makeFont({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                           QStringLiteral("DejaVu Sans")},
                          12);
    xChannelBox = makeList(xyControls, {184, 8, 78, 21}, channels, 0);
    yChannelBox = makeList(xyControls, {184, 32, 78, 21}, channels, 1);
    for (QComboBox* box : {xChannelBox, yChannelBox}) {
        box->setFont(chooserFont);
        box->setFrame(false);
    }
    yChannelBox->setMaxVisibleItems(4);
    fillBar = new QProgressBar(xyControls);
    fillBar->setOrientation(Qt::Vertical);
    fillBar->setGeometry(272, 8, 17, 49);
    fillBar->setTextVisible(false);
    fillBar->setToolTip(QStringLiteral("Messdatenspeicher"));
    showGauge(200, 200);
    colourTargetBox =
        makeList(xyControls, {304, 8, 79, 21},
                 {QStringLiteral("Hintergrund"), QStringLiteral("Punkt"), QStringLiteral("Stift"),
                  QStringLiteral("Gitter"), QStringLiteral("Schrift")},
                 0);
    xycolor = makeColorBox(xyControls, {304, 32, 80, 22});
    copyMenuButton = makeMenuButton({392, 8, 25, 49});
    copyMenu = menu();
    copyPictureAction = pictureAction();
    copyTextAction = textAction();
    m_view = new XyChartView(m_trace, xydiagram, this);
    widgets::nameObjects({{this, "xyPage"},
                          {m_view, "view"},
                          {speedBox, "speedBox"},
                          {startButton, "startButton"},
                          {xVoltsLabel, "xVoltsLabel"},
                          {yVoltsLabel, "yVoltsLabel"},
                          {xChannelBox, "xChannelBox"},
                          {yChannelBox, "yChannelBox"},
                          {fillBar, "fillBar"},
                          {colourTargetBox, "colourTargetBox"},
                          {xycolor, "colourBox"}});
    connect(m_trace, &traces::XyTrace::recordingChanged, this, &XyPage::showRecording);
    connect(m_trace, &traces::XyTrace::cleared, this,
            [this] { showGauge(traces::XyGaugeMaximum, 0); });
    connect(m_trace, &traces::XyTrace::appended, this, [this](int index) {
        showGauge(traces::XyGaugeMaximum, traces::XyGaugeMaximum - index);
    });
    connect(m_trace, &traces::XyTrace::sampleTaken, this, &XyPage::showLivePoint);
    // The trace plots what the choosers show, however they were set.
    for (QComboBox* box : {xChannelBox, yChannelBox})
        connect(box, &QComboBox::currentIndexChanged, m_trace, [this] {
            m_trace->setAxes(xChannelBox->currentIndex(), yChannelBox->currentIndex());
        });
}

void XyPage::attach(ErrorReporter& errors, const QString& settingsPath) {
    RecorderPage::attach(errors, settingsPath);
    connectGuarded(errors, startButton, &QPushButton::clicked, this, &XyPage::onStartClicked);
    connectGuarded(errors, speedBox, &QComboBox::activated, this, &XyPage::onSpeedChosen);
}

void XyPage::showLivePoint() {
    const qint32 x = m_trace->live().x;
    const qint32 y = m_trace->live().y;
    // At 1 ms a channel holds its count for many frames: its text is made when it changes.
    if (x != m_shownX || y != m_shownY) {
        const QLocale locale;
        if (x != m_shownX)
            xVoltsLabel->setText(recording::fixedTwo(x / device::CountsPerVolt, locale));
        if (y != m_shownY)
            yVoltsLabel->setText(recording::fixedTwo(y / device::CountsPerVolt, locale));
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
    emit pollingIntervalRequested(traces::xySpeedInterval(speedBox->currentIndex()));
}

QString XyPage::exportText() const {
    return recording::xyRows(m_trace->records(), QLocale());
}

QString XyPage::exportHeader() const {
    return recording::xyHeader();
}

QString XyPage::fileStem() const {
    return QStringLiteral("wavelo-xy");
}

std::unique_ptr<ColourSettings> XyPage::bindColours() {
    XyChartView* xy = m_view;
    widgets::ChartWidget* xd = xydiagram;
    return std::make_unique<ColourSettings>(
        settings::Recorder::Xy, colourTargetBox, xycolor,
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
    startButton->setText(recording ? QStringLiteral("Stop") : QStringLiteral("Start"));
}

void XyPage::showGauge(int maximum, int position) {
    fillBar->setRange(0, maximum);
    fillBar->setValue(std::clamp(position, 0, maximum));
}

BitPage::BitPage(traces::BitTrace* trace, QWidget* parent)
    : RecorderPage(37, QStringLiteral("Kopieren als Bild"), QStringLiteral("Kopieren als Text"),
                   parent),
      m_trace(trace) {
    ddiagram = chart();
    ddiagram->setXCaption(QStringLiteral("t in s"));
    ddiagram->setYCaption(QStringLiteral("Eingänge"));
    ddiagram->setYMax(8);
    ddiagram->setYDiv(1);
    bitControls = panel();
    startButton = widgets::makeButton(bitControls, QStringLiteral("Start"), {8, 8, 65, 21});
    widgets::makeDefaultButton(startButton);
    timeBaseBox = makeList(bitControls, {80, 8, 105, 21}, timeBaseItems(), 3);
    timeBaseBox->setMaxVisibleItems(100);
    continuousCheck =
        widgets::makeCheckBox(bitControls, QStringLiteral("&Dauer"), {192, 8, 51, 21}, false);
    colourTargetBox = makeList(bitControls, {248, 8, 80, 21},
                               {QStringLiteral("Hintergrund"), QStringLiteral("Stift"),
                                QStringLiteral("Gitter"), QStringLiteral("Schrift")},
                               0);
    ddcolor = makeColorBox(bitControls, {332, 8, 149, 22});
    copyMenuButton = makeMenuButton({520, 8, 25, 21});
    copyMenu = menu();
    copyPictureAction = pictureAction();
    copyTextAction = textAction();
    // The view shows the trace's time base, 10 s at first.
    m_view = new BitChartView(m_trace, ddiagram, this);
    widgets::nameObjects({{this, "bitPage"},
                          {m_view, "view"},
                          {startButton, "startButton"},
                          {timeBaseBox, "timeBaseBox"},
                          {continuousCheck, "continuousCheck"},
                          {colourTargetBox, "colourTargetBox"},
                          {ddcolor, "colourBox"}});
}

void BitPage::attach(ErrorReporter& errors, const QString& settingsPath) {
    RecorderPage::attach(errors, settingsPath);
    connectGuarded(errors, startButton, &QPushButton::clicked, this, &BitPage::onStartClicked);
    connectGuarded(errors, timeBaseBox, &QComboBox::activated, this, &BitPage::onTimeBaseChosen);
    connect(m_trace, &traces::SweptTrace::recordingChanged, this, &BitPage::showRecording);
    connect(continuousCheck, &QCheckBox::toggled, m_trace, &traces::SweptTrace::setContinuous);
}

void BitPage::onStartClicked() {
    if (m_trace->recording())
        m_trace->stop();
    else
        emit pollingIntervalRequested(m_trace->start(timeBaseBox->currentIndex()).bitInterval());
}

void BitPage::onTimeBaseChosen() {
    emit trackBarPositionRequested(m_trace->applyTimeBase(timeBaseBox->currentIndex()));
}

QString BitPage::exportText() const {
    return recording::bitRows(m_trace->records(), QLocale());
}

QString BitPage::exportHeader() const {
    return recording::bitHeader();
}

QString BitPage::fileStem() const {
    return QStringLiteral("wavelo-bit");
}

std::unique_ptr<ColourSettings> BitPage::bindColours() {
    BitChartView* bit = m_view;
    widgets::ChartWidget* dd = ddiagram;
    return std::make_unique<ColourSettings>(
        settings::Recorder::Bit, colourTargetBox, ddcolor,
        std::vector<ColourAccess>{background(dd),
                                  {[bit] { return bit->pen(); },
                                   [bit](colours::StoredColour c) {
                                       bit->setPen(c);
                                   }},
                                  grid(dd),
                                  text(dd)});
}

void BitPage::showRecording(bool recording) {
    startButton->setText(recording ? QStringLiteral("Stop") : QStringLiteral("Start"));
    timeBaseBox->setEnabled(!recording);
}

} // namespace wavelo::ui
