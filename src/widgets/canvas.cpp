#include "widgets/canvas.h"

#include "widgets/devicepixels.h"
#include "widgets/qtcolour.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <QGuiApplication>
#include <QPen>
#include <QTransform>

namespace wavelo::widgets {

namespace {

int clampCoord(int v) {
    return std::clamp(v, -Canvas::kCoordLimit, Canvas::kCoordLimit);
}

// Clamps a box's corners and orders them left-top, right-bottom; false when it covers no pixel.
bool orderedBox(int& x1, int& y1, int& x2, int& y2) {
    x1 = clampCoord(x1);
    y1 = clampCoord(y1);
    x2 = clampCoord(x2);
    y2 = clampCoord(y2);
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    return x2 - x1 >= 1 && y2 - y1 >= 1;
}

// Floor and ceiling of a / b for b > 0, also for negative a.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    return -floorDiv(-a, b);
}

// One line prepared by Canvas::rasterLine: pixel k along the major axis lies `off` steps off the
// start on the minor axis, and `rem` carries the remainder of that division.
struct LineWalk {
    uchar* row0 = nullptr;
    qsizetype bytesPerLine = 0;
    std::int64_t kMin = 0, kMax = -1, m0 = 0, n0 = 0;
    int sm = 1, sn = 1;
    std::int64_t twoMaj = 1, twoMin = 0, off = 0, rem = 0;
    int before = 0, after = 0;
    std::int64_t minorSize = 0;
    std::uint32_t value = 0;
};

// The pixel loop, instantiated per pen mode and direction so that neither is tested per pixel.
template <bool Exclusive, bool XMajor> void walkLine(LineWalk w) {
    for (std::int64_t k = w.kMin; k <= w.kMax; ++k) {
        const std::int64_t m = w.m0 + w.sm * k;
        const std::int64_t n = w.n0 + w.sn * w.off;
        const std::int64_t lo = std::max<std::int64_t>(n - w.before, 0);
        const std::int64_t hi = std::min<std::int64_t>(n + w.after, w.minorSize - 1);
        // The run goes across the major direction: down a column, or along a row.
        const qsizetype stride = XMajor ? w.bytesPerLine : qsizetype(4);
        uchar* p =
            XMajor ? w.row0 + lo * w.bytesPerLine + m * 4 : w.row0 + m * w.bytesPerLine + lo * 4;
        for (std::int64_t i = lo; i <= hi; ++i, p += stride) {
            auto* px = reinterpret_cast<std::uint32_t*>(p);
            *px = Exclusive ? (*px ^ w.value) : w.value;
        }
        w.rem += w.twoMin;
        if (w.rem >= w.twoMaj) {
            w.rem -= w.twoMaj;
            ++w.off;
        }
    }
}

QFont noAntialias(QFont f) {
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

// The pixels a text's glyphs set around its reference point, drawn as the canvas draws it
// (upwards: turned as textOutUpwards turns it) with its baseline starting at `origin`. Metrics
// give boxes and bearings only roughly, and turned glyphs are fitted to the pixels anew.
QRect inkAround(const QFont& font, const QString& text, QPoint origin, bool upwards) {
    const QFontMetrics metrics(font);
    const int h = metrics.height();
    QTransform turn;
    if (upwards)
        turn.rotate(-90.0);
    // Room for the glyphs around the text's box, however far a bearing reaches out.
    const QRect area = turn.mapRect(
        QRect(origin.x() - h, origin.y() - 2 * h, metrics.horizontalAdvance(text) + 2 * h, 4 * h));
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.translate(-area.left(), -area.top());
        painter.setTransform(turn, true);
        painter.drawText(origin, text);
    }
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] != 0xFFFFFFFFu) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    if (right < 0)
        return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom)).translated(area.topLeft());
}

} // namespace

Canvas::Canvas(QSize size, qreal scale)
    : m_font(noAntialias(QGuiApplication::font())), m_metrics(m_font), m_deviceFont(m_font),
      m_deviceMetrics(m_font) {
    resize(size, scale);
}

int Canvas::toDevice(int logical) const {
    return m_scale == 1.0 ? logical : widgets::deviceEdge(logical, m_scale);
}

void Canvas::resize(QSize size) {
    resize(size, m_scale);
}

void Canvas::resize(QSize size, qreal scale) {
    if (m_painter.isActive())
        m_painter.end();
    if (m_copyGuard.isActive())
        m_copyGuard.end();
    m_scale = (scale > 0.0 && scale <= 64.0) ? scale : 1.0;
    m_size = size.expandedTo(QSize(0, 0));
    // RGB32 keeps alpha at 0xFF, so an exclusive-or of the colour bits drawn twice is exact.
    m_image = QImage(toDevice(m_size.width()), toDevice(m_size.height()), QImage::Format_RGB32);
    m_image.setDevicePixelRatio(m_scale);
    m_image.fill(Qt::white);
    m_deviceFont = scaledFont(m_font, m_scale);
    m_levelInk.clear();
    m_upwardInk.clear();
    m_metrics = QFontMetrics(m_font, m_image.isNull() ? nullptr : &m_image);
    m_deviceMetrics = QFontMetrics(m_deviceFont, m_image.isNull() ? nullptr : &m_image);
    begin();
}

void Canvas::begin() {
    m_bits = nullptr;
    m_bytesPerLine = 0;
    m_deviceView = QImage();
    if (m_image.isNull())
        return;
    // Taking the bits first detaches the image, so our writes and the painter's share one buffer.
    m_bits = m_image.bits();
    m_bytesPerLine = m_image.bytesPerLine();
    m_deviceView =
        QImage(m_bits, m_image.width(), m_image.height(), m_bytesPerLine, QImage::Format_RGB32);
    m_painter.begin(&m_deviceView);
    m_copyGuard.begin(&m_image);
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::TextAntialiasing, false);
    m_painter.setFont(m_deviceFont);
    m_painterPenStale = true;
}

std::uint32_t Canvas::pixelValue(colours::StoredColour c) const {
    return toQColor(c).rgb() | 0xFF000000u;
}

void Canvas::setPenColor(colours::StoredColour c) {
    if (c == m_penColour)
        return;
    m_penColour = c;
    m_penValue = pixelValue(c);
    m_painterPenStale = true;
}

void Canvas::setPenWidth(int w) {
    // Width 0 draws one pixel wide, as a width of 1 does; the upper bound keeps runs sane.
    w = std::clamp(w, 1, 1000);
    if (w == m_penWidth)
        return;
    m_penWidth = w;
    m_painterPenStale = true;
}

void Canvas::setPenMode(PenMode m) {
    m_penMode = m;
}

void Canvas::setBrushColor(colours::StoredColour c) {
    m_brushColour = c;
    m_brushValue = pixelValue(c);
}

void Canvas::setFont(const QFont& f) {
    m_font = noAntialias(f);
    m_deviceFont = scaledFont(m_font, m_scale);
    m_levelInk.clear();
    m_upwardInk.clear();
    m_metrics = QFontMetrics(m_font, m_image.isNull() ? nullptr : &m_image);
    m_deviceMetrics = QFontMetrics(m_deviceFont, m_image.isNull() ? nullptr : &m_image);
    if (m_painter.isActive())
        m_painter.setFont(m_deviceFont);
}

void Canvas::setFontColor(colours::StoredColour c) {
    m_fontColour = c;
}

void Canvas::moveTo(int x, int y) {
    m_pos = QPoint(clampCoord(x), clampCoord(y));
}

void Canvas::lineTo(int x, int y) {
    const QPoint to(clampCoord(x), clampCoord(y));
    rasterLine(m_pos.x(), m_pos.y(), to.x(), to.y());
    m_pos = to;
}

void Canvas::polyline(QPoint from, QPoint to) {
    rasterLine(clampCoord(from.x()), clampCoord(from.y()), clampCoord(to.x()), clampCoord(to.y()));
}

// Bresenham's line from (x0, y0) towards (x1, y1) without the end pixel. Pixel k along the major
// axis lies round(k * dMinor / dMajor) off the start on the minor axis, ties away from the start.
// The visible k range is worked out first, so a long line far off the image costs nothing.
//
// The logical end points become the device pixels of their logical pixels that face the way
// the line comes from (the first of a pixel's device columns going right, the last going left),
// so the line covers the device columns and rows of the logical pixels it passes and leaves
// those of its end pixel unset: a closed shape with sides along the axes and diagonals still
// sets each device pixel once.
void Canvas::rasterLine(int lx0, int ly0, int lx1, int ly1) {
    if (!m_bits)
        return;
    const auto facing = [this](int v, bool backwards) {
        return backwards ? toDevice(v + 1) - 1 : toDevice(v);
    };
    const int x0 = facing(lx0, lx1 < lx0);
    const int x1 = facing(lx1, lx1 < lx0);
    const int y0 = facing(ly0, ly1 < ly0);
    const int y1 = facing(ly1, ly1 < ly0);
    const std::int64_t dx = std::int64_t(x1) - x0;
    const std::int64_t dy = std::int64_t(y1) - y0;
    const std::int64_t adx = std::abs(dx);
    const std::int64_t ady = std::abs(dy);
    if (adx == 0 && ady == 0)
        return;

    const bool xMajor = adx >= ady;
    const std::int64_t dMaj = xMajor ? adx : ady;
    const std::int64_t dMin = xMajor ? ady : adx;
    const std::int64_t m0 = xMajor ? x0 : y0;
    const std::int64_t n0 = xMajor ? y0 : x0;
    const int sm = ((xMajor ? dx : dy) > 0) ? 1 : -1;
    const int sn = ((xMajor ? dy : dx) >= 0) ? 1 : -1;
    const std::int64_t majorSize = xMajor ? m_image.width() : m_image.height();
    const std::int64_t minorSize = xMajor ? m_image.height() : m_image.width();

    // A run of m_penWidth logical pixels across the line reaches this far either side of its
    // centre; on the device it covers their device pixels, taken where the line starts.
    const int logicalBefore = (m_penWidth - 1) / 2;
    const int logicalAfter = m_penWidth - 1 - logicalBefore;
    const int logicalMinor = xMajor ? ly0 : lx0;
    const int before = std::max<int>(0, int(n0) - toDevice(logicalMinor - logicalBefore));
    const int after = std::max<int>(0, toDevice(logicalMinor + logicalAfter + 1) - 1 - int(n0));

    std::int64_t kMin = 0;
    std::int64_t kMax = dMaj - 1;
    if (sm > 0) {
        kMin = std::max(kMin, -m0);
        kMax = std::min(kMax, majorSize - 1 - m0);
    } else {
        kMin = std::max(kMin, m0 - (majorSize - 1));
        kMax = std::min(kMax, m0);
    }
    // Limit k further to the minor offsets whose run can touch the image.
    // The run covers minor coordinates n - before .. n + after, whichever way the line goes.
    std::int64_t offLo = sn > 0 ? -after - n0 : n0 - (minorSize - 1 + before);
    std::int64_t offHi = sn > 0 ? minorSize - 1 + before - n0 : n0 + after;
    if (dMin == 0) {
        if (offLo > 0 || offHi < 0)
            return;
    } else {
        // offset(k) = floor((2 k dMin + dMaj) / (2 dMaj)), which never decreases with k.
        kMin = std::max(kMin, ceilDiv(dMaj * (2 * offLo - 1), 2 * dMin));
        kMax = std::min(kMax, ceilDiv(dMaj * (2 * offHi + 1), 2 * dMin) - 1);
    }
    if (kMin > kMax)
        return;

    LineWalk walk;
    walk.row0 = m_bits;
    walk.bytesPerLine = m_bytesPerLine;
    walk.kMin = kMin;
    walk.kMax = kMax;
    walk.m0 = m0;
    walk.n0 = n0;
    walk.sm = sm;
    walk.sn = sn;
    walk.twoMaj = 2 * dMaj;
    walk.twoMin = 2 * dMin;
    const std::int64_t num = 2 * kMin * dMin + dMaj;
    walk.off = floorDiv(num, walk.twoMaj);
    walk.rem = num - walk.off * walk.twoMaj;
    walk.before = before;
    walk.after = after;
    walk.minorSize = minorSize;
    const bool exclusive = m_penMode == PenMode::Xor;
    walk.value = exclusive ? (m_penValue & 0x00FFFFFFu) : m_penValue;
    if (exclusive)
        xMajor ? walkLine<true, true>(walk) : walkLine<true, false>(walk);
    else
        xMajor ? walkLine<false, true>(walk) : walkLine<false, false>(walk);
}

// Fills device columns x1..x2-1 of device rows y1..y2-1; an empty range fills nothing.
void Canvas::spanFill(int x1, int y1, int x2, int y2, std::uint32_t value, bool exclusive) {
    if (!m_bits)
        return;
    const int left = std::max(x1, 0);
    const int right = std::min(x2, m_image.width());
    const int top = std::max(y1, 0);
    const int bottom = std::min(y2, m_image.height());
    if (exclusive)
        value &= 0x00FFFFFFu;
    for (int y = top; y < bottom; ++y) {
        auto* px = reinterpret_cast<std::uint32_t*>(m_bits + y * m_bytesPerLine);
        if (exclusive) {
            for (int x = left; x < right; ++x)
                px[x] ^= value;
        } else {
            std::fill(px + left, px + std::max(left, right), value);
        }
    }
}

void Canvas::fillRect(int x1, int y1, int x2, int y2) {
    spanFill(toDevice(clampCoord(std::min(x1, x2))), toDevice(clampCoord(std::min(y1, y2))),
             toDevice(clampCoord(std::max(x1, x2))), toDevice(clampCoord(std::max(y1, y2))),
             m_brushValue, false);
}

void Canvas::rectangle(int x1, int y1, int x2, int y2) {
    if (!orderedBox(x1, y1, x2, y2))
        return;
    // Interior and the one-pixel outline as disjoint spans: under exclusive-or no pixel is
    // touched twice. The outline is one logical pixel wide, so its device pixels are those of
    // the box's outer logical columns and rows.
    const bool exclusive = m_penMode == PenMode::Xor;
    const int left = toDevice(x1);
    const int innerLeft = toDevice(x1 + 1);
    const int innerRight = toDevice(x2 - 1);
    const int right = toDevice(x2);
    const int top = toDevice(y1);
    const int innerTop = toDevice(y1 + 1);
    const int innerBottom = toDevice(y2 - 1);
    const int bottom = toDevice(y2);
    spanFill(innerLeft, innerTop, innerRight, innerBottom, m_brushValue, exclusive);
    spanFill(left, top, right, innerTop, m_penValue, exclusive);
    if (y2 - y1 > 1)
        spanFill(left, innerBottom, right, bottom, m_penValue, exclusive);
    spanFill(left, innerTop, innerLeft, innerBottom, m_penValue, exclusive);
    if (x2 - x1 > 1)
        spanFill(innerRight, innerTop, right, innerBottom, m_penValue, exclusive);
}

void Canvas::preparePainterShape() {
    m_painter.setCompositionMode(m_penMode == PenMode::Xor ? QPainter::RasterOp_SourceXorDestination
                                                           : QPainter::CompositionMode_SourceOver);
    if (m_painterPenStale) {
        // A pen as wide as its logical pixels on the device; one device pixel draws cosmetic.
        const int width = toDevice(m_penWidth) - toDevice(0);
        QPen pen(QColor::fromRgb(m_penValue), width <= 1 ? 0 : width);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        m_painter.setPen(pen);
        m_painterPenStale = false;
    }
    m_painter.setBrush(QColor::fromRgb(m_brushValue));
}

void Canvas::ellipse(int x1, int y1, int x2, int y2) {
    if (!m_painter.isActive())
        return;
    if (!orderedBox(x1, y1, x2, y2))
        return;
    preparePainterShape();
    // An aliased QPainter ellipse covers one pixel more than its rect's size in each direction.
    const QRect box = widgets::deviceRect(QRect(x1, y1, x2 - x1, y2 - y1), m_scale);
    m_painter.drawEllipse(box.adjusted(0, 0, -1, -1));
}

void Canvas::prepareText() {
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter.setPen(toQColor(m_fontColour));
    m_painterPenStale = true;
}

// Draws the text's box and glyphs with the reference point at the painter's origin, in device
// pixels.
void Canvas::drawAnchoredText(const QString& text) {
    const int w = m_deviceMetrics.horizontalAdvance(text);
    const int h = m_deviceMetrics.height();
    const int ascent = m_deviceMetrics.ascent();
    int left = 0;
    int top = 0;
    switch (m_anchor) {
    case TextAnchor::LeftTop:
        break;
    case TextAnchor::CentreTop:
        left = -(w / 2);
        break;
    case TextAnchor::RightBaseline:
        left = -w;
        top = -ascent;
        break;
    case TextAnchor::CentreBottom:
        left = -(w / 2);
        top = -h;
        break;
    case TextAnchor::RightBottom:
        left = -w;
        top = -h;
        break;
    }
    m_painter.fillRect(QRect(left, top, w, h), QColor::fromRgb(m_brushValue));
    m_painter.drawText(QPoint(left, top + ascent), text);
}

void Canvas::textOut(int x, int y, const QString& text) {
    if (!m_painter.isActive() || text.isEmpty())
        return;
    prepareText();
    m_painter.translate(toDevice(clampCoord(x)), toDevice(clampCoord(y)));
    drawAnchoredText(text);
    m_painter.resetTransform();
}

void Canvas::textOutUpwards(int x, int y, const QString& text) {
    if (!m_painter.isActive() || text.isEmpty())
        return;
    prepareText();
    m_painter.translate(toDevice(clampCoord(x)), toDevice(clampCoord(y)));
    m_painter.rotate(-90.0);
    drawAnchoredText(text);
    m_painter.resetTransform();
}

int Canvas::textWidth(const QString& text) const {
    return m_metrics.horizontalAdvance(text);
}

int Canvas::upwardsClearOf(int x, const QString& text, int labelRight, const QStringList& labels,
                           int gap) const {
    if (labels.isEmpty() || text.isEmpty())
        return x;
    // The labels as RightBaseline sets them, the text as CentreBottom sets it turned upwards.
    int labelsInk = toDevice(labelRight);
    for (const QString& label : labels) {
        // A zoom brings new labels; the cache is kept to a screenful of them.
        if (m_levelInk.size() > 256)
            m_levelInk.clear();
        auto found = m_levelInk.constFind(label);
        if (found == m_levelInk.constEnd())
            found = m_levelInk.insert(
                label, inkAround(m_deviceFont, label,
                                 QPoint(-m_deviceMetrics.horizontalAdvance(label), 0), false));
        const QRect ink = *found;
        if (!ink.isEmpty())
            labelsInk = std::min(labelsInk, toDevice(labelRight) + ink.left());
    }
    auto found = m_upwardInk.constFind(text);
    if (found == m_upwardInk.constEnd())
        found = m_upwardInk.insert(
            text, inkAround(m_deviceFont, text,
                            QPoint(-(m_deviceMetrics.horizontalAdvance(text) / 2),
                                   m_deviceMetrics.ascent() - m_deviceMetrics.height()),
                            true));
    const QRect ink = *found;
    if (ink.isEmpty())
        return x;
    const int wanted = int(std::lround(gap * m_scale));
    // A few pixels at most; the bound keeps a font with odd measures from walking far off.
    for (int shifted = x; shifted > x - m_metrics.height(); --shifted)
        if (labelsInk - (toDevice(shifted) + ink.right() + 1) >= wanted)
            return shifted;
    return x;
}

int Canvas::textHeight(const QString& text) const {
    Q_UNUSED(text);
    return m_metrics.height();
}

} // namespace wavelo::widgets
