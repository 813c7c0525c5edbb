#pragma once

#include "controls/canvas.h"
#include "controls/tcolor.h"

#include <QPoint>
#include <QWidget>

// The dial geometry of a meter of W x H pixels. The radius is negative, so that angles from
// 45 to 135 degrees run clockwise over the top of the pivot.
struct MeterGeometry {
    int S = 0; // (W + H) div 2
    int D = 0; // height of the dial face
    int c = 0;
    int cx = 0; // pivot column
    int cy = 0; // pivot row
    int R = 0;  // radius, negative

    static MeterGeometry forSize(int width, int height);
    // The point at angle degrees and factor f of the radius, rounded to the nearest pixel
    // (ties to even).
    QPoint at(double degrees, double f) const;
};

// A moving-coil meter: dial face with a quarter-circle scale, labels from a ";"-separated text,
// caption, needle for Value against Max, and a lower panel with the value as a number. Every
// accepted property change renders the whole picture into an off-screen image before it returns;
// the screen only ever gets the finished image, so the meter never flickers.
class TAnal : public QWidget {
    Q_OBJECT
public:
    explicit TAnal(QWidget* owner = nullptr);

    TColor BKColor() const { return m_bkColor; }
    void setBKColor(TColor c);
    TColor BBColor() const { return m_bbColor; }
    void setBBColor(TColor c);
    TColor NeedleColor() const { return m_needleColor; }
    void setNeedleColor(TColor c);
    int Value() const { return m_value; }
    void setValue(int v);
    int Max() const { return m_max; }
    void setMax(int v); // accepted only above 1
    int Minor() const { return m_minor; }
    void setMinor(int v); // accepted only in 0..10
    QString Scale() const { return m_scale; }
    void setScale(const QString& s); // accepted only with more than 2 characters
    QString Caption() const { return m_caption; }
    void setCaption(const QString& s);

    // The last rendered picture.
    const QImage& image() const { return m_canvas.image(); }
    // How many times the picture was rendered; lets callers see that a setter repainted.
    int paintCount() const { return m_paints; }

    // Renders the whole picture into the image now.
    void Paint();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void changed();

    TColor m_bkColor = clWindow;
    TColor m_bbColor = clInactiveCaption;
    TColor m_needleColor = clBlack;
    int m_value = 0;
    int m_max = 255;
    int m_minor = 1;
    QString m_scale = QStringLiteral("0;1;2;3;4;5");
    QString m_caption = QStringLiteral("Volt");
    Canvas m_canvas;
    int m_paints = 0;
};
