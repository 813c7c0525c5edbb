#include "traces/timebase.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace wavelo::traces {

int pollingInterval(int xmaxSeconds, int points) {
    constexpr int Slowest = std::numeric_limits<int>::max();
    if (points <= 0)
        return Slowest;
    const double interval = std::nearbyint(double(xmaxSeconds) * 1000.0 / double(points));
    return int(std::clamp(interval, 0.0, double(Slowest)));
}

const TimeBaseRow& timeBaseAt(int index) {
    if (index < 0 || std::size_t(index) >= TimeBaseTable.size())
        throw std::out_of_range("no time base at index " + std::to_string(index));
    return TimeBaseTable[std::size_t(index)];
}

} // namespace wavelo::traces
