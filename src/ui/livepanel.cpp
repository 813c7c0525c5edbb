#include "ui/livepanel.h"

#include "device/devicesession.h"
#include "ui/errorreporter.h"
#include "widgets/formbuilders.h"
#include "widgets/indicatorled.h"
#include "widgets/livelabel.h"
#include "widgets/needlemeter.h"
#include "workbench/workbench.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

namespace wavelo::ui {

namespace {
constexpr char TagProperty[] = "waveloTag";

// The mask travels as a dynamic property, so a plain QCheckBox can carry it without a subclass;
// tagOf reads it back.
void setTag(QWidget* w, int tag) {
    w->setProperty(TagProperty, tag);
}

// Latin-1 number formatting without QString::arg's parsing of its pattern: these texts are made
// once per polled frame, and at 1 ms that showed in the profile.
char* appendNumber(char* out, qint64 value) {
    // The caller provides 20 free characters, enough for the longest qint64 with its sign. No
    // terminator is written: the returned end is where the next character goes.
    return std::to_chars(out, out + 20, value).ptr;
}

// printf's "%.3d": at least three digits, zeros in front, a sign before them.
QString threeDigits(int value) {
    char text[16];
    char* out = text;
    if (value < 0)
        *out++ = '-';
    char digits[12];
    // Widened before abs, because the smallest int has no positive counterpart in int. The sign is
    // already out, so -7 gives "-", then two zeros, then "7": "-007".
    const char* end = std::to_chars(digits, digits + sizeof digits, std::abs(qint64(value))).ptr;
    for (auto n = end - digits; n < 3; ++n)
        *out++ = '0';
    out = std::copy(static_cast<const char*>(digits), end, out);
    return QString::fromLatin1(text, out - text);
}
} // namespace

// Null and untagged widgets both give 0, which adds nothing to a sum of masks.
int tagOf(const QWidget* w) {
    return w ? w->property(TagProperty).toInt() : 0;
}

void styleWindowMeter(widgets::NeedleMeter& meter) {
    meter.resize(189, 124);
    meter.setFaceColour(colours::clHighlightText);
    meter.setPanelColour(colours::clActiveBorder);
    meter.setNeedleColour(colours::clBlack);
}

LivePanel::LivePanel(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);

    m_meterFrame = new QFrame(this);
    m_meterFrame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_meterFrame->setLineWidth(1);
    m_meterFrame->setGeometry(7, 16, 202, 312);

    auto makeMeter = [this](int y) {
        auto* m = new widgets::NeedleMeter(m_meterFrame);
        styleWindowMeter(*m);
        m->move(7, y);
        return m;
    };
    m_meterA = makeMeter(7);
    m_meterB = makeMeter(137);

    static constexpr std::array<int, 8> ledX = {7, 25, 42, 59, 133, 149, 165, 182};
    for (int i = 0; i < 8; ++i) {
        auto* led = new widgets::IndicatorLed(m_meterFrame);
        const int size = i == 7 ? 12 : 13;
        led->setGeometry(ledX[i], 278, size, size);
        led->setTag(128 >> i);
        led->setOffColour(colours::clBlack);
        led->setOnColour(colours::clYellow);
        led->setShape(widgets::IndicatorLed::WideRectangle);
        m_leds[i] = led;
        led->setObjectName(QStringLiteral("inputLed%1").arg(7 - i));
    }

    m_readoutLabel =
        widgets::makeLiveLabel(m_meterFrame, QStringLiteral("888"), QRect(73, 270, 57, 28));
    m_readoutLabel->setAlignment(Qt::AlignCenter);
    m_readoutLabel->setFont(
        widgets::makeFont({QStringLiteral("Consolas"), QStringLiteral("Liberation Mono"),
                           QStringLiteral("DejaVu Sans Mono")},
                          24, true));
    widgets::setTextColor(m_readoutLabel, colours::clGray);
    m_readoutLabel->setAttribute(Qt::WA_TranslucentBackground);

    static constexpr std::array<int, 8> boxX = {7, 33, 59, 85, 111, 137, 163, 188};
    for (int i = 0; i < 8; ++i) {
        const int bit = 7 - i;
        auto* box = widgets::makeCheckBox(this, QStringLiteral("&%1").arg(bit),
                                          QRect(boxX[i], 344, bit == 0 ? 29 : 26, 14), false);
        // The row is packed tight: these keep their places even where the caption runs wide.
        box->setGeometry(boxX[i], 344, bit == 0 ? 29 : 26, 14);
        box->setToolTip(QStringLiteral("digital out"));
        box->setObjectName(QStringLiteral("outputBox%1").arg(bit));
        setTag(box, 1 << bit);
        m_outputBoxes[bit] = box;
    }

    m_lastMeasurementCaption =
        widgets::makeLabel(this, QStringLiteral("Letzte Messung  (Unix Epoch):"), QPoint(8, 368));
    m_timeLabel = widgets::makeLiveLabel(this, QStringLiteral("---"), QRect(8, 384, 202, 13));
    m_connectButton = widgets::makeButton(this, QStringLiteral("C&onnect"), {8, 408, 201, 33});
    widgets::setBold(m_connectButton);
    widgets::makeDefaultButton(m_connectButton);
    m_linkBar = new QProgressBar(this);
    m_linkBar->setGeometry(7, 448, 202, 21);
    m_linkBar->setRange(0, 100);
    m_linkBar->setValue(0);
    m_linkBar->setTextVisible(false);
    m_linkBar->setEnabled(false);

    m_testbedGroup = widgets::makeGroupBox(this, QStringLiteral("Testbed"), {8, 480, 201, 105});
    m_trackBar = new QSlider(Qt::Horizontal, m_testbedGroup);
    m_trackBar->setGeometry(8, 16, 185, 33);
    m_trackBar->setRange(workbench::Workbench::TrackBarMin, workbench::Workbench::TrackBarMax);
    m_trackBar->setPageStep(20);
    m_trackBar->setTickInterval(200);
    m_trackBar->setTickPosition(QSlider::TicksAbove);
    m_trackBar->setValue(20);
    m_trackBarCaption =
        widgets::makeLabel(m_testbedGroup, QStringLiteral("Inter-Max-Akt"), QPoint(16, 56));
    m_pollStateLabel =
        new widgets::LiveLabel(QStringLiteral("Letzte Messung  (UTC):"), m_testbedGroup);
    m_pollStateLabel->move(16, 80);
    m_pollStateLabel->adjustSize();
    m_pollStateLabel->setMinimumWidth(170);
    widgets::holdSize(m_pollStateLabel);
    widgets::nameObjects({{this, "livePanel"},
                          {m_meterA, "meterA"},
                          {m_meterB, "meterB"},
                          {m_readoutLabel, "readoutLabel"},
                          {m_timeLabel, "timeLabel"},
                          {m_connectButton, "connectButton"},
                          {m_linkBar, "linkBar"},
                          {m_testbedGroup, "testbedGroup"},
                          {m_trackBar, "trackBar"},
                          {m_pollStateLabel, "pollStateLabel"}});
}

void LivePanel::setProgress(int position) {
    // Callers may pass values beyond the range: 300 ends up as 100, a full bar.
    m_linkBar->setValue(std::clamp(position, m_linkBar->minimum(), m_linkBar->maximum()));
}

void LivePanel::setConnectAllowed(bool allowed) {
    m_connectButton->setEnabled(allowed);
}

void LivePanel::pressConnect() {
    if (m_connectButton->isEnabled())
        m_connectButton->click();
}

QKeySequence LivePanel::releaseConnectKey() {
    // Clearing the shortcut leaves the caption and its ampersand alone, so the key can still be
    // derived from the text: "C&onnect" gives Alt+O. A later setText would make the button claim
    // the key again.
    m_connectButton->setShortcut(QKeySequence());
    return QKeySequence::mnemonic(m_connectButton->text());
}

void LivePanel::attach(workbench::Workbench* bench, ErrorReporter& errors) {
    m_bench = bench;
    m_session = &bench->session();
    connect(bench, &workbench::Workbench::outputsChanged, this, &LivePanel::showOutputs);
    for (QCheckBox* box : m_outputBoxes)
        connectGuarded(errors, box, &QCheckBox::toggled, this, &LivePanel::onOutputBoxToggled);
    m_trackBar->setValue(bench->trackBarPosition());
    connectGuarded(errors, m_trackBar, &QSlider::valueChanged, this, &LivePanel::onTrackBarMoved);
    connect(bench, &workbench::Workbench::trackBarPositionChanged, this,
            &LivePanel::showTrackBarPosition);
    connect(m_connectButton, &QPushButton::clicked, this, &LivePanel::connectClicked);
}

void LivePanel::onOutputBoxToggled() {
    // The whole output value is rebuilt from all eight boxes, whichever one changed: bits 0 and 2
    // checked give 1 + 4 = 5.
    int sum = 0;
    for (const QCheckBox* box : m_outputBoxes) {
        if (box->isChecked())
            sum += tagOf(box);
    }
    m_bench->setOutputs(sum);
}

void LivePanel::onTrackBarMoved() {
    m_bench->setTrackBarPosition(m_trackBar->value());
}

void LivePanel::showTrackBarPosition(int position) {
    const QSignalBlocker quiet(m_trackBar);
    m_trackBar->setValue(position);
    m_pollStateLabel->setText(QString::number(m_session->interval()));
}

void LivePanel::showOutputs(int value) {
    // Box by box with their handlers on, each carry of a ramp step would send the values in
    // between (127 to 128 passes through 0).
    for (int n = 0; n < 8; ++n) {
        // The blocker lasts for one pass and silences just this box, so toggled never reaches
        // onOutputBoxToggled. Bits above 7 in the value are ignored.
        const QSignalBlocker quiet(m_outputBoxes[n]);
        m_outputBoxes[n]->setChecked((value >> n) & 1);
    }
}

void LivePanel::showFrameTime(const QByteArray& frame, const device::DeviceSample& sample) {
    setProgress(300);
    m_timeLabel->setText(m_timeTexts.text(frame, sample, QLocale()));
}

// Read-out and LEDs show the same input bits: Inputs = 5 reads "005" and lights the LEDs tagged 4
// and 1.
void LivePanel::showSample(const device::DeviceSample& sample) {
    m_meterA->setValue(sample.CountA);
    m_meterB->setValue(sample.CountB);
    m_readoutLabel->setText(threeDigits(sample.Inputs));
    for (widgets::IndicatorLed* led : m_leds)
        led->setActive((led->tag() & sample.Inputs) != 0);
}

void LivePanel::parkMeters() {
    m_meterA->setValue(512);
    m_meterB->setValue(512);
}

void LivePanel::showPollState(int points, int count) {
    // Three numbers of at most 20 characters and two hyphens need 62, so the buffer holds any
    // values. Interval 20, 300 points and count 12 give "20-300-12".
    char text[64];
    char* out = appendNumber(text, m_session->interval());
    *out++ = '-';
    out = appendNumber(out, points);
    *out++ = '-';
    out = appendNumber(out, count);
    m_pollStateLabel->setText(QString::fromLatin1(text, out - text));
}

} // namespace wavelo::ui
