#pragma once

#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class TColorBox;
class TDefDiagram;

// What the three recorder pages share: a chart filling the page above a bottom panel of
// controls, a copy menu opened from the chart and from the flat "&=" button.
class RecorderPage : public QWidget {
    Q_OBJECT
public:
    TDefDiagram* chart() const { return m_chart; }
    QMenu* menu() const { return m_menu; }
    QAction* pictureAction() const { return m_picture; }
    QAction* textAction() const { return m_text; }
    QToolButton* menuButton() const { return m_menuButton; }

protected:
    RecorderPage(int panelHeight, const QString& pictureCaption, const QString& textCaption,
                 QWidget* parent);
    QWidget* panel() const { return m_panel; }
    // The flat "&=" button at its place on the bottom panel.
    QToolButton* makeMenuButton(const QRect& place);

private:
    TDefDiagram* m_chart;
    QWidget* m_panel;
    QMenu* m_menu;
    QAction* m_picture;
    QAction* m_text;
    QToolButton* m_menuButton = nullptr;
};

// "&TY-Schreiber": channel voltages over a sweep.
class TyPage : public RecorderPage {
    Q_OBJECT
public:
    explicit TyPage(QWidget* parent = nullptr);
    // The button reads "Stop" while recording; the time base and channel set are locked then.
    void showRecording(bool recording);

    TDefDiagram* ytdiagram;
    QWidget* Panel3;
    QPushButton* ytstart;
    QComboBox* Timeyt;
    QComboBox* ytchannel;
    QCheckBox* ytdauer;
    TColorBox* ytcolor;
    QComboBox* ytcolorsel;
    QToolButton* SpeedButton1;
    QMenu* ytmenu;
    QAction* Kopieren1;
    QAction* KopierenalsText1;
};

// "&XY-Schreiber": one channel against another.
class XyPage : public RecorderPage {
    Q_OBJECT
public:
    explicit XyPage(QWidget* parent = nullptr);
    void showRecording(bool recording);
    void showGauge(int maximum, int position);

    TDefDiagram* xydiagram;
    QWidget* xypanel;
    QComboBox* xytime;
    QPushButton* xystart;
    QLabel* Label48;
    QLabel* Label49;
    QLabel* LabelX;
    QLabel* LabelY;
    QComboBox* ComboBoxXYX;
    QComboBox* ComboBoxXYY;
    QProgressBar* xybar;
    QComboBox* xycolorsel;
    TColorBox* xycolor;
    QToolButton* SpeedButton2;
    QMenu* xymenu;
    QAction* KopierenalsBild1;
    QAction* KopierenalsText2;
};

// "B&it-Schreiber": the eight inputs as logic traces.
class BitPage : public RecorderPage {
    Q_OBJECT
public:
    explicit BitPage(QWidget* parent = nullptr);
    void showRecording(bool recording);

    TDefDiagram* ddiagram;
    QWidget* Panel12;
    QPushButton* ddstart;
    QComboBox* timedd;
    QCheckBox* bitdauer;
    QComboBox* ddcolorsel;
    TColorBox* ddcolor;
    QToolButton* SpeedButton3;
    QMenu* ddmenu;
    QAction* KopierenalsBild2;
    QAction* MenuItem1;
};
