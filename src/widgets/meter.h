#pragma once

#include "colours/tcolor.h"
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
class TAnal : public QWidget {
    Q_OBJECT
public:
    explicit TAnal(QWidget* owner = nullptr);

    colours::TColor BKColor() const { return m_bkColor; }
    void setBKColor(colours::TColor c);
    colours::TColor BBColor() const { return m_bbColor; }
    void setBBColor(colours::TColor c);
    colours::TColor NeedleColor() const { return m_needleColor; }
    void setNeedleColor(colours::TColor c);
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
    const QImage& image() const { return m_picture; }
    // How many times the picture was rendered; lets callers see that a setter repainted.
    int paintCount() const { return m_paints; }

    // Brings the picture in the image up to date with the properties now.
    void Paint();
    // Draws the whole picture in one pass on cv, resized to the meter's size, using no kept
    // layer: what the layered picture must equal on every pixel.
    void renderWhole(Canvas& cv) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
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
    void prepare(Canvas& cv) const;
    void drawDial(Canvas& cv, const MeterGeometry& g) const;
    void drawNeedle(Canvas& cv, const MeterGeometry& g) const;
    void drawPanel(Canvas& cv, const MeterGeometry& g) const;
    QRect numberArea(const MeterGeometry& g, const QString& number) const;
    QRegion updatePanel(const MeterGeometry& g, PanelLook panel);
    const NumberPatch& numberPatch(const MeterGeometry& g, const QString& number);
    void fillPicture(const QRect& area, QRgb value);
    void copyToPicture(const QImage& pixels, QPoint at);
    void copyFromBackdrop(const QRect& area);
    QRect eraseNeedle();
    QRect placeNeedle(const MeterGeometry& g, QRgb colour, QPoint end);

    colours::TColor m_bkColor = colours::clWindow;
    colours::TColor m_bbColor = colours::clInactiveCaption;
    colours::TColor m_needleColor = colours::clBlack;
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
    QImage m_picture;
    int m_paints = 0;
};

} // namespace wavelo::widgets
