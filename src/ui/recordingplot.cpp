#include "ui/recordingplot.h"

#include "device/frame.h"
#include "recording/pictureworker.h"
#include "recording/recordingview.h"
#include "ui/chartinspector.h"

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
// A press that moves less than this is a click; one this close to a cursor's line takes it.
constexpr int DragThreshold = 3;
constexpr int CursorGrip = 3;
// A box narrower than this is a slip of the hand, not a span.
constexpr int LeastBox = 3;
// Following the data: the margin above and below as a share of the data's height, and the
// least height shown, in volts.
constexpr double FollowMargin = 0.05;
constexpr double FollowLeastVolts = 0.2;
constexpr std::array<double, 9> VoltSteps{0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5};
constexpr int MostVoltLines = 8;
// Amber, apart from the data's red, blue and green and the cursors' magenta and cyan.
const QColor MarkerColour(230, 120, 0);
// The hover lists at most this many of a mark's texts.
constexpr int HoverTexts = 8;
const QString CursorLetters[2] = {QStringLiteral("A"), QStringLiteral("B")};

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
    const double share = std::clamp((volts - m_voltsLow) / (m_voltsHigh - m_voltsLow), 0.0, 1.0);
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

RecordingPlot::~RecordingPlot() = default;

bool RecordingPlot::redraw() {
    m_view->setColumns(std::max(1, plotRect().width()));
    std::optional<recording::ViewPicture> picture;
    const bool read = !m_view->ready() || (picture = m_view->picture()).has_value();
    // Whatever the worker still makes is older than this.
    if (m_worker)
        m_drawnRequest = m_worker->lastRequest();
    m_pending = false;
    drawPicture(picture);
    if (!read)
        emit readFailed();
    return read;
}

void RecordingPlot::requestRedraw() {
    if (!m_worker || !m_view->ready()) {
        redraw();
        return;
    }
    m_view->setColumns(std::max(1, plotRect().width()));
    m_worker->request(m_view->fromMs(), m_view->toMs(), m_view->columns());
    m_pending = true;
    // The cursors and the hover follow the span at once, over the last image.
    update();
}

void RecordingPlot::viewOpened() {
    m_worker.reset();
    m_drawnRequest = 0;
    m_pending = false;
    if (!m_view->ready() || m_view->rowCount() <= WorkerRows)
        return;
    m_worker = std::make_unique<recording::PictureWorker>();
    connect(m_worker.get(), &recording::PictureWorker::pictureReady, this,
            &RecordingPlot::pictureArrived);
    m_worker->open(m_view->path());
}

void RecordingPlot::viewRefreshed() {
    if (m_worker)
        m_worker->refresh();
    else if (m_view->rowCount() > WorkerRows)
        viewOpened();
}

void RecordingPlot::pictureArrived(const recording::PictureAnswer& answer) {
    if (answer.request <= m_drawnRequest)
        return;
    m_drawnRequest = answer.request;
    m_pending = m_worker && answer.request != m_worker->lastRequest();
    if (!answer.picture) {
        // The window's own reading says why, or draws it after all.
        redraw();
        return;
    }
    // An answer to an older question is drawn too, so a long drag moves on screen; it is
    // drawn in its own span, and the newest follows.
    const qint64 from = m_view->fromMs();
    const qint64 to = m_view->toMs();
    const int columns = m_view->columns();
    m_view->setColumns(answer.columns);
    m_view->setSpan(answer.fromMs, answer.toMs);
    drawPicture(*answer.picture);
    m_view->setSpan(from, to);
    m_view->setColumns(columns);
}

void RecordingPlot::drawPicture(const std::optional<recording::ViewPicture>& picture) {
    if (m_canvas.size() != size() || m_canvas.scale() != devicePixelRatioF())
        m_canvas.resize(size(), devicePixelRatioF());
    m_canvas.setBrushColor(colours::clWhite);
    m_canvas.fillRect(0, 0, width(), height());
    m_voltsLow = 0;
    m_voltsHigh = FullScaleVolts;
    if (picture && m_followsData)
        followData(*picture);
    drawAxes();
    if (picture) {
        if (picture->kind == recording::ViewPicture::Kind::Columns)
            drawColumns(*picture);
        else if (picture->kind == recording::ViewPicture::Kind::Records)
            drawRecords(*picture);
        drawFileBreaks();
    }
    if (m_view->ready())
        drawTimeAxis();
    update();
}

void RecordingPlot::setFollowsData(bool on) {
    if (on == m_followsData)
        return;
    m_followsData = on;
    requestRedraw();
}

// The least and greatest of A and B in the span, as the picture has them; the records beyond
// the edges count only where the span holds none.
void RecordingPlot::followData(const recording::ViewPicture& picture) {
    std::optional<std::pair<qint32, qint32>> range;
    const auto take = [&range](qint32 low, qint32 high) {
        range = range ? std::pair(std::min(range->first, low), std::max(range->second, high))
                      : std::pair(low, high);
    };
    for (const recording::ColumnExtent& column : picture.columns)
        if (column.count > 0)
            take(std::min(column.minA, column.minB), std::max(column.maxA, column.maxB));
    for (const recording::RecordedFrame& r : picture.records)
        if (r.TimeStampMs >= picture.fromMs && r.TimeStampMs < picture.toMs)
            take(std::min(r.CountA, r.CountB), std::max(r.CountA, r.CountB));
    if (!range)
        for (const recording::RecordedFrame& r : picture.records)
            take(std::min(r.CountA, r.CountB), std::max(r.CountA, r.CountB));
    if (!range)
        return;
    const double low = range->first / device::CountsPerVolt;
    const double high = range->second / device::CountsPerVolt;
    const double margin =
        std::max((high - low) * FollowMargin, (FollowLeastVolts - (high - low)) / 2);
    m_voltsLow = low - margin;
    m_voltsHigh = high + margin;
}

void RecordingPlot::drawAxes() {
    const QRect plot = plotRect();
    m_canvas.setPenWidth(1);
    m_canvas.setPenMode(widgets::PenMode::Copy);
    m_canvas.setBrushColor(GridColour);
    m_canvas.setFontColor(colours::clBlack);
    // Grid lines on whole steps of 1, 2 or 5 times a power of ten, as on the recorders.
    const double span = m_voltsHigh - m_voltsLow;
    double step = VoltSteps.back();
    for (const double candidate : VoltSteps)
        if (span / candidate <= MostVoltLines) {
            step = candidate;
            break;
        }
    // A decimal point, as the recorders' axes have it.
    const int decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : 2;
    for (qint64 k = qint64(std::ceil(m_voltsLow / step - 1e-9));
         double(k) * step <= m_voltsHigh + 1e-9; ++k) {
        const double v = double(k) * step;
        const int y = yOfVolts(v);
        m_canvas.setBrushColor(GridColour);
        m_canvas.fillRect(plot.left(), y, plot.right() + 1, y + 1);
        m_canvas.setBrushColor(colours::clWhite);
        m_canvas.setTextAnchor(widgets::TextAnchor::RightBaseline);
        m_canvas.textOut(plot.left() - 4, y + m_canvas.textHeight(QStringLiteral("0")) / 3,
                         QString::number(v, 'f', decimals) + QStringLiteral(" V"));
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
        m_canvas.textOut(x, plot.bottom() + 12, timeAxisLabel(tick, step, crossesDays));
    }
    m_canvas.setTextAnchor(widgets::TextAnchor::RightBottom);
    m_canvas.textOut(plot.right(), height() - 1, tr("Zeit (UTC)"));
}

void RecordingPlot::drawFileBreaks() {
    const QRect plot = plotRect();
    // Breaks closer than this are one mark: a week of hourly files stays a comb, not a wall.
    constexpr int LeastApart = 3;
    // Closer on average than this, the breaks are short ticks at the top, so that a week of
    // hourly files leaves its data to be read; zoomed in, they are lines again.
    constexpr int LinesApart = 40;
    std::vector<std::pair<int, int>> shown;
    for (const recording::FileBreak& fileBreak : m_view->breaks()) {
        if (fileBreak.startMs < m_view->fromMs() || fileBreak.startMs >= m_view->toMs())
            continue;
        const int x = xOf(fileBreak.startMs);
        if (shown.empty() || x - shown.back().first >= LeastApart)
            shown.emplace_back(x, fileBreak.file);
    }
    const bool ticks = shown.size() > 1 && plot.width() < LinesApart * int(shown.size());
    std::optional<int> labelEnd;
    m_canvas.setTextAnchor(widgets::TextAnchor::LeftTop);
    m_canvas.setFontColor(FileBreakColour);
    m_canvas.setBrushColor(FileBreakColour);
    for (const auto& [x, file] : shown) {
        if (ticks) {
            m_canvas.fillRect(x, plot.top(), x + 1, plot.top() + 5);
            continue;
        }
        m_canvas.setBrushColor(FileBreakColour);
        for (int y = plot.top(); y <= plot.bottom(); y += 6)
            m_canvas.fillRect(x, y, x + 1, std::min(y + 3, plot.bottom() + 1));
        const QString label = tr("Datei %1").arg(file);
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
    paintOverlay(painter, true);
}

QImage RecordingPlot::savedPicture() const {
    QImage picture = m_canvas.snapshot();
    QPainter painter(&picture);
    paintOverlay(painter, false);
    return picture;
}

void RecordingPlot::paintOverlay(QPainter& painter, bool withHover) const {
    if (!m_view->ready())
        return;
    const QRect plot = plotRect();
    // Marks point up at the time axis from below it, clear of the data.
    QFont small = painter.font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    for (const recording::MarkerGroup& group : markerGroups()) {
        const int x = xOfMarker(group);
        const int y = plot.bottom() + 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(MarkerColour);
        const QPoint tick[] = {{x, y}, {x - 4, y + 7}, {x + 4, y + 7}};
        painter.drawPolygon(tick, 3);
        if (group.count() > 1) {
            painter.setFont(small);
            painter.setPen(MarkerColour);
            painter.drawText(QRect(x + 5, y, 40, 10), Qt::AlignLeft | Qt::AlignVCenter,
                             QString::number(group.count()));
            painter.setFont(font());
        }
    }
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 2; ++i) {
        const std::optional<int> x = cursorX(i);
        if (!x)
            continue;
        painter.setPen(ChartInspector::cursorPen(i, i == m_focus));
        painter.drawLine(*x, plot.top(), *x, plot.bottom());
        painter.drawText(QRect(*x - 8, plot.top() - 16, 17, 14), Qt::AlignHCenter | Qt::AlignBottom,
                         CursorLetters[i]);
    }
    if (m_band) {
        QPen pen(QColor(60, 60, 60), 1, Qt::DashLine);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.fillRect(*m_band, QColor(60, 60, 60, 40));
        painter.drawRect(m_band->adjusted(0, 0, -1, -1));
    }
    if (withHover)
        paintHover(painter);
}

// The pointer's time and the texts of a mark there, in a box beside the line.
void RecordingPlot::paintHover(QPainter& painter) const {
    if (!m_hoverX || m_band)
        return;
    const QRect plot = plotRect();
    const int x = *m_hoverX;
    painter.setPen(QColor(80, 80, 80));
    painter.drawLine(x, plot.top(), x, plot.bottom());
    QStringList lines{QString::fromLatin1(recording::isoUtcText(m_view->timeAt(x - plot.left())))};
    const QStringList texts = markerTextsAt(x);
    lines += texts.mid(0, HoverTexts);
    if (texts.size() > HoverTexts)
        lines += tr("… und %n weitere", nullptr, int(texts.size() - HoverTexts));
    const QString text = lines.join(u'\n');
    const QRect box = painter.fontMetrics()
                          .boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignTop, text)
                          .adjusted(-3, -2, 3, 2);
    QRect placed = box.translated(x + 6 - box.left(), plot.top() + 2 - box.top());
    if (placed.right() > plot.right())
        placed.moveRight(x - 6);
    painter.fillRect(placed, QColor(255, 255, 225));
    painter.setPen(Qt::black);
    painter.drawText(placed.adjusted(3, 2, -3, -2), Qt::AlignLeft | Qt::AlignTop, text);
}

void RecordingPlot::resizeEvent(QResizeEvent*) {
    requestRedraw();
}

void RecordingPlot::moved() {
    requestRedraw();
    emit spanChanged();
}

std::optional<int> RecordingPlot::cursorX(int cursor) const {
    const std::optional<recording::RecordedFrame>& record = m_cursors[size_t(cursor)];
    if (!record || !m_view->ready() || record->TimeStampMs < m_view->fromMs() ||
        record->TimeStampMs >= m_view->toMs())
        return std::nullopt;
    return xOf(record->TimeStampMs);
}

void RecordingPlot::putCursor(int cursor, const recording::RecordedFrame& record) {
    m_cursors[size_t(cursor)] = record;
    update();
    emit cursorsChanged();
}

bool RecordingPlot::placeCursorAt(int cursor, int x) {
    if (!m_view->ready() || cursor < 0 || cursor > 1)
        return false;
    const QRect plot = plotRect();
    const int column = std::clamp(x, plot.left(), plot.right()) - plot.left();
    // The middle of the pixel column: its records lie either side.
    const auto record = m_view->recordNear(m_view->timeAt(column + 0.5));
    if (!record) {
        if (!m_view->message().isEmpty())
            emit readFailed();
        return false;
    }
    putCursor(cursor, *record);
    return true;
}

void RecordingPlot::setFocusedCursor(int cursor) {
    m_focus = std::clamp(cursor, 0, 1);
    update();
    emit cursorsChanged();
}

void RecordingPlot::removeCursors() {
    m_cursors = {};
    m_focus = 0;
    update();
    emit cursorsChanged();
}

void RecordingPlot::cursorToRecordNear(qint64 ms) {
    if (!m_view->ready())
        return;
    const auto record = m_view->recordNear(ms);
    if (!record) {
        if (!m_view->message().isEmpty())
            emit readFailed();
        return;
    }
    putCursor(m_focus, *record);
    keepInView(record->TimeStampMs);
}

void RecordingPlot::stepCursor(int direction) {
    if (!m_view->ready())
        return;
    const std::optional<recording::RecordedFrame>& now = m_cursors[size_t(m_focus)];
    if (!now) {
        cursorToRecordNear(m_view->fromMs() + m_view->spanMs() / 2);
        return;
    }
    // The neighbour in time: the latest stamp before the cursor's, or the earliest after it.
    const qint64 at = now->TimeStampMs;
    const auto span = direction < 0 ? m_view->statistics(m_view->firstMs(), at - 1)
                                    : m_view->statistics(at + 1, m_view->endMs());
    if (!span) {
        emit readFailed();
        return;
    }
    if (span->count == 0)
        return;
    cursorToRecordNear(direction < 0 ? span->lastStamp : span->firstStamp);
}

void RecordingPlot::keepInView(qint64 ms) {
    const qint64 span = m_view->spanMs();
    if (ms >= m_view->fromMs() && ms < m_view->toMs())
        return;
    const qint64 from = ms < m_view->fromMs() ? ms - span / 10 : ms - span + span / 10;
    m_view->setSpan(from, from + span);
    moved();
}

void RecordingPlot::zoomAboutFocus(double factor) {
    double anchor = 0.5;
    const std::optional<recording::RecordedFrame>& focused = m_cursors[size_t(m_focus)];
    if (focused && focused->TimeStampMs >= m_view->fromMs() &&
        focused->TimeStampMs < m_view->toMs())
        anchor = double(focused->TimeStampMs - m_view->fromMs()) / double(m_view->spanMs());
    m_view->zoom(factor, anchor);
}

void RecordingPlot::setMarkers(std::vector<recording::JournalMarker> markers) {
    m_markers = std::move(markers);
    update();
}

std::vector<recording::MarkerGroup> RecordingPlot::markerGroups() const {
    if (!m_view->ready())
        return {};
    return recording::groupMarkers(
        m_markers, m_view->fromMs(), m_view->toMs(),
        [this](qint64 ms) { return m_view->columnOf(ms); }, MarkerMergePixels);
}

int RecordingPlot::xOfMarker(const recording::MarkerGroup& group) const {
    return plotRect().left() + int(std::floor(group.column));
}

QStringList RecordingPlot::markerTextsAt(int x) const {
    std::optional<std::pair<int, QStringList>> nearest;
    for (const recording::MarkerGroup& group : markerGroups()) {
        const int distance = std::abs(xOfMarker(group) - x);
        if (distance <= MarkerMergePixels / 2 + 1 && (!nearest || distance < nearest->first))
            nearest = std::pair(distance, group.texts);
    }
    return nearest ? nearest->second : QStringList();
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

bool RecordingPlot::focusNextPrevChild(bool) {
    return false;
}

void RecordingPlot::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Up:
        zoomAboutFocus(ZoomPerNotch);
        break;
    case Qt::Key_Minus:
    case Qt::Key_Down:
        zoomAboutFocus(1.0 / ZoomPerNotch);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int direction = event->key() == Qt::Key_Left ? -1 : 1;
        if (!shift) {
            stepCursor(direction);
            return;
        }
        m_view->pan(direction * PanPerKey);
        break;
    }
    case Qt::Key_PageUp:
        m_view->pan(-1.0);
        break;
    case Qt::Key_PageDown:
        m_view->pan(1.0);
        break;
    case Qt::Key_Home:
        cursorToRecordNear(m_view->firstMs());
        return;
    case Qt::Key_End:
        cursorToRecordNear(m_view->endMs() - 1);
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        m_focus = 1 - m_focus;
        update();
        emit cursorsChanged();
        return;
    case Qt::Key_Escape:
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
    m_press = event->position().toPoint();
    m_pressFromMs = m_view->fromMs();
    m_boxing = event->modifiers() & Qt::ShiftModifier;
    m_dragging = false;
    m_draggedCursor = -1;
    if (m_boxing)
        return;
    for (int i = 0; i < 2; ++i)
        if (const auto x = cursorX(i); x && std::abs(*x - m_press->x()) <= CursorGrip)
            m_draggedCursor = i;
}

void RecordingPlot::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QRect plot = plotRect();
    m_hoverX =
        at.x() >= plot.left() && at.x() <= plot.right() ? std::optional(at.x()) : std::nullopt;
    if (!m_press || !(event->buttons() & Qt::LeftButton) || !m_view->ready()) {
        update();
        return;
    }
    if (!m_dragging && (at - *m_press).manhattanLength() < DragThreshold)
        return;
    m_dragging = true;
    if (m_draggedCursor >= 0) {
        m_focus = m_draggedCursor;
        placeCursorAt(m_draggedCursor, at.x());
        return;
    }
    if (m_boxing) {
        // The whole height: the box picks a time span, the voltage axis stays as chosen.
        const int left = std::clamp(std::min(m_press->x(), at.x()), plot.left(), plot.right());
        const int right = std::clamp(std::max(m_press->x(), at.x()), plot.left(), plot.right());
        m_band = QRect(QPoint(left, plot.top()), QPoint(right, plot.bottom()));
        update();
        return;
    }
    // From where the drag began, so rounding does not add up over the moves.
    const qint64 shift = qint64(std::llround(double(m_press->x() - at.x()) *
                                             double(m_view->spanMs()) / double(m_view->columns())));
    m_view->setSpan(m_pressFromMs + shift, m_pressFromMs + shift + m_view->spanMs());
    moved();
}

void RecordingPlot::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_press)
        return;
    const QPoint at = event->position().toPoint();
    if (!m_dragging && !m_boxing) {
        // A click puts the focused cursor there; after A the next click sets B.
        const int cursor = m_draggedCursor >= 0 ? m_draggedCursor : m_focus;
        if (placeCursorAt(cursor, at.x()))
            m_focus = cursor == 0 && !m_cursors[1] ? 1 : cursor;
        emit cursorsChanged();
    } else if (m_band) {
        const QRect band = *std::exchange(m_band, std::nullopt);
        if (band.width() >= LeastBox) {
            const int left = band.left() - plotRect().left();
            m_view->setSpan(m_view->timeAt(left), m_view->timeAt(left + band.width()));
            moved();
        }
        update();
    }
    m_press.reset();
    m_band.reset();
    m_boxing = false;
    m_dragging = false;
    m_draggedCursor = -1;
}

void RecordingPlot::leaveEvent(QEvent*) {
    m_hoverX.reset();
    update();
}

} // namespace wavelo::ui
