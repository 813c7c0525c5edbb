#pragma once

#include "colours/storedcolour.h"
#include "widgets/canvas.h"
#include "widgets/chartmapping.h"

#include <QString>
#include <QWidget>

class QPainter;

namespace wavelo::widgets {

// What an owner paints over the chart on the screen only (cursors, a hover mark, a rubber band):
// it lands on the screen's copy of the image, never in the image that live drawing writes to.
class ChartOverlay {
public:
    virtual ~ChartOverlay() = default;
    // In the widget's logical coordinates, after the image was copied.
    virtual void paintOverlay(QPainter& painter) const = 0;
};

// The chart control the recorders draw on. Each paint cycle renders background, axes, grid and
// captions into the control's own image and then hands it to the owner through the signal
// painted(), and it redraws its data on top; between paints the owner draws further lines and
// markers in world units. The screen only ever gets a copy of the finished image, which is made
// at the device pixel ratio of the control's screen and laid out in logical pixels.
class ChartWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(colours::StoredColour colour READ colour WRITE setColour)
    Q_PROPERTY(colours::StoredColour gridColour READ gridColour WRITE setGridColour)
    Q_PROPERTY(colours::StoredColour textColour READ textColour WRITE setTextColour)
    Q_PROPERTY(colours::StoredColour pointColour READ pointColour WRITE setPointColour)
    Q_PROPERTY(colours::StoredColour lineColour READ lineColour WRITE setLineColour)
    Q_PROPERTY(bool sample READ sample WRITE setSample)
    Q_PROPERTY(QString xCaption READ xCaption WRITE setXCaption)
    Q_PROPERTY(QString yCaption READ yCaption WRITE setYCaption)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(YLabelMode yLabelMode READ yLabelMode WRITE setYLabelMode)
    Q_PROPERTY(AxisScales axisScales READ axisScales WRITE setAxisScales)
    Q_PROPERTY(double xMin READ xMin WRITE setXMin)
    Q_PROPERTY(double xMax READ xMax WRITE setXMax)
    Q_PROPERTY(double xDiv READ xDiv WRITE setXDiv)
    Q_PROPERTY(double yMin READ yMin WRITE setYMin)
    Q_PROPERTY(double yMax READ yMax WRITE setYMax)
    Q_PROPERTY(double yDiv READ yDiv WRITE setYDiv)

public:
    explicit ChartWidget(QWidget* owner = nullptr);
    ~ChartWidget() override;

    colours::StoredColour colour() const { return m_colour; }
    void setColour(colours::StoredColour c);
    colours::StoredColour textColour() const { return m_textColour; }
    void setTextColour(colours::StoredColour c);
    colours::StoredColour lineColour() const { return m_lineColour; }
    void setLineColour(colours::StoredColour c) { m_lineColour = c; }
    colours::StoredColour gridColour() const { return m_gridColour; }
    void setGridColour(colours::StoredColour c);
    colours::StoredColour pointColour() const { return m_pointColour; }
    void setPointColour(colours::StoredColour c) { m_pointColour = c; }
    bool sample() const { return m_sample; }
    void setSample(bool on);
    YLabelMode yLabelMode() const { return m_yLabelMode; }
    void setYLabelMode(YLabelMode mode);
    AxisScales axisScales() const { return m_axisScales; }
    void setAxisScales(AxisScales type);
    QString xCaption() const { return m_xCaption; }
    void setXCaption(const QString& text) { m_xCaption = text; }
    QString yCaption() const { return m_yCaption; }
    void setYCaption(const QString& text) { m_yCaption = text; }
    QString caption() const { return m_caption; }
    void setCaption(const QString& text) { m_caption = text; }
    double xMin() const { return m_xMin; }
    void setXMin(double v);
    double xMax() const { return m_xMax; }
    void setXMax(double v);
    double xDiv() const { return m_xDiv; }
    void setXDiv(double v);
    double yMin() const { return m_yMin; }
    void setYMin(double v);
    double yMax() const { return m_yMax; }
    void setYMax(double v);
    double yDiv() const { return m_yDiv; }
    void setYDiv(double v);

    int gridWidth() const { return m_gridWidth; }
    int marginLeft() const { return m_marginLeft; }
    int marginRight() const { return m_marginRight; }
    int marginTop() const { return m_marginTop; }
    int marginBottom() const { return m_marginBottom; }
    int markerShapes() const { return m_markerShapes; }
    int markerSize() const { return m_markerSize; }
    const TableAxis& xTable() const { return m_xTable; }
    const TableAxis& yTable() const { return m_yTable; }

    // The plot rectangle of the last paint and the ranges of the last accepted one.
    const PlotContext& plotContext() const { return m_plot; }

    Canvas& canvas() { return m_canvas; }
    const Canvas& canvas() const { return m_canvas; }
    // The rendered image, as the screen gets it.
    const QImage& image() const { return m_canvas.image(); }

    // Runs the paint cycle into the image now and asks for a screen copy.
    void paint();
    // Painted over the image at every screen copy; none by default. Must outlive the chart or be
    // taken back.
    void setOverlay(const ChartOverlay* overlay);
    // Sets an axis's range and step together, with one repaint when anything changed. A zoomed
    // axis has its grid lines at the whole multiples of the step, labelled with the step's
    // decimals, rather than from its minimum on; while an axis is zoomed, lines and points are
    // cut at the plot's ranges, since the data reaches beyond them.
    void setXView(double xmin, double xmax, double xdiv, bool zoomed);
    void setYView(double ymin, double ymax, double ydiv, bool zoomed);
    bool xZoomed() const { return m_xZoomed; }
    bool yZoomed() const { return m_yZoomed; }
    // Marks the image stale; the next paint event runs the cycle.
    void invalidate();

    int pixelX(double x) const;
    int pixelY(double y) const;
    // Accepts and records the ranges, then draws the axes; see the paint cycle.
    void drawAxes(double xmin, double xmax, double xdiv, double ymin, double ymax, double ydiv);

    // World-unit drawing for the owner. They throw MappingError for a value without a pixel and
    // draw nothing while no ranges have been accepted yet.
    void drawLine(double x1, double y1, double x2, double y2);
    void drawPoint(double x, double y);

    // Pixel drawing with the canvas's current pen.
    void drawMarker(int x, int y);
    void drawSegment(int x1, int y1, int x2, int y2);
    void textOutRotated(int x, int y, const QString& text);

signals:
    void painted(ChartWidget* sender);
    // From the destructor, while the chart is still whole: QWidget's own teardown sends events
    // further on, which an event filter must no longer take for a chart's.
    void destroying();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Whether the canvas has the widget's size and device pixel ratio.
    bool canvasFits() const;
    void runPaintCycle();
    // The cycle as the window system asks for it: a failure of the owner's handler must not
    // unwind through Qt's painting or layout code, so it is raised again from the event loop.
    void runPaintCycleForPlatform();
    void changed();
    void setFloat(double& field, double v);
    bool setView(double& min, double& max, double& div, bool& zoomed, double newMin, double newMax,
                 double newDiv, bool newZoomed);
    // A line cut to the plot's ranges while an axis is zoomed; false when nothing of it is left.
    bool clipToRanges(double& x1, double& y1, double& x2, double& y2) const;
    void screenCopyAfterDrawing(const QRect& area);

    void drawXLin();
    void drawXLog();
    void drawXTable();
    void drawYLin();
    void drawYLinBetween();
    void drawYLog();
    void drawYTable();
    int plotBottom() const { return m_plot.PlotTop + m_plot.PlotHeight; }
    int plotRight() const { return m_plot.PlotLeft + m_plot.PlotWidth; }
    void gridLine(int x1, int y1, int x2, int y2);

    colours::StoredColour m_colour = colours::clWindow;
    colours::StoredColour m_textColour = colours::clBlack;
    colours::StoredColour m_lineColour = colours::clGreen;
    colours::StoredColour m_gridColour = colours::clGray;
    int m_gridWidth = 1;
    colours::StoredColour m_pointColour = colours::clMaroon;
    bool m_sample = false;
    YLabelMode m_yLabelMode = OnGridLines;
    AxisScales m_axisScales = XLinYLin;
    int m_marginLeft = 60;
    int m_marginRight = 30;
    int m_marginTop = 30;
    int m_marginBottom = 50;
    int m_markerShapes = 2;
    int m_markerSize = 4;
    QString m_xCaption = QStringLiteral("X-Achse");
    QString m_yCaption = QStringLiteral("Y-Achse");
    QString m_caption = QStringLiteral("Titel");
    double m_xMin = 0;
    double m_xMax = 100;
    double m_xDiv = 0;
    double m_yMin = 0;
    double m_yMax = 100;
    double m_yDiv = 0;
    TableAxis m_xTable;
    TableAxis m_yTable;

    PlotContext m_plot;
    bool m_rangesAccepted = false;
    Canvas m_canvas;
    bool m_stale = true;
    bool m_inCycle = false;
    bool m_xZoomed = false;
    bool m_yZoomed = false;
    const ChartOverlay* m_overlay = nullptr;
};

} // namespace wavelo::widgets
