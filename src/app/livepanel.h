#pragma once

#include <array>
#include <QWidget>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class TAMAdvLed;
class TAnal;

// The right-hand panel: the two meters, the read-out and the input LEDs, the eight output
// boxes, the time of the last measurement, the Connect button, the link bar and the polling
// track bar.
class LivePanel : public QWidget {
    Q_OBJECT
public:
    explicit LivePanel(QWidget* parent = nullptr);

    // The progress bar clamps a requested position to its range, as the link indicator relies on.
    void setProgress(int position);

    QFrame* Panel4;
    TAnal* Anal1;
    TAnal* Anal2;
    QLabel* Label8;
    // AMAdvLed2 .. AMAdvLed9, left to right: bits 7 down to 0.
    std::array<TAMAdvLed*, 8> Leds{};
    // CheckBox0 .. CheckBox7 by output bit; they stand from bit 7 on the left to bit 0.
    std::array<QCheckBox*, 8> OutputBoxes{};
    QLabel* Label10;
    QLabel* Label5;
    QPushButton* Button1;
    QProgressBar* ProgressBar1;
    QGroupBox* GroupBox4;
    QSlider* TrackBar1;
    QLabel* Label11;
    QLabel* Label4;
};

// The bit mask an output box or an LED carries.
int TagOf(const QWidget* w);

// Gives a meter the size and system colours of the window's two meters.
void styleWindowMeter(TAnal& meter);
