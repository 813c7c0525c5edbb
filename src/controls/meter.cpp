/*
 * Draws a dial meter into a canvas and copies the finished picture to the widget. A setter that
 * accepts a new value goes through changed(), which renders at once and then schedules the screen
 * update. Paint() takes its measurements from MeterGeometry and draws from back to front.
 * paintEvent() normally just copies the image.
 */
#include "controls/meter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <QPainter>

// The divisions are whole-number ones and their order matters. For 190 x 145: S = 167, D = 92, c =
// 37, pivot (95, 130) and R = 167 - 130 - 150 = -113.
MeterGeometry MeterGeometry::forSize(int width, int height) {
    MeterGeometry g;
    g.S = (width + height) / 2;
    g.D = (5 * g.S) / 9;
    g.c = (g.S - g.D) / 2;
    g.cy = g.S - g.c;
    g.cx = width / 2;
    g.R = g.S - g.cy - (9 * g.S) / 10;
    return g;
}

// With that size, 45 degrees at factor 1 gives (15, 50), 90 gives (95, 17) and 135 gives (175,
// 50).
QPoint MeterGeometry::at(double degrees, double f) const {
    const double rad = degrees / 180.0 * std::numbers::pi;
    // nearbyint rounds ties to even in the default rounding mode.
    const double dx = std::nearbyint(std::cos(rad) * R * f);
    const double dy = std::nearbyint(std::sin(rad) * R * f);
    auto clampPixel = [](double v) {
        // Limits the value before the conversion, since a double outside the range of int has no
        // defined result.
        return int(std::clamp(v, -1e7, 1e7));
    };
    return {cx + clampPixel(dx), cy + clampPixel(dy)};
}

TAnal::TAnal(QWidget* owner) : QWidget(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(190, 145);
}

void TAnal::changed() {
    Paint();
    update();
}

void TAnal::setBKColor(TColor c) {
    if (c != m_bkColor) {
        m_bkColor = c;
        changed();
    }
}

void TAnal::setBBColor(TColor c) {
    if (c != m_bbColor) {
        m_bbColor = c;
        changed();
    }
}

void TAnal::setNeedleColor(TColor c) {
    if (c != m_needleColor) {
        m_needleColor = c;
        changed();
    }
}

void TAnal::setValue(int v) {
    if (v != m_value) {
        m_value = v;
        changed();
    }
}

void TAnal::setMax(int v) {
    // A refused value leaves the old one in place without notice. Keeping Max above 1 also keeps
    // the needle's division valid.
    if (v != m_max && v > 1) {
        m_max = v;
        changed();
    }
}

void TAnal::setMinor(int v) {
    if (v != m_minor && v >= 0 && v <= 10) {
        m_minor = v;
        changed();
    }
}

void TAnal::setScale(const QString& s) {
    if (s != m_scale && s.size() > 2) {
        m_scale = s;
        changed();
    }
}

void TAnal::setCaption(const QString& s) {
    if (s != m_caption) {
        m_caption = s;
        changed();
    }
}

void TAnal::Paint() {
    const int W = width();
    const int H = height();
    // The canvas follows the widget's size before anything is drawn.
    if (m_canvas.size() != size())
        m_canvas.resize(size());
    if (W <= 0 || H <= 0)
        return;
    ++m_paints;

    QString labels = m_scale;
    Canvas& cv = m_canvas;
    cv.setFont(font());
    cv.setFontColor(clWindowText);
    cv.setPenMode(PenMode::Copy);
    cv.setPenWidth(1);
    cv.setTextAnchor(TextAnchor::CentreTop);

    // Separators count the intervals: "0;1;2;3;4;5" has 5, so main marks stand 18 degrees apart
    // with six labels.
    int n = int(m_scale.count(QLatin1Char(';')));
    if (n == 0)
        n = 1;
    const MeterGeometry g = MeterGeometry::forSize(W, H);

    cv.setPenColor(m_bkColor);
    cv.setBrushColor(m_bkColor);
    cv.rectangle(0, 0, W, g.D);
    cv.textOut(g.cx, g.D - 20, m_caption);

    cv.setPenColor(clBlack);
    auto line = [&](QPoint a, QPoint b) {
        cv.moveTo(a.x(), a.y());
        cv.lineTo(b.x(), b.y());
    };
    const double stepDeg = 90.0 / n;
    for (int i = 0; i <= n; ++i) {
        // Computed afresh from i, so the steps added for minor marks do not carry over.
        double theta = 45.0 + i * 90.0 / n;
        line(g.at(theta, 0.86), g.at(theta, 1.0));
        QString label;
        const qsizetype sep = labels.indexOf(QLatin1Char(';'));
        if (sep >= 0) {
            label = labels.left(sep);
            labels = labels.mid(sep + 1);
        } else {
            label = labels;
        }
        const QPoint p = g.at(theta, 1.1);
        cv.textOut(p.x(), p.y(), label);
        // No minor marks follow the last main mark. With one minor mark and 18 degrees between
        // main ones, it falls 9 degrees on.
        if (theta < 135.0 && m_minor > 0) {
            for (int k = 0; k < m_minor; ++k) {
                theta += stepDeg / (m_minor + 1);
                line(g.at(theta, 0.92), g.at(theta, 0.86));
            }
        }
    }

    cv.setPenColor(m_needleColor);
    // 0 points to 45 degrees and Max to 135. The value is not limited, so a larger one swings past
    // the scale.
    const double needle = double(m_value) * 90.0 / m_max + 45.0;
    line(QPoint(g.cx, g.cy), g.at(needle, 1.0));

    cv.setBrushColor(m_bbColor);
    cv.setPenColor(m_bbColor);
    // Painted after the needle, because the pivot lies below the dial face and the panel has to
    // cover that part.
    cv.fillRect(0, g.D, W, H);
    cv.textOut(g.cx, g.D + 20, QString::number(m_value));
}

void TAnal::paintEvent(QPaintEvent*) {
    // Catches a paint that finds the image not yet matching the widget's size.
    if (m_canvas.size() != size())
        Paint();
    QPainter p(this);
    p.drawImage(0, 0, m_canvas.image());
}

void TAnal::resizeEvent(QResizeEvent*) {
    Paint();
}
