#include "ui/measurements.h"

#include "device/frame.h"
#include "traces/inspection.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <QDateTime>

namespace wavelo::ui {

namespace {

const QString Tab = QStringLiteral("\t");
const QString RowEnd = QStringLiteral("\r\n");
// Indexed by channel number in the same order as tyChannelShown and tyChannelCount take it.
const QString ChannelNames[traces::TyChannels] = {QStringLiteral("A"), QStringLiteral("B"),
                                                  QStringLiteral("C"), QStringLiteral("D")};

// Fixed decimals with the locale's separator and no group separators; "—" for what is no number.
QString fixed(double value, int decimals, const QLocale& locale) {
    // NaN and both infinities end here, so callers may pass a computed value without testing it
    // first.
    if (!std::isfinite(value))
        return NoValue;
    // QString::number ignores the locale and writes a plain point without group separators, which
    // is why one replacement at the end is enough.
    QString text = QString::number(value, 'f', decimals);
    // A small negative value can round to zero and keep its sign: -0.0004 with three decimals
    // gives "-0.000", which becomes "0.000" here.
    if (text == QLatin1String("-") + QString::number(0.0, 'f', decimals))
        text.remove(0, 1);
    return text.replace(QLatin1Char('.'), locale.decimalPoint());
}

// As `fixed`, with more decimals where these would leave fewer than two significant digits:
// the deviation of a steady signal is small, and "0,000" would call it none.
QString significant(double value, int decimals, const QLocale& locale) {
    if (std::isfinite(value) && value != 0)
        decimals = std::max(decimals, 1 - int(std::floor(std::log10(std::abs(value)))));
    return fixed(value, decimals, locale);
}

// A figure that spans decades (a slope over days or over milliseconds) in the largest unit
// prefix that keeps it at 1 or above; the row's name carries the prefixed unit.
struct Prefixed {
    QString prefix;
    QString text;
};
Prefixed prefixed(double value, const QLocale& locale) {
    static const QString Prefixes[] = {QString(), QStringLiteral("m"), QStringLiteral("µ"),
                                       QStringLiteral("n"), QStringLiteral("p")};
    int k = 0;
    while (std::isfinite(value) && value != 0 && std::abs(value) < 1 &&
           k + 1 < int(std::size(Prefixes))) {
        value *= 1000;
        ++k;
    }
    return {Prefixes[k], significant(value, 3, locale)};
}

QString integer(qint64 value) {
    return QString::number(value);
}

QString whole(double value) {
    return std::isfinite(value) ? integer(qint64(value)) : NoValue;
}

// Tells whether a cursor stands on a record. An unset, negative or too large index fails, and with
// no records every index does, so a true answer allows indexing without a further check.
bool valid(std::optional<int> index, std::size_t size) {
    return index && *index >= 0 && std::size_t(*index) < size;
}

// A pure factor without an offset, so differences, peak-to-peak values and standard deviations
// convert just like single readings. The double parameter keeps the division from being done in
// integers.
double volts(double counts) {
    return counts / device::CountsPerVolt;
}

// Time rows shared by the two time charts: record number, device stamp, UTC time, sweep time,
// and between the cursors Δt and 1/Δt.
template <class Point>
void appendTimeRows(MeasurementTable& table, SweptRecords<Point> shown, std::optional<int> a,
                    std::optional<int> b, const QLocale& locale) {
    const bool hasA = valid(a, shown.records.size());
    const bool hasB = valid(b, shown.records.size());
    const auto at = [&](bool has, std::optional<int> i) -> const Point* {
        return has ? &shown.records[std::size_t(*i)] : nullptr;
    };
    const Point* pa = at(hasA, a);
    const Point* pb = at(hasB, b);
    const auto cell = [](const Point* p, auto text) {
        return p ? text(*p) : NoValue;
    };
    const auto both = [&](auto text) {
        return pa && pb ? text(*pa, *pb) : NoValue;
    };

    table.rows.push_back({QStringLiteral("Datensatz"),
                          cell(pa, [&](const Point&) { return integer(*a + 1); }),
                          cell(pb, [&](const Point&) { return integer(*b + 1); }),
                          both([&](const Point&, const Point&) { return integer(*b - *a); })});
    table.rows.push_back(
        {QStringLiteral("Zeitstempel in ms"),
         cell(pa, [&](const Point& p) { return integer(shown.startMs + p.elapsed); }),
         cell(pb, [&](const Point& p) { return integer(shown.startMs + p.elapsed); }),
         both([&](const Point& p, const Point& q) {
             return integer(qint64(q.elapsed) - qint64(p.elapsed));
         })});
    table.rows.push_back(
        {QStringLiteral("Datum und Zeit (UTC)"),
         cell(pa, [&](const Point& p) { return utcStampText(shown.startMs + p.elapsed, locale); }),
         cell(pb, [&](const Point& p) { return utcStampText(shown.startMs + p.elapsed, locale); }),
         QString()});
    table.rows.push_back(
        {QStringLiteral("t in s"),
         cell(pa, [&](const Point& p) { return fixed(p.elapsed / 1000.0, 3, locale); }),
         cell(pb, [&](const Point& p) { return fixed(p.elapsed / 1000.0, 3, locale); }),
         both([&](const Point& p, const Point& q) {
             return fixed((qint64(q.elapsed) - qint64(p.elapsed)) / 1000.0, 3, locale);
         })});
    const qint64 dt = pa && pb ? qint64(pb->elapsed) - qint64(pa->elapsed) : 0;
    const Prefixed rate = dt == 0 ? Prefixed{QString(), NoValue} : prefixed(1000.0 / dt, locale);
    table.rows.push_back(
        {QStringLiteral("1/Δt in %1Hz").arg(rate.prefix), QString(), QString(), rate.text});
}

// The span the statistics cover: from cursor A to B inclusive when both stand, else everything.
std::pair<std::size_t, std::size_t> statisticsSpan(std::size_t size, std::optional<int> a,
                                                   std::optional<int> b, QString& text) {
    // Returns a half-open range, although the text names both ends inclusively and from 1. With A
    // at 39 and B at 11 the text says 12 to 40 and the result is {11, 40}, which is 29 records.
    // Both cursors on one record give a span of one.
    if (valid(a, size) && valid(b, size)) {
        const auto [lo, hi] = std::minmax(*a, *b);
        text = QStringLiteral("Datensatz %1 bis %2 (Cursor A bis B)").arg(lo + 1).arg(hi + 1);
        return {std::size_t(lo), std::size_t(hi) + 1};
    }
    // A single cursor does not narrow the span. Without records the range is {0, 0}, and the
    // caller's subspan is empty.
    text = QStringLiteral("alle %1 Datensätze").arg(size);
    return {0, size};
}

// The order of these names must match the cells of statisticsRow; nothing else ties the two
// together.
QStringList statisticsHeader(const QString& first) {
    return {first,
            QStringLiteral("N"),
            QStringLiteral("Minimum"),
            QStringLiteral("Maximum"),
            QStringLiteral("Mittelwert"),
            QStringLiteral("Effektivwert"),
            QStringLiteral("Spitze-Spitze"),
            QStringLiteral("Standardabweichung")};
}

QStringList statisticsRow(const QString& name, const traces::SpanStatistics& s, bool counts,
                          const QLocale& locale) {
    const auto value = [&](double v) {
        return significant(counts ? v : volts(v), 3, locale);
    };
    // Minimum, maximum and their difference are stored counts, whole numbers.
    const auto extreme = [&](double v) {
        return counts ? whole(v) : value(v);
    };
    return {name,          integer(s.n), extreme(s.minimum),    extreme(s.maximum),
            value(s.mean), value(s.rms), extreme(s.peakToPeak), value(s.standardDeviation)};
}

const QString StatisticsNote =
    QStringLiteral("Jeder Datensatz zählt gleich; die Standardabweichung ist die der N "
                   "Datensätze (geteilt durch N).");

// Goes into the row name and must get the same flag as statisticsRow, or the label and the numbers
// would disagree.
QString unit(bool counts) {
    return counts ? QStringLiteral("Zählwert") : QStringLiteral("in V");
}

// Axes are numbered from 0 in the code and from 1 in the text: axis 0 reads "U1".
QString axisName(int axis) {
    return QStringLiteral("U%1").arg(axis + 1);
}

} // namespace

QString utcStampText(qint64 stampMs, const QLocale& locale) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(stampMs, Qt::UTC);
    if (!t.isValid())
        return NoValue;
    // The milliseconds are formatted apart so that the locale's separator can go in front of them;
    // "zzz" pads to three digits, so 40 ms read "040".
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + locale.decimalPoint() +
           t.toString(QStringLiteral("zzz"));
}

Measurements tyMeasurements(SweptRecords<traces::TyPoint> shown, int channelSet,
                            std::optional<int> a, std::optional<int> b, bool counts,
                            const QLocale& locale) {
    Measurements m;
    m.cursors.rows.push_back({QString(), QStringLiteral("Cursor A"), QStringLiteral("Cursor B"),
                              QStringLiteral("B − A")});
    appendTimeRows(m.cursors, shown, a, b, locale);
    const std::size_t size = shown.records.size();
    const traces::TyPoint* pa = valid(a, size) ? &shown.records[std::size_t(*a)] : nullptr;
    const traces::TyPoint* pb = valid(b, size) ? &shown.records[std::size_t(*b)] : nullptr;
    const auto [from, to] = statisticsSpan(size, a, b, m.span);
    m.statistics.rows.push_back(statisticsHeader(QStringLiteral("Kanal")));
    for (int ch = 0; ch < traces::TyChannels; ++ch) {
        if (!traces::tyChannelShown(channelSet, ch))
            continue;
        const QString& name = ChannelNames[ch];
        const auto count = [ch](const traces::TyPoint* p) {
            return traces::tyChannelCount(*p, ch);
        };
        const auto cellVolts = [&](const traces::TyPoint* p) {
            return p ? fixed(volts(count(p)), 3, locale) : NoValue;
        };
        const auto cellCount = [&](const traces::TyPoint* p) {
            return p ? integer(count(p)) : NoValue;
        };
        const bool both = pa && pb;
        m.cursors.rows.push_back({name + QStringLiteral(" in V"), cellVolts(pa), cellVolts(pb),
                                  both ? fixed(volts(count(pb) - count(pa)), 3, locale) : NoValue});
        m.cursors.rows.push_back({name + QStringLiteral(" Zählwert"), cellCount(pa), cellCount(pb),
                                  both ? integer(count(pb) - count(pa)) : NoValue});
        Prefixed slope{QString(), NoValue};
        if (both && pb->elapsed != pa->elapsed)
            slope = prefixed(volts(count(pb) - count(pa)) * 1000.0 /
                                 (qint64(pb->elapsed) - qint64(pa->elapsed)),
                             locale);
        m.cursors.rows.push_back({name + QStringLiteral(" Steigung in %1V/s").arg(slope.prefix),
                                  QString(), QString(), slope.text});
        m.statistics.rows.push_back(statisticsRow(
            name + QLatin1Char(' ') + unit(counts),
            traces::channelStatistics(shown.records.subspan(from, to - from), ch), counts, locale));
    }
    m.note = StatisticsNote;
    return m;
}

Measurements bitMeasurements(SweptRecords<traces::BitPoint> shown, std::optional<int> a,
                             std::optional<int> b, const QLocale& locale) {
    Measurements m;
    m.cursors.rows.push_back({QString(), QStringLiteral("Cursor A"), QStringLiteral("Cursor B"),
                              QStringLiteral("B − A")});
    appendTimeRows(m.cursors, shown, a, b, locale);
    const std::size_t size = shown.records.size();
    const traces::BitPoint* pa = valid(a, size) ? &shown.records[std::size_t(*a)] : nullptr;
    const traces::BitPoint* pb = valid(b, size) ? &shown.records[std::size_t(*b)] : nullptr;
    const auto [from, to] = statisticsSpan(size, a, b, m.span);
    m.statistics.rows.push_back({QStringLiteral("Eingang"), QStringLiteral("N"),
                                 QStringLiteral("Flanken"), QStringLiteral("Anteil high in %")});
    const auto span = shown.records.subspan(from, to - from);
    for (int lane = 0; lane < 8; ++lane) {
        const auto level = [lane](const traces::BitPoint* p) {
            return p ? integer((p->inputs >> lane) & 1) : NoValue;
        };
        const QString name = QStringLiteral("Eingang %1").arg(lane);
        m.cursors.rows.push_back({name, level(pa), level(pb), QString()});
        const traces::LaneSpan lanes = traces::laneSpan(span, lane);
        m.statistics.rows.push_back({name, integer(qint64(span.size())), integer(lanes.edges),
                                     significant(lanes.highShare * 100.0, 1, locale)});
    }
    m.note = QStringLiteral("Ein Pegel gilt bis zum nächsten Datensatz; Flanken sind Wechsel "
                            "zwischen benachbarten Datensätzen.");
    return m;
}

Measurements xyMeasurements(std::span<const traces::XyPoint> points, std::span<const qint64> stamps,
                            int xAxis, int yAxis, std::optional<int> cursor, bool counts,
                            const QLocale& locale) {
    Measurements m;
    // Points and stamps belong together by index. Taking the shorter length keeps a cursor valid
    // in both spans should they differ.
    const std::size_t size = std::min(points.size(), stamps.size());
    const bool has = valid(cursor, size);
    // Hands on the index, not a point, because the rows read from both spans.
    const auto cell = [&](auto text) {
        return has ? text(std::size_t(*cursor)) : NoValue;
    };
    // The axis numbers only label the rows here; the values are read from x and y of the point as
    // they stand.
    const QString x = QStringLiteral("X (%1)").arg(axisName(xAxis));
    const QString y = QStringLiteral("Y (%1)").arg(axisName(yAxis));
    m.cursors.rows.push_back({QString(), QStringLiteral("Cursor")});
    m.cursors.rows.push_back(
        {QStringLiteral("Datensatz"), cell([](std::size_t i) { return integer(qint64(i) + 1); })});
    m.cursors.rows.push_back({QStringLiteral("Zeitstempel in ms"),
                              cell([&](std::size_t i) { return integer(stamps[i]); })});
    m.cursors.rows.push_back({QStringLiteral("Datum und Zeit (UTC)"), cell([&](std::size_t i) {
                                  return utcStampText(stamps[i], locale);
                              })});
    m.cursors.rows.push_back({x + QStringLiteral(" in V"), cell([&](std::size_t i) {
                                  return fixed(volts(points[i].x), 3, locale);
                              })});
    m.cursors.rows.push_back({y + QStringLiteral(" in V"), cell([&](std::size_t i) {
                                  return fixed(volts(points[i].y), 3, locale);
                              })});
    m.cursors.rows.push_back({x + QStringLiteral(" Zählwert"),
                              cell([&](std::size_t i) { return integer(points[i].x); })});
    m.cursors.rows.push_back({y + QStringLiteral(" Zählwert"),
                              cell([&](std::size_t i) { return integer(points[i].y); })});
    m.span = QStringLiteral("alle %1 Punkte").arg(size);
    m.statistics.rows.push_back(statisticsHeader(QStringLiteral("Achse")));
    // Statistics cover every point that has a stamp, wherever the cursor is. Axis 0 below is x and
    // axis 1 is y.
    const auto all = points.first(size);
    m.statistics.rows.push_back(statisticsRow(x + QLatin1Char(' ') + unit(counts),
                                              traces::axisStatistics(all, 0), counts, locale));
    m.statistics.rows.push_back(statisticsRow(y + QLatin1Char(' ') + unit(counts),
                                              traces::axisStatistics(all, 1), counts, locale));
    m.note = StatisticsNote;
    return m;
}

Measurements recordingMeasurements(const std::optional<recording::RecordedFrame>& a,
                                   const std::optional<recording::RecordedFrame>& b,
                                   const std::optional<recording::SpanStatistics>& span,
                                   const QString& spanText, bool counts, const QLocale& locale) {
    using recording::RecordedFrame;
    Measurements m;
    const RecordedFrame* pa = a ? &*a : nullptr;
    const RecordedFrame* pb = b ? &*b : nullptr;
    const auto cell = [](const RecordedFrame* p, auto text) {
        return p ? text(*p) : NoValue;
    };
    const auto both = [&](auto text) {
        return pa && pb ? text(*pa, *pb) : NoValue;
    };
    m.cursors.rows.push_back({QString(), QStringLiteral("Cursor A"), QStringLiteral("Cursor B"),
                              QStringLiteral("B − A")});
    const auto stamp = [](const RecordedFrame& r) {
        return integer(r.TimeStampMs);
    };
    const auto utc = [&](const RecordedFrame& r) {
        return utcStampText(r.TimeStampMs, locale);
    };
    m.cursors.rows.push_back({QStringLiteral("Zeitstempel in ms"), cell(pa, stamp), cell(pb, stamp),
                              both([](const RecordedFrame& p, const RecordedFrame& q) {
                                  return integer(q.TimeStampMs - p.TimeStampMs);
                              })});
    m.cursors.rows.push_back(
        {QStringLiteral("Datum und Zeit (UTC)"), cell(pa, utc), cell(pb, utc), QString()});
    const qint64 dt = pa && pb ? pb->TimeStampMs - pa->TimeStampMs : 0;
    m.cursors.rows.push_back({QStringLiteral("Δt in s"), QString(), QString(),
                              both([&](const RecordedFrame&, const RecordedFrame&) {
                                  return fixed(dt / 1000.0, 3, locale);
                              })});
    const Prefixed rate = dt == 0 ? Prefixed{QString(), NoValue} : prefixed(1000.0 / dt, locale);
    m.cursors.rows.push_back(
        {QStringLiteral("1/Δt in %1Hz").arg(rate.prefix), QString(), QString(), rate.text});
    for (int ch = 0; ch < 2; ++ch) {
        const QString& name = ChannelNames[ch];
        const auto count = [ch](const RecordedFrame& r) {
            return ch == 0 ? r.CountA : r.CountB;
        };
        m.cursors.rows.push_back(
            {name + QStringLiteral(" in V"),
             cell(pa, [&](const RecordedFrame& r) { return fixed(volts(count(r)), 3, locale); }),
             cell(pb, [&](const RecordedFrame& r) { return fixed(volts(count(r)), 3, locale); }),
             both([&](const RecordedFrame& p, const RecordedFrame& q) {
                 return fixed(volts(count(q) - count(p)), 3, locale);
             })});
        m.cursors.rows.push_back(
            {name + QStringLiteral(" Zählwert"),
             cell(pa, [&](const RecordedFrame& r) { return integer(count(r)); }),
             cell(pb, [&](const RecordedFrame& r) { return integer(count(r)); }),
             both([&](const RecordedFrame& p, const RecordedFrame& q) {
                 return integer(count(q) - count(p));
             })});
        Prefixed slope{QString(), NoValue};
        if (dt != 0)
            slope = prefixed(volts(count(*pb) - count(*pa)) * 1000.0 / double(dt), locale);
        m.cursors.rows.push_back({name + QStringLiteral(" Steigung in %1V/s").arg(slope.prefix),
                                  QString(), QString(), slope.text});
    }
    // E1 first, as the lanes stand from the top.
    const auto levels = [](const RecordedFrame& r) {
        QString bits;
        for (int input = 0; input < 8; ++input)
            bits += QLatin1Char(((r.Inputs >> input) & 1) ? '1' : '0');
        return bits;
    };
    m.cursors.rows.push_back(
        {QStringLiteral("Eingänge E1…E8"), cell(pa, levels), cell(pb, levels), QString()});

    m.span = spanText;
    const quint64 n = span ? span->count : 0;
    // No row in the span leaves no figure but its count.
    const auto value = [&](double v) {
        return n == 0 ? NoValue : significant(counts ? v * device::CountsPerVolt : v, 3, locale);
    };
    const auto extreme = [&](double v, qint32 c) {
        return n == 0 ? NoValue : counts ? integer(c) : significant(v, 3, locale);
    };
    m.statistics.rows.push_back(statisticsHeader(QStringLiteral("Kanal")));
    for (int ch = 0; ch < 2; ++ch) {
        const recording::SpanStatistics::Channel c =
            span ? (ch == 0 ? span->a : span->b) : recording::SpanStatistics::Channel();
        const recording::IndexEntry::Channel sums =
            span ? (ch == 0 ? span->sums.a : span->sums.b) : recording::IndexEntry::Channel();
        m.statistics.rows.push_back({ChannelNames[ch] + QLatin1Char(' ') + unit(counts),
                                     span ? integer(qint64(n)) : NoValue, extreme(c.min, sums.min),
                                     extreme(c.max, sums.max), value(c.mean), value(c.rms),
                                     extreme(c.peakToPeak, sums.max - sums.min),
                                     value(c.standardDeviation)});
    }
    m.inputs.rows.push_back({QStringLiteral("Eingang"), QStringLiteral("N"),
                             QStringLiteral("Flanken"), QStringLiteral("Anteil high in %")});
    for (int input = 0; input < 8; ++input)
        m.inputs.rows.push_back(
            {QStringLiteral("E%1").arg(input + 1), span ? integer(qint64(n)) : NoValue,
             n == 0 ? NoValue : integer(qint64(span->edges[std::size_t(input)])),
             n == 0 ? NoValue
                    : significant(span->shareHigh[std::size_t(input)] * 100.0, 1, locale)});
    m.note = QStringLiteral("Jeder Datensatz zählt gleich, auch im Anteil high; die "
                            "Standardabweichung ist die der N Datensätze (geteilt durch N). "
                            "Flanken sind Wechsel zwischen benachbarten Datensätzen.");
    return m;
}

QString tyRecordTip(SweptRecords<traces::TyPoint> shown, int index, int channelSet,
                    const QLocale& locale) {
    // An index off the records, such as -1, gives an empty text instead of a dash.
    if (index < 0 || std::size_t(index) >= shown.records.size())
        return QString();
    const traces::TyPoint& p = shown.records[std::size_t(index)];
    QString tip = QStringLiteral("t = %1 s (%2 UTC)")
                      .arg(fixed(p.elapsed / 1000.0, 3, locale),
                           utcStampText(shown.startMs + p.elapsed, locale));
    for (int ch = 0; ch < traces::TyChannels; ++ch)
        if (traces::tyChannelShown(channelSet, ch))
            tip +=
                QStringLiteral("\n%1 = %2 V (%3)")
                    .arg(ChannelNames[ch], fixed(volts(traces::tyChannelCount(p, ch)), 3, locale),
                         integer(traces::tyChannelCount(p, ch)));
    return tip;
}

QString bitRecordTip(SweptRecords<traces::BitPoint> shown, int index, const QLocale& locale) {
    if (index < 0 || std::size_t(index) >= shown.records.size())
        return QString();
    const traces::BitPoint& p = shown.records[std::size_t(index)];
    QString bits;
    // Runs from the highest lane down so that the digits read as a binary number: inputs of 5 give
    // "00000101 (5)", matching the "7..0" in the label.
    for (int lane = 7; lane >= 0; --lane)
        bits += QLatin1Char(((p.inputs >> lane) & 1) ? '1' : '0');
    return QStringLiteral("t = %1 s (%2 UTC)\nEingänge 7..0 = %3 (%4)")
        .arg(fixed(p.elapsed / 1000.0, 3, locale), utcStampText(shown.startMs + p.elapsed, locale),
             bits, integer(p.inputs));
}

QString xyRecordTip(std::span<const traces::XyPoint> points, std::span<const qint64> stamps,
                    int index, int xAxis, int yAxis, const QLocale& locale) {
    // Uses the same shorter length as xyMeasurements, so a point without a stamp has no tip.
    if (index < 0 || std::size_t(index) >= std::min(points.size(), stamps.size()))
        return QString();
    const traces::XyPoint& p = points[std::size_t(index)];
    return QStringLiteral("Punkt %1, %2 UTC\n%3 = %4 V, %5 = %6 V")
        .arg(integer(index + 1), utcStampText(stamps[std::size_t(index)], locale), axisName(xAxis),
             fixed(volts(p.x), 3, locale), axisName(yAxis), fixed(volts(p.y), 3, locale));
}

QString measurementsText(const Measurements& m) {
    QString out;
    const auto table = [&out](const MeasurementTable& t) {
        for (const QStringList& row : t.rows)
            out += row.join(Tab) + RowEnd;
    };
    table(m.cursors);
    out += RowEnd;
    out += QStringLiteral("Statistik über ") + m.span + RowEnd;
    table(m.statistics);
    if (!m.inputs.rows.empty()) {
        out += RowEnd;
        table(m.inputs);
    }
    out += m.note + RowEnd;
    return out;
}

} // namespace wavelo::ui
