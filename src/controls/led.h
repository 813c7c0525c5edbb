#pragma once

#include "controls/tcolor.h"

#include <QWidget>

// An indicator lamp: a small lit or dark shape. Tag carries the bit mask the window tests it by.
class TAMAdvLed : public QWidget {
    Q_OBJECT
public:
    enum Shape { ltRectangleHrz, ltRectangleVrt, ltCircle };

    explicit TAMAdvLed(QWidget* owner = nullptr);

    bool Active() const { return m_active; }
    void setActive(bool on);
    TColor ColorOn() const { return m_on; }
    void setColorOn(TColor c);
    TColor ColorOff() const { return m_off; }
    void setColorOff(TColor c);
    Shape LedShape() const { return m_shape; }
    void setLedShape(Shape s);
    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_active = false;
    TColor m_on = clLime;
    TColor m_off = clBlack;
    Shape m_shape = ltCircle;
    int m_tag = 0;
};
