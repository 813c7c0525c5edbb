#pragma once

#include "traces/swepttrace.h"

#include <QtGlobal>
#include <span>
#include <vector>

namespace wavelo::traces {

// One stored sample of the bit trace: the input byte as received and the milliseconds since the
// sweep's first sample.
struct BitPoint {
    qint32 inputs = 0;
    qint32 elapsed = 0;

    friend bool operator==(const BitPoint&, const BitPoint&) = default;
};

// The eight digital inputs against the device's time over one sweep (the bit recorder's data).
class BitTrace : public SweptTrace {
    Q_OBJECT

public:
    // Starts out with the 10 s time base in view.
    explicit BitTrace(QObject* parent = nullptr);

    std::span<const BitPoint> buffer() const { return m_buffer; }
    // The stored records of the current sweep, oldest first.
    std::span<const BitPoint> records() const {
        return std::span<const BitPoint>(m_buffer).first(std::size_t(count()));
    }

protected:
    void store(const device::DeviceSample& s, qint32 elapsedMs, int index) override;

private:
    std::vector<BitPoint> m_buffer;
};

} // namespace wavelo::traces
