#pragma once

#include "colours/tcolor.h"

#include <cstdint>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>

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
// Lines are rasterised here rather than by QPainter: QPainter sets the end pixel and strokes wide
// pens as polygons, which is both slower and not pixel-exact under exclusive-or. A pen of width w
// sets, for every pixel of the one-pixel line, a run of w pixels across the line's major
// direction. Shapes and texts go through one QPainter that stays active on the image.
class Canvas {
public:
    // Coordinates are clamped to this magnitude so that line arithmetic cannot overflow.
    static constexpr int kCoordLimit = 1 << 24;

    explicit Canvas(QSize size = QSize());
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // A new image of that size, filled with white; pen, brush, font and position stay as they are.
    void resize(QSize size);
    QSize size() const { return image_.size(); }
    int width() const { return image_.width(); }
    int height() const { return image_.height(); }

    // The image being drawn on. Later drawing changes it in place, so keep snapshot() instead.
    const QImage& image() const { return image_; }
    QImage snapshot() const { return image_.copy(); }
    QRgb pixel(int x, int y) const { return image_.pixel(x, y); }

    void setPenColor(colours::TColor c);
    colours::TColor penColor() const { return penColor_; }
    void setPenWidth(int w);
    int penWidth() const { return penWidth_; }
    void setPenMode(PenMode m);
    PenMode penMode() const { return penMode_; }
    void setBrushColor(colours::TColor c);
    colours::TColor brushColor() const { return brushColor_; }
    void setFont(const QFont& f);
    const QFont& font() const { return font_; }
    void setFontColor(colours::TColor c);
    colours::TColor fontColor() const { return fontColor_; }
    void setTextAnchor(TextAnchor a) { anchor_ = a; }
    TextAnchor textAnchor() const { return anchor_; }

    void moveTo(int x, int y);
    // Draws from the current position to (x, y), leaves (x, y) unset and makes it the position.
    void lineTo(int x, int y);
    QPoint penPos() const { return pos_; }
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
    int textWidth(const QString& text) const;
    int textHeight(const QString& text) const;

private:
    void begin();
    void rasterLine(int x0, int y0, int x1, int y1);
    void spanFill(int x1, int y1, int x2, int y2, std::uint32_t value, bool exclusive);
    void preparePainterShape();
    void prepareText();
    void drawAnchoredText(const QString& text);
    std::uint32_t pixelValue(colours::TColor c) const;

    QImage image_;
    QPainter painter_;
    uchar* bits_ = nullptr;
    qsizetype bytesPerLine_ = 0;

    colours::TColor penColor_ = colours::clBlack;
    std::uint32_t penValue_ = 0xFF000000u;
    int penWidth_ = 1;
    PenMode penMode_ = PenMode::Copy;
    colours::TColor brushColor_ = colours::clWhite;
    std::uint32_t brushValue_ = 0xFFFFFFFFu;
    QFont font_;
    QFontMetrics metrics_;
    colours::TColor fontColor_ = colours::clBlack;
    TextAnchor anchor_ = TextAnchor::LeftTop;
    QPoint pos_;
    bool painterPenStale_ = true;
};

} // namespace wavelo::widgets
