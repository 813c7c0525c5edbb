#pragma once

#include "device/frame.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace wavelo::bench {

// A slow sine on A and C, a ramp on B and D and inputs that count up, 1 ms apart, so that every
// kind of condition fires now and then rather than never and every channel changes.
inline std::vector<device::DeviceSample> sampleStream() {
    std::vector<device::DeviceSample> samples(4096);
    for (int i = 0; i < int(samples.size()); ++i) {
        const auto sine =
            qint32(std::lround(127.5 + 127 * std::sin(2 * std::numbers::pi * i / 512)));
        const qint32 ramp = i % 256;
        samples[std::size_t(i)] = {i, sine, ramp, sine, ramp, (i / 7) & 0xFF};
    }
    return samples;
}

} // namespace wavelo::bench
