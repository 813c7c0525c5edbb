#pragma once

#include "widgets/diagram.h"

#include <memory>

// A chart as a recorder page holds it: 414 x 404, navy ground, silver grid and text, yellow
// points and lines. Ranges are the test's to set.
inline std::unique_ptr<wavelo::widgets::TDefDiagram> makeRecorderChart() {
    auto chart = std::make_unique<wavelo::widgets::TDefDiagram>();
    chart->resize(414, 404);
    chart->setColor(wavelo::colours::clNavy);
    chart->setColorGrid(wavelo::colours::clSilver);
    chart->setColorText(wavelo::colours::clSilver);
    chart->setColorPoint(wavelo::colours::clYellow);
    chart->setColorLine(wavelo::colours::clYellow);
    return chart;
}
