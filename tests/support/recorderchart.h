#pragma once

#include "controls/diagram.h"

#include <memory>

// A chart as a recorder page holds it: 414 x 404, navy ground, silver grid and text, yellow
// points and lines. Ranges are the test's to set.
inline std::unique_ptr<TDefDiagram> makeRecorderChart() {
    auto chart = std::make_unique<TDefDiagram>();
    chart->resize(414, 404);
    chart->setColor(clNavy);
    chart->setColorGrid(clSilver);
    chart->setColorText(clSilver);
    chart->setColorPoint(clYellow);
    chart->setColorLine(clYellow);
    return chart;
}
