#include "widgets/diagram.h"

#include <exception>
#include <QGuiApplication>
#include <QPainter>
#include <QPaintEvent>

namespace wavelo::widgets {

TDefDiagram::TDefDiagram(QWidget* owner) : QWidget(owner) {
    // The control covers its whole area with the image, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont font = QGuiApplication::font();
    font.setFamily(QStringLiteral("ARIAL"));
    canvas_.setFont(font);
    resize(300, 200);
}

TDefDiagram::~TDefDiagram() = default;

void TDefDiagram::changed() {
    Paint();
}

void TDefDiagram::setColor(colours::TColor c) {
    if (c == color_)
        return;
    color_ = c;
    changed();
}

void TDefDiagram::setColorText(colours::TColor c) {
    if (c == colorText_)
        return;
    colorText_ = c;
    changed();
}

void TDefDiagram::setColorGrid(colours::TColor c) {
    if (c == colorGrid_)
        return;
    colorGrid_ = c;
    changed();
}

void TDefDiagram::setSample(bool on) {
    if (on == sample_)
        return;
    sample_ = on;
    changed();
}

void TDefDiagram::setDiaMode(TDiaMode mode) {
    if (mode == diaMode_)
        return;
    diaMode_ = mode;
    changed();
}

void TDefDiagram::setDiaType(TDiaType type) {
    if (type == diaType_)
        return;
    diaType_ = type;
    changed();
}

// Equal values and values that cannot be ordered against the stored one (NaN) change nothing.
void TDefDiagram::setFloat(double& field, double v) {
    if (!(v < field || v > field))
        return;
    field = v;
    changed();
}

void TDefDiagram::setXmin(double v) {
    setFloat(xmin_, v);
}

void TDefDiagram::setXmax(double v) {
    setFloat(xmax_, v);
}

void TDefDiagram::setXdiv(double v) {
    setFloat(xdiv_, v);
}

void TDefDiagram::setYmin(double v) {
    setFloat(ymin_, v);
}

void TDefDiagram::setYmax(double v) {
    setFloat(ymax_, v);
}

void TDefDiagram::setYdiv(double v) {
    setFloat(ydiv_, v);
}

void TDefDiagram::Paint() {
    runPaintCycle();
    update();
}

void TDefDiagram::Invalidate() {
    stale_ = true;
    update();
}

void TDefDiagram::runPaintCycle() {
    if (canvas_.size() != size())
        canvas_.resize(size());
    const bool outerCycle = inCycle_;
    inCycle_ = true;
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{inCycle_, outerCycle};

    ctx_.PlotLeft = marginLeft_;
    ctx_.PlotTop = marginTop_;
    ctx_.PlotWidth = width() - marginLeft_ - marginRight_;
    ctx_.PlotHeight = height() - marginTop_ - marginBottom_;

    canvas_.setBrushColor(color_);
    canvas_.fillRect(0, 0, width(), height());
    canvas_.setPenWidth(gridWidth_);
    canvas_.setPenColor(colorGrid_);
    canvas_.setFontColor(colorText_);

    DrawAxes(xmin_, xmax_, xdiv_, ymin_, ymax_, ydiv_);

    if (sample_) {
        // The sample sits at fixed world values, which a logarithmic context may not map; then
        // the paint goes on without it rather than losing the owner's redraw.
        try {
            DrawLine(10, 10, 25, 25);
            DrawPoint(25, 25);
        } catch (const MappingError&) {
        }
    }
    // Cleared before the owner runs, so that an Invalidate from its handler still counts.
    stale_ = false;
    emit OnPainted(this);
}

void TDefDiagram::runPaintCycleForPlatform() {
    try {
        runPaintCycle();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        QMetaObject::invokeMethod(
            this, [failure] { std::rethrow_exception(failure); }, Qt::QueuedConnection);
    }
}

void TDefDiagram::screenCopyAfterDrawing(const QRect& area) {
    // Inside a cycle the caller of the cycle asks for the copy once.
    if (!inCycle_)
        update(area.intersected(rect()));
}

void TDefDiagram::paintEvent(QPaintEvent* event) {
    if (stale_ || canvas_.size() != size())
        runPaintCycleForPlatform();
    QPainter painter(this);
    painter.drawImage(event->rect(), canvas_.image(), event->rect());
}

void TDefDiagram::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isVisible())
        runPaintCycleForPlatform();
    else
        stale_ = true;
}

void TDefDiagram::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    runPaintCycleForPlatform();
}

} // namespace wavelo::widgets
