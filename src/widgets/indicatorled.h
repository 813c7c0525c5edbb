#pragma once

#include "colours/storedcolour.h"

#include <QWidget>

namespace wavelo::widgets {

// An indicator lamp: a small lit or dark shape. Tag carries the bit mask the window tests it by.
class IndicatorLed : public QWidget {
    Q_OBJECT
public:
    enum Shape { WideRectangle, TallRectangle, Circle };

    explicit IndicatorLed(QWidget* owner = nullptr);

    bool isActive() const { return m_active; }
    void setActive(bool on);
    colours::StoredColour onColour() const { return m_on; }
    void setOnColour(colours::StoredColour c);
    colours::StoredColour offColour() const { return m_off; }
    void setOffColour(colours::StoredColour c);
    Shape shape() const { return m_shape; }
    void setShape(Shape s);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_active = false;
    colours::StoredColour m_on = colours::clLime;
    colours::StoredColour m_off = colours::clBlack;
    Shape m_shape = Circle;
    int m_tag = 0;
};

} // namespace wavelo::widgets
