/*
 * Builds the three recorder pages: a chart on top, a strip of controls below and a copy menu.
 * RecorderPage makes the common parts, and each derived page fetches them through chart(), panel()
 * and menu(), keeps them under its own names and adds its controls at fixed places. The pages
 * record nothing themselves; they offer the controls and show a state through showRecording and
 * showGauge. Several lists are read by index elsewhere, so the order of their items carries
 * meaning.
 */
#include "app/recorderpages.h"

#include "app/widgets.h"
#include "controls/colorbox.h"
#include "controls/diagram.h"
#include "recorders/timebase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The colours every recorder chart starts with, before the stored colours are restored.
void setChartColours(TDefDiagram* chart) {
    chart->setColor(clNavy);
    chart->setColorGrid(clSilver);
    chart->setColorText(clSilver);
    chart->setColorPoint(clYellow);
    chart->setColorLine(clYellow);
}

// Keeps the order of TimeBaseTable, so a list's current index is also the row number. The polling
// display depends on this when it passes Timeyt's index to TimeBaseAt.
QStringList timeBaseItems() {
    QStringList items;
    for (const TimeBaseRow& row : TimeBaseTable)
        items.append(QString::fromLatin1(row.ItemText));
    return items;
}

// The index counts from 0 and must lie within items; Qt shows no selection for one that does not.
QComboBox* makeList(QWidget* parent, const QRect& place, const QStringList& items, int selected) {
    QComboBox* box = makeComboBox(parent, place, items, false);
    box->setCurrentIndex(selected);
    return box;
}

TColorBox* makeColorBox(QWidget* parent, const QRect& place) {
    auto* box = new TColorBox(parent);
    box->setGeometry(place);
    return box;
}
} // namespace

// Runs before the derived constructor's body, so chart, panel and menu are ready when a page
// starts to add its controls. All of them have Qt parents and are deleted with the page.
RecorderPage::RecorderPage(int panelHeight, const QString& pictureCaption,
                           const QString& textCaption, QWidget* parent)
    : QWidget(parent) {
    m_chart = new TDefDiagram(this);
    setChartColours(m_chart);
    m_panel = new QWidget(this);
    m_panel->setFixedHeight(panelHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch of 1 gives the chart all the height the panel leaves; the panel keeps its fixed
    // height when the window is resized.
    layout->addWidget(m_chart, 1);
    layout->addWidget(m_panel);

    m_menu = new QMenu(this);
    m_picture = m_menu->addAction(pictureCaption);
    m_text = m_menu->addAction(textCaption);
    // With this policy Qt emits the signal connected below instead of handling the right click
    // itself. The signal's position is relative to the chart, whereas popup needs screen
    // coordinates, hence mapToGlobal.
    m_chart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_chart, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_menu->popup(m_chart->mapToGlobal(pos)); });
}

// Puts the button on the page's panel and remembers it in m_menuButton, so a second call would
// replace the remembered button. Only the context menu is connected here, not a normal click.
QToolButton* RecorderPage::makeMenuButton(const QRect& place) {
    m_menuButton = new QToolButton(m_panel);
    // The ampersand makes Alt+= the button's key and is not shown.
    m_menuButton->setText(QStringLiteral("&="));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setGeometry(place);
    // Its own context menu is the page's menu too.
    m_menuButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_menuButton, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_menu->popup(m_menuButton->mapToGlobal(pos)); });
    return m_menuButton;
}

TyPage::TyPage(QWidget* parent)
    : RecorderPage(37, QStringLiteral("Kopieren als &Bild"), QStringLiteral("Kopieren als Te&xt"),
                   parent) {
    ytdiagram = chart();
    ytdiagram->setCaptionX(QStringLiteral("t in s"));
    ytdiagram->setCaptionY(QStringLiteral("U in V"));
    // Axis limits for the empty chart: 30 on the time axis and 5 on the voltage axis.
    ytdiagram->setXmax(30);
    ytdiagram->setXdiv(2);
    ytdiagram->setYmax(5);
    Panel3 = panel();
    // The strip can take the focus by the Tab key but not by a mouse click.
    Panel3->setFocusPolicy(Qt::TabFocus);
    ytstart = makeButton(Panel3, QStringLiteral("Start"), {0, 8, 65, 20});
    makeDefaultButton(ytstart);
    // Index 5 selects the sixth row of the time base table.
    Timeyt = makeList(Panel3, {72, 8, 97, 21}, timeBaseItems(), 5);
    // Opens the list at full length without scrolling, as long as the table has no more than 100
    // rows.
    Timeyt->setMaxVisibleItems(100);
    Timeyt->setStyleSheet(QStringLiteral("QComboBox { background: white; }"));
    // The start index 2 is the pair A/B-Eingang. A new item anywhere but at the end would shift
    // the indexes after it.
    ytchannel = makeList(Panel3, {176, 8, 89, 21},
                         {QStringLiteral("A-Eingang"), QStringLiteral("B-Eingang"),
                          QStringLiteral("A/B-Eingang"), QStringLiteral("C-Eingang"),
                          QStringLiteral("D-Eingang"), QStringLiteral("C/D-Eingang"),
                          QStringLiteral("ABCD-Eingang")},
                         2);
    ytdauer = makeCheckBox(Panel3, QStringLiteral("&Dauer"), {272, 8, 51, 21}, false);
    ytcolor = makeColorBox(Panel3, {328, 8, 80, 22});
    ytcolorsel =
        makeList(Panel3, {416, 8, 80, 21},
                 {QStringLiteral("Hintergrund"), QStringLiteral("Stift A"),
                  QStringLiteral("Stift B"), QStringLiteral("Stift C"), QStringLiteral("Stift D"),
                  QStringLiteral("Gitter"), QStringLiteral("Schrift")},
                 0);
    SpeedButton1 = makeMenuButton({504, 8, 25, 21});
    ytmenu = menu();
    Kopieren1 = pictureAction();
    KopierenalsText1 = textAction();
}

// Locks the time base and the channel choice while a recording runs, so neither can be changed by
// hand halfway through. The remaining controls, such as Dauer and the colours, stay usable.
void TyPage::showRecording(bool recording) {
    ytstart->setText(recording ? QStringLiteral("Stop") : QStringLiteral("Start"));
    Timeyt->setEnabled(!recording);
    ytchannel->setEnabled(!recording);
}

XyPage::XyPage(QWidget* parent)
    : RecorderPage(61, QStringLiteral("Kopieren als &Bild"), QStringLiteral("Kopieren als Te&xt"),
                   parent) {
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
    xystart = makeButton(xypanel, QStringLiteral("Start"), {8, 32, 81, 25});
    makeDefaultButton(xystart);
    Label48 = makeLabel(xypanel, QStringLiteral("X-Achse:"), QRect(104, 8, 43, 21));
    Label49 = makeLabel(xypanel, QStringLiteral("Y-Achse:"), QRect(103, 32, 43, 17));
    LabelX = makeLabel(xypanel, QStringLiteral("0,00"), QRect(151, 8, 26, 13));
    LabelY = makeLabel(xypanel, QStringLiteral("0,00"), QRect(151, 32, 26, 13));
    holdSize(LabelX);
    holdSize(LabelY);
    // Both axis lists share these items, and the sample intake maps the index to a count: 1 is
    // CountB, 2 is CountC, 3 is CountD, and anything else is CountA. Reordering the names here
    // without changing that mapping would plot the wrong input.
    const QStringList channels = {QStringLiteral("A-Eingang"), QStringLiteral("B-Eingang"),
                                  QStringLiteral("C-Eingang"), QStringLiteral("D-Eingang")};
    const QFont chooserFont =
        makeFont({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                  QStringLiteral("DejaVu Sans")},
                 12);
    // With start indexes 0 and 1, CountA runs along X and CountB along Y until the user chooses
    // otherwise.
    ComboBoxXYX = makeList(xypanel, {184, 8, 78, 21}, channels, 0);
    ComboBoxXYY = makeList(xypanel, {184, 32, 78, 21}, channels, 1);
    for (QComboBox* box : {ComboBoxXYX, ComboBoxXYY}) {
        box->setFont(chooserFont);
        box->setFrame(false);
    }
    // Enough for all four channels, so the list opens without scrolling.
    ComboBoxXYY->setMaxVisibleItems(4);
    xybar = new QProgressBar(xypanel);
    xybar->setOrientation(Qt::Vertical);
    xybar->setGeometry(272, 8, 17, 49);
    xybar->setTextVisible(false);
    xybar->setToolTip(QStringLiteral("Messdatenspeicher"));
    // Needs xybar, so it follows the bar's creation; 200 of 200 starts the gauge full.
    showGauge(200, 200);
    xycolorsel =
        makeList(xypanel, {304, 8, 79, 21},
                 {QStringLiteral("Hintergrund"), QStringLiteral("Punkt"), QStringLiteral("Stift"),
                  QStringLiteral("Gitter"), QStringLiteral("Schrift")},
                 0);
    xycolor = makeColorBox(xypanel, {304, 32, 80, 22});
    SpeedButton2 = makeMenuButton({392, 8, 25, 49});
    xymenu = menu();
    KopierenalsBild1 = pictureAction();
    KopierenalsText2 = textAction();
}

// Changes only the caption. Unlike on the other two pages, the lists stay enabled, so pace and
// axes can still be changed during a recording.
void XyPage::showRecording(bool recording) {
    xystart->setText(recording ? QStringLiteral("Stop") : QStringLiteral("Start"));
}

// The range is set first because QProgressBar ignores a value outside its current range: going
// from a maximum of 100 to 200 with position 150, the reverse order would lose the 150. With a
// maximum of 200, a position of 250 becomes 200 and -5 becomes 0. The maximum must not be
// negative, as std::clamp needs ordered limits; 0 turns the bar into Qt's busy indicator.
void XyPage::showGauge(int maximum, int position) {
    xybar->setRange(0, maximum);
    xybar->setValue(std::clamp(position, 0, maximum));
}

BitPage::BitPage(QWidget* parent)
    : RecorderPage(37, QStringLiteral("Kopieren als Bild"), QStringLiteral("Kopieren als Text"),
                   parent) {
    ddiagram = chart();
    ddiagram->setCaptionX(QStringLiteral("t in s"));
    ddiagram->setCaptionY(QStringLiteral("Eingänge"));
    ddiagram->setXmax(10);
    ddiagram->setYmax(8);
    ddiagram->setYdiv(1);
    Panel12 = panel();
    ddstart = makeButton(Panel12, QStringLiteral("Start"), {8, 8, 65, 21});
    makeDefaultButton(ddstart);
    // Uses the same table rows as the list on TyPage but starts at index 3, the fourth row, which
    // FormCreate selects again.
    timedd = makeList(Panel12, {80, 8, 105, 21}, timeBaseItems(), 3);
    timedd->setMaxVisibleItems(100);
    bitdauer = makeCheckBox(Panel12, QStringLiteral("&Dauer"), {192, 8, 51, 21}, false);
    ddcolorsel = makeList(Panel12, {248, 8, 80, 21},
                          {QStringLiteral("Hintergrund"), QStringLiteral("Stift"),
                           QStringLiteral("Gitter"), QStringLiteral("Schrift")},
                          0);
    ddcolor = makeColorBox(Panel12, {332, 8, 149, 22});
    SpeedButton3 = makeMenuButton({520, 8, 25, 21});
    ddmenu = menu();
    KopierenalsBild2 = pictureAction();
    MenuItem1 = textAction();
}

// The time base is locked during a recording; Dauer and the colour controls remain enabled.
void BitPage::showRecording(bool recording) {
    ddstart->setText(recording ? QStringLiteral("Stop") : QStringLiteral("Start"));
    timedd->setEnabled(!recording);
}
