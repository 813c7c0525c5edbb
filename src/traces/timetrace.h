#pragma once

#include "traces/swepttrace.h"

#include <QtGlobal>
#include <span>
#include <vector>

namespace wavelo::traces {

// One stored sample of the TY trace: the four channel counts and the milliseconds since the
// sweep's first sample.
struct TyPoint {
    qint32 A = 0;
    qint32 B = 0;
    qint32 C = 0;
    qint32 D = 0;
    qint32 elapsed = 0;

    friend bool operator==(const TyPoint&, const TyPoint&) = default;
};

inline constexpr int TyChannels = 4;

// The channels an item of the channel-set list draws and exports, as bits A 1, B 2, C 4, D 8.
// An index outside the list selects none.
int tyChannelMask(int channelSet);
inline bool tyChannelShown(int channelSet, int channel) {
    return (tyChannelMask(channelSet) >> channel) & 1;
}
// The count of channel 0 (A) to 3 (D).
qint32 tyChannelCount(const TyPoint& p, int channel);

// The channel counts of each sample against the device's time over one sweep (the TY
// recorder's data), with the channel set a chart shows of them.
class TimeTrace : public SweptTrace {
    Q_OBJECT

public:
    // Starts out with the 30 s time base in view and channels A and B.
    explicit TimeTrace(QObject* parent = nullptr);

    // Index into the channel-set list ("A-Eingang" .. "ABCD-Eingang").
    void setChannelSet(int index);
    int channelSet() const { return m_channelSet; }

    std::span<const TyPoint> buffer() const { return m_buffer; }
    // The stored records of the current sweep, oldest first.
    std::span<const TyPoint> records() const {
        return std::span<const TyPoint>(m_buffer).first(std::size_t(count()));
    }

signals:
    void channelSetChanged(int index);
    // The output ramp of a continuous sweep, 0 to 255 over the sweep, for every sample it takes:
    // after the sample is stored, before it is announced by appended.
    void rampValue(int value);

protected:
    void store(const device::DeviceSample& s, qint32 elapsedMs, int index) override;
    void taken(qint64 elapsedMs) override;

private:
    std::vector<TyPoint> m_buffer;
    int m_channelSet = 2;
};

} // namespace wavelo::traces
