#include "ui/chartinspector.h"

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

const QColor CursorColours[2] = {QColor(255, 64, 255), QColor(64, 255, 255)};
const QString CursorLetters[2] = {QStringLiteral("A"), QStringLiteral("B")};

} // namespace

QPen ChartInspector::cursorPen(int cursor, bool focused) {
    QPen pen(CursorColours[cursor]);
    pen.setWidth(focused ? 2 : 1);
    pen.setCosmetic(true);
    return pen;
}

ChartInspector::ChartInspector(widgets::ChartWidget* chart, QObject* parent)
    : QObject(parent), m_chart(chart) {
    m_chart->setOverlay(this);
    m_chart->installEventFilter(this);
    // Without tracking, Qt sends move events only while a button is down, and hovering would show
    // no tip.
    m_chart->setMouseTracking(true);
    // The chart must be able to take the keyboard focus, or the key handlers would get nothing.
    m_chart->setFocusPolicy(Qt::ClickFocus);
    // One shot at a time: dataArrived starts the timer again only once it has run out, which
    // limits how often the screen follows the data.
    m_follow.setSingleShot(true);
    m_follow.setInterval(FollowMs);
    connect(&m_follow, &QTimer::timeout, this, &ChartInspector::followData);
    connect(m_chart, &widgets::ChartWidget::painted, this, &ChartInspector::onChartPainted);
    // The pointer is cleared here, and the public actions and the destructor test it, so either
    // the chart or the inspector may go first.
    connect(m_chart, &widgets::ChartWidget::destroying, this, [this] {
        m_chart->removeEventFilter(this);
        m_chart = nullptr;
        m_follow.stop();
    });
}

// A chart that lives on must not keep a pointer to an overlay that is gone.
ChartInspector::~ChartInspector() {
    if (m_chart)
        m_chart->setOverlay(nullptr);
}

// Asking for the state already held does nothing and sends no signal. The view switches first,
// because cursorsMoved then reads the records now shown: the copy after a pause, the live ones
// after a resume. Pausing keeps the window in view, while resuming gives up the zoom.
void ChartInspector::setPaused(bool on) {
    if (!m_chart || on == paused())
        return;
    pauseView(on);
    if (!on)
        showWholeView();
    cursorsMoved();
    emit pausedChanged(on);
}

// An index the chart has no cursor for is ignored, so the XY chart accepts only 0. Without a menu
// place the middle of the plot is used: with PlotLeft 40 and PlotWidth 300 that is column 190. The
// cursor placed also takes the focus, so the keys move it next.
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
    // With the focus back on the first cursor, the next click sets A again.
    m_focus = 0;
    cursorsMoved();
}

void ChartInspector::resetView() {
    if (!m_chart)
        return;
    showWholeView();
    cursorsMoved();
}

// Compares the present columns with those last shown and refreshes both strips of a cursor that
// moved: the old one to wipe the line, the new one to draw it. A cursor at column 100 covers
// columns 92 to 108. The signal goes out even when no column changed, since the records under the
// cursors may have.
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
    // This is what paintOverlay draws from, so it must be up to date before the requested repaint
    // arrives.
    m_shownColumns = now;
    emit measurementsChanged();
}

void ChartInspector::recordingChanged(bool recording) {
    if (!m_chart)
        return;
    // Start returns to the live view; a stop keeps what is shown, now standing still.
    if (recording) {
        setPaused(false);
        // setPaused does nothing on a chart that was not paused, yet such a chart may still be
        // zoomed from its stopped time; this call covers that case.
        resetView();
    } else {
        cursorsMoved();
    }
}

void ChartInspector::dataArrived() {
    // A running timer is left alone. Restarting it per record would push the tick back again and
    // again while data comes quickly.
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

// Returning true keeps an event from the chart. Mouse presses, moves and releases are passed on
// after use, the wheel is kept whether or not it zoomed, and a key is kept only when the subclass
// handled it.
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

// Notes the place and whether a cursor is gripped, but moves nothing yet; the later move or
// release decides between click and drag. Only the horizontal distance counts: a cursor at column
// 100 is gripped from 97 to 103. When both cursors are in reach the later one, B, is taken.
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
    // One pixel across and one down add up to 2 and still make a click; two and one make 3 and
    // start a drag. Once a drag has begun the threshold no longer applies, so the pointer can
    // return to where it was pressed.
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
        // The focus passes to B only on a chart with two cursors, after A was placed and while B
        // has no column in view. Otherwise it stays with the cursor just placed.
        m_focus = cursorCount() > 1 && cursor == 0 && !cursorColumns()[1] ? 1 : cursor;
        cursorsMoved();
    } else if (m_draggedCursor < 0) {
        // The last call of a background drag carries true, which lets the subclass finish its pan
        // or rubber band.
        dragged(*m_press, at, true);
    }
    m_press.reset();
    m_dragging = false;
    m_draggedCursor = -1;
}

// hoverColumnAt must run before tipAt: it stores the record or point under the pointer, and the
// tip is built from that. No place at all means the pointer left the chart.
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

} // namespace wavelo::ui
