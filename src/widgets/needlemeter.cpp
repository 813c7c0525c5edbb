#include "widgets/needlemeter.h"

#include "widgets/devicepixels.h"
#include "widgets/qtcolour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <QEvent>
#include <QFontMetrics>
#include <QMargins>
#include <QPainter>
#include <QPaintEvent>
#include <utility>

namespace wavelo::widgets {

namespace {

// The value the canvas stores for a colour, so that pixels set here match the ones it sets.
QRgb pixelOf(colours::StoredColour c) {
    return toQColor(c).rgb() | 0xFF000000u;
}

// How far the glyphs of a number can reach beyond its text box: the most any of the characters
// of a number reaches beyond its own cell, and a pixel more for the rounding of aliased glyphs.
QMargins numberOverhang(const QFontMetrics& metrics) {
    QMargins m;
    for (const QChar ch : QStringLiteral("-0123456789")) {
        const QRect ink = metrics.boundingRect(ch);
        m.setLeft(std::max(m.left(), -ink.left()));
        m.setRight(std::max(m.right(), ink.left() + ink.width() - metrics.horizontalAdvance(ch)));
        m.setTop(std::max(m.top(), -metrics.ascent() - ink.top()));
        m.setBottom(std::max(m.bottom(), ink.top() + ink.height() - metrics.descent()));
    }
    return m + QMargins(1, 1, 1, 1);
}

// A needle's line as the canvas rasterises it, in the picture's pixels.
struct NeedleLine {
    std::int64_t x0, y0, dMaj, dMin;
    bool xMajor;
    int sm, sn;
    int before, penWidth; // the run across the major axis: before .. penWidth - before - 1
    int columns, rows;    // the pixels that may be set
    uchar* bits;
    qsizetype stride;
    QRgb colour;
};

// Sets the line's pixels, notes each, and returns their bounding rectangle. Pixel k along the
// major axis lies round(k * dMinor / dMajor) off the pivot, ties away from it; the end pixel stays
// unset. The one-pixel pen has its own instance, as fast as before wider pens were drawn.
template <bool OnePixel> QRect setNeedlePixels(const NeedleLine l, std::vector<QPoint>& pixels) {
    const int from = OnePixel ? 0 : -l.before;
    const int to = OnePixel ? 1 : l.penWidth - l.before;
    int left = l.columns, right = -1, top = l.rows, bottom = -1;
    std::int64_t off = 0;
    std::int64_t rem = l.dMaj; // 2 k dMin + dMaj, less the multiples of 2 dMaj counted in off
    for (std::int64_t k = 0; k < l.dMaj; ++k) {
        const std::int64_t m = l.sm * k;
        for (int across = from; across < to; ++across) {
            const std::int64_t n = l.sn * off + across;
            const std::int64_t x = l.x0 + (l.xMajor ? m : n);
            const std::int64_t y = l.y0 + (l.xMajor ? n : m);
            if (x >= 0 && x < l.columns && y >= 0 && y < l.rows) {
                reinterpret_cast<QRgb*>(l.bits + y * l.stride)[x] = l.colour;
                pixels.emplace_back(int(x), int(y));
                left = std::min(left, int(x));
                right = std::max(right, int(x));
                top = std::min(top, int(y));
                bottom = std::max(bottom, int(y));
            }
        }
        rem += 2 * l.dMin;
        if (rem >= 2 * l.dMaj) {
            rem -= 2 * l.dMaj;
            ++off;
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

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

QPoint MeterGeometry::at(double degrees, double f) const {
    const double rad = degrees / 180.0 * std::numbers::pi;
    // nearbyint rounds ties to even in the default rounding mode.
    const double dx = std::nearbyint(std::cos(rad) * R * f);
    const double dy = std::nearbyint(std::sin(rad) * R * f);
    auto clampPixel = [](double v) {
        return int(std::clamp(v, -1e7, 1e7));
    };
    return {cx + clampPixel(dx), cy + clampPixel(dy)};
}

int NeedleMeter::DevicePixels::at(int logical) const {
    return ratio == 1 ? logical : deviceEdge(logical, ratio);
}

int NeedleMeter::DevicePixels::penWidth() const {
    return ratio == 1 ? 1 : std::max(1, qRound(ratio));
}

QFont NeedleMeter::DevicePixels::font(const QFont& logical) const {
    return scaledFont(logical, ratio);
}

// At a scale other than 100 % the screen rounds a repaint area's edges its own way: a pixel
// more on every side keeps the changed device pixels inside it.
QRect NeedleMeter::DevicePixels::cover(const QRect& device) const {
    if (ratio == 1 || device.isEmpty())
        return device;
    const int left = int(std::floor(device.left() / ratio)) - 1;
    const int top = int(std::floor(device.top() / ratio)) - 1;
    const int right = int(std::ceil((device.right() + 1) / ratio)) + 1;
    const int bottom = int(std::ceil((device.bottom() + 1) / ratio)) + 1;
    return QRect(left, top, right - left, bottom - top);
}

NeedleMeter::NeedleMeter(QWidget* owner) : QWidget(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(190, 145);
}

void NeedleMeter::changed() {
    // Between two screen refreshes many values come in: one growing box costs the repaint
    // bookkeeping far less than a region made of every needle's boxes.
    const QRect area = m_px.cover(paintPicture().boundingRect());
    if (area.isEmpty() || m_unshown.contains(area))
        return;
    m_unshown |= area;
    update(m_unshown);
}

void NeedleMeter::setFaceColour(colours::StoredColour c) {
    if (c != m_faceColour) {
        m_faceColour = c;
        changed();
    }
}

void NeedleMeter::setPanelColour(colours::StoredColour c) {
    if (c != m_panelColour) {
        m_panelColour = c;
        changed();
    }
}

void NeedleMeter::setNeedleColour(colours::StoredColour c) {
    if (c != m_needleColour) {
        m_needleColour = c;
        changed();
    }
}

void NeedleMeter::setValue(int v) {
    if (v != m_value) {
        m_value = v;
        changed();
    }
}

void NeedleMeter::setMaximum(int v) {
    if (v != m_max && v > 1) {
        m_max = v;
        changed();
    }
}

void NeedleMeter::setMinor(int v) {
    if (v != m_minor && v >= 0 && v <= 10) {
        m_minor = v;
        changed();
    }
}

void NeedleMeter::setScale(const QString& s) {
    if (s != m_scale && s.size() > 2) {
        m_scale = s;
        changed();
    }
}

void NeedleMeter::setCaption(const QString& s) {
    if (s != m_caption) {
        m_caption = s;
        changed();
    }
}

void NeedleMeter::paint() {
    paintPicture();
}

NeedleMeter::DialLook NeedleMeter::dialLook() const {
    return {
        size(), pixelOf(m_faceColour), pixelOf(colours::clWindowText), m_scale, m_minor, m_caption,
        font(), m_screenRatio};
}

void NeedleMeter::prepare(Canvas& cv, const DevicePixels& px) const {
    cv.setFont(px.font(font()));
    cv.setFontColor(colours::clWindowText);
    cv.setPenMode(PenMode::Copy);
    cv.setPenWidth(1);
    cv.setTextAnchor(TextAnchor::CentreTop);
}

// Dial face, caption, major ticks with their labels and minor ticks.
void NeedleMeter::drawDial(Canvas& cv, const MeterGeometry& g, const DevicePixels& px) const {
    const int W = cv.width();
    int n = int(m_scale.count(QLatin1Char(';')));
    if (n == 0)
        n = 1;

    cv.setPenColor(m_faceColour);
    cv.setBrushColor(m_faceColour);
    cv.setPenWidth(1);
    cv.rectangle(0, 0, W, px.at(g.D));
    cv.textOut(px.at(g.cx), px.at(g.D - 20), m_caption);

    cv.setPenColor(colours::clBlack);
    cv.setPenWidth(px.penWidth());
    auto line = [&](QPoint a, QPoint b) {
        const QPoint from = px.at(a);
        const QPoint to = px.at(b);
        cv.moveTo(from.x(), from.y());
        cv.lineTo(to.x(), to.y());
    };
    QString labels = m_scale;
    const double stepDeg = 90.0 / n;
    for (int i = 0; i <= n; ++i) {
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
        const QPoint p = px.at(g.at(theta, 1.1));
        cv.textOut(p.x(), p.y(), label);
        if (theta < 135.0 && m_minor > 0) {
            for (int k = 0; k < m_minor; ++k) {
                theta += stepDeg / (m_minor + 1);
                line(g.at(theta, 0.92), g.at(theta, 0.86));
            }
        }
    }
}

void NeedleMeter::drawNeedle(Canvas& cv, const MeterGeometry& g, const DevicePixels& px) const {
    cv.setPenColor(m_needleColour);
    cv.setPenWidth(px.penWidth());
    const QPoint end = px.at(g.at(double(m_value) * 90.0 / m_max + 45.0, 1.0));
    cv.moveTo(px.at(g.cx), px.at(g.cy));
    cv.lineTo(end.x(), end.y());
}

// The lower panel with the number; it covers rows D and below, and so the needle's lower part.
void NeedleMeter::drawPanel(Canvas& cv, const MeterGeometry& g, const DevicePixels& px) const {
    cv.setBrushColor(m_panelColour);
    cv.setPenColor(m_panelColour);
    cv.fillRect(0, px.at(g.D), cv.width(), cv.height());
    cv.textOut(px.at(g.cx), px.at(g.D + 20), QString::number(m_value));
}

void NeedleMeter::renderWhole(Canvas& cv) const {
    const DevicePixels px{devicePixelRatioF()};
    if (cv.size() != px.size(size()))
        cv.resize(px.size(size()));
    if (width() <= 0 || height() <= 0)
        return;
    prepare(cv, px);
    const MeterGeometry g = MeterGeometry::forSize(width(), height());
    drawDial(cv, g, px);
    drawNeedle(cv, g, px);
    drawPanel(cv, g, px);
}

// Updates only the parts whose inputs changed and returns the area of the picture that changed, in
// device pixels. Nothing drawn after the needle reaches above row D (the number stands at D + 20)
// and the panel hides all of the needle below it, so above row D the picture is the dial with the
// needle's pixels set on it, and below it the plain panel with the number.
QRegion NeedleMeter::paintPicture() {
    const int W = width();
    const int H = height();
    if (W <= 0 || H <= 0) {
        m_picture = QImage();
        m_dial.reset();
        return {};
    }
    ++m_paints;
    if (!m_dial)
        m_screenRatio = devicePixelRatioF();
    const MeterGeometry g = MeterGeometry::forSize(W, H);
    const QRgb needleColour = pixelOf(m_needleColour);
    PanelLook panel{pixelOf(m_panelColour), QString::number(m_value)};

    DialLook look = dialLook();
    if (!m_dial || *m_dial != look) {
        m_px = DevicePixels{look.ratio};
        const QSize pixels = m_px.size(size());
        if (m_backdrop.size() != pixels)
            m_backdrop.resize(pixels);
        prepare(m_backdrop, m_px);
        drawDial(m_backdrop, g, m_px);
        drawPanel(m_backdrop, g, m_px);
        m_picture = m_backdrop.snapshot();
        m_dial = std::move(look);
        m_numberInk = numberOverhang(QFontMetrics(m_backdrop.font(), &m_backdrop.image()));
        m_numbers.clear();
        m_numberArea = numberArea(g, panel.number);
        m_panel = std::move(panel);
        m_needle.pixels.clear();
        placeNeedle(g, needleColour, m_px.at(g.at(double(m_value) * 90.0 / m_max + 45.0, 1.0)));
        return QRegion(m_picture.rect());
    }
    const QPoint needleEnd = m_px.at(g.at(double(m_value) * 90.0 / m_max + 45.0, 1.0));

    QRegion changed;
    if (g.D < H && panel != m_panel)
        changed += updatePanel(g, std::move(panel));
    if (needleColour != m_needle.colour || needleEnd != m_needle.end) {
        changed += eraseNeedle();
        changed += placeNeedle(g, needleColour, needleEnd);
    }
    return changed;
}

// The part of the panel that the number can touch: its text box with the ink's overhang.
QRect NeedleMeter::numberArea(const MeterGeometry& g, const QString& number) const {
    const int w = m_backdrop.textWidth(number);
    const QRect box(m_px.at(g.cx) - w / 2, m_px.at(g.D + 20), w, m_backdrop.textHeight(number));
    return box.marginsAdded(m_numberInk) & panelArea(g);
}

// The panel's device pixels: rows D and below.
QRect NeedleMeter::panelArea(const MeterGeometry& g) const {
    const int top = m_px.at(g.D);
    return QRect(0, top, m_backdrop.width(), m_backdrop.height() - top);
}

// Outside the number's area the panel is plain, so a new number only clears the old one's area
// and puts its own pixels there; a new panel colour redraws the whole panel.
QRegion NeedleMeter::updatePanel(const MeterGeometry& g, PanelLook panel) {
    if (panel.panel != m_panel.panel) {
        drawPanel(m_backdrop, g, m_px);
        const QRect whole = panelArea(g);
        copyFromBackdrop(whole);
        m_numbers.clear();
        m_numberArea = numberArea(g, panel.number);
        m_panel = std::move(panel);
        return whole;
    }
    const NumberPatch& number = numberPatch(g, panel.number);
    fillPicture(m_numberArea, m_panel.panel);
    copyToPicture(number.pixels, number.area.topLeft());
    const QRect changed = m_numberArea | number.area;
    m_numberArea = number.area;
    m_panel = std::move(panel);
    return changed;
}

// Laying out and drawing a text costs more than all the rest of a value change, and a channel
// shows the same few hundred numbers again and again: so each number is drawn once on the
// backdrop's panel and its area kept, until the panel changes or too many are kept.
const NeedleMeter::NumberPatch& NeedleMeter::numberPatch(const MeterGeometry& g,
                                                         const QString& number) {
    const auto kept = m_numbers.constFind(number);
    if (kept != m_numbers.cend())
        return *kept;
    if (m_numbers.size() >= kMaxNumberPatches)
        m_numbers.clear();
    // The area holds all the number's pixels; what earlier numbers left around it is never read.
    const QRect area = numberArea(g, number);
    m_backdrop.setBrushColor(m_panelColour);
    m_backdrop.fillRect(area.x(), area.y(), area.x() + area.width(), area.y() + area.height());
    m_backdrop.textOut(m_px.at(g.cx), m_px.at(g.D + 20), number);
    return *m_numbers.insert(number, NumberPatch{area, m_backdrop.image().copy(area)});
}

void NeedleMeter::fillPicture(const QRect& area, QRgb value) {
    const QRect r = area & m_picture.rect();
    uchar* bits = m_picture.bits();
    const qsizetype stride = m_picture.bytesPerLine();
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(bits + y * stride) + r.left(), r.width(), value);
}

void NeedleMeter::copyToPicture(const QImage& pixels, QPoint at) {
    const QRect r = QRect(at, pixels.size()) & m_picture.rect();
    uchar* bits = m_picture.bits();
    const qsizetype stride = m_picture.bytesPerLine();
    const size_t bytes = size_t(r.width()) * 4;
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memcpy(bits + y * stride + r.left() * 4,
                    pixels.constScanLine(y - at.y()) + (r.left() - at.x()) * 4, bytes);
}

void NeedleMeter::copyFromBackdrop(const QRect& area) {
    const QRect r = area & m_picture.rect();
    if (r.isEmpty())
        return;
    const QImage& from = m_backdrop.image();
    uchar* bits = m_picture.bits();
    const qsizetype stride = m_picture.bytesPerLine();
    const size_t bytes = size_t(r.width()) * 4;
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memcpy(bits + y * stride + r.left() * 4, from.constScanLine(y) + r.left() * 4, bytes);
}

// Puts the dial back under the needle's pixels; returns where they were.
QRect NeedleMeter::eraseNeedle() {
    const QImage& from = m_backdrop.image();
    uchar* bits = m_picture.bits();
    const qsizetype stride = m_picture.bytesPerLine();
    for (const QPoint p : m_needle.pixels) {
        const auto* src = reinterpret_cast<const QRgb*>(from.constScanLine(p.y()));
        reinterpret_cast<QRgb*>(bits + p.y() * stride)[p.x()] = src[p.x()];
    }
    m_needle.pixels.clear();
    return std::exchange(m_needle.bounds, QRect());
}

// Sets the needle's pixels above the panel by the canvas's line rule, so that they match a line
// drawn on it; a wider pen sets a run across the major axis. Returns the pixels' bounding
// rectangle.
QRect NeedleMeter::placeNeedle(const MeterGeometry& g, QRgb colour, QPoint end) {
    m_needle.colour = colour;
    m_needle.end = end;
    auto clampCoord = [](int v) {
        return std::clamp(v, -Canvas::kCoordLimit, Canvas::kCoordLimit);
    };
    const std::int64_t x0 = clampCoord(m_px.at(g.cx));
    const std::int64_t y0 = clampCoord(m_px.at(g.cy));
    const std::int64_t dx = clampCoord(end.x()) - x0;
    const std::int64_t dy = clampCoord(end.y()) - y0;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const std::int64_t dMaj = xMajor ? std::abs(dx) : std::abs(dy);
    const std::int64_t dMin = xMajor ? std::abs(dy) : std::abs(dx);
    const int sm = ((xMajor ? dx : dy) > 0) ? 1 : -1;
    const int sn = ((xMajor ? dy : dx) >= 0) ? 1 : -1;

    const int penWidth = m_px.penWidth();
    const NeedleLine line{x0,
                          y0,
                          dMaj,
                          dMin,
                          xMajor,
                          sm,
                          sn,
                          (penWidth - 1) / 2,
                          penWidth,
                          m_picture.width(),
                          std::min(m_px.at(g.D), m_picture.height()),
                          m_picture.bits(),
                          m_picture.bytesPerLine(),
                          colour};
    m_needle.bounds = penWidth == 1 ? setNeedlePixels<true>(line, m_needle.pixels)
                                    : setNeedlePixels<false>(line, m_needle.pixels);
    return m_needle.bounds;
}

void NeedleMeter::paintEvent(QPaintEvent* event) {
    // The screen's scale may have changed since the picture was made (another screen): it is
    // made anew at the scale it is shown at.
    const qreal ratio = devicePixelRatioF();
    m_screenRatio = ratio;
    if (ratio != m_px.ratio || m_picture.size() != DevicePixels{ratio}.size(size()))
        paint();
    m_unshown = QRect();
    QPainter p(this);
    if (ratio == 1) {
        const QRect r = event->rect() & m_picture.rect();
        p.drawImage(r.topLeft(), m_picture, r);
        return;
    }
    // A device pixel more on every side than the area covers: the painter's clip keeps to it.
    const QRect r = deviceRect(event->rect(), ratio).adjusted(-1, -1, 1, 1) & m_picture.rect();
    p.drawImage(QRectF(r.x() / ratio, r.y() / ratio, r.width() / ratio, r.height() / ratio),
                m_picture, QRectF(r));
}

void NeedleMeter::resizeEvent(QResizeEvent*) {
    paint();
}

// A new font or palette changes the backdrop; the picture follows it at once, as a setter does.
void NeedleMeter::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
        changed();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

} // namespace wavelo::widgets
