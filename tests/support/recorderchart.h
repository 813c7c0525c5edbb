#pragma once

#include "widgets/chartwidget.h"

#include <memory>

// A chart as a recorder page holds it: 414 x 404, navy ground, silver grid and text, yellow
// points and lines. Ranges are the test's to set.
inline std::unique_ptr<wavelo::widgets::ChartWidget> makeRecorderChart() {
    auto chart = std::make_unique<wavelo::widgets::ChartWidget>();
    chart->resize(414, 404);
    chart->setColour(wavelo::colours::clNavy);
    chart->setGridColour(wavelo::colours::clSilver);
    chart->setTextColour(wavelo::colours::clSilver);
    chart->setPointColour(wavelo::colours::clYellow);
    chart->setLineColour(wavelo::colours::clYellow);
    return chart;
}
