#pragma once

#include "controls/tcolor.h"
#include "traces/bittrace.h"

#include <QObject>

class TDefDiagram;

// Draws a bit trace on its chart as stepped traces, input n at height n while low and n + 0.5
// while high: each new record as it comes, everything at the chart's paint.
class BitChartView : public QObject {
    Q_OBJECT

public:
    // The trace and the chart must outlive the view.
    BitChartView(const BitTrace* trace, TDefDiagram* chart, QObject* parent = nullptr);

    // Pen of all eight traces; the chart redraws in it at its next paint.
    void setPen(TColor color);
    TColor pen() const { return m_pen; }
    TDefDiagram* chart() const { return m_chart; }

private:
    void showViewRange();
    void drawAppended(int index);
    void drawAll();
    void drawInputs(const BitPoint& from, const BitPoint& to);

    const BitTrace* m_trace;
    TDefDiagram* m_chart;
    TColor m_pen = clYellow;
};
