#include "ui/xyinspector.h"

#include "recording/exportrows.h"
#include "ui/xychartview.h"

#include <cmath>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>

namespace wavelo::ui {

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
