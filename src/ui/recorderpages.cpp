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
#include "widgets/colorbox.h"
#include "widgets/diagram.h"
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
void setChartColours(widgets::TDefDiagram* chart) {
    chart->setColor(colours::clNavy);
    chart->setColorGrid(colours::clSilver);
    chart->setColorText(colours::clSilver);
    chart->setColorPoint(colours::clYellow);
    chart->setColorLine(colours::clYellow);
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

widgets::TColorBox* makeColorBox(QWidget* parent, const QRect& place) {
    auto* box = new widgets::TColorBox(parent);
    box->setGeometry(place);
    return box;
}

ColourTarget background(widgets::TDefDiagram* d, int defaultIndex) {
    return {QStringLiteral("DIAGRAM"), defaultIndex, [d] { return d->Color(); },
            [d](colours::TColor c) {
                d->setColor(c);
            }};
}
ColourTarget grid(widgets::TDefDiagram* d) {
    return {QStringLiteral("GRID"), 8, [d] { return d->ColorGrid(); },
            [d](colours::TColor c) {
                d->setColorGrid(c);
            }};
}
ColourTarget text(widgets::TDefDiagram* d) {
    return {QStringLiteral("TEXT"), 8, [d] { return d->ColorText(); },
            [d](colours::TColor c) {
                d->setColorText(c);
            }};
}

} // namespace

RecorderPage::RecorderPage(int panelHeight, const QString& pictureCaption,
                           const QString& textCaption, QWidget* parent)
    : QWidget(parent) {
    m_chart = new widgets::TDefDiagram(this);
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
}

RecorderPage::~RecorderPage() = default;

void RecorderPage::attach(ErrorReporter& errors, const QString& settingsPath) {
    m_settingsPath = settingsPath;
    m_colours = makeColours();
    connect(m_picture, &QAction::triggered, this, &RecorderPage::pictureRequested);
    connectGuarded(errors, m_text, &QAction::triggered, this, &RecorderPage::onCopyTextChosen);
    connectGuarded(errors, m_csv, &QAction::triggered, this, &RecorderPage::onSaveCsvChosen);
    connectGuarded(errors, m_menuButton, &QToolButton::clicked, this,
                   &RecorderPage::onMenuButtonClicked);
    connectGuarded(errors, colourSelector(), &QComboBox::activated, this,
                   &RecorderPage::onColourTargetChosen);
    connectGuarded(errors, colourBox(), &widgets::TColorBox::OnChange, this,
                   &RecorderPage::onColourChosen);
}

QString RecorderPage::restoreColours() {
    return m_colours->restore(m_settingsPath);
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
                                         TimedFileName(fileStem()), CsvFilter);
    if (!path.isEmpty())
        saveCsv(path);
}

void RecorderPage::saveCsv(const QString& path) const {
    recording::SaveCsvFile(path, recording::CsvText(exportHeader(), exportText()));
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
    ytdiagram->setCaptionX(QStringLiteral("t in s"));
    ytdiagram->setCaptionY(QStringLiteral("U in V"));
    ytdiagram->setYmax(5);
    ytpanel = panel();
    ytpanel->setFocusPolicy(Qt::TabFocus);
    ytstart = widgets::makeButton(ytpanel, QStringLiteral("Start"), {0, 8, 65, 20});
    widgets::makeDefaultButton(ytstart);
    Timeyt = makeList(ytpanel, {72, 8, 97, 21}, timeBaseItems(), 5);
    Timeyt->setMaxVisibleItems(100);
    Timeyt->setStyleSheet(QStringLiteral("QComboBox { background: white; }"));
    ytchannel = makeList(ytpanel, {176, 8, 89, 21},
                         {QStringLiteral("A-Eingang"), QStringLiteral("B-Eingang"),
                          QStringLiteral("A/B-Eingang"), QStringLiteral("C-Eingang"),
                          QStringLiteral("D-Eingang"), QStringLiteral("C/D-Eingang"),
                          QStringLiteral("ABCD-Eingang")},
                         2);
    ytdauer = widgets::makeCheckBox(ytpanel, QStringLiteral("&Dauer"), {272, 8, 51, 21}, false);
    ytcolor = makeColorBox(ytpanel, {328, 8, 80, 22});
    ytcolorsel =
        makeList(ytpanel, {416, 8, 80, 21},
                 {QStringLiteral("Hintergrund"), QStringLiteral("Stift A"),
                  QStringLiteral("Stift B"), QStringLiteral("Stift C"), QStringLiteral("Stift D"),
                  QStringLiteral("Gitter"), QStringLiteral("Schrift")},
                 0);
    copyMenuButton = makeMenuButton({504, 8, 25, 21});
    ytmenu = menu();
    copyPictureAction = pictureAction();
    copyTextAction = textAction();
    // The view shows the trace's time base, 30 s at first.
    m_view = new TyChartView(m_trace, ytdiagram, this);
}

void TyPage::attach(ErrorReporter& errors, const QString& settingsPath) {
    RecorderPage::attach(errors, settingsPath);
    connectGuarded(errors, ytstart, &QPushButton::clicked, this, &TyPage::onStartClicked);
    // Only the user's picks run the change handlers; selecting from code does not.
    connectGuarded(errors, Timeyt, &QComboBox::activated, this, &TyPage::onTimeBaseChosen);
    connectGuarded(errors, ytchannel, &QComboBox::activated, this, &TyPage::onChannelsChosen);
    connect(m_trace, &traces::SweptTrace::recordingChanged, this, &TyPage::showRecording);
    connect(ytdauer, &QCheckBox::toggled, m_trace, &traces::SweptTrace::setContinuous);
}

int TyPage::sweepPoints() const {
    return traces::TimeBaseAt(Timeyt->currentIndex()).Points;
}

void TyPage::onStartClicked() {
    if (m_trace->recording())
        m_trace->stop();
    else
        m_trace->start(Timeyt->currentIndex());
}

void TyPage::onTimeBaseChosen() {
    emit trackBarPositionRequested(m_trace->applyTimeBase(Timeyt->currentIndex()));
}

void TyPage::onChannelsChosen() {
    m_trace->setChannelSet(ytchannel->currentIndex());
}

QString TyPage::exportText() const {
    return recording::TyRows(m_trace->records(), ytchannel->currentIndex(), QLocale());
}

QString TyPage::exportHeader() const {
    return recording::TyHeader(ytchannel->currentIndex());
}

QString TyPage::fileStem() const {
    return QStringLiteral("wavelo-ty");
}

std::unique_ptr<ColourSettings> TyPage::makeColours() {
    TyChartView* ty = m_view;
    std::vector<ColourTarget> targets{background(ytdiagram, 2)};
    const int penDefaults[4] = {11, 10, 9, 15};
    for (int ch = 0; ch < 4; ++ch) {
        targets.push_back({QStringLiteral("PEN%1").arg(ch + 1), penDefaults[ch],
                           [ty, ch] { return ty->pens()[std::size_t(ch)]; },
                           [ty, ch](colours::TColor c) {
                               ty->setPen(ch, c);
                           }});
    }
    targets.push_back(grid(ytdiagram));
    targets.push_back(text(ytdiagram));
    return std::make_unique<ColourSettings>(QStringLiteral("YT"), ytcolorsel, ytcolor,
                                            std::move(targets),
                                            std::vector<int>{1, 2, 3, 4, 5, 6, 0});
}

void TyPage::showRecording(bool recording) {
    ytstart->setText(recording ? QStringLiteral("Stop") : QStringLiteral("Start"));
    Timeyt->setEnabled(!recording);
    ytchannel->setEnabled(!recording);
}

XyPage::XyPage(traces::XyTrace* trace, QWidget* parent)
    : RecorderPage(61, QStringLiteral("Kopieren als &Bild"), QStringLiteral("Kopieren als Te&xt"),
                   parent),
      m_trace(trace) {
    xydiagram = chart();
    xydiagram->setCaptionX(QStringLiteral("U1 in Volt"));
    xydiagram->setCaptionY(QStringLiteral("U2 in Volt"));
    xydiagram->setXmax(5);
    xydiagram->setYmax(5);
    xypanel = panel();
    xytime = makeList(xypanel, {8, 8, 81, 21},
                      {QStringLiteral("Sehr Schnell"), QStringLiteral("Schnell"),
                       QStringLiteral("Mittel"), QStringLiteral("Langsam"),
                       QStringLiteral("Sehr Langsam")},
                      1);
    xytime->setToolTip(QStringLiteral("Messfolge"));
    xystart = widgets::makeButton(xypanel, QStringLiteral("Start"), {8, 32, 81, 25});
    widgets::makeDefaultButton(xystart);
    xAxisLabel = widgets::makeLabel(xypanel, QStringLiteral("X-Achse:"), QRect(104, 8, 43, 21));
    yAxisLabel = widgets::makeLabel(xypanel, QStringLiteral("Y-Achse:"), QRect(103, 32, 43, 17));
    LabelX = widgets::makeLiveLabel(xypanel, QStringLiteral("0,00"), QRect(151, 8, 26, 13));
    LabelY = widgets::makeLiveLabel(xypanel, QStringLiteral("0,00"), QRect(151, 32, 26, 13));
    const QStringList channels = {QStringLiteral("A-Eingang"), QStringLiteral("B-Eingang"),
                                  QStringLiteral("C-Eingang"), QStringLiteral("D-Eingang")};
    const QFont chooserFont =
        widgets::makeFont({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                           QStringLiteral("DejaVu Sans")},
                          12);
    ComboBoxXYX = makeList(xypanel, {184, 8, 78, 21}, channels, 0);
    ComboBoxXYY = makeList(xypanel, {184, 32, 78, 21}, channels, 1);
    for (QComboBox* box : {ComboBoxXYX, ComboBoxXYY}) {
        box->setFont(chooserFont);
        box->setFrame(false);
    }
    ComboBoxXYY->setMaxVisibleItems(4);
    xybar = new QProgressBar(xypanel);
    xybar->setOrientation(Qt::Vertical);
    xybar->setGeometry(272, 8, 17, 49);
    xybar->setTextVisible(false);
    xybar->setToolTip(QStringLiteral("Messdatenspeicher"));
    showGauge(200, 200);
    xycolorsel =
        makeList(xypanel, {304, 8, 79, 21},
                 {QStringLiteral("Hintergrund"), QStringLiteral("Punkt"), QStringLiteral("Stift"),
                  QStringLiteral("Gitter"), QStringLiteral("Schrift")},
                 0);
    xycolor = makeColorBox(xypanel, {304, 32, 80, 22});
    copyMenuButton = makeMenuButton({392, 8, 25, 49});
    xymenu = menu();
    copyPictureAction = pictureAction();
    copyTextAction = textAction();
    m_view = new XyChartView(m_trace, xydiagram, this);
    connect(m_trace, &traces::XyTrace::recordingChanged, this, &XyPage::showRecording);
    connect(m_trace, &traces::XyTrace::cleared, this,
            [this] { showGauge(traces::XyGaugeMaximum, 0); });
    connect(m_trace, &traces::XyTrace::appended, this, [this](int index) {
        showGauge(traces::XyGaugeMaximum, traces::XyGaugeMaximum - index);
    });
    connect(m_trace, &traces::XyTrace::sampleTaken, this, &XyPage::showLivePoint);
    // The trace plots what the choosers show, however they were set.
    for (QComboBox* box : {ComboBoxXYX, ComboBoxXYY})
        connect(box, &QComboBox::currentIndexChanged, m_trace, [this] {
            m_trace->setAxes(ComboBoxXYX->currentIndex(), ComboBoxXYY->currentIndex());
        });
}

void XyPage::attach(ErrorReporter& errors, const QString& settingsPath) {
    RecorderPage::attach(errors, settingsPath);
    connectGuarded(errors, xystart, &QPushButton::clicked, this, &XyPage::onStartClicked);
    connectGuarded(errors, xytime, &QComboBox::activated, this, &XyPage::onSpeedChosen);
}

void XyPage::showLivePoint() {
    const qint32 x = m_trace->live().x;
    const qint32 y = m_trace->live().y;
    // At 1 ms a channel holds its count for many frames: its text is made when it changes.
    if (x != m_shownX || y != m_shownY) {
        const QLocale locale;
        if (x != m_shownX)
            LabelX->setText(recording::FixedTwo(x / device::CountsPerVolt, locale));
        if (y != m_shownY)
            LabelY->setText(recording::FixedTwo(y / device::CountsPerVolt, locale));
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
    emit pollingIntervalRequested(traces::XySpeedInterval(xytime->currentIndex()));
}

QString XyPage::exportText() const {
    return recording::XyRows(m_trace->records(), QLocale());
}

QString XyPage::exportHeader() const {
    return recording::XyHeader();
}

QString XyPage::fileStem() const {
    return QStringLiteral("wavelo-xy");
}

std::unique_ptr<ColourSettings> XyPage::makeColours() {
    XyChartView* xy = m_view;
    widgets::TDefDiagram* xd = xydiagram;
    return std::make_unique<ColourSettings>(
        QStringLiteral("XY"), xycolorsel, xycolor,
        std::vector<ColourTarget>{background(xd, 4),
                                  {QStringLiteral("POINT"), 11, [xd] { return xd->ColorPoint(); },
                                   [xd](colours::TColor c) {
                                       xd->setColorPoint(c);
                                       xd->Invalidate();
                                   }},
                                  {QStringLiteral("PEN"), 11, [xy] { return xy->pen(); },
                                   [xy](colours::TColor c) {
                                       xy->setPen(c);
                                   }},
                                  grid(xd),
                                  text(xd)},
        std::vector<int>{1, 2, 3, 4, 0});
}

void XyPage::showRecording(bool recording) {
    xystart->setText(recording ? QStringLiteral("Stop") : QStringLiteral("Start"));
}

void XyPage::showGauge(int maximum, int position) {
    xybar->setRange(0, maximum);
    xybar->setValue(std::clamp(position, 0, maximum));
}

BitPage::BitPage(traces::BitTrace* trace, QWidget* parent)
    : RecorderPage(37, QStringLiteral("Kopieren als Bild"), QStringLiteral("Kopieren als Text"),
                   parent),
      m_trace(trace) {
    ddiagram = chart();
    ddiagram->setCaptionX(QStringLiteral("t in s"));
    ddiagram->setCaptionY(QStringLiteral("Eingänge"));
    ddiagram->setYmax(8);
    ddiagram->setYdiv(1);
    ddpanel = panel();
    ddstart = widgets::makeButton(ddpanel, QStringLiteral("Start"), {8, 8, 65, 21});
    widgets::makeDefaultButton(ddstart);
    timedd = makeList(ddpanel, {80, 8, 105, 21}, timeBaseItems(), 3);
    timedd->setMaxVisibleItems(100);
    bitdauer = widgets::makeCheckBox(ddpanel, QStringLiteral("&Dauer"), {192, 8, 51, 21}, false);
    ddcolorsel = makeList(ddpanel, {248, 8, 80, 21},
                          {QStringLiteral("Hintergrund"), QStringLiteral("Stift"),
                           QStringLiteral("Gitter"), QStringLiteral("Schrift")},
                          0);
    ddcolor = makeColorBox(ddpanel, {332, 8, 149, 22});
    copyMenuButton = makeMenuButton({520, 8, 25, 21});
    ddmenu = menu();
    copyPictureAction = pictureAction();
    copyTextAction = textAction();
    // The view shows the trace's time base, 10 s at first.
    m_view = new BitChartView(m_trace, ddiagram, this);
}

void BitPage::attach(ErrorReporter& errors, const QString& settingsPath) {
    RecorderPage::attach(errors, settingsPath);
    connectGuarded(errors, ddstart, &QPushButton::clicked, this, &BitPage::onStartClicked);
    connectGuarded(errors, timedd, &QComboBox::activated, this, &BitPage::onTimeBaseChosen);
    connect(m_trace, &traces::SweptTrace::recordingChanged, this, &BitPage::showRecording);
    connect(bitdauer, &QCheckBox::toggled, m_trace, &traces::SweptTrace::setContinuous);
}

void BitPage::onStartClicked() {
    if (m_trace->recording())
        m_trace->stop();
    else
        emit pollingIntervalRequested(m_trace->start(timedd->currentIndex()).BitInterval());
}

void BitPage::onTimeBaseChosen() {
    emit trackBarPositionRequested(m_trace->applyTimeBase(timedd->currentIndex()));
}

QString BitPage::exportText() const {
    return recording::BitRows(m_trace->records(), QLocale());
}

QString BitPage::exportHeader() const {
    return recording::BitHeader();
}

QString BitPage::fileStem() const {
    return QStringLiteral("wavelo-bit");
}

std::unique_ptr<ColourSettings> BitPage::makeColours() {
    BitChartView* bit = m_view;
    widgets::TDefDiagram* dd = ddiagram;
    return std::make_unique<ColourSettings>(
        QStringLiteral("DD"), ddcolorsel, ddcolor,
        std::vector<ColourTarget>{background(dd, 2),
                                  {QStringLiteral("PEN"), 15, [bit] { return bit->pen(); },
                                   [bit](colours::TColor c) {
                                       bit->setPen(c);
                                   }},
                                  grid(dd),
                                  text(dd)},
        std::vector<int>{1, 2, 3, 0});
}

void BitPage::showRecording(bool recording) {
    ddstart->setText(recording ? QStringLiteral("Stop") : QStringLiteral("Start"));
    timedd->setEnabled(!recording);
}

} // namespace wavelo::ui
