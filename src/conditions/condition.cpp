#include "conditions/condition.h"

#include <cmath>
#include <QLocale>

namespace wavelo::conditions {

namespace {

QString voltsText(double volts, const QLocale& locale) {
    return locale.toString(volts, 'g', QLocale::FloatingPointShortest) + QStringLiteral(" V");
}

// NaN fails both comparisons, so it is refused like any level beyond the channel's range.
bool inRange(double volts) {
    return volts >= 0 && volts <= MaxVolts;
}

QString rangeProblem(const QString& what, double volts, const QLocale& locale) {
    if (inRange(volts))
        return QString();
    return QStringLiteral("%1 %2 liegt außerhalb von %3 bis %4.")
        .arg(what, voltsText(volts, locale), locale.toString(0), voltsText(MaxVolts, locale));
}

QString channelName(Channel channel) {
    return QString(QChar(u'A' + int(channel)));
}

// A way back for the message: the difference of two levels, without the last bits' noise.
QString wayBackText(double volts, const QLocale& locale) {
    return voltsText(std::round(volts * 1e6) / 1e6 + 0.0, locale);
}

// Where a crossing goes below and above, in counts; the watch and the check share them.
struct SwitchingCounts {
    double below = 0;
    double above = 0;
};

SwitchingCounts switchingCounts(const Crossing& crossing) {
    const double level = crossing.levelVolts;
    const double hysteresis = crossing.hysteresisVolts;
    double lower = level;
    double upper = level;
    switch (crossing.edge) {
    case Edge::Rising:
        lower = level - hysteresis;
        break;
    case Edge::Falling:
        upper = level + hysteresis;
        break;
    case Edge::Either:
        lower = level - hysteresis / 2;
        upper = level + hysteresis / 2;
        break;
    }
    return {lower * device::CountsPerVolt, upper * device::CountsPerVolt};
}

constexpr double MaxCount = MaxVolts * device::CountsPerVolt;

QString problemOf(const Crossing& crossing, const QLocale& locale) {
    QString problem = rangeProblem(QStringLiteral("Der Pegel"), crossing.levelVolts, locale);
    if (problem.isEmpty())
        problem = rangeProblem(QStringLiteral("Die Hysterese"), crossing.hysteresisVolts, locale);
    if (problem.isEmpty())
        problem = hysteresisProblem(crossing, locale);
    return problem;
}

QString problemOf(const Window& window, const QLocale& locale) {
    QString problem = rangeProblem(QStringLiteral("Die untere Grenze"), window.lowVolts, locale);
    if (problem.isEmpty())
        problem = rangeProblem(QStringLiteral("Die obere Grenze"), window.highVolts, locale);
    if (problem.isEmpty())
        problem = rangeProblem(QStringLiteral("Die Hysterese"), window.hysteresisVolts, locale);
    if (problem.isEmpty() && window.lowVolts > window.highVolts)
        problem = QStringLiteral("Die untere Grenze %1 liegt über der oberen Grenze %2.")
                      .arg(voltsText(window.lowVolts, locale), voltsText(window.highVolts, locale));
    if (problem.isEmpty())
        problem = hysteresisProblem(window, locale);
    return problem;
}

QString problemOf(const Pattern& pattern, const QLocale&) {
    if (pattern.mask == 0)
        return QStringLiteral("Das Muster beachtet keinen Eingang.");
    // A value on an input the mask leaves out could never be met, nor written as a pattern.
    if ((pattern.value & ~pattern.mask) != 0)
        return QStringLiteral(
            "Das Muster verlangt einen Wert an Eingängen, die es nicht beachtet.");
    return QString();
}

} // namespace

QString hysteresisProblem(const Crossing& crossing, const QLocale& locale) {
    const double hysteresis = crossing.hysteresisVolts;
    if (!(hysteresis > 0))
        return QString();
    const SwitchingCounts counts = switchingCounts(crossing);
    const QString begin = QStringLiteral("Mit der Hysterese %1 müsste %2 erst ")
                              .arg(voltsText(hysteresis, locale), channelName(crossing.channel));
    // A count below the lower level sets the side below; none lies below 0.
    if (counts.below <= 0)
        return begin + QStringLiteral("unter %1 fallen; tiefer als %2 geht kein Kanal.")
                           .arg(wayBackText(counts.below / device::CountsPerVolt, locale),
                                voltsText(0, locale));
    if (counts.above > MaxCount)
        return begin + QStringLiteral("%1 erreichen; höher als %2 geht kein Kanal.")
                           .arg(wayBackText(counts.above / device::CountsPerVolt, locale),
                                voltsText(MaxVolts, locale));
    return QString();
}

QString hysteresisProblem(const Window& window, const QLocale& locale) {
    if (!(window.hysteresisVolts > 0))
        return QString();
    // The same sums as the watch's, so that the check and the watch agree to the last bit.
    const double lower = window.lowVolts * device::CountsPerVolt;
    const double upper = window.highVolts * device::CountsPerVolt;
    const double hysteresis = window.hysteresisVolts * device::CountsPerVolt;
    const QString hysteresisText = voltsText(window.hysteresisVolts, locale);
    const QString channel = channelName(window.channel);
    if (window.inside) {
        if (lower - hysteresis > 0 || upper + hysteresis < MaxCount)
            return QString();
        return QStringLiteral("Mit der Hysterese %1 verließe %2 das Fenster erst unter %3 oder "
                              "über %4; dorthin geht kein Kanal.")
            .arg(hysteresisText, channel,
                 wayBackText(window.lowVolts - window.hysteresisVolts, locale),
                 wayBackText(window.highVolts + window.hysteresisVolts, locale));
    }
    // Outside is left at a whole count at least the hysteresis inside both limits.
    if (std::ceil(lower + hysteresis) <= upper - hysteresis)
        return QString();
    return QStringLiteral("Mit der Hysterese %1 gilt %2 an keinem Messwert im Fenster %3 bis %4 "
                          "als zurück.")
        .arg(hysteresisText, channel, voltsText(window.lowVolts, locale),
             voltsText(window.highVolts, locale));
}

QString conditionProblem(const Condition& condition) {
    const QLocale locale;
    return std::visit([&](const auto& c) { return problemOf(c, locale); }, condition);
}

ConditionWatch::ConditionWatch(const Condition& condition) {
    if (const auto* crossing = std::get_if<Crossing>(&condition)) {
        m_kind = Kind::Crossing;
        m_channel = crossing->channel;
        m_edge = crossing->edge;
        const SwitchingCounts counts = switchingCounts(*crossing);
        m_lower = counts.below;
        m_upper = counts.above;
    } else if (const auto* window = std::get_if<Window>(&condition)) {
        m_kind = Kind::Window;
        m_channel = window->channel;
        m_inside = window->inside;
        m_lower = window->lowVolts * device::CountsPerVolt;
        m_upper = window->highVolts * device::CountsPerVolt;
        m_hysteresis = window->hysteresisVolts * device::CountsPerVolt;
    } else {
        const auto& pattern = std::get<Pattern>(condition);
        m_kind = pattern.changes ? Kind::PatternChanges : Kind::Pattern;
        m_mask = pattern.mask;
        m_value = pattern.value;
    }
}

double ConditionWatch::countOf(const device::DeviceSample& sample) const {
    switch (m_channel) {
    case Channel::A:
        return sample.CountA;
    case Channel::B:
        return sample.CountB;
    case Channel::C:
        return sample.CountC;
    case Channel::D:
        return sample.CountD;
    }
    return sample.CountA;
}

bool ConditionWatch::take(const device::DeviceSample& sample) {
    switch (m_kind) {
    case Kind::Crossing: {
        const double count = countOf(sample);
        const Side before = m_side;
        // Between the two switching levels the side stays as it was: that is the hysteresis.
        if (count >= m_upper)
            m_side = Side::Above;
        else if (count < m_lower)
            m_side = Side::Below;
        if (before == Side::Unknown || before == m_side)
            return false;
        switch (m_edge) {
        case Edge::Rising:
            return m_side == Side::Above;
        case Edge::Falling:
            return m_side == Side::Below;
        case Edge::Either:
            return true;
        }
        return false;
    }
    case Kind::Window: {
        const double count = countOf(sample);
        const bool wasMet = m_met;
        if (m_inside) {
            m_met = wasMet ? count >= m_lower - m_hysteresis && count <= m_upper + m_hysteresis
                           : count >= m_lower && count <= m_upper;
        } else {
            m_met = wasMet ? !(count >= m_lower + m_hysteresis && count <= m_upper - m_hysteresis)
                           : count < m_lower || count > m_upper;
        }
        return m_met && !wasMet;
    }
    case Kind::Pattern: {
        // "wird" is a change: the first sample only tells how the inputs stand.
        const bool wasMet = m_met;
        const bool first = m_first;
        m_first = false;
        m_met = (quint8(sample.Inputs) & m_mask) == m_value;
        return !first && m_met && !wasMet;
    }
    case Kind::PatternChanges: {
        const auto inputs = quint8(sample.Inputs);
        const bool first = m_first;
        const quint8 previous = m_previousInputs;
        m_first = false;
        m_previousInputs = inputs;
        return !first && ((inputs ^ previous) & m_mask) != 0;
    }
    }
    return false;
}

void ConditionWatch::reset() {
    m_side = Side::Unknown;
    m_met = false;
    m_first = true;
    m_previousInputs = 0;
}

AlarmSet::AlarmSet(QList<Alarm> alarms) : m_alarms(std::move(alarms)) {
    m_watches.reserve(m_alarms.size());
    for (const Alarm& alarm : std::as_const(m_alarms))
        m_watches.emplace_back(alarm.condition);
    // Every alarm may fire on one sample; take() then never grows the list.
    m_fired.reserve(m_alarms.size());
}

const std::vector<int>& AlarmSet::take(const device::DeviceSample& sample) {
    m_fired.clear();
    for (std::size_t i = 0; i < m_watches.size(); ++i)
        if (m_watches[i].take(sample))
            m_fired.push_back(int(i));
    return m_fired;
}

void AlarmSet::reset() {
    for (ConditionWatch& watch : m_watches)
        watch.reset();
    m_fired.clear();
}

int AlarmSet::outputsAfter(int outputs, const std::vector<int>& fired) const {
    for (const int place : fired) {
        const Actions& actions = m_alarms.at(place).actions;
        outputs = (outputs | actions.setOutputs) & ~int(actions.clearOutputs);
    }
    return outputs;
}

} // namespace wavelo::conditions
