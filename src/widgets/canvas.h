#pragma once

#include "colours/storedcolour.h"

#include <cstdint>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>
#include <QStringList>

namespace wavelo::widgets {

// How lines, polylines and shapes combine with what is already on the image. Exclusive-or lets
// a marker be erased by drawing it a second time.
enum class PenMode { Copy, Xor };

// Which point of a text's box the reference point of a text operation names.
enum class TextAnchor { LeftTop, CentreTop, RightBaseline, CentreBottom, RightBottom };

// A drawing surface over an off-screen image with the semantics the charts and meters rely on:
// a line-to leaves its end pixel unset (so the segments of a closed shape set every pixel once),
// antialiasing is off, texts stand on an opaque box in the brush colour.
//
// Every operation takes logical pixels; the image holds device pixels at the canvas's scale (the
// screen's device pixel ratio), and logical pixel x covers the device pixels [deviceEdge(x),
// deviceEdge(x + 1)). So a box or a one-pixel grid line is exactly as wide as its logical
// pixels, while lines, ellipses and texts are drawn at device resolution: a line's end points go
// through the rule and the line is rasterised between them, a text is set in the font at its
// size times the scale. At scale 1 device and logical pixels are the same.
//
// Lines are rasterised here rather than by QPainter: QPainter sets the end pixel and strokes wide
// pens as polygons, which is both slower and not pixel-exact under exclusive-or. A pen of width w
// sets, for every pixel of the one-pixel line, a run of w pixels across the line's major
// direction (on the device, the device pixels of those w logical pixels). Shapes and texts go
// through one QPainter that stays active on the image.
class Canvas {
public:
    // Coordinates are clamped to this magnitude so that line arithmetic cannot overflow.
    static constexpr int kCoordLimit = 1 << 24;

    explicit Canvas(QSize size = QSize(), qreal scale = 1.0);
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // A new image of that logical size at the current scale, filled with white; pen, brush, font
    // and position stay as they are.
    void resize(QSize size);
    // The same at a new scale; a scale that is not a positive number up to 64 counts as 1.
    void resize(QSize size, qreal scale);
    QSize size() const { return m_size; }
    int width() const { return m_size.width(); }
    int height() const { return m_size.height(); }
    qreal scale() const { return m_scale; }

    // The image being drawn on, in device pixels and carrying the scale as its device pixel
    // ratio. Later drawing changes it in place, so keep snapshot() instead.
    const QImage& image() const { return m_image; }
    QImage snapshot() const { return m_image.copy(); }
    // The device pixel at (x, y).
    QRgb pixel(int x, int y) const { return m_image.pixel(x, y); }

    void setPenColor(colours::StoredColour c);
    colours::StoredColour penColor() const { return m_penColour; }
    void setPenWidth(int w);
    int penWidth() const { return m_penWidth; }
    void setPenMode(PenMode m);
    PenMode penMode() const { return m_penMode; }
    void setBrushColor(colours::StoredColour c);
    colours::StoredColour brushColor() const { return m_brushColour; }
    void setFont(const QFont& f);
    const QFont& font() const { return m_font; }
    void setFontColor(colours::StoredColour c);
    colours::StoredColour fontColor() const { return m_fontColour; }
    void setTextAnchor(TextAnchor a) { m_anchor = a; }
    TextAnchor textAnchor() const { return m_anchor; }

    void moveTo(int x, int y);
    // Draws from the current position to (x, y), leaves (x, y) unset and makes it the position.
    void lineTo(int x, int y);
    QPoint penPos() const { return m_pos; }
    // The two-point polyline: like a line-to, without using or moving the current position.
    void polyline(QPoint from, QPoint to);

    // Shapes take a box from (x1, y1) to (x2, y2) whose right column and bottom row lie outside.
    // The pen outlines and the brush fills; both follow the pen mode.
    void ellipse(int x1, int y1, int x2, int y2);
    void rectangle(int x1, int y1, int x2, int y2);
    // Fills with the brush, always copying.
    void fillRect(int x1, int y1, int x2, int y2);

    // Text at a reference point under the current anchor, in the font colour on a box in the
    // brush colour; texts always copy, whatever the pen mode.
    void textOut(int x, int y, const QString& text);
    // The same, running from bottom to top; the anchor applies to the rotated text.
    void textOutUpwards(int x, int y, const QString& text);
    // The text's box in logical pixels: the measure of the font at its own size, the same at
    // every scale, so that a layout by it is too.
    int textWidth(const QString& text) const;
    int textHeight(const QString& text) const;
    // Where to set an upward text anchored by its bottom edge (a y caption), meant for `x`,
    // left of `labels` set right-aligned at `labelRight`, so that on the device pixels its ink
    // keeps `gap` logical pixels from theirs: the glyphs and descent of the font at another size
    // round to other pixels. `x` when that gap holds there.
    int upwardsClearOf(int x, const QString& text, int labelRight, const QStringList& labels,
                       int gap) const;

private:
    int toDevice(int logical) const;
    void begin();
    void rasterLine(int x0, int y0, int x1, int y1);
    void spanFill(int x1, int y1, int x2, int y2, std::uint32_t value, bool exclusive);
    void preparePainterShape();
    void prepareText();
    void drawAnchoredText(const QString& text);
    std::uint32_t pixelValue(colours::StoredColour c) const;

    QSize m_size;
    qreal m_scale = 1.0;
    QImage m_image;
    // The same pixels seen at a device pixel ratio of 1, so that the painter draws in device
    // pixels without a scaling transform of its own.
    QImage m_deviceView;
    QPainter m_painter;
    // Idle, but active on the image: QImage copies an image being painted on deeply, so a copy
    // of image() keeps the pixels it had rather than sharing those that later drawing changes.
    QPainter m_copyGuard;
    uchar* m_bits = nullptr;
    qsizetype m_bytesPerLine = 0;

    colours::StoredColour m_penColour = colours::clBlack;
    std::uint32_t m_penValue = 0xFF000000u;
    int m_penWidth = 1;
    PenMode m_penMode = PenMode::Copy;
    colours::StoredColour m_brushColour = colours::clWhite;
    std::uint32_t m_brushValue = 0xFFFFFFFFu;
    QFont m_font;
    QFontMetrics m_metrics;
    QFont m_deviceFont;
    QFontMetrics m_deviceMetrics;
    // Where the device font's glyphs of a text fall, level and upwards: the same labels come
    // back at every paint cycle, and drawing them off-screen each time would cost the cycle.
    mutable QHash<QString, QRect> m_levelInk;
    mutable QHash<QString, QRect> m_upwardInk;
    colours::StoredColour m_fontColour = colours::clBlack;
    TextAnchor m_anchor = TextAnchor::LeftTop;
    QPoint m_pos;
    bool m_painterPenStale = true;
};

} // namespace wavelo::widgets
