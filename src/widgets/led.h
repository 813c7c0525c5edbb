#pragma once

#include "colours/tcolor.h"

#include <QWidget>

namespace wavelo::widgets {

// An indicator lamp: a small lit or dark shape. Tag carries the bit mask the window tests it by.
class TAMAdvLed : public QWidget {
    Q_OBJECT
public:
    enum Shape { ltRectangleHrz, ltRectangleVrt, ltCircle };

    explicit TAMAdvLed(QWidget* owner = nullptr);

    bool Active() const { return m_active; }
    void setActive(bool on);
    colours::TColor ColorOn() const { return m_on; }
    void setColorOn(colours::TColor c);
    colours::TColor ColorOff() const { return m_off; }
    void setColorOff(colours::TColor c);
    Shape LedShape() const { return m_shape; }
    void setLedShape(Shape s);
    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_active = false;
    colours::TColor m_on = colours::clLime;
    colours::TColor m_off = colours::clBlack;
    Shape m_shape = ltCircle;
    int m_tag = 0;
};

} // namespace wavelo::widgets
