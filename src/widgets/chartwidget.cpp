#include "widgets/chartwidget.h"

#include <exception>
#include <QGuiApplication>
#include <QPainter>
#include <QPaintEvent>

namespace wavelo::widgets {

ChartWidget::ChartWidget(QWidget* owner) : QWidget(owner) {
    // The control covers its whole area with the image, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont font = QGuiApplication::font();
    font.setFamily(QStringLiteral("ARIAL"));
    m_canvas.setFont(font);
    resize(300, 200);
}

ChartWidget::~ChartWidget() {
    m_overlay = nullptr;
    emit destroying();
}

void ChartWidget::changed() {
    paint();
}

void ChartWidget::setColour(colours::StoredColour c) {
    if (c == m_colour)
        return;
    m_colour = c;
    changed();
}

void ChartWidget::setTextColour(colours::StoredColour c) {
    if (c == m_textColour)
        return;
    m_textColour = c;
    changed();
}

void ChartWidget::setGridColour(colours::StoredColour c) {
    if (c == m_gridColour)
        return;
    m_gridColour = c;
    changed();
}

void ChartWidget::setSample(bool on) {
    if (on == m_sample)
        return;
    m_sample = on;
    changed();
}

void ChartWidget::setYLabelMode(YLabelMode mode) {
    if (mode == m_yLabelMode)
        return;
    m_yLabelMode = mode;
    changed();
}

void ChartWidget::setAxisScales(AxisScales type) {
    if (type == m_axisScales)
        return;
    m_axisScales = type;
    changed();
}

// Equal values and values that cannot be ordered against the stored one (NaN) change nothing.
void ChartWidget::setFloat(double& field, double v) {
    if (!(v < field || v > field))
        return;
    field = v;
    changed();
}

void ChartWidget::setXMin(double v) {
    setFloat(m_xMin, v);
}

void ChartWidget::setXMax(double v) {
    setFloat(m_xMax, v);
}

void ChartWidget::setXDiv(double v) {
    setFloat(m_xDiv, v);
}

void ChartWidget::setYMin(double v) {
    setFloat(m_yMin, v);
}

void ChartWidget::setYMax(double v) {
    setFloat(m_yMax, v);
}

void ChartWidget::setYDiv(double v) {
    setFloat(m_yDiv, v);
}

void ChartWidget::paint() {
    runPaintCycle();
    update();
}

void ChartWidget::setOverlay(const ChartOverlay* overlay) {
    m_overlay = overlay;
    update();
}

bool ChartWidget::setView(double& min, double& max, double& div, bool& zoomed, double newMin,
                          double newMax, double newDiv, bool newZoomed) {
    const auto differs = [](double a, double b) {
        return a < b || a > b;
    };
    bool any = newZoomed != zoomed;
    zoomed = newZoomed;
    // NaN keeps the stored value, as the single setters do.
    for (auto [field, value] : {std::pair{&min, newMin}, {&max, newMax}, {&div, newDiv}})
        if (differs(value, *field)) {
            *field = value;
            any = true;
        }
    return any;
}

void ChartWidget::setXView(double xmin, double xmax, double xdiv, bool zoomed) {
    if (setView(m_xMin, m_xMax, m_xDiv, m_xZoomed, xmin, xmax, xdiv, zoomed))
        changed();
}

void ChartWidget::setYView(double ymin, double ymax, double ydiv, bool zoomed) {
    if (setView(m_yMin, m_yMax, m_yDiv, m_yZoomed, ymin, ymax, ydiv, zoomed))
        changed();
}

void ChartWidget::invalidate() {
    m_stale = true;
    update();
}

bool ChartWidget::canvasFits() const {
    return m_canvas.size() == size() && m_canvas.scale() == devicePixelRatioF();
}

void ChartWidget::runPaintCycle() {
    // The ratio is checked here and at each paint: no event tells a widget that its screen's
    // ratio changed, so an image made at another one is made anew on the next paint.
    if (!canvasFits())
        m_canvas.resize(size(), devicePixelRatioF());
    const bool outerCycle = m_inCycle;
    m_inCycle = true;
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{m_inCycle, outerCycle};

    m_plot.PlotLeft = m_marginLeft;
    m_plot.PlotTop = m_marginTop;
    m_plot.PlotWidth = width() - m_marginLeft - m_marginRight;
    m_plot.PlotHeight = height() - m_marginTop - m_marginBottom;

    m_canvas.setBrushColor(m_colour);
    m_canvas.fillRect(0, 0, width(), height());
    m_canvas.setPenWidth(m_gridWidth);
    m_canvas.setPenColor(m_gridColour);
    m_canvas.setFontColor(m_textColour);

    drawAxes(m_xMin, m_xMax, m_xDiv, m_yMin, m_yMax, m_yDiv);

    if (m_sample) {
        // The sample sits at fixed world values, which a logarithmic context may not map; then
        // the paint goes on without it rather than losing the owner's redraw.
        try {
            drawLine(10, 10, 25, 25);
            drawPoint(25, 25);
        } catch (const MappingError&) {
        }
    }
    // Cleared before the owner runs, so that an invalidate() from its handler still counts.
    m_stale = false;
    emit painted(this);
}

void ChartWidget::runPaintCycleForPlatform() {
    try {
        runPaintCycle();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        QMetaObject::invokeMethod(
            this, [failure] { std::rethrow_exception(failure); }, Qt::QueuedConnection);
    }
}

void ChartWidget::screenCopyAfterDrawing(const QRect& area) {
    // Inside a cycle the caller of the cycle asks for the copy once.
    if (!m_inCycle)
        update(area.intersected(rect()));
}

void ChartWidget::paintEvent(QPaintEvent* event) {
    if (m_stale || !canvasFits())
        runPaintCycleForPlatform();
    QPainter painter(this);
    const QImage& image = m_canvas.image();
    if (image.devicePixelRatio() == 1.0) {
        painter.drawImage(event->rect(), image, event->rect());
    } else {
        // The whole image at its own ratio lands one to one on the device pixels; the painter's
        // clip keeps the copy to the area asked for.
        painter.drawImage(QPointF(0, 0), image);
    }
    if (m_overlay)
        m_overlay->paintOverlay(painter);
}

void ChartWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isVisible())
        runPaintCycleForPlatform();
    else
        m_stale = true;
}

void ChartWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    runPaintCycleForPlatform();
}

} // namespace wavelo::widgets
