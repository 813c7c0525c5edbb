#include "recording/recordingformat.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <QtEndian>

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

// The blanks QByteArrayView::trimmed() takes off a field's ends.
constexpr bool isBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr quint64 EveryByte = 0x0101010101010101ULL;

quint64 load8(const char* p) {
    quint64 word;
    std::memcpy(&word, p, sizeof word);
    return qFromLittleEndian(word);
}

// Where `word` holds a zero byte: the lowest byte marked is one for certain, those above it
// may be marked wrongly; none is marked when there is none.
quint64 zeroBytes(quint64 word) {
    return (word - EveryByte) & ~word & (EveryByte * 0x80);
}

// The first ';' in [p, end), or nullptr: eight bytes a step.
const char* findSeparator(const char* p, const char* end) {
    for (; end - p >= 8; p += 8) {
        const quint64 zero = zeroBytes(load8(p) ^ (EveryByte * ';'));
        if (zero != 0)
            return p + std::countr_zero(zero) / 8;
    }
    for (; p != end; ++p)
        if (*p == ';')
            return p;
    return nullptr;
}

// No field's magnitude passes this, so the digits never overflow, and a value that would pass
// it is refused whatever follows.
constexpr quint64 MaxMagnitude = 9999999999999ULL;

// A whole-number field from `p` to the next ';' or `end`: blanks on either side, then a '+'
// and after it a '-' may stand in front (what trimming, dropping a '+' and std::from_chars
// accept). Gives where the field ends (its ';' or `end`), nullptr when it is no number in
// [min, max].
const char* integerField(const char* p, const char* end, qint64 min, qint64 max, qint64& out) {
    while (p != end && isBlank(*p))
        ++p;
    if (p != end && *p == '+')
        ++p;
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;
    const char* digits = p;
    quint64 value = 0;
    bool tooLarge = false;
    for (; p != end && unsigned(*p - '0') < 10; ++p) {
        tooLarge = tooLarge || value > MaxMagnitude / 10;
        if (!tooLarge)
            value = value * 10 + unsigned(*p - '0');
    }
    if (p == digits || tooLarge)
        return nullptr;
    while (p != end && isBlank(*p))
        ++p;
    if (p != end && *p != ';')
        return nullptr;
    const qint64 signedValue = negative ? -qint64(value) : qint64(value);
    if (signedValue < min || signedValue > max)
        return nullptr;
    out = signedValue;
    return p;
}

// Any row, field by field.
std::optional<RecordedFrame> parseAnyRow(const char* p, const char* const end) {
    // Stamp, time, A, B, C, D, inputs; the volts may be cut off in a last row.
    qint64 stamp = 0;
    qint64 a = 0;
    qint64 b = 0;
    qint64 inputs = 0;
    p = integerField(p, end, MinStamp, MaxStamp, stamp);
    if (!p || p == end)
        return std::nullopt;
    // The time: any text but an empty one.
    const char* const time = p + 1;
    p = findSeparator(time, end);
    if (!p || p == time)
        return std::nullopt;
    p = integerField(p + 1, end, MinCount, MaxCount, a);
    if (!p || p == end)
        return std::nullopt;
    p = integerField(p + 1, end, MinCount, MaxCount, b);
    if (!p || p == end)
        return std::nullopt;
    // C and D: whatever they hold.
    for (int skipped = 0; skipped < 2; ++skipped) {
        p = findSeparator(p + 1, end);
        if (!p)
            return std::nullopt;
    }
    if (!integerField(p + 1, end, MinCount, MaxCount, inputs))
        return std::nullopt;
    return RecordedFrame{stamp, qint32(a), qint32(b), qint32(inputs)};
}

// Where `word` holds no digit, marked as zeroBytes() marks.
quint64 nonDigitBytes(quint64 word) {
    const quint64 offset = word ^ (EveryByte * '0');
    return ((offset + EveryByte * (0x7F - 9)) | offset) & (EveryByte * 0x80);
}

// Exactly per byte of `word`, as bits, the first byte's lowest: where it is ';'.
quint32 separatorBits(quint64 word) {
    const quint64 x = word ^ (EveryByte * ';');
    const quint64 marks = ~(((x & (EveryByte * 0x7F)) + EveryByte * 0x7F) | x) & (EveryByte * 0x80);
    return quint32(((marks >> 7) * 0x0102040810204080ULL) >> 56);
}

// The value of the first `count` (1 to 8) digits of `word`, the first in the lowest byte; the
// bytes after them may hold anything.
Q_ALWAYS_INLINE quint64 valueOfDigits(quint64 word, int count) {
    // The digits moved to the top bytes: the zero bytes below them are leading zeros.
    word = (word - EveryByte * '0') << (64 - 8 * count);
    word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFULL;
    word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFULL;
    return (word * 10000 + (word >> 32)) & 0xFFFFFFFFULL;
}

// The same for 1 to 4 digits.
Q_ALWAYS_INLINE quint32 valueOfShortDigits(quint64 word, int count) {
    quint32 digits = (quint32(word) - 0x30303030U) << (32 - 8 * count);
    digits = (digits * 10 + (digits >> 8)) & 0x00FF00FFU;
    return (digits * 100 + (digits >> 16)) & 0xFFFFU;
}

// A row as the writer makes it for stamps from 2001 to 2286: 13 digits, ';', a time of 24
// characters, ';', then counts of 1 to 4 digits. Its fields are found from a few words read at
// fixed places, so one row's steps hardly wait for each other. What it takes, the field-by-field
// reading takes with the same values; anything else is left to that.
std::optional<RecordedFrame> parseWrittenRow(const char* row, qsizetype size) {
    constexpr qsizetype CountsAt = 39;
    if (size < CountsAt + 16)
        return std::nullopt;
    const quint64 stampHead = load8(row);
    const quint64 stampTail = load8(row + 5);
    const quint64 time = zeroBytes(load8(row + 14) ^ (EveryByte * ';')) |
                         zeroBytes(load8(row + 22) ^ (EveryByte * ';')) |
                         zeroBytes(load8(row + 30) ^ (EveryByte * ';'));
    if ((nonDigitBytes(stampHead) | nonDigitBytes(stampTail) | time) != 0 || row[13] != ';' ||
        row[38] != ';')
        return std::nullopt;
    // The last five digits are the tail's bytes 3 to 7.
    const quint64 stamp = valueOfDigits(stampHead, 8) * 100000 + valueOfDigits(stampTail >> 24, 5);

    // The separators after A, B, C, D and the inputs, within the next 16 or 24 bytes.
    const char* const counts = row + CountsAt;
    quint32 separators = separatorBits(load8(counts)) | separatorBits(load8(counts + 8)) << 8;
    if (size >= CountsAt + 24)
        separators |= separatorBits(load8(counts + 16)) << 16;
    int ends[5];
    for (int& end : ends) {
        if (separators == 0)
            return std::nullopt;
        end = std::countr_zero(separators);
        separators &= separators - 1;
    }
    // A count: 1 to 4 digits from `start` to its separator at `end`, with eight bytes to read.
    const auto count = [counts](int start, int end, quint32& value) {
        const quint64 word = load8(counts + start);
        const int length = end - start;
        if (unsigned(length - 1) > 3 || std::countr_zero(nonDigitBytes(word)) / 8 != length)
            return false;
        value = valueOfShortDigits(word, length);
        return true;
    };
    quint32 a = 0;
    quint32 b = 0;
    quint32 inputs = 0;
    if (CountsAt + ends[3] + 9 > size || !count(0, ends[0], a) || !count(ends[0] + 1, ends[1], b) ||
        !count(ends[3] + 1, ends[4], inputs))
        return std::nullopt;
    return RecordedFrame{qint64(stamp), qint32(a), qint32(b), qint32(inputs)};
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

// A view reads rows by the million: a row as the writer makes it is read from a few words at
// once, any other field by field. Either way the fields' rules are those of splitting at each
// ';', trimming, dropping a '+' and std::from_chars.
std::optional<RecordedFrame> parseRecordingRow(QByteArrayView row) {
    const char* const end = row.data() + row.size();
    if (const auto written = parseWrittenRow(row.data(), row.size()))
        return written;
    return parseAnyRow(row.data(), end);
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
