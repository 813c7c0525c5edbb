#pragma once

#include "device/frame.h"

#include <array>
#include <QKeySequence>
#include <QWidget>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;

namespace wavelo::device {
class DeviceSession;
}

namespace wavelo::widgets {
class IndicatorLed;
class NeedleMeter;
} // namespace wavelo::widgets

namespace wavelo::workbench {
class Workbench;
}

namespace wavelo::ui {
class ErrorReporter;

// The right-hand panel: the two meters, the read-out and the input LEDs, the eight output
// boxes, the time of the last measurement, the Connect button, the link bar and the polling
// track bar. The output boxes set the bench's outputs and mirror them (the TY ramp sets them
// too); the track bar moves the bench's and mirrors where it stands.
class LivePanel : public QWidget {
    Q_OBJECT
public:
    explicit LivePanel(QWidget* parent = nullptr);

    // Wires the boxes and the track bar to the bench, every handler through the reporter.
    void attach(workbench::Workbench* bench, ErrorReporter& errors);

    // A frame arrived: the bar stands full and the time of the measurement is shown.
    void showFrameTime(const QByteArray& frame, const device::DeviceSample& sample);
    // Meters, read-out and LEDs.
    void showSample(const device::DeviceSample& sample);
    void parkMeters();
    // "interval-points-count" under the track bar.
    void showPollState(int points, int count);
    // The progress bar clamps a requested position to its range, as the link indicator relies on.
    void setProgress(int position);
    // "C&onnect" here does what the connection page's does; it may be pressed while a
    // connection may be started.
    void setConnectAllowed(bool allowed);
    // Presses "C&onnect" if it is enabled.
    void pressConnect();
    // The button's access key, which the button gives up: the window takes it for both buttons.
    QKeySequence releaseConnectKey();

signals:
    void connectClicked();

private:
    // A box set from code sends like a click: toggled fires for both.
    void onOutputBoxToggled();
    void onTrackBarMoved();
    // The bench's track bar moved, by this one or on a page's request.
    void showTrackBarPosition(int position);
    // Sets the eight boxes as the bench's outputs stand, without a command per box.
    void showOutputs(int value);

    QFrame* m_meterFrame;
    widgets::NeedleMeter* m_meterA;
    widgets::NeedleMeter* m_meterB;
    QLabel* m_readoutLabel;
    // The input LEDs, left to right: bits 7 down to 0.
    std::array<widgets::IndicatorLed*, 8> m_leds{};
    // One box per output bit, index = bit; they stand from bit 7 on the left to bit 0.
    std::array<QCheckBox*, 8> m_outputBoxes{};
    QLabel* m_lastMeasurementCaption;
    QLabel* m_timeLabel;
    QPushButton* m_connectButton;
    QProgressBar* m_linkBar;
    QGroupBox* m_testbedGroup;
    QSlider* m_trackBar;
    QLabel* m_trackBarCaption;
    QLabel* m_pollStateLabel;
    workbench::Workbench* m_bench = nullptr;
    device::DeviceSession* m_session = nullptr;
    device::FrameTimeTexts m_timeTexts;
};

// The bit mask an output box or an LED carries.
int tagOf(const QWidget* w);

// Gives a meter the size and system colours of the window's two meters.
void styleWindowMeter(widgets::NeedleMeter& meter);

} // namespace wavelo::ui
