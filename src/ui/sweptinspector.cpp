#include "ui/sweptinspector.h"

#include "recording/exportrows.h"
#include "ui/bitchartview.h"
#include "ui/tychartview.h"

#include <cmath>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QWheelEvent>

namespace wavelo::ui {

namespace {
// One turn of the wheel's notch, and one + or -.
constexpr double ZoomStep = 0.8;
} // namespace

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

} // namespace wavelo::ui
