/*
 * Builds the live panel at fixed positions and joins it to the device session. Readings come in
 * through showSample and showFrameTime; the output boxes go out as one mask and the track bar as
 * one interval. attach has to run before anything that uses m_session: the box and slider
 * handlers, setOutputsQuietly and showPollState. Bit masks stored on the boxes and LEDs tie each
 * control to its bit, so the handlers need no table of their own.
 */
#include "app/livepanel.h"

#include "app/errorreporter.h"
#include "app/widgets.h"
#include "controls/led.h"
#include "controls/meter.h"
#include "link/devicesession.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

namespace {
constexpr char TagProperty[] = "waveloTag";

// A dynamic property holds the mask, so a plain QCheckBox can carry it without a subclass.
void setTag(QWidget* w, int tag) {
    w->setProperty(TagProperty, tag);
}
} // namespace

// Gives 0 for null and for a widget without the property, since an invalid QVariant converts to 0.
// Such a box would add nothing to the output sum.
int TagOf(const QWidget* w) {
    return w ? w->property(TagProperty).toInt() : 0;
}

void styleWindowMeter(TAnal& meter) {
    meter.resize(189, 124);
    meter.setBKColor(clHighlightText);
    meter.setBBColor(clActiveBorder);
    meter.setNeedleColor(clBlack);
}

LivePanel::LivePanel(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);

    Panel4 = new QFrame(this);
    Panel4->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel4->setLineWidth(1);
    Panel4->setGeometry(7, 16, 202, 312);

    auto makeMeter = [this](int y) {
        auto* m = new TAnal(Panel4);
        styleWindowMeter(*m);
        m->move(7, y);
        return m;
    };
    Anal1 = makeMeter(7);
    Anal2 = makeMeter(137);

    static constexpr std::array<int, 8> ledX = {7, 25, 42, 59, 133, 149, 165, 182};
    for (int i = 0; i < 8; ++i) {
        auto* led = new TAMAdvLed(Panel4);
        const int size = i == 7 ? 12 : 13;
        led->setGeometry(ledX[i], 278, size, size);
        // The mask falls from left to right: index 0 gets 128, index 5 gets 128 >> 5 = 4, index 7
        // gets 1.
        led->setTag(128 >> i);
        led->setColorOff(clBlack);
        led->setColorOn(clYellow);
        led->setLedShape(TAMAdvLed::ltRectangleHrz);
        Leds[i] = led;
    }

    Label8 = makeLabel(Panel4, QStringLiteral("888"), QRect(73, 270, 57, 28));
    Label8->setAlignment(Qt::AlignCenter);
    Label8->setFont(makeFont({QStringLiteral("Consolas"), QStringLiteral("Liberation Mono"),
                              QStringLiteral("DejaVu Sans Mono")},
                             24, true));
    setTextColor(Label8, clGray);
    Label8->setAttribute(Qt::WA_TranslucentBackground);
    holdSize(Label8);

    static constexpr std::array<int, 8> boxX = {7, 33, 59, 85, 111, 137, 163, 188};
    for (int i = 0; i < 8; ++i) {
        // OutputBoxes is indexed by bit, unlike Leds, which is indexed by place. The leftmost box,
        // i = 0, is bit 7 with mask 128 and goes to OutputBoxes[7]; setOutputsQuietly relies on
        // that index.
        const int bit = 7 - i;
        auto* box = makeCheckBox(this, QStringLiteral("&%1").arg(bit),
                                 QRect(boxX[i], 344, bit == 0 ? 29 : 26, 14), false);
        // The row is packed tight: these keep their places even where the caption runs wide.
        box->setGeometry(boxX[i], 344, bit == 0 ? 29 : 26, 14);
        box->setToolTip(QStringLiteral("digital out"));
        box->setObjectName(QStringLiteral("CheckBox%1").arg(bit));
        setTag(box, 1 << bit);
        OutputBoxes[bit] = box;
    }

    Label10 = makeLabel(this, QStringLiteral("Letzte Messung  (Unix Epoch):"), QPoint(8, 368));
    Label5 = makeLabel(this, QStringLiteral("---"), QRect(8, 384, 202, 13));
    holdSize(Label5);
    Button1 = makeButton(this, QStringLiteral("C&onnect"), {8, 408, 201, 33});
    setBold(Button1);
    makeDefaultButton(Button1);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(7, 448, 202, 21);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setEnabled(false);

    GroupBox4 = makeGroupBox(this, QStringLiteral("Testbed"), {8, 480, 201, 105});
    TrackBar1 = new QSlider(Qt::Horizontal, GroupBox4);
    TrackBar1->setGeometry(8, 16, 185, 33);
    TrackBar1->setRange(0, 5000);
    TrackBar1->setPageStep(20);
    TrackBar1->setTickInterval(200);
    TrackBar1->setTickPosition(QSlider::TicksAbove);
    // No handler is connected yet, so this start value sends nothing to the session.
    TrackBar1->setValue(20);
    Label11 = makeLabel(GroupBox4, QStringLiteral("Inter-Max-Akt"), QPoint(16, 56));
    Label4 = makeLabel(GroupBox4, QStringLiteral("Letzte Messung  (UTC):"), QPoint(16, 80));
    Label4->setMinimumWidth(170);
    holdSize(Label4);
}

void LivePanel::setProgress(int position) {
    // showFrameTime asks for 300, which the range 0 to 100 turns into a full bar. Without the
    // clamp QProgressBar would ignore the value and keep its old position.
    ProgressBar1->setValue(std::clamp(position, ProgressBar1->minimum(), ProgressBar1->maximum()));
}

// The session is stored before the signals are connected, so the first toggle or slider move
// already finds it. The panel keeps a plain pointer and does not own the session.
void LivePanel::attach(DeviceSession* session, ErrorReporter& errors) {
    m_session = session;
    for (QCheckBox* box : OutputBoxes)
        connectGuarded(errors, box, &QCheckBox::toggled, this, &LivePanel::onOutputBoxToggled);
    connectGuarded(errors, TrackBar1, &QSlider::valueChanged, this, &LivePanel::onTrackBarMoved);
}

// Rebuilds the whole mask on each toggle: boxes 0 and 2 checked give 1 + 4 = 5. The masks are
// distinct powers of two, so the sum is their bitwise OR, from 0 to 255.
void LivePanel::onOutputBoxToggled() {
    int sum = 0;
    for (const QCheckBox* box : OutputBoxes) {
        if (box->isChecked())
            sum += TagOf(box);
    }
    m_session->setOutputs(sum);
}

void LivePanel::onTrackBarMoved() {
    m_session->setInterval(TrackBar1->value());
    // The label reads the interval back from the session instead of repeating the slider's value.
    Label4->setText(QString::number(m_session->interval()));
}

void LivePanel::setOutputsQuietly(int value) {
    // One ramp step is one output command with the new value: box by box, each carry would
    // send the values in between (127 to 128 passes through 0).
    for (int n = 0; n < 8; ++n) {
        // Blocks toggled for this box until the end of the pass, so onOutputBoxToggled does not
        // run. A value of 5 checks boxes 0 and 2.
        const QSignalBlocker quiet(OutputBoxes[n]);
        OutputBoxes[n]->setChecked((value >> n) & 1);
    }
    // With the signals blocked, the session has to be told here; a value it already holds is not
    // set again.
    if (value != m_session->outputs())
        m_session->setOutputs(value);
}

void LivePanel::showFrameTime(const QByteArray& frame, const DeviceSample& sample) {
    setProgress(300);
    Label5->setText(m_timeTexts.text(frame, sample, QLocale()));
}

void LivePanel::showSample(const DeviceSample& sample) {
    Anal1->setValue(sample.CountA);
    Anal2->setValue(sample.CountB);
    // Pads to three digits, so 5 shows as 005.
    Label8->setText(QString::asprintf("%.3d", sample.Inputs));
    // An LED lights when its bit is set: Inputs of 5 lights those with masks 4 and 1.
    for (TAMAdvLed* led : Leds)
        led->setActive((led->Tag() & sample.Inputs) != 0);
}

void LivePanel::parkMeters() {
    Anal1->setValue(512);
    Anal2->setValue(512);
}

void LivePanel::showPollState(int points, int count) {
    Label4->setText(QStringLiteral("%1-%2-%3").arg(m_session->interval()).arg(points).arg(count));
}
