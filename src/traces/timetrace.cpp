#include "traces/timetrace.h"

#include "traces/timebase.h"

#include <algorithm>
#include <cmath>

namespace wavelo::traces {

namespace {

constexpr int ChannelA = 1;
constexpr int ChannelB = 2;
constexpr int ChannelC = 4;
constexpr int ChannelD = 8;
// " 30 Sekunden", the time base the TY page starts with.
constexpr int InitialTimeBase = 5;

// The 8-bit output ramp over the sweep. Elapsed is below the sweep duration, but may be
// negative when the device clock went back; the outputs then stay at the bottom of the ramp.
int RampValue(double elapsedMs, qint32 durationMs) {
    const double r = std::nearbyint(elapsedMs * 255.0 / double(durationMs));
    return int(std::clamp(r, 0.0, 255.0));
}

} // namespace

int tyChannelMask(int channelSet) {
    switch (channelSet) {
    case 0:
        return ChannelA;
    case 1:
        return ChannelB;
    case 2:
        return ChannelA | ChannelB;
    case 3:
        return ChannelC;
    case 4:
        return ChannelD;
    case 5:
        return ChannelC | ChannelD;
    case 6:
        return ChannelA | ChannelB | ChannelC | ChannelD;
    default:
        return 0;
    }
}

qint32 tyChannelCount(const TyPoint& p, int channel) {
    switch (channel) {
    case 0:
        return p.A;
    case 1:
        return p.B;
    case 2:
        return p.C;
    default:
        return p.D;
    }
}

TimeTrace::TimeTrace(QObject* parent)
    : SweptTrace(InitialTimeBase, parent), m_buffer(SweepCapacity) {
}

void TimeTrace::setChannelSet(int index) {
    m_channelSet = index;
    emit channelSetChanged(index);
}

void TimeTrace::store(const device::DeviceSample& s, qint32 elapsedMs, int index) {
    m_buffer[std::size_t(index)] = TyPoint{s.CountA, s.CountB, s.CountC, s.CountD, elapsedMs};
}

// A sweep that waits for its trigger does not drive the ramp: the outputs would then follow
// the device's moments rather than the sweep's clock, and could trigger the sweep themselves.
void TimeTrace::taken(qint64 elapsedMs) {
    if (continuous() && !trigger().waits())
        emit rampValue(RampValue(double(elapsedMs), sweepMs()));
}

} // namespace wavelo::traces
