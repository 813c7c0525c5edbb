#pragma once

#include "colours/tcolor.h"
#include "widgets/canvas.h"
#include "widgets/diagram_mapping.h"

#include <QString>
#include <QWidget>

namespace wavelo::widgets {

// The chart control the recorders draw on. Each paint cycle renders background, axes, grid and
// captions into the control's own image and then hands it to the owner through OnPainted, who
// redraws its data on top; between paints the owner draws further lines and markers in world
// units. The screen only ever gets a copy of the finished image.
class TDefDiagram : public QWidget {
    Q_OBJECT
    Q_PROPERTY(colours::TColor Color READ Color WRITE setColor)
    Q_PROPERTY(colours::TColor ColorGrid READ ColorGrid WRITE setColorGrid)
    Q_PROPERTY(colours::TColor ColorText READ ColorText WRITE setColorText)
    Q_PROPERTY(colours::TColor ColorPoint READ ColorPoint WRITE setColorPoint)
    Q_PROPERTY(colours::TColor ColorLine READ ColorLine WRITE setColorLine)
    Q_PROPERTY(bool Sample READ Sample WRITE setSample)
    Q_PROPERTY(QString CaptionX READ CaptionX WRITE setCaptionX)
    Q_PROPERTY(QString CaptionY READ CaptionY WRITE setCaptionY)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(TDiaMode DiaMode READ DiaMode WRITE setDiaMode)
    Q_PROPERTY(TDiaType DiaType READ DiaType WRITE setDiaType)
    Q_PROPERTY(double Xmin READ Xmin WRITE setXmin)
    Q_PROPERTY(double Xmax READ Xmax WRITE setXmax)
    Q_PROPERTY(double Xdiv READ Xdiv WRITE setXdiv)
    Q_PROPERTY(double Ymin READ Ymin WRITE setYmin)
    Q_PROPERTY(double Ymax READ Ymax WRITE setYmax)
    Q_PROPERTY(double Ydiv READ Ydiv WRITE setYdiv)

public:
    explicit TDefDiagram(QWidget* owner = nullptr);
    ~TDefDiagram() override;

    colours::TColor Color() const { return color_; }
    void setColor(colours::TColor c);
    colours::TColor ColorText() const { return colorText_; }
    void setColorText(colours::TColor c);
    colours::TColor ColorLine() const { return colorLine_; }
    void setColorLine(colours::TColor c) { colorLine_ = c; }
    colours::TColor ColorGrid() const { return colorGrid_; }
    void setColorGrid(colours::TColor c);
    colours::TColor ColorPoint() const { return colorPoint_; }
    void setColorPoint(colours::TColor c) { colorPoint_ = c; }
    bool Sample() const { return sample_; }
    void setSample(bool on);
    TDiaMode DiaMode() const { return diaMode_; }
    void setDiaMode(TDiaMode mode);
    TDiaType DiaType() const { return diaType_; }
    void setDiaType(TDiaType type);
    QString CaptionX() const { return captionX_; }
    void setCaptionX(const QString& text) { captionX_ = text; }
    QString CaptionY() const { return captionY_; }
    void setCaptionY(const QString& text) { captionY_ = text; }
    QString Caption() const { return caption_; }
    void setCaption(const QString& text) { caption_ = text; }
    double Xmin() const { return xmin_; }
    void setXmin(double v);
    double Xmax() const { return xmax_; }
    void setXmax(double v);
    double Xdiv() const { return xdiv_; }
    void setXdiv(double v);
    double Ymin() const { return ymin_; }
    void setYmin(double v);
    double Ymax() const { return ymax_; }
    void setYmax(double v);
    double Ydiv() const { return ydiv_; }
    void setYdiv(double v);

    int GridWidth() const { return gridWidth_; }
    int MarginLeft() const { return marginLeft_; }
    int MarginRight() const { return marginRight_; }
    int MarginTop() const { return marginTop_; }
    int MarginBottom() const { return marginBottom_; }
    int MarkerShapes() const { return markerShapes_; }
    int MarkerSize() const { return markerSize_; }
    const TDefAxis& DefX() const { return defX_; }
    const TDefAxis& DefY() const { return defY_; }

    // The plot rectangle of the last paint and the ranges of the last accepted one.
    const PlotContext& plotContext() const { return ctx_; }

    Canvas& GetCanvas() { return canvas_; }
    const Canvas& GetCanvas() const { return canvas_; }
    // The rendered image, as the screen gets it.
    const QImage& image() const { return canvas_.image(); }

    // Runs the paint cycle into the image now and asks for a screen copy.
    void Paint();
    // Marks the image stale; the next paint event runs the cycle.
    void Invalidate();

    int MapX(double x) const;
    int MapY(double y) const;
    // Accepts and records the ranges, then draws the axes; see the paint cycle.
    void DrawAxes(double xmin, double xmax, double xdiv, double ymin, double ymax, double ydiv);

    // World-unit drawing for the owner. They throw MappingError for a value without a pixel and
    // draw nothing while no ranges have been accepted yet.
    void DrawLine(double x1, double y1, double x2, double y2);
    void DrawPoint(double x, double y);

    // Pixel drawing with the canvas's current pen.
    void DrawMarker(int x, int y);
    void DrawSegment(int x1, int y1, int x2, int y2);
    void TextOutRotated(int x, int y, const QString& text);

signals:
    void OnPainted(TDefDiagram* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void runPaintCycle();
    // The cycle as the window system asks for it: a failure of the owner's handler must not
    // unwind through Qt's painting or layout code, so it is raised again from the event loop.
    void runPaintCycleForPlatform();
    void changed();
    void setFloat(double& field, double v);
    void screenCopyAfterDrawing(const QRect& area);

    void DrawXLin();
    void DrawXLog();
    void DrawXDef();
    void DrawYLin();
    void DrawYLin05();
    void DrawYLog();
    void DrawYDef();
    int plotBottom() const { return ctx_.PlotTop + ctx_.PlotHeight; }
    int plotRight() const { return ctx_.PlotLeft + ctx_.PlotWidth; }
    void gridLine(int x1, int y1, int x2, int y2);

    colours::TColor color_ = colours::clWindow;
    colours::TColor colorText_ = colours::clBlack;
    colours::TColor colorLine_ = colours::clGreen;
    colours::TColor colorGrid_ = colours::clGray;
    int gridWidth_ = 1;
    colours::TColor colorPoint_ = colours::clMaroon;
    bool sample_ = false;
    TDiaMode diaMode_ = mdNormal;
    TDiaType diaType_ = ltXLINYLIN;
    int marginLeft_ = 60;
    int marginRight_ = 30;
    int marginTop_ = 30;
    int marginBottom_ = 50;
    int markerShapes_ = 2;
    int markerSize_ = 4;
    QString captionX_ = QStringLiteral("X-Achse");
    QString captionY_ = QStringLiteral("Y-Achse");
    QString caption_ = QStringLiteral("Titel");
    double xmin_ = 0;
    double xmax_ = 100;
    double xdiv_ = 0;
    double ymin_ = 0;
    double ymax_ = 100;
    double ydiv_ = 0;
    TDefAxis defX_;
    TDefAxis defY_;

    PlotContext ctx_;
    bool rangesAccepted_ = false;
    Canvas canvas_;
    bool stale_ = true;
    bool inCycle_ = false;
};

} // namespace wavelo::widgets
