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

void setTag(QWidget* w, int tag) {
    w->setProperty(TagProperty, tag);
}

// Latin-1 number formatting without QString::arg's parsing of its pattern: these texts are made
// once per polled frame, and at 1 ms that showed in the profile.
char* appendNumber(char* out, qint64 value) {
    return std::to_chars(out, out + 20, value).ptr;
}

// printf's "%.3d": at least three digits, zeros in front, a sign before them.
QString threeDigits(int value) {
    char text[16];
    char* out = text;
    if (value < 0)
        *out++ = '-';
    char digits[12];
    const char* end = std::to_chars(digits, digits + sizeof digits, std::abs(qint64(value))).ptr;
    for (auto n = end - digits; n < 3; ++n)
        *out++ = '0';
    out = std::copy(static_cast<const char*>(digits), end, out);
    return QString::fromLatin1(text, out - text);
}
} // namespace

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

    meterFrame = new QFrame(this);
    meterFrame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    meterFrame->setLineWidth(1);
    meterFrame->setGeometry(7, 16, 202, 312);

    auto makeMeter = [this](int y) {
        auto* m = new widgets::NeedleMeter(meterFrame);
        styleWindowMeter(*m);
        m->move(7, y);
        return m;
    };
    meterA = makeMeter(7);
    meterB = makeMeter(137);

    static constexpr std::array<int, 8> ledX = {7, 25, 42, 59, 133, 149, 165, 182};
    for (int i = 0; i < 8; ++i) {
        auto* led = new widgets::IndicatorLed(meterFrame);
        const int size = i == 7 ? 12 : 13;
        led->setGeometry(ledX[i], 278, size, size);
        led->setTag(128 >> i);
        led->setOffColour(colours::clBlack);
        led->setOnColour(colours::clYellow);
        led->setShape(widgets::IndicatorLed::WideRectangle);
        Leds[i] = led;
        led->setObjectName(QStringLiteral("inputLed%1").arg(7 - i));
    }

    readoutLabel =
        widgets::makeLiveLabel(meterFrame, QStringLiteral("888"), QRect(73, 270, 57, 28));
    readoutLabel->setAlignment(Qt::AlignCenter);
    readoutLabel->setFont(
        widgets::makeFont({QStringLiteral("Consolas"), QStringLiteral("Liberation Mono"),
                           QStringLiteral("DejaVu Sans Mono")},
                          24, true));
    widgets::setTextColor(readoutLabel, colours::clGray);
    readoutLabel->setAttribute(Qt::WA_TranslucentBackground);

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
        OutputBoxes[bit] = box;
    }

    lastMeasurementCaption =
        widgets::makeLabel(this, QStringLiteral("Letzte Messung  (Unix Epoch):"), QPoint(8, 368));
    timeLabel = widgets::makeLiveLabel(this, QStringLiteral("---"), QRect(8, 384, 202, 13));
    connectButton = widgets::makeButton(this, QStringLiteral("C&onnect"), {8, 408, 201, 33});
    widgets::setBold(connectButton);
    widgets::makeDefaultButton(connectButton);
    linkBar = new QProgressBar(this);
    linkBar->setGeometry(7, 448, 202, 21);
    linkBar->setRange(0, 100);
    linkBar->setValue(0);
    linkBar->setTextVisible(false);
    linkBar->setEnabled(false);

    testbedGroup = widgets::makeGroupBox(this, QStringLiteral("Testbed"), {8, 480, 201, 105});
    trackBar = new QSlider(Qt::Horizontal, testbedGroup);
    trackBar->setGeometry(8, 16, 185, 33);
    trackBar->setRange(0, 5000);
    trackBar->setPageStep(20);
    trackBar->setTickInterval(200);
    trackBar->setTickPosition(QSlider::TicksAbove);
    trackBar->setValue(20);
    trackBarCaption =
        widgets::makeLabel(testbedGroup, QStringLiteral("Inter-Max-Akt"), QPoint(16, 56));
    pollStateLabel = new widgets::LiveLabel(QStringLiteral("Letzte Messung  (UTC):"), testbedGroup);
    pollStateLabel->move(16, 80);
    pollStateLabel->adjustSize();
    pollStateLabel->setMinimumWidth(170);
    widgets::holdSize(pollStateLabel);
    widgets::nameObjects({{this, "livePanel"},
                          {meterA, "meterA"},
                          {meterB, "meterB"},
                          {readoutLabel, "readoutLabel"},
                          {timeLabel, "timeLabel"},
                          {connectButton, "connectButton"},
                          {linkBar, "linkBar"},
                          {testbedGroup, "testbedGroup"},
                          {trackBar, "trackBar"},
                          {pollStateLabel, "pollStateLabel"}});
}

void LivePanel::setProgress(int position) {
    linkBar->setValue(std::clamp(position, linkBar->minimum(), linkBar->maximum()));
}

void LivePanel::attach(workbench::Workbench* bench, ErrorReporter& errors) {
    m_bench = bench;
    m_session = &bench->session();
    connect(bench, &workbench::Workbench::outputsChanged, this, &LivePanel::showOutputs);
    for (QCheckBox* box : OutputBoxes)
        connectGuarded(errors, box, &QCheckBox::toggled, this, &LivePanel::onOutputBoxToggled);
    connectGuarded(errors, trackBar, &QSlider::valueChanged, this, &LivePanel::onTrackBarMoved);
}

void LivePanel::onOutputBoxToggled() {
    int sum = 0;
    for (const QCheckBox* box : OutputBoxes) {
        if (box->isChecked())
            sum += tagOf(box);
    }
    m_bench->setOutputs(sum);
}

void LivePanel::onTrackBarMoved() {
    m_bench->setInterval(trackBar->value());
    pollStateLabel->setText(QString::number(m_session->interval()));
}

void LivePanel::showOutputs(int value) {
    // Box by box with their handlers on, each carry of a ramp step would send the values in
    // between (127 to 128 passes through 0).
    for (int n = 0; n < 8; ++n) {
        const QSignalBlocker quiet(OutputBoxes[n]);
        OutputBoxes[n]->setChecked((value >> n) & 1);
    }
}

void LivePanel::showFrameTime(const QByteArray& frame, const device::DeviceSample& sample) {
    setProgress(300);
    timeLabel->setText(m_timeTexts.text(frame, sample, QLocale()));
}

void LivePanel::showSample(const device::DeviceSample& sample) {
    meterA->setValue(sample.CountA);
    meterB->setValue(sample.CountB);
    readoutLabel->setText(threeDigits(sample.Inputs));
    for (widgets::IndicatorLed* led : Leds)
        led->setActive((led->tag() & sample.Inputs) != 0);
}

void LivePanel::parkMeters() {
    meterA->setValue(512);
    meterB->setValue(512);
}

void LivePanel::showPollState(int points, int count) {
    char text[64];
    char* out = appendNumber(text, m_session->interval());
    *out++ = '-';
    out = appendNumber(out, points);
    *out++ = '-';
    out = appendNumber(out, count);
    pollStateLabel->setText(QString::fromLatin1(text, out - text));
}

} // namespace wavelo::ui
