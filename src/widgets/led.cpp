/*
 * Paints a lamp as a bar or circle in one of two colours. The setters store a value and ask for a
 * repaint; paintEvent works from the stored state and the current size.
 */
#include "widgets/led.h"

#include "widgets/qtcolour.h"

#include <QPainter>

namespace wavelo::widgets {

TAMAdvLed::TAMAdvLed(QWidget* owner) : QWidget(owner) {
    resize(13, 13);
}

void TAMAdvLed::setActive(bool on) {
    if (on != m_active) {
        m_active = on;
        update();
    }
}

void TAMAdvLed::setColorOn(colours::TColor c) {
    m_on = c;
    update();
}

void TAMAdvLed::setColorOff(colours::TColor c) {
    m_off = c;
    update();
}

void TAMAdvLed::setLedShape(Shape s) {
    m_shape = s;
    update();
}

void TAMAdvLed::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor lit = toQColor(m_active ? m_on : m_off);
    const QRect r = rect();
    QRect body;
    switch (m_shape) {
    case ltRectangleHrz: {
        // A flat bar across the middle, as on a front panel.
        const int h = std::max(3, r.height() / 2);
        // At the initial 13 pixels the bar is 13 / 2 = 6 high and starts at row (13 - 6) / 2 = 3.
        body = QRect(r.left(), r.top() + (r.height() - h) / 2, r.width(), h);
        break;
    }
    case ltRectangleVrt: {
        const int w = std::max(3, r.width() / 2);
        body = QRect(r.left() + (r.width() - w) / 2, r.top(), w, r.height());
        break;
    }
    case ltCircle:
        body = r.adjusted(0, 0, -1, -1);
        break;
    }
    p.setPen(QColor(64, 64, 64));
    p.setBrush(lit);
    if (m_shape == ltCircle) {
        p.setRenderHint(QPainter::Antialiasing);
        p.drawEllipse(body);
    } else {
        // A one-pixel outline reaches one pixel past the rectangle's width and height; the circle
        // was already shrunk for this.
        p.drawRect(body.adjusted(0, 0, -1, -1));
    }
}

} // namespace wavelo::widgets
