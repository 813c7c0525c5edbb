#include "traces/bittrace.h"

#include "traces/timebase.h"

namespace {
// " 10 Sekunden", the time base the bit page starts with.
constexpr int InitialTimeBase = 3;
} // namespace

BitTrace::BitTrace(QObject* parent) : SweptTrace(InitialTimeBase, parent), m_buffer(SweepCapacity) {
}

void BitTrace::store(const DeviceSample& s, qint32 elapsedMs, int index) {
    m_buffer[std::size_t(index)] = BitPoint{s.Inputs, elapsedMs};
}
