#include "ui/chartinspector.h"

#include "recording/exportrows.h"
#include "ui/bitchartview.h"
#include "ui/tychartview.h"
#include "ui/xychartview.h"
#include "widgets/qtcolour.h"

#include <cmath>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

namespace wavelo::ui {

namespace {

// A press that moves less than this is a click.
constexpr int DragThreshold = 3;
// A press this close to a cursor's line takes the cursor.
constexpr int CursorGrip = 3;
// The strip a cursor's line and its letter cover either side of its column.
constexpr int CursorReach = 8;
// On a running chart the cursors and the window follow the data this often.
constexpr int FollowMs = 500;
// One turn of the wheel's notch, and one + or -.
constexpr double ZoomStep = 0.8;

const QColor CursorColours[2] = {QColor(255, 64, 255), QColor(64, 255, 255)};
const QString CursorLetters[2] = {QStringLiteral("A"), QStringLiteral("B")};

QPen cursorPen(int cursor, bool focused) {
    QPen pen(CursorColours[cursor]);
    pen.setWidth(focused ? 2 : 1);
    pen.setCosmetic(true);
    return pen;
}

} // namespace

ChartInspector::ChartInspector(widgets::ChartWidget* chart, QObject* parent)
    : QObject(parent), m_chart(chart) {
    m_chart->setOverlay(this);
    m_chart->installEventFilter(this);
    m_chart->setMouseTracking(true);
    m_chart->setFocusPolicy(Qt::ClickFocus);
    m_follow.setSingleShot(true);
    m_follow.setInterval(FollowMs);
    connect(&m_follow, &QTimer::timeout, this, &ChartInspector::followData);
    connect(m_chart, &widgets::ChartWidget::painted, this, &ChartInspector::onChartPainted);
    connect(m_chart, &widgets::ChartWidget::destroying, this, [this] {
        m_chart->removeEventFilter(this);
        m_chart = nullptr;
        m_follow.stop();
    });
}

ChartInspector::~ChartInspector() {
    if (m_chart)
        m_chart->setOverlay(nullptr);
}

void ChartInspector::setPaused(bool on) {
    if (!m_chart || on == paused())
        return;
    pauseView(on);
    if (!on)
        showWholeView();
    cursorsMoved();
    emit pausedChanged(on);
}

void ChartInspector::placeCursorAtMenu(int cursor) {
    if (!m_chart || cursor < 0 || cursor >= cursorCount())
        return;
    const widgets::PlotContext& plot = m_chart->plotContext();
    const QPoint middle(plot.PlotLeft + plot.PlotWidth / 2, plot.PlotTop + plot.PlotHeight / 2);
    placeCursor(cursor, m_menuPlace.value_or(middle));
    m_focus = cursor;
    cursorsMoved();
}

void ChartInspector::removeCursors() {
    if (!m_chart)
        return;
    clearCursors();
    m_focus = 0;
    cursorsMoved();
}

void ChartInspector::resetView() {
    if (!m_chart)
        return;
    showWholeView();
    cursorsMoved();
}

void ChartInspector::cursorsMoved() {
    if (!m_chart)
        return;
    const auto now = cursorColumns();
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i] == m_shownColumns[i])
            continue;
        for (const std::optional<int>& x : {m_shownColumns[i], now[i]})
            if (x)
                m_chart->update(QRect(*x - CursorReach, 0, 2 * CursorReach + 1, m_chart->height()));
    }
    m_shownColumns = now;
    emit measurementsChanged();
}

void ChartInspector::recordingChanged(bool recording) {
    if (!m_chart)
        return;
    // Start returns to the live view; a stop keeps what is shown, now standing still.
    if (recording) {
        setPaused(false);
        resetView();
    } else {
        cursorsMoved();
    }
}

void ChartInspector::dataArrived() {
    if (m_chart && !frozen() && !m_follow.isActive())
        m_follow.start();
}

void ChartInspector::followData() {
    cursorsMoved();
}

void ChartInspector::onChartPainted() {
    // The whole chart goes to the screen after a paint: the cursors are drawn where they
    // stand now.
    m_shownColumns = cursorColumns();
}

void ChartInspector::paintOverlay(QPainter& painter) const {
    const widgets::PlotContext& plot = m_chart->plotContext();
    if (const std::optional<int> x = triggerColumn())
        paintTriggerMark(painter, *x);
    if (const QString text = note(); !text.isEmpty()) {
        painter.setPen(widgets::toQColor(m_chart->textColour()));
        painter.drawText(QRect(plot.PlotLeft + 4, plot.PlotTop + 2, plot.PlotWidth - 8, 16),
                         Qt::AlignLeft | Qt::AlignTop, text);
    }
    // The XY chart marks its cursor's point itself.
    for (int i = 0; i < 2 && cursorCount() > 1; ++i) {
        const std::optional<int>& x = m_shownColumns[std::size_t(i)];
        if (!x)
            continue;
        painter.setPen(cursorPen(i, i == m_focus && cursorCount() > 1));
        painter.drawLine(*x, plot.PlotTop, *x, plot.PlotTop + plot.PlotHeight);
        painter.drawText(QRect(*x - CursorReach, plot.PlotTop - 16, 2 * CursorReach + 1, 14),
                         Qt::AlignHCenter | Qt::AlignBottom, CursorLetters[i]);
    }
    paintHover(painter);
    if (m_band) {
        QPen pen(Qt::white, 1, Qt::DashLine);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_band->normalized());
    }
}

// A dashed line through the plot at the trigger and a flag above it, in amber: it must stand
// apart from the grid (which has a line at 0) and the cursors on any background the user picked.
void ChartInspector::paintTriggerMark(QPainter& painter, int x) const {
    const widgets::PlotContext& plot = m_chart->plotContext();
    QPen pen(TriggerMarkColour, 1, Qt::DashLine);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.drawLine(x, plot.PlotTop, x, plot.PlotTop + plot.PlotHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(TriggerMarkColour);
    const QPoint flag[] = {
        {x - 6, plot.PlotTop - 10}, {x + 6, plot.PlotTop - 10}, {x, plot.PlotTop}};
    painter.drawPolygon(flag, 3);
    painter.setBrush(Qt::NoBrush);
}

bool ChartInspector::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_chart)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        return keyPressed(static_cast<QKeyEvent*>(event));
    case QEvent::MouseButtonPress:
        pressed(static_cast<QMouseEvent*>(event));
        return false;
    case QEvent::MouseMove:
        moved(static_cast<QMouseEvent*>(event));
        return false;
    case QEvent::MouseButtonRelease:
        released(static_cast<QMouseEvent*>(event));
        return false;
    case QEvent::Wheel:
        wheelTurned(static_cast<QWheelEvent*>(event));
        return true;
    case QEvent::Leave:
        hoverAt(std::nullopt);
        return false;
    default:
        return false;
    }
}

void ChartInspector::pressed(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_press = event->position().toPoint();
    m_dragging = false;
    m_draggedCursor = -1;
    const auto columns = cursorColumns();
    for (int i = 0; i < cursorCount(); ++i)
        if (columns[std::size_t(i)] &&
            std::abs(*columns[std::size_t(i)] - m_press->x()) <= CursorGrip)
            m_draggedCursor = i;
}

void ChartInspector::moved(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (!m_press || !(event->buttons() & Qt::LeftButton)) {
        hoverAt(at);
        return;
    }
    if (!m_dragging && (at - *m_press).manhattanLength() < DragThreshold)
        return;
    m_dragging = true;
    if (m_draggedCursor >= 0) {
        placeCursor(m_draggedCursor, at);
        m_focus = m_draggedCursor;
        cursorsMoved();
    } else {
        dragged(*m_press, at, false);
    }
}

void ChartInspector::released(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_press)
        return;
    const QPoint at = event->position().toPoint();
    if (!m_dragging) {
        // A click puts the focused cursor there; after A the next click sets B.
        const int cursor = m_draggedCursor >= 0 ? m_draggedCursor : m_focus;
        placeCursor(cursor, at);
        m_focus = cursorCount() > 1 && cursor == 0 && !cursorColumns()[1] ? 1 : cursor;
        cursorsMoved();
    } else if (m_draggedCursor < 0) {
        dragged(*m_press, at, true);
    }
    m_press.reset();
    m_dragging = false;
    m_draggedCursor = -1;
}

void ChartInspector::hoverAt(std::optional<QPoint> at) {
    const std::optional<int> column = at ? hoverColumnAt(*at) : std::nullopt;
    if (column != m_hoverColumn) {
        for (const std::optional<int>& x : {m_hoverColumn, column})
            if (x)
                m_chart->update(QRect(*x - CursorReach, 0, 2 * CursorReach + 1, m_chart->height()));
        m_hoverColumn = column;
    }
    if (!at) {
        QToolTip::hideText();
        return;
    }
    const QString tip = tipAt(*at);
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(m_chart->mapToGlobal(*at), tip, m_chart);
}

// ---------------------------------------------------------------------------------------------

// The records of a TY or bit view as the inspector reads them.
class SweptInspector::Records {
public:
    virtual ~Records() = default;
    virtual widgets::ChartWidget* chart() const = 0;
    virtual int count() const = 0;
    virtual qint32 elapsedAt(int index) const = 0;
    virtual int nearest(qint64 elapsedMs) const = 0;
    virtual traces::IndexRange within(qint64 fromMs, qint64 toMs) const = 0;
    virtual bool paused() const = 0;
    virtual void pause(bool on) = 0;
    virtual std::optional<widgets::AxisWindow> window() const = 0;
    virtual void setWindow(std::optional<widgets::AxisWindow> window) = 0;
    // The whole view range, from before 0 when the sweep waits for a trigger.
    virtual widgets::AxisWindow fullWindow() const = 0;
    // Whether the records shown began at a trigger, at t = 0.
    virtual bool triggered() const = 0;
    virtual Measurements measurements(std::optional<int> a, std::optional<int> b,
                                      bool counts) const = 0;
    virtual QString tip(int index) const = 0;
    virtual QString csv(traces::IndexRange range) const = 0;
    // World values of the marks the hover puts on a record.
    virtual std::vector<double> marks(int index) const = 0;
};

namespace {

template <class View> class RecordsOf : public SweptInspector::Records {
public:
    explicit RecordsOf(View* view) : m_view(view) {}
    widgets::ChartWidget* chart() const override { return m_view->chart(); }
    auto shown() const { return m_view->shownRecords(); }
    auto swept() const {
        using Point = typename decltype(shown())::value_type;
        return SweptRecords<Point>{shown(), m_view->shownStartTime()};
    }
    int count() const override { return int(shown().size()); }
    qint32 elapsedAt(int index) const override { return shown()[std::size_t(index)].elapsed; }
    int nearest(qint64 elapsedMs) const override {
        return traces::nearestRecord(shown(), elapsedMs);
    }
    traces::IndexRange within(qint64 fromMs, qint64 toMs) const override {
        return traces::recordsWithin(shown(), fromMs, toMs);
    }
    bool paused() const override { return m_view->paused(); }
    void pause(bool on) override { on ? m_view->pause() : m_view->resume(); }
    std::optional<widgets::AxisWindow> window() const override { return m_view->timeWindow(); }
    void setWindow(std::optional<widgets::AxisWindow> window) override {
        m_view->setTimeWindow(window);
    }
    widgets::AxisWindow fullWindow() const override {
        const double start = m_view->trace()->viewStartSeconds();
        return {start, start + m_view->trace()->viewSeconds()};
    }
    bool triggered() const override { return m_view->shownTriggered(); }

protected:
    View* m_view;
};

class TyRecords : public RecordsOf<TyChartView> {
public:
    using RecordsOf::RecordsOf;
    Measurements measurements(std::optional<int> a, std::optional<int> b,
                              bool counts) const override {
        return tyMeasurements(swept(), m_view->trace()->channelSet(), a, b, counts, QLocale());
    }
    QString tip(int index) const override {
        return tyRecordTip(swept(), index, m_view->trace()->channelSet(), QLocale());
    }
    QString csv(traces::IndexRange range) const override {
        const int set = m_view->trace()->channelSet();
        return recording::csvText(
            recording::tyHeader(set),
            recording::tyRows(shown().subspan(std::size_t(range.first), std::size_t(range.count())),
                              set, QLocale()));
    }
    std::vector<double> marks(int index) const override {
        std::vector<double> values;
        for (int ch = 0; ch < traces::TyChannels; ++ch)
            if (traces::tyChannelShown(m_view->trace()->channelSet(), ch))
                values.push_back(traces::tyChannelCount(shown()[std::size_t(index)], ch) /
                                 device::CountsPerVolt);
        return values;
    }
};

class BitRecords : public RecordsOf<BitChartView> {
public:
    using RecordsOf::RecordsOf;
    Measurements measurements(std::optional<int> a, std::optional<int> b, bool) const override {
        return bitMeasurements(swept(), a, b, QLocale());
    }
    QString tip(int index) const override { return bitRecordTip(swept(), index, QLocale()); }
    QString csv(traces::IndexRange range) const override {
        return recording::csvText(
            recording::bitHeader(),
            recording::bitRows(
                shown().subspan(std::size_t(range.first), std::size_t(range.count())), QLocale()));
    }
    std::vector<double> marks(int index) const override {
        std::vector<double> values;
        const qint32 inputs = shown()[std::size_t(index)].inputs;
        for (int lane = 0; lane < 8; ++lane)
            values.push_back(lane + 0.5 * ((inputs >> lane) & 1));
        return values;
    }
};

} // namespace

SweptInspector::SweptInspector(TyChartView* view, QObject* parent)
    : SweptInspector(std::make_unique<TyRecords>(view), view->trace(), parent) {
}

SweptInspector::SweptInspector(BitChartView* view, QObject* parent)
    : SweptInspector(std::make_unique<BitRecords>(view), view->trace(), parent) {
}

SweptInspector::SweptInspector(std::unique_ptr<Records> records, const traces::SweptTrace* trace,
                               QObject* parent)
    : ChartInspector(records->chart(), parent), m_records(std::move(records)), m_trace(trace) {
    followTrace(m_trace);
    // The note of a sweep waiting for its trigger comes and goes with the screen's next copy.
    connect(m_trace, &traces::SweptTrace::armedChanged, this, [this] {
        if (auto* c = chart())
            c->update();
    });
}

SweptInspector::~SweptInspector() = default;

bool SweptInspector::paused() const {
    return m_records->paused();
}

bool SweptInspector::frozen() const {
    return m_records->paused() || !m_trace->recording();
}

void SweptInspector::pauseView(bool on) {
    m_records->pause(on);
    // A sweep that waits draws nothing new that would take its note off or bring it back.
    if (m_trace->armed())
        chart()->update();
}

void SweptInspector::clearCursors() {
    m_cursorMs = {};
}

void SweptInspector::showWholeView() {
    m_panStart.reset();
    m_records->setWindow(std::nullopt);
}

std::optional<widgets::AxisWindow> SweptInspector::timeWindow() const {
    return m_records->window();
}

widgets::AxisWindow SweptInspector::fullWindow() const {
    return m_records->fullWindow();
}

QString SweptInspector::note() const {
    return m_trace->armed() && !m_records->paused() ? QStringLiteral("Warten auf Trigger …")
                                                    : QString();
}

std::optional<int> SweptInspector::triggerColumn() const {
    if (!m_records->triggered() || !currentWindow().contains(0))
        return std::nullopt;
    return chart()->pixelX(0);
}

widgets::AxisWindow SweptInspector::currentWindow() const {
    return m_records->window().value_or(fullWindow());
}

double SweptInspector::secondsAt(int x) const {
    const widgets::PlotContext& plot = chart()->plotContext();
    if (plot.PlotWidth <= 0)
        return plot.ScaleXmin;
    return plot.ScaleXmin +
           (x - plot.PlotLeft) * (plot.ScaleXmax - plot.ScaleXmin) / plot.PlotWidth;
}

std::optional<int> SweptInspector::columnOf(int record) const {
    if (record < 0 || record >= m_records->count())
        return std::nullopt;
    const double seconds = m_records->elapsedAt(record) / 1000.0;
    const widgets::PlotContext& plot = chart()->plotContext();
    if (!(seconds >= plot.ScaleXmin && seconds <= plot.ScaleXmax))
        return std::nullopt;
    try {
        return chart()->pixelX(seconds);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<int> SweptInspector::cursorRecord(int cursor) const {
    const auto& ms = m_cursorMs[std::size_t(cursor)];
    if (!ms)
        return std::nullopt;
    const int count = m_records->count();
    // A sweep that started again and has not reached the cursor's time has no record there;
    // the newest one would give both cursors one record and a span of none.
    if (count == 0 || m_records->elapsedAt(count - 1) < *ms)
        return std::nullopt;
    return m_records->nearest(*ms);
}

void SweptInspector::setCursorRecord(int cursor, int record) {
    if (record < 0 || record >= m_records->count())
        return;
    m_cursorMs[std::size_t(cursor)] = m_records->elapsedAt(record);
}

void SweptInspector::placeCursor(int cursor, QPoint at) {
    const int record = m_records->nearest(qint64(std::llround(secondsAt(at.x()) * 1000.0)));
    setCursorRecord(cursor, record);
}

std::array<std::optional<int>, 2> SweptInspector::cursorColumns() const {
    std::array<std::optional<int>, 2> columns;
    for (int i = 0; i < 2; ++i)
        if (const auto record = cursorRecord(i))
            columns[std::size_t(i)] = columnOf(*record);
    return columns;
}

Measurements SweptInspector::measurements(bool counts) const {
    return m_records->measurements(cursorRecord(0), cursorRecord(1), counts);
}

QString SweptInspector::visibleCsv() const {
    const widgets::AxisWindow w = currentWindow();
    return m_records->csv(m_records->within(qint64(std::ceil(w.min * 1000.0 - 1e-6)),
                                            qint64(std::floor(w.max * 1000.0 + 1e-6))));
}

QString SweptInspector::tipAt(QPoint) {
    return m_hoverRecord ? m_records->tip(*m_hoverRecord) : QString();
}

std::optional<int> SweptInspector::hoverColumnAt(QPoint at) {
    const widgets::PlotContext& plot = chart()->plotContext();
    m_hoverRecord.reset();
    if (at.x() < plot.PlotLeft || at.x() > plot.PlotLeft + plot.PlotWidth ||
        at.y() < plot.PlotTop || at.y() > plot.PlotTop + plot.PlotHeight)
        return std::nullopt;
    const int record = m_records->nearest(qint64(std::llround(secondsAt(at.x()) * 1000.0)));
    const std::optional<int> column = columnOf(record);
    if (column)
        m_hoverRecord = record;
    return column;
}

void SweptInspector::paintHover(QPainter& painter) const {
    if (!m_hoverColumn || !m_hoverRecord || *m_hoverRecord >= m_records->count())
        return;
    QPen pen(Qt::white);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (double value : m_records->marks(*m_hoverRecord)) {
        try {
            painter.drawRect(*m_hoverColumn - 3, chart()->pixelY(value) - 3, 6, 6);
        } catch (const std::exception&) {
        }
    }
}

bool SweptInspector::keyPressed(QKeyEvent* event) {
    const int count = m_records->count();
    const auto move = [&](auto target) {
        if (count == 0)
            return;
        const std::optional<int> now = cursorRecord(m_focus);
        setCursorRecord(m_focus, std::clamp(target(now), 0, count - 1));
        cursorsMoved();
    };
    const auto middle = [&] {
        const widgets::AxisWindow w = currentWindow();
        return m_records->nearest(qint64(std::llround((w.min + w.max) * 500.0)));
    };
    switch (event->key()) {
    case Qt::Key_Space:
        setPaused(!paused());
        return true;
    case Qt::Key_Left:
        move([&](std::optional<int> now) { return now ? *now - 1 : middle(); });
        return true;
    case Qt::Key_Right:
        move([&](std::optional<int> now) { return now ? *now + 1 : middle(); });
        return true;
    case Qt::Key_Home:
        move([](std::optional<int>) { return 0; });
        return true;
    case Qt::Key_End:
        move([&](std::optional<int>) { return count - 1; });
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        m_focus = 1 - m_focus;
        cursorsMoved();
        chart()->update();
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Minus: {
        const std::optional<int> focused = cursorRecord(m_focus);
        const widgets::AxisWindow w = currentWindow();
        double anchor = (w.min + w.max) / 2;
        if (focused && w.contains(m_records->elapsedAt(*focused) / 1000.0))
            anchor = m_records->elapsedAt(*focused) / 1000.0;
        zoomBy(event->key() == Qt::Key_Plus ? ZoomStep : 1 / ZoomStep, anchor);
        return true;
    }
    case Qt::Key_Escape:
        resetView();
        return true;
    default:
        return false;
    }
}

void SweptInspector::zoomBy(double factor, double anchorSeconds) {
    // A running chart keeps its whole sweep in view.
    if (!frozen())
        return;
    const widgets::AxisWindow full = fullWindow();
    if (!(full.span() > 0))
        return;
    const widgets::AxisWindow next =
        widgets::zoomed(currentWindow(), factor, anchorSeconds, full, LeastSpanSeconds);
    if (next == full)
        m_records->setWindow(std::nullopt);
    else
        m_records->setWindow(next);
    cursorsMoved();
}

void SweptInspector::wheelTurned(QWheelEvent* event) {
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0)
        return;
    zoomBy(std::pow(ZoomStep, notches), secondsAt(int(event->position().x())));
}

void SweptInspector::dragged(QPoint from, QPoint to, bool done) {
    if (!frozen() || !m_records->window()) {
        m_panStart.reset();
        return;
    }
    if (!m_panStart)
        m_panStart = m_records->window();
    const widgets::PlotContext& plot = chart()->plotContext();
    if (plot.PlotWidth > 0) {
        const double delta = -(to.x() - from.x()) * m_panStart->span() / plot.PlotWidth;
        m_records->setWindow(widgets::panned(*m_panStart, delta, fullWindow()));
        cursorsMoved();
    }
    if (done)
        m_panStart.reset();
}

// ---------------------------------------------------------------------------------------------

XyInspector::XyInspector(XyChartView* view, QObject* parent)
    : ChartInspector(view->chart(), parent), m_view(view) {
    followTrace(view->trace());
}

bool XyInspector::paused() const {
    return m_view->paused();
}

bool XyInspector::frozen() const {
    return m_view->paused() || !m_view->trace()->recording();
}

void XyInspector::pauseView(bool on) {
    on ? m_view->pause() : m_view->resume();
}

void XyInspector::clearCursors() {
    m_cursor.reset();
}

void XyInspector::showWholeView() {
    m_band.reset();
    m_view->setZoom(std::nullopt);
}

std::optional<int> XyInspector::cursorPoint() const {
    if (!m_cursor)
        return std::nullopt;
    const auto stamps = m_view->shownStamps();
    if (std::size_t(*m_cursor) < stamps.size() && stamps[std::size_t(*m_cursor)] == m_cursorStamp)
        return m_cursor;
    const int nearest = traces::nearestStamp(stamps, m_cursorStamp);
    return nearest >= 0 ? std::optional<int>(nearest) : std::nullopt;
}

std::optional<QPoint> XyInspector::pixelOf(int point) const {
    const auto points = m_view->shownPoints();
    if (point < 0 || std::size_t(point) >= points.size())
        return std::nullopt;
    const double x = points[std::size_t(point)].x / device::CountsPerVolt;
    const double y = points[std::size_t(point)].y / device::CountsPerVolt;
    const widgets::PlotContext& plot = chart()->plotContext();
    if (!(x >= plot.ScaleXmin && x <= plot.ScaleXmax && y >= plot.ScaleYmin && y <= plot.ScaleYmax))
        return std::nullopt;
    try {
        return QPoint(chart()->pixelX(x), chart()->pixelY(y));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int XyInspector::nearestPoint(QPoint at) const {
    const auto points = m_view->shownPoints();
    int best = -1;
    qint64 bestDistance = 0;
    for (int i = 0; i < int(points.size()); ++i) {
        const std::optional<QPoint> p = pixelOf(i);
        if (!p)
            continue;
        const qint64 dx = p->x() - at.x();
        const qint64 dy = p->y() - at.y();
        const qint64 distance = dx * dx + dy * dy;
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void XyInspector::placeCursor(int, QPoint at) {
    const int point = nearestPoint(at);
    if (point < 0)
        return;
    m_cursor = point;
    m_cursorStamp = m_view->shownStamps()[std::size_t(point)];
}

std::array<std::optional<int>, 2> XyInspector::cursorColumns() const {
    // The XY cursor is a cross at its point: the column stands for the strip it is drawn in.
    const std::optional<int> point = cursorPoint();
    const std::optional<QPoint> p = point ? pixelOf(*point) : std::nullopt;
    return {p ? std::optional<int>(p->x()) : std::nullopt, std::nullopt};
}

void XyInspector::paintCursorPoint(QPainter& painter) const {
    const std::optional<int> point = cursorPoint();
    const std::optional<QPoint> p = point ? pixelOf(*point) : std::nullopt;
    if (!p)
        return;
    painter.setPen(cursorPen(0, true));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(p->x() - 6, p->y(), p->x() + 6, p->y());
    painter.drawLine(p->x(), p->y() - 6, p->x(), p->y() + 6);
    painter.drawEllipse(*p, 4, 4);
}

Measurements XyInspector::measurements(bool counts) const {
    return xyMeasurements(m_view->shownPoints(), m_view->shownStamps(), m_view->trace()->xAxis(),
                          m_view->trace()->yAxis(), cursorPoint(), counts, QLocale());
}

QString XyInspector::visibleCsv() const {
    const auto points = m_view->shownPoints();
    std::vector<traces::XyPoint> inView;
    const std::optional<XyChartView::Zoom> zoom = m_view->zoom();
    for (const traces::XyPoint& p : points) {
        const double x = p.x / device::CountsPerVolt;
        const double y = p.y / device::CountsPerVolt;
        if (!zoom || (zoom->x.contains(x) && zoom->y.contains(y)))
            inView.push_back(p);
    }
    return recording::csvText(recording::xyHeader(), recording::xyRows(inView, QLocale()));
}

QString XyInspector::tipAt(QPoint) {
    return m_hoverPoint ? xyRecordTip(m_view->shownPoints(), m_view->shownStamps(), *m_hoverPoint,
                                      m_view->trace()->xAxis(), m_view->trace()->yAxis(), QLocale())
                        : QString();
}

std::optional<int> XyInspector::hoverColumnAt(QPoint at) {
    m_hoverPoint.reset();
    const int point = nearestPoint(at);
    const std::optional<QPoint> p = pixelOf(point);
    // Only a point within reach of the pointer is told.
    if (!p || (*p - at).manhattanLength() > 12)
        return std::nullopt;
    m_hoverPoint = point;
    return p->x();
}

void XyInspector::paintHover(QPainter& painter) const {
    paintCursorPoint(painter);
    if (!m_hoverPoint)
        return;
    const std::optional<QPoint> p = pixelOf(*m_hoverPoint);
    if (!p)
        return;
    QPen pen(Qt::white);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(p->x() - 3, p->y() - 3, 6, 6);
}

bool XyInspector::keyPressed(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
        setPaused(!paused());
        return true;
    case Qt::Key_Escape:
        resetView();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End: {
        const int count = int(m_view->shownPoints().size());
        if (count == 0)
            return true;
        const std::optional<int> now = cursorPoint();
        int next = 0;
        switch (event->key()) {
        case Qt::Key_Left:
            next = now ? *now - 1 : 0;
            break;
        case Qt::Key_Right:
            next = now ? *now + 1 : 0;
            break;
        case Qt::Key_End:
            next = count - 1;
            break;
        default:
            break;
        }
        next = std::clamp(next, 0, count - 1);
        m_cursor = next;
        m_cursorStamp = m_view->shownStamps()[std::size_t(next)];
        cursorsMoved();
        chart()->update();
        return true;
    }
    default:
        return false;
    }
}

void XyInspector::wheelTurned(QWheelEvent*) {
}

void XyInspector::dragged(QPoint from, QPoint to, bool done) {
    if (!frozen())
        return;
    const QRect band = QRect(from, to).normalized();
    const QRect old = m_band.value_or(band);
    m_band = band;
    chart()->update(old.united(band).adjusted(-2, -2, 2, 2));
    if (!done)
        return;
    m_band.reset();
    const widgets::PlotContext& plot = chart()->plotContext();
    if (band.width() < 4 || band.height() < 4 || plot.PlotWidth <= 0 || plot.PlotHeight <= 0)
        return;
    const auto xAt = [&](int px) {
        return plot.ScaleXmin +
               (px - plot.PlotLeft) * (plot.ScaleXmax - plot.ScaleXmin) / plot.PlotWidth;
    };
    const auto yAt = [&](int py) {
        return plot.ScaleYmin + (plot.PlotTop + plot.PlotHeight - py) *
                                    (plot.ScaleYmax - plot.ScaleYmin) / plot.PlotHeight;
    };
    const widgets::AxisWindow full{0, 5.0};
    // No narrower than a count on either axis.
    const double least = 1 / device::CountsPerVolt;
    const auto fit = [&](double a, double b) {
        const widgets::AxisWindow w{std::min(a, b), std::max(a, b)};
        return widgets::zoomed(w, 1.0, (w.min + w.max) / 2, full, least);
    };
    m_view->setZoom(XyChartView::Zoom{fit(xAt(band.left()), xAt(band.right())),
                                      fit(yAt(band.bottom()), yAt(band.top()))});
    cursorsMoved();
}

} // namespace wavelo::ui
