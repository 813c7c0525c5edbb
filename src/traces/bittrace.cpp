#include "traces/bittrace.h"

#include "traces/timebase.h"

namespace wavelo::traces {

namespace {
// " 10 Sekunden", the time base the bit page starts with.
constexpr int InitialTimeBase = 3;
} // namespace

BitTrace::BitTrace(QObject* parent) : SweptTrace(InitialTimeBase, parent), m_buffer(SweepCapacity) {
}

void BitTrace::store(const device::DeviceSample& s, qint32 elapsedMs, int index) {
    m_buffer[std::size_t(index)] = BitPoint{s.Inputs, elapsedMs};
}

} // namespace wavelo::traces
