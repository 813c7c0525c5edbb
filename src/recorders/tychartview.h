#pragma once

#include "controls/tcolor.h"
#include "traces/timetrace.h"

#include <array>
#include <QObject>

class TDefDiagram;

// Draws a TY trace as volts over time on its chart: each new record as it comes, everything
// at the chart's paint.
class TyChartView : public QObject {
    Q_OBJECT

public:
    // The trace and the chart must outlive the view.
    TyChartView(const TimeTrace* trace, TDefDiagram* chart, QObject* parent = nullptr);

    // Pen of channel 0 (A) to 3 (D); the chart redraws in it at its next paint.
    void setPen(int channel, TColor color);
    const std::array<TColor, TyChannels>& pens() const { return m_pens; }
    TDefDiagram* chart() const { return m_chart; }

private:
    void showViewRange();
    void showChannelSet();
    void drawAppended(int index);
    void drawAll();
    void drawChannel(int channel, const TyPoint& from, const TyPoint& to);

    const TimeTrace* m_trace;
    TDefDiagram* m_chart;
    std::array<TColor, TyChannels> m_pens{clYellow, clLime, clRed, clWhite};
};
