#pragma once

#include "colours/storedcolour.h"
#include "widgets/canvas.h"

#include <optional>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <vector>

namespace wavelo::widgets {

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
// accepted property change renders the picture into an off-screen image before it returns; the
// screen only ever gets the finished image, so the meter never flickers.
//
// A meter repaints for every received frame, so the picture is put together from kept parts: the
// dial with its scale, redrawn only when what it is drawn from changes; the numbers drawn on the
// panel so far; and the needle's pixels. A new value puts back the dial under the old needle,
// sets the new needle's pixels and swaps the number.
class NeedleMeter : public QWidget {
    Q_OBJECT
public:
    explicit NeedleMeter(QWidget* owner = nullptr);

    colours::StoredColour faceColour() const { return m_faceColour; }
    void setFaceColour(colours::StoredColour c);
    colours::StoredColour panelColour() const { return m_panelColour; }
    void setPanelColour(colours::StoredColour c);
    colours::StoredColour needleColour() const { return m_needleColour; }
    void setNeedleColour(colours::StoredColour c);
    int value() const { return m_value; }
    void setValue(int v);
    int maximum() const { return m_max; }
    void setMaximum(int v); // accepted only above 1
    int minor() const { return m_minor; }
    void setMinor(int v); // accepted only in 0..10
    QString scale() const { return m_scale; }
    void setScale(const QString& s); // accepted only with more than 2 characters
    QString caption() const { return m_caption; }
    void setCaption(const QString& s);

    // The last rendered picture, at the screen's device pixels.
    const QImage& image() const { return m_picture; }
    // How many times the picture was rendered; lets callers see that a setter repainted.
    int paintCount() const { return m_paints; }

    // Brings the picture in the image up to date with the properties now.
    void paint();
    // Draws the whole picture in one pass on cv, resized to the meter's size in device pixels,
    // using no kept layer: what the layered picture must equal on every pixel.
    void renderWhole(Canvas& cv) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Where the meter's pixels fall among the screen's device pixels, by the one rounding rule:
    // end points, boxes and text positions are mapped, lines drawn at device resolution.
    struct DevicePixels {
        qreal ratio = 1;
        int at(int logical) const;
        QPoint at(QPoint logical) const { return {at(logical.x()), at(logical.y())}; }
        QSize size(QSize logical) const { return {at(logical.width()), at(logical.height())}; }
        // A line as wide as a pixel is, in whole device pixels.
        int penWidth() const;
        // The widget's font at its size times the ratio.
        QFont font(const QFont& logical) const;
        // The widget's pixels that cover these device pixels.
        QRect cover(const QRect& device) const;
    };

    // Everything the dial face, caption, ticks and labels depend on. Colours are kept resolved,
    // so a changed system palette is noticed like a changed property.
    struct DialLook {
        QSize size;
        QRgb face = 0;
        QRgb text = 0;
        QString scale;
        int minor = 0;
        QString caption;
        QFont font;
        qreal ratio = 1;
        bool operator==(const DialLook&) const = default;
    };
    // The panel besides what the dial look already covers (size, font, text colour).
    struct PanelLook {
        QRgb panel = 0;
        QString number;
        bool operator==(const PanelLook&) const = default;
    };
    // A number as drawn on the panel: its area and the pixels there.
    struct NumberPatch {
        QRect area;
        QImage pixels;
    };
    // Enough for every count of an 8-bit channel, at a kilobyte or two each.
    static constexpr qsizetype kMaxNumberPatches = 256;
    // The needle's pixels above the panel as they stand in the picture.
    struct NeedleTrace {
        QRgb colour = 0;
        QPoint end;
        std::vector<QPoint> pixels;
        QRect bounds;
    };

    void changed();
    QRegion paintPicture();
    DialLook dialLook() const;
    void prepare(Canvas& cv, const DevicePixels& px) const;
    void drawDial(Canvas& cv, const MeterGeometry& g, const DevicePixels& px) const;
    void drawNeedle(Canvas& cv, const MeterGeometry& g, const DevicePixels& px) const;
    void drawPanel(Canvas& cv, const MeterGeometry& g, const DevicePixels& px) const;
    QRect numberArea(const MeterGeometry& g, const QString& number) const;
    QRect panelArea(const MeterGeometry& g) const;
    QRegion updatePanel(const MeterGeometry& g, PanelLook panel);
    const NumberPatch& numberPatch(const MeterGeometry& g, const QString& number);
    void fillPicture(const QRect& area, QRgb value);
    void copyToPicture(const QImage& pixels, QPoint at);
    void copyFromBackdrop(const QRect& area);
    QRect eraseNeedle();
    QRect placeNeedle(const MeterGeometry& g, QRgb colour, QPoint end);

    colours::StoredColour m_faceColour = colours::clWindow;
    colours::StoredColour m_panelColour = colours::clInactiveCaption;
    colours::StoredColour m_needleColour = colours::clBlack;
    int m_value = 0;
    int m_max = 255;
    int m_minor = 1;
    QString m_scale = QStringLiteral("0;1;2;3;4;5");
    QString m_caption = QStringLiteral("Volt");

    Canvas m_backdrop; // the dial above row D; below it, numbers are drawn before they are kept
    std::optional<DialLook> m_dial;
    PanelLook m_panel;
    QHash<QString, NumberPatch> m_numbers;
    // What has changed on the picture since the screen last took it.
    QRect m_unshown;
    QRect m_numberArea;   // the shown number's area in the picture, overhanging glyphs included
    QMargins m_numberInk; // how far a number's glyphs can reach beyond its text box
    NeedleTrace m_needle;
    DevicePixels m_px; // the scale the picture and its kept parts are made at
    // The screen's scale as last looked up: asking the widget costs more than a value change.
    qreal m_screenRatio = 0;
    QImage m_picture;
    int m_paints = 0;
};

} // namespace wavelo::widgets
