#include "ui/recordingplot.h"

#include "device/frame.h"
#include "recording/recordingview.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimeZone>
#include <QWheelEvent>

namespace wavelo::ui {

namespace {

using colours::StoredColour;

constexpr StoredColour GridColour = colours::clSilver;
constexpr StoredColour AColour = colours::clRed;
constexpr StoredColour BColour = colours::clBlue;
constexpr StoredColour LaneColour = colours::clGreen;
constexpr StoredColour FileBreakColour = colours::clGray;
constexpr double FullScaleVolts = 5.0;
// One notch of the wheel narrows the span by this factor; a key by the same.
constexpr double ZoomPerNotch = 0.8;
constexpr double PanPerKey = 0.1;

constexpr qint64 Second = 1000;
constexpr qint64 Minute = 60 * Second;
constexpr qint64 Hour = 60 * Minute;
constexpr qint64 Day = 24 * Hour;
constexpr std::array<qint64, 30> TickSteps{
    1,           2,           5,           10,      20,         50,
    100,         200,         500,         Second,  2 * Second, 5 * Second,
    10 * Second, 15 * Second, 30 * Second, Minute,  2 * Minute, 5 * Minute,
    10 * Minute, 15 * Minute, 30 * Minute, Hour,    2 * Hour,   3 * Hour,
    6 * Hour,    12 * Hour,   Day,         2 * Day, 7 * Day,    28 * Day};

QDateTime utc(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

} // namespace

qint64 timeTickStep(qint64 spanMs, int widthPixels, const std::function<int(qint64)>& labelWidth) {
    for (const qint64 step : TickSteps)
        if (double(step) * widthPixels >= double(labelWidth(step)) * double(spanMs))
            return step;
    return TickSteps.back();
}

QString timeAxisLabel(qint64 ms, qint64 tickMs, bool withDate) {
    const QDateTime t = utc(ms);
    const QString time = t.toString(tickMs < Second   ? QStringLiteral("HH:mm:ss.zzz")
                                    : tickMs < Minute ? QStringLiteral("HH:mm:ss")
                                                      : QStringLiteral("HH:mm"));
    if (!withDate)
        return time;
    if (tickMs >= Day)
        return t.toString(QStringLiteral("dd.MM.yyyy"));
    return t.toString(QStringLiteral("dd.MM. ")) + time;
}

RecordingPlot::RecordingPlot(recording::RecordingView* view, QWidget* parent)
    : QWidget(parent), m_view(view) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumSize(400, 260);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect RecordingPlot::plotRect() const {
    return QRect(QPoint(LeftMargin, TopMargin),
                 QPoint(width() - RightMargin - 1, height() - BottomMargin - 1));
}

int RecordingPlot::yOfVolts(double volts) const {
    const QRect plot = plotRect();
    const int analogHeight = int(plot.height() * AnalogShare);
    const double share = std::clamp(volts / FullScaleVolts, 0.0, 1.0);
    return plot.top() + int(std::lround((1.0 - share) * (analogHeight - 1)));
}

int RecordingPlot::laneLow(int input) const {
    const QRect plot = plotRect();
    const int top = plot.top() + int(plot.height() * AnalogShare);
    const int laneHeight = (plot.bottom() + 1 - top) / 8;
    return top + (input + 1) * laneHeight - 3;
}

int RecordingPlot::laneHigh(int input) const {
    const QRect plot = plotRect();
    const int top = plot.top() + int(plot.height() * AnalogShare);
    const int laneHeight = (plot.bottom() + 1 - top) / 8;
    return top + input * laneHeight + std::max(2, laneHeight / 4);
}

int RecordingPlot::xOf(qint64 ms) const {
    const double column = m_view->columnOf(ms);
    return plotRect().left() + int(std::clamp(std::floor(column), -1.0, double(m_view->columns())));
}

bool RecordingPlot::redraw() {
    if (m_canvas.size() != size() || m_canvas.scale() != devicePixelRatioF())
        m_canvas.resize(size(), devicePixelRatioF());
    m_canvas.setBrushColor(colours::clWhite);
    m_canvas.fillRect(0, 0, width(), height());
    m_view->setColumns(std::max(1, plotRect().width()));
    drawAxes();
    bool read = true;
    if (m_view->ready()) {
        const auto picture = m_view->picture();
        if (!picture)
            read = false;
        else if (picture->kind == recording::ViewPicture::Kind::Columns)
            drawColumns(*picture);
        else if (picture->kind == recording::ViewPicture::Kind::Records)
            drawRecords(*picture);
        drawFileBreaks();
        drawTimeAxis();
    }
    update();
    if (!read)
        emit readFailed();
    return read;
}

void RecordingPlot::drawAxes() {
    const QRect plot = plotRect();
    m_canvas.setPenWidth(1);
    m_canvas.setPenMode(widgets::PenMode::Copy);
    m_canvas.setBrushColor(GridColour);
    m_canvas.setFontColor(colours::clBlack);
    for (int v = 0; v <= 5; ++v) {
        const int y = yOfVolts(v);
        m_canvas.setBrushColor(GridColour);
        m_canvas.fillRect(plot.left(), y, plot.right() + 1, y + 1);
        m_canvas.setBrushColor(colours::clWhite);
        m_canvas.setTextAnchor(widgets::TextAnchor::RightBaseline);
        m_canvas.textOut(plot.left() - 4, y + m_canvas.textHeight(QStringLiteral("0")) / 3,
                         QString::number(v) + QStringLiteral(" V"));
    }
    for (int input = 0; input < 8; ++input) {
        m_canvas.setBrushColor(GridColour);
        m_canvas.fillRect(plot.left(), laneLow(input) + 2, plot.right() + 1, laneLow(input) + 3);
        m_canvas.setBrushColor(colours::clWhite);
        m_canvas.setTextAnchor(widgets::TextAnchor::RightBaseline);
        m_canvas.textOut(plot.left() - 4, laneLow(input), QStringLiteral("E%1").arg(input + 1));
    }
    m_canvas.setBrushColor(colours::clBlack);
    m_canvas.fillRect(plot.left() - 1, plot.top(), plot.left(), plot.bottom() + 1);
    m_canvas.fillRect(plot.left() - 1, plot.bottom() + 1, plot.right() + 1, plot.bottom() + 2);
}

void RecordingPlot::drawTimeAxis() {
    const QRect plot = plotRect();
    const qint64 from = m_view->fromMs();
    const qint64 to = m_view->toMs();
    if (to <= from)
        return;
    const bool crossesDays = utc(from).date() != utc(to - 1).date();
    const qint64 step = timeTickStep(to - from, plot.width(), [&](qint64 candidate) {
        return m_canvas.textWidth(timeAxisLabel(from, candidate, crossesDays)) + 24;
    });
    m_canvas.setBrushColor(colours::clWhite);
    m_canvas.setTextAnchor(widgets::TextAnchor::CentreTop);
    for (qint64 tick = (from + step - 1) / step * step; tick < to; tick += step) {
        const int x = xOf(tick);
        m_canvas.setBrushColor(colours::clBlack);
        m_canvas.fillRect(x, plot.bottom() + 2, x + 1, plot.bottom() + 6);
        m_canvas.setBrushColor(colours::clWhite);
        m_canvas.textOut(x, plot.bottom() + 7, timeAxisLabel(tick, step, crossesDays));
    }
    m_canvas.setTextAnchor(widgets::TextAnchor::RightBottom);
    m_canvas.textOut(plot.right(), height() - 1, tr("Zeit (UTC)"));
}

void RecordingPlot::drawFileBreaks() {
    const QRect plot = plotRect();
    // Breaks closer than this are one mark: a week of hourly files stays a comb, not a wall.
    constexpr int LeastApart = 3;
    std::optional<int> lastX;
    std::optional<int> labelEnd;
    m_canvas.setTextAnchor(widgets::TextAnchor::LeftTop);
    m_canvas.setFontColor(FileBreakColour);
    for (const recording::FileBreak& fileBreak : m_view->breaks()) {
        if (fileBreak.startMs < m_view->fromMs() || fileBreak.startMs >= m_view->toMs())
            continue;
        const int x = xOf(fileBreak.startMs);
        if (lastX && x - *lastX < LeastApart)
            continue;
        lastX = x;
        m_canvas.setBrushColor(FileBreakColour);
        for (int y = plot.top(); y <= plot.bottom(); y += 6)
            m_canvas.fillRect(x, y, x + 1, std::min(y + 3, plot.bottom() + 1));
        const QString label = tr("Datei %1").arg(fileBreak.file);
        const int width = m_canvas.textWidth(label);
        if ((!labelEnd || x > *labelEnd) && x + 3 + width <= plot.right()) {
            m_canvas.setBrushColor(colours::clWhite);
            m_canvas.textOut(x + 3, plot.top() + 1, label);
            labelEnd = x + 3 + width + 6;
        }
    }
    m_canvas.setFontColor(colours::clBlack);
}

void RecordingPlot::drawColumns(const recording::ViewPicture& picture) {
    const QRect plot = plotRect();
    const auto bar = [this](int x, int y1, int y2) {
        m_canvas.fillRect(x, std::min(y1, y2), x + 1, std::max(y1, y2) + 1);
    };
    const recording::ColumnExtent* before = nullptr;
    for (int c = 0; c < picture.columns.size(); ++c) {
        const recording::ColumnExtent& column = picture.columns[c];
        const int x = plot.left() + c;
        if (column.count == 0) {
            before = nullptr;
            continue;
        }
        // Joined to the column before, so a steep slope stays one line.
        const auto span = [&](qint32 min, qint32 max, qint32 beforeMin, qint32 beforeMax) {
            const double low = before ? std::min(min, beforeMax) : min;
            const double high = before ? std::max(max, beforeMin) : max;
            bar(x, yOfVolts(low / device::CountsPerVolt), yOfVolts(high / device::CountsPerVolt));
        };
        m_canvas.setBrushColor(BColour);
        span(column.minB, column.maxB, before ? before->minB : 0, before ? before->maxB : 0);
        m_canvas.setBrushColor(AColour);
        span(column.minA, column.maxA, before ? before->minA : 0, before ? before->maxA : 0);
        m_canvas.setBrushColor(LaneColour);
        for (int input = 0; input < 8; ++input) {
            const bool low = column.inputsLow & (1 << input);
            const bool high = column.inputsHigh & (1 << input);
            if (low && high)
                bar(x, laneHigh(input), laneLow(input));
            else
                bar(x, high ? laneHigh(input) : laneLow(input),
                    high ? laneHigh(input) : laneLow(input));
        }
        before = &column;
    }
}

void RecordingPlot::drawRecords(const recording::ViewPicture& picture) {
    const QRect plot = plotRect();
    const std::vector<recording::RecordedFrame>& records = picture.records;
    const auto clampX = [&plot](int x) {
        return std::clamp(x, plot.left(), plot.right());
    };
    // A step: level to the next record, then up or down to its value; nothing across a gap.
    const auto steps = [&](const auto& yOf) {
        for (size_t i = 0; i < records.size(); ++i) {
            const int x = xOf(records[i].TimeStampMs);
            const int y = yOf(records[i]);
            if (x >= plot.left() && x <= plot.right())
                m_canvas.fillRect(x - 1, y - 1, x + 2, y + 2);
            if (i + 1 == records.size() ||
                m_view->isGap(records[i].TimeStampMs, records[i + 1].TimeStampMs))
                continue;
            const int nextX = xOf(records[i + 1].TimeStampMs);
            const int nextY = yOf(records[i + 1]);
            m_canvas.fillRect(clampX(x), y, clampX(nextX) + 1, y + 1);
            if (nextX >= plot.left() && nextX <= plot.right())
                m_canvas.fillRect(nextX, std::min(y, nextY), nextX + 1, std::max(y, nextY) + 1);
        }
    };
    m_canvas.setBrushColor(BColour);
    steps([this](const recording::RecordedFrame& r) {
        return yOfVolts(r.CountB / device::CountsPerVolt);
    });
    m_canvas.setBrushColor(AColour);
    steps([this](const recording::RecordedFrame& r) {
        return yOfVolts(r.CountA / device::CountsPerVolt);
    });
    m_canvas.setBrushColor(LaneColour);
    for (int input = 0; input < 8; ++input)
        steps([this, input](const recording::RecordedFrame& r) {
            return (r.Inputs & (1 << input)) ? laneHigh(input) : laneLow(input);
        });
}

void RecordingPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, m_canvas.image());
    if (!m_hoverX || !m_view->ready())
        return;
    const QRect plot = plotRect();
    const int x = *m_hoverX;
    painter.setPen(QColor(80, 80, 80));
    painter.drawLine(x, plot.top(), x, plot.bottom());
    const qint64 at = m_view->timeAt(x - plot.left());
    const QString text = QString::fromLatin1(recording::isoUtcText(at));
    const QRect box = painter.fontMetrics().boundingRect(text).adjusted(-3, -2, 3, 2);
    QRect placed = box.translated(x + 6 - box.left(), plot.top() + 2 - box.top());
    if (placed.right() > plot.right())
        placed.moveRight(x - 6);
    painter.fillRect(placed, QColor(255, 255, 225));
    painter.setPen(Qt::black);
    painter.drawText(placed, Qt::AlignCenter, text);
}

void RecordingPlot::resizeEvent(QResizeEvent*) {
    redraw();
}

void RecordingPlot::moved() {
    redraw();
    emit spanChanged();
}

void RecordingPlot::wheelEvent(QWheelEvent* event) {
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    const double anchor =
        std::clamp((event->position().x() - plotRect().left()) / plotRect().width(), 0.0, 1.0);
    m_view->zoom(std::pow(ZoomPerNotch, notches), anchor);
    moved();
    event->accept();
}

void RecordingPlot::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Up:
        m_view->zoom(ZoomPerNotch);
        break;
    case Qt::Key_Minus:
    case Qt::Key_Down:
        m_view->zoom(1.0 / ZoomPerNotch);
        break;
    case Qt::Key_Left:
        m_view->pan(-PanPerKey);
        break;
    case Qt::Key_Right:
        m_view->pan(PanPerKey);
        break;
    case Qt::Key_PageUp:
        m_view->pan(-1.0);
        break;
    case Qt::Key_PageDown:
        m_view->pan(1.0);
        break;
    case Qt::Key_Home:
        m_view->showAll();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    moved();
}

void RecordingPlot::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_dragX = int(event->position().x());
    m_dragFromMs = m_view->fromMs();
}

void RecordingPlot::mouseMoveEvent(QMouseEvent* event) {
    const int x = int(event->position().x());
    const QRect plot = plotRect();
    m_hoverX = x >= plot.left() && x <= plot.right() ? std::optional(x) : std::nullopt;
    if (m_dragX && (event->buttons() & Qt::LeftButton)) {
        // From where the drag began, so rounding does not add up over the moves.
        const qint64 shift = qint64(std::llround(double(*m_dragX - x) * double(m_view->spanMs()) /
                                                 double(m_view->columns())));
        m_view->setSpan(m_dragFromMs + shift, m_dragFromMs + shift + m_view->spanMs());
        moved();
        return;
    }
    update();
}

void RecordingPlot::mouseReleaseEvent(QMouseEvent*) {
    m_dragX.reset();
}

void RecordingPlot::leaveEvent(QEvent*) {
    m_hoverX.reset();
    update();
}

} // namespace wavelo::ui
