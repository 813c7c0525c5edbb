#pragma once

#include "device/frame.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QtGlobal>
#include <variant>
#include <vector>

namespace wavelo::conditions {

// The four channel choosers' channels; C and D repeat A and B on today's device.
enum class Channel : quint8 { A, B, C, D };
enum class Edge : quint8 { Rising, Falling, Either };

// The highest level a channel reaches: 255 counts.
inline constexpr double MaxVolts = 255.0 / device::CountsPerVolt;

// A level crossed by one channel. Rising fires once the channel reaches the level from below
// level - hysteresis; falling once it drops below the level from above level + hysteresis;
// either does both around level ± hysteresis / 2. The first sample only tells where the
// channel stands: a crossing needs two.
struct Crossing {
    Channel channel = Channel::A;
    Edge edge = Edge::Rising;
    double levelVolts = 0;
    double hysteresisVolts = 0;

    friend bool operator==(const Crossing&, const Crossing&) = default;
};

// A channel inside [low, high] (or outside it). Fires when that becomes true, also on the first
// sample: a limit already passed at the start is told. Once met, it is left only beyond the
// levels by more than the hysteresis.
struct Window {
    Channel channel = Channel::A;
    bool inside = true;
    double lowVolts = 0;
    double highVolts = 0;
    double hysteresisVolts = 0;

    friend bool operator==(const Window&, const Window&) = default;
};

// The eight inputs against a pattern: the bits of `mask` are cared for and must equal those of
// `value`. Without `changes` it fires when the pattern becomes true, with `changes` when any
// cared-for input differs from the sample before; either way the first sample only tells how the
// inputs stand.
struct Pattern {
    quint8 mask = 0;
    quint8 value = 0;
    bool changes = false;

    friend bool operator==(const Pattern&, const Pattern&) = default;
};

using Condition = std::variant<Crossing, Window, Pattern>;

struct Actions {
    enum class Recording : quint8 { Keep, Start, Stop };
    // Outputs switched on and off (bit n for output n); never the same bit in both.
    quint8 setOutputs = 0;
    quint8 clearOutputs = 0;
    Recording recording = Recording::Keep;
    // A line in the events journal.
    bool mark = false;
    bool stopRamp = false;

    bool switchesOutputs() const { return (setOutputs | clearOutputs) != 0; }
    friend bool operator==(const Actions&, const Actions&) = default;
};

struct Alarm {
    // May be empty: the list then calls it by its place ("Alarm 2").
    QString name;
    Condition condition;
    Actions actions;
    // Stays in the status line until acknowledged.
    bool latched = false;

    friend bool operator==(const Alarm&, const Alarm&) = default;
};

// Why a condition cannot be watched: a level outside 0 … MaxVolts, a negative hysteresis, a window
// whose low level is above its high one, a hysteresis whose way back the channel cannot go, a
// pattern that cares for no input. Empty when it can.
QString conditionProblem(const Condition& condition);
// Why a hysteresis keeps the condition from ever firing again: its way back lies below 0 or above
// 255 counts, or, outside a window, no count is left where the channel counts as back. Empty when
// the way back can be gone or there is no hysteresis; numbers in `locale`.
QString hysteresisProblem(const Crossing& crossing, const QLocale& locale);
QString hysteresisProblem(const Window& window, const QLocale& locale);

// One condition followed over a stream of samples. Levels are compared in counts, as stored.
class ConditionWatch {
public:
    explicit ConditionWatch(const Condition& condition);
    // Whether this sample meets the condition (fires).
    bool take(const device::DeviceSample& sample);
    // The next sample starts afresh, as the first one does.
    void reset();

private:
    enum class Kind : quint8 { Crossing, Window, Pattern, PatternChanges };
    // Where a crossing's channel stands; unknown until a sample leaves the band between the two
    // switching levels.
    enum class Side : quint8 { Unknown, Below, Above };

    double countOf(const device::DeviceSample& sample) const;

    Kind m_kind = Kind::Crossing;
    Channel m_channel = Channel::A;
    Edge m_edge = Edge::Rising;
    bool m_inside = true;
    quint8 m_mask = 0;
    quint8 m_value = 0;
    // In counts. A crossing goes above at m_upper and below under m_lower; a window spans
    // m_lower … m_upper and is left only beyond them by more than m_hysteresis.
    double m_lower = 0;
    double m_upper = 0;
    double m_hysteresis = 0;

    Side m_side = Side::Unknown;
    bool m_met = false;
    bool m_first = true;
    quint8 m_previousInputs = 0;
};

// The alarms in their order, each with its watch. Evaluating costs no allocation.
class AlarmSet {
public:
    AlarmSet() = default;
    explicit AlarmSet(QList<Alarm> alarms);

    const QList<Alarm>& alarms() const { return m_alarms; }
    // The places of the alarms this sample fires, in list order; valid until the next take.
    const std::vector<int>& take(const device::DeviceSample& sample);
    void reset();

    // The outputs after the firing alarms' switches, applied in list order to `outputs`: of two
    // alarms that set and clear one bit on the same sample, the later in the list wins.
    int outputsAfter(int outputs, const std::vector<int>& fired) const;

private:
    QList<Alarm> m_alarms;
    std::vector<ConditionWatch> m_watches;
    std::vector<int> m_fired;
};

} // namespace wavelo::conditions
