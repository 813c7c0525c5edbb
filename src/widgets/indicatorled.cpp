#include "widgets/indicatorled.h"

#include "widgets/devicepixels.h"
#include "widgets/qtcolour.h"

#include <QPainter>

namespace wavelo::widgets {

IndicatorLed::IndicatorLed(QWidget* owner) : QWidget(owner) {
    resize(13, 13);
}

void IndicatorLed::setActive(bool on) {
    if (on != m_active) {
        m_active = on;
        update();
    }
}

void IndicatorLed::setOnColour(colours::StoredColour c) {
    m_on = c;
    update();
}

void IndicatorLed::setOffColour(colours::StoredColour c) {
    m_off = c;
    update();
}

void IndicatorLed::setShape(Shape s) {
    m_shape = s;
    update();
}

void IndicatorLed::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor lit = toQColor(m_active ? m_on : m_off);
    const QRect r = rect();
    QRect body;
    switch (m_shape) {
    case WideRectangle: {
        // A flat bar across the middle, as on a front panel.
        const int h = std::max(3, r.height() / 2);
        body = QRect(r.left(), r.top() + (r.height() - h) / 2, r.width(), h);
        break;
    }
    case TallRectangle: {
        const int w = std::max(3, r.width() / 2);
        body = QRect(r.left() + (r.width() - w) / 2, r.top(), w, r.height());
        break;
    }
    case Circle:
        body = r.adjusted(0, 0, -1, -1);
        break;
    }
    const QColor frame(64, 64, 64);
    const qreal ratio = devicePixelRatioF();
    if (m_shape != Circle && ratio != 1) {
        // The painter rounds a scaled box's edges its own way; filled by device pixels, the
        // one-pixel frame and the face cover exactly the device pixels of their pixels.
        const auto fill = [&](const QRect& logical, const QColor& colour) {
            const QRect device = deviceRect(logical, ratio);
            p.fillRect(QRectF(device.x() / ratio, device.y() / ratio, device.width() / ratio,
                              device.height() / ratio),
                       colour);
        };
        fill(body, frame);
        fill(body.adjusted(1, 1, -1, -1), lit);
        return;
    }
    p.setPen(frame);
    p.setBrush(lit);
    if (m_shape == Circle) {
        p.setRenderHint(QPainter::Antialiasing);
        p.drawEllipse(body);
    } else {
        p.drawRect(body.adjusted(0, 0, -1, -1));
    }
}

} // namespace wavelo::widgets
