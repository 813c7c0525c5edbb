/*
 * Converts between device samples, the rows of a recording file and device frames.
 * RecordingRowWriter::append formats a sample and reuses the date and time text for as long as the
 * second stays the same, so only the milliseconds are made anew for each row. In the other
 * direction parseRecordingRow picks the stamp, A, B and the inputs out of a row and checks their
 * ranges, and frameText builds a frame from them. Those ranges are what keeps every frame field at
 * its fixed width.
 */
#include "recording/recordingformat.h"

#include <charconv>
#include <cmath>

namespace wavelo::recording {

namespace {

constexpr qint64 MinStamp = -999999999999LL; // 13 characters with the sign
constexpr qint64 MaxStamp = 9999999999999LL;
// Counts and inputs have 4 characters in a frame, the sign included, hence three digits below zero
// and four above.
constexpr qint64 MinCount = -999;
constexpr qint64 MaxCount = 9999;

qint64 floorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    // Rounds down where `/` rounds toward zero: -1 ms belongs to second -1, not to second 0.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

void appendInt(QByteArray& out, qint64 value) {
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    Q_UNUSED(ec);
    out.append(buf, end - buf);
}

void appendPadded(QByteArray& out, qint64 value, int width) {
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    Q_UNUSED(ec);
    // `width` is a minimum: 7 in width 3 gives "007", a longer value is written whole. The value
    // must not be negative, or the zeros would land before its sign.
    for (qsizetype n = end - buf; n < width; ++n)
        out.append('0');
    out.append(buf, end - buf);
}

// Two decimals; the point is found by counting back from the end.
void appendVolts(QByteArray& out, qint32 count, const QByteArray& point) {
    const double volts = count / device::CountsPerVolt;
    char buf[48];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, volts, std::chars_format::fixed, 2);
    Q_UNUSED(ec);
    // "1.50" has its point 3 characters before `end`. The separator is put in as bytes because it
    // may take more than one in UTF-8.
    const char* dot = end - 3;
    out.append(buf, dot - buf);
    out.append(point);
    out.append(dot + 1, 2);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian), after H. Hinnant's algorithm.
void civilFromDays(qint64 z, qint64& y, int& m, int& d) {
    // Moves day 0 to 1 March of year 0. With years that begin in March the leap day is the last
    // day of its year and shifts no other month. 146097 is the number of days in 400 years.
    z += 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    // Day of the year counted from 1 March. For 1970-01-01: era 4, doe 135080, yoe 369, doy 306,
    // mp 10, which gives day 1, month 1 and year 1969 before the last step.
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next calendar year:
    // 1969 becomes 1970.
    if (m <= 2)
        ++y;
}

QByteArray secondText(qint64 secs) {
    const qint64 days = floorDiv(secs, 86400);
    // Lies between 0 and 86399 before 1970 too: second -1 is day -1 with rest 86399, so 23:59:59
    // on 1969-12-31.
    const qint64 rest = secs - days * 86400;
    qint64 y = 0;
    int m = 0;
    int d = 0;
    civilFromDays(days, y, m, d);
    QByteArray text;
    text.reserve(24);
    // The sign is written apart because appendPadded takes no negative values.
    if (y < 0) {
        text.append('-');
        y = -y;
    }
    appendPadded(text, y, 4);
    text.append('-');
    appendPadded(text, m, 2);
    text.append('-');
    appendPadded(text, d, 2);
    text.append('T');
    appendPadded(text, rest / 3600, 2);
    text.append(':');
    appendPadded(text, rest / 60 % 60, 2);
    text.append(':');
    appendPadded(text, rest % 60, 2);
    text.append('.');
    return text;
}

void appendMillis(QByteArray& out, qint64 ms) {
    // The remainder itself: ms - floorDiv(ms, 1000) * 1000 overflows near the smallest stamp.
    const qint64 rest = ms % 1000 < 0 ? ms % 1000 + 1000 : ms % 1000;
    appendPadded(out, rest, 3);
    out.append('Z');
}

std::optional<qint64> parseInteger(QByteArrayView field, qint64 min, qint64 max) {
    field = field.trimmed();
    // from_chars does not accept a leading plus sign, so it is taken off first.
    if (!field.isEmpty() && field.front() == '+')
        field = field.sliced(1);
    qint64 value = 0;
    const char* first = field.data();
    const char* last = first + field.size();
    if (field.isEmpty())
        return std::nullopt;
    const auto [end, ec] = std::from_chars(first, last, value);
    // `end != last` refuses text after the number, as in "12x"; a number too large for qint64 is
    // reported in `ec`.
    if (ec != std::errc() || end != last || value < min || value > max)
        return std::nullopt;
    return value;
}

// A field of `width` characters: digits padded with zeros, a minus sign in front.
void appendField(QByteArray& out, qint64 value, int width) {
    if (value < 0) {
        out.append('-');
        // The sign uses up one place of the width: -5 in width 4 gives "-005".
        appendPadded(out, -value, width - 1);
    } else {
        appendPadded(out, value, width);
    }
}

} // namespace

QByteArray recordingHeader() {
    // The names must stay in the order in which RecordingRowWriter::append writes the columns. The
    // ä is spelled as its two UTF-8 bytes, so it does not depend on the encoding of the source.
    return QByteArrayLiteral("Zeitstempel [ms];Zeit (UTC);A;B;C;D;Eing\xC3\xA4nge;A [V];B [V]");
}

QByteArray isoUtcText(qint64 ms) {
    QByteArray text = secondText(floorDiv(ms, 1000));
    appendMillis(text, ms);
    return text;
}

void RecordingRowWriter::append(QByteArray& out, const device::DeviceSample& s) {
    const qint64 secs = floorDiv(s.TimeStampMs, 1000);
    // The test for an empty text is needed for the first row: m_second starts at 0, so a stamp
    // within second 0 would otherwise be written without its date.
    if (m_secondText.isEmpty() || secs != m_second) {
        m_secondText = secondText(secs);
        m_second = secs;
    }
    appendInt(out, s.TimeStampMs);
    out.append(';');
    out.append(m_secondText);
    appendMillis(out, s.TimeStampMs);
    for (const qint32 value : {s.CountA, s.CountB, s.CountC, s.CountD, s.Inputs}) {
        out.append(';');
        appendInt(out, value);
    }
    out.append(';');
    appendVolts(out, s.CountA, m_point);
    out.append(';');
    appendVolts(out, s.CountB, m_point);
    out.append("\r\n", 2);
}

std::optional<RecordedFrame> parseRecordingRow(QByteArrayView row) {
    // Stamp, time, A, B, C, D, inputs; the volts may be cut off in a last row.
    QByteArrayView fields[7];
    qsizetype start = 0;
    for (int i = 0; i < 7; ++i) {
        // A start beyond the end means that the previous field was the last one. A start equal to
        // the size is still a field, an empty one after a closing semicolon.
        if (start > row.size())
            return std::nullopt;
        const qsizetype sep = row.indexOf(';', start);
        const qsizetype end = sep < 0 ? row.size() : sep;
        fields[i] = row.sliced(start, end - start);
        start = sep < 0 ? row.size() + 1 : sep + 1;
    }
    const auto stamp = parseInteger(fields[0], MinStamp, MaxStamp);
    const auto a = parseInteger(fields[2], MinCount, MaxCount);
    const auto b = parseInteger(fields[3], MinCount, MaxCount);
    const auto inputs = parseInteger(fields[6], MinCount, MaxCount);
    // C and D must be present as columns but their content is not looked at; the time text only
    // has to be non-empty.
    if (!stamp || !a || !b || !inputs || fields[1].isEmpty())
        return std::nullopt;
    return RecordedFrame{*stamp, qint32(*a), qint32(*b), qint32(*inputs)};
}

QByteArray frameText(const RecordedFrame& f) {
    QByteArray text;
    text.reserve(device::FrameLength);
    // The parts add up to 2 + 13 + 1 + 4 + 1 + 4 + 1 + 4 = 30 characters, as long as the values
    // are within the limits that parseRecordingRow checks.
    text.append("][", 2);
    appendField(text, f.TimeStampMs, 13);
    text.append(';');
    appendField(text, f.CountA, 4);
    text.append(';');
    appendField(text, f.CountB, 4);
    text.append(';');
    appendField(text, f.Inputs, 4);
    return text;
}

} // namespace wavelo::recording
